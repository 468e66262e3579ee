// Wave sources, patch material records and the material sources at a hit: background
// coordinates, picture sequences, maps glued on patches, wave normals, material lists.
#include "render/material_sources.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "foundation/windows/sequence_frame.h"
#include "imaging/image_cache.h"
#include "imaging/targa.h"
#include "materials/material_list.h"
#include "materials/procedural_attributes.h"
#include "materials/procedural_textures.h"
#include "model/patch/color_map.h"
#include "model/patch/decal.h"
#include "model/patch/patch.h"
#include "render/blobby.h"
#include "render/patch_material.h"
#include "render/shading.h"
#include "render/wave_sources.h"
#include "render_fixtures.h"
#include "render/tests/glued_picture.h"
#include "testing/temp_dir.h"

namespace {

WaveSource Source(float wavelength, float amplitude = 1, float decay = 1, float phase = 0, float period = 0) {
    WaveSource s;
    s.wavelength = wavelength;
    s.amplitude = amplitude;
    s.decay = decay;
    s.phase = phase;
    s.period = period;
    return s;
}

TEST(WaveSources, TriangleWaveAlongTheRayFromTheCentre) {
    struct Case {
        WaveSource source;
        Vec3 point;
        float time;
        Vec3 expect;
    } cases[] = {
        {Source(0), {1, 0, 0}, 1, {0, 0, 0}},           // wavelength 0: off
        {Source(-0.0f), {1, 0, 0}, 1, {0, 0, 0}},       // of either sign
        {Source(1), {0, 0, 0}, 1, {0, 0, 0}},           // at the centre
        {Source(1), {0.25f, 0, 0}, 1, {0.25f, 0, 0}},   // rising
        {Source(1), {0, 0.75f, 0}, 1, {0, 0.25f, 0}},   // folded past the half
        {Source(1), {0, 0, 1.25f}, 1, {0, 0, -0.25f}},  // the second wavelength turns round
        {Source(1), {0.5f, 0, 0}, 1, {0.5f, 0, 0}},     // exactly a half is not folded
        {Source(2, 3), {1, 0, 0}, 1, {1.5f, 0, 0}},     // amplitude x fraction
        {Source(1, 1, 0.5f), {0.25f, 0, 0}, 1, {0.25f * std::pow(0.5f, 0.25f), 0, 0}},  // decay
        {Source(1, 1, 1, 0.5f), {0.75f, 0, 0}, 1, {0.25f, 0, 0}},                       // phase
        {Source(1, 1, 1, 0, 4), {0.25f, 0, 0}, 1, {0.25f, 0, 0}},   // time 1: no shift yet
        {Source(1, 1, 1, 0, 4), {0.25f, 0, 0}, 2, {-0.25f, 0, 0}},  // shifted by half a wave
        // A large phase gives a negative fraction: it is never folded (kept as the wave is).
        {Source(1, 1, 1, 3.0f), {0.25f, 0, 0}, 1, {-0.75f, 0, 0}},
    };
    for (const Case& c : cases) {
        Vec3 out(9, 9, 9);
        WaveAt(c.source, c.point, &out, c.time);
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(out[k], c.expect[k], 1e-5) << c.point.x << c.point.y << c.point.z;
    }
    // A standing pattern does not move with time.
    Vec3 a, b;
    WaveAt(Source(1, 1, 1, 0, 0), Vec3(0.3f, 0, 0), &a, 1);
    WaveAt(Source(1, 1, 1, 0, 0), Vec3(0.3f, 0, 0), &b, 37);
    EXPECT_EQ(a, b);
}

TEST(WaveSources, SumValueAndTurbulence) {
    // Two opposite sources cancel: the sum is (1, small, small) and its value follows.
    WaveSource left = Source(1), right = Source(1);
    left.centre = Vec3(-1, 0, 0);
    right.centre = Vec3(1, 0, 0);
    left.next = &right;
    Vec3 sum;
    WaveSum(&left, Vec3(0, 0, 0), &sum, 1);
    EXPECT_EQ(sum, Vec3(1, 0, 0));
    EXPECT_NEAR(WaveValue(&left, Vec3(), 1), (1 + 1.732051) * 0.28867510252296263, 1e-6);
    // One source: the sum is the unit direction from the centre.
    WaveSum(&right, Vec3(1, 0.25f, 0), &sum, 1);
    EXPECT_NEAR(sum.y, 1, 1e-6);
    for (Vec3 p : {Vec3(0.1f, 0.2f, 0.3f), Vec3(-4, 2, 7), Vec3(100, -3, 0.5f)}) {
        float v = WaveValue(&left, p, 1);
        EXPECT_GE(v, 0);
        EXPECT_LE(v, 1);
        float expect = 0;
        for (float s = 1; s <= 32; s *= 2) expect += WaveValue(&left, p * s, 1) / (2 * s);
        EXPECT_FLOAT_EQ(TurbulenceNoise(&left, p, 1), expect);
    }
    EXPECT_NEAR(TurbulenceNoise(nullptr, Vec3(1, 2, 3), 1), 63 / 64.0f * (1 + 1.732051) * 0.28867510252296263,
                1e-5);
}

TEST(WaveSources, InstalledAsTheTexturesTurbulence) {
    // A type-20 texture's key lines are wave sources; with the stand-in their turbulence is 0.
    const float key[8] = {0, 0, 0, 2, 1, 1, 0, 0};
    WaveSource s = WaveSourceFromKey(key);
    EXPECT_EQ(s.wavelength, 2);
    EXPECT_EQ(s.amplitude, 1);
    InstallWaveTurbulence();
    std::vector<const float*> keys = {key};
    std::vector<WaveSource> list = WaveSourcesFromKeys(keys);
    EXPECT_FLOAT_EQ(TurbulenceNoise(&list[0], Vec3(0.3f, 0.1f, 0), 1),
                    TurbulenceNoise(&s, Vec3(0.3f, 0.1f, 0), 1));
    SetTurbulenceNoise(nullptr);
}

// A patch whose colour-map record names a material evaluates that material alone, with
// the weight 1.0 of a new reference; a plain colour or a patch without a record has none.
TEST(PatchMaterials, AMaterialRecordGivesTheRenderersItsMaterial) {
    BasicAttribute* material = BasicAttribute::CreatePlain(String("red"));
    ASSERT_NE(material, nullptr);
    MaterialListNode* node = AppendMaterialNode(material);
    ASSERT_NE(node, nullptr);
    ColorMapNode record;
    record.rgb[0] = -1.0f;  // a material record
    record.material = node;
    record.entries.push_back(ColorMapEntry{0, {1, 2, 3, 4}});
    ColorMapNode plain;
    plain.rgb[0] = 0.5f;
    plain.entries.push_back(ColorMapEntry{0, {5, 6, 7, 8}});
    record.next = &plain;
    Patch patch{};
    const std::uint32_t corners[4] = {2, 3, 4, 1};
    std::copy(corners, corners + 4, patch.cornerIds);
    ASSERT_EQ(ColourFoundPatch(&patch, &record), &record);
    EXPECT_EQ(patch.flags & PATCH_PLAIN_COLOR, 0);
    AttrRef storage;
    const AttrRef* list = PatchMaterialList(patch, &storage);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->material->attribute, material);
    EXPECT_EQ(list->weight, 1.0f);
    EXPECT_EQ(list->next, nullptr);

    Patch coloured{};
    const std::uint32_t other[4] = {8, 7, 6, 5};
    std::copy(other, other + 4, coloured.cornerIds);
    ASSERT_EQ(ColourFoundPatch(&coloured, &record), &plain);
    EXPECT_EQ(coloured.color, plain.rgb);
    EXPECT_EQ(PatchMaterialList(coloured, &storage), nullptr);
    Patch bare{};
    EXPECT_EQ(PatchMaterialList(bare, &storage), nullptr);
    record.next = nullptr;
    ClearMaterialList();
}

TEST(BackgroundPicture, PixelPositionAcrossTheBackground) {
    RenderContext rc;
    EXPECT_EQ(GetBackgroundU(rc), -1.0f);
    EXPECT_EQ(GetBackgroundV(rc), -1.0f);
    BackgroundPlacement placement;
    rc.backdrop = &placement;  // width 0: none
    EXPECT_EQ(GetBackgroundU(rc), -1.0f);
    placement = {10, 20, 100, 50};
    rc.pictureWidth = 321;  // halves are whole numbers: 160
    rc.pictureHeight = 241;
    rc.pixelX = -40;
    rc.pixelY = 5;
    EXPECT_FLOAT_EQ(GetBackgroundU(rc), (160 - 40 - 10) / 100.0f);
    EXPECT_FLOAT_EQ(GetBackgroundV(rc), (120 + 5 - 20) / 50.0f);
}

// Writes a 2 x 2 24-bit picture of one colour (red, green, blue).
void WritePicture(const std::string& path, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    int h = TgaCreateFile(path, 2, 2, 24, true);
    ASSERT_GE(h, 0);
    std::uint8_t row[8] = {b, g, r, 255, b, g, r, 255};
    for (int y = 0; y < 2; ++y) ASSERT_EQ(TgaWriteRow(h, 2, 24, row), 1);
    ASSERT_EQ(TgaClose(h, nullptr, 1, 24, 0, 1), 1);
}

TEST(ImageSequences, TheFrameChoosesThePicture) {
    TempDir dir;
    const std::string base = dir.File("wave0001.tga");
    WritePicture(dir.File("wave0001.tga"), 255, 0, 0);
    WritePicture(dir.File("wave0002.tga"), 0, 255, 0);
    WritePicture(dir.File("wave0003.tga"), 0, 0, 255);
    Image* first = GetImage(base, 1, 0);
    ASSERT_NE(first, nullptr);
    // Pictures 1 to 3 one frame each from scene frame 1, then the last one holds.
    const std::int16_t sequence[6] = {0, 1, 3, 1, 1, kSequenceHold};
    struct Case {
        int frame;
        Vec3 colour;
    } cases[] = {{1, {0, 0, 1}}, {2, {0, 1, 0}}, {3, {1, 0, 0}}, {9, {1, 0, 0}}, {2, {0, 1, 0}}};
    for (const Case& c : cases) {
        Vec3 colour;
        float alpha;
        ASSERT_EQ(SampleImageMap(*first, 1, 1, &colour, &alpha, c.frame, sequence), 1) << c.frame;
        EXPECT_EQ(colour, c.colour) << c.frame;
    }
    // A sample one pixel right of the last column touches nothing.
    Vec3 colour;
    float alpha;
    EXPECT_EQ(SampleImageMap(*first, 2, 0, &colour, &alpha, 2, sequence), 0);
    // A single picture is never loaded again.
    WritePicture(dir.File("plain.tga"), 9, 9, 9);
    Image* plain = GetImage(dir.File("plain.tga"), 0, 0);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(SequencePicture(plain->fileName, plain, 5, sequence), plain);
    FreeAllImages();
}

// A flat patch at z = -5 whose glued picture covers it once: (u, v) -> pixel (u, v) x 2.
struct GluedQuad {
    PatchFixture quad = PatchFixture::Flat(Vec3(-1, -1, -5), 2);
    GluedPicture glued;

    explicit GluedQuad(std::uint8_t kind, float amount) : glued(kind, amount) { quad.patch.mapItems = &glued.item; }
};

TEST(Materials, MapsGluedOnThePatchColourItWhereTheyLie) {
    struct Case {
        float x, y;
        Vec3 colour;
    } cases[] = {
        {-0.5f, -0.5f, {0, 0, 1}},  // u, v = 0.25: picture pixel (0, 0), red
        {0.5f, -0.5f, {0, 1, 0}},   // pixel (1, 0), green
        {-0.5f, 0.5f, {1, 0, 0}},   // pixel (0, 1), blue
    };
    GluedQuad glued(kMapColor, 1.0f);
    TestScene scene;
    scene.AddPatches({&glued.quad.patch})->material.red = 0.3f;
    ASSERT_EQ(BuildRenderScene(scene.figure, nullptr, nullptr), 0);
    for (const Case& c : cases) {
        RayContext ctx;
        RayHit hit;
        ASSERT_EQ(IntersectRenderScene(&ctx, Vec3(c.x, c.y, 0), Vec3(0, 0, -1), &hit, kFarDistance), 1);
        SurfaceAttrValues v;
        std::uint8_t flags = 0;
        Vec3 n(0, 0, 1);
        EvaluateMaterialAtHit(nullptr, &v, Vec3(0, 0, -1), &n, hit, 0, &flags);
        EXPECT_NEAR(v.blue, c.colour.x, 1e-5) << c.x << "," << c.y;
        EXPECT_NEAR(v.green, c.colour.y, 1e-5);
        EXPECT_NEAR(v.red, c.colour.z, 1e-5);
    }
    FreeRenderScene();
    // A glued cookie-cut: the corner of alpha 64 lets 1 - 64/255 through.
    GluedQuad cookie(kMapCookieCut, 1.0f);
    TestScene second;
    second.AddPatches({&cookie.quad.patch});
    ASSERT_EQ(BuildRenderScene(second.figure, nullptr, nullptr), 0);
    RayContext ctx;
    RayHit hit;
    ASSERT_EQ(IntersectRenderScene(&ctx, Vec3(0.5f, 0.5f, 0), Vec3(0, 0, -1), &hit, kFarDistance), 1);
    SurfaceAttrValues v;
    std::uint8_t flags = 0;
    Vec3 n(0, 0, 1);
    EvaluateMaterialAtHit(nullptr, &v, Vec3(0, 0, -1), &n, hit, 0, &flags);
    EXPECT_NEAR(v.transparency[1], 1 - 64 / 255.0f, 1e-5);
    EXPECT_TRUE(flags & 0x20);
    FreeRenderScene();
}

// A picture glued on a patch holds its record of the image cache, as a surface-map file read
// leaves it. The file changed on disk shows once the scene lets go of its pictures, through
// the same record, and not before; a drawing under way keeps the pixels it reads until it
// ends.
TEST(Materials, AGluedPictureShowsItsFileAnewOnceTheScenesPicturesGo) {
    TempDir dir;
    const std::string file = dir.File("glued.tga");
    WritePicture(file, 255, 0, 0);
    GluedQuad glued(kMapColor, 1.0f);
    Image* const record = GetImage(file, 0, kLoadHeaderOnly | kLoadKeyColor);
    ASSERT_NE(record, nullptr);
    glued.glued.decal.image = record;
    TestScene scene;
    scene.AddPatches({&glued.quad.patch});
    ASSERT_EQ(BuildRenderScene(scene.figure, nullptr, nullptr), 0);
    auto colour = [&] {  // red, green, blue of the glued picture's pixel (0, 0)
        RayContext ctx;
        RayHit hit;
        EXPECT_EQ(IntersectRenderScene(&ctx, Vec3(-0.5f, -0.5f, 0), Vec3(0, 0, -1), &hit, kFarDistance), 1);
        SurfaceAttrValues v;
        std::uint8_t flags = 0;
        Vec3 n(0, 0, 1);
        EvaluateMaterialAtHit(nullptr, &v, Vec3(0, 0, -1), &n, hit, 0, &flags);
        return Vec3(v.red, v.green, v.blue);
    };
    const Vec3 red(1, 0, 0), green(0, 1, 0);
    EXPECT_EQ(colour(), red);
    WritePicture(file, 0, 255, 0);
    EXPECT_EQ(colour(), red);  // the cache answers as it read the file
    {
        const PicturesInUse drawing;
        ForgetScenePictures();
        EXPECT_FALSE(record->rows.empty());
        EXPECT_EQ(colour(), red);
    }
    EXPECT_TRUE(record->rows.empty());
    EXPECT_EQ(glued.glued.decal.image, record);
    EXPECT_EQ(colour(), green);
    FreeRenderScene();
    FreeAllImages();
}

TEST(Materials, WaveMaterialsTiltTheNormalAndListsEvaluateInOrder) {
    TestScene scene;
    SceneSegment* s = scene.AddSphere(Vec3(), 1);
    // The wave material: centre (-10, 0, 0), wavelength 1, amplitude 1, no decay, period 0.
    WaveAttribute* wave = static_cast<WaveAttribute*>(CreateAttribute(kAttrWave));
    ASSERT_NE(wave, nullptr);
    wave->SetFrame(1);
    *wave->wave = WaveRecord{Vec3(-10, 0, 0), 1, 1, 1, 0, 0};
    BasicAttribute* plain = BasicAttribute::CreatePlain(String("green"));
    plain->values.flags = kSurfColor;
    plain->values.green = 0.75f;
    plain->flags = 0;
    AttrRef* list = AcquireMaterial(plain);
    list->next = AcquireMaterial(wave);
    s->attributes = list;
    RayHit hit;
    hit.point = Vec3(0.25f, 0, 0);  // 10.25 from the centre: a quarter wave, +x
    hit.sceneObject = s;
    SurfaceAttrValues v;
    std::uint8_t flags = 0;
    Vec3 n(0, 0, 1);
    EvaluateMaterialAtHit(nullptr, &v, Vec3(0, 0, -1), &n, hit, 0, &flags);
    EXPECT_EQ(v.green, 0.75f);  // the wave node colours nothing
    Vec3 expect = Vec3(0.25f, 0, 1).Normalized();
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(n[k], expect[k], 1e-5);
    EXPECT_NEAR(WaveDisplacement(list, hit.point, 1).x, 0.25f, 1e-5);
    FreeAttrRefList(&list);
    ClearMaterialList();
}

TEST(Materials, BlobsPlayTheirMaterialFromTheirBirth) {
    BasicAttribute* colour = BasicAttribute::CreatePlain(String("blob"));
    ASSERT_NE(colour, nullptr);
    BlobbyObject object;
    BlobbyObject::Clock clock;
    clock.time = 2.0f;
    object.clock = &clock;
    object.frameRate = 10;
    object.material.red = 0.5f;
    BlobPiece blob;
    blob.owner = &object;
    blob.birthTime = 1.5f;
    SurfaceAttrValues v;
    EvaluateBlobMaterial(blob, Vec3(), 7, &v);
    EXPECT_EQ(v.red, 0.5f);  // no blob material: the object's plain values
    object.blobAttribute = colour;
    EvaluateBlobMaterial(blob, Vec3(), 7, &v);
    EXPECT_FLOAT_EQ(colour->frame, 6.0f);  // 0.5 time units at 10 frames each, from frame 1
    blob.birthTime = 3.0f;                 // born after now: never before frame 1
    EvaluateBlobMaterial(blob, Vec3(), 7, &v);
    EXPECT_FLOAT_EQ(colour->frame, 1.0f);
    DestroyMaterial(colour);
}

}  // namespace
