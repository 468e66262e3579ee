#include "plugins/boardassist/board_patch_packet.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <vector>

namespace {

TEST(BoardPacket, ColourFormatFollowsTheDetailLevel) {
    const struct {
        std::int32_t detail;
        std::uint32_t word;
    } cases[] = {{0, 0x55550055u},  {1, 0x44440044u},  {2, 0x22220022u}, {3, 0x33330033u},
                 {4, 0x44440044u},  {5, 0x55550055u},  {6, 0x66660066u}, {7, 0x77770077u},
                 {8, 0x88880088u},  {9, 0x44440044u},  {-10, 0x44440044u}, {40, 0x44440044u}};
    for (const auto& c : cases) EXPECT_EQ(c.word, BoardColourFormat(c.detail)) << c.detail;
}

// Each ordering is one symmetry of the 3 x 3 grid: it maps neighbours to neighbours, and
// the eight are all different.
TEST(BoardPacket, OrderingsAreTheEightSymmetriesOfTheSquare) {
    std::set<std::vector<int>> seen;
    for (const auto& table : kBoardOrderings) {
        std::vector<int> t(table, table + 9);
        EXPECT_EQ(4, t[4]);
        std::set<int> all(t.begin(), t.end());
        EXPECT_EQ(9u, all.size());
        // The drawn grid (row i of the table) must be a grid of the patch: neighbours in the
        // table are neighbours on the patch.
        auto adjacent = [](int a, int b) { return std::abs(a / 3 - b / 3) + std::abs(a % 3 - b % 3) == 1; };
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c) {
                if (c < 2) {
                    EXPECT_TRUE(adjacent(t[3 * r + c], t[3 * r + c + 1]));
                }
                if (r < 2) {
                    EXPECT_TRUE(adjacent(t[3 * r + c], t[3 * r + c + 3]));
                }
            }
        seen.insert(t);
    }
    EXPECT_EQ(8u, seen.size());
}

TEST(BoardPacket, DrawingStartsAtTheFarthestCornerTowardTheFartherNeighbour) {
    // Distances of corners 0, 2, 8, 6; the first row drawn must start at the farthest corner
    // and end at the farther of its neighbours.
    const struct {
        float d[4];
        int first, second;
    } cases[] = {
        {{9, 5, 1, 3}, 0, 2}, {{9, 3, 1, 5}, 0, 6}, {{5, 9, 1, 3}, 2, 0}, {{3, 9, 5, 1}, 2, 8},
        {{1, 5, 9, 3}, 8, 2}, {{1, 3, 9, 5}, 8, 6}, {{5, 1, 3, 9}, 6, 0}, {{1, 3, 5, 9}, 6, 8},
        {{4, 4, 4, 4}, 0, 2},  // a flat patch facing the eye: the first row as stored
    };
    for (const auto& c : cases) {
        const int t = ChooseBoardOrdering(c.d);
        EXPECT_EQ(c.first, kBoardOrderings[t][0]) << c.d[0] << c.d[1] << c.d[2] << c.d[3];
        EXPECT_EQ(c.second, kBoardOrderings[t][2]) << c.d[0] << c.d[1] << c.d[2] << c.d[3];
    }
}

int ExpectedIntensity(double nx, double ny, double nz) {
    double d = nx * -0.2459 + ny * 0.4964 + nz * 0.8325;
    if (nz < 0) d = -d;
    double v = (0.2 + 0.8 * d) * 32767.0;
    if (v > 32767) v = 32767;
    if (v < -32767) v = -32767;
    return static_cast<int>(v);
}

TEST(BoardPacket, IntensityOfASample) {
    const double normals[][3] = {{0, 0, 1}, {0, 0, -1}, {2, 0, 0}, {0, 1, 0}, {0, 0, 10}, {-10, 0, -1}, {0.6, 0.8, 0}};
    for (const auto& n : normals) {
        const Vec3 v(static_cast<float>(n[0]), static_cast<float>(n[1]), static_cast<float>(n[2]));
        EXPECT_NEAR(ExpectedIntensity(n[0], n[1], n[2]), BoardIntensity(v, kBoardLight), 1) << n[0] << n[1] << n[2];
    }
    EXPECT_EQ(28376, BoardIntensity(Vec3(0, 0, 1), kBoardLight));
    EXPECT_EQ(32767, BoardIntensity(Vec3(0, 0, 10), kBoardLight));
    EXPECT_EQ(-32767, BoardIntensity(Vec3(NAN, 0, 1), kBoardLight));
}

TEST(BoardPacket, DepthOrderIsAscendingAndKeepsEqualKeysInListOrder) {
    const struct {
        std::vector<float> keys;
        std::vector<std::int32_t> order;
    } cases[] = {
        {{}, {}},
        {{7}, {0}},
        {{3, -1, 3, -5, 0}, {3, 1, 4, 0, 2}},
        {{1, 2, 3, 4}, {0, 1, 2, 3}},
        {{4, 3, 2, 1}, {3, 2, 1, 0}},
        {{2, 2, 1, 2, 1}, {2, 4, 0, 1, 3}},
    };
    for (const auto& c : cases) {
        std::vector<std::int32_t> order(c.keys.size());
        BoardDepthOrder(c.keys.data(), static_cast<std::int32_t>(c.keys.size()), order.data());
        EXPECT_EQ(c.order, order);
    }
}

// Evaluation buffer of a flat 3 x 3 grid: sample (r, c) at (x0 + c step, y0 - r step, z),
// normals along +z.
std::vector<float> FlatGrid(float x0, float y0, float step, float z) {
    std::vector<float> buffer(292 + 27, 0.0f);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) {
            float* p = &buffer[256 + 3 * (3 * r + c)];
            p[0] = x0 + c * step;
            p[1] = y0 - r * step;
            p[2] = z;
            buffer[292 + 3 * (3 * r + c) + 2] = 1;
        }
    return buffer;
}

BoardScreen Screen200x100() {
    BoardScreen s;
    s.originX = 100;
    s.originY = 50;
    s.scale = 10;
    s.aspect = 1;
    s.width16 = 200 * 16;
    s.height16 = 100 * 16;
    return s;
}

TEST(BoardPacket, FlatPatchProjectsToTwelveFourFixedPoint) {
    const std::vector<float> grid = FlatGrid(-1, 1, 1, -5);
    Transform toView;
    toView.t = Vec3(2, 0.5f, 0);  // 20 pixels right, 5 up
    BoardScreen screen = Screen200x100();
    screen.offsetX = 0.5f;  // 5 more pixels right
    BoardPatchPacket p;
    ASSERT_TRUE(BuildBoardPatchPacket(grid.data(), toView, screen, kBoardLight, 0x55550055u, 0x7C1F, &p));
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) {
            const int i = 3 * r + c;
            // column = (x + 2 + 0.5) * 10 + 100, row = 50 - (y + 0.5) * 10
            EXPECT_EQ(((-1 + c) * 10 + 25 + 100) * 16, p.x[i]) << i;
            EXPECT_EQ((50 - (1 - r) * 10 - 5) * 16, p.y[i]) << i;
            EXPECT_EQ(28376, p.intensity[i]) << i;
        }
    EXPECT_EQ(0, p.ordering);
    EXPECT_EQ(0x55550055u, p.format);

    // A tilted patch: the right column is farther away, so drawing starts at corner 2.
    std::vector<float> tilted = grid;
    for (int r = 0; r < 3; ++r) tilted[256 + 3 * (3 * r + 2) + 2] = -9;
    tilted[256 + 3 * 8 + 2] = -10;  // and corner 8 the farthest of all
    ASSERT_TRUE(BuildBoardPatchPacket(tilted.data(), Transform(), Screen200x100(), kBoardLight, 0, 0, &p));
    EXPECT_EQ(8, kBoardOrderings[p.ordering][0]);
    EXPECT_EQ(2, kBoardOrderings[p.ordering][2]);
}

TEST(BoardPacket, PerspectiveDividesByDepthAndDropsPatchesAtTheEye) {
    BoardScreen screen = Screen200x100();
    screen.focal = -2;  // the host's perspective divisor: z / focal is positive in front
    BoardPatchPacket p;
    const std::vector<float> grid = FlatGrid(-2, 2, 2, -4);
    ASSERT_TRUE(BuildBoardPatchPacket(grid.data(), Transform(), screen, kBoardLight, 0, 0, &p));
    EXPECT_EQ((100 - 10) * 16, p.x[0]);  // -2 / (-4 / -2) = -1
    EXPECT_EQ((50 - 10) * 16, p.y[0]);
    const std::vector<float> atEye = FlatGrid(-2, 2, 2, -0.5f);
    EXPECT_FALSE(BuildBoardPatchPacket(atEye.data(), Transform(), screen, kBoardLight, 0, 0, &p));
}

TEST(BoardPacket, OnlyPatchesWhollyBeyondOneEdgeAreDropped) {
    const struct {
        float x0, y0, step;
        bool sent;
    } cases[] = {
        {-20, 1, 1, false},    // left of the window
        {20, 1, 1, false},     // right
        {-1, 10, 1, false},    // above
        {-1, -10, 1, false},   // below
        {-11.5f, 1, 1, true},  // one corner column just inside
        {-50, 50, 50, true},   // corners all outside, the patch covers the window
    };
    for (const auto& c : cases) {
        const std::vector<float> grid = FlatGrid(c.x0, c.y0, c.step, -5);
        BoardPatchPacket p;
        EXPECT_EQ(c.sent, BuildBoardPatchPacket(grid.data(), Transform(), Screen200x100(), kBoardLight, 0, 0, &p))
            << c.x0 << " " << c.y0;
    }
    // Far-off samples keep the extreme 16-bit value instead of wrapping onto the screen.
    const std::vector<float> huge = FlatGrid(-1, 1, 1e5f, -5);
    BoardPatchPacket p;
    ASSERT_TRUE(BuildBoardPatchPacket(huge.data(), Transform(), Screen200x100(), kBoardLight, 0, 0, &p));
    EXPECT_EQ(32767, p.x[2]);
    EXPECT_EQ(32767, p.y[8]);
}

TEST(BoardPacket, PackingFollowsTheOrderingTwoValuesAWord) {
    BoardPatchPacket p;
    for (int i = 0; i < 9; ++i) {
        p.x[i] = static_cast<std::int16_t>(100 + i);
        p.y[i] = static_cast<std::int16_t>(-200 - i);
        p.intensity[i] = static_cast<std::int16_t>(i);
    }
    p.colour = 0x7FFF;
    p.ordering = 4;  // 8 7 6 5 4 3 2 1 0
    std::uint32_t words[14];
    PackBoardPatch(p, words);
    EXPECT_EQ(108u | (static_cast<std::uint32_t>(static_cast<std::uint16_t>(-208)) << 16), words[0]);
    EXPECT_EQ(8u | (107u << 16), words[1]);
    EXPECT_EQ(0u | (0x7FFFu << 16), words[13]);  // intensity of point 0, then the colour
}

}  // namespace
