// How a change of a channel set reaches the Channel windows that show it. The engine
// knows no windows: the window code installs the registry walk and the per-window
// refresh, and until it does a change notifies nobody.
#pragma once

struct ChannelSet;
class Window;

struct ChannelWindowHooks {
    // Walks every open Channel window (window kind 9) calling UpdateChannelWindowFor.
    void (*forEachChannelWindow)(ChannelSet* set) = nullptr;
    // Refreshes one Channel window when it shows set.
    void (*refreshIfShowing)(Window* window, ChannelSet* set) = nullptr;
    // Closes every Channel window that shows set, which is about to be freed.
    void (*releasing)(ChannelSet* set) = nullptr;
};

// Installs the hooks (null members do nothing); returns the previous ones.
ChannelWindowHooks SetChannelWindowHooks(const ChannelWindowHooks& hooks);

// Tells the Channel windows that set is about to be freed: those that show it close first,
// while its keys are still there (FreeChannelSet calls it).
void NotifyChannelSetReleasing(ChannelSet* set);
// Tells every Channel window that shows set to refresh.
void NotifyChannelWindows(ChannelSet* set);
// Callback of the registry walk: refreshes window when it shows set; always 1, so the
// walk goes on.
int UpdateChannelWindowFor(Window* window, ChannelSet* set);
