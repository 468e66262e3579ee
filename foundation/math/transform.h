// Transform: a 3x4 affine transform. Points are column vectors multiplied from the left by
// the rotation rows, and the translation is added after the rotation: p' = R*p + t.
// Euler angles are in degrees.
#pragma once

#include "foundation/math/vec3.h"

// Degrees to radians as the program has always converted them (slightly below pi/180);
// stored angles and views depend on this exact value.
inline constexpr double DegreesToRadians = 0.01745329237161969;

struct Transform {
    float m[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};  // rotation/scale rows m[row][column]
    Vec3 t;                                              // translation
};

// *p := R*p + t.
void TransformPoint(const Transform& T, Vec3* p);

// *p := R*(p + t): the translation is added before the rotation rows are applied.
void TransformPointPreTranslate(const Transform& T, Vec3* p);

// dst's 3x3 part := transpose of src's, dst's translation := 0. For a pure rotation this is
// the inverse rotation about the origin. src and dst may be the same object.
void TransposeTransform(const Transform& src, Transform* dst);

// R := Rx(degrees.x) * Rz(degrees.y) * Ry(degrees.z), t := position. Applied to a point,
// the turn about Y acts first, then the turn about Z, then the turn about X.
void MakeTransformXZY(Transform* out, const Vec3& position, const Vec3& degrees);

// R := Ry(b) * Rx(a) * Ry(c - b) with a, b, c = degrees.x, .y, .z, t := position: the
// second angle turns about Y, the first tilts about X, the third is a turn about Y measured
// from the second one.
void MakeTransformYXY(Transform* out, const Vec3& position, const Vec3& degrees);

// R := R * diag(scale): the scale acts on a point before the rotation. t unchanged.
void ScaleTransformColumns(const Vec3& scale, Transform* T);

// R := diag(f) * R with f_i = 1 / scale_i, or 1e8 where scale_i is +0 or -0. t unchanged.
void UnscaleTransformRows(Vec3 scale, Transform* T);

// *out := the inverse of T: out applied to T applied to p gives p back (out's rows are the
// inverse of T's 3x3 part, out's translation -inverse x t). False, and *out the identity,
// when T's 3x3 part is singular (a determinant of magnitude below 1e-20).
bool InvertTransform(const Transform& T, Transform* out);

// Angles (degrees) that turn a view toward a direction: first the elevation of the
// direction above the x-z plane, second 0, third its heading about y (0 looking down -z).
// A zero direction gives (0, 0, 0).
Vec3 DirectionToAngles(const Vec3& direction);
