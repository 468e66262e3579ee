// Colour-map file (".col", "COLO" version 4; versions 1 to 3 are read too): the colours and
// materials of a segment's patches, each with the corner ids of the patches it covers.
#pragma once

#include <cstdio>
#include <vector>

#include "model/patch/color_map.h"
#include "model/patch/map_file_lines.h"

struct MaterialListNode;

// Writes a complete colour-map file. Material files are written as stored paths (relative
// to the base directory). 1, or 0 when a write failed.
int WriteColorMapBody(std::FILE* stream, const ColorMapNode* list);

// Reads a colour-map file and, when the whole file reads, replaces *holder's list with it
// (materials are bound only then). 0 with *holder untouched for a malformed or truncated
// file, and after message 204 for a newer version.
int ReadColorMap(std::FILE* stream, ColorMapNode** holder);
// ReadColorMap for a caller that names the file itself: no message of a newer version; *why
// says what failed (kMapOk where it read, or where memory ran out, which the read's scope tells).
int ReadColorMapWhy(std::FILE* stream, ColorMapNode** holder, MapReadResult* why);

// Binds the material of a material node: the material stored at path (loaded when not yet
// loaded), or the material "default" when the path did not resolve. Null without memory.
void* BindColorMapMaterial(const std::string& path, bool resolved);


// The program's material list as it stands, for UnbindColorMapMaterials.
std::vector<MaterialListNode*> ListedMaterials();
// Frees a colour map that a read bound and nobody keeps: each use of a material it took is
// given back, and a material no one uses now that was not in `listed` leaves the list.
void FreeUnkeptColorMap(ColorMapNode** list, const std::vector<MaterialListNode*>& listed);
