// Whether the bound graphics-assist plug-in is the board driver: the binding tells it the
// name of every plug-in it binds, and the board patch list (model/patch/board_patch_list.h)
// works only while it is the board's.
#pragma once

// The plug-in file name whose binding switches the list on (compared without case).
inline constexpr const char* kBoardDriverName = "boardassist.gas";

// Told by the binding whenever the bound plug-in's name changes.
void SetBoardListDriverName(const char* name);
bool BoardListActive();
