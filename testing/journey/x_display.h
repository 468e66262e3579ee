// One connection to a session's X server, held for the whole session: the journeys' sentinel
// key goes through xdotool's own library (the events the xdotool command sends, without a
// process each time) and the screen is read with one request. No X header is seen by the
// journeys: X11 names (Window, None, Status...) would clash with theirs.
#pragma once

#include <memory>
#include <string>

#include "testing/journey/screen_image.h"

namespace journey {

class XDisplay {
public:
    // Connects to the display (":3"); Open() says whether it did, and why not.
    explicit XDisplay(const std::string& name);
    ~XDisplay();
    XDisplay(const XDisplay&) = delete;
    XDisplay& operator=(const XDisplay&) = delete;

    bool Open(std::string* error) const;

    // One chord of xdotool key names ("Pause", "ctrl+s"): pressed in order and released in
    // the reverse order, `delayMs` / 2 after each event, as `xdotool key --delay` does. False
    // when the server refused the events.
    bool Chord(const std::string& chord, int delayMs);

    // The whole screen as it is now.
    bool Capture(Image* out, std::string* error);

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace journey
