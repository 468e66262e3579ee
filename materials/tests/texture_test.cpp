// Legacy procedural textures: parameter lines, key lists, and the colour each gives.
#include <cmath>
#include <string>

#include "materials/procedural_textures.h"
#include "materials/tests/material_test_util.h"
#include "testing/temp_dir.h"

namespace {

using TextureTest = MaterialTest;

SurfaceAttrValues Grey() {
    SurfaceAttrValues v;
    v.flags = kSurfColor | kSurfRoughness;
    v.red = v.green = v.blue = 0.5f;
    v.roughness = 0.25f;
    return v;
}

// A texture of that code read from the given parameter text; null when it is refused.
ProceduralTexture* ReadTexture(short code, const std::string& text) {
    // Goes through a real file because ReadParameters takes a FILE. It is opened as binary, so the
    // \r\n of the type 90 case reaches the reader unchanged. The caller owns the texture returned.
    TempDir dir;
    WriteFileBytes(dir.File("t.txt"), text);
    FILE* f = std::fopen(dir.File("t.txt").c_str(), "rb");
    // The result is used at once, so the code must be a known one; an unknown code gives null.
    ProceduralTexture* t = CreateProceduralTexture(code, Grey());
    bool ok = t->ReadParameters(f);
    std::fclose(f);
    if (!ok) {
        delete t;
        return nullptr;
    }
    return t;
}

TEST_F(TextureTest, ParameterLinesAndKeyLists) {
    // kept holds the leading values expected in p, the rest of p being 0; keys is the number of
    // keys stored, which can be less than the text lists.
    struct Case {
        short code;
        std::string text;
        std::vector<float> kept;
        size_t keys;
    };
    // A key list is a count followed by that many lines of eight numbers.
    const std::string twoKeys = "2\n1 2 3 4 5 6 7 8\n8 7 6 5 4 3 2 1\n";
    // Not every number read is kept in p: types 60 and 66 drop the first three, 40 its seventh and
    // 70 its fifth, while the sixth of type 20 goes to sharpness. Type 50 is given two keys and
    // stores none.
    const Case cases[] = {
        {4, "0.5 0.25\n" + twoKeys, {0.5f, 0.25f}, 2},
        {20, "0.1 0.2 0.3 4 5 3\n0\n", {0.1f, 0.2f, 0.3f, 4, 5}, 0},
        {40, "1 1 1 2 3 4 2\n" + twoKeys, {1, 1, 1, 2, 3, 4}, 2},
        {50, "0.1 0.2 0.3 10 0 20\n" + twoKeys, {0.1f, 0.2f, 0.3f, 10, 0, 20}, 0},
        {60, "9 9 9 1.5 2.5\n0\n", {1.5f, 2.5f}, 0},
        {62, "1 2 3 4 5 6 7 8 9\n0.5 2\n0\n", {1, 2, 3, 4, 5, 6, 7, 8, 9, 0.5f, 2}, 0},
        {66, "9 9 9 0.1 0.1 0.1\n10 4 0.1 0.2\n0\n", {0.1f, 0.1f, 0.1f, 10, 4, 0.1f, 0.2f}, 0},
        {69, "3\n0\n", {3}, 0},
        {70, "0.9 0.8 0.7 5 99\n0\n", {0.9f, 0.8f, 0.7f, 5}, 0},
        {71, "2\n0\n", {2}, 0},
        {72, "0.9 0.8 0.7 3\n0\n", {0.9f, 0.8f, 0.7f, 3}, 0},
        {90, "4\r\n0\r\n", {4}, 0},
    };
    for (const Case& c : cases) {
        ProceduralTexture* t = ReadTexture(c.code, c.text);
        ASSERT_NE(t, nullptr) << c.code;
        EXPECT_EQ(t->GetType(), c.code);
        EXPECT_EQ(t->name, "default");
        for (size_t i = 0; i < c.kept.size(); ++i) EXPECT_EQ(t->p[i], c.kept[i]) << c.code << " " << i;
        for (size_t i = c.kept.size(); i < t->p.size(); ++i) EXPECT_EQ(t->p[i], 0.0f) << c.code << " " << i;
        EXPECT_EQ(t->keys.size(), c.keys) << c.code;
        delete t;
    }
    ProceduralTexture* sharp = ReadTexture(20, "0.1 0.2 0.3 4 5 3\n0\n");
    EXPECT_EQ(sharp->sharpness, 3);
    delete sharp;
    // Short lines, missing keys and impossible counts are refused.
    const std::pair<short, std::string> bad[] = {
        {20, "0.1 0.2 0.3 4 5\n0\n"}, {62, "1 2 3 4 5 6 7 8 9\n0\n"}, {4, "1 2\n2\n1 2 3 4 5 6 7 8\n"},
        {4, "1 2\n-1\n"},            {4, "1 2\n30000\n"},         {69, ""},
    };
    // In turn: five numbers where type 20 needs six, a second line too short for type 62, one key
    // where two are announced, a negative count, a count with no keys behind it, and an empty
    // file.
    for (const auto& b : bad) EXPECT_EQ(ReadTexture(b.first, b.second), nullptr) << b.second;
    EXPECT_EQ(CreateProceduralTexture(5, Grey()), nullptr);
    EXPECT_FALSE(IsTextureCode(0));
}

TEST_F(TextureTest, ColourOfEachTexture) {
    const Vec3 p(1.3f, 2.6f, -0.7f);
    // Takes over the texture and deletes it. The odd red and flag put into out beforehand show
    // whether Evaluate wrote there or left it alone.
    auto eval = [&](ProceduralTexture* t, const Vec3& at) {
        SurfaceAttrValues out;
        out.red = 0.125f;
        out.flags = 0x4000;
        t->Evaluate(at, 0, out, 1);
        delete t;
        return out;
    };
    // Type 4 leaves out exactly as it was.
    SurfaceAttrValues four = eval(ReadTexture(4, "1 2\n0\n"), p);
    EXPECT_EQ(four.red, 0.125f);
    EXPECT_EQ(four.flags, 0x4000);
    // Stripes with frequency, speed and sharpness 0 blend half way (s = 0.5).
    SurfaceAttrValues stripes = eval(ReadTexture(20, "1 0 0.25 0 0 0\n0\n"), p);
    // The flags are replaced and not merged: the 0x4000 set by eval is gone.
    EXPECT_EQ(stripes.flags, kSurfColor | kSurfRoughness);
    // The parameters run blue, green, red: 1, 0 and 0.25 blended half way with 0.5 give 0.75, 0.25
    // and 0.375.
    EXPECT_FLOAT_EQ(stripes.blue, 0.75f);
    EXPECT_FLOAT_EQ(stripes.green, 0.25f);
    EXPECT_FLOAT_EQ(stripes.red, 0.375f);
    EXPECT_EQ(stripes.roughness, 0.25f);
    // Rings: gain 0 keeps the surface colour.
    EXPECT_FLOAT_EQ(eval(ReadTexture(40, "1 1 1 3 0 0 2\n0\n"), p).red, 0.5f);
    // Cells leave the surface values alone.
    EXPECT_FLOAT_EQ(eval(ReadTexture(50, "1 1 1 1 1 1\n0\n"), p).green, 0.5f);
    // Three colours: k from |sin(2 pi f n)| x 3.9.
    {
        float n = Noise3(Vec3(p.x / 2, p.y / 2, p.z / 2));
        // The sine's size is at most 1, so k runs from 0 to 3: 0 keeps the surface colour and 1 to
        // 3 pick the colours 0.1, 0.2 and 0.3.
        int k = static_cast<int>(std::fabs(std::sin(6.2831853f * 0.3f * n)) * 3.9f);
        SurfaceAttrValues v = eval(ReadTexture(62, "0.1 0.1 0.1 0.2 0.2 0.2 0.3 0.3 0.3\n0.3 2\n0\n"), p);
        EXPECT_FLOAT_EQ(v.red, k == 0 ? 0.5f : 0.1f * k) << k;
    }
    // Bricks: a point on a joint takes the joint colour; inside a brick the surface stays.
    EXPECT_FLOAT_EQ(eval(ReadTexture(66, "0 0 0 0.9 0.8 0.7\n10 4 0.1 0.1\n0\n"), Vec3(0.5f, 2, 0)).red, 0.7f);
    // The same row as the point above, but at the middle of the 10 wide brick instead of near its
    // edge.
    EXPECT_FLOAT_EQ(eval(ReadTexture(66, "0 0 0 0.9 0.8 0.7\n10 4 0.1 0.1\n0\n"), Vec3(5, 2, 0)).red, 0.5f);
    // Odd rows are shifted by half a brick.
    EXPECT_FLOAT_EQ(eval(ReadTexture(66, "0 0 0 0.9 0.8 0.7\n10 4 0.1 0.1\n0\n"), Vec3(5.5f, 6, 0)).red, 0.7f);
    // Six-octave sums.
    {
        // Octave i samples the point divided by f = 1, 2, 4 up to 32 and is weighted by 1 / f.
        // Type 69 cubes the sum before its gain of 2 is applied.
        float s = 0, f = 1;
        for (int i = 0; i < 6; ++i, f *= 2) s += std::fabs(0.5f - Noise3(Vec3(p.x / f, p.y / f, p.z / f))) / f;
        EXPECT_NEAR(eval(ReadTexture(69, "2\n0\n"), p).green, 0.5f * 2 * s * s * s, 1e-5);
        float s4 = 0;
        f = 1;
        // Type 71 also divides the point by 4 and uses the sum as it is, without the cube.
        for (int i = 0; i < 6; ++i, f *= 2)
            s4 += std::fabs(0.5f - Noise3(Vec3(p.x / (4 * f), p.y / (4 * f), p.z / (4 * f)))) / f;
        EXPECT_NEAR(eval(ReadTexture(71, "3\n0\n"), p).blue, 0.5f * 3 * s4, 1e-5);
    }
    // The surface colour is scaled by the size of the noise, its sign dropped; parameter 2 samples
    // the point at 0.75 of its coordinates.
    EXPECT_NEAR(eval(ReadTexture(90, "2\n0\n"), p).red, 0.5f * std::fabs(Noise3(Vec3(p.x * 0.75f, p.y * 0.75f, p.z * 0.75f))),
                1e-6);
}

TEST_F(TextureTest, ZeroSizesKeepTheColourFinite) {
    // The zeros stand where a size would divide the point: the last number of type 62's second
    // line, both brick sizes of 66, and the last number of 72 and 90. Type 20 gets a very large
    // sharpness instead.
    const std::pair<short, std::string> cases[] = {
        {62, "0.1 0.1 0.1 0.2 0.2 0.2 0.3 0.3 0.3\n0.3 0\n0\n"},
        {66, "0 0 0 0.9 0.8 0.7\n0 0 0.1 0.1\n0\n"},
        {72, "1 1 1 0\n0\n"},
        {90, "0\n0\n"},
        {20, "1 1 1 1 1 32767\n0\n"},
    };
    for (const auto& c : cases)
        for (const Vec3& p : {Vec3(0, 0, 0), Vec3(3.3f, -1.1f, 7.7f)}) {
            ProceduralTexture* t = ReadTexture(c.first, c.second);
            ASSERT_NE(t, nullptr);
            SurfaceAttrValues out;
            t->Evaluate(p, 0, out, 1);
            EXPECT_TRUE(std::isfinite(out.red) && std::isfinite(out.green) && std::isfinite(out.blue)) << c.first;
            // With a zero size the surface colour must come back unchanged. Type 20 has no such
            // size and still blends, so only finiteness is asked of it.
            if (c.first != 20) {
                EXPECT_EQ(out.red, 0.5f) << c.first;
            }
            delete t;
        }
    // A texture never read has zero parameters, not garbage.
    ProceduralTexture* fresh = CreateProceduralTexture(72, Grey());
    // Evaluated without ReadParameters, so its size is the 0 set at creation and the surface
    // colour must come through.
    SurfaceAttrValues out;
    fresh->Evaluate(Vec3(1, 2, 3), 0, out, 1);
    EXPECT_EQ(out.red, 0.5f);
    EXPECT_EQ(fresh->sharpness, 0);
    delete fresh;
}

}  // namespace
