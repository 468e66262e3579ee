// The words of the settings file "KX3D.ini" and the values they stand for: quick-render
// settings, the light direction, the modelling settings, the graphics-assist
// flags and the global preferences. Reading goes through a source function, so the same
// rules run on the real file and on a table in the tests; the writers give back the words
// the readers take.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "foundation/math/vec3.h"

// Answers the text stored under section/key, or `defaultValue` when there is none.
using SettingsSource =
    std::function<std::string(const std::string& section, const std::string& key, const std::string& defaultValue)>;

// Bits of QuickRenderFlags.
enum : std::uint32_t {
    kQuickDecals = 0x08,
    kQuickRayTrace = 0x10,
    kQuickShadows = 0x20,
    kQuickRayLow = 0x40,
    kQuickPhong = 0x100,
    kQuickFlat = 0x200,
    kQuickZBuffer = 0x400,
    kQuickReflections = 0x1000,
    kQuickRayHigh = 0x2000,
    kQuickLock = 0x4000,
    kQuickRayRefine = 0x8000,
    kQuickZLow = 0x10000,
    kQuickZBlur = 0x20000,
};

// Section QUICKRENDER into the flag word (rebuilt from 0; words compared exactly).
std::uint32_t ReadQuickRenderFlags(const SettingsSource& source);
// QUICKRENDER DefaultLightSource (any case) as a direction.
Vec3 ReadDefaultLight(const SettingsSource& source);
// The DefaultLightSource word for a direction, from the signs of its x and y.
const char* LightWord(const Vec3& direction);
Vec3 LightFromWord(const std::string& word);

// Section SCULPTURE.
struct SculptureSettings {
    std::int16_t latheCrossSections = 8;
    std::int16_t gridSpacing = 20;
    std::uint16_t flags = 0;  // 0x01 grid, 0x02 snap mouse, 0x04 undo
};
SculptureSettings ReadSculptureSettings(const SettingsSource& source);

// Section GRAPHICSASSIST against what the bound plug-in can do.
struct GraphicsAssistAbility {
    int driverType;
    bool clipsChildren, transform, lines3d, splines, patches, polygons;
};
std::uint16_t ReadGraphicsAssistFlags(const SettingsSource& source, const GraphicsAssistAbility& ability);

// Section GLOBAL.
struct GlobalSettings {
    std::int16_t frameRate = 30;
    bool showMarkers = true;
    bool perspectiveBirdsEye = false;
    bool errorLog = false;
    std::int16_t multiplier = 0;
    std::int16_t subdivisions = 4;
    bool variable = false;
};
GlobalSettings ReadGlobalSettings(const SettingsSource& source);
// The graphics-assist detail and tolerance of the subdivision settings. With fixed
// subdivisions the tolerance keeps `previousTolerance`.
void SubdivisionDetail(const GlobalSettings& settings, float previousTolerance, std::int16_t* detail,
                       float* tolerance);

// The readers of single words every section shares: a word compared in any case, numbers
// that keep `fallback` when the text holds none (or, for a float, no finite one).
bool IsAnyCase(const std::string& text, const char* word);
short ScanShort(const std::string& text, short fallback);
float ScanFloat(const std::string& text, float fallback);

// "ON" / "OFF".
inline const char* OnOff(bool on) { return on ? "ON" : "OFF"; }
