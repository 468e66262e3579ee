// Section DIRECTION: its words read into the settings, the dialog's fields and the lines
// Make Default writes, and back again.
#include "choreography/direction_settings.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "choreography/choreography.h"

namespace {

// A settings section as a map; keys it lacks give the default.
struct Section {
    std::map<std::string, std::string> values;
    // The reader holds a pointer to this Section, which must outlive it. Section().Reader() passed
    // straight into a call is fine, because the temporary lives until the whole expression ends.
    DirectionSettingReader Reader() const {
        return [this](const char* key, const char* defaultValue) {
            auto it = values.find(key);
            return it == values.end() ? std::string(defaultValue) : it->second;
        };
    }
    // Overwrites the keys it is given and leaves the others, so a key still absent afterwards was
    // not among the lines.
    void Write(const std::vector<std::pair<std::string, std::string>>& lines) {
        for (const auto& [key, text] : lines) values[key] = text;
    }
};

TEST(DirectionSettingsFile, AnEmptySectionGivesTheDefaults) {
    const DirectionSettings s = ReadDirectionSettings(Section().Reader());
    // Compares the whole word, so a default switch that is missing and one too many both fail
    // here.
    EXPECT_EQ(s.flags, kDirectionRotoscope | kDirectionLightCones | kDirectionFogCones | kDirectionCameraCone |
                           kDirectionDisplaySimulation | kDirectionGrid);
    EXPECT_EQ(s.display, kDisplayTVSafe);  // title safe is off
    EXPECT_EQ(s.gridSpacing, 200.0f);
    EXPECT_EQ(s.gravity, 100.0f);
    EXPECT_EQ(s.timeSamples, 4);
    EXPECT_EQ(s.bounce, 50.0f);
    EXPECT_EQ(s.reduceDynamics, 5.0f);
    EXPECT_FLOAT_EQ(s.viscosity, 1e7f);
    EXPECT_EQ(ReadDefaultFrames(Section().Reader()), 30);
}

TEST(DirectionSettingsFile, WordsAndNumbersAsTheSectionHoldsThem) {
    // Each row sets one key and leaves the others at their defaults. Lower-case "off" does not
    // count as OFF, so the light cones keep their default of on, and "wide" is no number, so the
    // spacing stays 200. Zero time samples are raised to 1. Viscosity is typed in units of 1e8, so
    // 0.25 is held as 2.5e7.
    struct Case {
        const char* key;
        const char* text;
        std::function<bool(const DirectionSettings&)> holds;
    } cases[] = {
        {"TitleSafe", "YES", [](const DirectionSettings& s) { return (s.display & kDisplayTitleSafe) != 0; }},
        {"TitleSafe", "OFF", [](const DirectionSettings& s) { return !(s.display & kDisplayTitleSafe); }},
        {"LightCones", "off", [](const DirectionSettings& s) { return (s.flags & kDirectionLightCones) != 0; }},
        {"Grid", "OFF", [](const DirectionSettings& s) { return !(s.flags & kDirectionGrid); }},
        {"GridSpacing", "12.5", [](const DirectionSettings& s) { return s.gridSpacing == 12.5f; }},
        {"GridSpacing", "wide", [](const DirectionSettings& s) { return s.gridSpacing == 200.0f; }},
        {"TimeSamples", "0", [](const DirectionSettings& s) { return s.timeSamples == 1; }},
        {"Viscosity", "0.25", [](const DirectionSettings& s) { return s.viscosity == 0.25f * 1e8f; }},
    };
    for (const Case& k : cases) {
        Section section;
        section.values[k.key] = k.text;
        EXPECT_TRUE(k.holds(ReadDirectionSettings(section.Reader()))) << k.key << "=" << k.text;
    }
    Section frames;
    frames.values["DefaultFrames"] = "120";
    EXPECT_EQ(ReadDefaultFrames(frames.Reader()), 120);
    frames.values["DefaultFrames"] = "-4";
    // A length below one frame is raised to 1.
    EXPECT_EQ(ReadDefaultFrames(frames.Reader()), 1);
}

TEST(DirectionSettingsFile, TheDialogShowsReadsAndMakesDefault) {
    Section section;
    section.values["GridSpacing"] = "12.5";
    section.values["TitleSafe"] = "ON";
    const DirectionSettings s = ReadDirectionSettings(section.Reader());
    DirectionPrefsFields f = ShowDirectionPrefs(s);
    // The dialog shows whole units, so 12.5 loses its fraction here. The saved line and the
    // settings read back from the fields then both hold 12.
    EXPECT_EQ(f.gridSpacing, "12");
    EXPECT_EQ(f.viscosity, "0.1");
    EXPECT_EQ(f.timeSamples, "4");
    // Make Default with Time Samples 0 writes 0; the settings in use do not change.
    f.timeSamples = "0";
    f.flags &= ~kDirectionCameraCone;
    // Takes the text of the fields as typed, so the 0 is stored unchanged; the lower limit of 1 is
    // applied when settings are read, from the section or from the dialog.
    section.Write(DirectionSettingLines(f, s));
    EXPECT_EQ(section.values["TimeSamples"], "0");
    EXPECT_EQ(section.values["GridSpacing"], "12");
    EXPECT_EQ(section.values["Viscosity"], "0.1");
    EXPECT_EQ(section.values["CameraCone"], "OFF");
    EXPECT_EQ(section.values["TitleSafe"], "ON");
    // These two keys get no line, so reading the section again falls back to their defaults.
    EXPECT_EQ(section.values.count("RotoScope"), 0u);
    EXPECT_EQ(section.values.count("DefaultFrames"), 0u);
    // OK with Time Samples 0 keeps 1 in use.
    const DirectionSettings ok = ReadDirectionPrefs(f, s);
    EXPECT_EQ(ok.timeSamples, 1);
    EXPECT_FALSE(ok.flags & kDirectionCameraCone);
    EXPECT_EQ(ok.gridSpacing, 12.0f);
    // The file read again is what the dialog had.
    const DirectionSettings again = ReadDirectionSettings(section.Reader());
    // The section holds 0 time samples and the fields in use gave 1, but the switches must come
    // back identical from both.
    EXPECT_EQ(again.flags, ok.flags);
    EXPECT_EQ(again.display, ok.display);
    // The value has gone through text and a scaling by 1e8, so it is compared with a float's
    // tolerance.
    EXPECT_FLOAT_EQ(again.viscosity, ok.viscosity);
    // A scene takes the switches and the dynamics values; its own bits stay.
    Choreography c;
    // kDirectionLimitX belongs to the scene and not to the settings, so applying them must merge
    // bits and not overwrite the whole word.
    c.displayFlags = kDirectionLimitX | kDirectionRotoscope;
    ApplyDirectionSettings(ok, &c);
    EXPECT_EQ(std::uint32_t(c.displayFlags) & kDirectionLimitX, kDirectionLimitX);
    EXPECT_FALSE(c.displayFlags & kDirectionCameraCone);
    // The scene gets the raised value 1, not the 0 typed in the dialog.
    EXPECT_EQ(c.timeSamples, 1);
}

}  // namespace
