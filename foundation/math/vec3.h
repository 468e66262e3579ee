// Vec3: a point or direction of three floats, and its arithmetic. Sums and products are
// formed in double and each stored component is rounded to float once, so the x86_64 and
// i686 builds give the same bits. The arithmetic is inline: the ray tracer calls it in its
// innermost loops.
#pragma once

#include <cmath>

struct Vec3 {
    float x, y, z;

    constexpr Vec3() : x(0), y(0), z(0) {}
    constexpr Vec3(float xIn, float yIn, float zIn) : x(xIn), y(yIn), z(zIn) {}

    // Component i: 0 is x, 1 is y, 2 is z.
    float operator[](int i) const { return i == 0 ? x : i == 1 ? y : z; }
    float& operator[](int i) { return i == 0 ? x : i == 1 ? y : z; }

    // this := this + b, component by component.
    Vec3& operator+=(const Vec3& b) {
        x += b.x;
        y += b.y;
        z += b.z;
        return *this;
    }

    // this := b x this (b is the LEFT operand of the cross product).
    void PreCross(const Vec3& b);

    // Scales this to unit length and returns the length it had. A vector of length exactly 0
    // stays as it is and 0 is returned; there is no tolerance, a tiny vector is still divided.
    inline float Normalize();

    // Writes a unit-length copy of this into *out (a copy of this when the length is 0).
    void Normalized(Vec3* out) const {
        *out = *this;
        out->Normalize();
    }
    Vec3 Normalized() const {
        Vec3 out = *this;
        out.Normalize();
        return out;
    }
};

// Program-wide constants: the identity scale and the zero offset.
inline constexpr Vec3 UnitVector(1, 1, 1);
inline constexpr Vec3 ZeroVector(0, 0, 0);

inline Vec3 VectorNegate(const Vec3& a) { return Vec3(-a.x, -a.y, -a.z); }
inline Vec3 operator+(const Vec3& a, const Vec3& b) { return Vec3(a.x + b.x, a.y + b.y, a.z + b.z); }
inline Vec3 operator-(const Vec3& a, const Vec3& b) { return Vec3(a.x - b.x, a.y - b.y, a.z - b.z); }
inline Vec3 operator*(const Vec3& a, float s) { return Vec3(a.x * s, a.y * s, a.z * s); }
inline Vec3 operator*(float s, const Vec3& a) { return a * s; }

// (a.x*b.x, a.y*b.y, a.z*b.z).
inline Vec3 VectorMultiply(const Vec3& a, const Vec3& b) { return Vec3(a.x * b.x, a.y * b.y, a.z * b.z); }

// a.x*b.x + a.y*b.y + a.z*b.z, unrounded.
inline double DotProduct(const Vec3& a, const Vec3& b) {
    return static_cast<double>(a.x) * b.x + static_cast<double>(a.y) * b.y + static_cast<double>(a.z) * b.z;
}

// a x b, right-handed.
inline Vec3 CrossProduct(const Vec3& a, const Vec3& b) {
    // Each product of two floats is exact in double, so each component is rounded once.
    return Vec3(static_cast<float>(static_cast<double>(a.y) * b.z - static_cast<double>(a.z) * b.y),
                static_cast<float>(static_cast<double>(a.z) * b.x - static_cast<double>(a.x) * b.z),
                static_cast<float>(static_cast<double>(a.x) * b.y - static_cast<double>(a.y) * b.x));
}

inline float Vec3::Normalize() {
    float length = static_cast<float>(std::sqrt(DotProduct(*this, *this)));
    if (length == 0) return 0;
    // A quotient of two floats rounded to double and then to float is the float quotient
    // itself (double has more than twice float's digits): the float division gives the same
    // bits, sooner.
    x /= length;
    y /= length;
    z /= length;
    return length;
}

// True when some component of a is smaller or larger than that of b; a NaN component
// is neither, so it counts as equal.
inline bool operator!=(const Vec3& a, const Vec3& b) {
    return a.x < b.x || a.x > b.x || a.y < b.y || a.y > b.y || a.z < b.z || a.z > b.z;
}
inline bool operator==(const Vec3& a, const Vec3& b) { return !(a != b); }

// Exchanges the contents of *a and *b.
void VectorSwap(Vec3* a, Vec3* b);
