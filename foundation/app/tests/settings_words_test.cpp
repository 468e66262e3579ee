/*
 * Checks the settings readers against small in-memory tables, so no settings file is touched.
 * FromTable turns a table into a SettingsSource, and Render runs the render reader on a new
 * choreography. An absent key yields the default the reader itself passes, which lets an empty
 * table check the defaults. The last tests cover choreography retiming and the kilobyte
 * conversion.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "foundation/app/choreography.h"
#include "foundation/app/settings_words.h"

namespace {

using Table = std::map<std::string, std::string>;  // "SECTION/Key" -> text

// The table is captured by value, so the returned function stays valid after a temporary table
// passed by the caller is gone. Only a missing key gives the default; a stored text is returned as
// it is.
SettingsSource FromTable(const Table& table) {
    return [table](const std::string& section, const std::string& key, const std::string& def) {
        auto it = table.find(section + "/" + key);
        return it == table.end() ? def : it->second;
    };
}

// Stands for the path resolver and changes nothing, so outputFile can be compared with the text in
// the table.
std::string Same(const std::string& s) { return s; }

// Starting from a new choreography each time keeps bits set by one case from leaking into the
// next.
Choreography Render(const Table& table) {
    Choreography c;
    ReadRenderSettings(FromTable(table), Same, &c);
    return c;
}

}  // namespace

// The defaults stay in the expected flags unless a case turns them off, so each row also shows
// that a key leaves the unrelated bits alone.
TEST(QuickRenderWords, EachKeyAndItsExactWord) {
    struct Case {
        Table table;
        std::uint32_t flags;
    };
    const Case cases[] = {
        {{}, kQuickZBuffer | kQuickPhong | kQuickDecals},
        {{{"QUICKRENDER/RenderMode", "RAYTRACE"}}, kQuickRayTrace | kQuickPhong | kQuickDecals},
        {{{"QUICKRENDER/RenderMode", "raytrace"}}, kQuickZBuffer | kQuickPhong | kQuickDecals},  // exact case
        {{{"QUICKRENDER/ZBufferMode", "FLAT"}, {"QUICKRENDER/ShowDecals", "OFF"}}, kQuickZBuffer | kQuickFlat},
        {{{"QUICKRENDER/Shadows", "ON"}, {"QUICKRENDER/Reflections", "ON"}, {"QUICKRENDER/QuickLock", "ON"}},
         kQuickZBuffer | kQuickPhong | kQuickDecals | kQuickShadows | kQuickReflections | kQuickLock},
        {{{"QUICKRENDER/RayTraceAntiAliasMode", "LOW"}, {"QUICKRENDER/ZBufferAntiAliasMode", "BLUR"}},
         kQuickZBuffer | kQuickPhong | kQuickDecals | kQuickRayLow | kQuickZBlur},
        {{{"QUICKRENDER/RayTraceAntiAliasMode", "HIGH"}, {"QUICKRENDER/ZBufferAntiAliasMode", "LOW"}},
         kQuickZBuffer | kQuickPhong | kQuickDecals | kQuickRayHigh | kQuickZLow},
        {{{"QUICKRENDER/RayTraceAntiAliasMode", "REFINE"}, {"QUICKRENDER/ShowDecals", ""}},
         kQuickZBuffer | kQuickPhong | kQuickRayRefine},
    };
    for (const Case& c : cases) EXPECT_EQ(ReadQuickRenderFlags(FromTable(c.table)), c.flags);
}

// Exact float comparison is sound here because the directions are table constants copied without
// arithmetic. The mixed-case words check that case is ignored, and "sideways" checks the fallback.
TEST(QuickRenderWords, LightDirectionsAndTheirWords) {
    const std::tuple<const char*, Vec3> cases[] = {
        {"TOPLEFT", {-0.577f, 0.577f, 0.577f}},  {"top", {0.0f, 0.707f, 0.707f}},
        {"TopRight", {0.577f, 0.577f, 0.577f}},  {"LEFT", {-0.707f, 0.0f, 0.707f}},
        {"RIGHT", {0.707f, 0.0f, 0.707f}},       {"BOTTOMLEFT", {-0.577f, -0.577f, 0.577f}},
        {"BOTTOM", {0.0f, -0.707f, 0.707f}},     {"BOTTOMRIGHT", {0.577f, -0.577f, 0.577f}},
        {"CENTER", {0.0f, 0.0f, 1.0f}},          {"sideways", {0.0f, 0.0f, 1.0f}},
    };
    for (const auto& [word, d] : cases) {
        const Vec3 v = ReadDefaultLight(FromTable({{"QUICKRENDER/DefaultLightSource", word}}));
        EXPECT_EQ(v.x, d.x) << word;
        EXPECT_EQ(v.y, d.y) << word;
        EXPECT_EQ(v.z, d.z) << word;
        // Goes from direction to word and back. "sideways" returns as "CENTER", so the check
        // compares directions and not the original word.
        const std::string back = LightWord(v);
        const Vec3 again = LightFromWord(back);
        EXPECT_EQ(again.x, d.x) << word << " written as " << back;
        EXPECT_EQ(again.y, d.y) << word << " written as " << back;
    }
    EXPECT_EQ(ReadDefaultLight(FromTable({})).z, 1.0f);
}

// First the defaults from an empty table, then one table that changes nearly every key at once, so
// that a bit landing in the wrong field would show.
TEST(RenderWords, DefaultsAndEachWord) {
    const Choreography d = Render({});
    EXPECT_EQ(d.outputFile, "Anim:preview.avi");
    EXPECT_EQ(d.renderMode, 1);
    EXPECT_EQ(d.renderFlags, kRenderPhong | kRenderDecals);
    EXPECT_EQ(d.antiAlias, 0);
    EXPECT_EQ(d.sizePreset, 2);
    EXPECT_EQ(d.outputWidth, 320);
    EXPECT_EQ(d.outputHeight, 240);
    EXPECT_EQ(d.frameRate, 30);
    EXPECT_EQ(d.frameStep, 1.0f);
    EXPECT_EQ(d.renderFormat, kFormatAvi);

    const Choreography c = Render({{"RENDER/RenderMode", "RAYTRACE"}, {"RENDER/ZBufferMode", "FLAT"},
                                   {"RENDER/Shadows", "ON"}, {"RENDER/Reflections", "ON"},
                                   {"RENDER/ShowDecals", "OFF"}, {"RENDER/ShowFrameNumber", "ON"},
                                   {"RENDER/AlphaBuffer", "ON"}, {"RENDER/RayTraceAntiAliasMode", "HIGH"},
                                   {"RENDER/ZBufferAntiAliasMode", "BLUR"}, {"RENDER/StereoMode", "LEFTEYE"},
                                   {"RENDER/FrameRate", "24"}, {"RENDER/Step", "2.5"},
                                   {"RENDER/RenderFormat", "tga"}, {"RENDER/Filename", "Anim:x.tga"}});
    EXPECT_EQ(c.renderMode, 8);
    // The whole word is compared, so this also proves that FLAT displaced the phong bit and that
    // OFF removed the default decals.
    EXPECT_EQ(c.renderFlags, kRenderFlat | kRenderShadows | kRenderReflections | kRenderFrameNumber | kRenderLeftEye);
    EXPECT_EQ(c.renderOptions, 1);
    // HIGH is level 2 in the low half and BLUR level 2 in the high half, giving 0x22.
    EXPECT_EQ(c.antiAlias, 0x22);
    EXPECT_EQ(c.frameRate, 24);
    EXPECT_EQ(c.frameStep, 2.5f);  // a fractional step is kept
    EXPECT_EQ(c.renderFormat, kFormatTga);  // any case
    EXPECT_EQ(c.outputFile, "Anim:x.tga");
    EXPECT_EQ(Render({{"RENDER/RenderMode", "ZBUFFER"}, {"RENDER/StereoMode", "RIGHTEYE"}}).renderMode, 4);
    EXPECT_EQ(Render({{"RENDER/RenderMode", "zbuffer"}}).renderMode, 1);  // exact case
    // The mask isolates the two eye bits, so the default phong and decal bits do not enter the
    // comparison.
    EXPECT_EQ(Render({{"RENDER/StereoMode", "RIGHTEYE"}}).renderFlags & (kRenderRightEye | kRenderLeftEye),
              kRenderRightEye);

    // The numbers are written out instead of using the constants, which pins the values
    // themselves. "MOT" has no word of its own when read and comes out as AVI, 1.
    const std::tuple<const char*, int> formats[] = {{"DXF", 4}, {"QTM", 5}, {"QT", 6}, {"pict", 7}, {"AVI", 1},
                                                    {"MOT", 1}, {"", 1}};
    for (const auto& [word, format] : formats)
        EXPECT_EQ(Render({{"RENDER/RenderFormat", word}}).renderFormat, format) << word;
}

// Covers the three ways to a size: a named preset, CUSTOM with its own keys, and a selection laid
// over a preset.
TEST(RenderWords, PresetsAndCustomSizes) {
    const std::tuple<const char*, int, int, int, float> cases[] = {
        {"MINI", 1, 80, 60, 1.0f},    {"LORES", 2, 320, 240, 1.0f}, {"TARGA", 3, 512, 486, 1.266f},
        {"HIRES", 4, 640, 480, 1.0f}, {"D1", 5, 720, 486, 0.909f},  {"FILM", 6, 1440, 972, 0.909f},
        {"BOGUS", 2, 320, 240, 1.0f},
    };
    for (const auto& [word, number, w, h, aspect] : cases) {
        // The stray width of 999 must be ignored, because only CUSTOM reads the width key.
        const Choreography c = Render({{"RENDER/OutputSizePreset", word}, {"RENDER/OutputWidth", "999"}});
        EXPECT_EQ(c.sizePreset, number) << word;
        EXPECT_EQ(c.outputWidth, w) << word;
        EXPECT_EQ(c.outputHeight, h) << word;
        EXPECT_EQ(c.pixelAspect, aspect) << word;
        // BOGUS yields number 2, whose word is LORES, so the way back to a word is checked for
        // LORES but skipped for BOGUS.
        if (number != 2 || std::string(word) == "LORES") {
            EXPECT_STREQ(SizePresetWord(number), word);
        }
    }
    // Width 1 sits on the lower limit and stays 1, 77 passes unchanged, and an aspect of 0.0001 is
    // raised to 0.001.
    Choreography c = Render({{"RENDER/OutputSizePreset", "CUSTOM"}, {"RENDER/OutputWidth", "1"},
                             {"RENDER/OutputHeight", "77"}, {"RENDER/OutputAspectRatio", "0.0001"}});
    EXPECT_EQ(c.sizePreset, 0);
    EXPECT_EQ(c.outputWidth, 1);
    EXPECT_EQ(c.outputHeight, 77);
    EXPECT_EQ(c.pixelAspect, 0.001f);
    // The selection replaces the preset number but keeps the HIRES width.
    c = Render({{"RENDER/OutputSizePreset", "HIRES"}, {"RENDER/OutputMode", "SELECTION"}});
    EXPECT_EQ(c.sizePreset, 10);
    EXPECT_EQ(c.outputWidth, 640);
    EXPECT_STREQ(SizePresetWord(0), "CUSTOM");
}

// The two fields are mended differently: a rate below 1 is raised to 1, while an unusable step
// returns to the default 1.0. A step of 0.5 shows that fractions below 1 are still accepted.
TEST(RenderWords, UnusableRateAndStepAreMended) {
    const std::tuple<const char*, const char*, int, float> cases[] = {
        {"0", "0", 1, 1.0f},  // neither a rate nor a step of 0 can drive a frame loop
        {"-5", "-1", 1, 1.0f},
        {"15", "0.5", 15, 0.5f},
        {"15", "1e40", 15, 1.0f},  // past a float: the default step
        {"15", "nan", 15, 1.0f},
    };
    for (const auto& [rate, step, r, s] : cases) {
        const Choreography c = Render({{"RENDER/FrameRate", rate}, {"RENDER/Step", step}});
        EXPECT_EQ(c.frameRate, r) << rate;
        EXPECT_EQ(c.frameStep, s) << step;
    }
}

// Threads that ray trace a frame: a missing, unreadable or non-positive number means one a
// core (0); a number beyond any machine is held to the most a setting may ask.
TEST(RenderWords, ThreadsOrOneACore) {
    EXPECT_EQ(Render({}).renderThreads, 0);
    // "9999" fits a short, so it is read correctly and then cut to 256 by the limit; "many" has no
    // number and falls back to 0.
    const std::pair<const char*, int> cases[] = {{"1", 1}, {"4", 4}, {"0", 0}, {"-3", 0}, {"many", 0}, {"9999", 256}};
    for (const auto& [word, threads] : cases)
        EXPECT_EQ(Render({{"RENDER/Threads", word}}).renderThreads, threads) << word;
}

// Since the MOT format is written as "AVI", reading it back gives 1 and not the MOT number. The
// listed formats, by contrast, survive the trip from number to word and back.
TEST(RenderWords, MotSequenceIsWrittenAsAvi) {
    EXPECT_STREQ(RenderFormatWord(kFormatMot), "AVI");
    const std::tuple<int, const char*> cases[] = {{1, "AVI"}, {2, "TGA"}, {4, "DXF"}, {5, "QTM"}, {6, "QT"},
                                                  {7, "PICT"}};
    for (const auto& [format, word] : cases) {
        EXPECT_STREQ(RenderFormatWord(format), word);
        EXPECT_EQ(Render({{"RENDER/RenderFormat", word}}).renderFormat, format);
    }
}

// The sculpture switches accept any case, which "on" and "On" exercise.
TEST(SculptureWords, FlagsAndNumbers) {
    SculptureSettings s = ReadSculptureSettings(FromTable({}));
    EXPECT_EQ(s.latheCrossSections, 8);
    EXPECT_EQ(s.gridSpacing, 20);
    // Undo alone is on by default, which is bit 0x04.
    EXPECT_EQ(s.flags, 0x04);
    s = ReadSculptureSettings(FromTable({{"SCULPTURE/LatheCrossSections", "12"}, {"SCULPTURE/Grid", "on"},
                                         {"SCULPTURE/GridSpacing", "5"}, {"SCULPTURE/SnapMouse", "On"},
                                         {"SCULPTURE/Undo", "OFF"}}));
    EXPECT_EQ(s.latheCrossSections, 12);
    EXPECT_EQ(s.gridSpacing, 5);
    // Grid 0x01 and snap 0x02 are on, and OFF has removed the default undo bit.
    EXPECT_EQ(s.flags, 0x03);
    // A spacing of no width (every grid rule divides by it) is taken as the default.
    for (const char* spacing : {"0", "-20"})
        EXPECT_EQ(ReadSculptureSettings(FromTable({{"SCULPTURE/GridSpacing", spacing}})).gridSpacing, 20) << spacing;
}

TEST(GraphicsAssistWords, FlagsNeedTheAbility) {
    // The values are positional: the driver type comes first and child clipping second, so a
    // change in the order of the members would alter what these two rows mean.
    const GraphicsAssistAbility all{2, true, true, true, true, true, true};
    const GraphicsAssistAbility none{0, true, false, false, false, false, false};
    const Table every{{"GRAPHICSASSIST/UseGAssist", "yes"}, {"GRAPHICSASSIST/Use3DLine", "YES"},
                      {"GRAPHICSASSIST/UseSpline", "Yes"}, {"GRAPHICSASSIST/UsePatch", "YES"}};
    // UsePolygon is not in the table, so the transform bit 0x10 remains.
    EXPECT_EQ(ReadGraphicsAssistFlags(FromTable(every), all), 0x01 | 0x02 | 0x04 | 0x08 | 0x10 | 0x40);
    // Every listed key asks for its feature, yet only child clipping survives: it needs no key,
    // and it is the one ability this driver has.
    EXPECT_EQ(ReadGraphicsAssistFlags(FromTable(every), none), 0x40);
    Table polygons = every;
    polygons["GRAPHICSASSIST/UsePolygon"] = "YES";
    // Polygons replace the plug-in's own projection; patches stay set beside them here.
    EXPECT_EQ(ReadGraphicsAssistFlags(FromTable(polygons), all), 0x01 | 0x02 | 0x04 | 0x08 | 0x20 | 0x40);
    // With no keys at all, the two bits that depend on ability alone are still set.
    EXPECT_EQ(ReadGraphicsAssistFlags(FromTable({}), all), 0x10 | 0x40);
}

// Checks the global defaults first, then the detail and tolerance derived from them, and last the
// mending of a frame rate of 0.
TEST(GlobalWords, ReadAndDerivedDetail) {
    GlobalSettings g = ReadGlobalSettings(FromTable({}));
    EXPECT_EQ(g.frameRate, 30);
    EXPECT_TRUE(g.showMarkers);
    EXPECT_FALSE(g.perspectiveBirdsEye);
    EXPECT_FALSE(g.errorLog);
    EXPECT_EQ(g.multiplier, 0);
    EXPECT_EQ(g.subdivisions, 4);
    EXPECT_FALSE(g.variable);

    struct Case {
        bool variable;
        int multiplier, subdivisions;
        int detail;
        float tolerance;
    };
    // For the variable rows the tolerance follows the multiplier: -3 gives 1 / (1 + 3) = 0.25 and
    // 2 gives 2 + 1 = 3. The fixed rows include 5, an unlisted count, which gives detail 0.
    const Case cases[] = {
        {true, -3, 4, -10, 0.25f}, {true, 2, 4, -10, 3.0f}, {true, 0, 4, -10, 1.0f},
        {false, 2, 16, 4, 7.5f},  // fixed subdivisions keep the previous tolerance
        {false, 0, 0, 0, 7.5f},   {false, 0, 4, 2, 7.5f},   {false, 0, 64, 6, 7.5f}, {false, 0, 5, 0, 7.5f},
    };
    for (const Case& c : cases) {
        // The same structure serves every case, which works because all three fields that
        // SubdivisionDetail reads are set anew.
        g.variable = c.variable;
        g.multiplier = static_cast<std::int16_t>(c.multiplier);
        g.subdivisions = static_cast<std::int16_t>(c.subdivisions);
        // No case expects 99 or a tolerance of 0, so an output that was never written would fail
        // the comparison.
        std::int16_t detail = 99;
        float tolerance = 0;
        SubdivisionDetail(g, 7.5f, &detail, &tolerance);
        EXPECT_EQ(detail, c.detail) << c.multiplier << " " << c.subdivisions;
        EXPECT_EQ(tolerance, c.tolerance) << c.multiplier << " " << c.subdivisions;
    }
    // A global rate of 0 goes back to 30, where the render rate in the same situation becomes 1.
    g = ReadGlobalSettings(FromTable({{"GLOBAL/FrameRate", "0"}, {"GLOBAL/ShowMarkers", "OFF"}}));
    EXPECT_EQ(g.frameRate, 30);
    EXPECT_FALSE(g.showMarkers);
}

// The length in frames scales by old rate over new rate, which keeps the duration: 30 frames at 30
// a second last as long as 60 at 15. The steps build on one another, so their order matters.
TEST(Choreography, RetimingScalesTheLengthAndRefusesRateZero) {
    Choreography c;
    c.frameRate = 30;
    c.length = 30;
    EXPECT_TRUE(RetimeChoreography(&c, 15));
    EXPECT_EQ(c.frameRate, 15);
    EXPECT_EQ(c.length, 60);
    EXPECT_TRUE(RetimeChoreography(&c, 24));
    EXPECT_EQ(c.length, 37);  // 60 x 15 / 24 = 37.5, truncated
    // A refused rate must leave both the rate and the length as the last good call set them.
    for (int bad : {0, -1}) {
        EXPECT_FALSE(RetimeChoreography(&c, bad));
        EXPECT_EQ(c.frameRate, 24);
        EXPECT_EQ(c.length, 37);
    }
}

TEST(MemoryLimit, KilobytesBeyondTwoGigabytesDoNotWrap) {
    EXPECT_EQ(KilobytesToBytes(32768), 33554432LL);
    // 2097152 KB is exactly 2 to the 31st bytes, one more than a signed 32-bit number can hold;
    // the next case, 2 to the 34th, is beyond an unsigned one too.
    EXPECT_EQ(KilobytesToBytes(2097152), 2147483648LL);
    EXPECT_EQ(KilobytesToBytes(16LL * 1024 * 1024), 17179869184LL);
    // The result is -1 and not -1024, so a negative limit is passed on as a marker without being
    // scaled.
    EXPECT_EQ(KilobytesToBytes(-1), -1);
}
