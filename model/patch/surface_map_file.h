// Surface-map file (".sur", "SURF" version 5; versions 1 to 4 are read too): a segment's
// decals, each with its picture, its settings and one item per patch it covers. Picture
// coordinates are stored as fractions of the picture's width and height.
#pragma once

#include <cstdio>

#include "model/patch/decal.h"
#include "model/patch/map_file_lines.h"

// Writes a complete surface-map file from the decals' pending items (unbind them from the
// patches first). Picture files are written as stored paths. 1, or 0 when a write failed.
int WriteSurfaceMapBody(std::FILE* stream, const Decal* list);

// Reads a surface-map file and, when the whole file reads, replaces *holder's list with
// it (items pending, coordinates in pixels). A decal whose picture cannot be found is kept
// with its stored path (it is written back as it was) and reported once. 0 with *holder
// untouched for a malformed or truncated file, and after message 204 for a newer version.
int ReadSurfaceMap(std::FILE* stream, Decal** holder);
// ReadSurfaceMap for a caller that names the file itself: no message of a newer version; *why
// says what failed (kMapOk where it read, or where memory ran out, which the read's scope tells).
int ReadSurfaceMapWhy(std::FILE* stream, Decal** holder, MapReadResult* why);

// Width and height that a decal's picture coordinates are measured in: the picture's
// size, or 1 x 1 while the picture is missing (the coordinates then stay fractions).
void DecalPictureSize(const Decal& decal, float* width, float* height);
