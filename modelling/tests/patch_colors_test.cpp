// Patch colours as the Sculpture window gives and takes them: a fixture square of four
// patches with a colour map of two colours; one patch coloured, the map saved and compared
// with a golden file, read back onto the patches, then cleared and saved again.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include <string>
#include <vector>

#include "model/segment/edit_state.h"
#include "model/segment/segment_commands.h"
#include "model/spline/spline_list.h"
#include "modelling/model_commands.h"
#include "testing/recording_seam.h"
#include "testing/temp_dir.h"

namespace {

std::string Data(const char* name) { return std::string(KX_TEST_DATA) + "/" + name; }

class PatchColorsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(WriteFileBytes(dir.File("square.seg"), ReadFileBytes(Data("colour_square.seg"))));
        ASSERT_TRUE(WriteFileBytes(dir.File("square.col"), ReadFileBytes(Data("colour_square.col"))));
    }
    // The segment read from the folder with its colour map, and its patches found.
    std::unique_ptr<Segment> Load() {
        auto s = std::make_unique<Segment>();
        s->name = dir.File("square.seg");
        EXPECT_EQ(1, LoadSegmentModel(s.get()));
        s->editState = new EditState;
        s->flags |= SEG_PATCHES_STALE;
        EXPECT_EQ(1, FindSegmentPatches(s.get(), 0));
        EXPECT_EQ(4, s->patchCount);
        return s;
    }
    // Selects the points at the places numbered (the heads of their attach chains).
    static void SelectPlaces(Segment* s, const std::vector<std::uint32_t>& numbers) {
        SplineNode* model = *s->ModelSplines();
        for (std::uint32_t n : numbers) {
            ControlPoint* cp = FindCpByNumber(model, n);
            ASSERT_NE(nullptr, cp) << n;
            AddToSelection(&s->editState->selection, cp, FindPartnerPoint(model, s->workingSplines, cp));
        }
    }
    // The colour shown by the patch whose corners are these places (in any order).
    static const float* ColourOf(Segment* s, std::vector<std::uint32_t> places) {
        std::sort(places.begin(), places.end());
        for (int i = 0; i < s->patchCount; ++i) {
            const Patch& p = s->patches[i];
            std::vector<std::uint32_t> ids(p.cornerIds, p.cornerIds + 4);
            std::sort(ids.begin(), ids.end());
            if (ids == places) return (p.flags & PATCH_PLAIN_COLOR) ? p.color : nullptr;
        }
        ADD_FAILURE() << "no such patch";
        return nullptr;
    }
    RecordingSeam seam;
    TempDir dir;
};

TEST_F(PatchColorsTest, AppliedSavedReloadedAndClearedAgainstGoldenFiles) {
    {
        auto s = Load();
        // The list's colours by place; past its end the last one is taken.
        ASSERT_NE(nullptr, SetCurrentPatchColor(s.get(), 7));
        EXPECT_EQ(1, GetCurrentPatchColorIndex(s.get()));
        EXPECT_EQ("sky", s->editState->currentColor->name);
        ASSERT_NE(nullptr, SetCurrentPatchColor(s.get(), 0));
        EXPECT_EQ("skin", s->editState->currentColor->name);
        // Nothing selected changes nothing.
        EXPECT_EQ(0, ApplyPatchColor(s.get()));
        // The lower left patch (places 1, 2, 4, 5) takes "skin"; then nothing is selected.
        SelectPlaces(s.get(), {1, 2, 4, 5});
        s->editState->currentPoint = s->editState->selection->point;
        EXPECT_EQ(1, ApplyPatchColor(s.get()));
        EXPECT_EQ(nullptr, s->editState->selection);
        EXPECT_EQ(nullptr, s->editState->currentPoint);
        EXPECT_TRUE(s->flags & SEG_COLOR_MAP_CHANGED);
        ASSERT_EQ(1, WritePatchColors(s.get()));
        EXPECT_EQ(ReadFileBytes(Data("colour_square_applied.col")), ReadFileBytes(dir.File("square.col")));
    }
    {
        // Read again: the patch shows "skin", the upper right one still "sky", the others none.
        auto s = Load();
        const float* skin = ColourOf(s.get(), {1, 2, 4, 5});
        ASSERT_NE(nullptr, skin);
        EXPECT_EQ(1.0f, skin[0]);
        EXPECT_EQ(0.8f, skin[1]);
        EXPECT_EQ(0.6f, skin[2]);
        const float* sky = ColourOf(s.get(), {5, 6, 8, 9});
        ASSERT_NE(nullptr, sky);
        EXPECT_EQ(0.2f, sky[0]);
        EXPECT_EQ(nullptr, ColourOf(s.get(), {2, 3, 5, 6}));
        // A selection of the upper half takes "skin" from "sky" too: each patch has one colour.
        SelectPlaces(s.get(), {4, 5, 6, 7, 8, 9});
        SetCurrentPatchColor(s.get(), 0);
        EXPECT_EQ(2, ApplyPatchColor(s.get()));
        s->flags |= SEG_PATCHES_STALE;
        ASSERT_EQ(1, FindSegmentPatches(s.get(), 0));
        EXPECT_EQ(1.0f, ColourOf(s.get(), {5, 6, 8, 9})[0]);
        // Cleared again: the patches of the upper half and the lower left lose their colour.
        SelectPlaces(s.get(), {1, 2, 3, 4, 5, 6, 7, 8, 9});
        EXPECT_EQ(4, ClearPatchColor(s.get()));
        ASSERT_EQ(1, WritePatchColors(s.get()));
        EXPECT_EQ(ReadFileBytes(Data("colour_square_cleared.col")), ReadFileBytes(dir.File("square.col")));
        s->flags |= SEG_PATCHES_STALE;
        ASSERT_EQ(1, FindSegmentPatches(s.get(), 0));
        for (int i = 0; i < s->patchCount; ++i) EXPECT_FALSE(s->patches[i].flags & PATCH_PLAIN_COLOR) << i;
    }
    EXPECT_TRUE(seam.boxes.empty());
}

}  // namespace
