/*
 * Turns a model name with the extension "prm" into a sphere or a cone along two separate paths.
 * CreatePrimitiveSegment hands the caller's node to one of two builders shared by the whole
 * program, which must be installed first. PlacedPrimitive owns its node instead: Place fills it,
 * and the drawing methods read the quadric kept there, so they draw nothing until Place has
 * succeeded.
 */
#include "character/primitive_segment.h"

#include <cmath>

#include "model/segment/segment.h"
#include "render/preview/preview_session.h"
#include "render/preview/segment_maps.h"
#include "render/quadric.h"
#include "render/render_scene.h"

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
            // Without a builder the result is 0, as for a name that is no primitive, so 0 alone
            // does not prove a quadric was made.
            return g_sphereBuilder ? g_sphereBuilder(node) : 0;
        case kPrimitiveCone:
            return g_quadricBuilder ? g_quadricBuilder(node) : 0;
        default:
            return 0;
    }
}

PlacedPrimitive::PlacedPrimitive() = default;
PlacedPrimitive::~PlacedPrimitive() = default;

bool PlacedPrimitive::Place(const Segment& segment, const Transform& placement) {
    // Dropped before the name is checked, so a failed call leaves no earlier surface to draw.
    node_.reset();
    const PrimitiveShape shape = PrimitiveShapeOf(String(segment.name.c_str()));
    if (shape == kPrimitiveNone) return false;
    node_ = std::make_unique<SceneSegment>();
    SegmentMapBox(segment, &node_->modelMin, &node_->modelMax);
    placement_ = placement;
    const bool made = shape == kPrimitiveSphere ? SetupSphere(node_.get(), placement) != nullptr
                                                : SetupQuadric(node_.get(), placement, kQuadricCone) != nullptr;
    if (!made) node_.reset();
    return made;
}

namespace {

SphereGrid GridOf(const QuadricPrimitive2& sphere) {
    SphereGrid g;
    g.centre = sphere.centre;
    // A square of 25 gives radius 5; a negative one gives 0, where its root would be NaN.
    g.radius = std::sqrt(sphere.radiusSquared > 0 ? sphere.radiusSquared : 0.0f);
    return g;
}

}  // namespace

void PlacedPrimitive::WireLines(const WireLine& line) const {
    if (!node_ || !node_->quadric) return;
    // The kind decides the cast; anything but a sphere is taken as a cone, which holds because
    // Place sets up only these two.
    if (node_->quadric->GetKind() == kKindSphere)
        SphereWireLines(GridOf(*static_cast<const QuadricPrimitive2*>(node_->quadric)), line);
    else
        ConeWireLines(*static_cast<const QuadricPrimitive*>(node_->quadric), placement_, line);
}

int PlacedPrimitive::DrawShaded(PreviewSession* session, const PreviewSurface& surface) const {
    if (!node_ || !node_->quadric) return 1;
    if (node_->quadric->GetKind() == kKindSphere)
        return DrawSphereShaded(session, GridOf(*static_cast<const QuadricPrimitive2*>(node_->quadric)), surface);
    return DrawConeShaded(session, *static_cast<const QuadricPrimitive*>(node_->quadric), placement_, surface);
}
