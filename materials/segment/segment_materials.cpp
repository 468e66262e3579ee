/*
 * Edits the two places a segment takes materials from, its linked list of references and its
 * colour map, and finds the material files offered for them. Both are singly linked lists, changed
 * through a pointer to the link itself, so the head needs no special case. Removing or converting
 * a colour-map entry throws the segment's patches away, while adding one only flags the map as
 * changed. The mark functions at the end record edits on material trees, segments and figures.
 */
#include "materials/segment/segment_materials.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <new>

#include "character/figure.h"
#include "foundation/util/code_page.h"
#include "foundation/util/file_io.h"
#include "foundation/util/stored_line.h"
#include "foundation/util/file_utils.h"
#include "materials/attribute.h"
#include "materials/material_list.h"
#include "materials/material_lookup.h"
#include "materials/material_tree_edit.h"
#include "model/patch/color_map.h"
#include "model/segment/segment.h"

namespace {

std::string Lower(std::string text) {
    // The cast to unsigned char matters for accented letters: tolower is undefined for a negative
    // char other than EOF.
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// A plain colour's name as the colour file keeps it: a line of its own (a longer one would
// leave the file unreadable), cut to the line between characters.
std::string ColourName(const std::string& name) { return NameForLine(name); }

// The patches keep pointers into the colour map: they are thrown away and found again.
void ColorMapChanged(Segment* segment) {
    FreePatchArray(segment);
    segment->flags |= SEG_PATCHES_STALE | SEG_COLOR_MAP_CHANGED;
}

}  // namespace

// --- References ---------------------------------------------------------------------------

AttrRef* FindRootRef(Segment* segment, const Attribute* root) {
    // Only a root matches; a nested node of a referenced material gives null.
    if (!segment) return nullptr;
    for (AttrRef* r = segment->attributes; r; r = r->next)
        if (r->material && r->material->attribute == root) return r;
    return nullptr;
}

AttrRef* AddSegmentMaterial(Segment* segment, AttrRef* after, const String& path, float frame) {
    AttrRef* ref = FindOrLoadMaterial(path, nullptr, frame);
    if (!ref) return nullptr;
    AttrRef** slot = &segment->attributes;
    // slot ends as the link behind after; when after is null or not in the list, it ends as the
    // last link and the material is appended.
    for (AttrRef* r = segment->attributes; r; r = r->next) {
        slot = &r->next;
        if (r == after) break;
    }
    ref->next = *slot;
    *slot = ref;
    return ref;
}

// A reference that is not in this segment's list is left undeleted, so the caller still holds it
// when false comes back.
bool RemoveSegmentMaterial(Segment* segment, AttrRef* ref) {
    for (AttrRef** slot = &segment->attributes; *slot; slot = &(*slot)->next)
        if (*slot == ref) {
            *slot = ref->next;
            delete ref;
            return true;
        }
    return false;
}

std::string ScaleText(const AttrRef* ref) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", ref ? ref->weight * 100.0f : 100.0f);
    return text;
}

// The weight keeps the full value while the returned text is rounded: 33.333 stores 0.33333 and
// gives "33.3". A null reference stores nothing and reads "100.0".
std::string SetRefScale(AttrRef* ref, float percent) {
    if (ref) ref->weight = percent / 100.0f;
    return ScaleText(ref);
}

void ToggleGlobalAxis(AttrRef* ref) {
    if (ref) ref->word ^= 1u;
}

bool IsGlobalAxis(const AttrRef* ref) { return ref && (ref->word & 1u); }

// --- The colour map ----------------------------------------------------------------------

ColorMapNode* AddColorEntry(Segment* segment, const String& nameOrPath, bool material, float frame) {
    auto* entry = new (std::nothrow) ColorMapNode;
    if (!entry) return nullptr;
    if (material) {
        entry->material = FindOrLoadMaterialB(nameOrPath, frame);
        // The entry is not linked yet, so a failed load leaves the colour map as it was.
        if (!entry->material) {
            delete entry;
            return nullptr;
        }
        entry->rgb[0] = -1.0f;
        entry->materialPath = nameOrPath.Text();
        entry->name = nameOrPath.BaseName().Text();
    } else {
        entry->name = ColourName(nameOrPath.Text());
        entry->rgb[0] = entry->rgb[1] = entry->rgb[2] = 0.5f;
    }
    ColorMapNode** slot = &segment->colorMap;
    while (*slot) slot = &(*slot)->next;
    *slot = entry;
    // Appending moves no existing entry, so the pointers the patches hold stay good and the patch
    // array is kept.
    segment->flags |= SEG_COLOR_MAP_CHANGED;
    return entry;
}

bool RemoveColorEntry(Segment* segment, ColorMapNode* entry) {
    for (ColorMapNode** slot = &segment->colorMap; *slot; slot = &(*slot)->next)
        if (*slot == entry) {
            *slot = entry->next;
            delete entry;
            ColorMapChanged(segment);
            return true;
        }
    return false;
}

String MaterialFolderFor(const Segment* segment) {
    if (!segment) return String("");
    // The folder of the owning figure's file comes first; without an owner, or with one that has
    // no path, the segment's own file decides.
    String folder = segment->owner && !segment->owner->path.IsEmpty() ? segment->owner->path.Directory()
                                                                        : String(segment->name.c_str()).Directory();
    folder.AppendPathPart("Material");
    return folder;
}

// An entry that already is a material counts as success and is left alone. The load comes before
// the first change, so on failure the entry is still a plain colour.
bool MakeEntryMaterial(Segment* segment, ColorMapNode* entry, float frame) {
    if (!entry->IsPlainColor()) return true;
    String path = MaterialFolderFor(segment);
    path.AppendPathPart(String(entry->name.c_str()).BaseName() + ".mat");
    MaterialListNode* material = FindOrLoadMaterialB(path, frame);
    if (!material) return false;
    entry->material = material;
    entry->materialPath = path.Text();
    entry->materialResolved = true;
    entry->rgb[0] = -1.0f;
    ColorMapChanged(segment);
    return true;
}

// A patterned material shrinks to the one colour it has at the origin in the given frame. SetFrame
// has to run before Evaluate so that the sample belongs to that frame.
bool MakeEntryPlain(Segment* segment, ColorMapNode* entry, float frame) {
    if (entry->IsPlainColor() || !entry->material) return false;
    Attribute* root = static_cast<MaterialListNode*>(entry->material)->attribute;
    SurfaceAttrValues values;
    root->SetFrame(frame);
    root->Evaluate(Vec3(0, 0, 0), 0.0f, values, 1.0f);
    // NaN would slip through min and max unchanged, so it is caught first: NaN gives 0, 1.7 gives
    // 1 and -0.2 gives 0.
    auto unit = [](float v) { return std::isfinite(v) ? std::min(std::max(v, 0.0f), 1.0f) : 0.0f; };
    entry->rgb[0] = unit(values.red);
    entry->rgb[1] = unit(values.green);
    entry->rgb[2] = unit(values.blue);
    entry->name = ColourName(root->name.BaseName().Text());
    // The material stays loaded (as after Remove): the colour map no longer names it.
    entry->material = nullptr;
    entry->materialPath.clear();
    entry->materialResolved = true;
    ColorMapChanged(segment);
    return true;
}

// Takes values on a 0 to 255 scale: 51 is stored as 0.2. Only red is held at 0 or above; green and
// blue are stored as given. No segment flag is raised here; MarkRowModified does that for a colour
// row.
void SetEntryComponent(ColorMapNode* entry, int channel, float value) {
    if (!entry || channel < 0 || channel > 2) return;
    // A plain colour keeps a red of at least 0: below it the entry would read as a material.
    entry->rgb[channel] = channel == 0 ? std::max(value / 255.0f, 0.0f) : value / 255.0f;
}

// --- Files -------------------------------------------------------------------------------

std::vector<MaterialFile> ListFolderDocuments(const std::string& folder, const std::string& extension) {
    std::vector<MaterialFile> files;
    FileFinder finder;
    for (int end = finder.First(String(folder.c_str())); !end; end = finder.Next()) {
        if (finder.IsDirectory()) continue;
        const std::string name = finder.Name().Text();
        // The last dot splits the name, so "skin.old.mat" is listed as "skin.old". The extension
        // is passed without its dot.
        const std::size_t dot = name.rfind('.');
        if (dot == std::string::npos || Lower(name.substr(dot + 1)) != Lower(extension)) continue;
        files.push_back({name.substr(0, dot), folder + "\\" + name});
    }
    std::stable_sort(files.begin(), files.end(), [](const MaterialFile& a, const MaterialFile& b) {
        return CompareNoCaseChars(a.name.c_str(), b.name.c_str()) < 0;
    });
    return files;
}

std::vector<MaterialFile> ListMaterialFiles(const std::string& folder) { return ListFolderDocuments(folder, "mat"); }

std::string WithMaterialExtension(const std::string& path) {
    // Only the file name is searched, so a dot in a folder name does not count as an extension.
    return FileNameOf(path).find('.') == std::string::npos ? path + ".mat" : path;
}

std::string NewMaterialPath(const std::string& folder, const std::string& typed) {
    return folder + "\\" + WithMaterialExtension(FileNameOf(typed));
}

// --- Figures -----------------------------------------------------------------------------

Segment* FigureRootSegment(const Figure* figure) { return figure ? figure->rootSegment : nullptr; }
String FigureName(const Figure* figure) { return figure ? figure->path.BaseName() : String(""); }

// --- Marks -------------------------------------------------------------------------------

void MarkRowModified(const MaterialRow& row, Segment* segment, int modified) {
    if (row.kind == kRowPatchColor) {
        if (segment) segment->flags |= SEG_COLOR_MAP_CHANGED;
        return;
    }
    if (!row.node || row.node->GetType() == kAttrBase) return;
    Attribute* root = RootOf(row.node);
    // The flag goes on the edited node and on its root; the modified mark is kept on the root
    // alone, for the whole tree.
    row.node->flags |= kAttrOutOfDate;
    root->flags |= kAttrOutOfDate;
    if (modified) {
        root->flags |= kAttrModified;
    } else {
        root->flags &= static_cast<uint16_t>(~kAttrModified);
    }
}

namespace {

// A segment of the list or below it that is the segment or shares its references.
bool TreeShares(const Segment* s, const Segment* target, int depth) {
    for (; s && depth < 256; s = s->nextSibling) {
        // Two segments share materials when their lists start at the same reference. The null test
        // keeps segments without materials from all matching each other.
        if (s == target || (target->attributes && s->attributes == target->attributes)) return true;
        if (TreeShares(s->firstChild, target, depth + 1)) return true;
    }
    return false;
}

// The figure or, depth first, one of its attached figures.
bool MarkFigureTree(Figure* figure, const Segment* segment, int depth) {
    if (TreeShares(figure->rootSegment, segment, 0)) {
        figure->figureFlags |= 0x40;
        return true;
    }
    // The search ends at the first match, so an attached figure is marked itself, without the
    // figure it hangs on.
    for (Figure* attached = figure->firstAttached; attached && depth < 64; attached = attached->nextAttached)
        if (MarkFigureTree(attached, segment, depth + 1)) return true;
    return false;
}

}  // namespace

void MarkFiguresUsingSegment(const std::vector<Figure*>& figures, const Segment* segment) {
    if (!segment) return;
    // At most one figure is marked: the first in list order whose tree holds or shares the
    // segment.
    for (Figure* figure : figures)
        if (figure && MarkFigureTree(figure, segment, 0)) return;
}
