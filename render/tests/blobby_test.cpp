/*
 * Exercises the blob simulation by setting up a blob object, calling its Step and reading the
 * resulting linked list of blobs. Time comes from a clock that the object only points to, so a
 * test sets the clock first and then steps. The cases cover emission, ageing, collisions and the
 * taking over of material parameters.
 */
#include "render/blobby.h"

#include <gtest/gtest.h>

#include <cmath>

#include "materials/noise.h"
#include "render_fixtures.h"

namespace {

// Walks the list itself instead of reading liveCount, so a test can check one against the other.
int Count(const BlobbyObject& o) {
    int n = 0;
    for (BlobPiece* b = o.firstBlob; b; b = b->nextBlob) ++n;
    return n;
}

TEST(BlobbySimulation, EmissionCarriesTheFractionAcrossSteps) {
    PatchFixture emitter = PatchFixture::Flat(Vec3(0, 0, 0), 10);
    std::vector<Patch*> patches{&emitter.patch};
    BlobbyObject::Clock clock;
    clock.step = 1;
    BlobbyObject o;
    o.clock = &clock;
    o.emitter = &patches;
    o.rate = 0.4f;
    o.minSize = o.maxSize = 1;
    SeedRandom(3);
    std::vector<int> counts;
    for (int step = 0; step < 10; ++step) {
        clock.time += clock.step;
        o.Step();
        counts.push_back(Count(o));
    }
    // The running total is the whole part of 0.4 times the step number: 0.8 after two steps gives
    // none, 1.2 after three gives one, 4.0 after ten gives four.
    EXPECT_EQ(counts, (std::vector<int>{0, 0, 1, 1, 2, 2, 2, 3, 3, 4}));
    EXPECT_EQ(o.liveCount, 4);
    for (BlobPiece* b = o.firstBlob; b; b = b->nextBlob) {
        EXPECT_EQ(b->radius, b->birthSize);            // lifespan 0: blobs never age
        EXPECT_NEAR(std::fabs(b->centre.z), 1, 1e-4);  // one radius off the emitter, no motion (speed 0)
    }
}

TEST(BlobbySimulation, AgeingShrinksAndKills) {
    BlobbyObject::Clock clock;
    BlobbyObject o;
    o.clock = &clock;
    o.lifespan = 4;
    o.endSize = 0.5f;
    BlobPiece* b = o.AddBlob(Vec3(), 2);
    b->birthTime = 0;
    clock.time = 2;
    o.Step();
    ASSERT_EQ(Count(o), 1);
    // At age 2 of 4 the blob is halfway from full size to the end size 0.5, so its factor is 0.75
    // and its radius 1.5.
    EXPECT_NEAR(o.firstBlob->radius, ((1 - 0.5f) * 0.5f + 0.5f) * 2, 1e-6);
    // An age equal to the lifespan already removes the blob.
    clock.time = 4;
    o.Step();
    EXPECT_EQ(Count(o), 0);
}

TEST(BlobbySimulation, TouchingBlobsCollideOnceConservingMomentum) {
    BlobbyObject::Clock clock;
    clock.step = 0.0f;  // no motion: look at the collision alone
    BlobbyObject o;
    o.clock = &clock;
    o.flags = kBlobbyCollidesWithBlobs;
    o.bounce = 1;
    BlobPiece* a = o.AddBlob(Vec3(0, 0, 0), 1);
    BlobPiece* b = o.AddBlob(Vec3(1, 0, 0), 2);
    a->velocity = Vec3(1, 0, 0);
    b->velocity = Vec3(-1, 0, 0);
    // The weights are the squared radii, 1 and 4, which act as the masses; the sum along x is 1 -
    // 4 = -3.
    Vec3 before = a->velocity * 1.0f + b->velocity * 4.0f;
    o.Step();
    Vec3 after = a->velocity * 1.0f + b->velocity * 4.0f;
    EXPECT_NEAR(after.x, before.x, 1e-5);
    EXPECT_LT(a->velocity.x, 0);                                 // turned back
    EXPECT_NEAR(std::fabs(b->centre.x - a->centre.x), 3, 1e-5);  // pushed to touching distance
    // Coinciding centres still part without NaN.
    BlobbyObject same;
    same.clock = &clock;
    same.flags = kBlobbyCollidesWithBlobs;
    // Equal centres give no direction to push along, and normalizing their zero difference would
    // divide by zero.
    same.AddBlob(Vec3(5, 5, 5), 1);
    same.AddBlob(Vec3(5, 5, 5), 1);
    same.Step();
    for (BlobPiece* p = same.firstBlob; p; p = p->nextBlob) {
        EXPECT_TRUE(std::isfinite(p->centre.x) && std::isfinite(p->centre.y) && std::isfinite(p->velocity.y));
    }
}

TEST(BlobbySimulation, SceneObjectsBounceOrKillBlobs) {
    TestScene scene;
    scene.AddSphere(Vec3(0, 0, -10), 2);
    ASSERT_EQ(BuildRenderScene(scene.figure, nullptr, nullptr), 0);
    BlobbyObject::Clock clock;
    clock.step = 1;
    for (bool dies : {false, true}) {
        BlobbyObject o;
        o.clock = &clock;
        o.bounce = 1;
        o.flags = kBlobbyCollidesWithObjects | (dies ? kBlobbyDiesOnImpact : 0);
        BlobPiece* b = o.AddBlob(Vec3(0, 0, -4), 0.5f);
        // One step would carry the centre from z -4 to -9, past the sphere's front at -8, so the
        // path must meet the surface.
        b->velocity = Vec3(0, 0, -5);
        o.AddBlob(Vec3(20, 0, 0), 0.5f);  // at rest: no path, no NaN
        o.Step();
        if (dies) {
            // The survivor is the resting blob, which touches nothing.
            EXPECT_EQ(Count(o), 1);
        } else {
            ASSERT_EQ(Count(o), 2);
            EXPECT_GT(o.firstBlob->velocity.z, 0);  // bounced back off the sphere
        }
    }
    FreeRenderScene();
}

TEST(BlobbySimulation, EmitterWithoutAreaEmitsNothing) {
    float zero[3] = {0, 0, 0};
    Patch p{};
    // Every control point shares one zero vector, so the patch collapses to a point.
    for (int i = 0; i < 4; ++i) p.cornerPos[i] = p.sideStart[i] = p.sideEnd[i] = zero;
    std::vector<Patch*> patches{&p};
    EXPECT_EQ(EmitBlobs(patches, 5), nullptr);
}

TEST(BlobbySimulation, ParametersComeFromTheBlobbyMaterial) {
    BlobbyParameters p;
    p.threshold = 0.4f;
    p.rate = 3;
    p.flags = kBlobbyDiesOnImpact;
    BlobbyObject o;
    o.SetParameters(p);
    EXPECT_EQ(o.threshold, 0.4f);
    EXPECT_EQ(o.rate, 3);
    EXPECT_EQ(o.flags, kBlobbyDiesOnImpact);
    BlobbyAttribute node;
    *node.object = p;
    node.object->threshold = 0.7f;
    // The started bit belongs to the node's state and must not reach the object's flags.
    node.object->flags |= kBlobbyStarted;
    o.SyncFromAttribute(node);
    EXPECT_EQ(o.threshold, 0.7f);
    EXPECT_EQ(o.flags, kBlobbyDiesOnImpact);
}

}  // namespace
