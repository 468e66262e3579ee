// The shaded preview's pieces shaded on several threads give the picture one thread draws,
// byte for byte: a floor of tiles in a material of its own under a checker projection map,
// tiles in plain colours and one with a picture glued on, and a ball of patches in a second,
// shiny material floating over it, lit by two Spot lights whose shadow depth maps lay the
// ball's shadow on the floor, in a parallel and a perspective view, in each anti-aliasing
// mode. An Escape asked while the threads shade stops the drawing, also one taken just as a
// shading thread is refused memory. Memory the system refuses the drawing (its picture, its
// sums, the pieces it keeps) stops it as memory running out, and threads the system will not
// start leave the shading to fewer; memory refused to the calling thread while the others
// shade ends every thread before the drawing returns.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "foundation/util/memory_pool.h"
#include "imaging/abort_poll.h"
#include "imaging/image.h"
#include "materials/attribute.h"
#include "materials/material_list.h"
#include "model/patch/map_kinds.h"
#include "render/preview/preview_session.h"
#include "render/preview/shaded_patches.h"
#include "render/preview/tests/preview_fixtures.h"
#include "render/preview/tests/process_threads.h"
#include "render/preview/view_passes.h"
#include "render/scan_loops.h"
#include "render/tests/glued_picture.h"
#include "testing/escape_meets_refusal.h"
#include "testing/memory_sweep.h"
#include "testing/recording_seam.h"

namespace {

constexpr int kThreads = 8;
constexpr int kTiles = 8;  // a side of the floor

const float kYellow[3] = {0.9f, 0.8f, 0.1f}, kGreen[3] = {0.1f, 0.7f, 0.3f};

struct ShadowScene {
    std::vector<PatchFixture> floor, ball;
    std::vector<PreviewSurface> floorSurfaces;
    Image checker;
    std::vector<MapItem> maps;
    GluedPicture glued{kMapColor};
    AttrRef* slate = nullptr;
    AttrRef* shiny = nullptr;
    Light spots[2];

    ShadowScene() {
        // An 8 x 8 checker of red and white squares, two pixels each.
        checker.width = checker.height = 8;
        checker.channels = 3;
        checker.flags = kImagePlainRows;
        checker.rows.resize(8 * 3);
        for (int y = 0; y < 8; ++y)
            for (int c = 0; c < 3; ++c)
                for (int x = 0; x < 8; ++x)
                    checker.rows[y * 3 + c].push_back(((x / 2 + y / 2) % 2 == 0 || c == 2) ? 255 : 40);
        MapItem map;
        map.image = &checker;
        map.repeatH = map.repeatV = 3;
        map.amount = 0.7f;
        maps.push_back(map);
        slate = Material("slate", 0.4f, 0.5f, 0.7f, 0);
        shiny = Material("shiny", 0.9f, 0.3f, 0.2f, 0.6f);

        // The floor in the z = 0 plane, of slightly domed tiles; the ball over it.
        const float size = 100.0f / kTiles;
        for (int i = 0; i < kTiles; ++i)
            for (int j = 0; j < kTiles; ++j) {
                PatchFixture tile = PatchFixture::Dome(Vec3(-50 + j * size, -50 + i * size, 0), size, 2);
                floor.push_back(tile);
            }
        for (int k = 0; k < kTiles * kTiles; ++k) {
            PreviewSurface s;
            s.patchNumber = k + 1;
            s.materials = slate;
            s.maps = &maps;
            s.modelMin = Vec3(-50, -50, -5);
            s.modelMax = Vec3(50, 50, 5);
            if (k % 7 == 3) s.directColour = (k / 7) % 2 ? kYellow : kGreen;
            if (k == kTiles * kTiles / 2 + 2) s.decals = &glued.item;
            floorSurfaces.push_back(s);
        }
        ball = preview_test::PatchSphere(14, 8, 16, preview_test::Ellipsoid(Vec3(5, 4, 30), 1, 1, 1));

        const Vec3 positions[2] = {Vec3(30, 40, 140), Vec3(-60, -20, 120)};
        for (int i = 0; i < 2; ++i) {
            Light& l = spots[i];
            l.type = kLightSpot;
            l.position = positions[i];
            l.direction = positions[i].Normalized();
            l.beamRadius = 80;
            l.intensity = 1e9f;
            l.colour = Vec3(0.6f, 0.6f, 0.6f);
        }
        spots[0].next = &spots[1];
    }
    ~ShadowScene() {
        FreeAttrRefList(&slate);
        FreeAttrRefList(&shiny);
        ClearMaterialList();
    }
    static AttrRef* Material(const char* name, float red, float green, float blue, float specular) {
        BasicAttribute* a = BasicAttribute::CreatePlain(String(name));
        a->values.flags = kSurfColor;
        a->values.red = red, a->values.green = green, a->values.blue = blue;
        a->values.specularSize = specular;
        a->values.specularIntensity = specular;
        a->flags = 0;
        return AcquireMaterial(a);
    }

    // The scene drawn through the session: the floor, then the ball.
    int DrawScene(PreviewSession& session) {
        const ShadedPatchTarget& t = session.Target();
        const bool shade = session.Leaf() == kLeafShade;
        for (std::size_t k = 0; k < floor.size(); ++k)
            if (!DrawShadedPatches(t, PieceOfPatch(floor[k].patch, session.ToView()), session.Leaf(),
                                   shade ? &floorSurfaces[k] : nullptr))
                return 0;
        PreviewSurface round;
        round.materials = shiny;
        int number = 100;
        for (PatchFixture& f : ball) {
            round.patchNumber = ++number;
            if (!DrawShadedPatches(t, PieceOfPatch(f.patch, session.ToView()), session.Leaf(),
                                   shade ? &round : nullptr))
                return 0;
        }
        return 1;
    }

    // The picture drawn with the given threads, with its depths' bytes after it.
    std::vector<std::uint32_t> Draw(const ViewGeometry& view, const Transform& sceneToView, int antiAlias,
                                    int threads, bool shadows = true) {
        PreviewSession session;
        session.SetThreads(threads);
        session.SetPixelsThatPay(0);  // a small picture shared out all the same
        EXPECT_TRUE(session.SetView(view, sceneToView));
        session.SetDetail(4, 1);
        session.Renderer().renderFlags = kPreviewDecals;
        EXPECT_EQ(1, session.Draw([&] { return DrawScene(session); }, spots, true, shadows, antiAlias));
        PreviewCanvas& canvas = session.Canvas();
        std::vector<std::uint32_t> out(canvas.Pixels(), canvas.Pixels() + canvas.Width() * canvas.Height());
        const float* depths = canvas.Depths();
        for (int i = 0; i < canvas.Width() * canvas.Height(); ++i) {
            std::uint32_t bits;
            std::memcpy(&bits, &depths[i], sizeof bits);
            out.push_back(bits);
        }
        return out;
    }
};

TEST(PreviewThreads, ShadowsMapsMaterialsAndDecalsAreTheSameWhateverTheThreadCount) {
    RecordingSeam seam;
    ShadowScene s;
    struct ViewCase {
        const char* name;
        float perspective;
    } const views[] = {{"parallel", 0}, {"perspective", -160}};
    constexpr int kW = 160, kH = 120;
    for (const ViewCase& c : views) {
        ViewGeometry view;
        SetViewRect(&view, 0, 0, kW - 1, kH - 1);
        view.scale = c.perspective != 0 ? 1.6f : 1.2f;
        view.perspective = c.perspective;
        Transform sceneToView;
        MakeTransformXZY(&sceneToView, Vec3(0, 0, c.perspective != 0 ? -150.0f : 0.0f), Vec3(-30, 0, 15));
        std::vector<std::uint32_t> unshadowed;
        for (int antiAlias : {kPreviewAntiAliasNone, kPreviewAntiAliasLow, kPreviewAntiAliasBlur}) {
            SCOPED_TRACE(std::string(c.name) + " anti-aliasing " + std::to_string(antiAlias));
            const std::vector<std::uint32_t> one = s.Draw(view, sceneToView, antiAlias, 1);
            const std::vector<std::uint32_t> many = s.Draw(view, sceneToView, antiAlias, kThreads);
            ASSERT_EQ(one.size(), 2u * kW * kH);
            EXPECT_TRUE(one == many);
#if defined(__linux__)
            // The pieces went to the kept render threads, not the calling thread alone.
            EXPECT_GT(preview_test::ThreadsOfProcess(), kThreads - 1);
#endif
            // The picture holds the checker's red, the plain yellow and green tiles and the
            // ball's red-orange.
            int red = 0, yellow = 0, green = 0;
            for (int i = 0; i < kW * kH; ++i) {
                const std::uint32_t p = one[i];
                const int b = p & 0xFF, g = (p >> 8) & 0xFF, r = (p >> 16) & 0xFF;
                red += r > 2 * g && r > 2 * b && r > 60;
                yellow += r > 80 && g > 70 && b < r / 3;
                green += g > r + 30 && g > b + 30;
            }
            EXPECT_GT(red, 100);
            EXPECT_GT(yellow, 20);
            EXPECT_GT(green, 20);
            if (antiAlias == kPreviewAntiAliasNone) {
                // The ball's shadow darkens the floor: without the maps more of it is lit.
                unshadowed = s.Draw(view, sceneToView, antiAlias, kThreads, false);
                int darker = 0;
                for (int i = 0; i < kW * kH; ++i) {
                    auto sum = [](std::uint32_t p) {
                        return (p & 0xFF) + ((p >> 8) & 0xFF) + ((p >> 16) & 0xFF);
                    };
                    darker += sum(one[i]) + 30 < sum(unshadowed[i]);
                }
                EXPECT_GT(darker, 100);
            }
        }
    }
}

// Asks for Escape from the first poll after the scene has been drawn.
class EscapeWhileShading : public RecordingSeam {
public:
    bool armed = false;
    int polls = 0;
    bool AbortRequested() override {
        if (!armed) return false;
        ++polls;
        return true;
    }
};

TEST(PreviewThreads, EscapeWhileTheThreadsShadeStopsTheDrawing) {
    EscapeWhileShading seam;
    ShadowScene s;
    ViewGeometry view;
    SetViewRect(&view, 0, 0, 159, 119);
    view.scale = 1.2f;
    PreviewSession session;
    session.SetThreads(kThreads);
    session.SetPixelsThatPay(0);
    ASSERT_TRUE(session.SetView(view, Transform()));
    session.SetDetail(4, 1);
    const int drawn = session.Draw(
        [&] {
            const int d = s.DrawScene(session);
            seam.armed = true;
            return d;
        },
        s.spots, true, false, kPreviewAntiAliasLow);
    EXPECT_EQ(0, drawn);
    EXPECT_EQ(1, seam.polls);
    SetAbortWatch(0);
}

// A floor of flat tiles filling the view, in a material refused memory as the race says.
struct RefusingFloor {
    escape_race::Race race;
    AttrRef* material = AcquireMaterial(new escape_race::RefusingMaterial(&race));
    std::vector<PatchFixture> tiles;
    std::vector<PreviewSurface> surfaces;
    Light sun;

    RefusingFloor() {
        for (int i = 0; i < kTiles; ++i)
            for (int j = 0; j < kTiles; ++j)
                tiles.push_back(PatchFixture::Flat(Vec3(-400 + j * 100.0f, -400 + i * 100.0f, 0), 100));
        for (int k = 0; k < kTiles * kTiles; ++k) {
            PreviewSurface s;
            s.patchNumber = k + 1;
            s.materials = material;
            s.modelMin = Vec3(-400, -400, -1);
            s.modelMax = Vec3(400, 400, 1);
            surfaces.push_back(s);
        }
        sun.type = kLightSun;
        sun.direction = Vec3(0.3f, 0.4f, 0.85f).Normalized();
        sun.colour = Vec3(0.8f, 0.8f, 0.8f);
    }
    ~RefusingFloor() {
        FreeAttrRefList(&material);
        ClearMaterialList();
    }
    // The floor drawn through the session, polling before each tile as a segment's drawing
    // polls before it draws.
    int DrawScene(PreviewSession& session) {
        for (std::size_t k = 0; k < tiles.size(); ++k) {
            if (PollAbort()) return 0;
            if (!DrawShadedPatches(session.Target(), PieceOfPatch(tiles[k].patch, session.ToView()), session.Leaf(),
                                   session.Leaf() == kLeafShade ? &surfaces[k] : nullptr))
                return 0;
        }
        return 1;
    }
};

// An Escape the calling thread's poll takes just as a shading thread is refused memory, in
// each anti-aliasing mode, on eight threads and on one (where the drawing stops at the poll
// and nothing is refused): the drawing stops with the stop's answer, not as memory running
// out (the window would say "Low Memory" for an Escape, and a render run would go on to say
// it), and the session's next drawing is the whole picture.
TEST(PreviewThreads, AnEscapeTakenAsAShadingThreadIsRefusedMemoryStopsTheDrawing) {
    RefusingFloor floor;
    ViewGeometry view;
    SetViewRect(&view, 0, 0, 159, 119);
    view.scale = 1.2f;
    Transform sceneToView;
    MakeTransformXZY(&sceneToView, Vec3(), Vec3(-30, 0, 15));
    for (int antiAlias : {kPreviewAntiAliasNone, kPreviewAntiAliasLow, kPreviewAntiAliasBlur}) {
        for (int threads : {1, kThreads}) {
            SCOPED_TRACE("anti-aliasing " + std::to_string(antiAlias) + ", " + std::to_string(threads) +
                         " threads");
            escape_race::EscapeAsRefused seam(&floor.race);
            PreviewSession session;
            session.SetThreads(threads);
            session.SetPixelsThatPay(0);
            session.SetDetail(4, 1);
            auto draw = [&] {
                EXPECT_TRUE(session.SetView(view, sceneToView));
                const int drawn =
                    session.Draw([&] { return floor.DrawScene(session); }, &floor.sun, true, false, antiAlias);
                const PreviewCanvas& canvas = session.Canvas();
                return std::make_pair(drawn, std::vector<std::uint32_t>(
                                                 canvas.Pixels(), canvas.Pixels() + canvas.Width() * canvas.Height()));
            };
            const auto [wholeDrawn, whole] = draw();
            ASSERT_EQ(wholeDrawn, 1);
            floor.race.Arm(threads);
            EXPECT_EQ(draw().first, 0);
            floor.race.Disarm();
            EXPECT_TRUE(floor.race.Answered());
            if (threads > 1) {
                EXPECT_TRUE(floor.race.Met()) << "no thread was refused as the Escape was taken";
            }
            EXPECT_FALSE(session.RefusedMemory()) << "the stop told as memory running out";
            SetAbortWatch(0);
            const auto [drawn, pixels] = draw();
            EXPECT_EQ(drawn, 1);
            EXPECT_TRUE(pixels == whole);
            EXPECT_TRUE(seam.boxes.empty());
        }
    }
}

// The drawing with each of its large-block requests refused in turn (the picture and its
// depths, the sums of the anti-aliasing passes, the lists of the pieces kept for the
// threads), and with each from there on: no exception leaves it (the window that draws
// would end the program), it answers that memory ran out and shows no box of its own (the
// window tells it), a drawing that answers done is the drawing made without failures, and
// what it grew is let go. Then the threads the system will not start: the pieces are shaded
// by the threads there are, or by the calling thread alone, into the same picture.
TEST(PreviewThreads, MemoryOrThreadsRefusedToTheDrawingStopItOrLeaveItToFewer) {
    RecordingSeam seam;
    ShadowScene s;
    ViewGeometry view;
    SetViewRect(&view, 0, 0, 63, 47);
    view.scale = 0.5f;
    Transform sceneToView;
    MakeTransformXZY(&sceneToView, Vec3(), Vec3(-30, 0, 15));
    struct Drawing : memory_sweep::Frame {
        ShadowScene* scene = nullptr;
        const ViewGeometry* view = nullptr;
        const Transform* sceneToView = nullptr;
        int threads = 1, antiAlias = 0;
        PreviewSession session;
        int Make() override {
            session.SetThreads(threads);
            session.SetPixelsThatPay(0);
            if (!session.SetView(*view, *sceneToView)) return session.RefusedMemory() ? kPreviewNoMemory : 1;
            session.SetDetail(0, 1);
            if (session.Draw([&] { return scene->DrawScene(session); }, scene->spots, true, false, antiAlias))
                return 0;
            return session.RefusedMemory() ? kPreviewNoMemory : 1;
        }
        std::string Picture() override {
            const PreviewCanvas& c = session.Canvas();
            return std::string(reinterpret_cast<const char*>(c.Pixels()),
                               static_cast<std::size_t>(c.Width()) * c.Height() * 4);
        }
        void Close() override { session.Release(); }
    };
    memory_sweep::FrameOptions options;
    options.outOfMemoryCodes = {kPreviewNoMemory};
    const struct {
        int threads, antiAlias;
        long long leastRequests;  // the picture's three; the sums; the bands and pieces kept
    } cases[] = {{1, kPreviewAntiAliasNone, 3},
                 {kThreads, kPreviewAntiAliasNone, 40},
                 {kThreads, kPreviewAntiAliasLow, 41}};
    std::string oneThread;
    for (const auto& k : cases) {
        SCOPED_TRACE("threads " + std::to_string(k.threads) + ", anti-aliasing " +
                     std::to_string(k.antiAlias));
        Drawing drawing;
        drawing.scene = &s;
        drawing.view = &view;
        drawing.sceneToView = &sceneToView;
        drawing.threads = k.threads;
        drawing.antiAlias = k.antiAlias;
        const memory_sweep::Result result = memory_sweep::SweepLargeBlocks(drawing, options);
        EXPECT_TRUE(result.findings.empty()) << memory_sweep::Describe(result);
        EXPECT_GE(result.requests, k.leastRequests) << memory_sweep::Describe(result);
        EXPECT_EQ(result.failedLoads, result.loads) << "every request is one the drawing needs";
        if (k.antiAlias == kPreviewAntiAliasNone && k.threads == 1) {
            ASSERT_EQ(drawing.Make(), 0);
            oneThread = drawing.Picture();
        }
    }
    EXPECT_TRUE(seam.boxes.empty());

    const struct {
        const char* name;
        PoolFaultMode mode;
        long long n;
    } refusals[] = {{"no thread starts", PoolFaultMode::kFromNth, 1},
                    {"one thread starts", PoolFaultMode::kFromNth, 2},
                    {"the second thread is refused", PoolFaultMode::kNth, 2}};
    for (const auto& r : refusals) {
        SCOPED_TRACE(r.name);
        Drawing drawing;
        drawing.scene = &s;
        drawing.view = &view;
        drawing.sceneToView = &sceneToView;
        drawing.threads = kThreads;
        SetTraceThreadFaults(r.mode, r.n);
        EXPECT_EQ(drawing.Make(), 0);
        EXPECT_EQ(TraceThreadsRefusedOnPurpose(), 1);  // the job goes on with the threads it has
        SetTraceThreadFaults(PoolFaultMode::kOff);
        EXPECT_TRUE(drawing.Picture() == oneThread);
    }
}

// A seam whose poll, the calling thread's own work while the other threads shade, is refused
// memory at its first call while the pieces are shaded: the system's refusal is
// std::bad_alloc, the pools' OutOfMemory.
class RefusedShadingPoll : public RecordingSeam {
public:
    enum Refusal { kSystem, kPools };
    explicit RefusedShadingPoll(Refusal refusal) : refusal_(refusal) {}
    bool AbortRequested() override {
        if (!armed || !IsTraceInputHeld()) return false;
        armed = false;
        refused = true;
        if (refusal_ == kSystem) throw std::bad_alloc();
        throw OutOfMemory();
    }
    bool armed = true, refused = false;

private:
    Refusal refusal_;
};

// Memory refused to the calling thread while the other threads shade the pieces, at its first
// poll (the only one sure to come: the others may take every band): the drawing ends every
// thread, answers that memory ran out, and the session's next drawing is the whole picture.
TEST(PreviewThreads, MemoryRefusedToTheCallingThreadEndsEveryThreadFirst) {
    ShadowScene s;
    ViewGeometry view;
    SetViewRect(&view, 0, 0, 159, 119);
    view.scale = 1.2f;
    Transform sceneToView;
    MakeTransformXZY(&sceneToView, Vec3(), Vec3(-30, 0, 15));
    auto draw = [&](PreviewSession& session) {
        EXPECT_TRUE(session.SetView(view, sceneToView));
        const int drawn =
            session.Draw([&] { return s.DrawScene(session); }, s.spots, true, true, kPreviewAntiAliasNone);
        const PreviewCanvas& canvas = session.Canvas();
        return std::make_pair(
            drawn,
            std::vector<std::uint32_t>(canvas.Pixels(), canvas.Pixels() + canvas.Width() * canvas.Height()));
    };
    auto prepared = [](PreviewSession& session, int threads) {
        session.SetThreads(threads);
        session.SetPixelsThatPay(0);
        session.SetDetail(4, 1);
        session.Renderer().renderFlags = kPreviewDecals;
    };
    std::vector<std::uint32_t> whole;
    {
        RecordingSeam seam;
        PreviewSession alone;
        prepared(alone, 1);
        const auto [drawn, pixels] = draw(alone);
        ASSERT_EQ(drawn, 1);
        whole = pixels;
    }
    const struct {
        const char* name;
        RefusedShadingPoll::Refusal refusal;
    } refusals[] = {{"the system", RefusedShadingPoll::kSystem}, {"the pools", RefusedShadingPoll::kPools}};
    for (const auto& refusal : refusals) {
        SCOPED_TRACE(std::string("refused by ") + refusal.name);
        RefusedShadingPoll seam(refusal.refusal);
        PreviewSession session;
        prepared(session, kThreads);
        OutOfMemoryGuard recovery;
        EXPECT_EQ(draw(session).first, 0);
        ASSERT_TRUE(seam.refused);
        EXPECT_TRUE(session.RefusedMemory());
        const auto [drawn, pixels] = draw(session);
        EXPECT_EQ(drawn, 1);
        EXPECT_TRUE(pixels == whole);
        EXPECT_TRUE(seam.boxes.empty());  // the window tells it
    }
    SetAbortWatch(0);
}

}  // namespace
