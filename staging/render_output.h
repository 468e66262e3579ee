// Where a render run or a frame-sequence export writes: the scene's output name, which a
// scene file carries (and the render settings keep from one scene to the next). Frames go
// into the scene's folder tree without asking; anywhere else, or on the network, the user
// first sees the resolved folder and agrees (once a scene and folder while the program
// runs), and a device or stream name is refused. A scene never saved has no folder: its
// output name is the settings' own, written as it is.
#pragma once

#include <optional>

#include "choreography/choreography.h"
#include "foundation/util/write_approval.h"

class RenderOutputScope {
public:
    // Opens the run's write scope (the scene's folder and the temporary folder, when given)
    // and asks about the output name's folder at once, before any window or file is opened.
    RenderOutputScope(const Choreography& c, const String& tempFolder = String());
    // False when the output may not be written (the user declined, or its name was refused
    // with a message): nothing is to be written then.
    bool Approved() const { return approved_; }

private:
    std::optional<WriteScope> scope_;
    bool approved_ = false;
};
