/*
 * Moves the display switches and dynamics defaults between the settings section, the
 * DirectionSettings record, the dialog's text fields and a choreography. At start-up
 * ReadDirectionSettings builds a record from key lookups. ShowDirectionPrefs turns a record into
 * field texts, and ReadDirectionPrefs lays the edited texts over the old record.
 * DirectionSettingLines goes from the fields straight to file lines and changes no record. The two
 * parsers write their output only on success, so a caller either loads the fallback beforehand or
 * tests the result.
 */
#include "choreography/direction_settings.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "choreography/choreography.h"

namespace {

// Each row sets a bit in just one of the two words and holds 0 for the other, so the reader can OR
// both without asking which one applies.
struct SwitchKey {
    const char* key;
    const char* defaultValue;
    std::uint32_t flag;    // in the display word, or
    std::uint8_t display;  // in the display byte
};
// In the order the section is read.
const SwitchKey kSwitches[] = {
    {"RotoScope", "ON", kDirectionRotoscope, 0},    {"LightCones", "ON", kDirectionLightCones, 0},
    {"FogCones", "ON", kDirectionFogCones, 0},      {"TVSafe", "ON", 0, kDisplayTVSafe},
    {"TitleSafe", "OFF", 0, kDisplayTitleSafe},     {"CameraCone", "ON", kDirectionCameraCone, 0},
    {"DisplaySimulation", "ON", kDirectionDisplaySimulation, 0}, {"Grid", "ON", kDirectionGrid, 0},
};

// The comparison is exact: "off" in small letters or an empty text counts as on.
bool WordIsOn(const std::string& word) { return word != "OFF"; }

// A whole number or a float of a text; false when the text is no number.
bool ParseFloat(const std::string& text, float* out) {
    const char* start = text.c_str();
    char* end = nullptr;
    const float v = std::strtof(start, &end);
    // Text after the number is ignored, so "12abc" gives 12. The finite test refuses "nan" and
    // also "1e50", which overflows a float to infinity.
    if (end == start || !std::isfinite(v)) return false;
    *out = v;
    return true;
}

bool ParseShort(const std::string& text, std::int16_t* out) {
    const char* start = text.c_str();
    char* end = nullptr;
    const long v = std::strtol(start, &end, 10);
    // A number outside 16 bits is refused, not wrapped: 40000 leaves *out alone. Parsing stops at
    // a point, so "2.7" gives 2.
    if (end == start || v < -32768 || v > 32767) return false;
    *out = std::int16_t(v);
    return true;
}

std::string Format(const char* format, double value) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

std::string FormatShort(int value) { return std::to_string(std::int16_t(value)); }

}  // namespace

DirectionSettings& GetDirectionSettings() {
    static DirectionSettings settings;
    return settings;
}

DirectionSettings ReadDirectionSettings(const DirectionSettingReader& read) {
    DirectionSettings s;
    // A new record starts with its default switches on. The loop below only adds bits, so without
    // this clearing a key set to "OFF" would have no effect.
    s.flags = 0;
    s.display = 0;
    for (const SwitchKey& k : kSwitches) {
        if (!WordIsOn(read(k.key, k.defaultValue))) continue;
        s.flags |= k.flag;
        s.display |= k.display;
    }
    // The results of these calls are ignored on purpose: a text that does not read leaves the
    // member's initial value, which equals the default text given here.
    ParseFloat(read("GridSpacing", "200.0"), &s.gridSpacing);
    ParseFloat(read("GravityStrength", "100.0"), &s.gravity);
    ParseShort(read("TimeSamples", "4"), &s.timeSamples);
    if (s.timeSamples < 1) s.timeSamples = 1;  // steps a frame: none would never advance
    ParseFloat(read("DefaultBounce", "50.0"), &s.bounce);
    ParseFloat(read("ReduceDynamicsChannels", "5.0"), &s.reduceDynamics);
    float viscosity = 0.1f;
    // The text holds the plain value and the record holds it times 1e8: "0.1" is kept as about
    // 1e7.
    if (ParseFloat(read("Viscosity", "0.1"), &viscosity)) s.viscosity = viscosity * 1e8f;
    return s;
}

std::int16_t ReadDefaultFrames(const DirectionSettingReader& read) {
    std::int16_t frames = 30;
    ParseShort(read("DefaultFrames", "30"), &frames);
    // A text that does not read gives 30, while "0" or a negative number gives 1.
    return frames < 1 ? 1 : frames;
}

DirectionPrefsFields ShowDirectionPrefs(const DirectionSettings& s) {
    DirectionPrefsFields f;
    f.flags = s.flags & kDirectionSettingSwitches;
    f.display = s.display;
    // The fraction is cut before formatting: a spacing of 200.75 shows as "200".
    f.gridSpacing = FormatShort(int(s.gridSpacing));
    f.gravity = Format("%g", s.gravity);
    f.timeSamples = FormatShort(s.timeSamples);
    f.bounce = Format("%g", s.bounce);
    f.reduceDynamics = Format("%g", s.reduceDynamics);
    f.viscosity = Format("%g", s.viscosity / 1e8);
    return f;
}

DirectionSettings ReadDirectionPrefs(const DirectionPrefsFields& f, const DirectionSettings& old) {
    DirectionSettings s = old;
    // Takes the settings' switches from the dialog and every other bit from the old word. With old
    // 0x0212 and dialog 0x0080, only 0x0002 survives of the old word and the result is 0x0082.
    s.flags = (old.flags & ~kDirectionSettingSwitches) | (f.flags & kDirectionSettingSwitches);
    s.display = f.display;
    ParseFloat(f.gridSpacing, &s.gridSpacing);
    ParseFloat(f.gravity, &s.gravity);
    ParseShort(f.timeSamples, &s.timeSamples);
    if (s.timeSamples < 1) s.timeSamples = 1;
    ParseFloat(f.bounce, &s.bounce);
    ParseFloat(f.reduceDynamics, &s.reduceDynamics);
    // Needs no initial value, because it is read only after ParseFloat has succeeded and written
    // it.
    float viscosity;
    if (ParseFloat(f.viscosity, &viscosity)) s.viscosity = viscosity * 1e8f;
    return s;
}

std::vector<std::pair<std::string, std::string>> DirectionSettingLines(const DirectionPrefsFields& f,
                                                                       const DirectionSettings& old) {
    std::vector<std::pair<std::string, std::string>> lines;
    auto onOff = [](bool on) { return std::string(on ? "ON" : "OFF"); };
    lines.emplace_back("LightCones", onOff(f.flags & kDirectionLightCones));
    lines.emplace_back("FogCones", onOff(f.flags & kDirectionFogCones));
    lines.emplace_back("TVSafe", onOff(f.display & kDisplayTVSafe));
    lines.emplace_back("TitleSafe", onOff(f.display & kDisplayTitleSafe));
    lines.emplace_back("Grid", onOff(f.flags & kDirectionGrid));
    lines.emplace_back("CameraCone", onOff(f.flags & kDirectionCameraCone));
    // Starting from the old spacing means that a field that does not read writes the old value to
    // the file.
    float spacing = old.gridSpacing;
    ParseFloat(f.gridSpacing, &spacing);
    lines.emplace_back("GridSpacing", FormatShort(int(spacing)));
    // The file gets the dialog's values as typed (Time Samples too); the settings in use
    // take them only when the dialog is closed with OK.
    DirectionSettings typed = old;
    ParseFloat(f.gravity, &typed.gravity);
    // No lower limit is applied here: a typed 0 is written as 0, and ReadDirectionSettings raises
    // it to 1 at the next read.
    ParseShort(f.timeSamples, &typed.timeSamples);
    ParseFloat(f.bounce, &typed.bounce);
    ParseFloat(f.reduceDynamics, &typed.reduceDynamics);
    // This value stays in the scale of the text, so the old one is divided by 1e8 and the typed
    // one is not multiplied.
    float viscosity = old.viscosity / 1e8f;
    ParseFloat(f.viscosity, &viscosity);
    lines.emplace_back("GravityStrength", Format("%g", typed.gravity));
    lines.emplace_back("TimeSamples", FormatShort(typed.timeSamples));
    lines.emplace_back("DefaultBounce", Format("%g", typed.bounce));
    lines.emplace_back("ReduceDynamicsChannels", Format("%g", typed.reduceDynamics));
    lines.emplace_back("Viscosity", Format("%g", viscosity));
    lines.emplace_back("DisplaySimulation", onOff(f.flags & kDirectionDisplaySimulation));
    return lines;
}

void ApplyDirectionSettings(const DirectionSettings& s, Choreography* c) {
    // Bits outside the mask, such as the axis limits, stay as the scene had them. The display byte
    // and the grid spacing are not copied to the scene.
    c->displayFlags = std::int32_t((std::uint32_t(c->displayFlags) & ~kDirectionSettingSwitches) |
                                   (s.flags & kDirectionSettingSwitches));
    c->gravity = s.gravity;
    c->timeSamples = s.timeSamples;
    c->bounce = s.bounce;
    c->reduceDynamics = s.reduceDynamics;
    c->viscosity = s.viscosity;
}
