#include "editors/win32/spine_frames.h"

#include "editors/spine_frame.h"
#include "foundation/util/load_scope.h"
#include "foundation/util/messages.h"
#include "foundation/util/write_approval.h"
#include "model/segment/segment.h"
#include "resources/spine_ids.h"
#include "skeletal/win32/skeletal_frame_dialog.h"

std::string RunOpenSpineFrameDialog(const SegmentMotion* motion) {
    if (!motion || !motion->segment) return "";
    String folder = String(motion->segment->name.c_str()).Directory();
    folder.AppendPathPart("Spine");
    return RunOpenFrameDialog(folder.Text(), "spf", IDS_SPINE_OPEN_FRAME_TITLE, IDS_SPINE_AVAILABLE_FRAMES);
}

bool OpenSpineFrameCommand(SegmentMotion* motion, float frame, Action* action) {
    const std::string chosen = RunOpenSpineFrameDialog(motion);
    if (chosen.empty()) return false;
    // Only the name goes on: the reader finds it in this segment's Spine folder again.
    const String path(chosen.c_str());
    const int read = ReadSpineFrame(path.FileNamePart(), motion, frame, action);
    // A frame of a newer program, one that ran out of memory or one refused naming it (cut
    // short) has said so itself.
    if (read == 0 && !LastLoadSaidWhy()) MessageBoxRes(IDS_SPINE_OPEN_FRAME_FAILED, 0);
    return read == 1;
}

bool SaveSpineFrameCommand(SegmentMotion* motion, float frame) {
    if (SaveSpineFrame(motion, frame)) return true;
    // Declined by the user (the Spine window asks before writing outside the action's
    // folders), the frame is not saved and nothing more is said.
    if (!WriteDeclined()) MessageBoxRes(IDS_SPINE_SAVE_FRAME_FAILED, 0);
    return false;
}
