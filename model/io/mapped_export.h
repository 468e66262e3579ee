// What the QTM and CTM exports share: an output with a maps folder beside it, the point
// and normal tables, and each patch block's material lines and texture coordinates.
#pragma once

#include <cstdio>

#include "foundation/util/text_string.h"
#include "model/io/export_file.h"
#include "model/io/vertex_table.h"
#include "model/patch/patch_eval.h"

// The frame's output name (ExportFrameName) in *target, and the maps' folder ("<folder>\maps")
// and names of its export (SetExportMapFolder: its name and its form, the extension's), without
// making anything. False when memory was refused to a name (std::bad_alloc where it leaves by
// one).
bool NameMappedExport(const String& name, int frame, const char* extension, String* target);
// NameMappedExport, then opens the output.
bool OpenMappedExport(ExportFile& file, const String& name, int frame, const char* extension);
// "<title> <count>", then "%f %f %f" per entry.
void WriteVectorTable(std::FILE* f, const char* title, const VertexTable& table);
// The number lines of a patch block: "c" and "n" with count numbers each.
void WriteNumberLines(std::FILE* f, const int* points, const int* normals, int count);
// The four material lines ("#" and the line), then side lines of side texture pairs
// (i / (side - 1), j / (side - 1)).
void WriteGridTail(std::FILE* f, const PatchGrid& lines, int side);
