// Lights of the scene and their shadow depth maps: a 256 x 256 depth image seen from a
// Spot or Klieg light, kept as 8 x 8 tiles allocated only where something is drawn. The
// first write to a cell is tentative; a second surface over it confirms the nearer depth,
// so only pixels covered at least twice (front and back of a body) can shadow.
#pragma once

#include <cstdint>

#include "foundation/math/transform.h"
#include "foundation/math/vec3.h"

enum : std::int16_t {
    kLightSun = 0,
    kLightBulb = 1,
    kLightSpot = 2,
    kLightKlieg = 3,
    kLightNoShadowOffset = 4
};

struct DepthTileMap {
    std::uint16_t tilesPerRow = 0;
    std::int16_t size = 256;
    std::int16_t centre = 128;
    float scale = 0;
    float** tiles = nullptr;
    Transform transform;

    DepthTileMap() = default;
    ~DepthTileMap();
    DepthTileMap(const DepthTileMap&) = delete;
    DepthTileMap& operator=(const DepthTileMap&) = delete;
};

// Depth of an empty cell.
constexpr float kEmptyDepth = -1e8f;

// Allocates the tile table; 0 when memory runs out or the extent is not positive (a map
// of zero width would have an infinite scale).
int InitDepthTiles(DepthTileMap* map, float extent);
void FreeDepthTiles(DepthTileMap* map);
// Stores a depth at pixel (x, y) (inside the map): 1 when stored or not needed, 0 when the
// tile cannot be allocated or a confirmed cell is already nearer.
int WriteDepthTile(DepthTileMap* map, int x, int y, float depth);
// 1e8 outside the map; -1e8 for a missing tile or an empty or tentative cell; else the depth.
float ReadDepth(const DepthTileMap* map, int x, int y);
// 1 when the point (view space of the drawing window) lies 3 units or more behind the
// confirmed depth of its map pixel.
int IsInShadow(const DepthTileMap* map, const Vec3& point);
// Scan-converts a quadrilateral of the light's view space into the map; always 1.
int RasterizeShadowQuad(DepthTileMap* map, const Vec3& a, const Vec3& b, const Vec3& c, const Vec3& d);
// Number of tiles allocated (memory is spent only on touched tiles).
int CountDepthTiles(const DepthTileMap* map);

struct Light {
    Light* next = nullptr;
    std::int16_t type = kLightSun;
    Vec3 colour;  // blue, green, red intensity
    Vec3 position;
    Vec3 aimPoint;
    Vec3 direction;  // unit; Sun: toward the light; Spot, Klieg: the beam axis
    float intensity = 0;
    float beamLength = 0;
    float beamRadius = 0;
    DepthTileMap shadowMap;

    // The four kinds without their shadow-off variants.
    std::int16_t Kind() const { return static_cast<std::int16_t>(type & 3); }
    bool CastsShadows() const { return type < kLightNoShadowOffset; }
    // Only Spot and Klieg lights have a depth map.
    bool HasShadowMap() const { return type == kLightSpot || type == kLightKlieg; }
};

// Direction toward the light from point and a value (distance for Bulb and Spot, position
// across the beam for Klieg): 1 when the light reaches the point, 0 outside its beam.
int LightToward(const Light& light, const Vec3& point, Vec3* toward, float* value);
