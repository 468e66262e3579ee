// The Channel windows' program-wide settings: the flags word they all share (display
// switches, axis switches, the highlight and side of the current key) and the undo depth,
// read from section CHANNEL of the settings file at start-up and written back by the
// Channel Preferences dialog's Make Default.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

// Bits of the Channel flags word.
enum : std::uint32_t {
    kChannelHighlight = 0x001,   // the current key is highlighted (drawn green, held in the selection)
    kChannelInSide = 0x002,      // the active side of the current key is its in side (toward its next key)
    kChannelFrameAxis = 0x004,   // keys may move along the frame axis
    kChannelValueAxis = 0x008,   // keys may move along the value axis
    kChannelCrossHairs = 0x020,
    kChannelRulers = 0x040,
    kChannelInterface = 0x080,   // edits redraw the source window's views
    kChannelGrid = 0x100,
    kChannelShowTools = 0x200,   // the tool bar along the bottom
};
constexpr std::uint32_t kChannelDisplaySwitches =
    kChannelCrossHairs | kChannelRulers | kChannelInterface | kChannelGrid | kChannelShowTools;

// The flags word shared by every Channel window (all display switches on at start).
std::uint32_t& ChannelFlags();
inline bool ChannelFlag(std::uint32_t bit) { return (ChannelFlags() & bit) != 0; }
void SetChannelFlag(std::uint32_t bit, bool on);

// The settings of section CHANNEL as numbers: the undo level count (negative: unlimited,
// its magnitude kept for the dialog; 0: no undo) and the five display switches.
struct ChannelSettings {
    short undoLevels = -5;
    std::uint32_t switches = kChannelDisplaySwitches;
};

// One key of the section: its name, its text default and the switch it sets (0 for the two
// undo keys).
struct ChannelSettingKey {
    const char* key;
    const char* defaultValue;
    std::uint32_t bit;
};
// In reading order: UndoLevels, UnlimitedUndo, Grid, Interface, Rulers, CrossHairs, ShowTools.
const std::vector<ChannelSettingKey>& ChannelSettingKeys();

// A word of the section is on when it reads "ON" in any case.
bool ChannelWordIsOn(const std::string& word);
// The level count as stored: the typed count, made negative under Unlimited. Unlimited with
// a count of 0 is kept as -1, so Unlimited never switches undo off.
short StoredUndoLevels(short typed, bool unlimited);

// Reads the section through `read` (key, default -> text), in the order of the keys.
using ChannelSettingReader = std::function<std::string(const char* key, const char* defaultValue)>;
ChannelSettings ReadChannelSettings(const ChannelSettingReader& read);
// The lines Make Default writes, in its order: UnlimitedUndo, UndoLevels ("%hd" of the
// typed count), Grid, Interface, Rulers, CrossHairs, ShowTools.
std::vector<std::pair<std::string, std::string>> ChannelSettingLines(short typedLevels, bool unlimited,
                                                                     std::uint32_t switches);

// The running settings: the undo depth of every undo stack and the display switches of the
// flags word.
void ApplyChannelSettings(const ChannelSettings& settings);
ChannelSettings CurrentChannelSettings();
