// The Dynamics dialog ("DLGDYNAMICS"): edits the dynamics of one figure of the open
// choreography at a time (its frame ranges, mass, bounce, resting velocity, starting motion,
// what it collides with) and starts the simulation; and its chooser of a figure to collide
// with ("DlgAdd" as "Collide with Character.").
#pragma once

#include "foundation/windows/win32.h"

struct Choreography;
struct FigureNode;

// Opens the dialog on the choreography's current figure (the first one without a current
// one) at the frame; runs the simulation when it was closed with Simulate. 1 when the
// simulation ran (its keys are in the figures' motion), 0 otherwise.
int OpenDynamicsDialog(HWND parent, Choreography* c, float frame);

// The dialog procedure, for the tests that open it themselves (on GetChoreography(), at the
// frame given to PrepareDynamicsDialog). EndDialog gives 2 for Simulate, 1 for Close.
INT_PTR CALLBACK DynamicsDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
void PrepareDynamicsDialog(Choreography* c, float frame);

// The figure picked in the chooser (every figure but `except`, by name), or null when
// cancelled. Shown modal over parent.
FigureNode* ChooseCollideCharacter(HWND parent, Choreography* c, const FigureNode* except);
