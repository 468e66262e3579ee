#include "character/figure_edit.h"

#include <new>

#include "character/figure_file.h"
#include "character/figure_tools.h"
#include "character/segment_insert.h"
#include "foundation/util/file_io.h"
#include "foundation/util/load_scope.h"
#include "foundation/util/messages.h"
#include "foundation/util/user_seam.h"
#include "model/io/skin_file.h"
#include "model/segment/segment_commands.h"
#include "model/spline/spline_list.h"

namespace {

Segment* g_pasteBuffer = nullptr;
// The attached figures whose placeholders stand in the buffer's tree (cut with it), with all they
// hold: the buffer's own, whatever becomes of the figure they were cut from (read again by a
// Revert, closed, taken out of the scene), until a paste hands them to the figure the tree joins.
Figure* g_pasteFigures = nullptr;
// The figure whose tree the buffer's segment was cut from (Figure::serial); 0 for a copy. Pasted
// back into the figure that held it, its copies of attached figures are the same copies, moved.
std::uint64_t g_cutFrom = 0;

// Each placeholder of a tree (a list and its firstChild lists).
template <typename Visit>
void ForEachPlaceholderIn(Segment* first, const Visit& visit) {
    for (Segment* s = first; s; s = s->nextSibling) {
        if (IsCopyPlaceholder(s)) visit(s);
        ForEachPlaceholderIn(s->firstChild, visit);
    }
}

// True when `segment` is the segment `top` or below it, through the figures attached there.
bool InPosedTree(const Segment* top, const Segment* segment) {
    if (!segment) return false;
    if (top == segment) return true;
    for (const Segment* s = PosedChildren(top); s; s = s->nextSibling)
        if (InPosedTree(s, segment)) return true;
    return false;
}

// Takes the attached figures whose placeholders stand in `tree` (cut from the holder) out of
// the holder's list, into the buffer's, in their order. Their holder is none while they wait.
void TakeCutFigures(Figure* holder, Segment* tree) {
    Figure** tail = &g_pasteFigures;
    while (*tail) tail = &(*tail)->nextAttached;
    for (Figure** at = &holder->firstAttached; *at;) {
        Figure* a = *at;
        bool cut = false;
        if (a->rootSegment) {
            if (tree->attachedRoot == a->rootSegment) cut = true;
            ForEachPlaceholderIn(tree->firstChild, [&](const Segment* p) { cut = cut || p->attachedRoot == a->rootSegment; });
        }
        if (!cut) {
            at = &a->nextAttached;
            continue;
        }
        *at = a->nextAttached;
        a->nextAttached = nullptr;
        a->holder = nullptr;
        *tail = a;
        tail = &a->nextAttached;
    }
}

// The segments of a tree no figure holds now (the buffer's) name no figure as their owner, nor
// an action they play: the figure they were cut from, and the action records its windows and its
// scene keep, may go first. (The keys their slots hold stay theirs: an action's record is kept
// while a segment holds keys of it, and its keys are let go of before the records are freed
// whole, FreeActionLinkList.)
void LetGoOfHolder(Segment* first) {
    for (Segment* s = first; s; s = s->nextSibling) {
        s->owner = nullptr;
        s->action = nullptr;
        LetGoOfHolder(s->firstChild);
    }
}

// A new segment with an empty model of its own (a ghost, or one whose file is still to be made).
Segment* InsertWithEmptyModel(Figure* figure, Segment* parent, const String& name) {
    ModelRecord* record = NewEmptyModelRecord();
    if (!record) return nullptr;
    record->name = name.Text();
    Segment* s = InsertSegmentInFigure(figure, parent, name);
    if (!s) {
        ReleaseModelRecord(record);
        return nullptr;
    }
    s->SetModelRecord(record);  // the segment holds the record's one share
    return s;
}

// Takes a segment that InsertSegmentInFigure added back out again.
void TakeOut(Figure* figure, Segment* segment) {
    UnlinkSegment(&figure->rootSegment, segment);
    if (figure->viewGuides && figure->viewGuides->currentSegment == segment) figure->viewGuides->currentSegment = nullptr;
    DeleteSegmentTree(segment);
}

// A segment added under parent: the figure whose file keeps parent (an attached figure's, for a
// segment of a prop added through its copy) names it at its next save, and the figure is posed
// again.
void MarkAdded(Figure* figure, Segment* parent) {
    if (parent && parent->owner && parent->owner != figure) parent->owner->figureFlags |= kFigureChanged | kFigureRepose;
    figure->figureFlags |= kFigureChanged | kFigureRepose;
}

}  // namespace

Segment* CreateNewSegment(Figure* figure, Segment* parent) {
    Segment* s = InsertWithEmptyModel(figure, parent, NewGhostName(figure));
    if (!s) {
        MessageBoxRes(kMsgLowMemory, 0);
        return nullptr;
    }
    SetSegmentOwners(figure);
    MarkAdded(figure, parent);
    return s;
}

AddByNameResult AddSegmentByName(Figure* figure, Segment* parent, const String& typedName, Segment** added) {
    if (added) *added = nullptr;
    // Only the file-name part counts: a typed folder never takes the segment out of the
    // figure's folder.
    const String name = typedName.FileName();
    if (name.IsEmpty() || name.BaseName().IsEmpty()) return kSegmentNotAdded;
    const String path = HostPath(NewSegmentPath(figure->path, name));
    if (SegmentNameExists(figure->rootSegment, path)) {
        MessageBoxRes(kMsgSegmentNameUsed, 7);
        return kSegmentNameUsed;
    }
    if (FileExists(path) && MessageBoxRes(kMsgFileExists, 1) != 1) return kSegmentNotAdded;
    Segment* s = InsertWithEmptyModel(figure, parent, path);
    if (!s) {
        MessageBoxRes(kMsgLowMemory, 0);
        return kSegmentNotAdded;
    }
    // The figure's next save writes the (empty) model, so the figure never names a file that
    // is not there.
    s->flags |= SEG_MODEL_CHANGED;
    SetSegmentOwners(figure);
    MarkAdded(figure, parent);
    if (added) *added = s;
    return kSegmentAdded;
}

int AddSegmentFromFile(Figure* figure, Segment* parent, const String& path, Segment** added) {
    if (added) *added = nullptr;
    if (path.Extension() == "fig") {
        // The figure that holds the parent keeps the attached one in its own file.
        Figure* holder = parent && parent->owner ? parent->owner : figure;
        if (!AttachFigureFile(holder, parent, path)) return 0;
        SetSegmentOwners(figure);
        // The one its placeholder, the parent's last child, holds.
        Segment* placeholder = parent ? parent->firstChild : nullptr;
        while (placeholder && placeholder->nextSibling) placeholder = placeholder->nextSibling;
        Figure* attached = nullptr;
        for (Figure* a = holder->firstAttached; a && placeholder; a = a->nextAttached)
            if (a->rootSegment == placeholder->attachedRoot) attached = a;
        figure->figureFlags |= kFigureChanged | kFigureRepose;
        if (added) *added = attached ? attached->rootSegment : nullptr;
        return 1;
    }
    if (!FileExists(path)) return 0;
    Segment* s = InsertSegmentInFigure(figure, parent, path);
    if (!s) {
        MessageBoxRes(kMsgLowMemory, 0);
        return 0;
    }
    if (!LoadSegmentModel(s)) {
        TakeOut(figure, s);
        return 0;
    }
    SetSegmentOwners(figure);
    MarkAdded(figure, parent);
    if (added) *added = s;
    return 1;
}

bool SegmentMayBeDeleted(Figure* figure, const Segment* segment) {
    if (!segment) {
        MessageBoxRes(kMsgNoSegmentSelected, 7);
        return false;
    }
    if ((segment->owner && segment->owner != figure) || segment->attachedRoot) {
        MessageBoxRes(kMsgCantDeleteSubstitution, 0);
        return false;
    }
    return true;
}

DeleteResult DeleteFigureSegment(Figure* figure, Segment* segment, Segment** nextCurrent) {
    if (nextCurrent) *nextCurrent = nullptr;
    if (!SegmentMayBeDeleted(figure, segment)) return kDeleteRefused;
    Segment* parent = FindParentSegment(figure, segment);
    Segment* next = segment->nextSibling ? segment->nextSibling : (segment->firstChild ? segment->firstChild : parent);
    if (!DeleteSegmentKeepChildren(&figure->rootSegment, segment)) return kNothingDeleted;
    if (figure->viewGuides) figure->viewGuides->currentSegment = next;
    figure->figureFlags |= kFigureChanged | kFigureRepose | kFigureAttributesChanged;
    if (nextCurrent) *nextCurrent = next;
    return kSegmentDeleted;
}

// --- Paste buffer -------------------------------------------------------------------------------

Segment* PasteBuffer() { return g_pasteBuffer; }

Figure* PasteBufferFigures() { return g_pasteFigures; }

std::vector<std::uint64_t> PasteBufferCopyIdentities() {
    std::vector<std::uint64_t> held;
    if (!g_pasteBuffer) return held;
    const auto add = [&](const Segment* s) {
        if (s->copyIdentity) held.push_back(s->copyIdentity);
    };
    if (IsCopyPlaceholder(g_pasteBuffer)) add(g_pasteBuffer);
    ForEachPlaceholderIn(g_pasteBuffer->firstChild, add);
    return held;
}

void FreePasteBuffer() {
    DeleteSegmentTree(g_pasteBuffer);
    g_pasteBuffer = nullptr;
    DestroyFigureList(g_pasteFigures);
    g_pasteFigures = nullptr;
    g_cutFrom = 0;
}

bool PasteBufferCutFrom(const Figure* figure) {
    return g_pasteBuffer && figure && g_cutFrom != 0 && g_cutFrom == figure->serial;
}

bool PasteBufferChanged(const Figure* figure) {
    if (!g_pasteBuffer || g_cutFrom == 0 || (figure && g_cutFrom != figure->serial)) return false;
    if (TreeHasMarkedSegment(g_pasteBuffer)) return true;
    for (const Figure* a = g_pasteFigures; a; a = a->nextAttached)
        if (IsFigureModified(a)) return true;
    return false;
}

bool AskSaveCutContent(const Figure* figure) {
    if (!PasteBufferChanged(figure)) return true;
    bool going = true;
    ForEachSegmentInList(&going, g_pasteBuffer, 0, nullptr, [](void* context, Segment* s, short, void*) {
        bool& on = *static_cast<bool*>(context);
        if (on && SegmentIsMarked(s) && !ConfirmSegmentChanged(s)) on = false;
    });
    for (Figure* a = g_pasteFigures; going && a; a = a->nextAttached)
        if (!AskSaveChangedFigure(a)) going = false;
    return going;
}

Segment* HoldingSegmentOf(Figure* figure, const Segment* segment) {
    Segment* at = const_cast<Segment*>(segment);
    // Up through the props' segments and placeholders to the figure's own segment.
    for (int depth = 0; at && depth <= kMaxAttachDepth * kMaxSegmentDepth; ++depth) {
        if ((!at->owner || at->owner == figure) && !IsCopyPlaceholder(at)) return at;
        at = FindParentSegment(figure, at);
    }
    return nullptr;
}

bool SegmentMayBeCut(Figure* figure, const Segment* segment) {
    if (!segment) {
        MessageBoxRes(kMsgNoSegmentSelected, 0);
        return false;
    }
    if ((!segment->owner || segment->owner == figure) && !IsCopyPlaceholder(segment)) return true;
    const Segment* holding = HoldingSegmentOf(figure, segment);
    const String named = String(segment->name.c_str()).BaseName();
    const String holder = holding ? String(holding->name.c_str()).BaseName() : String("?");
    ShowMessage(ResStringFormat(kMsgCutTheHoldingSegment, named.Text(), holder.Text()), 0);
    return false;
}

int CutSegment(Figure* figure, Segment* segment) {
    Figure* holder = segment && segment->owner ? segment->owner : figure;
    if (!segment || !UnlinkSegment(&figure->rootSegment, segment)) return 0;
    FreePasteBuffer();
    segment->offset = Vec3();
    FreeSkinList(&segment->skins);
    g_pasteBuffer = segment;
    g_cutFrom = holder->serial;
    // The copies it holds go with it, owned by the buffer.
    TakeCutFigures(holder, segment);
    LetGoOfHolder(segment);
    ForEachSubFigureSegment(nullptr, g_pasteFigures, 0, nullptr,
                            [](void*, Segment* s, short, void*) { s->action = nullptr; });
    OrderAttachedFigures(figure);
    // (The current segment may be one of a copy cut with it: the buffer may free it.)
    if (figure->viewGuides && InPosedTree(segment, figure->viewGuides->currentSegment))
        figure->viewGuides->currentSegment = nullptr;
    figure->figureFlags |= kFigureChanged | kFigureRepose;
    return 1;
}

bool SegmentMayBeCopied(const Segment* segment) {
    if (!segment) {
        MessageBoxRes(kMsgNoSegmentSelected, 0);
        return false;
    }
    return true;
}

namespace {

// Copy of a prop's placeholder: another copy of the prop, its figure read from its file (as Add
// Segment attaches one), under a placeholder of its own placed as this one; it takes an identity
// of its own where it is pasted. (The placeholder's model is the file's name alone: copied as a
// segment, it was pasted as a bare segment of an empty model.) 1 when copied; a file that does
// not read is said (message 13602 naming the prop, unless the read said why).
int CopyPlaceholder(const Segment* placeholder) {
    const String file(placeholder->name.c_str());
    Figure* prop = NamesFigureFile(file) ? LoadFigure(file) : nullptr;
    if (!prop) {
        if (!LastLoadSaidWhy()) ShowMessage(ResStringFormat(kMsgCantCopyPlaceholder, file.BaseName().Text()), 0);
        return 0;
    }
    auto* copy = new (std::nothrow) Segment;
    if (!copy) {
        DestroyFigure(prop);
        MessageBoxRes(kMsgLowMemory, 0);
        return 0;
    }
    try {
        copy->name = placeholder->name;
    } catch (...) {
        delete copy;
        DestroyFigure(prop);
        throw;
    }
    copy->drawMode = std::uint8_t(placeholder->drawMode | kSegmentHidden);
    copy->scale = placeholder->scale;
    copy->orientation = placeholder->orientation;
    copy->cogRotation = placeholder->cogRotation;
    copy->cogTransform = placeholder->cogTransform;
    for (int i = 0; i < 4; ++i) copy->limits[i] = placeholder->limits[i];
    copy->attachedRoot = prop->rootSegment;
    prop->self = prop;
    FreePasteBuffer();
    g_pasteBuffer = copy;
    g_pasteFigures = prop;
    g_cutFrom = 0;  // its copy is one of its own wherever it is pasted
    return 1;
}

}  // namespace

int CopySegment(Figure* figure, Segment* segment) {
    if (!SegmentMayBeCopied(segment)) return 0;
    if (IsCopyPlaceholder(segment)) return CopyPlaceholder(segment);
    auto* copy = new (std::nothrow) Segment;
    ModelRecord* record = copy ? NewEmptyModelRecord() : nullptr;
    if (!record) {
        delete copy;
        MessageBoxRes(kMsgLowMemory, 0);
        return 0;
    }
    copy->SetModelRecord(record);
    record->name = segment->name;
    if (SplineNode** splines = segment->ModelSplines()) {
        if (*splines && !CopySplines(*splines, &record->splines)) {
            delete copy;
            MessageBoxRes(kMsgLowMemory, 0);
            return 0;
        }
        for (int i = 0; i < 3; ++i) record->pivot[i] = segment->record->pivot[i];
    }
    copy->name = segment->name;
    copy->owner = figure;
    copy->drawMode = std::uint8_t(segment->drawMode & ~kSegmentHidden);
    copy->scale = segment->scale;
    copy->orientation = segment->orientation;
    copy->cogRotation = segment->cogRotation;
    copy->cogTransform = segment->cogTransform;
    for (int i = 0; i < 4; ++i) copy->limits[i] = segment->limits[i];
    for (int i = 0; i < 3; ++i) {
        copy->boundsMin[i] = segment->boundsMin[i];
        copy->boundsMax[i] = segment->boundsMax[i];
    }
    copy->modelSize = segment->modelSize;
    // The copy is a model of its own: its file is written under the name it is pasted with.
    copy->flags |= SEG_MODEL_CHANGED;
    FreePasteBuffer();
    g_pasteBuffer = copy;
    g_cutFrom = 0;  // a copy: any placeholder in it stands for a copy of its own
    return 1;
}

bool NamePastedSegment(Figure* figure) {
    Segment* s = g_pasteBuffer;
    if (!s) return false;
    // (A prop's copy keeps its figure file's name: a figure may hold one prop many times.)
    while (!IsCopyPlaceholder(s) && SegmentNameExists(figure->rootSegment, String(s->name.c_str()))) {
        std::string typed = String(s->name.c_str()).BaseName().Text();
        if (!Seam().RequestText(ResString(kMsgNewSegmentName).Text(), &typed)) return false;
        const String name = String(typed.c_str()).FileName().BaseName();
        if (name.IsEmpty()) continue;
        // Beside the folder the old file lay in: <two folders above>\<name>\<name>.seg.
        const String above = String(s->name.c_str()).Directory().Directory();
        s->name = HostPath(JoinPath(JoinPath(above, name), name + ".seg")).Text();
        s->flags |= SEG_MODEL_CHANGED;
        if (s->record) s->record->name = s->name;
    }
    figure->figureFlags |= kFigureChanged | kFigureRepose;
    return true;
}

Segment* PlacePastedSegment(Figure* figure, Segment* parent) {
    Segment* s = g_pasteBuffer;
    if (!s) return nullptr;
    // A placeholder's children are its figure's, which its file names: the holder's file keeps
    // none of its own under it, so a segment pasted there would be lost at the next read.
    if (figure->rootSegment && IsCopyPlaceholder(parent)) {
        ShowMessage(ResStringFormat(kMsgCantPasteUnderPlaceholder, String(parent->name.c_str()).BaseName().Text()), 0);
        return nullptr;
    }
    // The figure whose tree it joins holds its copies of attached figures.
    Figure* holder = figure->rootSegment && parent && parent->owner ? parent->owner : figure;
    if (!figure->rootSegment) {
        figure->rootSegment = s;
    } else if (parent) {
        AppendChildSegment(parent, s);
    } else {
        return nullptr;
    }
    g_pasteBuffer = nullptr;
    // The copies it held are the holder's now, listed where they stand in its tree.
    Figure* copies = g_pasteFigures;
    g_pasteFigures = nullptr;
    while (Figure* a = copies) {
        copies = a->nextAttached;
        a->nextAttached = holder->firstAttached;
        holder->firstAttached = a;
        a->holder = holder;
    }
    // Its copies are those it held where it was cut from, moved; pasted anywhere else, or pasted
    // from a copy, they are copies of their own.
    IdentifyPastedCopies(holder, s, g_cutFrom != 0 && g_cutFrom == holder->serial);
    holder->figureFlags |= kFigureChanged;
    OrderAttachedFigures(holder);
    if (holder != figure) OrderAttachedFigures(figure);
    SetSegmentOwners(figure);
    if (figure->viewGuides) figure->viewGuides->currentSegment = s;
    figure->figureFlags |= kFigureChanged | kFigureRepose | kFigureAttributesChanged;
    return s;
}
