// Patch material records: the one matcher that gives a patch its colour or material by its
// corners, whatever order they come in, for the patch finder and the colour commands.
#include "model/patch/color_map.h"

#include <gtest/gtest.h>

#include <array>
#include <initializer_list>

#include "model/patch/patch.h"

namespace {

ColorMapNode Record(float red, std::initializer_list<std::array<std::int32_t, 4>> keys) {
    ColorMapNode r;
    r.rgb[0] = red;
    for (const auto& k : keys) r.entries.push_back(ColorMapEntry{0, {k[0], k[1], k[2], k[3]}});
    return r;
}

TEST(PatchMaterialRecords, CornerKeysMatchInAnyOrderAndSidesMustAgree) {
    // Three-sided keys repeat their first corner (as the patch finder stores them) or
    // their third (as other programs write them).
    ColorMapNode first = Record(0.25f, {{1, 2, 3, 4}, {7, 8, 9, 9}});
    ColorMapNode second = Record(0.5f, {{4, 3, 2, 1}, {5, 6, 7, 5}});
    ColorMapNode material = Record(-1.0f, {{20, 21, 22, 23}});
    first.next = &second;
    second.next = &material;
    const std::uint32_t quad[4] = {3, 4, 1, 2}, tri[4] = {9, 7, 8, 9}, triOtherForm[4] = {8, 9, 7, 7},
                        triOnQuad[4] = {1, 2, 3, 1}, quadOnTri[4] = {7, 8, 9, 10}, secondTri[4] = {7, 6, 5, 7},
                        materialQuad[4] = {23, 20, 21, 22}, none[4] = {11, 12, 13, 14};
    EXPECT_EQ(PatchHasPoint(quad, 4), 1);
    EXPECT_EQ(PatchHasPoint(quad, 5), 0);
    struct Case {
        const char* name;
        const std::uint32_t* corners;
        const ColorMapNode* record;
    } cases[] = {
        {"the first record in the list wins", quad, &first},
        {"three-sided, corners rotated", tri, &first},
        {"three-sided, written the other way", triOtherForm, &first},
        {"a three-sided patch never takes a four-sided key", triOnQuad, nullptr},
        {"nor the reverse", quadOnTri, nullptr},
        {"found in the second record", secondTri, &second},
        {"a material record", materialQuad, &material},
        {"no record names it", none, nullptr},
    };
    for (const Case& c : cases) {
        std::uint16_t flags = 0;
        EXPECT_EQ(LookUpPatchMaterial(c.corners, &first, &flags), c.record) << c.name;
        // Only a plain colour marks the patch; a material is taken from the record.
        const bool plain = c.record && c.record != &material;
        EXPECT_EQ(flags, plain ? PATCH_PLAIN_COLOR : 0) << c.name;
    }
    EXPECT_EQ(first.entries[0].flags & 1, 1);  // the matched keys are marked
    EXPECT_EQ(first.entries[1].flags & 1, 1);
    EXPECT_EQ(second.entries[0].flags & 1, 0);
    EXPECT_EQ(second.entries[1].flags & 1, 1);
    EXPECT_EQ(material.entries[0].flags & 1, 1);
}

// A patch found takes its record as its colour node and a plain colour as its colour; a
// patch no record names keeps neither.
TEST(PatchMaterialRecords, AFoundPatchTakesItsRecord) {
    ColorMapNode plain = Record(0.5f, {{1, 2, 3, 4}});
    ColorMapNode material = Record(-1.0f, {{5, 6, 7, 5}});
    plain.next = &material;
    struct Case {
        std::array<std::uint32_t, 4> corners;
        const ColorMapNode* node;
        const float* colour;
        std::uint16_t flags;
    } cases[] = {
        {{2, 1, 4, 3}, &plain, plain.rgb, PATCH_PLAIN_COLOR},
        {{6, 7, 5, 6}, &material, nullptr, 0},
        {{1, 2, 3, 1}, nullptr, nullptr, 0},
    };
    for (const Case& c : cases) {
        Patch p{};
        std::copy(c.corners.begin(), c.corners.end(), p.cornerIds);
        EXPECT_EQ(ColourFoundPatch(&p, &plain), c.node);
        EXPECT_EQ(p.colorNode, c.node);
        EXPECT_EQ(p.color, c.colour);
        EXPECT_EQ(p.flags, c.flags);
    }
}

}  // namespace
