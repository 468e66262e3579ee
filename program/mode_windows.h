// The program's mode windows as the frame meets them: the commands every mode's menus offer
// (the Material window, Open Segment, New Segment, Open Figure), the question before the
// windows all close, and everything they install at start-up.
#pragma once

// The frame's commands of the mode windows; false for any other id.
bool RunProgramFrameCommand(int id);
// Changed segments and figures are offered for saving before the windows all close; false
// when the user kept them.
bool ModeWindowsMayClose();
// Installs the mode windows' part of the program: the frame's commands and close question
// above, the Material window with the window layout, snapshots, window states in
// choreography files, the graphics-assist services.
void InstallModeWindows();
