/*
 * Checks the ray tracer's shading against values worked out by hand. The ray tests place spheres
 * in a TestScene, turn it into a render scene with BuildRenderScene, and then trace rays that
 * return a colour, the same colour without shadows, and a remaining transparency. TraceRay takes
 * no scene argument, so the built scene is shared state: it has to exist before a ray is traced
 * and is freed after the test. The other tests call single steps directly with hand-made input:
 * light direction and reach, refraction, the tiled shadow depth map, map projection and sampling,
 * and material evaluation at a hit.
 */
#include "render/shading.h"

#include <gtest/gtest.h>

#include <cmath>

#include "render/light.h"
#include "render_fixtures.h"

namespace {

bool Finite(const Vec3& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// Arguments come in the order blue, green, red because a colour vector holds blue in x, green in y
// and red in z. One ambiance value fills every channel; the remaining attributes keep their
// defaults.
SurfaceAttrValues Plain(float b, float g, float r, float ambiance) {
    SurfaceAttrValues v;
    v.blue = b, v.green = g, v.red = r;
    for (float& a : v.ambiance) a = ambiance;
    return v;
}

class ShadingTest : public ::testing::Test {
protected:
    // Runs even when an ASSERT leaves the test body early, so a built scene cannot leak into the
    // next test. The body's local TestScene is already destroyed by then.
    void TearDown() override { FreeRenderScene(); }
    RenderContext rc;
    Light sun;
    // The direction points from the scene toward the light and is normalized, so its dot product
    // with a unit normal is directly the cosine of the Lambert term. rc keeps a pointer to the
    // fixture's sun, which lives as long as rc does.
    void UseSun(const Vec3& toward) {
        sun.type = kLightSun;
        sun.direction = toward.Normalized();
        sun.colour = Vec3(1, 1, 1);
        rc.lights = &sun;
    }
};

TEST_F(ShadingTest, LitSphereMatchesLambertFormula) {
    TestScene scene;
    SceneSegment* s = scene.AddSphere(Vec3(0, 0, -10), 2);
    s->material = Plain(0.2f, 0.4f, 0.6f, 0.1f);
    ASSERT_EQ(BuildRenderScene(scene.figure, nullptr, nullptr), 0);
    rc.ambient = 0.3f;
    UseSun(Vec3(1, 1, 1));
    // The rays run parallel to -z, so x and y of the origin are also the offset of the hit from
    // the sphere's centre. The last origin gives a normal of about (0, -0.95, 0.31), which faces
    // away from the sun and leaves the ambient part alone.
    for (Vec3 o : {Vec3(0, 0, 0), Vec3(1, 1, 0), Vec3(-1.5f, 0.5f, 0), Vec3(0, -1.9f, 0)}) {
        Vec3 colour, unshadowed;
        float t = 1;
        RayHit hit;
        float d = TraceRay(&rc, 0, 1, o, Vec3(0, 0, -1), &colour, 1, &unshadowed, &t, &hit, 0);
        ASSERT_LT(d, kFarDistance);
        // Height of the hit above the centre of a sphere of radius 2; dividing the offset by the
        // radius gives the unit normal.
        float z = std::sqrt(4 - o.x * o.x - o.y * o.y);
        Vec3 n(o.x / 2, o.y / 2, z / 2);
        float nl = static_cast<float>(DotProduct(n, sun.direction));
        const float mat[3] = {0.2f, 0.4f, 0.6f};
        for (int k = 0; k < 3; ++k) {
            // Ambiance lifts the ambient light: 0.9 * 0.3 + 0.1 = 0.37. For the central ray the
            // cosine is 0.577, so blue comes to 0.37 * 0.2 + 0.577 * 0.2, about 0.19.
            float expect = ((1 - 0.1f) * 0.3f + 0.1f) * mat[k] + (nl > 0 ? nl * mat[k] : 0);
            EXPECT_NEAR(colour[k], expect, 1e-4) << o.x << "," << o.y << " channel " << k;
        }
        EXPECT_EQ(t, 0);  // opaque
    }
}

TEST_F(ShadingTest, ShadowRayBlockedBySecondObject) {
    TestScene scene;
    SceneSegment* floor = scene.AddSphere(Vec3(0, 0, -10), 2);
    floor->material = Plain(0.5f, 0.5f, 0.5f, 0);
    SceneSegment* blocker =
        scene.AddSphere(Vec3(0, 0, -4), 0.5f);  // between the eye-side point and the light
    blocker->material = Plain(0.5f, 0.5f, 0.5f, 0);
    blocker->flags1 = kSegCastsNoShadow;  // first: it casts none
    ASSERT_EQ(BuildRenderScene(scene.figure, nullptr, nullptr), 0);
    Light bulb;
    bulb.type = kLightBulb;
    bulb.position = Vec3(0, 0, 10);
    bulb.colour = Vec3(1, 1, 1);
    // Very large against the 18 units between the bulb and the hit, so that falloff with distance
    // stays within the tolerance below.
    bulb.intensity = 1e6f;
    rc.lights = &bulb;
    rc.renderFlags = kRenderShadows;
    // Look at the top of the floor sphere from the side, below the blocker's shadow line.
    const Vec3 origin(0, 0, -6), dir(0, 0, -1);  // starts past the blocker, hits the floor at z = -8
    // The shadow ray climbs the z axis from the hit at -8 to the bulb at 10 and meets the blocker
    // between -4.5 and -3.5. The scene is not rebuilt between passes, so the flag has to take
    // effect from the segment at trace time.
    for (bool casts : {false, true}) {
        blocker->flags1 = casts ? 0 : kSegCastsNoShadow;
        Vec3 colour, unshadowed;
        float t = 1;
        RayHit hit;
        ASSERT_LT(TraceRay(&rc, 0, 1, origin, dir, &colour, 1, &unshadowed, &t, &hit, 0), kFarDistance);
        // The unshadowed colour must be the same in both passes; the blocker may darken colour
        // alone.
        EXPECT_NEAR(unshadowed.x, 0.5f, 1e-4);  // N.L = 1, unattenuated
        EXPECT_NEAR(colour.x, casts ? 0.0f : 0.5f, 1e-4);
    }
}

TEST_F(ShadingTest, TraceRayDepthLimitMissAndBackgroundSegments) {
    TestScene scene;
    SceneSegment* s = scene.AddSphere(Vec3(0, 0, -10), 2);
    s->material = Plain(1, 1, 1, 1);
    ASSERT_EQ(BuildRenderScene(scene.figure, nullptr, nullptr), 0);
    rc.background = Vec3(0.1f, 0.2f, 0.3f);
    // Odd starting values show which outputs a call writes and which it leaves as they were.
    Vec3 colour(9, 9, 9), unshadowed(7, 7, 7);
    float t = 0.5f;
    RayHit hit;
    // Depth 20 is the limit: the call gives up before counting a ray, blackens colour and leaves
    // unshadowed untouched. Depth 19 still traces and finds the sphere.
    EXPECT_EQ(TraceRay(&rc, 20, 1, Vec3(), Vec3(0, 0, -1), &colour, 1, &unshadowed, &t, &hit, 0),
              kFarDistance);
    EXPECT_EQ(colour, Vec3());
    EXPECT_EQ(unshadowed, Vec3(7, 7, 7));
    EXPECT_EQ(rc.raysTraced, 0);
    EXPECT_LT(TraceRay(&rc, 19, 1, Vec3(), Vec3(0, 0, -1), &colour, 1, &unshadowed, &t, &hit, 0),
              kFarDistance);
    t = 1;
    EXPECT_EQ(TraceRay(&rc, 0, 1, Vec3(), Vec3(0, 0, 1), &colour, 1, &unshadowed, &t, &hit, 0), kFarDistance);
    EXPECT_EQ(unshadowed, rc.background);
    EXPECT_EQ(t, 1);
    // The ray still points at the sphere, but a segment with this flag must look like a miss: far
    // distance, background colour, and t raised from 0.25 back to 1.
    s->flags1 = kSegShownAsBackground;
    t = 0.25f;
    EXPECT_EQ(TraceRay(&rc, 0, 1, Vec3(), Vec3(0, 0, -1), &colour, 1, &unshadowed, &t, &hit, 0),
              kFarDistance);
    EXPECT_EQ(colour, rc.background);
    EXPECT_EQ(t, 1);
}

TEST_F(ShadingTest, TransparentSphereShowsWhatLiesBehindAndFogBlendsBothColours) {
    TestScene scene;
    SceneSegment* glass = scene.AddSphere(Vec3(0, 0, -10), 2);
    // Black glass adds no colour of its own, so whatever the ray brings back comes from the sphere
    // behind it.
    glass->material = Plain(0, 0, 0, 0);
    for (float& tr : glass->material.transparency) tr = 0.5f;
    SceneSegment* back = scene.AddSphere(Vec3(0, 0, -30), 4);
    // With ambiance 1 the ambient term is (1 - 1) * ambient + 1 = 1, so this sphere appears fully
    // white without a light.
    back->material = Plain(1, 1, 1, 1);
    ASSERT_EQ(BuildRenderScene(scene.figure, nullptr, nullptr), 0);
    rc.ambient = 1;
    Vec3 colour, unshadowed;
    float t = 1;
    RayHit hit;
    TraceRay(&rc, 0, 1, Vec3(), Vec3(0, 0, -1), &colour, 1, &unshadowed, &t, &hit, 0);
    // Through two surfaces of transparency 0.5 onto a white opaque surface.
    EXPECT_NEAR(colour.x, 0.25f, 1e-4);
    EXPECT_EQ(t, 0);
    rc.fogDistance = 100;
    rc.renderFlags = kRenderShadows;
    rc.background = Vec3(1, 0, 0);
    TraceRay(&rc, 0, 1, Vec3(), Vec3(0, 0, -1), &colour, 1, &unshadowed, &t, &hit, 0);
    EXPECT_NEAR(colour.x, unshadowed.x, 1e-5);  // no shadows: fog leaves the ratio at 1
    EXPECT_NEAR(colour.y, unshadowed.y, 1e-5);
    // The glass begins at z = -8, 8 units from the origin, so fog replaces the colour entirely and
    // the comparison can be exact.
    rc.fogDistance = 5;  // the hit lies beyond the fog distance
    TraceRay(&rc, 0, 1, Vec3(), Vec3(0, 0, -1), &colour, 1, &unshadowed, &t, &hit, 0);
    EXPECT_EQ(colour, rc.background);
}

TEST_F(ShadingTest, DegenerateInputGivesNoNaN) {
    TestScene scene;
    scene.AddSphere(Vec3(0, 0, -10), 0);  // zero size
    SceneSegment* s = scene.AddSphere(Vec3(0, 0, -20), 2);
    s->material = Plain(1, 1, 1, 0);
    ASSERT_EQ(BuildRenderScene(scene.figure, nullptr, nullptr), 0);
    Light bulb;
    bulb.type = kLightBulb;
    bulb.position = Vec3(0, 0, -20);  // inside the sphere
    bulb.colour = Vec3(1, 1, 1);
    bulb.intensity = 100;
    Light klieg;
    klieg.type = kLightKlieg;
    klieg.position = Vec3(0, 0, 0);
    klieg.direction = Vec3(0, 0, 1);
    klieg.beamLength = 0;  // no length
    klieg.colour = Vec3(1, 1, 1);
    // Lights form a linked list through next, so one trace passes through both awkward lights.
    bulb.next = &klieg;
    rc.lights = &bulb;
    rc.renderFlags = kRenderShadows | kRenderReflections;
    // In turn: a central hit, a miss, a direction of zero length, and a grazing ray that passes
    // about 1.99 units from the centre of the sphere of radius 2. The checks ask for finite
    // results, not particular colours.
    for (Vec3 d : {Vec3(0, 0, -1), Vec3(1, 0, 0), Vec3(0, 0, 0), Vec3(0.1f, 0, -1).Normalized()}) {
        Vec3 colour, unshadowed;
        float t = 1;
        RayHit hit;
        float dist = TraceRay(&rc, 0, 1, Vec3(), d, &colour, 1, &unshadowed, &t, &hit, 0);
        EXPECT_TRUE(std::isfinite(dist));
        EXPECT_TRUE(Finite(colour));
        EXPECT_TRUE(Finite(unshadowed));
        EXPECT_TRUE(std::isfinite(t));
    }
}

TEST(LightToward, Table) {
    Light l;
    l.position = Vec3(0, 0, 10);
    l.direction = Vec3(0, 0, 1);  // from the scene toward the light
    l.beamRadius = 2;
    l.beamLength = 100;
    struct Case {
        // A light kind, to which kLightNoShadowOffset may be added; the sum must give the same
        // reach and value as the plain kind.
        std::int16_t type;
        Vec3 point;
        int reaches;
        // The meaning depends on the kind. Bulb and spot give the distance to the light, while a
        // Klieg light gives the position across its beam, from 0 on the axis to 1 at the rim.
        float value;
    } cases[] = {
        {kLightSun, {5, 5, 5}, 1, -1},
        {kLightBulb, {0, 0, 7}, 1, 3},
        {kLightSpot, {1.5f, 0, 0}, 1, std::sqrt(100 + 2.25f)},
        {kLightSpot, {2.5f, 0, 0}, 0, 0},
        {kLightKlieg, {0, 0, 9.9f}, 1, 0},  // on the axis: full light
        {kLightKlieg, {0, 0, 20}, 0, 0},    // behind the light
        {kLightKlieg + kLightNoShadowOffset, {0, 0, 9.9f}, 1, 0},
        {kLightKlieg, {0, 0, 0}, 0, 0},  // the cone has narrowed to nothing 10 units out
    };
    for (const Case& c : cases) {
        l.type = c.type;
        Vec3 toward;
        // This preset equals the value expected for the sun, so that row passes whether
        // LightToward writes -1 or leaves value alone.
        float value = -1;
        ASSERT_EQ(LightToward(l, c.point, &toward, &value), c.reaches) << c.type;
        if (c.reaches) {
            EXPECT_NEAR(value, c.value, 1e-4) << c.type;
        }
    }
    // The Klieg rim: the radius narrows from 2 by (640 - 2) / 100 per unit; at the rim value 1.
    l.type = kLightKlieg;
    // So close to the light the beam has hardly narrowed: r = 2 - 0.00638 = 1.99362. The sample
    // lies at 0.999 of that, just inside the rim, where the light still reaches. At this rate the
    // radius runs out after about 0.31 units.
    float a = 0.001f;
    float r = 2 - 638 * a / 100;
    Vec3 toward;
    float value;
    ASSERT_EQ(LightToward(l, Vec3(r * 0.999f, 0, 10 - a), &toward, &value), 1);
    EXPECT_NEAR(value, 1, 2e-3);
}

TEST(Refract, Table) {
    Vec3 out;
    Vec3 in = Vec3(1, -1, 0).Normalized();
    Vec3 n(0, 1, 0);
    // Cosine of the angle of incidence, positive because the normal faces against the incoming
    // ray; here 0.7071.
    float c = -static_cast<float>(DotProduct(in, n));
    EXPECT_EQ(Refract(1.0f, in, n, &out, c), 1);
    EXPECT_EQ(out, in);
    ASSERT_EQ(Refract(1 / 1.5f, in, n, &out, c), 1);
    // Snell: sin(out) = sin(in) / 1.5.
    EXPECT_NEAR(out.x, std::sin(std::acos(c)) / 1.5f, 1e-5);
    // 1.5 * 0.7071 = 1.06 exceeds 1, so no refracted angle exists. The call returns 0 but still
    // fills out with the mirrored direction, its y turned upward.
    EXPECT_EQ(Refract(1.5f, in, n, &out, c), 0);  // total internal reflection
    EXPECT_NEAR(out.y, -in.y, 1e-6);
}

// A cell goes from empty to tentative on the first write and to confirmed on the second. Depths
// are negative, so the larger value is the nearer one; once confirmed, a cell accepts nearer
// depths and refuses farther ones.
TEST(DepthTiles, CellStatesAndShadowTest) {
    Light light;
    DepthTileMap& m = light.shadowMap;
    EXPECT_EQ(InitDepthTiles(&m, 0), 0);  // a beam of no width has no map
    ASSERT_EQ(InitDepthTiles(&m, 128), 1);
    EXPECT_EQ(ReadDepth(&m, 5, 5), kEmptyDepth);
    EXPECT_EQ(WriteDepthTile(&m, 5, 5, -5), 1);
    EXPECT_EQ(ReadDepth(&m, 5, 5), kEmptyDepth);  // tentative
    EXPECT_EQ(WriteDepthTile(&m, 5, 5, -3), 1);
    EXPECT_EQ(ReadDepth(&m, 5, 5), -3);  // confirmed: the nearer
    EXPECT_EQ(WriteDepthTile(&m, 5, 5, -2), 1);
    EXPECT_EQ(ReadDepth(&m, 5, 5), -2);
    EXPECT_EQ(WriteDepthTile(&m, 5, 5, -4), 0);
    EXPECT_EQ(ReadDepth(&m, 5, 5), -2);
    // Valid pixels for a beam of 128 run from 0 to 255. Outside them a read yields this large
    // positive number instead of the empty marker.
    EXPECT_EQ(ReadDepth(&m, -1, 0), 1e8f);
    EXPECT_EQ(ReadDepth(&m, 256, 0), 1e8f);
    // All writes went to one pixel, so one tile exists; the reads off the map added none.
    EXPECT_EQ(CountDepthTiles(&m), 1);
    // Map pixel (5, 5) is view point ((5 - 128), (128 - 5)) at scale 1.
    EXPECT_EQ(IsInShadow(&m, Vec3(-122.5f, 122.5f, -4.9f)), 0);
    EXPECT_EQ(IsInShadow(&m, Vec3(-122.5f, 122.5f, -5.0f)), 1);
    EXPECT_EQ(IsInShadow(&m, Vec3(500, 0, -50)), 0);  // off the map
}

TEST(DepthTiles, OnlyAClosedBodyShadows) {
    Light light;
    DepthTileMap& m = light.shadowMap;
    ASSERT_EQ(InitDepthTiles(&m, 128), 1);
    const Vec3 front[4] = {{-4, -4, -10}, {4, -4, -10}, {4, 4, -10}, {-4, 4, -10}};
    RasterizeShadowQuad(&m, front[0], front[1], front[2], front[3]);
    EXPECT_EQ(IsInShadow(&m, Vec3(0, 0, -20)), 0);  // one surface: tentative only
    const Vec3 back[4] = {{-4, -4, -12}, {4, -4, -12}, {4, 4, -12}, {-4, 4, -12}};
    RasterizeShadowQuad(&m, back[0], back[1], back[2], back[3]);
    EXPECT_EQ(IsInShadow(&m, Vec3(0, 0, -20)), 1);
    // The second surface confirms the cells although it is farther away, and the nearer depth of
    // the two is kept.
    EXPECT_EQ(ReadDepth(&m, 128, 128), -10);
    EXPECT_EQ(IsInShadow(&m, Vec3(10, 10, -20)), 0);  // beside the body
    // A quad wholly nearer than -1, or off the map, draws nothing.
    const Vec3 nearQ[4] = {{20, 20, -0.5f}, {30, 20, -0.5f}, {30, 30, -0.5f}, {20, 30, -0.5f}};
    int tiles = CountDepthTiles(&m);
    RasterizeShadowQuad(&m, nearQ[0], nearQ[1], nearQ[2], nearQ[3]);
    const Vec3 off[4] = {{200, 0, -5}, {210, 0, -5}, {210, 5, -5}, {200, 5, -5}};
    RasterizeShadowQuad(&m, off[0], off[1], off[2], off[3]);
    EXPECT_EQ(CountDepthTiles(&m), tiles);
    // The pixels run from 124 to 132 each way and cross the tile border at 128, giving two tiles
    // across and two down.
    EXPECT_EQ(tiles, 4);  // 9 x 9 pixels around the centre touch four 8 x 8 tiles
}

}  // namespace

namespace {

// A 2 x 2 four-channel picture: pixel bytes red, green, blue, alpha.
Image SmallImage(const std::uint8_t px[4][4], int channels = 4) {
    Image img;
    img.width = 2;
    img.height = 2;
    img.channels = static_cast<std::uint8_t>(channels);
    img.flags = kImagePlainRows;
    // Each channel of each picture line has its own row of two bytes, at y * channels + c. With
    // four channels, the alpha of the second line is rows[7], holding px[2][3] and px[3][3].
    img.rows.resize(2 * channels);
    for (int y = 0; y < 2; ++y)
        for (int c = 0; c < channels; ++c) img.rows[y * channels + c] = {px[y * 2][c], px[y * 2 + 1][c]};
    return img;
}

TEST(MapProjections, PlanarCylindricalSpherical) {
    // The box counts both ends, so it is 9 - 0 + 1 = 10 wide, and u is (x + 1) / 10: x = 0 gives
    // 0.1, x = 4 gives 0.5, and x = -3 gives -0.2, which wraps to 0.8.
    const Vec3 lo(0, 0, 0), hi(9, 9, 9);
    struct Case {
        Vec3 p;
        int rh, rv;
        float u, v;
    } planar[] = {
        {{0, 0, 0}, 1, 1, 0.1f, 0},
        {{4, 5, 0}, 1, 1, 0.5f, 0.5f},
        {{4, 5, 0}, 2, 2, 0, 0},          // repeats: the fraction of 1.0
        {{-3, -5, 0}, 1, 1, 0.8f, 0.5f},  // outside the box: the fraction wraps
    };
    for (const Case& c : planar) {
        MapCoordinates m = ProjectPlanar(c.p, lo, hi, c.rh, c.rv);
        EXPECT_NEAR(m.u, c.u, 1e-5) << c.p.x;
        EXPECT_NEAR(m.v, c.v, 1e-5) << c.p.x;
    }
    // Around the vertical axis: a quarter turn from the reference axis is a quarter of u,
    // twice round with two repeats; straight up has no angle and no NaN.
    MapCoordinates a = ProjectSpherical(Vec3(0, 0, -1), false, 1, 1);
    EXPECT_NEAR(a.u, 0.25f, 1e-5);
    EXPECT_NEAR(a.v, 0.5f, 1e-5);
    MapCoordinates b = ProjectSpherical(Vec3(0, 0, -1), false, 2, 1);
    EXPECT_NEAR(b.u, 0.5f, 1e-5);
    // With x and z both zero the angle around the axis is undefined, so u need only be finite. v
    // is 0 here and 0.5 at the horizon.
    MapCoordinates up = ProjectSpherical(Vec3(0, 1, 0), false, 1, 1);
    EXPECT_TRUE(std::isfinite(up.u) && std::isfinite(up.v));
    EXPECT_NEAR(up.v, 0, 1e-6);
    MapCoordinates cyl = ProjectCylindrical(Vec3(0, 4, -1), lo, hi, 1, 1);
    EXPECT_NEAR(cyl.u, 0.25f, 1e-5);
    EXPECT_NEAR(cyl.v, 0.5f, 1e-5);
}

TEST(MapProjections, SampleImageMapTable) {
    const std::uint8_t px[4][4] = {{255, 0, 0, 255}, {0, 255, 0, 64}, {0, 0, 255, 255}, {10, 20, 30, 0}};
    Image img = SmallImage(px);
    Vec3 c;
    float a;
    EXPECT_EQ(SampleImageMap(img, 2, 0, &c, &a), 0);
    EXPECT_EQ(SampleImageMap(img, 0, -1, &c, &a), 0);
    ASSERT_EQ(SampleImageMap(img, 0, 0, &c, &a), 1);
    EXPECT_EQ(c, Vec3(0, 0, 1));  // red is the third component
    EXPECT_EQ(a, 1);
    ASSERT_EQ(SampleImageMap(img, 1, 0, &c, &a), 1);
    EXPECT_NEAR(a, 64 / 255.0f, 1e-6);
    ASSERT_EQ(SampleImageMapFiltered(img, 0, 0, &c, &a, 2.0f), 1);  // mean of the 2 x 2 block
    EXPECT_NEAR(c.z, (255 + 10) / 255.0f / 4, 1e-5);
    img = SmallImage(px, 3);
    // The key is written with blue in the highest byte. Pixel (0, 1) is pure blue, so sampling
    // returns 0 and must leave the caller's colour unwritten.
    img.keyColor = 0xFF0000;  // blue is the key colour of a three-channel picture
    Vec3 keep(7, 7, 7);
    EXPECT_EQ(SampleImageMap(img, 0, 1, &keep, &a), 0);
    EXPECT_EQ(keep, Vec3(7, 7, 7));
}

TEST(Materials, CookieCutMapSetsTransparency) {
    // Alpha 255 at the left, 64 at the right.
    const std::uint8_t px[4][4] = {
        {255, 255, 255, 255}, {255, 255, 255, 64}, {255, 255, 255, 255}, {255, 255, 255, 64}};
    Image img = SmallImage(px);
    TestScene scene;
    SceneSegment* s = scene.AddSphere(Vec3(), 1);
    s->modelMin = Vec3(0, 0, 0);
    s->modelMax = Vec3(1, 1, 1);
    s->material.red = 0.5f;
    MapItem cookie;
    // This kind of map turns alpha into transparency as 1 - alpha and reports a cut through bit
    // 0x20 of flags. With a picture two pixels wide, u = 0.25 falls in the left column and u =
    // 0.75 in the right.
    cookie.kind = kMapCookieCut;
    cookie.image = &img;
    s->maps.push_back(cookie);
    struct Case {
        Vec3 point;
        float transparency;
        bool cut;
    } cases[] = {
        {{-0.5f, 0.5f, 0}, 0, false},              // u = 0.25: alpha 1 keeps the attributes' value
        {{0.5f, 0.5f, 0}, 1 - 64 / 255.0f, true},  // u = 0.75: alpha 0.25
    };
    for (const Case& c : cases) {
        RayHit hit;
        hit.point = c.point;
        hit.sceneObject = s;
        SurfaceAttrValues v;
        // Reset for each case so that a bit set by an earlier one cannot pass for a new cut.
        std::uint8_t flags = 0;
        Vec3 n(0, 0, 1);
        EvaluateMaterialAtHit(nullptr, &v, Vec3(0, 0, -1), &n, hit, 0, &flags);
        EXPECT_NEAR(v.transparency[0], c.transparency, 1e-5) << c.point.x;
        EXPECT_EQ((flags & 0x20) != 0, c.cut);
    }
    // An image the map does not cover: the surface vanishes there.
    cookie.image = nullptr;
    // The segment's list holds its own copy of the item, so clearing the image in cookie has no
    // effect until it is stored again.
    s->maps[0] = cookie;
    RayHit hit;
    hit.sceneObject = s;
    SurfaceAttrValues v;
    std::uint8_t flags = 0;
    Vec3 n(0, 0, 1);
    EvaluateMaterialAtHit(nullptr, &v, Vec3(0, 0, -1), &n, hit, 0, &flags);
    EXPECT_EQ(v.transparency[0], 1);
    EXPECT_TRUE(flags & 0x20);
}

TEST(Materials, BumpMapTiltsTheNormalAndPlainColouredPatches) {
    // Blue rises to the right: a ramp; a flat picture leaves the normal alone.
    const std::uint8_t ramp[4][4] = {{0, 0, 0, 255}, {0, 0, 200, 255}, {0, 0, 0, 255}, {0, 0, 200, 255}};
    const std::uint8_t flat[4][4] = {{0, 0, 90, 255}, {0, 0, 90, 255}, {0, 0, 90, 255}, {0, 0, 90, 255}};
    TestScene scene;
    SceneSegment* s = scene.AddSphere(Vec3(), 1);
    s->modelMin = Vec3(0, 0, 0);
    s->modelMax = Vec3(1, 1, 1);
    for (bool sloped : {true, false}) {
        Image img = SmallImage(sloped ? ramp : flat);
        MapItem bump;
        bump.kind = kMapBump;
        bump.image = &img;
        // Replaced on each pass because the item points at that pass's own img.
        s->maps = {bump};
        RayHit hit;
        hit.point = Vec3(0.5f, 0.5f, 0);  // u = 0.75: the right column
        hit.sceneObject = s;
        SurfaceAttrValues v;
        std::uint8_t flags = 0;
        Vec3 n(0, 0, 1);
        EvaluateMaterialAtHit(nullptr, &v, Vec3(0, 0, -1), &n, hit, 0, &flags);
        if (sloped) {
            // Less blue to the left: the normal leans along +x by the difference.
            EXPECT_NEAR(n.x, (200 / 255.0f) / std::sqrt(1 + (200 / 255.0f) * (200 / 255.0f)), 1e-4);
            // Both picture lines are equal, so there is no slope from top to bottom and y stays
            // exactly 0.
            EXPECT_EQ(n.y, 0);
            EXPECT_NEAR(DotProduct(n, n), 1, 1e-5);
        } else {
            EXPECT_EQ(n, Vec3(0, 0, 1));
        }
    }
    // A patch with a plain colour shows that colour.
    PatchFixture quad = PatchFixture::Flat(Vec3(-1, -1, -5), 2);
    const float red[3] = {1, 0, 0};
    quad.patch.flags |= PATCH_PLAIN_COLOR;
    // The patch refers to this array, which must outlive the evaluation below. Its order is red
    // first, unlike the colour vectors.
    quad.patch.color = red;
    TestScene patches;
    // The segment is given blue so that the checks can tell the patch's colour from the segment's
    // material.
    patches.AddPatches({&quad.patch})->material.blue = 1;
    ASSERT_EQ(BuildRenderScene(patches.figure, nullptr, nullptr), 0);
    RayContext ctx;
    RayHit hit;
    ASSERT_EQ(IntersectRenderScene(&ctx, Vec3(), Vec3(0, 0, -1), &hit, kFarDistance), 1);
    SurfaceAttrValues v;
    std::uint8_t flags = 0;
    Vec3 n(0, 0, 1);
    EvaluateMaterialAtHit(nullptr, &v, Vec3(0, 0, -1), &n, hit, 0, &flags);
    EXPECT_EQ(v.red, 1);
    EXPECT_EQ(v.blue, 0);
    // This test does not use the ShadingTest fixture, so it has to release the shared scene
    // itself.
    FreeRenderScene();
}

TEST_F(ShadingTest, ShadowRaysThroughTransparentSurfaces) {
    TestScene scene;
    SceneSegment* floor = scene.AddSphere(Vec3(0, 0, -10), 2);
    floor->material = Plain(1, 1, 1, 0);
    SceneSegment* pane = scene.AddSphere(Vec3(0, 0, 10), 1);  // between the floor and the light
    pane->material = Plain(0, 0, 0, 0);
    ASSERT_EQ(BuildRenderScene(scene.figure, nullptr, nullptr), 0);
    UseSun(Vec3(0, 0, 1));
    rc.renderFlags = kRenderShadows;
    RayHit start;
    // The pane lies behind this ray's origin, so the hit is on the floor sphere at z = -8. The
    // shadow ray starts there, runs along +z and crosses the pane at z = 9 and z = 11.
    ASSERT_EQ(IntersectRenderScene(&rc.ray, Vec3(), Vec3(0, 0, -1), &start, kFarDistance), 1);
    struct Case {
        float transparency;
        float expect;
    } cases[] = {
        {0.005f, 0},  // at the limit the channel is blocked
        {0.25f, std::min(1.0f, (0.5f * 0.25f * 2) * (0.5f * 0.25f * 2))},  // two surfaces, head-on: f = 2
        {1.0f, 1.0f},                                                      // clamped at 1
    };
    for (const Case& c : cases) {
        // Set after the scene was built, so the shadow ray must read the transparency from the
        // segment. Each surface passes 0.5 * transparency * f, which for 0.25 is 0.25, and two of
        // them let 0.0625 through.
        for (float& t : pane->material.transparency) t = c.transparency;
        Vec3 T;
        int lit = TraceShadowRay(&rc, sun.direction, start, kFarDistance, &T);
        EXPECT_NEAR(T.x, c.expect, 1e-4) << c.transparency;
        // The return value says whether noticeable light arrives, while T carries the amount for
        // each channel.
        EXPECT_EQ(lit, c.expect > 0.005f ? 1 : 0);
    }
}

}  // namespace
