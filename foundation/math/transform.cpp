#include "foundation/math/transform.h"

#include <cmath>

static_assert(sizeof(Transform) == 12 * sizeof(float), "Transform is three rows, then the translation");

namespace {

// R*(x, y, z) + add with the sums in double, each component rounded once.
Vec3 RotateRows(const float m[3][3], const double p[3], const double add[3]) {
    float out[3];
    for (int i = 0; i < 3; i++) {
        out[i] = static_cast<float>(m[i][0] * p[0] + m[i][1] * p[1] + m[i][2] * p[2] + add[i]);
    }
    return Vec3(out[0], out[1], out[2]);
}

struct SinCos {
    double s, c;
};

SinCos Turn(double degrees) {
    double radians = degrees * DegreesToRadians;
    return {std::sin(radians), std::cos(radians)};
}

void Store(Transform* out, const double r[3][3], const Vec3& position) {
    for (int i = 0; i < 3; i++) {
        for (int j = 0; j < 3; j++) out->m[i][j] = static_cast<float>(r[i][j]);
    }
    out->t = position;
}

}  // namespace

void TransformPoint(const Transform& T, Vec3* p) {
    const double q[3] = {p->x, p->y, p->z};
    const double t[3] = {T.t.x, T.t.y, T.t.z};
    *p = RotateRows(T.m, q, t);
}

void TransformPointPreTranslate(const Transform& T, Vec3* p) {
    // p + t is kept in double too, so it is rounded only with the result.
    const double q[3] = {static_cast<double>(p->x) + T.t.x, static_cast<double>(p->y) + T.t.y,
                         static_cast<double>(p->z) + T.t.z};
    const double none[3] = {0, 0, 0};
    *p = RotateRows(T.m, q, none);
}

void TransposeTransform(const Transform& src, Transform* dst) {
    Transform out;  // a copy first, so src and dst may be one object
    for (int i = 0; i < 3; i++) {
        for (int j = 0; j < 3; j++) out.m[i][j] = src.m[j][i];
    }
    *dst = out;
}

void MakeTransformXZY(Transform* out, const Vec3& position, const Vec3& degrees) {
    SinCos a = Turn(degrees.x), b = Turn(degrees.y), c = Turn(degrees.z);
    double ca = a.c, sa = a.s, cb = b.c, sb = b.s, cc = c.c, sc = c.s;
    const double r[3][3] = {
        {cc * cb, -sb, cb * sc},
        {sa * sc + cc * sb * ca, cb * ca, sb * ca * sc - cc * sa},
        {sb * sa * cc - ca * sc, sa * cb, sb * sa * sc + ca * cc},
    };
    Store(out, r, position);
}

void MakeTransformYXY(Transform* out, const Vec3& position, const Vec3& degrees) {
    // The third turn is measured from the second, and the difference is taken in degrees.
    SinCos a = Turn(degrees.x), b = Turn(degrees.y), e = Turn(static_cast<double>(degrees.z) - degrees.y);
    double ca = a.c, sa = a.s, cb = b.c, sb = b.s, ce = e.c, se = e.s;
    const double r[3][3] = {
        {cb * ce - sb * ca * se, sb * sa, sb * ca * ce + cb * se},
        {sa * se, ca, -sa * ce},
        {-(cb * ca * se + sb * ce), cb * sa, ce * cb * ca - sb * se},
    };
    Store(out, r, position);
}

void ScaleTransformColumns(const Vec3& scale, Transform* T) {
    for (int i = 0; i < 3; i++) {
        T->m[i][0] *= scale.x;
        T->m[i][1] *= scale.y;
        T->m[i][2] *= scale.z;
    }
}

void UnscaleTransformRows(Vec3 scale, Transform* T) {
    const float s[3] = {scale.x, scale.y, scale.z};
    for (int i = 0; i < 3; i++) {
        // A flat scale cannot be undone; a large factor stands in for the infinite one.
        double f = s[i] == 0 ? 100000000.0 : 1.0 / s[i];
        for (int j = 0; j < 3; j++) T->m[i][j] = static_cast<float>(T->m[i][j] * f);
    }
}

bool InvertTransform(const Transform& T, Transform* out) {
    const float(&m)[3][3] = T.m;
    double c[3][3];
    c[0][0] = double(m[1][1]) * m[2][2] - double(m[1][2]) * m[2][1];
    c[0][1] = double(m[0][2]) * m[2][1] - double(m[0][1]) * m[2][2];
    c[0][2] = double(m[0][1]) * m[1][2] - double(m[0][2]) * m[1][1];
    c[1][0] = double(m[1][2]) * m[2][0] - double(m[1][0]) * m[2][2];
    c[1][1] = double(m[0][0]) * m[2][2] - double(m[0][2]) * m[2][0];
    c[1][2] = double(m[0][2]) * m[1][0] - double(m[0][0]) * m[1][2];
    c[2][0] = double(m[1][0]) * m[2][1] - double(m[1][1]) * m[2][0];
    c[2][1] = double(m[0][1]) * m[2][0] - double(m[0][0]) * m[2][1];
    c[2][2] = double(m[0][0]) * m[1][1] - double(m[0][1]) * m[1][0];
    double det = m[0][0] * c[0][0] + m[0][1] * c[1][0] + m[0][2] * c[2][0];
    Transform inverse;
    if (!(std::fabs(det) >= 1e-20)) {
        *out = inverse;
        return false;
    }
    double t[3] = {T.t.x, T.t.y, T.t.z};
    double moved[3];
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) inverse.m[i][j] = static_cast<float>(c[i][j] / det);
        moved[i] = -(c[i][0] * t[0] + c[i][1] * t[1] + c[i][2] * t[2]) / det;
    }
    inverse.t = Vec3(static_cast<float>(moved[0]), static_cast<float>(moved[1]), static_cast<float>(moved[2]));
    *out = inverse;
    return true;
}

// The heading is measured from -z, atan2(-x, -z): a view looking down -z, as this program's
// views start, has heading 0. The older reckoning, atan2(-x, z), measured it from +z: the two
// mirror each other (this heading is 180 minus the older one, brought into -180..180) and
// agree only straight along x. Every caller is written for this one, so no picture changes:
// RotationFromDirection hands in the direction with z turned over, which gives the older
// reckoning's heading of the direction itself, and then takes 180 minus it as figures on
// paths always have; the sweep of an extrusion turns its cross-section by the heading as it
// is, and the light angles are kept in this reckoning.
Vec3 DirectionToAngles(const Vec3& direction) {
    constexpr float kRadiansToDegrees = 57.29578f;
    Vec3 d(direction.x, direction.y, -direction.z);
    if (d.Normalize() == 0) return Vec3();
    const float up = d.y > 1 ? 1 : (d.y < -1 ? -1 : d.y);
    // Straight up or down there is no heading (atan2 of two zeros would give +-180).
    const float heading =
        direction.x == 0 && direction.z == 0 ? 0.0f : std::atan2(-direction.x, -direction.z) * kRadiansToDegrees;
    return Vec3(90.0f - std::acos(up) * kRadiansToDegrees, 0, heading);
}
