// The Skeletal window's capture commands, Capture Frame (Ctrl+F) and Capture Sequence (F9),
// as the window runs them: a capture from the device chosen in the SKELETAL settings keys
// the window's figure in its action, frame by frame from the window's current frame,
// showing each keyed frame in the window. The capture asks for its file with the program's
// open dialog, reaches the UltraTrak server over WSOCK32 where the settings file says, and
// ends when a key is pressed in the window or Escape anywhere.
#pragma once

#include <functional>

#include "foundation/windows/win32.h"
#include "skeletal/capture.h"

class Figure;
struct Action;
struct IKState;

// What a Skeletal window gives a capture.
struct CaptureWindowTarget {
    HWND window = nullptr;            // the Skeletal window: owns the file dialogs, its keys end a capture
    Figure* figure = nullptr;         // its path names the capture map beside it (".ca2", ".ca3")
    Action* action = nullptr;         // the action keyed
    IKState* handles = nullptr;       // the window's handle network; null: the capture makes its own
    bool enforceConstraints = false;  // the window's Enforce Constraints switch
    // The running SKELETAL values (device, step, tolerance, Display Model, Real Time); the
    // UltraTrak keys are read from the settings file at each capture and the frame rate is
    // the choreography's.
    CaptureSettings settings;
    std::function<float()> currentFrame;         // the window's current frame
    std::function<void(float)> setCurrentFrame;  // makes a frame current and shows it in the frame box
    std::function<void()> redraw;                // draws the window as the figure stands now
};

// Capture Sequence: runs the capture and reduces the captured keys with the tolerance. 1
// when it captured (or a capture already runs), 0 when it failed: the window then says
// "Motion Capture Failed" (205); either way it sets its modified state afterwards.
int CaptureSequenceFromWindow(const CaptureWindowTarget& target);
// Capture Frame: only a device that captures single frames can; the others say so (583)
// and give 1. The window answers the result as for a sequence.
int CaptureFrameFromWindow(const CaptureWindowTarget& target);
// A key in the Skeletal window while a capture runs ends it: true then. False when no
// capture runs (the key is the window's own).
bool EndCaptureByKey();
