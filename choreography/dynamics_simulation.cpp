#include "choreography/dynamics_simulation.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>

#include "foundation/math/matrix3.h"
#include "foundation/math/quaternion.h"
#include "foundation/math/runge_kutta.h"
#include "model/channel/channel_eval.h"

namespace {

constexpr int kStopped = 110;
constexpr int kStateSize = 13;  // centre 3, orientation 4, momentum 3, angular momentum 3
// A flat figure (a floor) still has a body a contact can be inside of.
constexpr float kMinHalfThickness = 5.0f;
// Overlaps shallower than this are touching, not an impact to search the time of.
constexpr float kTouching = 0.01f;
// Scales an angular speed (radians per second) for the resting test against a velocity.
constexpr float kAngularRestScale = 0.2197802f;
// Friction of every contact: the sliding an impulse may stop is at most this share of it.
constexpr float kFriction = 0.5f;

DynamicsObserver g_observer = nullptr;
void* g_observerContext = nullptr;

float Dot(const Vec3& a, const Vec3& b) {
    return static_cast<float>(DotProduct(a, b));
}

float Length(const Vec3& v) {
    return std::sqrt(Dot(v, v));
}

Matrix3 RotationOf(const Transform& t) {
    return Matrix3(Vec3(t.m[0][0], t.m[0][1], t.m[0][2]), Vec3(t.m[1][0], t.m[1][1], t.m[1][2]),
                   Vec3(t.m[2][0], t.m[2][1], t.m[2][2]));
}

Quaternion Normalised(const Quaternion& q) {
    const float n = std::sqrt(q.Norm());
    if (!(n > 0)) return Quaternion();
    Quaternion r = q / n;
    // One rotation has two quaternions: keep the one with w >= 0 so angles stay within 180.
    return r.w < 0 ? r * -1.0f : r;
}

// Angular velocity that turns `from` into `to` over dt seconds.
Vec3 AngularVelocity(const Matrix3& from, const Matrix3& to, float dt) {
    const Quaternion dq = Normalised(Quaternion(to * from.Transposed()));
    const float angle = dq.Angle();
    if (!(angle > 1e-7f) || !(dt > 0)) return Vec3();
    Vec3 axis;
    dq.Axis(&axis);
    if (axis.Normalize() == 0) return Vec3();
    return axis * (angle / dt);
}

// A figure of the run: simulated while one of its ranges is active, otherwise moved by
// its animation (and then an obstacle that nothing moves).
struct Body {
    FigureNode* node = nullptr;
    DynamicsBlock* block = nullptr;  // null: a figure without dynamics
    bool hasShape = false;
    bool active = false;
    bool keyed = false;
    float activeEnd = 0;  // the last frame of the range being simulated
    // Shape in the body's frame, about its centre of mass.
    std::vector<Vec3> local;
    Vec3 comLocal;  // centre of mass in the figure's frame
    Vec3 half;      // half extents of the body's box
    float invMass = 0;
    Vec3 invInertiaBody;  // diagonal
    float bounce = 0.5f, resting = 0;
    // State.
    Vec3 x;
    Quaternion q;
    Vec3 P, L;
    // Derived.
    Matrix3 R;
    Vec3 v, w;

    bool Movable() const { return active && invMass > 0; }

    void Derive() {
        q = Normalised(q);
        R = Matrix3(q);
        v = P * invMass;
        w = WorldInverseInertia(L);
    }
    Vec3 WorldInverseInertia(const Vec3& a) const {
        Vec3 b = R.Transposed() * a;
        b = Vec3(b.x * invInertiaBody.x, b.y * invInertiaBody.y, b.z * invInertiaBody.z);
        return R * b;
    }
    Vec3 VelocityAt(const Vec3& p) const { return v + CrossProduct(w, p - x); }
    Vec3 WorldPoint(const Vec3& l) const { return R * l + x; }
};

struct State {
    Vec3 x;
    Quaternion q;
    Vec3 P, L;
};

class Simulation {
public:
    Simulation(Choreography* c, DynamicsWorld* world) : c_(c), world_(world), s_(DynamicsSettingsOf(*c)) {
        if (s_.timeSamples < 1) s_.timeSamples = 1;  // 0 samples would never advance the clock
        if (!(s_.frameRate > 0)) s_.frameRate = 30;
        for (FigureNode* f = c->figures; f; f = f->next) {
            bodies_.emplace_back();
            bodies_.back().node = f;
            bodies_.back().block = f->dynamics;
        }
    }

    int Run(DynamicsReport* report) {
        const float length = std::max(GetChoreographyLength(c_), static_cast<float>(c_->length));
        length_ = length;
        float last = 0;
        bool impactRanges = false;
        for (Body& b : bodies_) {
            if (!b.block) continue;
            for (FrameRange& r : b.block->ranges) {
                if (r.start < 0) {
                    r.start = kRangeOnImpact;
                    impactRanges = true;
                }
            }
            last = std::max(last, DynamicsLastFrame(b.block, length));
        }
        if (report) report->lastFrame = last;
        int code = 0;
        for (int frame = 2; frame <= static_cast<int>(last); ++frame) {
            if (world_->StopRequested()) {
                code = kStopped;
                break;
            }
            bool any = impactRanges;
            for (Body& b : bodies_)
                if (b.active || (b.block && (RangeStartingAt(b, frame - 1) >= 0 || InsideRange(b, frame)))) any = true;
            if (!any) continue;
            code = FrameStep(frame);
            if (code) break;
            if (report) {
                ++report->framesSimulated;
                report->reachedFrame = static_cast<float>(frame);
            }
            world_->FrameDone(static_cast<float>(frame));
            if (g_observer) Observe(static_cast<float>(frame));
        }
        // The keys made so far stay, reduced like those of a finished run.
        if (s_.reduce != 0)
            for (Body& b : bodies_)
                if (b.keyed && b.block->motion) ReduceChannelKeys(b.block->motion, s_.reduce, ChannelPoolFree);
        return code;
    }

private:
    // The range of the block that starts at the frame (not on impact), or -1.
    static int RangeStartingAt(const Body& b, int frame) {
        for (std::size_t i = 0; i < b.block->ranges.size(); ++i) {
            const float start = b.block->ranges[i].start;
            if (start >= 0 && static_cast<int>(std::floor(start)) == frame) return static_cast<int>(i);
        }
        return -1;
    }
    static bool InsideRange(const Body& b, int frame) {
        for (const FrameRange& r : b.block->ranges)
            if (r.start >= 0 && r.start < frame && r.end >= frame) return true;
        return false;
    }
    bool ImpactRangeOpen(const Body& b, int frame) const {
        if (!b.block) return false;
        for (const FrameRange& r : b.block->ranges)
            if (r.start < 0 && r.end >= frame) return true;
        return false;
    }

    // Poses the world at the frame and takes the shapes of every figure.
    int Pose(int frame, std::vector<BodyShape>* shapes, std::vector<bool>* have) {
        if (int code = world_->PoseAt(static_cast<float>(frame))) return code;
        shapes->assign(bodies_.size(), BodyShape());
        have->assign(bodies_.size(), false);
        for (std::size_t i = 0; i < bodies_.size(); ++i) (*have)[i] = world_->ShapeOf(bodies_[i].node, &(*shapes)[i]);
        return 0;
    }

    // Takes a body's shape (and, with velocities, its motion between two poses).
    void TakeShape(Body& b, const BodyShape& shape, const BodyShape* before, float dt) {
        const Matrix3 R = RotationOf(shape.placement);
        const Matrix3 Rt = R.Transposed();
        Vec3 lo(1e30f, 1e30f, 1e30f), hi(-1e30f, -1e30f, -1e30f);
        std::vector<Vec3> figureLocal;
        figureLocal.reserve(shape.points.size());
        for (const Vec3& p : shape.points) {
            Vec3 l = Rt * (p - shape.placement.t);
            figureLocal.push_back(l);
            for (int k = 0; k < 3; ++k) {
                lo[k] = std::min(lo[k], l[k]);
                hi[k] = std::max(hi[k], l[k]);
            }
        }
        b.hasShape = !figureLocal.empty();
        if (!b.hasShape) return;
        b.comLocal = (lo + hi) * 0.5f;
        b.half = (hi - lo) * 0.5f;
        b.local.clear();
        for (const Vec3& l : figureLocal) b.local.push_back(l - b.comLocal);
        b.q = Normalised(Quaternion(R));
        b.R = Matrix3(b.q);
        b.x = R * b.comLocal + shape.placement.t;
        b.v = b.w = Vec3();
        if (before && dt > 0) {
            const Matrix3 R0 = RotationOf(before->placement);
            const Vec3 x0 = R0 * b.comLocal + before->placement.t;
            b.v = (b.x - x0) * (1.0f / dt);
            b.w = AngularVelocity(R0, R, dt);
        }
    }

    // The body's mass properties and starting momentum from its block: the velocity of its
    // animation (Use Path Velocity), of what hit it, or the typed velocity and spin.
    void StartBody(Body& b, const BodyShape& shape, const Vec3& pathVelocity, const Vec3& pathSpin,
                   const Vec3* impactVelocity, float end) {
        TakeShape(b, shape, nullptr, 0);
        DynamicsBlock* d = b.block;
        b.invMass = d->inverseMass;
        b.bounce = d->bounce;
        b.resting = d->restingVelocity;
        const Vec3 e = b.half * 2.0f;
        const float m = b.invMass > 0 ? 1.0f / b.invMass : 0.0f;
        auto inv = [&](float a2, float b2) {
            const float i = m / 12.0f * (a2 + b2);
            return i > 0 ? 1.0f / i : 0.0f;
        };
        b.invInertiaBody = b.invMass > 0 ? Vec3(inv(e.y * e.y, e.z * e.z), inv(e.x * e.x, e.z * e.z),
                                                inv(e.x * e.x, e.y * e.y))
                                         : Vec3();
        b.v = pathVelocity;
        b.w = pathSpin;
        if (impactVelocity) {
            b.v = *impactVelocity;
        } else if (!(d->flags & kDynamicsPathVelocity)) {
            Vec3 dir = d->velocityDirection;
            b.v = dir.Normalize() > 0 ? dir * d->speed : Vec3();
            Vec3 axis = d->spinAxis;
            b.w = axis.Normalize() > 0 ? axis * static_cast<float>(d->spinSpeed * DegreesToRadians) : Vec3();
        }
        b.P = b.invMass > 0 ? b.v * (1.0f / b.invMass) : Vec3();
        // L = I w, in world space.
        Vec3 wb = b.R.Transposed() * b.w;
        auto safeInv = [](float i) { return i > 0 ? 1.0f / i : 0.0f; };
        wb = Vec3(wb.x * safeInv(b.invInertiaBody.x), wb.y * safeInv(b.invInertiaBody.y),
                  wb.z * safeInv(b.invInertiaBody.z));
        b.L = b.R * wb;
        b.Derive();
        if (b.invMass == 0) b.v = b.w = Vec3();  // an immovable body does not move
        b.active = true;
        b.activeEnd = end;
    }

    int FrameStep(int frame) {
        const float dtFrame = 1.0f / s_.frameRate;
        // The scene at the start of the step (for the bodies that start now) and at its end
        // (where the figures that are not simulated will be).
        std::vector<BodyShape> before, now;
        std::vector<bool> haveBefore, haveNow;
        if (int code = Pose(frame - 1, &before, &haveBefore)) return code;
        std::vector<BodyShape> earlier;
        std::vector<bool> haveEarlier;
        bool tookEarlier = false;
        for (std::size_t i = 0; i < bodies_.size(); ++i) {
            Body& b = bodies_[i];
            if (!b.block) continue;
            const int range = RangeStartingAt(b, frame - 1);
            if (range < 0 || !haveBefore[i]) continue;
            if (range == 0 || !b.block->motion) {
                FreeChannelSet(&b.block->motion, ChannelPoolFree);  // a new first range: new motion
                b.keyed = false;
            }
            // The animation's velocity: from the frame before (from frame 1 to 2 at frame 1).
            if (!tookEarlier) {
                if (int code = Pose(frame > 2 ? frame - 2 : frame, &earlier, &haveEarlier)) return code;
                tookEarlier = true;
            }
            Body probe;
            if (haveEarlier[i]) {
                if (frame > 2)
                    TakeShape(probe, before[i], &earlier[i], dtFrame);
                else
                    TakeShape(probe, earlier[i], &before[i], dtFrame);
            }
            StartBody(b, before[i], probe.v, probe.w, nullptr, RangeEnd(b.block->ranges[range].end));
            if (!Key(b, static_cast<float>(frame - 1))) return 107;
        }
        if (int code = Pose(frame, &now, &haveNow)) return code;
        // Figures not simulated this step stand where their animation puts them at its end.
        for (std::size_t i = 0; i < bodies_.size(); ++i) {
            Body& b = bodies_[i];
            if (b.active) continue;
            if (haveNow[i]) {
                TakeShape(b, now[i], haveBefore[i] ? &before[i] : nullptr, dtFrame);
                b.R = Matrix3(b.q);
            } else {
                b.hasShape = false;
            }
        }
        // Ranges that wait for their first collision start on the frame the figure, moved by
        // its animation, first touches another figure.
        for (std::size_t i = 0; i < bodies_.size(); ++i) {
            Body& b = bodies_[i];
            if (b.active || !b.hasShape || !ImpactRangeOpen(b, frame)) continue;
            std::vector<ContactRecord> contacts;
            CollectContacts(static_cast<int>(i), &contacts, false);
            if (contacts.empty()) continue;
            const BodyShape shape = now[i];
            Vec3 impact;
            const Vec3* start = nullptr;
            if (b.block->flags & kDynamicsImpactVelocity) {
                const ContactRecord& k = contacts.front();
                impact = k.otherBody >= 0 ? bodies_[static_cast<std::size_t>(k.otherBody)].VelocityAt(k.point) : Vec3();
                start = &impact;
            }
            if (!b.block->motion) b.keyed = false;
            Body probe;
            if (haveBefore[i]) TakeShape(probe, shape, &before[i], dtFrame);
            float end = 0;
            for (const FrameRange& r : b.block->ranges)
                if (r.start < 0 && r.end >= frame) end = RangeEnd(r.end);
            StartBody(b, shape, probe.v, probe.w, start, end);
            if (!Key(b, static_cast<float>(frame))) return 107;
        }
        const float h = dtFrame / static_cast<float>(s_.timeSamples);
        float t = static_cast<float>(frame - 1) * dtFrame;
        for (int sample = 0; sample < s_.timeSamples; ++sample) {
            if (!SubStep(t, h)) return 107;
            t += h;
        }
        for (Body& b : bodies_) {
            if (!b.active) continue;
            if (!Key(b, static_cast<float>(frame))) return 107;
            if (static_cast<float>(frame + 1) > b.activeEnd) b.active = false;
        }
        return 0;
    }

    float RangeEnd(float end) const { return end >= kRangeInfinite ? length_ : end; }

    // --- Integration ---

    std::vector<int> Movers() const {
        std::vector<int> m;
        for (std::size_t i = 0; i < bodies_.size(); ++i)
            if (bodies_[i].Movable()) m.push_back(static_cast<int>(i));
        return m;
    }

    void Gather(const std::vector<int>& movers, std::vector<float>* y) const {
        y->resize(movers.size() * kStateSize);
        float* p = y->data();
        for (int i : movers) {
            const Body& b = bodies_[static_cast<std::size_t>(i)];
            const float s[kStateSize] = {b.x.x, b.x.y, b.x.z, b.q.v.x, b.q.v.y, b.q.v.z, b.q.w,
                                         b.P.x, b.P.y, b.P.z, b.L.x, b.L.y, b.L.z};
            std::copy(s, s + kStateSize, p);
            p += kStateSize;
        }
    }

    void Scatter(const std::vector<int>& movers, const float* y) {
        for (int i : movers) {
            Body& b = bodies_[static_cast<std::size_t>(i)];
            b.x = Vec3(y[0], y[1], y[2]);
            b.q = Quaternion(Vec3(y[3], y[4], y[5]), y[6]);
            b.P = Vec3(y[7], y[8], y[9]);
            b.L = Vec3(y[10], y[11], y[12]);
            b.Derive();
            y += kStateSize;
        }
    }

    // d/dt of every mover's state: velocity, spin, forces and torques.
    bool Derivatives(const std::vector<int>& movers, const float* y, float* d) const {
        for (int i : movers) {
            Body b = bodies_[static_cast<std::size_t>(i)];
            b.x = Vec3(y[0], y[1], y[2]);
            b.q = Quaternion(Vec3(y[3], y[4], y[5]), y[6]);
            b.P = Vec3(y[7], y[8], y[9]);
            b.L = Vec3(y[10], y[11], y[12]);
            b.R = Matrix3(Normalised(b.q));
            b.v = b.P * b.invMass;
            b.w = b.WorldInverseInertia(b.L);
            const Quaternion dq = Quaternion(b.w, 0.0f) * b.q * 0.5f;
            // Gravity scales with the mass, so every body falls alike; an immovable body has
            // no mass to scale it (and never gets here).
            Vec3 force(0, -32.0f * s_.gravity / b.invMass, 0);
            force += b.v * -s_.viscosity;
            const Vec3 torque = b.w * -s_.viscosity;
            const float out[kStateSize] = {b.v.x,   b.v.y,   b.v.z,   dq.v.x,   dq.v.y,   dq.v.z,  dq.w,
                                           force.x, force.y, force.z, torque.x, torque.y, torque.z};
            std::copy(out, out + kStateSize, d);
            y += kStateSize;
            d += kStateSize;
        }
        return true;
    }

    bool Integrate(const std::vector<int>& movers, float t, float h) {
        if (movers.empty() || !(h > 0)) return true;
        std::vector<float> y, dydx(movers.size() * kStateSize);
        Gather(movers, &y);
        DerivativeFn f = [&](float, const float* state, float* d) { return Derivatives(movers, state, d); };
        f(t, y.data(), dydx.data());
        if (!RungeKutta4Step(y.data(), dydx.data(), static_cast<int>(y.size()), t, h, y.data(), f)) return false;
        Scatter(movers, y.data());
        return true;
    }

    std::vector<State> Save() const {
        std::vector<State> s;
        for (const Body& b : bodies_) s.push_back({b.x, b.q, b.P, b.L});
        return s;
    }
    void Restore(const std::vector<State>& s) {
        for (std::size_t i = 0; i < bodies_.size(); ++i) {
            Body& b = bodies_[i];
            if (!b.Movable()) continue;
            b.x = s[i].x;
            b.q = s[i].q;
            b.P = s[i].P;
            b.L = s[i].L;
            b.Derive();
        }
    }

    // One sub-step: integrated, and where a body hits something fast, integrated again
    // only up to the moment of the hit (found by halving), the hit resolved there and the
    // rest of the sub-step integrated after it.
    bool SubStep(float t, float h) {
        const std::vector<int> movers = Movers();
        for (int round = 0; round < 4 && h > 0; ++round) {
            const std::vector<State> start = Save();
            if (!Integrate(movers, t, h)) return false;
            if (!AnyFastImpact(movers)) break;
            float lo = 0, hi = h;
            for (int i = 0; i < 20; ++i) {
                const float mid = 0.5f * (lo + hi);
                Restore(start);
                if (!Integrate(movers, t, mid)) return false;
                if (AnyFastImpact(movers))
                    hi = mid;
                else
                    lo = mid;
            }
            Restore(start);
            if (!Integrate(movers, t, hi)) return false;
            ResolveContacts(movers);
            t += hi;
            h -= hi;
            if (h <= h * 1e-6f) return true;
        }
        ResolveContacts(movers);
        return true;
    }

    // --- Contacts ---

    // Whether the body's collide-with mode lets it meet body `other`. The ground (-1) is met
    // in every mode: the modes choose among the figures, and nothing falls through the
    // floor of the world.
    bool Admits(const Body& self, int other) const {
        if (other < 0) return true;
        const DynamicsBlock* d = self.block;
        const Body& o = bodies_[static_cast<std::size_t>(other)];
        const bool dynamic = o.block && !o.block->ranges.empty();
        switch (d->collideMode) {
            case kCollideDynamic: return dynamic;
            case kCollideNonDynamic: return !dynamic;
            case kCollideListed: return std::find(d->listed.begin(), d->listed.end(), o.node) != d->listed.end();
            default: return true;
        }
    }

    int BodyOf(const FigureNode* node) const {
        for (std::size_t i = 0; i < bodies_.size(); ++i)
            if (bodies_[i].node == node) return static_cast<int>(i);
        return -1;
    }

    ContactRecord Record(int index, int other, const Vec3& point, const Vec3& direction, float depth) const {
        ContactRecord k;
        k.self = bodies_[static_cast<std::size_t>(index)].block;
        k.other = other >= 0 ? bodies_[static_cast<std::size_t>(other)].block : nullptr;
        k.point = point;
        k.direction = direction;
        k.depth = depth;
        k.otherBody = other;
        return k;
    }

    // Where every body the run moves stands now, for the world's contact search.
    std::vector<FigurePlacement> Moved() const {
        std::vector<FigurePlacement> moved;
        for (const Body& b : bodies_) {
            if (!b.active || !b.hasShape) continue;
            FigurePlacement m;
            m.figure = b.node;
            for (int i = 0; i < 3; ++i) {
                m.placement.m[i][0] = b.R.row[i].x;
                m.placement.m[i][1] = b.R.row[i].y;
                m.placement.m[i][2] = b.R.row[i].z;
            }
            m.placement.t = b.x - b.R * b.comLocal;
            moved.push_back(m);
        }
        return moved;
    }

    // Is world point p inside body o's box? Then the face it is nearest (by the side the
    // body's centre is on for a flat box) gives the separating direction.
    static bool InsideBox(const Body& o, const Vec3& p, const Vec3& selfCentre, Vec3* direction, float* depth) {
        const Vec3 l = o.R.Transposed() * (p - o.x);
        const Vec3 c = o.R.Transposed() * (selfCentre - o.x);
        float best = 1e30f;
        int axis = -1;
        float sign = 1;
        for (int k = 0; k < 3; ++k) {
            const float half = std::max(o.half[k], kMinHalfThickness);
            if (std::fabs(l[k]) >= half) return false;
            const float s = o.half[k] < kMinHalfThickness ? (c[k] >= 0 ? 1.0f : -1.0f) : (l[k] >= 0 ? 1.0f : -1.0f);
            const float face = s * o.half[k];
            const float inward = s > 0 ? face - l[k] : l[k] - face;
            if (inward < best) {
                best = std::max(inward, 0.0f);
                axis = k;
                sign = s;
            }
        }
        Vec3 n;
        n[axis] = sign;
        *direction = o.R * n;
        *depth = best;
        return true;
    }

    // The body's contacts: with the ground under y = 0, and with every figure its
    // collide-with mode admits, where their surfaces meet (the boxes of the shapes' points
    // when the world has no surfaces).
    void CollectContacts(int index, std::vector<ContactRecord>* out, bool withGround = true) const {
        const Body& self = bodies_[static_cast<std::size_t>(index)];
        out->clear();
        if (!self.hasShape) return;
        std::vector<Vec3> world;
        world.reserve(self.local.size());
        for (const Vec3& l : self.local) world.push_back(self.WorldPoint(l));
        if (withGround && Admits(self, -1))
            for (const Vec3& p : world)
                if (p.y < 0) out->push_back(Record(index, -1, p, Vec3(0, 1, 0), -p.y));
        std::vector<SurfaceContact> surfaces;
        if (world_->SurfaceContacts(self.node, Moved(), self.x, &surfaces)) {
            for (const SurfaceContact& c : surfaces) {
                const int j = BodyOf(c.other);
                if (j < 0 || j == index || !Admits(self, j)) continue;
                out->push_back(Record(index, j, c.point, c.direction, c.depth));
            }
            return;
        }
        for (std::size_t j = 0; j < bodies_.size(); ++j) {
            if (static_cast<int>(j) == index) continue;
            const Body& o = bodies_[j];
            if (!o.hasShape || !Admits(self, static_cast<int>(j))) continue;
            Vec3 n;
            float depth;
            for (const Vec3& p : world)
                if (InsideBox(o, p, self.x, &n, &depth)) out->push_back(Record(index, static_cast<int>(j), p, n, depth));
            for (const Vec3& l : o.local) {
                const Vec3 p = o.WorldPoint(l);
                if (InsideBox(self, p, o.x, &n, &depth))
                    out->push_back(Record(index, static_cast<int>(j), p, n * -1.0f, depth));
            }
        }
    }

    float Approach(const Body& self, const ContactRecord& k) const {
        const Vec3 vo = k.otherBody >= 0 ? bodies_[static_cast<std::size_t>(k.otherBody)].VelocityAt(k.point) : Vec3();
        return Dot(self.VelocityAt(k.point) - vo, k.direction);
    }

    bool AnyFastImpact(const std::vector<int>& movers) const {
        std::vector<ContactRecord> contacts;
        for (int i : movers) {
            const Body& b = bodies_[static_cast<std::size_t>(i)];
            CollectContacts(i, &contacts);
            for (const ContactRecord& k : contacts)
                if (k.depth > kTouching && Approach(b, k) <= -std::max(b.resting, 1e-3f)) return true;
        }
        return false;
    }

    void ResolveContacts(const std::vector<int>& movers) {
        std::vector<ContactRecord> contacts;
        for (int i : movers) {
            Body& b = bodies_[static_cast<std::size_t>(i)];
            CollectContacts(i, &contacts);
            if (contacts.empty()) continue;
            // Every approaching contact averaged into one, resolved by one impulse.
            Vec3 point, direction, otherVelocity;
            float deepest = 0, approach = 0;
            float otherBounce = 0;
            int count = 0, other = -1;
            bool otherMoves = false;
            for (const ContactRecord& k : contacts) deepest = std::max(deepest, k.depth);
            Vec3 push;  // the overlap taken back, along the contacts' mean direction
            Vec3 allDirections;
            for (const ContactRecord& k : contacts) allDirections += k.direction;
            for (const ContactRecord& k : contacts) {
                const float a = Approach(b, k);
                if (a >= 0) continue;
                point += k.point;
                direction += k.direction;
                const Body* o = k.otherBody >= 0 ? &bodies_[static_cast<std::size_t>(k.otherBody)] : nullptr;
                otherVelocity += o ? o->VelocityAt(k.point) : Vec3();
                otherBounce += o && o->block ? o->block->bounce : b.bounce;
                if (o && o->Movable()) {
                    otherMoves = true;
                    other = k.otherBody;
                }
                ++count;
            }
            if (allDirections.Normalize() > 0 && deepest > 0) push = allDirections * deepest;
            if (count) {
                const float inv = 1.0f / static_cast<float>(count);
                point = point * inv;
                otherVelocity = otherVelocity * inv;
                if (direction.Normalize() > 0) {
                    approach = Dot(b.VelocityAt(point) - otherVelocity, direction);
                    const float bounce = 0.5f * (b.bounce + otherBounce * inv);
                    const bool bouncing = approach <= -b.resting;
                    const float e = bouncing ? (otherMoves ? bounce : b.bounce) : 0.0f;
                    Impulse(b, otherMoves ? &bodies_[static_cast<std::size_t>(other)] : nullptr, point, direction,
                            approach, e, otherVelocity);
                    if (!bouncing && Length(b.w) * kAngularRestScale < b.resting && Supported(b, contacts, direction)) {
                        // Too slow to bounce and standing on what it touches: it comes to rest.
                        b.P = b.invMass > 0 ? otherVelocity * (1.0f / b.invMass) : Vec3();
                        b.L = Vec3();
                        b.Derive();
                    }
                }
            }
            if (push != Vec3()) {
                b.x += push;
                b.Derive();
            }
        }
    }

    // True when the body's centre of mass stands over its contacts (within the box they
    // span across the direction that holds it up): it may rest there without tipping over.
    static bool Supported(const Body& b, const std::vector<ContactRecord>& contacts, const Vec3& up) {
        Vec3 t1 = CrossProduct(up, std::fabs(up.x) < 0.9f ? Vec3(1, 0, 0) : Vec3(0, 1, 0));
        if (t1.Normalize() == 0) return false;
        const Vec3 t2 = CrossProduct(up, t1);
        float lo1 = 1e30f, hi1 = -1e30f, lo2 = 1e30f, hi2 = -1e30f;
        for (const ContactRecord& k : contacts) {
            const Vec3 r = k.point - b.x;
            const float a = Dot(r, t1), c = Dot(r, t2);
            lo1 = std::min(lo1, a);
            hi1 = std::max(hi1, a);
            lo2 = std::min(lo2, c);
            hi2 = std::max(hi2, c);
        }
        constexpr float kSlack = 0.5f;
        return lo1 <= kSlack && hi1 >= -kSlack && lo2 <= kSlack && hi2 >= -kSlack;
    }

    // The impulse that turns the approach along n back by the bounce e, and friction (a
    // Coulomb coefficient of kFriction) against the sliding across it.
    static void Impulse(Body& a, Body* o, const Vec3& p, const Vec3& n, float approach, float e,
                        const Vec3& otherVelocity) {
        const Vec3 ra = p - a.x;
        const Vec3 rb = o ? p - o->x : Vec3();
        auto resistance = [&](const Vec3& dir) {
            float k = a.invMass + Dot(dir, CrossProduct(a.WorldInverseInertia(CrossProduct(ra, dir)), ra));
            if (o) k += o->invMass + Dot(dir, CrossProduct(o->WorldInverseInertia(CrossProduct(rb, dir)), rb));
            return k;
        };
        auto apply = [&](const Vec3& J) {
            a.P += J;
            a.L += CrossProduct(ra, J);
            a.Derive();
            if (o) {
                o->P += J * -1.0f;
                o->L += CrossProduct(rb, J * -1.0f);
                o->Derive();
            }
        };
        const float kn = resistance(n);
        if (!(kn > 0)) return;
        const float j = -(1.0f + e) * approach / kn;
        apply(n * j);
        const Vec3 relative = a.VelocityAt(p) - (o ? o->VelocityAt(p) : otherVelocity);
        Vec3 slide = relative - n * Dot(relative, n);
        const float speed = slide.Normalize();
        if (!(speed > 0)) return;
        const float kt = resistance(slide);
        if (!(kt > 0)) return;
        const float jt = std::min(speed / kt, kFriction * std::fabs(j));
        apply(slide * -jt);
    }

    // --- Keys ---

    bool Key(Body& b, float frame) {
        DynamicsBlock* d = b.block;
        if (!d->motion) {
            d->motion = NewMotionSet(String(b.node->path.Text()).FileName());
            if (!d->motion) return false;
        }
        const Vec3 t = b.x - b.R * b.comLocal;
        const Quaternion q = Normalised(b.q);
        const float angle = q.Angle();
        Vec3 axis;
        if (angle > 1e-6f) {
            q.Axis(&axis);
            if (axis.Normalize() == 0) axis = Vec3();
        }
        const float degrees = axis == Vec3() ? 0.0f : static_cast<float>(angle / DegreesToRadians);
        const float values[kMotionChannels] = {t.x, t.y, t.z, axis.x * 100, axis.y * 100, axis.z * 100, degrees};
        const bool first = !b.keyed;
        for (short i = 0; i < kMotionChannels; ++i) {
            // The first key of a run also stands at frame 1, as the channel starts there.
            if (first && frame > 1 && !SetChannelKey(d->motion, i, 1, values[i])) return false;
            if (!SetChannelKey(d->motion, i, frame, values[i])) return false;
        }
        b.keyed = true;
        return true;
    }

    void Observe(float frame) const {
        std::vector<DynamicsBodyState> states;
        for (const Body& b : bodies_) states.push_back({b.x, b.v, b.w, b.active});
        g_observer(g_observerContext, frame, states);
    }

    Choreography* c_;
    DynamicsWorld* world_;
    DynamicsSettings s_;
    std::vector<Body> bodies_;
    float length_ = 30;
};

}  // namespace

DynamicsSettings DynamicsSettingsOf(const Choreography& c) {
    DynamicsSettings s;
    s.gravity = c.gravity;
    s.viscosity = c.viscosity * 1e-8f;
    s.reduce = c.reduceDynamics;
    s.timeSamples = c.timeSamples;
    s.frameRate = c.frameRate > 0 ? static_cast<float>(c.frameRate) : 30.0f;
    return s;
}

int RunDynamics(Choreography* c, DynamicsWorld* world, DynamicsReport* report) {
    if (report) *report = DynamicsReport();
    Simulation simulation(c, world);
    const int code = simulation.Run(report);
    // Only a run to its end makes every key follow from the scene.
    if (code == 0) c->dynamicsUpToDate = true;
    return code;
}

void SetDynamicsObserver(DynamicsObserver observer, void* context) {
    g_observer = observer;
    g_observerContext = context;
}
