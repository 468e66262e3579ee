#include "foundation/views/view_template.h"

Rotoscope& CameraTemplate() {
    static Rotoscope camera;
    return camera;
}

TemplatePlacement PlaceTemplate(const Rotoscope& t, int pictureWidth, int pictureHeight, float viewScale,
                                float panX, float panY, int centerX, int centerY) {
    TemplatePlacement p;
    p.width = static_cast<int>(static_cast<float>(pictureWidth) * viewScale * t.scale);
    p.height = static_cast<int>(static_cast<float>(pictureHeight) * viewScale * t.scale);
    p.x = static_cast<int>((panX - static_cast<float>(t.placement[0])) * viewScale) + centerX - p.width / 2;
    p.y = static_cast<int>((static_cast<float>(t.placement[1]) - panY) * viewScale) + centerY - p.height / 2;
    return p;
}
