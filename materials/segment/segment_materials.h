// What the Material window's commands do to a segment: its references on materials (add,
// remove, scale, Global-Axis), its colour map's plain colours and patch materials (add,
// remove, a colour made a material and back), the Material folder beside it with its
// material files, and the marks that tell what must be saved or drawn again.
#pragma once

#include <string>
#include <vector>

#include "foundation/util/text_string.h"
#include "materials/segment/material_rows.h"

class Figure;

// --- References on materials -------------------------------------------------------------

// The segment's reference on a material root, or null.
AttrRef* FindRootRef(Segment* segment, const Attribute* root);
// A reference on the material of that file (loaded, or made plain when missing) inserted
// right after `after` (at the end when after is null or not the segment's); weight 1.0,
// Global-Axis off. Null when memory runs out.
AttrRef* AddSegmentMaterial(Segment* segment, AttrRef* after, const String& path, float frame);
// Unlinks and frees a reference of the segment; the material stays loaded (its changes can
// still be saved). False when the reference is not the segment's.
bool RemoveSegmentMaterial(Segment* segment, AttrRef* ref);
// The Scale box: the weight is the percent typed / 100; answers the text the box shows
// again ("%.1f" of the weight in percent).
std::string SetRefScale(AttrRef* ref, float percent);
std::string ScaleText(const AttrRef* ref);
// Flips the Global-Axis bit of the reference.
void ToggleGlobalAxis(AttrRef* ref);
bool IsGlobalAxis(const AttrRef* ref);

// --- The colour map ----------------------------------------------------------------------

// A new entry at the end of the colour map: a plain colour (mid grey) of that name, or,
// with a material file, a patch material bound to it. Marks the colour map changed. Null
// when memory runs out (the map as it was).
ColorMapNode* AddColorEntry(Segment* segment, const String& nameOrPath, bool material, float frame);
// Unlinks and frees an entry of the colour map; the patches are rebuilt and the map is to
// be saved. False when the entry is not the segment's.
bool RemoveColorEntry(Segment* segment, ColorMapNode* entry);
// A plain colour becomes a patch material: the file "<segment folder>\Material\<colour
// name>.mat", loaded or made plain. False (entry unchanged) when memory runs out.
bool MakeEntryMaterial(Segment* segment, ColorMapNode* entry, float frame);
// A patch material becomes a plain colour: the material's colour at one surface point at
// the frame, named after the material file. False for an entry without a material.
bool MakeEntryPlain(Segment* segment, ColorMapNode* entry, float frame);
// The R, G or B box of a plain colour: component = value / 255.
void SetEntryComponent(ColorMapNode* entry, int channel, float value);

// --- Files -------------------------------------------------------------------------------

// The folder the Open Material dialog lists: "Material" in the folder of the segment's
// figure file, or of the segment's own file when it belongs to no figure.
String MaterialFolderFor(const Segment* segment);
struct MaterialFile {
    std::string name;  // file name without extension, as listed
    std::string path;  // full path
};
// The material files of a folder (not its sub-folders): every file whose extension is
// "mat" in any case, sorted by name without extension, ignoring case.
std::vector<MaterialFile> ListMaterialFiles(const std::string& folder);
// The same for any document kind: the files of the folder with that extension (any case).
std::vector<MaterialFile> ListFolderDocuments(const std::string& folder, const std::string& extension);
// A file name typed for a new material, in the folder: its file-name part, with ".mat"
// added when that part has no dot.
std::string NewMaterialPath(const std::string& folder, const std::string& typed);
// A save name: ".mat" added when its file-name part has no dot.
std::string WithMaterialExtension(const std::string& path);

// --- Figures -----------------------------------------------------------------------------

// The root segment of a figure and its name as the Figure box lists it (the figure file
// without folder and extension).
Segment* FigureRootSegment(const Figure* figure);
String FigureName(const Figure* figure);

// --- Marks -------------------------------------------------------------------------------

// After an edit of a row: a plain colour marks the segment's colour map changed; a node
// marks itself and its root out of date and sets (or, for 0, clears) the root's modified
// bit, which decides whether the material file is written with the modified materials.
void MarkRowModified(const MaterialRow& row, Segment* segment, int modified);
// Sets the attributes-changed flag (0x40) of the first figure (of the list and their
// attached figures, depth first) whose segment tree holds a segment sharing the
// segment's list of material references.
void MarkFiguresUsingSegment(const std::vector<Figure*>& figures, const Segment* segment);
