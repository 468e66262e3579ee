// Property tests of the scene query on random scenes: the nearest hit equals a loop over
// every surface object (each intersected on its own) and the scene tree's walk, for rays
// from outside, from inside objects and leaving a surface; shadow answers equal those of
// the walk from surface to surface through the tree.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "render/patch_object.h"
#include "render/quadric.h"
#include "render/render_scene.h"
#include "render/shading.h"
#include "render_fixtures.h"

namespace {

struct Random : TestRandom {
    Vec3 Direction() {
        Vec3 d(Next() - 0.5f, Next() - 0.5f, Next() - 0.5f);
        return d.Normalize() > 0 ? d : Vec3(0, 0, -1);
    }
};

// A surface object with the segment its hits belong to.
struct Surface {
    RenderObject* object;
    SceneSegment* segment;
    const void* tag;
};

// The nearest visible hit by intersecting every surface on its own: hits at or beyond 0,
// the surface the ray leaves skipped within 0.05. *ties gets every surface hit at the
// nearest distance.
bool BruteNearest(const std::vector<Surface>& surfaces, const Vec3& o, const Vec3& d, const RenderObject* leaving,
                  RayHit* best, std::vector<const RenderObject*>* ties) {
    std::vector<RayHit> hits;
    for (const Surface& s : surfaces) {
        if (s.segment->hidden) continue;
        RayContext c;
        c.collect = kCollectNearest;
        c.currentObject = s.segment;
        c.currentTag = s.tag;
        s.object->Intersect(o, d, &c);
        if (c.nearestCount) hits.push_back(c.nearestHits[0]);
    }
    const RayHit* nearest = nullptr;
    for (const RayHit& h : hits) {
        if (h.primitive == leaving && std::fabs(h.distance) < 0.05f) continue;
        if (!nearest || h.distance < nearest->distance) nearest = &h;
    }
    ties->clear();
    if (!nearest) return false;
    *best = *nearest;
    for (const RayHit& h : hits)
        if (h.distance == nearest->distance && !(h.primitive == leaving && std::fabs(h.distance) < 0.05f))
            ties->push_back(h.primitive);
    return true;
}

// Makes every patch object's whole tessellation and collects its quadrilaterals.
void CollectTriangles(RenderObject* list, SceneSegment* seg, const void* tag, std::vector<Surface>* out) {
    for (RenderObject* o = list; o; o = o->nextSibling) {
        if (o->IsPatchSurface()) {
            out->push_back({o, seg, tag});
        } else if (auto* piece = dynamic_cast<PatchPiece*>(o)) {
            if (!piece->firstChild) {
                ASSERT_EQ(piece->Refine(), 1);
            }
            CollectTriangles(piece->firstChild, seg, tag, out);
        }
    }
}

std::vector<Surface> AllSurfaces(TestScene& scene) {
    std::vector<Surface> out;
    for (SceneSegment* s = scene.figure->segments; s; s = s->nextInFigure) {
        if (s->quadric) {
            out.push_back({s->quadric, s, nullptr});
            continue;
        }
        // The patch objects are the leaves of the segment's (split) child tree.
        std::vector<RenderObject*> stack{s->firstChild};
        while (!stack.empty()) {
            RenderObject* o = stack.back();
            stack.pop_back();
            for (; o; o = o->nextSibling) {
                if (auto* po = dynamic_cast<PatchObject*>(o)) {
                    if (!po->firstChild) {
                        EXPECT_EQ(TessellatePatch(po, s->displacementDepth), 1);
                    }
                    CollectTriangles(po->firstChild, s, po->patch, &out);
                } else {
                    stack.push_back(o->firstChild);
                }
            }
        }
    }
    return out;
}

// Queries the scene with the index and with the tree's walk, and by brute force.
void CheckRay(const std::vector<Surface>& surfaces, const Vec3& o, const Vec3& d, const RenderObject* leaving,
              bool compareTree, RayHit* out = nullptr) {
    RayContext ctx;
    RayHit indexed;
    indexed.primitive = const_cast<RenderObject*>(leaving);
    int r = IntersectRenderScene(&ctx, o, d, &indexed, kFarDistance);
    RayHit expect;
    std::vector<const RenderObject*> ties;
    bool brute = BruteNearest(surfaces, o, d, leaving, &expect, &ties);
    ASSERT_EQ(r, brute ? 1 : 0) << o.x << " " << o.y << " " << o.z;
    if (r) {
        EXPECT_EQ(indexed.distance, expect.distance);
        EXPECT_NE(std::find(ties.begin(), ties.end(), indexed.primitive), ties.end());
        if (out) *out = indexed;
    }
    if (!compareTree) return;
    UseSurfaceIndex(false);
    RayHit walked;
    walked.primitive = const_cast<RenderObject*>(leaving);
    int w = IntersectRenderScene(&ctx, o, d, &walked, kFarDistance);
    UseSurfaceIndex(true);
    ASSERT_EQ(w, r);
    if (w) {
        EXPECT_EQ(walked.distance, indexed.distance);
        EXPECT_EQ(walked.primitive, indexed.primitive);  // ties too: the same surface
        EXPECT_EQ(walked.tag, indexed.tag);
        EXPECT_EQ(walked.sceneObject, indexed.sceneObject);
        EXPECT_EQ(walked.u, indexed.u);
        EXPECT_EQ(walked.byte, indexed.byte);
    }
}

// Rays from the eye's side, from inside the scene's volume, and again from each hit
// leaving its surface.
void CheckRandomRays(TestScene& scene, Random& rnd, int rays, bool compareTree, const Vec3& lo, const Vec3& hi) {
    std::vector<Surface> surfaces = AllSurfaces(scene);
    for (int i = 0; i < rays; ++i) {
        Vec3 o = i % 2 ? Vec3(rnd.Next() * 20 - 10, rnd.Next() * 20 - 10, 0)
                       : Vec3(lo.x + (hi.x - lo.x) * rnd.Next(), lo.y + (hi.y - lo.y) * rnd.Next(),
                              lo.z + (hi.z - lo.z) * rnd.Next());
        Vec3 d = i % 2 ? Vec3(rnd.Next() - 0.5f, rnd.Next() - 0.5f, -1).Normalized() : rnd.Direction();
        RayHit hit;
        hit.distance = -1;
        CheckRay(surfaces, o, d, nullptr, compareTree, &hit);
        if (hit.distance >= 0) CheckRay(surfaces, hit.point, rnd.Direction(), hit.primitive, compareTree);
    }
}

struct ShadowKinds {
    int blocked = 0, partly = 0, open = 0;
};

// Shadow rays from where rays from the eye meet the built scene towards three lights on
// every side (each light's last blocker tried first): the index's answers are the tree
// walk's. Counts the kinds of answer.
ShadowKinds CompareShadowAnswers(Random& rnd, int rays) {
    Light lights[3];
    for (Light& l : lights) l.position = Vec3(rnd.Next() * 300 - 150, rnd.Next() * 300 - 150, rnd.Next() * 100);
    RenderContext rc;
    ShadowKinds kinds;
    for (int i = 0; i < rays; ++i) {
        RayHit hit;
        Vec3 d = Vec3(rnd.Next() - 0.5f, rnd.Next() - 0.5f, -1).Normalized();
        rc.ray.flags = 0;
        if (!IntersectRenderScene(&rc.ray, Vec3(rnd.Next() * 20 - 10, 0, 0), d, &hit, kFarDistance)) continue;
        rc.ray.flags = kQuerySkipNoShadowCasters;
        const Light& light = lights[i % 3];
        Vec3 L = light.position - hit.point;
        float distance = L.Normalize();
        Vec3 fast, full;
        int a = TraceShadowRay(&rc, L, hit, distance, &fast, &light);
        UseSurfaceIndex(false);
        int b = TraceShadowRay(&rc, L, hit, distance, &full, &light);
        UseSurfaceIndex(true);
        EXPECT_EQ(a, b) << i;
        for (int k = 0; k < 3; ++k) EXPECT_EQ(fast[k], full[k]) << i;
        if (full == Vec3())
            ++kinds.blocked;
        else if (full == Vec3(1, 1, 1))
            ++kinds.open;
        else
            ++kinds.partly;
    }
    return kinds;
}

class QueryProperty : public ::testing::Test {
protected:
    void TearDown() override {
        UseSurfaceIndex(true);
        FreeRenderScene();
    }
};

TEST_F(QueryProperty, SpheresMatchBruteForceAndTheTreeWalk) {
    // A crowd the tree walk can keep up with, and a large one the index alone answers.
    struct Case {
        int spheres, rays;
        bool compareTree;
    } cases[] = {{3000, 400, true}, {100000, 60, false}};
    for (const Case& c : cases) {
        TestScene scene;
        Random rnd{static_cast<std::uint32_t>(c.spheres)};
        float r = 0.45f * std::cbrt(400.0f * 300.0f * 300.0f / c.spheres);
        for (int i = 0; i < c.spheres; ++i) {
            Vec3 centre(rnd.Next() * 400 - 200, rnd.Next() * 300 - 150, -300 - rnd.Next() * 300);
            scene.AddSphere(centre, r * (0.5f + rnd.Next()));
        }
        scene.segment(3)->hidden = true;
        ASSERT_EQ(BuildRenderScene(scene.figure, nullptr, nullptr), 0);
        CheckRandomRays(scene, rnd, c.rays, c.compareTree, Vec3(-200, -150, -600), Vec3(200, 150, -300));
        FreeRenderScene();
    }
}

TEST_F(QueryProperty, AxisRaysAlongBoxFacesMatchTheTreeWalk) {
    // Rays along the axes, started on the planes of the spheres' boxes: the box tests meet
    // 0 x infinity there, with either sign of the zero components (which picks the side of a
    // box the ray is taken to meet first).
    TestScene scene;
    for (int i = 0; i < 60; ++i) scene.AddSphere(Vec3((i % 5) * 4.0f, (i / 5 % 4) * 4.0f, -10.0f - (i / 20) * 4.0f), 1);
    ASSERT_EQ(BuildRenderScene(scene.figure, nullptr, nullptr), 0);
    std::vector<Surface> surfaces = AllSurfaces(scene);
    const float z = 0.0f, n = -0.0f;
    const Vec3 directions[] = {{z, z, -1.0f}, {n, n, -1.0f}, {z, n, 1.0f},  {1.0f, z, z},
                               {-1.0f, n, z}, {n, 1.0f, n},  {z, -1.0f, n}, {-1.0f, n, n}};
    for (const Vec3& d : directions) {
        for (int i = 0; i < 60; ++i) {
            Vec3 centre((i % 5) * 4.0f, (i / 5 % 4) * 4.0f, -10.0f - (i / 20) * 4.0f);
            for (int k = 0; k < 27; ++k) {
                Vec3 o = centre + Vec3(k % 3 - 1.0f, k / 3 % 3 - 1.0f, k / 9 - 1.0f) - d * 30.0f;
                CheckRay(surfaces, o, d, nullptr, true);
            }
        }
    }
}

TEST_F(QueryProperty, RaysThatAreNotANumberMeetNothing) {
    // A ray that is not a number on every axis passes every box test of the index, even
    // the empty places of its nodes: the walk must still end, and find what the tree's walk
    // finds (nothing). Rays with one such axis take the other axes' word.
    TestScene scene;
    for (int i = 0; i < 60; ++i) scene.AddSphere(Vec3((i % 5) * 4.0f, (i / 5 % 4) * 4.0f, -10.0f - (i / 20) * 4.0f), 1);
    ASSERT_EQ(BuildRenderScene(scene.figure, nullptr, nullptr), 0);
    std::vector<Surface> surfaces = AllSurfaces(scene);
    const float nan = std::nanf("");
    const struct {
        Vec3 origin, direction;
    } rays[] = {
        {{nan, nan, nan}, {0, 0, -1}},
        {{4, 4, 0}, {nan, nan, nan}},
        {{nan, nan, nan}, {nan, nan, nan}},
        {{nan, 4, 0}, {0, 0, -1}},
        {{4, 4, 0}, {0, nan, -1}},
    };
    for (const auto& ray : rays) {
        CheckRay(surfaces, ray.origin, ray.direction, nullptr, true);
        RayContext ctx;
        EXPECT_EQ(FindLightBlocker(&ctx, ray.origin, ray.direction, nullptr, 100, nullptr), 0);
    }
}

// Random domed patches turned every way, with three-sided ones among them.
void AddRandomPatches(TestScene& scene, Random& rnd, int count, std::vector<std::unique_ptr<PatchFixture>>* keep) {
    SceneSegment* seg = nullptr;
    for (int i = 0; i < count; ++i) {
        if (i % 40 == 0) seg = scene.AddPatches({});
        float size = 5 + rnd.Next() * 15, h = (rnd.Next() - 0.5f) * size;
        PatchFixture f = PatchFixture::Dome(Vec3(), size, h);
        if (i % 7 == 0) {
            for (int k = 0; k < 3; ++k) f.corners[3][k] = f.corners[0][k];  // three-sided
            f.Bind();
        }
        Vec3 n = rnd.Direction(), a = CrossProduct(Vec3(0.3f, 1, 0.2f), n);
        a.Normalize();
        Vec3 b = CrossProduct(n, a);
        Vec3 centre(rnd.Next() * 100 - 50, rnd.Next() * 80 - 40, -40 - rnd.Next() * 100);
        auto turn = [&](float* p, bool point) {
            Vec3 q = a * p[0] + b * p[1] + n * p[2];
            if (point) q = q + centre;
            p[0] = q.x, p[1] = q.y, p[2] = q.z;
        };
        for (auto& c : f.corners) turn(c, true);
        for (auto& t : f.tangents) turn(t, false);
        if (i % 5 == 0) f.patch.flags |= PATCH_REVERSED;
        keep->push_back(std::make_unique<PatchFixture>(f));
        seg->patches.push_back(&keep->back()->patch);
    }
}

TEST_F(QueryProperty, PatchesMatchBruteForceAndTheTreeWalk) {
    for (std::uint32_t seed : {3u, 11u}) {
        TestScene scene;
        Random rnd{seed};
        std::vector<std::unique_ptr<PatchFixture>> patches;
        AddRandomPatches(scene, rnd, 160, &patches);
        for (int i = 0; i < 6; ++i) scene.AddSphere(Vec3(rnd.Next() * 80 - 40, rnd.Next() * 60 - 30, -90), 6);
        ASSERT_EQ(BuildRenderScene(scene.figure, nullptr, nullptr), 0);
        CheckRandomRays(scene, rnd, 300, true, Vec3(-50, -40, -140), Vec3(50, 40, -40));
        FreeRenderScene();
    }
}

// Scenes of a few surfaces, whose index is a single leaf tested without box tests until a
// sphere may be met: the nearest hits and the shadow answers are the tree walk's, with a
// transparent sphere, one casting no shadow, a hidden one and a patch among them.
TEST_F(QueryProperty, FewSurfacesMatchTheTreeWalk) {
    enum Extra { kNone, kTransparent, kNoShadow, kHidden, kPatch };
    struct Case {
        int spheres;
        Extra extra;
    } cases[] = {{1, kNone}, {1, kTransparent}, {2, kTransparent}, {2, kNoShadow}, {3, kHidden}, {1, kPatch}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.spheres * 10 + c.extra);
        TestScene scene;
        Random rnd{static_cast<std::uint32_t>(7 + c.spheres * 10 + c.extra)};
        std::vector<SceneSegment*> spheres;
        for (int i = 0; i < c.spheres; ++i) {
            SceneSegment* s = scene.AddSphere(Vec3(i * 14.0f - 10, i * 5.0f - 5, -60 - i * 10.0f), 12);
            s->material.red = s->material.green = s->material.blue = 0.5f;
            spheres.push_back(s);
        }
        SceneSegment* last = spheres.back();
        if (c.extra == kTransparent)
            for (float& t : last->material.transparency) t = 0.6f;
        if (c.extra == kNoShadow) last->flags1 |= kSegCastsNoShadow;
        if (c.extra == kHidden) last->hidden = true;
        std::vector<std::unique_ptr<PatchFixture>> patches;
        if (c.extra == kPatch) {
            patches.push_back(std::make_unique<PatchFixture>(PatchFixture::Dome(Vec3(-5, -20, -50), 20, 6)));
            scene.AddPatches({&patches.back()->patch});
        }
        ASSERT_EQ(BuildRenderScene(scene.figure, nullptr, nullptr), 0);
        CheckRandomRays(scene, rnd, 400, true, Vec3(-30, -30, -90), Vec3(30, 30, -30));
        ShadowKinds kinds = CompareShadowAnswers(rnd, 600);
        EXPECT_GT(kinds.blocked + kinds.partly, 0);  // some rays are shadowed
        EXPECT_GT(kinds.open, 20);
        FreeRenderScene();
    }
}

TEST_F(QueryProperty, ShadowAnswersMatchTheWalkThroughTheTree) {
    TestScene scene;
    Random rnd{23};
    std::vector<std::unique_ptr<PatchFixture>> patches;
    AddRandomPatches(scene, rnd, 120, &patches);
    std::vector<std::unique_ptr<float[]>> colours;
    for (SceneSegment* s = scene.figure->segments; s; s = s->nextInFigure) {
        s->material.red = s->material.green = s->material.blue = 0.6f;
        for (Patch* p : s->patches) {
            if (rnd.Next() < 0.3f) {
                colours.push_back(std::make_unique<float[]>(3));
                for (int k = 0; k < 3; ++k) colours.back()[k] = rnd.Next();
                p->flags |= PATCH_PLAIN_COLOR;
                p->color = colours.back().get();
            }
        }
    }
    scene.segment(1)->material.transparency[1] = 0.5f;  // lets green through
    for (int i = 0; i < 60; ++i) {
        SceneSegment* s = scene.AddSphere(Vec3(rnd.Next() * 100 - 50, rnd.Next() * 80 - 40, -40 - rnd.Next() * 100),
                                          2 + rnd.Next() * 6);
        s->material.red = rnd.Next();
        s->material.green = rnd.Next();
        s->material.blue = rnd.Next();
        if (i % 4 == 0)
            for (float& t : s->material.transparency) t = 0.2f + 0.7f * rnd.Next();
        if (i % 9 == 0) s->flags1 |= kSegCastsNoShadow;
        if (i % 13 == 0) s->material.edgeThreshold = 0.5f;
    }
    ASSERT_EQ(BuildRenderScene(scene.figure, nullptr, nullptr), 0);
    ShadowKinds kinds = CompareShadowAnswers(rnd, 1500);
    // The scene gives every kind of answer.
    EXPECT_GT(kinds.blocked, 50);
    EXPECT_GT(kinds.partly, 10);
    EXPECT_GT(kinds.open, 50);
}

}  // namespace
