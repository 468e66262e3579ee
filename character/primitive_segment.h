// Primitive segments: a segment whose model is named "*.prm" has no file; it stands for a
// quadric the ray tracer intersects directly. Only the sphere and the cone are built; the
// other names ("cylinder.prm", "parabola.prm", "parabol2.prm", "hyperbol.prm",
// "hyperbo2.prm", "ellipse.prm") build nothing and are drawn from their patches, if any.
// The quadric objects themselves are the ray tracer's: it installs the builders that give
// its render node for the segment a sphere or a cone.
#pragma once

#include <memory>

#include "foundation/math/transform.h"
#include "foundation/util/text_string.h"
#include "render/preview/shaded_primitives.h"

enum PrimitiveShape : int { kPrimitiveNone = 0, kPrimitiveSphere = 1, kPrimitiveCone = 2 };

// Gives the render node (the ray tracer's, opaque here) its quadric, making it when the
// node has none and reusing it otherwise: 0, or 803 when it cannot be allocated.
using PrimitiveBuilder = int (*)(void* node);
void SetPrimitiveBuilders(PrimitiveBuilder sphere, PrimitiveBuilder quadric);

constexpr int kPrimitiveNoMemory = 803;

// True when the model name has the extension "prm" (any case).
bool IsPrimitiveName(const String& modelName);
// The quadric a model name stands for, by its file name without folder (any case).
PrimitiveShape PrimitiveShapeOf(const String& modelName);
// Gives the node its quadric when the name is a built primitive and a builder is
// installed. 0 when done or not a primitive; the builder's 803 when it ran out of memory.
int CreatePrimitiveSegment(void* node, const String& modelName);

class PreviewSession;
class SceneSegment;
class Segment;
struct PreviewSurface;

// A primitive segment's surface where its figure places it, for the figure and direction
// views: the sphere or the cone the ray tracer traces for it (the same centre, radius,
// model box and placement), drawn as wire lines or shaded by the preview.
class PlacedPrimitive {
public:
    PlacedPrimitive();
    ~PlacedPrimitive();
    PlacedPrimitive(const PlacedPrimitive&) = delete;
    PlacedPrimitive& operator=(const PlacedPrimitive&) = delete;

    // Makes the surface of `segment` placed by `placement` (model to scene). False for a
    // segment that is no sphere or cone primitive, or when memory runs out.
    bool Place(const Segment& segment, const Transform& placement);
    // Its wire lines in scene space (a sphere's parallels and meridians, a cone's rims and
    // rulings); none before Place.
    void WireLines(const WireLine& line) const;
    // Shaded into the session with the surface's materials. 1, or 0 when a piece was refused.
    int DrawShaded(PreviewSession* session, const PreviewSurface& surface) const;

private:
    std::unique_ptr<SceneSegment> node_;
    Transform placement_;
};
