// The Material window's preview loop without the window: the view is drawn again after
// every edit made in the window until the preview is to end.
//
// No edit ever runs while the view is being traced: the render threads read the segment's
// materials all along, and a Type change deletes the node it replaces. So the loop holds
// the input while it draws (TraceInputHold): input that arrives meanwhile stops the trace as
// a click and waits in the queue; the trace returns only once its threads have been joined,
// and only then is that input taken (an edit made) and the view traced again.
#pragma once

#include <functional>

struct MaterialPreviewSteps {
    // Draws the view once; its polls answer Escape and stop for other input. False when the
    // view cannot be drawn: the preview ends.
    std::function<bool()> redraw;
    // True once the preview is to end (Escape, the Preview button, the window closed).
    std::function<bool()> stopAsked;
    // True, once, when an edit asked for the view again since the last call.
    std::function<bool()> takeEdited;
    // Takes the input waiting now (the edits it makes run here), without waiting for more.
    std::function<void()> takeInput;
    // Waits for input and takes it.
    std::function<void()> waitForInput;
};

void RunMaterialPreviewLoop(const MaterialPreviewSteps& steps);
