/*
 * Keeps the tree of a figure: numbering and walking its segments, cutting, hanging and freeing
 * them, and giving copies their identities. Segments hang by firstChild and nextSibling; an
 * attached figure is reached two ways, from its holder's firstAttached list and from a placeholder
 * segment whose attachedRoot is the same pointer as its rootSegment. The attached figure owns that
 * tree, so freeing goes through the figure list and does not follow attachedRoot. Index lookups in
 * both directions rest on one pre-order, the holder's own tree first and then each attached
 * figure's. Hanging a figure makes its placeholder, gives it an identity, links it into the tree
 * and then puts the figure list in tree order.
 */
#include "character/figure.h"

#include <new>

#include "character/projection_map.h"
#include "foundation/util/file_stamps.h"
#include "foundation/util/load_scope.h"
#include "foundation/util/unique_identity.h"
#include "materials/material_list.h"
#include "model/io/skin_file.h"
#include "model/segment/group_file.h"
#include "model/segment/segment_file.h"
#include "model/segment/marker_block.h"
#include "model/segment/segment_commands.h"

std::uint32_t g_figureAxisMask = 0xFFF;
int g_displayDetailLevel = 0;

namespace {

// The segment commands' save: model, decal and colour maps and groups, whatever changed.
SegmentSaver g_segmentSaver = SaveSegment;

// Serves both directions of lookup. To find a segment, wanted is the index asked for and found the
// answer; to find an index, segment is what is sought and wanted becomes the answer, -1 until it
// is met.
struct IndexSearch {
    int counter = 0;
    int wanted = -1;
    const Segment* segment = nullptr;
    Segment* found = nullptr;
};

// Pre-order numbering of the index walks: a segment, its children, then its siblings.
bool FindByIndexInList(Segment* first, IndexSearch* search) {
    // The counter holds the index of s while it is compared, and moves on before the children are
    // entered. A root with children A and B, where A has a child C, numbers root 0, A 1, C 2, B 3.
    // ForEachSegmentInList must keep the same order, or GetSegmentIndex and FindSegmentByIndex
    // stop being inverses.
    for (Segment* s = first; s; s = s->nextSibling) {
        if (search->counter == search->wanted) {
            search->found = s;
            return true;
        }
        ++search->counter;
        if (FindByIndexInList(s->firstChild, search)) return true;
    }
    return false;
}

// The counter carries on from the holder's tree: if that has 5 segments, the first attached
// figure's root is 5. The figures attached to a figure come before its next neighbour in the list.
bool FindByIndexInFigures(Figure* first, IndexSearch* search) {
    for (Figure* f = first; f; f = f->nextAttached)
        if (FindByIndexInList(f->rootSegment, search) || FindByIndexInFigures(f->firstAttached, search))
            return true;
    return false;
}

void RecordIndex(void* context, Segment* segment, short, void*) {
    auto* search = static_cast<IndexSearch*>(context);
    // The walk has no early stop, so the test on wanted keeps the first index found while the
    // counter runs on.
    if (segment == search->segment && search->wanted < 0) search->wanted = search->counter;
    ++search->counter;
}

// Gives the address of the pointer that leads to the segment, be it the head, a firstChild, a
// nextSibling or a placeholder's attachedRoot, so a caller can relink without a case for each.
// Under a placeholder it searches the attached tree instead of firstChild.
bool FindLink(Segment** link, Segment* segment, Segment*** out) {
    for (; *link; link = &(*link)->nextSibling) {
        if (*link == segment) {
            *out = link;
            return true;
        }
        Segment* s = *link;
        if (FindLink(s->attachedRoot ? &s->attachedRoot : &s->firstChild, segment, out)) return true;
    }
    return false;
}

// Does not enter attachedRoot: those segments get their own figure as owner when SetSegmentOwners
// reaches it.
void SetOwnersInList(Segment* first, Figure* owner) {
    for (Segment* s = first; s; s = s->nextSibling) {
        s->owner = owner;
        SetOwnersInList(s->firstChild, owner);
    }
}

}  // namespace

bool FigureViewGuides::HasMarkers() const { return markers.Any(); }

bool FigureViewGuides::HasRotoscopes() const {
    for (const Rotoscope& r : rotoscopes)
        if (!r.picture.empty()) return true;
    return false;
}

std::uint64_t Figure::NextFigureSerial() {
    // The first serial given is 1, so 0 can stand for no figure.
    static std::uint64_t last = 0;
    return ++last;
}

// A constructor cannot return the failure: when the guides get no memory the figure still exists,
// with viewGuides null.
Figure::Figure(Segment* root, const String& name) : path(name), rootSegment(root) {
    if (InitFigureViewGuides(this)) viewGuides->currentSegment = root;
}

namespace {
FigureGoneNotice g_figureGone = nullptr;
}  // namespace

void SetFigureGoneNotice(FigureGoneNotice notice) { g_figureGone = notice; }

Figure::~Figure() {
    // When DestroyFigure brings it here, the attached list and the segment tree are already freed
    // and both pointers null, so a notice can go by the figure's address but finds no segments.
    // The destructor itself frees only the guides; deleting a figure directly leaves its tree and
    // attached figures standing.
    if (g_figureGone) g_figureGone(this);
    // The stamps of what it read go with it: a figure made later at its address read none.
    ForgetFileStampsOf(this);
    delete viewGuides;
}

// May be called again on the same figure: guides it already has are kept, and only the axis mask
// bits are set again.
bool InitFigureViewGuides(Figure* figure) {
    if (!figure->viewGuides) {
        // Refused while a figure is read, the read fails as memory running out.
        figure->viewGuides = NewReadRecord<FigureViewGuides>();
        if (!figure->viewGuides) return false;
    }
    g_figureAxisMask |= 0xFFF;
    return true;
}

void DestroyFigureList(Figure* first) {
    while (first) {
        // Read before the figure is destroyed, since its link goes with it.
        Figure* following = first->nextAttached;
        DestroyFigure(first);
        first = following;
    }
}

// Frees the figure with all it holds, attached figures first. The holder's placeholders then point
// at freed roots for a moment, which does no harm to the next step because DeleteSegmentTree goes
// by firstChild and nextSibling alone. The figure is not taken out of any list that holds it; that
// is the caller's part.
void DestroyFigure(Figure* figure) {
    if (!figure) return;
    DestroyFigureList(figure->firstAttached);
    figure->firstAttached = nullptr;
    FreeSegmentTree(&figure->rootSegment);
    delete figure;
}

void ForEachSegmentInList(void* context, Segment* first, short depth, void* argument,
                          SegmentCallback callback) {
    for (Segment* s = first; s; s = s->nextSibling) {
        // The links of s are read after the callback returns, so a callback must not delete the
        // segment it is given or move it elsewhere.
        callback(context, s, depth, argument);
        ForEachSegmentInList(context, s->firstChild, short(depth + 1), argument, callback);
    }
}

void ForEachSubFigureSegment(void* context, Figure* firstAttached, short depth, void* argument,
                             SegmentCallback callback) {
    // Each attached figure's root gets the depth passed in, not one deeper, so at depth 0 the
    // roots of holder and attached figures stand level.
    for (Figure* f = firstAttached; f; f = f->nextAttached) {
        ForEachSegmentInList(context, f->rootSegment, depth, argument, callback);
        ForEachSubFigureSegment(context, f->firstAttached, depth, argument, callback);
    }
}

void ForEachFigureSegment(void* context, Figure* figure, short depth, void* argument,
                          SegmentCallback callback) {
    ForEachSegmentInList(context, figure->rootSegment, depth, argument, callback);
    ForEachSubFigureSegment(context, figure->firstAttached, depth, argument, callback);
}

Segment* FindSegmentByIndex(Figure* figure, int index) {
    // A negative index gives null, and so does one at or past the number of segments, when both
    // walks run out.
    if (!figure || index < 0) return nullptr;
    IndexSearch search;
    search.wanted = index;
    if (FindByIndexInList(figure->rootSegment, &search) ||
        FindByIndexInFigures(figure->firstAttached, &search))
        return search.found;
    return nullptr;
}

int GetSegmentIndex(Figure* figure, const Segment* segment) {
    if (!figure || !segment) return 0;
    IndexSearch search;
    search.segment = segment;
    ForEachFigureSegment(&search, figure, 0, nullptr, RecordIndex);
    // A segment that is not found gives 0, which is also the root's index; a caller that must tell
    // the two apart has to check membership itself.
    return search.wanted < 0 ? 0 : search.wanted;
}

// Counts in the owner's own tree only. The root of an attached figure is 0 here, while
// GetSegmentIndex on its holder counts it after all the holder's segments.
int GetSegmentIndexInOwner(const Segment* segment) {
    if (!segment || !segment->owner || !segment->owner->rootSegment) return 0;
    IndexSearch search;
    search.segment = segment;
    ForEachSegmentInList(&search, segment->owner->rootSegment, 0, nullptr, RecordIndex);
    return search.wanted < 0 ? 0 : search.wanted;
}

String SegmentListEntryText(const Segment* segment, short depth) {
    String text;
    for (short i = 0; i < depth; ++i) text += " ";
    String base = String(segment->name.c_str()).BaseName();
    text += base;
    return text.IsEmpty() ? String("") : text;
}

// Compares whole names as paths, not the base names the segment list shows, and looks at a
// placeholder's own name but not inside the attached figure.
bool SegmentNameExists(const Segment* first, const String& name) {
    for (const Segment* s = first; s; s = s->nextSibling)
        if (SamePath(s->name.c_str(), name.Text()) || SegmentNameExists(s->firstChild, name)) return true;
    return false;
}

bool SegmentIsMarked(const Segment* segment) {
    return (segment->flags & kSegmentMarksUnsaved) != 0;
}

bool TreeHasMarkedSegment(const Segment* first) {
    for (const Segment* s = first; s; s = s->nextSibling)
        if (SegmentIsMarked(s) || TreeHasMarkedSegment(s->firstChild)) return true;
    return false;
}

void ClearSegmentMarks(Segment* segment) {
    // The complement is computed as an int, so the cast brings it back to the 16 bits of the
    // flags. This clears kSegmentMarksAll, while SegmentIsMarked tests kSegmentMarksUnsaved.
    segment->flags &= std::uint16_t(~kSegmentMarksAll);
}

void ClearTreeMarks(Segment* first) {
    for (Segment* s = first; s; s = s->nextSibling) {
        ClearSegmentMarks(s);
        ClearTreeMarks(s->firstChild);
    }
}

// Covers first, its later siblings and everything below them. To ask about a single segment's
// subtree, pass its firstChild and compare the segment itself apart, as IdentifyPastedCopies does.
bool SegmentInSubtree(const Segment* first, const Segment* segment) {
    for (const Segment* s = first; s; s = s->nextSibling)
        if (s == segment || SegmentInSubtree(s->firstChild, segment)) return true;
    return false;
}

// One failed save does not stop the walk: the remaining segments are still saved, and the result
// is 0 if any of them failed.
int SaveSegmentTree(Segment* first, bool throughAttached) {
    int ok = 1;
    for (Segment* s = first; s; s = s->nextSibling) {
        // Ghosts, primitives and attached-figure placeholders have no model file of their own.
        if (SegmentHasModelFile(s) && !g_segmentSaver(s)) ok = 0;
        if (!SaveSegmentTree(throughAttached ? PosedChildren(s) : s->firstChild, throughAttached)) ok = 0;
    }
    return ok;
}

void FreeSegmentFigureData(Segment* segment) {
    // Whoever shows the segment's materials lets go before they can go.
    NotifySegmentGone(segment);
    // The materials are reached through the reference list, so they are released before the list
    // is freed. A reference may have no material.
    for (AttrRef* r = segment->attributes; r; r = r->next)
        if (r->material) ReleaseMaterial(r->material->attribute);
    FreeAttrRefList(&segment->attributes);
    FreeProjectionMaps(&segment->projectionMaps);
    FreeSkinList(&segment->skins);
}

void DeleteSegmentTree(Segment* first) {
    while (first) {
        // Siblings are taken in a loop and children by recursion, so the stack grows with the
        // depth of the tree and not with the length of a sibling list.
        Segment* following = first->nextSibling;
        DeleteSegmentTree(first->firstChild);
        FreeSegmentFigureData(first);
        delete first;
        first = following;
    }
}

void FreeSegmentTree(Segment** head) {
    DeleteSegmentTree(*head);
    *head = nullptr;
}

// Takes the segment out with its children still under it; from then on the caller holds it. False,
// with nothing changed, for null or a segment the tree does not hold.
bool UnlinkSegment(Segment** head, Segment* segment) {
    Segment** link = nullptr;
    if (!segment || !FindLink(head, segment, &link)) return false;
    *link = segment->nextSibling;
    // Without this the segment would carry its former siblings along when AppendChildSegment puts
    // it somewhere else.
    segment->nextSibling = nullptr;
    return true;
}

// The segment's own nextSibling is left as it is, so a segment still linked to siblings brings
// them too; UnlinkSegment clears that link first.
void AppendChildSegment(Segment* parent, Segment* segment) {
    Segment** link = &parent->firstChild;
    while (*link) link = &(*link)->nextSibling;
    *link = segment;
}

bool DeleteSegmentKeepChildren(Segment** head, Segment* segment) {
    Segment** link = nullptr;
    if (!segment || !FindLink(head, segment, &link)) return false;
    // The children take the segment's place among its siblings: A, S, B with C and D under S
    // becomes A, C, D, B. Each child loses its skins on the way, and the last one is joined to
    // what followed S.
    if (Segment* child = segment->firstChild) {
        *link = child;
        for (; child; child = child->nextSibling) {
            FreeSkinList(&child->skins);
            if (!child->nextSibling) {
                child->nextSibling = segment->nextSibling;
                break;
            }
        }
    } else {
        *link = segment->nextSibling;
    }
    // Cut loose before the notice of its going is sent, so the links of the dying segment no
    // longer lead to segments that live on.
    segment->firstChild = nullptr;
    segment->nextSibling = nullptr;
    FreeSegmentFigureData(segment);
    delete segment;
    return true;
}

// Frees only the trees: the figures stay in their lists with a null rootSegment.
void FreeAttachedFigureSegments(Figure* firstAttached) {
    for (Figure* f = firstAttached; f; f = f->nextAttached) {
        FreeSegmentTree(&f->rootSegment);
        FreeAttachedFigureSegments(f->firstAttached);
    }
}

// Also sets holder for the figures below, at every level, but leaves the holder of the figure it
// is called on alone.
void SetSegmentOwners(Figure* figure) {
    SetOwnersInList(figure->rootSegment, figure);
    for (Figure* f = figure->firstAttached; f; f = f->nextAttached) {
        f->holder = figure;
        SetSegmentOwners(f);
    }
}

namespace {

// Takes out of the list at *link the figure attached at each placeholder of the tree, in
// pre-order, and puts it at *cursor (a placeholder's own children are not looked at: a figure
// read from its file holds none).
void TakePlacedInOrder(Segment* first, Figure** list, Figure*** cursor) {
    for (Segment* s = first; s; s = s->nextSibling) {
        if (!s->attachedRoot) {
            TakePlacedInOrder(s->firstChild, list, cursor);
            continue;
        }
        // Figure and placeholder are matched by the root pointer they share. A match moves from
        // the list to the end of the ordered one and is closed with a null link; a placeholder
        // with no match adds nothing.
        for (Figure** link = list; *link; link = &(*link)->nextAttached)
            if ((*link)->rootSegment == s->attachedRoot) {
                Figure* placed = *link;
                *link = placed->nextAttached;
                placed->nextAttached = nullptr;
                **cursor = placed;
                *cursor = &placed->nextAttached;
                break;
            }
    }
}

}  // namespace

void OrderAttachedFigures(Figure* holder) {
    if (!holder) return;
    // With the list C, A, B, a tree that meets A's placeholder and then B's, and C's cut, A and B
    // are taken out in turn, rest is left with C, and the result is A, B, C. No figure is dropped,
    // and with no match the list stays as it was.
    Figure* rest = holder->firstAttached;
    Figure* ordered = nullptr;
    Figure** cursor = &ordered;
    TakePlacedInOrder(holder->rootSegment, &rest, &cursor);
    *cursor = rest;  // those whose placeholder the tree does not hold (cut), in their order
    holder->firstAttached = ordered;
}

bool NamesFigureFile(const String& path) { return path.Extension() == "fig"; }

// A segment whose name is a figure file counts even with no figure attached at it, so it too gets
// an identity.
bool IsCopyPlaceholder(const Segment* segment) {
    return segment && (segment->attachedRoot || NamesFigureFile(String(segment->name.c_str())));
}

namespace {

// Each placeholder of a list and its firstChild lists, in pre-order.
template <typename Visit>
void ForEachPlaceholder(Segment* first, const Visit& visit) {
    // Does not enter attachedRoot: the placeholders inside an attached figure belong to that
    // figure, and their identities are its own matter.
    for (Segment* s = first; s; s = s->nextSibling) {
        if (IsCopyPlaceholder(s)) visit(s);
        ForEachPlaceholder(s->firstChild, visit);
    }
}

}  // namespace

void GiveCopyIdentity(Figure* holder, Segment* placeholder) {
    // Drawn at random, an identity is another copy's only by a chance of one in 2^64 a pair;
    // within the holder's own tree, where its actions' keys go by it, not even so.
    for (;;) {
        const std::uint64_t id = NewUniqueIdentity();
        bool held = false;
        // Any identity the placeholder had is replaced. With no holder the first draw is taken
        // unchecked; the placeholder need not be in the tree yet.
        if (holder)
            ForEachPlaceholder(holder->rootSegment, [&](const Segment* s) { held = held || s->copyIdentity == id; });
        if (held) continue;
        placeholder->copyIdentity = id;
        return;
    }
}

void IdentifyPastedCopies(Figure* holder, Segment* pasted, bool moved) {
    if (!holder || !pasted) return;
    // Whether another placeholder of the holder's tree holds the identity: outside the pasted
    // tree (not the siblings it joined), or met in it before `s`. (Asks for no memory.)
    const auto heldElsewhere = [&](const Segment* s) {
        // Settles duplicates inside the pasted tree in favour of the first. If P1 and then P2 both
        // hold 7, P1 is met with nothing before it and keeps 7; for P2, P1 comes earlier, so P2
        // gets a new one. Outside the pasted tree, order does not matter.
        bool before = true, held = false;
        const auto look = [&](Segment* other) {
            if (other == s) before = false;
            const bool pastedOne = other == pasted || SegmentInSubtree(pasted->firstChild, other);
            if (other != s && other->copyIdentity == s->copyIdentity && (!pastedOne || before)) held = true;
        };
        ForEachPlaceholder(holder->rootSegment, look);
        if (!SegmentInSubtree(holder->rootSegment, pasted)) {  // (a tree not placed yet)
            if (IsCopyPlaceholder(pasted)) look(pasted);
            ForEachPlaceholder(pasted->firstChild, look);
        }
        return held;
    };
    const auto visit = [&](Segment* s) {
        // An identity survives only a move, and only if it is not 0 and no other placeholder holds
        // it. A pasted duplicate gets new ones throughout.
        if (!(moved && s->copyIdentity && !heldElsewhere(s))) GiveCopyIdentity(holder, s);
    };
    // Visited apart from its children because ForEachPlaceholder would go on to its siblings,
    // which were not pasted.
    if (IsCopyPlaceholder(pasted)) visit(pasted);
    ForEachPlaceholder(pasted->firstChild, visit);
}

// On success the holder owns the attached figure, and DestroyFigure frees it with the rest. The
// figure must not stand in another list, as its nextAttached is overwritten. The steps that can
// fail for want of memory, making the placeholder and naming it, come before either figure is
// touched.
bool HangAttachedFigure(Figure* holder, Segment* parent, Figure* attached, const String& name) {
    if (!holder || !parent || !attached) return false;
    auto* placeholder = new (std::nothrow) Segment;
    if (!placeholder) return false;
    try {
        placeholder->name = name.Text();
    } catch (...) {
        delete placeholder;
        throw;
    }
    attached->self = attached;
    attached->holder = holder;
    placeholder->owner = attached;
    placeholder->drawMode = std::uint8_t(parent->drawMode | 0x80);
    // Shared with the attached figure, which still owns the tree. OrderAttachedFigures recognises
    // the figure by this pointer.
    placeholder->attachedRoot = attached->rootSegment;
    // The copy's identity in its holder, for life.
    GiveCopyIdentity(holder, placeholder);
    AppendChildSegment(parent, placeholder);
    // Listed where its placeholder stands in the tree, as the figure's file, read again, lists it.
    attached->nextAttached = holder->firstAttached;
    // The front is only a provisional place. The placeholder is already in the tree by now; were
    // it not, the ordering would take the figure for a cut one and list it after the placed ones.
    holder->firstAttached = attached;
    OrderAttachedFigures(holder);
    return true;
}

// Null brings back SaveSegment. The previous saver is returned so that a caller can restore it;
// the choice holds for every SaveSegmentTree call until then.
SegmentSaver SetSegmentSaver(SegmentSaver saver) {
    SegmentSaver previous = g_segmentSaver;
    g_segmentSaver = saver ? saver : SaveSegment;
    return previous;
}

void TransposePatchGrid(Vec3 grid[12]) {
    // Corners 0-3, start tangents of sides 1-4 at 4-7, end tangents at 8-11.
    VectorSwap(&grid[1], &grid[3]);
    // Corners 0 and 2 stay, side 1 trades with side 4 and side 2 with side 3, start tangents with
    // start tangents and end with end. Doing it twice gives the first grid back.
    VectorSwap(&grid[4], &grid[7]);
    VectorSwap(&grid[8], &grid[11]);
    VectorSwap(&grid[5], &grid[6]);
    VectorSwap(&grid[9], &grid[10]);
}
