// The commands the frame offers in every mode: the Material window (Ctrl+M) and opening a
// segment in a Sculpture window. The program installs them as the frame's command hook.
#pragma once

// True for the ids it ran.
bool RunModeFrameCommand(int id);
// Installs the hook, and the Material window with the window layout.
void InstallModeCommands();
