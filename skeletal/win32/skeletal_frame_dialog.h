// The "Open Skeletal Frame" dialog: the skeletal frames saved in a figure's Action folder.
#pragma once

#include <string>

// The frame file chosen, or "" when the dialog was cancelled or the folder has none.
std::string RunOpenSkeletalFrameDialog(const std::string& figureFolder);
