/*
 * Moves one chain of handles forward in time as point masses joined by springs and length
 * constraints. SetIKChain must come first, because the derivative callback finds its chain in
 * file-level pointers. Each evaluation copies the trial state into the handles, gathers the spring
 * forces, corrects them with constraint forces and writes velocities and forces out as
 * derivatives. IntegrateAdaptiveRK repeats CashKarpStep with a smaller step until the error fits,
 * so the handles serve as scratch space while a step runs.
 */
#include "skeletal/ik_integrator.h"

#include <algorithm>
#include <cmath>

#include "foundation/util/memory_pool.h"

namespace {

// DerivativeFn has no context argument, so the callback reads its state and chain from here. One
// chain can be integrated at a time, and both pointers must stay valid while it runs.
IKState* g_state = nullptr;
HandleLink* g_chain = nullptr;

// Bones shorter than this have no direction; their constraint rows stay zero.
constexpr float kTinyLength = 1e-6f;

float Length(const Vec3& v) { return float(std::sqrt(DotProduct(v, v))); }

// The links of the recorded chain, in order.
template <typename Visit>
void ForEachChainLink(Visit visit) {
    // The count matters as well as the null test: nextInChain can run on past the handle where the
    // solver ended the chain, and those links have no row in the work arrays.
    int i = 0;
    for (HandleLink* l = g_chain; l && i < g_state->constraintCount; l = l->nextInChain, ++i) visit(l, i);
}

// d and w are start minus end, in position and velocity, so a positive f pulls the ends together.
// With rest length 40, distance 42 and stiffness 10 the spring part is 20. dist must not be zero;
// both callers test that first.
void SpringForce(const HandleLink* link, const Vec3& d, const Vec3& w, float* f, float dist) {
    *f = (dist - link->restLength) * link->stiffness;
    if (link->damping != 0.0f) {
        const float v = float(DotProduct(d, w)) / dist * link->damping;
        if (v * *f > 0) *f *= 0.5f;
        else *f += v;
    }
}

}  // namespace

// The pointer is shifted so that v[low] is the first float of the block; FreeFloatVector needs the
// same low to find the block again.
float* AllocFloatVector(int low, int high) {
    if (high < low) return nullptr;
    float* block = static_cast<float*>(PoolAlloc(sizeof(float) * static_cast<std::size_t>(high - low + 2)));
    return block ? block - low : nullptr;
}

void FreeFloatVector(float* v, int low, int) {
    if (v) PoolFree(v + low);
}

void SetIKChain(IKState* state, HandleLink* first) {
    g_state = state;
    g_chain = first;
}

float ConstraintValue(const HandleLink* l) {
    const float len = Length(l->start->position - l->end->position);
    return len < kTinyLength ? 0.0f : len - l->restLength;
}

// Time derivative of ConstraintValue: the velocity difference projected on the bone's unit
// direction, positive while the bone grows.
float ConstraintRate(const HandleLink* l) {
    const Vec3 d = l->start->position - l->end->position;
    const float len = Length(d);
    if (len < kTinyLength) return 0;
    return float(DotProduct(d * (1.0f / len), l->start->velocity - l->end->velocity));
}

void ConstraintJacobian(const HandleLink* l, Vec3* startPart, Vec3* endPart) {
    const Vec3 d = l->start->position - l->end->position;
    const float len = Length(d);
    *startPart = len < kTinyLength ? Vec3() : d * (1.0f / len);
    *endPart = VectorNegate(*startPart);
}

void ConstraintJacobianRate(const HandleLink* l, Vec3* startPart, Vec3* endPart) {
    const Vec3 d = l->start->position - l->end->position;
    const Vec3 w = l->start->velocity - l->end->velocity;
    const float len = Length(d);
    if (len < kTinyLength) {
        *startPart = *endPart = Vec3();
        return;
    }
    // Only motion across the bone turns its direction, so the part of w along d is taken out. For
    // d = (0, 40, 0) and w = (10, 0, 0), dw is 0 and the start part becomes (0.25, 0, 0).
    const float dw = float(DotProduct(d, w));
    *startPart = (w - d * (dw / (len * len))) * (1.0f / len);
    *endPart = VectorNegate(*startPart);
}

// Walks the recorded chain, so state must be the one given to SetIKChain. Fixed handles gather no
// spring force.
void ComputeSpringForces(IKState* state) {
    if (g_chain) g_chain->start->force = Vec3();
    ForEachChainLink([&](HandleLink* l, int) {
        if (HandleIsFree(l->end)) l->end->force = l->end->velocity * -state->drag;
    });
    ForEachChainLink([&](HandleLink* l, int) {
        const Vec3 d = l->start->position - l->end->position;
        const float dist = Length(d);
        if (dist == 0.0f) return;
        float f;
        SpringForce(l, d, l->start->velocity - l->end->velocity, &f, dist);
        const Vec3 sd = d * (f / dist);
        if (HandleIsFree(l->start)) l->start->force = l->start->force - sd;
        if (HandleIsFree(l->end)) l->end->force = l->end->force + sd;
    });
    HandleLink& drag = state->dragLink;
    if (Handle* grabbed = drag.end) {
        // This assigns rather than adds: for the grabbed handle, drag and the mouse spring replace
        // the bone spring forces gathered above.
        grabbed->force = grabbed->velocity * -state->drag;
        const Vec3 d = state->target.position - grabbed->position;
        const float dist = Length(d);
        if (dist != 0.0f) {
            float f;
            SpringForce(&drag, d, state->target.velocity - grabbed->velocity, &f, dist);
            if (HandleIsFree(grabbed)) grabbed->force = grabbed->force + d * (f / dist);
        }
    }
}

// Handle 0 is the pivot and link i joins handles i and i + 1, so row i of both matrices uses just
// columns 3i to 3i + 5. The other entries are neither written nor read. Each multiplier comes from
// its own row, without solving a coupled system.
void ApplyConstraintForces(IKState* s) {
    const int n3 = 3 * s->handleCount;
    for (int k = 0; k < 3; ++k) s->qVelocity[k] = s->qForce[k] = 0;
    ForEachChainLink([&](HandleLink* l, int i) {
        float* J = s->jacobian + i * n3;
        float* Jr = s->jacobianRate + i * n3;
        Vec3 a, b, ar, br;
        ConstraintJacobian(l, &a, &b);
        ConstraintJacobianRate(l, &ar, &br);
        const bool startFree = HandleIsFree(l->start), endFree = HandleIsFree(l->end);
        for (int k = 0; k < 3; ++k) {
            // A fixed end gets zero entries, so the constraint force cannot reach it.
            J[3 * i + k] = startFree ? a[k] : 0;
            J[3 * i + 3 + k] = endFree ? b[k] : 0;
            Jr[3 * i + k] = startFree ? ar[k] : 0;
            Jr[3 * i + 3 + k] = endFree ? br[k] : 0;
            s->qVelocity[3 * (i + 1) + k] = l->end->velocity[k];
            s->qForce[3 * (i + 1) + k] = l->end->force[k];
        }
        s->constraint[i] = ConstraintValue(l);
        s->constraintRate[i] = ConstraintRate(l);
    });
    const int m = s->constraintCount;
    for (int i = 0; i < m; ++i) {
        float lambda = 0, a = 0;
        for (int j = 3 * i; j < 3 * i + 6; ++j) {
            lambda -= s->jacobianRate[i * n3 + j] * s->qVelocity[j];
            a -= s->jacobian[i * n3 + j] * s->qForce[j];
        }
        // Pulls a wrong length and its rate back toward zero: a bone 0.5 too long adds -10 to
        // lambda, which draws its ends together. The scaled values stay in the arrays, and
        // IKResidual reads them in that form.
        s->constraint[i] *= -20.0f;
        s->constraintRate[i] *= -20.0f;
        s->lambda[i] = lambda + a + s->constraint[i] + s->constraintRate[i];
        s->accumulator[i] = a;
    }
    // Runs after every lambda is known. Neighbouring rows share a handle, so adding forces in the
    // loop above would change the qForce that the next row reads.
    for (int i = 0; i < m; ++i)
        for (int j = 3 * i; j < 3 * i + 6; ++j) s->qForce[j] += s->jacobian[i * n3 + j] * s->lambda[i];
    ForEachChainLink([&](HandleLink* l, int i) {
        l->end->force = Vec3(s->qForce[3 * (i + 1)], s->qForce[3 * (i + 1) + 1], s->qForce[3 * (i + 1) + 2]);
    });
}

// y holds six floats per handle, position then velocity, starting with the first link's end; the
// pivot has no slot. The target takes the last slot, which is written to dydx but not read from y.
void EvaluateIKDerivatives(float, float* y, float* dydx) {
    IKState* s = g_state;
    ForEachChainLink([&](HandleLink* l, int i) {
        if (!HandleIsFree(l->end)) return;
        const float* v = y + 6 * i;
        l->end->position = Vec3(v[0], v[1], v[2]);
        l->end->velocity = Vec3(v[3], v[4], v[5]);
    });
    ComputeSpringForces(s);
    ApplyConstraintForces(s);
    int i = 0;
    auto put = [&](const Handle* h) {
        float* d = dydx + 6 * i++;
        for (int k = 0; k < 3; ++k) d[k] = h->velocity[k], d[3 + k] = h->force[k];
    };
    ForEachChainLink([&](HandleLink* l, int) { put(l->end); });
    put(&s->target);
}

bool CashKarpStep(const float* y, const float* dydx, int n, float x, float h, float* yOut, float* yErr,
                  DerivativeFn derivs) {
    static const float a2 = 0.2f, a3 = 0.3f, a4 = 0.6f, a5 = 1.0f, a6 = 0.875f;
    static const float b21 = 0.2f, b31 = 3.0f / 40.0f, b32 = 9.0f / 40.0f, b41 = 0.3f, b42 = -0.9f, b43 = 1.2f,
                       b51 = -11.0f / 54.0f, b52 = 2.5f, b53 = -70.0f / 27.0f, b54 = 35.0f / 27.0f,
                       b61 = 1631.0f / 55296.0f, b62 = 175.0f / 512.0f, b63 = 575.0f / 13824.0f,
                       b64 = 44275.0f / 110592.0f, b65 = 253.0f / 4096.0f;
    static const float c1 = 37.0f / 378.0f, c3 = 250.0f / 621.0f, c4 = 125.0f / 594.0f, c6 = 512.0f / 1771.0f;
    static const float e1 = 2825.0f / 27648.0f, e3 = 18575.0f / 48384.0f, e4 = 13525.0f / 55296.0f,
                       e5 = 277.0f / 14336.0f, e6 = 0.25f;
    // Weights of the fifth-order result minus those of the embedded fourth-order one, so yErr is
    // the difference of the two solutions without computing the second.
    const float dc1 = c1 - e1, dc3 = c3 - e3, dc4 = c4 - e4, dc5 = -e5, dc6 = c6 - e6;
    float* k2 = AllocFloatVector(0, n);
    float* k3 = AllocFloatVector(0, n);
    float* k4 = AllocFloatVector(0, n);
    float* k5 = AllocFloatVector(0, n);
    float* k6 = AllocFloatVector(0, n);
    float* t = AllocFloatVector(0, n);
    const bool ok = k2 && k3 && k4 && k5 && k6 && t;
    if (ok) {
        // dydx serves as the first stage, so it must already hold the derivatives at y.
        for (int i = 0; i < n; ++i) t[i] = y[i] + b21 * h * dydx[i];
        derivs(x + a2 * h, t, k2);
        for (int i = 0; i < n; ++i) t[i] = y[i] + h * (b31 * dydx[i] + b32 * k2[i]);
        derivs(x + a3 * h, t, k3);
        for (int i = 0; i < n; ++i) t[i] = y[i] + h * (b41 * dydx[i] + b42 * k2[i] + b43 * k3[i]);
        derivs(x + a4 * h, t, k4);
        for (int i = 0; i < n; ++i) t[i] = y[i] + h * (b51 * dydx[i] + b52 * k2[i] + b53 * k3[i] + b54 * k4[i]);
        derivs(x + a5 * h, t, k5);
        for (int i = 0; i < n; ++i)
            t[i] = y[i] + h * (b61 * dydx[i] + b62 * k2[i] + b63 * k3[i] + b64 * k4[i] + b65 * k5[i]);
        derivs(x + a6 * h, t, k6);
        for (int i = 0; i < n; ++i) {
            yOut[i] = y[i] + h * (c1 * dydx[i] + c3 * k3[i] + c4 * k4[i] + c6 * k6[i]);
            yErr[i] = h * (dc1 * dydx[i] + dc3 * k3[i] + dc4 * k4[i] + dc5 * k5[i] + dc6 * k6[i]);
        }
    }
    for (float* v : {t, k6, k5, k4, k3, k2}) FreeFloatVector(v, 0, n);
    return ok;
}

// The next step aims at the tolerance but grows at most fivefold; 0.000189 is about where 0.9 *
// e^-0.2 reaches 5.
int IntegrateAdaptiveRK(float* y, float* dydx, int n, float* time, float stepTry, float tolerance, float* error,
                        float* stepDone, float* stepNext, DerivativeFn derivs) {
    // A caller that feeds stepNext back in can grow the step fivefold each time: 0.03 passes 200
    // after six such steps and starts over.
    if (stepTry > 200.0f) stepTry = 0.03f;
    float* temp = AllocFloatVector(0, n);
    if (!temp) return 0;
    float h = stepTry;
    float e = 0;
    // A step shrinks at least tenfold per failed attempt, so this ends long before the
    // bound; the bound only guards against a NaN error measure.
    for (int attempt = 0;; ++attempt) {
        // The trial goes to temp, so y and dydx stay valid for another attempt with a smaller h.
        if (!CashKarpStep(y, dydx, n, *time, h, temp, error, derivs)) {
            FreeFloatVector(temp, 0, n);
            return 0;
        }
        // A NaN in the estimate counts as the largest error, so such a step is refused.
        e = 0;
        for (int i = 0; i < n; ++i)
            if (!(std::fabs(error[i]) <= e)) e = std::fabs(error[i]);
        e /= tolerance;
        if (e <= 1.0f) break;
        // With e = 16 the factor is 0.9 * 0.5 = 0.45; a huge error is held at 0.1.
        h *= std::max(0.9f * std::pow(e, -0.25f), 0.1f);
        const float next = *time + h;
        // A step too small to change the 32-bit time would make no progress, so it counts as
        // failure.
        if (next == *time || attempt > 1000 || !std::isfinite(e)) {
            FreeFloatVector(temp, 0, n);
            return 0;
        }
    }
    *stepNext = e > 0.000189f ? 0.9f * h * std::pow(e, -0.2f) : 5.0f * h;
    *stepDone = h;
    *time += h;
    for (int i = 0; i < n; ++i) y[i] = temp[i];
    FreeFloatVector(temp, 0, n);
    return 1;
}
