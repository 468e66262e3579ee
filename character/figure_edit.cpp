#include "character/figure_edit.h"

#include <new>

#include "character/figure_file.h"
#include "character/figure_tools.h"
#include "character/segment_insert.h"
#include "foundation/util/file_io.h"
#include "foundation/util/messages.h"
#include "foundation/util/user_seam.h"
#include "model/io/skin_file.h"
#include "model/segment/segment_commands.h"
#include "model/spline/spline_list.h"

namespace {

Segment* g_pasteBuffer = nullptr;
// The figure whose tree the buffer's segment was cut from (Figure::serial); 0 for a copy. Pasted
// back into the figure that held it, its copies of attached figures are the same copies, moved.
std::uint64_t g_cutFrom = 0;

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

}  // namespace

Segment* CreateNewSegment(Figure* figure, Segment* parent) {
    Segment* s = InsertWithEmptyModel(figure, parent, NewGhostName(figure));
    if (!s) {
        MessageBoxRes(kMsgLowMemory, 0);
        return nullptr;
    }
    figure->figureFlags |= kFigureChanged | kFigureRepose;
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
    figure->figureFlags |= kFigureChanged | kFigureRepose;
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
    figure->figureFlags |= kFigureChanged | kFigureRepose;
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

void FreePasteBuffer() {
    DeleteSegmentTree(g_pasteBuffer);
    g_pasteBuffer = nullptr;
}

int CutSegment(Figure* figure, Segment* segment) {
    if (!segment || !UnlinkSegment(&figure->rootSegment, segment)) return 0;
    FreePasteBuffer();
    segment->offset = Vec3();
    FreeSkinList(&segment->skins);
    g_pasteBuffer = segment;
    const Figure* holder = segment->owner ? segment->owner : figure;
    g_cutFrom = holder->serial;
    OrderAttachedFigures(figure);
    if (figure->viewGuides && SegmentInSubtree(segment, figure->viewGuides->currentSegment))
        figure->viewGuides->currentSegment = nullptr;
    figure->figureFlags |= kFigureChanged | kFigureRepose;
    return 1;
}

int CopySegment(Figure* figure, Segment* segment) {
    if (!segment) return 0;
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
    while (SegmentNameExists(figure->rootSegment, String(s->name.c_str()))) {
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
    // Its copies are those it held where it was cut from, moved; pasted anywhere else, or pasted
    // from a copy, they are copies of their own.
    IdentifyPastedCopies(holder, s, g_cutFrom != 0 && g_cutFrom == holder->serial);
    holder->figureFlags |= kFigureChanged;
    // A figure attached in the pasted tree is listed where it now stands.
    OrderAttachedFigures(figure);
    SetSegmentOwners(figure);
    if (figure->viewGuides) figure->viewGuides->currentSegment = s;
    figure->figureFlags |= kFigureChanged | kFigureRepose | kFigureAttributesChanged;
    return s;
}
