#include "foundation/app/choreography.h"

Choreography& GetChoreography() {
    static Choreography choreography;
    return choreography;
}

bool RetimeChoreography(Choreography* c, int newRate) {
    if (newRate < 1 || newRate > 32767) return false;
    if (newRate == c->frameRate) return true;
    const float factor = static_cast<float>(c->frameRate) / static_cast<float>(newRate);
    c->frameRate = static_cast<std::int16_t>(newRate);
    c->renderStart *= factor;
    c->renderEnd *= factor;
    const float length = static_cast<float>(c->length) * factor;
    c->length = static_cast<std::int16_t>(length > 32767.0f ? 32767.0f : length);
    return true;
}
