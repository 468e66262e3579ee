// The Channel window's geometry and settings without the window: the graph area, the pixel
// mapping, grid and ruler spacings and labels, zoom to fit and the zoom gestures, the
// CHANNEL settings, and the object tables it switches between.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>

#include "choreography/choreography.h"
#include "choreography/scene_channels.h"
#include "editors/channel/channel_objects.h"
#include "editors/channel/channel_prefs.h"
#include "editors/channel/channel_view.h"
#include "foundation/windows/undo_stack.h"
#include "model/channel/channel_set.h"

namespace {

// Rulers widen the left margin from 3 to 50 pixels and the bottom one from 3 to 22. Lists and
// tools switch together in these cases: with both on, the top moves from 3 to 27 and another 35
// pixels go at the bottom, so case one ends at 400 - 22 - 35 = 343. The right edge stays at 287
// throughout.
TEST(ChannelLayout, GraphAreaFollowsRulersListsAndToolBar) {
    struct Case {
        bool rulers, lists, tools;
        GraphArea expected;
    } cases[] = {
        {true, true, true, {50, 27, 287, 400 - 22 - 35}},
        {false, false, false, {3, 3, 287, 397}},  // only 3-pixel margins and the channel strip
        {true, false, false, {50, 3, 287, 378}},
        {false, true, true, {3, 27, 287, 400 - 3 - 35}},
    };
    for (const Case& c : cases) {
        const GraphArea a = ChannelGraphArea(400, 400, c.rulers, c.lists, c.tools);
        EXPECT_EQ(a.left, c.expected.left);
        EXPECT_EQ(a.top, c.expected.top);
        EXPECT_EQ(a.right, c.expected.right);
        EXPECT_EQ(a.bottom, c.expected.bottom);
    }
}

// The tolerance is one pixel turned back into frames or values, plus a little for float rounding.
// At scale 0.5 and aspect 0.02 a value covers only 0.01 pixel, so a row may be 100 values off; at
// scale 31 a column is within about 0.03 frames.
TEST(ChannelLayout, PixelsAndBackAcrossPanScaleAndAspect) {
    ChannelView v;
    v.area = {50, 27, 300, 250};
    for (float pan : {0.0f, -3.5f, -100.0f})
        for (float panV : {0.0f, 5.0f, -20.0f})
            for (float scale : {31.0f, 4.0f, 0.5f})
                for (float aspect : {1.0f / 31, 1.0f, 0.02f}) {
                    v.panFrames = pan;
                    v.panValues = panV;
                    v.scale = scale;
                    v.aspect = aspect;
                    for (float x : {0.0f, 7.25f, 40.0f})
                        for (float y : {-12.0f, 0.0f, 88.5f}) {
                            const int column = v.Column(x), row = v.Row(y);
                            // Truncation loses less than a pixel.
                            EXPECT_NEAR(v.XAt(column), x, 1.0f / scale + 1e-3f);
                            EXPECT_NEAR(v.ValueAt(row), y, 1.0f / v.PixelsPerValue() + 1e-3f);
                        }
                }
    // Frame 1 at value 0 with no pan sits on the origin: one pixel right of the graph's left edge.
    v = ChannelView();
    v.area = {50, 27, 300, 250};
    // Column takes x counted from 0, so frame 1 is x = 0. The default scale is 31 pixels a frame,
    // which puts x = 2 at 51 + 62.
    EXPECT_EQ(v.Column(0), 51);
    EXPECT_EQ(v.Row(0), 250);
    EXPECT_EQ(v.Column(2), 51 + 62);
}

// The spacing grows as the scale shrinks, so that lines stay readable: 5 frames at scale 10 are 50
// pixels, 2 frames at scale 30 are 60, and 5000 frames at 0.01 are 50. A spacing of 0 comes back
// when the scale is too small for the steps on offer.
TEST(ChannelGrid, SpacingsAndLabels) {
    const std::map<float, float> frames = {{31.0f, 1}, {10.0f, 5}, {30.0f, 2}, {0.001f, 0}, {0.01f, 5000}};
    for (const auto& [scale, spacing] : frames) EXPECT_EQ(FrameSpacing(scale), spacing) << scale;
    EXPECT_EQ(ValueSpacing(1.0f), 25.0f);
    EXPECT_EQ(ValueSpacing(21000.0f), 0.001f);
    EXPECT_EQ(ValueSpacing(0.001f), 0.0f);

    // The number of decimals follows the spacing, not the value: 0.3 at spacing 0.1 shows one
    // decimal, 0.05 at spacing 0.05 two, and 0.01 at spacing 0.01 three.
    const struct {
        float value, spacing;
        const char* label;
    } labels[] = {{0.01f, 0.01f, "0.010"}, {0.02f, 0.01f, "0.020"}, {0.005f, 0.005f, "0.005"},
                  {0.3f, 0.1f, "0.3"},     {0.05f, 0.05f, "0.05"},  {1.5f, 0.5f, "1.5"},
                  {15, 5, "15"},           {2500, 2500, "2500"}};
    for (const auto& l : labels) EXPECT_EQ(ValueLabel(l.value, l.spacing), l.label);
    EXPECT_EQ(FrameLabel(25), "25");
}

TEST(ChannelGrid, LinesLieInsideTheGraph) {
    ChannelView v;
    v.area = {50, 27, 350, 227};
    v.scale = 10;          // 5-frame spacing
    v.aspect = 0.1f;       // one pixel a value: spacing 25
    v.panFrames = -3;      // frame 4 at the origin
    v.panValues = 30;      // value -30 at the origin
    // The graph is 300 by 200 pixels, so it shows 30 frames and 200 values. The lines are the
    // multiples of the spacing inside that range, not steps counted from the origin.
    const GridLines lines = ComputeGridLines(v);
    EXPECT_EQ(lines.frameSpacing, 5);
    ASSERT_FALSE(lines.frames.empty());
    EXPECT_EQ(lines.frames.front(), 5);
    EXPECT_EQ(lines.frames.back(), 30);  // frames 4 .. 34 are shown
    EXPECT_EQ(lines.valueSpacing, 25);
    EXPECT_EQ(lines.values.front(), -25);
    EXPECT_EQ(lines.values.back(), 150);  // values -30 .. 170
    // Grid frames count from 1 while Column counts from 0, hence the - 1.
    for (float f : lines.frames) {
        EXPECT_GE(v.Column(f - 1), v.area.left);
        EXPECT_LE(v.Column(f - 1), v.area.right);
    }
}

// A set of two channels with keys (x, y) read from a list, channel flags given.
struct Keys {
    ChannelSet* set;
    // Builds one channel for each inner list; an empty inner list gives a channel without keys.
    // The defaults array is static, so it stays valid after the constructor returns.
    explicit Keys(std::vector<std::vector<std::pair<float, float>>> channels, std::uint16_t flags = CHANNEL_SHOWN) {
        static const float defaults[4] = {0, 0, 0, 0};
        set = NewChannelSet(String("k"), static_cast<short>(channels.size()), 4, defaults);
        for (std::size_t i = 0; i < channels.size(); ++i) {
            set->channels[i].flags = flags;
            // The lists give x from 0, but SetChannelKey takes a frame number, so x = 0 becomes
            // frame 1.
            for (const auto& [x, y] : channels[i]) SetChannelKey(set, static_cast<short>(i), x + 1, y);
        }
    }
    ~Keys() { FreeChannelSet(&set, ChannelPoolFree); }
};

// The keys span x 0 to 40 and values -30 to 50. The fit leaves 5% of the 80 values below the
// lowest key, so value -34 lies at the origin and panValues is 34. The scale is 300 / 40 / 1.05,
// about 7.14 pixels a frame, and a value gets 200 / 80 / 1.1, about 2.27 pixels.
TEST(ChannelZoom, ZoomToFitPutsEveryShownKeyInTheGraph) {
    Keys k({{{0, 10}, {20, 50}}, {{0, -30}, {40, 0}}});
    ChannelView v;
    v.area = {50, 27, 350, 227};
    ASSERT_TRUE(ZoomToFit(k.set, &v));
    EXPECT_EQ(v.panFrames, 0);
    EXPECT_FLOAT_EQ(v.panValues, -(-30 - 0.05f * 80));
    EXPECT_FLOAT_EQ(v.scale, 300.0f / 40 / 1.05f);
    EXPECT_FLOAT_EQ(v.aspect, 200.0f / 80 / v.scale / 1.1f);
    for (float x : {0.0f, 40.0f}) EXPECT_LE(v.Column(x), v.area.right);
    for (float y : {-30.0f, 50.0f}) {
        EXPECT_GE(v.Row(y), v.area.top);
        EXPECT_LE(v.Row(y), v.area.bottom);
    }
    // Hidden channels do not count; fewer than two keys change nothing.
    k.set->channels[1].flags = 0;
    k.set->channels[0].flags = 0;
    const ChannelView before = v;
    // With both channels hidden no key is left to fit, so the call must report false and leave the
    // view alone.
    EXPECT_FALSE(ZoomToFit(k.set, &v));
    EXPECT_EQ(v.scale, before.scale);
}

// ZoomDrag takes the start point, the scale and aspect at the start, then the current point.
// Distances are measured from the origin pixel, here (51, 227). The first drag goes from 100 to
// 200 pixels away on both axes, so the scale doubles from 10 to 20 and the aspect, being a ratio
// to the scale, stays 0.5.
TEST(ChannelZoom, DragsAreaZoomAndTheSmallestZoom) {
    ChannelView v;
    v.area = {50, 27, 350, 227};
    v.scale = 10;
    v.aspect = 0.5f;
    // Dragging away from the origin zooms in, each axis by its own distance.
    ZoomDrag(&v, 151, 127, 10, 0.5f, 251, 27);
    EXPECT_FLOAT_EQ(v.scale, 20);
    EXPECT_FLOAT_EQ(v.scale * v.aspect, 10);  // 5 pixels a value before, twice as far now
    // On the origin nothing changes; near it neither falls below the smallest zoom.
    ZoomDrag(&v, 151, 127, 10, 0.5f, 51, 227);
    EXPECT_FLOAT_EQ(v.scale, 20);
    // The horizontal distance shrinks from 10000 pixels to 1, which would take the scale from
    // 0.001 to 0.0000001, so the lower limit applies.
    ZoomDrag(&v, 10051, 127, 0.001f, 0.5f, 52, 226);
    EXPECT_EQ(v.scale, kMinimumZoom);
    // The same for the vertical axis: y = -9773 is 10000 pixels above the origin row and 226 is
    // one pixel above it. The horizontal distance does not change, so only the aspect reaches the
    // limit.
    ZoomDrag(&v, 151, -9773, 10, 0.001f, 151, 226);
    EXPECT_EQ(v.aspect, kMinimumZoom);

    // The area band fills the graph: its left edge on the origin column, its bottom on the
    // origin row.
    v.scale = 10;
    v.aspect = 0.5f;
    v.panFrames = 0;
    v.panValues = 0;
    // These must be read before the zoom, which changes the mapping: column 101 is x = 5 and row
    // 177 is value 10. The band is then passed with its right edge first, so the corner order must
    // not matter. Its 60 pixels fill 300, which makes the scale 50.
    const float left = v.XAt(101), bottom = v.ValueAt(177);
    ASSERT_TRUE(AreaZoom(&v, 161, 127, 101, 177));
    EXPECT_EQ(v.Column(left), v.OriginX());
    EXPECT_EQ(v.Row(bottom), v.OriginY());
    EXPECT_FLOAT_EQ(v.scale, 10.0f * 300 / 60);
    EXPECT_FALSE(AreaZoom(&v, 100, 100, 100, 150)) << "a band without width zooms nothing";
}

TEST(ChannelZoom, StoredViewRoundTripsThroughTheSet) {
    Keys k(std::vector<std::vector<std::pair<float, float>>>(1));
    ChannelView v;
    EXPECT_FALSE(ReadStoredView(k.set, &v)) << "a new set was never shown";
    v.panFrames = -4;
    v.panValues = 12;
    v.scale = 8;
    v.aspect = 0.25f;
    StoreView(k.set, v);
    ChannelView back;
    ASSERT_TRUE(ReadStoredView(k.set, &back));
    // Exact comparison works because these four numbers have exact binary float forms.
    EXPECT_EQ(back.panFrames, -4);
    EXPECT_EQ(back.panValues, 12);
    EXPECT_EQ(back.scale, 8);
    EXPECT_EQ(back.aspect, 0.25f);
    // One NaN among the stored numbers is enough to reject the whole view.
    k.set->viewRange[3] = NAN;
    EXPECT_FALSE(ReadStoredView(k.set, &back)) << "a view that is no number is not used";
}

// --- Settings -------------------------------------------------------------------------------------

class ChannelSettingsTest : public ::testing::Test {
protected:
    // The undo depth and the flags are program-wide, so each test saves them here and TearDown
    // puts them back, even after a failed ASSERT.
    void SetUp() override {
        savedDepth_ = GetUndoDepthLimit();
        savedFlags_ = ChannelFlags();
    }
    void TearDown() override {
        SetUndoDepthLimit(savedDepth_);
        ChannelFlags() = savedFlags_;
    }
    int savedDepth_ = 0;
    std::uint32_t savedFlags_ = 0;
};

TEST_F(ChannelSettingsTest, KeysDefaultsAndTheCaseRule) {
    struct Case {
        std::map<std::string, std::string> file;
        // A negative number means unlimited undo and keeps the level count as its magnitude, so
        // "on" with 8 gives -8. Unlimited with 0 levels becomes -1, since 0 has no negative and
        // would read as a limit of none. Text that is no number falls back to 5.
        short levels;
        std::uint32_t switches;
    } cases[] = {
        {{}, -5, kChannelDisplaySwitches},  // no section: 5 levels, unlimited, all on
        {{{"UnlimitedUndo", "on"}, {"UndoLevels", "8"}}, -8, kChannelDisplaySwitches},
        {{{"UnlimitedUndo", "OFF"}, {"UndoLevels", "8"}}, 8, kChannelDisplaySwitches},
        {{{"UnlimitedUndo", "YES"}, {"UndoLevels", "0"}}, 0, kChannelDisplaySwitches},
        {{{"UnlimitedUndo", "On"}, {"UndoLevels", "0"}}, -1, kChannelDisplaySwitches},
        {{{"UndoLevels", "lots"}, {"UnlimitedUndo", "off"}}, 5, kChannelDisplaySwitches},
        {{{"Grid", "oN"}, {"Interface", "YES"}, {"Rulers", "off"}, {"CrossHairs", ""}, {"ShowTools", "ON "}},
         -5,
         kChannelGrid},
    };
    // Only the word "on", in upper or lower case, turns a switch on. "YES", an empty text and "ON
    // " with a trailing blank all count as off.
    for (const Case& c : cases) {
        std::vector<std::string> asked;
        // Stands in for the settings file: it notes each key asked for and returns the reader's
        // own default when the key is absent, so the empty case tests those defaults.
        const ChannelSettings s = ReadChannelSettings([&](const char* key, const char* def) {
            asked.push_back(key);
            auto it = c.file.find(key);
            return it == c.file.end() ? std::string(def) : it->second;
        });
        EXPECT_EQ(s.undoLevels, c.levels);
        EXPECT_EQ(s.switches, c.switches);
        EXPECT_EQ(asked, (std::vector<std::string>{"UndoLevels", "UnlimitedUndo", "Grid", "Interface", "Rulers",
                                                   "CrossHairs", "ShowTools"}));
    }
}

TEST_F(ChannelSettingsTest, AppliedSettingsSetTheUndoDepthAndTheSwitches) {
    ChannelFlags() = kChannelFrameAxis | kChannelHighlight | kChannelDisplaySwitches;
    // The display switches are replaced as a group, so those not listed go off, while the axis and
    // highlight bits in the same word must survive.
    ApplyChannelSettings({0, kChannelRulers});
    EXPECT_EQ(GetUndoDepthLimit(), 0);
    EXPECT_EQ(ChannelFlags(), kChannelFrameAxis | kChannelHighlight | kChannelRulers) << "other bits stay";
    EXPECT_EQ(CurrentChannelSettings().switches, kChannelRulers);
    // The lines come out with UnlimitedUndo before UndoLevels, the reverse of the reading order.
    // Levels are written as a positive 8 beside "ON", which the reader turns back into -8.
    const auto lines = ChannelSettingLines(8, true, kChannelGrid | kChannelShowTools);
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"UnlimitedUndo", "ON"}, {"UndoLevels", "8"}, {"Grid", "ON"},      {"Interface", "OFF"},
        {"Rulers", "OFF"},       {"CrossHairs", "OFF"}, {"ShowTools", "ON"}};
    EXPECT_EQ(lines, expected);
}

// --- Object tables ------------------------------------------------------------------------------

TEST(ChannelObjects, ChoreographyRowsWalkTheirObjects) {
    Choreography c;
    ASSERT_EQ(CreateDefaultChoreographyObjects(&c), 1);
    SceneLight* second = CreateLight(&c, String("Spot"));
    ASSERT_NE(second, nullptr);
    second->set->path = CreatePath(&c);  // on a path, so the next light does not replace it
    SceneLight* third = CreateLight(&c, String("Fill"));
    ASSERT_NE(third, nullptr);
    third->set->target = NewTargetSet(String("Fill Target"));

    const ChannelObjectTable table = ChoreographyChannelObjects(&c);
    // An ASSERT, because the checks below index the rows up to 6.
    ASSERT_EQ(table.size(), 7u);
    const char* names[] = {"Camera", "Target", "Light", "Light Target", "Figure", "Figure Target", "Dynamics"};
    for (int i = 0; i < 7; ++i) EXPECT_STREQ(table[i].name.c_str(), names[i]);
    EXPECT_EQ(table[0].channelNames.size(), 12u);
    EXPECT_EQ(table[2].channelNames.size(), 9u);
    EXPECT_STREQ(table[2].channelNames[4].c_str(), "Intensity");
    EXPECT_EQ(table[6].channelNames.size(), 7u);

    EXPECT_EQ(ListChannelObjects(table[0]).size(), 1u);
    const auto lights = ListChannelObjects(table[2]);
    ASSERT_EQ(lights.size(), 2u) << "the default light makes way for the first light added";
    EXPECT_EQ(lights[1].set, third->set);
    // Only lights with a target are walked by the Light Target row, and "next" after the
    // last gives none.
    const auto targets = ListChannelObjects(table[3]);
    ASSERT_EQ(targets.size(), 1u);
    EXPECT_EQ(targets[0].set, third->set->target);
    EXPECT_EQ(table[3].next(targets[0].object), nullptr);
    EXPECT_TRUE(ListChannelObjects(table[4]).empty());

    int row = -1, index = -1;
    // The index counts within the row found, not among all lights: this light is second in the
    // Light row, but its target is the first in the Light Target row.
    ASSERT_TRUE(FindChannelObject(table, third->set->target, &row, &index));
    EXPECT_EQ(row, 3);
    EXPECT_EQ(index, 0);
    ASSERT_TRUE(FindChannelObject(table, c.cameraTarget, &row, &index));
    EXPECT_EQ(row, 1);
    FreeChoreographyObjects(&c);
}

}  // namespace
