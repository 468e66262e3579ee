// Noise against the lattice formulas written out plainly here, in double where the
// program uses float only for storage.
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "materials/noise.h"

namespace {

// Builds the noise table before each test, so a test may index NoiseTable directly. The call also
// answers non-zero when the table already stands, and a test that frees the table leaves nothing
// behind for the next one to miss.
class NoiseTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_NE(InitNoiseTables(), 0); }
};

// Reference: the noise of one point from the random table directly.
double RefTable(int i) { return static_cast<double>(RandomTable[(i + 1) % 499]) - 0.5; }

// The product is rounded to float before the fraction is taken, as the index depends on that
// rounding. floor rounds down, so negative cells also give a fraction from 0 up: c = -2 gives
// -1.2566, fraction 0.7434, times 249 is 185.
int RefHash(double c, int mul) {
    float u = static_cast<float>(c * 0.62831855);
    double frac = u - std::floor(static_cast<double>(u));
    return static_cast<int>(frac * mul);
}

// Two parabolas that meet at 0.5: t = 0.25 gives 0.125 and t = 0.75 gives 0.875, so the weight
// rises from 0 to 1 and is flat at both ends.
double RefFade(float t) { return t <= 0.5f ? 2.0 * t * t : 1.0 - 2.0 * (1.0 - t) * (1.0 - t); }

// Blends the eight corners of the cell around the point, first along x, then y, then z, which
// takes the corners from eight to four, to two, to one.
double RefNoise(double x, double y, double z) {
    double fx = std::floor(x), fy = std::floor(y), fz = std::floor(z);
    double s[3] = {RefFade(static_cast<float>(x - fx)), RefFade(static_cast<float>(y - fy)),
                   RefFade(static_cast<float>(z - fz))};
    // Both sides of the cell are hashed per axis. For whole cells the three indices reach at most
    // 198, 248 and 331, so their sum is at most 777, which RefTable folds back into the 499
    // entries.
    int hx[2] = {RefHash(fx, 199), RefHash(fx + 1, 199)};
    int hy[2] = {RefHash(fy, 249), RefHash(fy + 1, 249)};
    int hz[2] = {RefHash(fz, 332), RefHash(fz + 1, 332)};
    double corner[2][2][2];
    for (int a = 0; a < 2; ++a)
        for (int b = 0; b < 2; ++b)
            for (int c = 0; c < 2; ++c) corner[a][b][c] = RefTable(hx[a] + hy[b] + hz[c]);
    double alongX[2][2];
    for (int b = 0; b < 2; ++b)
        for (int c = 0; c < 2; ++c) alongX[b][c] = corner[0][b][c] + s[0] * (corner[1][b][c] - corner[0][b][c]);
    double alongY[2];
    for (int c = 0; c < 2; ++c) alongY[c] = alongX[0][c] + s[1] * (alongX[1][c] - alongX[0][c]);
    return alongY[0] + s[2] * (alongY[1] - alongY[0]);
}

TEST_F(NoiseTest, RandomSourceCyclesThroughTheTable) {
    EXPECT_FLOAT_EQ(RandomTable[0], 0.660395f);
    EXPECT_FLOAT_EQ(RandomTable[4], 0.333564f);
    EXPECT_FLOAT_EQ(RandomTable[498], 0.927453f);
    std::set<float> distinct(RandomTable, RandomTable + kRandomTableSize);
    EXPECT_EQ(distinct.size(), 499u);
    EXPECT_FLOAT_EQ(*distinct.begin(), 0.00333404f);
    EXPECT_FLOAT_EQ(*distinct.rbegin(), 0.999439f);
    double sum = 0;
    for (float v : RandomTable) sum += v;
    EXPECT_NEAR(sum / 499, 0.5145, 0.0005);

    // The source steps before it reads: seed 0 gives entry 1 first, entry 498 after 498 draws, and
    // then wraps to entry 0.
    SeedRandom(0);
    for (int i = 1; i <= 498; ++i) ASSERT_EQ(NextRandom(), RandomTable[i]) << i;
    EXPECT_EQ(NextRandom(), RandomTable[0]);
    EXPECT_EQ(NextRandom(), RandomTable[1]);
    SeedRandom(497);
    EXPECT_EQ(NextRandom(), RandomTable[498]);
}

TEST_F(NoiseTest, TableIsTheRandomSourceLessAHalf) {
    ASSERT_NE(NoiseTable, nullptr);
    EXPECT_FLOAT_EQ(NoiseTable[0], RandomTable[1] - 0.5f);
    // The table repeats after 499 entries: index 499 reads random entry 500 % 499 = 1, the same as
    // index 0.
    EXPECT_EQ(NoiseTable[499], NoiseTable[0]);
    for (int i = 0; i < kNoiseTableSize; ++i) ASSERT_EQ(NoiseTable[i], static_cast<float>(RefTable(i))) << i;
    // Building again and freeing twice are harmless.
    EXPECT_NE(InitNoiseTables(), 0);
    FreeNoiseTables();
    FreeNoiseTables();
    EXPECT_EQ(NoiseTable, nullptr);
}

TEST_F(NoiseTest, NoiseMatchesTheLatticeFormula) {
    const float points[][3] = {
        {0, 0, 0},          {1, 2, 3},         {0.5f, 0.5f, 0.5f}, {-0.25f, 0.75f, 1.5f}, {12.3f, -4.56f, 7.89f},
        {-100.1f, 33.3f, -0.001f}, {1000.7f, 1000.2f, 999.9f}, {0.49f, 0.51f, 0.999f}, {-7, -8, -9},
    };
    for (const auto& p : points) {
        float n = Noise3(Vec3(p[0], p[1], p[2]));
        EXPECT_NEAR(n, RefNoise(p[0], p[1], p[2]), 1e-6) << p[0] << " " << p[1] << " " << p[2];
        // Blending with weights from 0 to 1 cannot leave the range of the table, whose entries lie
        // between about -0.4967 and 0.4994.
        EXPECT_GE(n, -0.5f);
        EXPECT_LT(n, 0.5f);
    }
}

TEST_F(NoiseTest, LatticeCornersAndEdges) {
    // Whole-numbered points give the corner value exactly.
    EXPECT_EQ(Noise3(Vec3(0, 0, 0)), NoiseTable[0]);
    // The cell (3, -2, 5) hashes to 176 + 185 + 47 = 408. All fractions are 0, so the other seven
    // corners have no weight and the match can be exact.
    int idx = RefHash(3, 199) + RefHash(-2, 249) + RefHash(5, 332);
    EXPECT_EQ(Noise3(Vec3(3, -2, 5)), NoiseTable[idx]);
    // floor(-0.25) = -1: the point lies between cells -1 and 0.
    double expected = RefNoise(-0.25, 0, 0);
    EXPECT_NEAR(Noise3(Vec3(-0.25f, 0, 0)), expected, 1e-6);
    // A fraction of exactly 0.5 weighs both corners alike.
    float a = NoiseTable[RefHash(0, 199) + RefHash(0, 249) + RefHash(0, 332)];
    // Only the x index differs from a, because y and z are whole and their upper corners weigh
    // nothing.
    float b = NoiseTable[RefHash(1, 199) + RefHash(0, 249) + RefHash(0, 332)];
    EXPECT_NEAR(Noise3(Vec3(0.5f, 0, 0)), (a + b) / 2, 1e-7);
    // Far and non-finite points stay inside the table.
    EXPECT_TRUE(std::isfinite(Noise3(Vec3(1e30f, -1e30f, 3e9f))));
    EXPECT_TRUE(std::isfinite(Noise3(Vec3(INFINITY, NAN, 0))));
}

TEST_F(NoiseTest, VectorNoiseAndTurbulence) {
    const Vec3 p(1.3f, -2.7f, 0.4f);
    Vec3 v;
    VectorNoise(p, &v);
    EXPECT_NEAR(v.x, RefNoise(1.3f, -2.7f, 0.4f), 1e-6);
    // The shifted coordinates are added in float, as the point under test is; double sums would
    // move the reference to a slightly different point at this size.
    EXPECT_NEAR(v.y, RefNoise(1.3f + 1000.0f, -2.7f + 1000.0f, 0.4f + 1000.0f), 1e-6);
    EXPECT_NEAR(v.z, RefNoise(1.3f - 1000.0f, -2.7f - 1000.0f, 0.4f - 1000.0f), 1e-6);
    // One octave whatever the sample size.
    for (float size : {0.01f, 1.0f, 50.0f}) {
        EXPECT_EQ(FractalNoise1(p, size), Noise3(p)) << size;
        Vec3 f;
        FractalNoise(p, &f, size);
        EXPECT_EQ(f, v) << size;
    }
}

}  // namespace
