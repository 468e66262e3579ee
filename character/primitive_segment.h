// Primitive segments: a segment whose model is named "*.prm" has no file; it stands for a
// quadric the ray tracer intersects directly. Only the sphere and the cone are built; the
// other names ("cylinder.prm", "parabola.prm", "parabol2.prm", "hyperbol.prm",
// "hyperbo2.prm", "ellipse.prm") build nothing.
#pragma once

#include "foundation/util/text_string.h"

// The quadric object of a render node, filled by the ray tracer's builders.
class QuadricObject {
public:
    virtual ~QuadricObject() = default;
    virtual int GetKind() const = 0;
    int shape = 0;  // the quadric builder's shape code
    float coefficients[10] = {};
};

// The sphere (render-object kind 3).
class QuadricPrimitive2 : public QuadricObject {
public:
    int GetKind() const override { return 3; }
};

// The general quadric (the cone is shape code 4).
class QuadricPrimitive : public QuadricObject {
public:
    int GetKind() const override { return 4; }
};

// What the primitive code needs of a render node: its slot for the quadric (owned).
struct PrimitiveRenderNode {
    QuadricObject* quadric = nullptr;
    ~PrimitiveRenderNode() { delete quadric; }
};

// Builders of the ray tracer; null builders leave the object as made.
using PrimitiveBuilder = void (*)(PrimitiveRenderNode* node, QuadricObject* object);
void SetPrimitiveBuilders(PrimitiveBuilder sphere, PrimitiveBuilder quadric);

constexpr int kPrimitiveNoMemory = 803;

// True when the model name has the extension "prm" (any case).
bool IsPrimitiveName(const String& modelName);
// Gives the node its quadric when the name is a built primitive (a second call reuses the
// object). 0 when done or not a primitive; 803 when the object cannot be allocated.
int CreatePrimitiveSegment(PrimitiveRenderNode* node, const String& modelName);
