#include "model/channel/channel_eval.h"

#include <cmath>

#include "model/spline/cubic_segment.h"

namespace {

float X(const ControlPoint* k) { return k->vectors[0]; }
float Y(const ControlPoint* k) { return k->vectors[1]; }

// Samples the segment from key k to its next key n at x. The segment is walked from n
// back to k in 8 forward-difference steps, and x is interpolated linearly between the two
// samples that bracket it. False when no step brackets x (a curve that turns back in x).
bool SampleSegment(const ControlPoint* k, const ControlPoint* n, float x, float* value) {
    ForwardDiffState state;
    ForwardDiffInit(state, n->Position(), k->Position(), n->Out(), k->In(), 8);
    for (int step = 0; step < 8; ++step) {
        const Vec3 previous = state.value;
        ForwardDiffStep(state);
        const Vec3& now = state.value;
        if (now.x <= x && previous.x > x) {
            *value = now.y + (x - now.x) / (previous.x - now.x) * (previous.y - now.y);
            return true;
        }
    }
    return false;
}

}  // namespace

float EvaluateChannel(Channel* channel, float frame) {
    ControlPoint* first = channel->first;
    if (!first) return 0.0f;
    const float x = frame - 1.0f;
    if (x == 0.0f) return Y(first);
    if (!channel->cursor) channel->cursor = first;
    ControlPoint* c = channel->cursor;
    float value;
    if (X(c) <= x) {
        for (ControlPoint* k = c;;) {
            ControlPoint* n = k->next;
            if (!n || n == first) {
                channel->cursor = k;
                return Y(k);  // after the last key the value stays
            }
            if (X(k) == x) {
                channel->cursor = k;
                return Y(k);
            }
            if (X(n) == x) {
                channel->cursor = k;
                return Y(n);
            }
            if (X(n) > x) {
                channel->cursor = k;
                if (SampleSegment(k, n, x, &value)) return value;
            }
            k = n;
        }
    }
    for (ControlPoint* k = c->prev; k && k != c; k = k->prev) {
        if (X(k) == x) {
            channel->cursor = k;
            return Y(k);
        }
        if (X(k->next) == x) {
            channel->cursor = k;
            return Y(k->next);
        }
        if (X(k) < x) {
            channel->cursor = k;
            if (SampleSegment(k, k->next, x, &value)) return value;
        }
        if (k == first) break;
    }
    return Y(first);  // before every key
}

float GetChannelValueKeyed(ChannelSet* set, short index, float frame, std::int32_t* keyed) {
    if (keyed) *keyed = 0;
    if (!set || index < 0 || index >= set->count) return 0.0f;
    Channel& ch = set->channels[index];
    if (!ch.first) return set->defaults ? set->defaults[index] : 0.0f;
    if (keyed) *keyed = 1;
    return EvaluateChannel(&ch, frame);
}

float GetChannelValue(ChannelSet* set, short index, float frame) {
    return GetChannelValueKeyed(set, index, frame, nullptr);
}

void ComputeKeyBaseTangents(const ControlPoint* key, Vec3* in, Vec3* out) {
    const ControlPoint* p = key->prev;
    const ControlPoint* n = key->next;
    *in = key->In();
    *out = key->Out();
    if ((key->flags & CP_SMOOTH) && p && n) {
        const Vec3 d = p->Position() - n->Position();
        if (X(p) == X(n)) {
            *in = Vec3();
            *out = Vec3();
            return;
        }
        // The chord from the next key back to the previous one, shared by frame distance.
        const float dn = std::fabs(X(key) - X(n));
        const float dp = std::fabs(X(p) - X(key));
        *in = d * (dn / (dn + dp));
        *out = d * (dp / (dn + dp));
        return;
    }
    if (n) *in = (key->Position() - n->Position()) * 0.5f;
    if (p) *out = (p->Position() - key->Position()) * 0.5f;
    if (p && !n) *in = *out;
    if (!p) *out = *in;
}

void UpdateKeyTangents(ControlPoint* key) {
    Vec3 in, out;
    ComputeKeyBaseTangents(key, &in, &out);
    const Vec3 axis = ComputeTangentAxes(key);
    ApplyTangentSettings(in, key->alphaIn, key->gammaIn, key->magnitudeIn, axis);
    ApplyTangentSettings(out, key->alphaOut, key->gammaOut, key->magnitudeOut, axis);
    key->SetIn(in);
    key->SetOut(out);
}
