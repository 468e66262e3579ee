#include "character/primitive_segment.h"

#include <new>

namespace {

constexpr int kConeShape = 4;
PrimitiveBuilder g_sphereBuilder = nullptr;
PrimitiveBuilder g_quadricBuilder = nullptr;

template <class T>
int Build(PrimitiveRenderNode* node, PrimitiveBuilder builder, int shape) {
    if (!node->quadric) {
        node->quadric = new (std::nothrow) T;
        if (!node->quadric) return kPrimitiveNoMemory;
    }
    if (shape) node->quadric->shape = shape;
    if (builder) builder(node, node->quadric);
    return 0;
}

}  // namespace

void SetPrimitiveBuilders(PrimitiveBuilder sphere, PrimitiveBuilder quadric) {
    g_sphereBuilder = sphere;
    g_quadricBuilder = quadric;
}

bool IsPrimitiveName(const String& modelName) {
    return modelName.Extension() == "prm";
}

int CreatePrimitiveSegment(PrimitiveRenderNode* node, const String& modelName) {
    if (!IsPrimitiveName(modelName)) return 0;
    String file = modelName.FileName();
    if (file == "sphere.prm") return Build<QuadricPrimitive2>(node, g_sphereBuilder, 0);
    if (file == "cone.prm") return Build<QuadricPrimitive>(node, g_quadricBuilder, kConeShape);
    return 0;
}
