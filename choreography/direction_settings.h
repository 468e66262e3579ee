// The Direction window's settings: the display switches of its views and the dynamics
// defaults, read from section DIRECTION of the settings file at start-up, edited by
// Direction Preferences and written back by its Make Default. The switches live in the
// display flags word the choreography keeps (and saves with itself); the safe frames in a
// display byte of their own.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

struct Choreography;

// Bits of the display flags word (Choreography::displayFlags).
enum : std::uint32_t {
    kDirectionHideUnselected = 0x0001,
    kDirectionLimitX = 0x0002,
    kDirectionLimitY = 0x0004,
    kDirectionLimitZ = 0x0008,
    kDirectionRotoscope = 0x0010,
    kDirectionFogCones = 0x0020,
    kDirectionLightCones = 0x0080,
    kDirectionJustAdded = 0x0100,
    kDirectionGrid = 0x0200,
    kDirectionInSide = 0x0400,
    kDirectionCameraCone = 0x0800,
    kDirectionDisplaySimulation = 0x1000,
};
constexpr std::uint32_t kDirectionLimits = kDirectionLimitX | kDirectionLimitY | kDirectionLimitZ;
// The display byte.
enum : std::uint8_t { kDisplayTitleSafe = 0x02, kDisplayTVSafe = 0x04 };

struct DirectionSettings {
    // The switches that settings set; the other bits of the word are the scene's.
    std::uint32_t flags = kDirectionRotoscope | kDirectionLightCones | kDirectionFogCones | kDirectionCameraCone |
                          kDirectionDisplaySimulation | kDirectionGrid;
    std::uint8_t display = kDisplayTVSafe;
    float gridSpacing = 200.0f;
    float gravity = 100.0f;          // percent of the Earth's
    std::int16_t timeSamples = 4;    // simulation steps a frame, at least 1
    float bounce = 50.0f;            // percent
    float reduceDynamics = 5.0f;     // percent tolerance
    float viscosity = 0.1f * 1e8f;   // kept times 1e8
};
// The switches the settings decide.
constexpr std::uint32_t kDirectionSettingSwitches = kDirectionRotoscope | kDirectionLightCones | kDirectionFogCones |
                                                    kDirectionCameraCone | kDirectionDisplaySimulation |
                                                    kDirectionGrid;

// The program's settings (read once at start-up).
DirectionSettings& GetDirectionSettings();

// Reads the section through `read` (key, default text -> text), in the order of its keys:
// a switch is on for any word but "OFF"; a number that does not read keeps its default;
// Time Samples below 1 counts as 1.
using DirectionSettingReader = std::function<std::string(const char* key, const char* defaultValue)>;
DirectionSettings ReadDirectionSettings(const DirectionSettingReader& read);
// The frame count of a new choreography (key DefaultFrames, default 30, at least 1).
std::int16_t ReadDefaultFrames(const DirectionSettingReader& read);

// What the dialog shows and reads: the settings as texts of its fields.
struct DirectionPrefsFields {
    std::uint32_t flags = 0;         // the six display switches and DisplaySimulation
    std::uint8_t display = 0;
    std::string gridSpacing, gravity, timeSamples, bounce, reduceDynamics, viscosity;
};
DirectionPrefsFields ShowDirectionPrefs(const DirectionSettings& settings);
// The dialog's fields read into settings (OK): numbers that do not read keep the old
// values, Time Samples is at least 1, the viscosity is kept times 1e8.
DirectionSettings ReadDirectionPrefs(const DirectionPrefsFields& fields, const DirectionSettings& old);
// The lines Make Default writes (key, text), in its order; the settings in use do not
// change.
std::vector<std::pair<std::string, std::string>> DirectionSettingLines(const DirectionPrefsFields& fields,
                                                                       const DirectionSettings& old);

// A choreography takes the settings: the switches of its display word and the dynamics values.
void ApplyDirectionSettings(const DirectionSettings& settings, Choreography* c);
