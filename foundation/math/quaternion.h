// Quaternion: a rotation as a vector part and a scalar part. A turn by theta radians about
// the unit axis n is (n*sin(theta/2), cos(theta/2)).
#pragma once

#include "foundation/math/vec3.h"

struct Matrix3;

struct Quaternion {
    Vec3 v;     // vector part x, y, z
    float w;    // scalar part

    // The identity rotation (0, 0, 0, 1).
    constexpr Quaternion() : v(), w(1) {}
    constexpr Quaternion(const Vec3& vector, float scalar) : v(vector), w(scalar) {}
    // Vector part (0, 0, 0), scalar part s.
    constexpr explicit Quaternion(float s) : v(), w(s) {}
    // The turn by angle radians about axis (the axis is not normalised first).
    Quaternion(float angle, const Vec3& axis);
    // The turn that carries direction a into direction b: the shortest one, the identity
    // when either is zero, and a half turn about an axis perpendicular to a when they are
    // opposite.
    Quaternion(const Vec3& a, const Vec3& b);
    // The quaternion of a rotation matrix.
    explicit Quaternion(const Matrix3& m);

    // x^2 + y^2 + z^2 + w^2 (not its root).
    float Norm() const;
    // This divided by Norm(); the zero quaternion stays zero.
    Quaternion DivideByNorm() const;
    // (-x, -y, -z, w).
    Quaternion Conjugate() const;
    // Conjugate() / Norm(); the zero quaternion stays zero.
    Quaternion Inverse() const;
    // 2*acos(w) in radians (w clamped to [-1, 1]).
    float Angle() const;
    // The turn axis: the vector part itself when w is exactly 1.0 or there is no turn to
    // take it from, else the vector part divided by sin(acos(w)).
    void Axis(Vec3* out) const;
};

// The Hamilton product a*b: first b, then a.
Quaternion operator*(const Quaternion& a, const Quaternion& b);
Quaternion operator*(const Quaternion& q, float s);
Quaternion operator*(float s, const Quaternion& q);
// All four parts divided by s (no test for 0).
Quaternion operator/(const Quaternion& q, float s);
Quaternion operator+(const Quaternion& a, const Quaternion& b);

// *out := the vector part of q * (v, 0) * q.Inverse().
void RotateVector(Vec3* out, const Quaternion& q, const Vec3& v);
