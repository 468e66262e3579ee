// What an image map of a segment or a patch does (its kind) and how it is laid on the
// surface (its projection technique): the codes the attribute files, the surface-map
// files and the renderer share.
#pragma once

#include <cstdint>

// Map kinds.
enum : std::uint8_t {
    kMapColor = 0,
    kMapTransparency = 1,
    kMapBump = 2,
    kMapDisplacement = 3,
    kMapSpecularity = 9,
    kMapDiffuse = 10,
    kMapReflectivity = 11,
    kMapAmbiance = 16,
    kMapCookieCut = 17,
    kMapFractalDisplacement = 19,
};

// Projection techniques (bits): neither of the first two is planar; the environment bit
// looks the map up by the ray's direction instead of the surface point.
enum : std::uint8_t { kMapPlanar = 0, kMapCylindrical = 0x01, kMapSpherical = 0x02, kMapEnvironment = 0x04 };
