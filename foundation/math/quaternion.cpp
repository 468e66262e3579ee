#include "foundation/math/quaternion.h"

#include <cmath>

#include "foundation/math/matrix3.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

double Clamp(double value, double low, double high) { return value < low ? low : value > high ? high : value; }

// An axis perpendicular to the non-zero direction a: a crossed with the coordinate axis it
// leans on least.
Vec3 PerpendicularAxis(const Vec3& a) {
    double ax = std::fabs(a.x), ay = std::fabs(a.y), az = std::fabs(a.z);
    Vec3 other = ax <= ay && ax <= az ? Vec3(1, 0, 0) : ay <= az ? Vec3(0, 1, 0) : Vec3(0, 0, 1);
    return CrossProduct(a, other).Normalized();
}

}  // namespace

Quaternion::Quaternion(float angle, const Vec3& axis)
    : v(axis * static_cast<float>(std::sin(angle / 2.0))), w(static_cast<float>(std::cos(angle / 2.0))) {}

Quaternion::Quaternion(const Vec3& a, const Vec3& b) : v(), w(1) {
    double lengths = std::sqrt(DotProduct(a, a)) * std::sqrt(DotProduct(b, b));
    if (!(lengths > 0)) return;  // a zero direction gives no turn
    Vec3 axis = CrossProduct(a, b).Normalized();
    // Rounding can push the cosine of nearly parallel directions just past +-1.
    double angle = std::acos(Clamp(DotProduct(a, b) / lengths, -1, 1));
    if (axis == ZeroVector) {
        if (DotProduct(a, b) >= 0) return;  // same direction: no turn
        axis = PerpendicularAxis(a);        // opposite directions: any half turn does
        angle = kPi;
    }
    v = axis * static_cast<float>(std::sin(angle / 2));
    w = static_cast<float>(std::cos(angle / 2));
}

Quaternion::Quaternion(const Matrix3& m) : v(), w(1) {
    auto at = [&m](int i, int j) { return static_cast<double>(m.row[i][j]); };
    double trace = at(0, 0) + at(1, 1) + at(2, 2);
    if (trace >= 0) {
        double r = std::sqrt(trace + 1);
        double s = 0.5 / r;
        w = static_cast<float>(0.5 * r);
        v = Vec3(static_cast<float>((at(2, 1) - at(1, 2)) * s), static_cast<float>((at(0, 2) - at(2, 0)) * s),
                 static_cast<float>((at(1, 0) - at(0, 1)) * s));
        return;
    }
    // Work from the largest diagonal element (ties keep the lower index).
    int i = 0;
    if (at(0, 0) < at(1, 1)) i = 1;
    if (at(i, i) < at(2, 2)) i = 2;
    int j = (i + 1) % 3, k = (i + 2) % 3;
    // Here r*r > 1: the trace is negative and m(i,i) the largest diagonal element.
    double r = std::sqrt(at(i, i) - at(j, j) - at(k, k) + 1);
    double s = 0.5 / r;
    v[i] = static_cast<float>(0.5 * r);
    v[j] = static_cast<float>((at(i, j) + at(j, i)) * s);
    v[k] = static_cast<float>((at(i, k) + at(k, i)) * s);
    w = static_cast<float>((at(k, j) - at(j, k)) * s);
}

float Quaternion::Norm() const { return static_cast<float>(DotProduct(v, v) + static_cast<double>(w) * w); }

Quaternion Quaternion::DivideByNorm() const {
    float n = Norm();
    return n == 0 ? *this : *this / n;
}

Quaternion Quaternion::Conjugate() const { return Quaternion(VectorNegate(v), w); }

Quaternion Quaternion::Inverse() const { return Conjugate().DivideByNorm(); }

float Quaternion::Angle() const { return static_cast<float>(2 * std::acos(Clamp(w, -1, 1))); }

void Quaternion::Axis(Vec3* out) const {
    // With |w| = 1 there is no turn and sin(acos(w)) is 0 (or nearly): keep the vector part.
    if (w >= 1 || w <= -1) {
        *out = v;
        return;
    }
    double s = std::sin(std::acos(static_cast<double>(w)));
    *out = Vec3(static_cast<float>(v.x / s), static_cast<float>(v.y / s), static_cast<float>(v.z / s));
}

Quaternion operator*(const Quaternion& a, const Quaternion& b) {
    Vec3 cross = CrossProduct(a.v, b.v);
    double aw = a.w, bw = b.w;
    Vec3 vector(static_cast<float>(cross.x + aw * b.v.x + bw * a.v.x),
                static_cast<float>(cross.y + aw * b.v.y + bw * a.v.y),
                static_cast<float>(cross.z + aw * b.v.z + bw * a.v.z));
    return Quaternion(vector, static_cast<float>(aw * bw - DotProduct(a.v, b.v)));
}

Quaternion operator*(const Quaternion& q, float s) { return Quaternion(q.v * s, q.w * s); }

Quaternion operator*(float s, const Quaternion& q) { return q * s; }

Quaternion operator/(const Quaternion& q, float s) {
    return Quaternion(Vec3(q.v.x / s, q.v.y / s, q.v.z / s), q.w / s);
}

Quaternion operator+(const Quaternion& a, const Quaternion& b) { return Quaternion(a.v + b.v, a.w + b.w); }

void RotateVector(Vec3* out, const Quaternion& q, const Vec3& v) {
    *out = (q * Quaternion(v, 0) * q.Inverse()).v;
}
