/*
 * Runs the settings readers on in-memory tables instead of a settings file and compares whole
 * results, then checks the conversion of a memory limit from kilobytes. FromTable turns a map into
 * the source function the readers expect and answers an absent key with the reader's own default,
 * so an empty table tests the defaults. The light and subdivision tests also check the functions
 * that work on values already read.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "foundation/frame/settings_words.h"
#include "foundation/util/memory_pool.h"

namespace {

using Table = std::map<std::string, std::string>;  // "SECTION/Key" -> text

// The lambda holds its own copy of the table, so a source made from a temporary table stays valid.
SettingsSource FromTable(const Table& table) {
    return [table](const std::string& section, const std::string& key, const std::string& def) {
        auto it = table.find(section + "/" + key);
        return it == table.end() ? def : it->second;
    };
}

}  // namespace

TEST(QuickRenderWords, EachKeyAndItsExactWord) {
    struct Case {
        Table table;
        std::uint32_t flags;
    };
    // Each row names only the keys it changes; the remaining bits are the defaults of the first
    // row. The whole flag word is compared, so a stray extra bit fails as surely as a missing one.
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

TEST(QuickRenderWords, LightDirectionsAndTheirWords) {
    // The words are in mixed case because the light, unlike the flags, is matched in any case.
    // "sideways" stands for an unknown word and must give the CENTER direction.
    const std::tuple<const char*, Vec3> cases[] = {
        {"TOPLEFT", {-0.577f, 0.577f, 0.577f}},  {"top", {0.0f, 0.707f, 0.707f}},
        {"TopRight", {0.577f, 0.577f, 0.577f}},  {"LEFT", {-0.707f, 0.0f, 0.707f}},
        {"RIGHT", {0.707f, 0.0f, 0.707f}},       {"BOTTOMLEFT", {-0.577f, -0.577f, 0.577f}},
        {"BOTTOM", {0.0f, -0.707f, 0.707f}},     {"BOTTOMRIGHT", {0.577f, -0.577f, 0.577f}},
        {"CENTER", {0.0f, 0.0f, 1.0f}},          {"sideways", {0.0f, 0.0f, 1.0f}},
    };
    for (const auto& [word, d] : cases) {
        const Vec3 v = ReadDefaultLight(FromTable({{"QUICKRENDER/DefaultLightSource", word}}));
        // Exact comparison of floats works here because the directions are the same literals on
        // both sides and no arithmetic touches them.
        EXPECT_EQ(v.x, d.x) << word;
        EXPECT_EQ(v.y, d.y) << word;
        EXPECT_EQ(v.z, d.z) << word;
        // The way back goes through the signs alone: "top" returns as "TOP" and "sideways" as
        // "CENTER", and each must read as the same x and y again.
        const std::string back = LightWord(v);
        const Vec3 again = LightFromWord(back);
        EXPECT_EQ(again.x, d.x) << word << " written as " << back;
        EXPECT_EQ(again.y, d.y) << word << " written as " << back;
    }
    EXPECT_EQ(ReadDefaultLight(FromTable({})).z, 1.0f);
}

TEST(SculptureWords, FlagsAndNumbers) {
    SculptureSettings s = ReadSculptureSettings(FromTable({}));
    EXPECT_EQ(s.latheCrossSections, 8);
    EXPECT_EQ(s.gridSpacing, 20);
    // Undo is the only one of the three that is on without a stored word.
    EXPECT_EQ(s.flags, 0x04);
    s = ReadSculptureSettings(FromTable({{"SCULPTURE/LatheCrossSections", "12"}, {"SCULPTURE/Grid", "on"},
                                         {"SCULPTURE/GridSpacing", "5"}, {"SCULPTURE/SnapMouse", "On"},
                                         {"SCULPTURE/Undo", "OFF"}}));
    EXPECT_EQ(s.latheCrossSections, 12);
    EXPECT_EQ(s.gridSpacing, 5);
    // Grid 0x01 and snap 0x02 are set in spite of their lower-case letters, and the stored OFF
    // removes the default 0x04.
    EXPECT_EQ(s.flags, 0x03);
    // A spacing of no width (every grid rule divides by it) is taken as the default.
    for (const char* spacing : {"0", "-20"})
        EXPECT_EQ(ReadSculptureSettings(FromTable({{"SCULPTURE/GridSpacing", spacing}})).gridSpacing, 20) << spacing;
}

TEST(GraphicsAssistWords, FlagsNeedTheAbility) {
    // The first field is the driver type, where any value but 0 counts as present; the rest are
    // the abilities in the order of the struct.
    const GraphicsAssistAbility all{2, true, true, true, true, true, true};
    // Clipping stays true here to show that 0x40 needs neither a word nor a driver, while type 0
    // blocks UseGAssist although its word is yes.
    const GraphicsAssistAbility none{0, true, false, false, false, false, false};
    // UsePolygon is left out so that the transform bit 0x10 can be seen; the polygon case adds it
    // to a copy below.
    const Table every{{"GRAPHICSASSIST/UseGAssist", "yes"}, {"GRAPHICSASSIST/Use3DLine", "YES"},
                      {"GRAPHICSASSIST/UseSpline", "Yes"}, {"GRAPHICSASSIST/UsePatch", "YES"}};
    EXPECT_EQ(ReadGraphicsAssistFlags(FromTable(every), all), 0x01 | 0x02 | 0x04 | 0x08 | 0x10 | 0x40);
    EXPECT_EQ(ReadGraphicsAssistFlags(FromTable(every), none), 0x40);
    Table polygons = every;
    polygons["GRAPHICSASSIST/UsePolygon"] = "YES";
    // Polygons replace the plug-in's own projection; patches stay set beside them here.
    EXPECT_EQ(ReadGraphicsAssistFlags(FromTable(polygons), all), 0x01 | 0x02 | 0x04 | 0x08 | 0x20 | 0x40);
    // Without any stored words only the two bits that follow the abilities alone remain.
    EXPECT_EQ(ReadGraphicsAssistFlags(FromTable({}), all), 0x10 | 0x40);
}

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
    // Variable rows derive the tolerance from the multiplier and ignore the count: -3 gives 1 / (1
    // + 3) = 0.25. Fixed rows do the reverse, and 0 and 5, being no listed counts, give detail 0.
    const Case cases[] = {
        {true, -3, 4, -10, 0.25f}, {true, 2, 4, -10, 3.0f}, {true, 0, 4, -10, 1.0f},
        {false, 2, 16, 4, 7.5f},  // fixed subdivisions keep the previous tolerance
        {false, 0, 0, 0, 7.5f},   {false, 0, 4, 2, 7.5f},   {false, 0, 64, 6, 7.5f}, {false, 0, 5, 0, 7.5f},
    };
    for (const Case& c : cases) {
        g.variable = c.variable;
        g.multiplier = static_cast<std::int16_t>(c.multiplier);
        g.subdivisions = static_cast<std::int16_t>(c.subdivisions);
        // Both start at values that no row expects, so an output left unwritten fails the test.
        std::int16_t detail = 99;
        float tolerance = 0;
        SubdivisionDetail(g, 7.5f, &detail, &tolerance);
        EXPECT_EQ(detail, c.detail) << c.multiplier << " " << c.subdivisions;
        // The expected tolerances are all exact in binary, so they can be compared without a
        // margin.
        EXPECT_EQ(tolerance, c.tolerance) << c.multiplier << " " << c.subdivisions;
    }
    // "0" is a readable number, so the scan accepts it; it is the check for rates below 1 that
    // brings back 30.
    g = ReadGlobalSettings(FromTable({{"GLOBAL/FrameRate", "0"}, {"GLOBAL/ShowMarkers", "OFF"}}));
    EXPECT_EQ(g.frameRate, 30);
    EXPECT_FALSE(g.showMarkers);
}

TEST(MemoryLimit, KilobytesBeyondTwoGigabytesDoNotWrap) {
    EXPECT_EQ(MemoryLimitFromKilobytes(32768), 33554432LL);
    // 2097152 * 1024 is 2^31, one more than a signed 32-bit number can hold.
    EXPECT_EQ(MemoryLimitFromKilobytes(2097152), 2147483648LL);
    // 16 * 1024 * 1024 kilobytes are 2^34 bytes, past the unsigned 32-bit range as well.
    EXPECT_EQ(MemoryLimitFromKilobytes(16.0 * 1024 * 1024), 17179869184LL);
    // A negative limit is not converted but replaced by the default.
    EXPECT_EQ(MemoryLimitFromKilobytes(-1), kDefaultMemoryLimit);
}
