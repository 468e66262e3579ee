/*
 * Forwards channel set events to one shared table of optional callbacks, skipping unset hooks.
 */
#include "model/channel/channel_notify.h"

namespace {
ChannelWindowHooks g_hooks;
}

// Replaces the whole table, unset hooks included; pass the result back to restore it.
ChannelWindowHooks SetChannelWindowHooks(const ChannelWindowHooks& hooks) {
    const ChannelWindowHooks previous = g_hooks;
    g_hooks = hooks;
    return previous;
}

void NotifyChannelWindows(ChannelSet* set) {
    if (g_hooks.forEachChannelWindow) g_hooks.forEachChannelWindow(set);
}

// Returns 1 even when no hook ran.
int UpdateChannelWindowFor(Window* window, ChannelSet* set) {
    if (g_hooks.refreshIfShowing) g_hooks.refreshIfShowing(window, set);
    return 1;
}

void NotifyChannelSetReleasing(ChannelSet* set) {
    if (g_hooks.releasing) g_hooks.releasing(set);
}
