// What the Channel window tests share: a set's record block as the documents keep it, as
// text (what they compare), and the program-wide Channel state put back after each test.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "editors/channel/channel_editor.h"
#include "editors/channel/channel_prefs.h"
#include "foundation/windows/input_state.h"
#include "foundation/windows/undo_stack.h"
#include "model/channel/channel_record.h"
#include "testing/temp_dir.h"

// Unlimited undo, both axes free, every display switch on and Edit mode for the test; the
// settings as they were afterwards.
class ChannelStateScope {
public:
    ChannelStateScope() : depth_(GetUndoDepthLimit()), flags_(ChannelFlags()) {
        SetUndoDepthLimit(-5);
        ChannelFlags() = kChannelDisplaySwitches | kChannelFrameAxis | kChannelValueAxis;
        SetToolMode(kChannelToolEdit);
        ChannelPasteBuffer().clear();
    }
    ~ChannelStateScope() {
        SetUndoDepthLimit(depth_);
        ChannelFlags() = flags_;
        SetToolMode(0);
        SetInputStateWord(0);
    }
    ChannelStateScope(const ChannelStateScope&) = delete;
    ChannelStateScope& operator=(const ChannelStateScope&) = delete;

private:
    int depth_;
    std::uint32_t flags_;
};

inline std::string RecordText(const ChannelSet* set) {
    return StreamText([&](std::FILE* f) { WriteChannelSet(f, set); });
}
