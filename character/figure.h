// Figures: a named tree of segments, each placed relative to its parent, with attached
// figures (sub-figures read from their own files and hung under one of its segments),
// the view guides of the figure's views, and the walks over the tree that the figure
// windows, the figure files and the dialogs share.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/math/vec3.h"
#include "foundation/util/text_string.h"
#include "model/io/export_switches.h"
#include "model/segment/edit_state.h"
#include "model/segment/segment.h"

// Figure flags.
enum : std::uint8_t {
    kFigureCutter = 0x01,             // some segment is a cutter (Options button)
    kFigureChanged = 0x08,            // the figure file must be written
    kFigureRepose = 0x10,             // pose again before the next drawing
    // An identities file (copy_identities.h) stood beside its figure file when it was read, or
    // was written there: its saves go on writing it, so it never names copies the figure lost.
    kFigureIdentitiesFile = 0x20,
    kFigureAttributesChanged = 0x40,  // the attribute file must be written
    kFigureSkinsChanged = 0x80,       // the skin file must be written
};

// Segment change marks that the figure windows set besides the model's own.
enum : std::uint16_t {
    kSegmentUnreadable = 0x40,  // its model file did not read: not tried again until saved
    kSegmentMarksUnsaved = 0x39,  // groups, model, decal map or colour map changed
    kSegmentMarksAll = 0x7D,      // the above and the figure windows' 0x04 and 0x40
};

// Guide markers and rotoscopes of a figure's six views, as stored in its file.
struct FigureViewGuides {
    Segment* currentSegment = nullptr;
    std::array<Vec3, 7> vectors{};
    MarkerBlock markers;
    std::array<Rotoscope, 6> rotoscopes;

    bool HasMarkers() const;
    bool HasRotoscopes() const;
};

// Program-wide axis mask of the figure tools: 0x001-0x004 translate, 0x008-0x020 scale,
// 0x040 latitude, 0x080 roll, 0x100 longitude, 0x200-0x800 COG angles.
extern std::uint32_t g_figureAxisMask;

// Told of each figure as it is destroyed (its segments have had their own notices), so that
// a window keeping a plain pointer to it can let go at once. One listener; null for none.
using FigureGoneNotice = void (*)(const Figure* figure);
void SetFigureGoneNotice(FigureGoneNotice notice);

class Figure {
public:
    Figure() = default;
    // A figure with view guides whose current segment is root.
    Figure(Segment* root, const String& name);
    // Frees the view guides; the segment tree and attached figures belong to the caller
    // (DestroyFigure frees everything).
    ~Figure();
    Figure(const Figure&) = delete;
    Figure& operator=(const Figure&) = delete;

    // Render-object kind of a figure.
    int GetKind() const { return 21; }

    FigureViewGuides* viewGuides = nullptr;
    String path;  // the figure file (also the figure's name)
    Segment* rootSegment = nullptr;
    std::uint8_t figureFlags = 0;
    Figure* nextAttached = nullptr;
    Figure* firstAttached = nullptr;
    Figure* self = nullptr;    // the figure itself once it is attached
    float actionScale = 1.0f;  // the scale of the figure's action in the scene
    // Attached: the figure that lists it among its attached figures, so what the copy is in the
    // tree it plays actions in (and so its keys) can be told from it alone; null for a figure
    // no other holds. Set where the holder lists it (HangAttachedFigure, SetSegmentOwners).
    Figure* holder = nullptr;
    // Told apart from every other figure of the program's run (an address can be another's later).
    const std::uint64_t serial = NextFigureSerial();

private:
    static std::uint64_t NextFigureSerial();
};

// Builds the view guides when the figure has none; also enables every axis of the axis
// mask. False when memory runs out.
bool InitFigureViewGuides(Figure* figure);

// Frees the whole figure: its attached figures, its segment tree and itself.
void DestroyFigure(Figure* figure);
// Frees a list of attached figures (nextAttached) with everything they hold.
void DestroyFigureList(Figure* first);

// ---- Walks -----------------------------------------------------------------------------

using SegmentCallback = void (*)(void* context, Segment* segment, short depth, void* argument);

// Pre-order over a list and its firstChild lists.
void ForEachSegmentInList(void* context, Segment* first, short depth, void* argument,
                          SegmentCallback callback);
// Each figure of an attached list: its root list, then its own attached figures.
void ForEachSubFigureSegment(void* context, Figure* firstAttached, short depth, void* argument,
                             SegmentCallback callback);
// The root list, then the attached figures.
void ForEachFigureSegment(void* context, Figure* figure, short depth, void* argument,
                          SegmentCallback callback);

// Segment by pre-order number (root list first, then the attached figures); null past the end.
Segment* FindSegmentByIndex(Figure* figure, int index);
// Pre-order number of a segment; 0 for null or a segment not in the figure.
int GetSegmentIndex(Figure* figure, const Segment* segment);
// Number counted over the owner's root list only; 0 without owner or root.
int GetSegmentIndexInOwner(const Segment* segment);
// Text of a segment-list entry: one blank per depth, then the file name without folder
// and extension.
String SegmentListEntryText(const Segment* segment, short depth);

// True when a segment of the list or its firstChild lists has that name (ignoring case).
bool SegmentNameExists(const Segment* first, const String& name);
bool SegmentIsMarked(const Segment* segment);
bool TreeHasMarkedSegment(const Segment* first);
void ClearSegmentMarks(Segment* segment);
void ClearTreeMarks(Segment* first);
// True when segment lies in the list or below it.
bool SegmentInSubtree(const Segment* first, const Segment* segment);

// The children a walk that saves, bounds or poses a tree descends to.
inline Segment* PosedChildren(const Segment* s) {
    return s->attachedRoot ? s->attachedRoot : s->firstChild;
}

// Saves every segment of the list (through attachedRoot where set, unless not
// `throughAttached`: an attached figure's segments are then its own to save); goes on after a
// failure. 0 when any failed, else 1.
int SaveSegmentTree(Segment* first, bool throughAttached = true);
// Deletes a list and the firstChild trees below it (children before their parent), with
// each segment's attributes, projection maps and skin list.
void DeleteSegmentTree(Segment* first);
void FreeSegmentTree(Segment** head);
// Frees a segment's attributes, projection maps and skin list (not its model).
void FreeSegmentFigureData(Segment* segment);
// Unlinks segment (with its subtree) from the tree at *head; false when not found.
bool UnlinkSegment(Segment** head, Segment* segment);
void AppendChildSegment(Segment* parent, Segment* segment);
// Removes segment, its children taking its place; frees the skin lists of the segment and
// of its direct children. False when not found.
bool DeleteSegmentKeepChildren(Segment** head, Segment* segment);
void FreeAttachedFigureSegments(Figure* firstAttached);

// ---- Attached figures' copies ----------------------------------------------------------

// True for the path of a figure file (".fig"), as a figure's record names an attached figure.
bool NamesFigureFile(const String& path);
// True for a placeholder: a segment that names a figure file (".fig"), attached there or, where
// the file did not read, still standing for it.
bool IsCopyPlaceholder(const Segment* segment);
// Gives the placeholder a new identity (the copy's for life): one no other copy anywhere is
// ever given (NewUniqueIdentity), in the holder's tree none of its placeholders holds.
void GiveCopyIdentity(Figure* holder, Segment* placeholder);
// The placeholders of a tree pasted into the holder (`pasted` and its firstChild tree): a tree
// cut from this very holder (`moved`) keeps its copies' identities; any other (a copy of a
// copy, a tree cut from another figure), and any identity another placeholder of the holder
// holds already (the holder read again since the cut), takes new ones.
void IdentifyPastedCopies(Figure* holder, Segment* pasted, bool moved);

// Puts the holder's list of attached figures in the order of their placeholders in its tree
// (pre-order), the order a figure read from its file lists them in; a figure whose placeholder
// the tree does not hold (none should: a cut takes it to the paste buffer) goes after them.
void OrderAttachedFigures(Figure* holder);

// Hangs an attached figure (read from its file, `name`) under parent, a segment of the holder:
// a hidden placeholder named by the file holds its root segment, and the holder lists it where
// the placeholder stands. False, nothing changed, when memory runs out.
bool HangAttachedFigure(Figure* holder, Segment* parent, Figure* attached, const String& name);

// Gives every segment of the tree (attached figures too) the figure as owner, attached
// segments their own figure, and each attached figure its holder.
void SetSegmentOwners(Figure* figure);

// Segment saver used by the figure writer (SaveSegmentTree): writes the changed parts of a
// segment, 1 on success. The default is the segment commands' SaveSegment; tests install
// their own. It is never handed a ghost, a primitive or an attached-figure placeholder
// (which names a figure file): those have no model file.
using SegmentSaver = int (*)(Segment* segment);
SegmentSaver SetSegmentSaver(SegmentSaver saver);

// The export flags of the figure and model writers and the exports' subdivision count
// (SetExportQtm, ExportSubdivisions, ...) are the model exports' own: model/io/export_switches.h.
// The display detail level the figure writer derives the subdivision count from.
extern int g_displayDetailLevel;

// Exchanges u and v of a patch grid of twelve vectors (four corners, the start tangents of
// sides 1 to 4, then their end tangents).
void TransposePatchGrid(Vec3 grid[12]);
