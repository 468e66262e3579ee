// The frame choosers of the action windows (on the shared "DlgAdd" resource): the frames
// saved in a folder listed by name with a preview of the one chosen. The Skeletal window's
// "Open Skeletal Frame" lists a figure's Action folder; the Muscle and Spine windows list
// their segment's Muscle and Spine folders.
#pragma once

#include <string>

// The frame file chosen among the files of folder with extension (any case), or "" when
// the dialog was cancelled or the folder has none. The caption and the list's label are
// the strings captionId and labelId.
std::string RunOpenFrameDialog(const std::string& folder, const char* extension, int captionId, int labelId);
// The skeletal frames (".skf") of <figureFolder>\Action.
std::string RunOpenSkeletalFrameDialog(const std::string& figureFolder);
