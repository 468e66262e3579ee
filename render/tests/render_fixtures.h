// Small scenes built directly for the renderer's tests: spheres, flat and domed patches.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "foundation/math/transform.h"
#include "model/patch/patch.h"
#include "render/frame_driver.h"
#include "render/quadric.h"
#include "render/render_scene.h"

// A fixed-seed random sequence for random scenes (the same numbers in every build).
struct TestRandom {
    std::uint32_t state;
    // Uniform in [0, 1).
    float Next() {
        state = state * 1664525u + 1013904223u;
        return static_cast<float>(state >> 8) / 16777216.0f;
    }
};

// A four-sided patch over a square in the plane z = base.z, with its side tangents
// raised by h at the start and lowered at the end (h = 0: flat).
struct PatchFixture {
    float corners[4][3];
    float tangents[8][3];  // start tangents of sides 1-4, then end tangents
    Patch patch{};

    static PatchFixture Flat(const Vec3& base, float size) { return Dome(base, size, 0); }
    static PatchFixture Dome(const Vec3& base, float size, float h) {
        PatchFixture f;
        const Vec3 c[4] = {base, base + Vec3(size, 0, 0), base + Vec3(size, size, 0),
                           base + Vec3(0, size, 0)};
        const int from[4] = {0, 1, 3, 0}, to[4] = {1, 2, 2, 3};
        for (int i = 0; i < 4; ++i) {
            for (int k = 0; k < 3; ++k) f.corners[i][k] = c[i][k];
            Vec3 chord = c[to[i]] - c[from[i]];
            Vec3 s = chord + Vec3(0, 0, h), e = chord - Vec3(0, 0, h);
            for (int k = 0; k < 3; ++k) {
                f.tangents[i][k] = s[k];
                f.tangents[4 + i][k] = e[k];
            }
        }
        f.Bind();
        return f;
    }
    // A flat patch over any four corners, its sides straight.
    static PatchFixture Quad(const Vec3& c0, const Vec3& c1, const Vec3& c2, const Vec3& c3) {
        PatchFixture f;
        const Vec3 c[4] = {c0, c1, c2, c3};
        const int from[4] = {0, 1, 3, 0}, to[4] = {1, 2, 2, 3};
        for (int i = 0; i < 4; ++i) {
            for (int k = 0; k < 3; ++k) f.corners[i][k] = c[i][k];
            Vec3 chord = c[to[i]] - c[from[i]];
            for (int k = 0; k < 3; ++k) f.tangents[i][k] = f.tangents[4 + i][k] = chord[k];
        }
        f.Bind();
        return f;
    }
    PatchFixture() = default;
    PatchFixture(const PatchFixture& o) { *this = o; }
    PatchFixture& operator=(const PatchFixture& o) {
        std::copy(&o.corners[0][0], &o.corners[0][0] + 12, &corners[0][0]);
        std::copy(&o.tangents[0][0], &o.tangents[0][0] + 24, &tangents[0][0]);
        patch = o.patch;
        Bind();
        return *this;
    }
    void Bind() {
        for (int i = 0; i < 4; ++i) {
            patch.cornerPos[i] = corners[i];
            patch.sideStart[i] = tangents[i];
            patch.sideEnd[i] = tangents[4 + i];
        }
    }
    // The bicubic surface the renderer's normals come from: Hermite across v between the
    // Hermite sides 1 and 3, with cross tangents blended between sides 4 and 2.
    Vec3 SurfaceAt(float u, float v) const {
        auto V = [&](const float* p) { return Vec3(p[0], p[1], p[2]); };
        auto herm = [](Vec3 p0, Vec3 p1, Vec3 t0, Vec3 t1, float s) {
            float s2 = s * s, s3 = s2 * s;
            return p0 * (2 * s3 - 3 * s2 + 1) + p1 * (-2 * s3 + 3 * s2) + t0 * (s3 - 2 * s2 + s) +
                   t1 * (s3 - s2);
        };
        Vec3 pb = herm(V(corners[0]), V(corners[1]), V(tangents[0]), V(tangents[4]), u);
        Vec3 pt = herm(V(corners[3]), V(corners[2]), V(tangents[2]), V(tangents[6]), u);
        Vec3 vb = V(tangents[3]) + (V(tangents[1]) - V(tangents[3])) * u;
        Vec3 vt = V(tangents[7]) + (V(tangents[5]) - V(tangents[7])) * u;
        return herm(pb, pt, vb, vt, v);
    }
};

// The six faces of an axis-aligned box.
struct BoxFixture {
    PatchFixture faces[6];
    BoxFixture(const Vec3& lo, const Vec3& hi) {
        auto P = [&](int i) {
            return Vec3((i & 1) ? hi.x : lo.x, (i & 2) ? hi.y : lo.y, (i & 4) ? hi.z : lo.z);
        };
        const int q[6][4] = {{0, 1, 3, 2}, {4, 5, 7, 6}, {0, 1, 5, 4},
                             {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 3, 7, 5}};
        for (int f = 0; f < 6; ++f)
            faces[f] = PatchFixture::Quad(P(q[f][0]), P(q[f][1]), P(q[f][2]), P(q[f][3]));
    }
    std::vector<Patch*> Patches() {
        std::vector<Patch*> v;
        for (PatchFixture& f : faces) v.push_back(&f.patch);
        return v;
    }
};

// One figure whose segments the test adds; frees the render scene before the figure goes.
struct TestScene {
    SceneFigure* figure = new SceneFigure();

    ~TestScene() {
        FreeRenderScene();
        delete figure;
    }
    // An exact sphere segment.
    SceneSegment* AddSphere(const Vec3& centre, float radius) {
        SceneSegment* s = figure->AddSegment();
        s->name = "sphere.prm";
        s->modelMin = Vec3(-1, -1, -1);
        s->modelMax = Vec3(1, 1, 1);
        Transform t;
        for (int i = 0; i < 3; ++i) t.m[i][i] = radius;
        t.t = centre;
        SetupSphere(s, t);
        return s;
    }
    // A segment of patches.
    SceneSegment* AddPatches(std::initializer_list<Patch*> patches) {
        SceneSegment* s = figure->AddSegment();
        s->name = "patches.seg";
        s->patches.assign(patches.begin(), patches.end());
        return s;
    }
    // A grey floor patch in the plane z = -30 facing +z and a blue ball of radius 4 at z = -20;
    // answers the ball.
    SceneSegment* AddFloorAndBall(PatchFixture& floor) {
        SceneSegment* f = AddPatches({&floor.patch});
        f->material.blue = f->material.green = f->material.red = 0.5f;
        SceneSegment* ball = AddSphere(Vec3(0, 0, -20), 4);
        ball->material.blue = 1;
        return ball;
    }
    SceneSegment* segment(int i) {
        SceneSegment* s = figure->segments;
        while (i-- > 0 && s) s = s->nextInFigure;
        return s;
    }
};

// The floor and ball built as the render scene, lit by a white sun from the upper right with
// some ambient light and shadows, seen by a camera at the origin looking down -z.
struct LitFloorAndBall {
    PatchFixture floor = PatchFixture::Flat(Vec3(-50, -50, -30), 100);
    TestScene scene;
    RenderContext rc;
    Light sun;
    FrameCamera camera;

    // BuildRenderScene's answer: 0 when the scene was built.
    int Build() {
        scene.AddFloorAndBall(floor);
        sun.type = kLightSun;
        sun.direction = Vec3(0.3f, 0.2f, 1).Normalized();
        sun.colour = Vec3(1, 1, 1);
        rc.lights = &sun;
        rc.ambient = 0.2f;
        rc.renderFlags = kRenderShadows;
        camera.view.t = Vec3();
        camera.eye = Vec3();
        camera.projectionDepth = -16;
        return BuildRenderScene(scene.figure, nullptr, nullptr);
    }
};
