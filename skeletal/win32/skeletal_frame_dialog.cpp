// The frame choosers: the frames of one folder by name with the preview of the one chosen,
// help 12020; they have no New... or Browse....
#include "skeletal/win32/skeletal_frame_dialog.h"

#include "materials/win32/document_chooser.h"
#include "resources/skeletal_ids.h"

namespace {

constexpr int kHelpOpenSkeletalFrame = 12020;

}  // namespace

std::string RunOpenFrameDialog(const std::string& folder, const char* extension, int captionId, int labelId) {
    return RunDocumentChooser({folder, extension, captionId, labelId, kHelpOpenSkeletalFrame, nullptr, nullptr});
}

std::string RunOpenSkeletalFrameDialog(const std::string& figureFolder) {
    return RunOpenFrameDialog(figureFolder + "\\Action", "skf", IDS_SKEL_OPEN_FRAME_TITLE, IDS_SKEL_AVAILABLE_FRAMES);
}
