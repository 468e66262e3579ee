// Primitive segments: a segment whose model is named "*.prm" has no file; it stands for a
// quadric the ray tracer intersects directly. Only the sphere and the cone are built; the
// other names ("cylinder.prm", "parabola.prm", "parabol2.prm", "hyperbol.prm",
// "hyperbo2.prm", "ellipse.prm") build nothing and are drawn from their patches, if any.
// The quadric objects themselves are the ray tracer's: it installs the builders that give
// its render node for the segment a sphere or a cone.
#pragma once

#include "foundation/util/text_string.h"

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
