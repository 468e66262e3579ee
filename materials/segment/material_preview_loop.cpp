#include "materials/segment/material_preview_loop.h"

#include "imaging/abort_poll.h"

void RunMaterialPreviewLoop(const MaterialPreviewSteps& steps) {
    while (!steps.stopAsked()) {
        steps.takeEdited();  // the view is drawn with the materials as they are now
        bool drawn = false;
        {
            const TraceInputHold hold;
            drawn = steps.redraw();
        }
        if (!drawn) return;
        // Input cut the trace short: it is taken now that the trace is over, and the view is
        // traced again whole, whether or not the input edited anything.
        if (TakeClickFlag()) {
            steps.takeInput();
            continue;
        }
        while (!steps.stopAsked() && !steps.takeEdited()) steps.waitForInput();
    }
}
