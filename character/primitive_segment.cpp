#include "character/primitive_segment.h"

namespace {

PrimitiveBuilder g_sphereBuilder = nullptr;
PrimitiveBuilder g_quadricBuilder = nullptr;

}  // namespace

void SetPrimitiveBuilders(PrimitiveBuilder sphere, PrimitiveBuilder quadric) {
    g_sphereBuilder = sphere;
    g_quadricBuilder = quadric;
}

bool IsPrimitiveName(const String& modelName) {
    return modelName.Extension() == "prm";
}

PrimitiveShape PrimitiveShapeOf(const String& modelName) {
    if (!IsPrimitiveName(modelName)) return kPrimitiveNone;
    String file = modelName.FileName();
    if (file == "sphere.prm") return kPrimitiveSphere;
    if (file == "cone.prm") return kPrimitiveCone;
    return kPrimitiveNone;
}

int CreatePrimitiveSegment(void* node, const String& modelName) {
    switch (PrimitiveShapeOf(modelName)) {
        case kPrimitiveSphere:
            return g_sphereBuilder ? g_sphereBuilder(node) : 0;
        case kPrimitiveCone:
            return g_quadricBuilder ? g_quadricBuilder(node) : 0;
        default:
            return 0;
    }
}
