// The Muscle window's commands on its keys and windows: muscle frames saved and keyed at
// the frame, the keys at the frame deleted, frames inserted and deleted, the segment's
// muscle keys cleared or saved with the action, the current point's Muscle channel,
// more Muscle windows (New Window, Twin View, Quad View), the segment in a Sculpture window.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "character/figure.h"
#include "editors/muscle_channel_types.h"
#include "editors/muscle_file.h"
#include "editors/muscle_frame.h"
#include "editors/channel/win32/channel_window.h"
#include "editors/win32/muscle_window.h"
#include "foundation/util/file_io.h"
#include "foundation/util/load_scope.h"
#include "foundation/util/messages.h"
#include "foundation/util/user_seam.h"
#include "foundation/util/write_approval.h"
#include "foundation/windows/resource_text.h"
#include "model/channel/channel_set.h"
#include "model/segment/point_editing.h"
#include "model/spline/spline_list.h"
#include "foundation/windows/dialog_controls.h"
#include "modelling/sculpt_groups.h"
#include "modelling/win32/sculpture_window.h"
#include "resources/skeletal_ids.h"
#include "skeletal/action.h"
#include "skeletal/action_file.h"
#include "skeletal/win32/skeletal_frame_dialog.h"
#include "skeletal/win32/skeletal_scene.h"
#include "skeletal/win32/skeletal_window.h"

namespace {

// Every model point with the tangent settings the frame records for it: the posed point's
// as the bias keys hold them, measured from the model point (alpha and gamma the difference,
// magnitude the ratio), since a frame is keyed back as bias keys. (The two lists have one
// shape.)
struct FramePairs {
    std::vector<ControlPoint> settings;
    std::vector<MusclePair> pairs;
    const MusclePair* First() const { return pairs.empty() ? nullptr : &pairs[0]; }
};

FramePairs PairsOf(Segment* segment) {
    FramePairs out;
    SplineNode** model = segment ? segment->ModelSplines() : nullptr;
    if (!model) return out;
    std::vector<ControlPoint*> base, posed;
    ForEachListPoint(*model, [&](ControlPoint* cp) { base.push_back(cp); });
    ForEachListPoint(segment->workingSplines, [&](ControlPoint* cp) { posed.push_back(cp); });
    const std::size_t count = std::min(base.size(), posed.size());
    out.settings.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        ControlPoint s = *posed[i];
        const ControlPoint* b = base[i];
        s.alphaIn = posed[i]->alphaIn - b->alphaIn;
        s.gammaIn = posed[i]->gammaIn - b->gammaIn;
        s.magnitudeIn = b->magnitudeIn != 0 ? posed[i]->magnitudeIn / b->magnitudeIn : 1.0f;
        s.alphaOut = posed[i]->alphaOut - b->alphaOut;
        s.gammaOut = posed[i]->gammaOut - b->gammaOut;
        s.magnitudeOut = b->magnitudeOut != 0 ? posed[i]->magnitudeOut / b->magnitudeOut : 1.0f;
        out.settings.push_back(s);
    }
    for (std::size_t i = 0; i < count; ++i) out.pairs.push_back({nullptr, base[i], &out.settings[i]});
    for (std::size_t k = 0; k + 1 < out.pairs.size(); ++k) out.pairs[k].next = &out.pairs[k + 1];
    return out;
}

bool AskFrameCount(int promptId, int* frames) {
    std::string text = "0";
    if (!Seam().RequestText(ResString(promptId).Text(), &text)) return false;
    return std::sscanf(text.c_str(), "%d", frames) == 1 && *frames > 0;
}

}  // namespace

// --- Muscle frames ---------------------------------------------------------------------------------

void MuscleWindow::SaveFrameCommand() {
    EditState* state = segment_ ? segment_->editState : nullptr;
    if (!state || !state->selection) {
        MessageBoxRes(IDS_MUS_NO_GROUP, 0);
        return;
    }
    UpdateModel(this, 0);
    const FramePairs pairs = PairsOf(segment_);
    // The frame goes beside the segment: outside the figure's and the action's folders the
    // user is asked first.
    WriteScope scope;
    AllowFrameFolders(&scope);
    // A folder the user declined is no trouble to report: the answer said so.
    if (!SaveMuscleFrame(Motion(), pairs.First(), Frame()) && !WriteDeclined())
        MessageBoxRes(IDS_MUS_TROUBLE_SAVING_FRAME, 0);
}

void MuscleWindow::OpenFrameCommand() {
    SplineNode** model = segment_ ? segment_->ModelSplines() : nullptr;
    if (!model || !*model) {
        MessageBoxRes(IDS_MUS_NOT_MUSCLE_SEGMENT, 0);
        return;
    }
    String folder = String(segment_->name.c_str()).Directory();
    folder.AppendPathPart("Muscle");
    const std::string path =
        RunOpenFrameDialog(folder.Text(), "muf", IDS_MUS_OPEN_FRAME_TITLE, IDS_MUS_AVAILABLE_FRAMES);
    if (path.empty()) return;
    SaveUndoState(0);
    // The frame is found by its name beside the segment, as it was saved.
    const int read = ReadMuscleFrameFile(String(path.c_str()).FileNamePart(), Motion(), Frame(), GetActionRecord());
    // A frame of a newer program has said so and keyed nothing.
    if (read == kFrameFileNewer) return;
    // (A frame refused naming it, or memory run out, has said why.)
    if (read != 1 && !LastLoadSaidWhy()) MessageBoxRes(IDS_MUS_TROUBLE_OPENING_FRAME, 0);
    MarkDirty();
    SetModified(1);
    RedrawActionWindows();
    RefreshSelectionInfo();
}

// --- The paste buffer -------------------------------------------------------------------------------

// The paste buffer is a muscle frame named "paste" beside the segment's other frames, so a
// copy outlives the window and pastes into any action of the segment.
constexpr const char* kPasteFrame = "paste.muf";

void MuscleWindow::CopyCommand(bool cut) {
    EditState* state = segment_ ? segment_->editState : nullptr;
    if (!state || !state->selection) {
        MessageBoxRes(IDS_MUS_NO_GROUP, 0);
        return;
    }
    UpdateModel(this, 0);
    const FramePairs pairs = PairsOf(segment_);
    if (!WriteMuscleFrameFile(kPasteFrame, Motion(), pairs.First(), Frame())) {
        MessageBoxRes(IDS_MUS_TROUBLE_SAVING_FRAME, 0);
        return;
    }
    if (cut) DeleteKeysCommand();
}

void MuscleWindow::PasteCommand() {
    String path;
    if (!segment_ || !MuscleFramePath(Motion(), kPasteFrame, &path) || !FileExists(path)) {
        MessageBoxRes(kMsgNothingToPaste, 0);
        return;
    }
    SaveUndoState(0);
    const int read = ReadMuscleFrameFile(kPasteFrame, Motion(), Frame(), GetActionRecord());
    if (read == kFrameFileNewer) return;
    // (A frame refused naming it, or memory run out, has said why.)
    if (read != 1 && !LastLoadSaidWhy()) MessageBoxRes(IDS_MUS_TROUBLE_OPENING_FRAME, 0);
    MarkDirty();
    SetModified(1);
    RedrawActionWindows();
    RefreshSelectionInfo();
}

// --- Keys ------------------------------------------------------------------------------------------

void MuscleWindow::DeleteKeysCommand() {
    EditState* state = segment_ ? segment_->editState : nullptr;
    if (!state || !state->selection) {
        MessageBoxRes(IDS_MUS_NO_GROUP, 0);
        return;
    }
    DeleteMuscleKeysAtFrame(Motion(), int(Frame()), state->selection);
    MarkDirty();
    SetModified(1);
    RedrawActionWindows();
    RefreshSelectionInfo();
}

void MuscleWindow::ShiftFramesCommand(bool insert) {
    int frames = 0;
    if (!AskFrameCount(insert ? IDS_SKEL_INSERT_HOW_MANY : IDS_SKEL_DELETE_HOW_MANY, &frames)) return;
    ShiftMuscleKeys(Motion(), int(Frame()), insert ? frames : -frames);
    MarkDirty();
    SetModified(1);
    RedrawActionWindows();
}

void MuscleWindow::ClearMuscleCommand() {
    SegmentMotion* motion = Motion();
    if (!motion || !motion->muscleLinks || !motion->muscleLinks->keys) return;
    // The Channel windows on the keys go before the keys do.
    CloseChannelWindows(kKindMuscle);
    FreeMuscleChannels(&motion->muscleLinks->keys->entries);
    MarkDirty();
    SetModified(1);
    RedrawActionWindows();
    RefreshSelectionInfo();
}

void MuscleWindow::SaveMuscleCommand() {
    SplineNode** model = segment_ ? segment_->ModelSplines() : nullptr;
    if (!model || !*model) {
        MessageBoxRes(IDS_MUS_NOT_MUSCLE_SEGMENT, 0);
        return;
    }
    SaveMotionFileCommand(0, IDS_MUS_TROUBLE_SAVING);
}

// --- Channels --------------------------------------------------------------------------------------

void MuscleWindow::ChannelCommand() {
    ControlPoint *base = nullptr, *posed = nullptr;
    CurrentPair(&base, &posed);
    if (!base) {
        MessageBoxRes(kMsgNoControlPointSelected, 0);
        return;
    }
    MuscleEntry* entry = FindMuscleEntry(Motion(), std::int32_t(AttachChainHead(base)->number));
    if (!entry || !entry->translate) {
        MessageBoxRes(IDS_MUS_NO_MUSCLE_FOR_POINT, 0);
        return;
    }
    const Action* a = GetActionRecord();
    String action = a ? a->path.FileName() : String("");
    action.StripExtension();
    String segment = String(segment_->name.c_str()).FileName();
    segment.StripExtension();
    const std::string title = std::string(action.Text()) + " " + segment.Text() + " " + ResString(586).Text() + " " +
                              ResString(IDS_MUS_CAPTION).Text();
    std::vector<String> names;
    for (int id : {604, 605, 606}) names.push_back(String(ResString(id).Text()));
    if (OpenChannelWindowDefault(entry->translate, title, names, this) != 0)
        MessageBoxRes(IDS_SKEL_TROUBLE_OPENING_CHANNEL, 0);
}

void MuscleWindow::BiasChannelCommand() {
    ControlPoint *base = nullptr, *posed = nullptr;
    CurrentPair(&base, &posed);
    if (!base) {
        MessageBoxRes(kMsgNoControlPointSelected, 0);
        return;
    }
    // Bias keys live on the point itself, not on the head of its attach chain.
    MuscleEntry* entry = FindMuscleEntry(Motion(), std::int32_t(base->number));
    if (!entry || !entry->bias) {
        MessageBoxRes(IDS_MUS_NO_MUSCLE_FOR_POINT, 0);
        return;
    }
    SetMuscleEditPoint(Motion(), base);
    ChannelType* types[] = {GetBiasChannelType()};
    if (OpenChannelWindowForTypes(entry->bias, ResString(IDS_MUS_BIAS_CHANNEL).Text(), types, 1, nullptr, this) != 0)
        MessageBoxRes(IDS_SKEL_TROUBLE_OPENING_CHANNEL, 0);
}

// --- Windows ---------------------------------------------------------------------------------------

void MuscleWindow::NewWindowCommand() {
    ReportOpenFailure(NewMuscleWindow(GetFigure(), segment_, GetActionRecord()));
}

// --- Named groups ----------------------------------------------------------------------------------

void MuscleWindow::AddGroupCommand() {
    EditState* state = segment_ ? segment_->editState : nullptr;
    std::string name;
    if (!state || AddGroup(segment_, &name) != 0) return;
    state->groupName = name;
    FillToolsPanel();
}

void MuscleWindow::RemoveGroupCommand() {
    EditState* state = segment_ ? segment_->editState : nullptr;
    if (!state || state->groupName.empty()) {
        MessageBoxRes(IDS_MUS_NO_GROUP, 0);
        return;
    }
    RemoveGroup(segment_, state->groupName);
    state->groupName.clear();
    FillToolsPanel();
}

void MuscleWindow::GroupListCommand() {
    HWND panel = OwnPanel(kToolsPanel);
    EditState* state = segment_ ? segment_->editState : nullptr;
    std::string name;
    SetFocus(GetFrameWindow());
    if (!panel || !state || !ComboBoxGetSelectedText(panel, IDC_MUS_GROUP_LIST, &name)) return;
    UpdateModel(this, 0);
    // The group's points are the selection, each with its posed partner.
    ClearCpSelection(state);
    Vec3 vector;
    SelectGroupCps(segment_, name, &vector);
    state->groupName = name;
    RedrawAll(0);
    RefreshSelectionInfo();
}

void MuscleWindow::ResetGroupList() {
    if (EditState* state = segment_ ? segment_->editState : nullptr) state->groupName.clear();
    FillToolsPanel();
}

void MuscleWindow::SculptCommand() {
    if (!segment_ || segment_->attachedRoot || CreateSculptureWindow(segment_) != 0)
        MessageBoxRes(kMsgCantOpenSegmentWindow, 0);
}
