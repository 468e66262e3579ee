/*
 * Keeps the shared flags word and converts the settings between text lines, a ChannelSettings and
 * the running state. The key table drives both directions: a key with a nonzero bit is a switch,
 * and the two with bit 0 are handled by name. Text goes through ReadChannelSettings and then
 * ApplyChannelSettings to take effect; ChannelSettingLines makes the text again.
 */
#include "editors/channel/channel_prefs.h"

#include <cstdio>
#include <strings.h>

#include "foundation/windows/undo_stack.h"

namespace {
std::uint32_t g_flags = kChannelDisplaySwitches | kChannelFrameAxis | kChannelValueAxis;
}  // namespace

std::uint32_t& ChannelFlags() { return g_flags; }

void SetChannelFlag(std::uint32_t bit, bool on) {
    if (on) {
        g_flags |= bit;
    } else {
        g_flags &= ~bit;
    }
}

const std::vector<ChannelSettingKey>& ChannelSettingKeys() {
    static const std::vector<ChannelSettingKey> keys = {
        {"UndoLevels", "5", 0},
        {"UnlimitedUndo", "ON", 0},
        {"Grid", "ON", kChannelGrid},
        {"Interface", "ON", kChannelInterface},
        {"Rulers", "ON", kChannelRulers},
        {"CrossHairs", "ON", kChannelCrossHairs},
        {"ShowTools", "ON", kChannelShowTools},
    };
    return keys;
}

bool ChannelWordIsOn(const std::string& word) { return strcasecmp(word.c_str(), "ON") == 0; }

// A typed 5 under Unlimited becomes -5, and a count already negative stays as it is, so converting
// twice does no harm.
short StoredUndoLevels(short typed, bool unlimited) {
    if (!unlimited) return typed;
    if (typed == 0) return -1;
    return static_cast<short>(typed < 0 ? typed : -typed);
}

ChannelSettings ReadChannelSettings(const ChannelSettingReader& read) {
    ChannelSettings settings;
    // The struct starts with the switches on, so they are cleared first; the loop below only ever
    // sets bits.
    settings.switches = 0;
    short levels = 5;
    bool unlimited = false;
    for (const ChannelSettingKey& k : ChannelSettingKeys()) {
        const std::string text = read(k.key, k.defaultValue);
        if (k.bit) {
            if (ChannelWordIsOn(text)) settings.switches |= k.bit;
        } else if (std::string(k.key) == "UnlimitedUndo") {
            unlimited = ChannelWordIsOn(text);
        } else {
            // Not a number: the count stays at its default.
            short value = 0;
            if (std::sscanf(text.c_str(), "%hd", &value) == 1) levels = value;
        }
    }
    // Combined after the loop because UndoLevels is read before UnlimitedUndo is known. With the
    // table's defaults this gives -5.
    settings.undoLevels = StoredUndoLevels(levels, unlimited);
    return settings;
}

std::vector<std::pair<std::string, std::string>> ChannelSettingLines(short typedLevels, bool unlimited,
                                                                     std::uint32_t switches) {
    std::vector<std::pair<std::string, std::string>> lines;
    lines.emplace_back("UnlimitedUndo", unlimited ? "ON" : "OFF");
    char number[16];
    std::snprintf(number, sizeof number, "%hd", typedLevels);
    lines.emplace_back("UndoLevels", number);
    for (const ChannelSettingKey& k : ChannelSettingKeys())
        if (k.bit) lines.emplace_back(k.key, (switches & k.bit) ? "ON" : "OFF");
    return lines;
}

void ApplyChannelSettings(const ChannelSettings& settings) {
    SetUndoDepthLimit(settings.undoLevels);
    // Only the display bits are replaced; the highlight, side and axis bits keep their running
    // state.
    g_flags = (g_flags & ~kChannelDisplaySwitches) | (settings.switches & kChannelDisplaySwitches);
}

ChannelSettings CurrentChannelSettings() {
    ChannelSettings settings;
    const int depth = GetUndoDepthLimit();
    // The depth is an int, so it is clamped to the range of a short: 40000 becomes 32767 instead
    // of wrapping negative, which would read as unlimited.
    settings.undoLevels = static_cast<short>(depth < -32768 ? -32768 : depth > 32767 ? 32767 : depth);
    settings.switches = g_flags & kChannelDisplaySwitches;
    return settings;
}
