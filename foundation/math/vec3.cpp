#include "foundation/math/vec3.h"

#include <cmath>

static_assert(sizeof(Vec3) == 3 * sizeof(float), "Vec3 is x, y, z");

Vec3& Vec3::operator+=(const Vec3& b) {
    x += b.x;
    y += b.y;
    z += b.z;
    return *this;
}

void Vec3::PreCross(const Vec3& b) { *this = CrossProduct(b, *this); }

float Vec3::Normalize() {
    float length = static_cast<float>(std::sqrt(DotProduct(*this, *this)));
    if (length == 0) return 0;
    x = static_cast<float>(static_cast<double>(x) / length);
    y = static_cast<float>(static_cast<double>(y) / length);
    z = static_cast<float>(static_cast<double>(z) / length);
    return length;
}

void Vec3::Normalized(Vec3* out) const {
    *out = *this;
    out->Normalize();
}

Vec3 Vec3::Normalized() const {
    Vec3 out = *this;
    out.Normalize();
    return out;
}

Vec3 VectorNegate(const Vec3& a) { return Vec3(-a.x, -a.y, -a.z); }

Vec3 operator+(const Vec3& a, const Vec3& b) { return Vec3(a.x + b.x, a.y + b.y, a.z + b.z); }

Vec3 operator-(const Vec3& a, const Vec3& b) { return Vec3(a.x - b.x, a.y - b.y, a.z - b.z); }

Vec3 operator*(const Vec3& a, float s) { return Vec3(a.x * s, a.y * s, a.z * s); }

Vec3 operator*(float s, const Vec3& a) { return a * s; }

Vec3 VectorMultiply(const Vec3& a, const Vec3& b) { return Vec3(a.x * b.x, a.y * b.y, a.z * b.z); }

double DotProduct(const Vec3& a, const Vec3& b) {
    return static_cast<double>(a.x) * b.x + static_cast<double>(a.y) * b.y + static_cast<double>(a.z) * b.z;
}

Vec3 CrossProduct(const Vec3& a, const Vec3& b) {
    // Each product of two floats is exact in double, so each component is rounded once.
    return Vec3(static_cast<float>(static_cast<double>(a.y) * b.z - static_cast<double>(a.z) * b.y),
                static_cast<float>(static_cast<double>(a.z) * b.x - static_cast<double>(a.x) * b.z),
                static_cast<float>(static_cast<double>(a.x) * b.y - static_cast<double>(a.y) * b.x));
}

bool operator!=(const Vec3& a, const Vec3& b) {
    return a.x < b.x || a.x > b.x || a.y < b.y || a.y > b.y || a.z < b.z || a.z > b.z;
}

void VectorSwap(Vec3* a, Vec3* b) {
    Vec3 keep = *a;
    *a = *b;
    *b = keep;
}
