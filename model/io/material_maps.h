// Patch material lines and material maps: the colour line and the three map lines
// (opaque, transparency, cookie-cut) that the QTM and CTM exports write for every patch,
// and the N x N maps baked for them as 32-bit Targa files (or, for the board driver, as a
// block of 16-bit pixels).
#pragma once

#include <cstdint>
#include <vector>

#include "foundation/math/transform.h"
#include "foundation/math/vec3.h"
#include "foundation/util/text_string.h"
#include "model/patch/patch_eval.h"

struct AttrRef;
struct Decal;

// Edge length of every baked map (32 until set).
void SetMapSize(std::int32_t size);
std::int32_t MapSize();

// The segment's materials, sampled for patches without a colour of their own.
void SetExportAttributes(const AttrRef* list);
const AttrRef* ExportAttributes();
// The segment's transform: its rotation part turns sample points, its translation
// (ExportOffset) moves them first.
void SetExportTransform(const Transform& transform);
const Vec3& ExportOffset();

// Folder of the baked maps ("<output folder>\maps"), the export's name (its output file's name
// without extension) and its form ("qtm", "ctm"), set by the exports' openers: every map of the
// export is named after it, "<stem>_<form>_opmap_<n>.tga" (ExportMapStem), so models exported
// into one folder, and one model's QTM and CTM exports, keep their maps apart. Without a name
// the maps are "opmap_<n>.tga" and so on. Memory refused leaves by std::bad_alloc, the last
// export's folder and names kept together.
void SetExportMapFolder(const String& folder, const String& exportName = String(),
                        const String& form = String());
const String& ExportMapFolder();
// The start of the names of the maps an export named `exportName` bakes in `folder` (its form
// follows it): the name itself where every map's name holds it, and every map line its path;
// otherwise the name's start, cut on whole characters to what they leave, followed by "~" and a
// digest of the whole name (eight hexadecimal digits), so two long names that begin alike keep
// maps of their own and an export takes its own maps again. A map whose line cannot hold even
// that path takes the name maps had before exports named theirs ("opmap_<n>.tga"), where the
// line holds that (an export that fitted then fits now) and the name is free for the export:
// nothing stands at it, or a map baked for this export (every baked map carries a mark of its
// export and name in its Targa image ID). Where neither is had, the line is refused when it is
// made, so two exports into one deep folder never share a map, nor does one take a picture of
// the user's.
// Memory refused leaves by std::bad_alloc.
String ExportMapStem(const String& folder, const String& exportName);

// Colour of a list of materials at a point, kept as blue, green, red (the surface
// values' order). The point is moved by ExportOffset and turned by the export rotation,
// and stays so for the caller; references with bit 0 of their word sample the point as
// given; each reference divides the point by its weight. Blobby (87), 88 and wave (100)
// materials add nothing. An empty list gives black and leaves the point alone.
void SampleAttributeColor(Vec3* point, const AttrRef* list, Vec3* colour);

// Told of each map file an export is about to bake, before anything is made for it: a save
// that takes back the files it made (a figure's Save As that fails) notes the names it could
// not know in advance. Null (the start): no one is told. It may leave by an exception (memory
// refused to its note), which ends the export as a failed one.
using MapFileWatcher = void (*)(const String& path);
void SetMapFileWatcher(MapFileWatcher watcher);
MapFileWatcher GetMapFileWatcher();

// The picture of a decal, sampled at picture coordinates (x, y): 1 with the colour (blue,
// green, red) and alpha where the picture covers the point, 0 where it does not.
using DecalImageSampler = int (*)(const Decal* decal, float x, float y, Vec3* colour, float* alpha);
// The renderer may install its own; without one the decal's picture (Decal::image) is
// sampled directly, and a decal without a picture bakes as the patch's own colour.
void SetDecalImageSampler(DecalImageSampler sampler);

// Fills the grid's four material lines for the patch and, in file mode, bakes the maps it
// needs in the map folder (n the grid number, from 1; a decal's map line ends with the
// decal's parameter; of several decals of one kind on the patch the last one's map, each file
// written once), and removes the maps of this export it no longer needs, kinds the patch has no
// map of now and a map's other name (with the save, while one stands: FileDeleteWithSave). Only
// a map this export itself baked in this run of the program goes, and only while it is as the
// program wrote it (its stamp): a picture of the user's at a map's name, or another export's
// map, stays. In memory mode only the colour line is filled, and *block receives the first map
// baked (N x N pixels: bits 10-14 red, 5-9 green, 0-4 blue), or stays empty when the patch needs
// none. 1 on success; 0 when a map could not be written (its partial file removed, its Targa
// slot free, also when memory refused to it leaves by an exception) or a line would not fit
// (nor the older name be had: ExportMapStem), before its map is made: where a file this
// export did not bake stands at the older name, that file is noted, and named with every other
// such file of the export once its patches are walked (TellMapPlacesTaken: not written over;
// move them, or export to a shorter folder); otherwise the path under the export's own name is
// refused to the user as too long, once for an export (stored_line.h, message 13475).
int WriteSurfaceMaps(PatchGrid* grid, const Patch& patch, const PatchBoundary& boundary, bool toFiles,
                     int gridNumber, std::vector<std::uint16_t>* block = nullptr);
// Tells the user, in one message, of every file this export found standing at a map's name
// that it did not bake (from WriteSurfaceMaps and MapLinesFit since the export began: message
// 13483 for one, 13484 naming them all), once its patches are walked; true when there was any
// (the export fails then). Told once an export.
bool TellMapPlacesTaken();
// True when every map line WriteSurfaceMaps would write for the patch in file mode holds its
// map's path. Otherwise false, that path refused to the user or noted as WriteSurfaceMaps
// refuses or notes it (a caller that walked every patch then calls TellMapPlacesTaken).
// Nothing is baked, removed or told to the watcher: a save checks its exports' lines before
// any of its files is written.
bool MapLinesFit(const Patch& patch, int gridNumber);
