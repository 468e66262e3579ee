// What a Blobby material hands to the renderer's blobby particle object at each frame.
// Until the renderer's object exists this record is the object: it keeps the values.
#pragma once

#include <cstdint>

#include "foundation/math/vec3.h"

enum : uint16_t {
    kBlobbyCollidesWithObjects = 0x01,
    kBlobbyCollidesWithBlobs = 0x02,
    kBlobbyDiesOnImpact = 0x08,
    kBlobbyStarted = 0x10,
};

struct BlobbyParameters {
    float lifespan = 0, rate = 0, speed = 0;
    Vec3 acceleration;
    float drag = 0;
    float bounce = 0;
    float minSize = 0, maxSize = 0;
    float endSize = 0;
    float threshold = 0;
    uint16_t flags = 0;
    int updates = 0;  // how many times the parameters were handed over
    // The renderer's particle object of this node (its blobs), released with the node.
    void* particles = nullptr;
};

// How the renderer lets go of a node's particle object; installed by the renderer.
using ReleaseParticlesFn = void (*)(void* particles);
void SetReleaseParticles(ReleaseParticlesFn release);
void ReleaseParticles(BlobbyParameters* parameters);
