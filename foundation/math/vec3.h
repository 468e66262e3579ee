// Vec3: a point or direction of three floats, and its arithmetic. Sums and products are
// formed in double and each stored component is rounded to float once, so the x86_64 and
// i686 builds give the same bits.
#pragma once

struct Vec3 {
    float x, y, z;

    constexpr Vec3() : x(0), y(0), z(0) {}
    constexpr Vec3(float xIn, float yIn, float zIn) : x(xIn), y(yIn), z(zIn) {}

    // Component i: 0 is x, 1 is y, 2 is z.
    float operator[](int i) const { return i == 0 ? x : i == 1 ? y : z; }
    float& operator[](int i) { return i == 0 ? x : i == 1 ? y : z; }

    // this := this + b, component by component.
    Vec3& operator+=(const Vec3& b);

    // this := b x this (b is the LEFT operand of the cross product).
    void PreCross(const Vec3& b);

    // Scales this to unit length and returns the length it had. A vector of length exactly 0
    // stays as it is and 0 is returned; there is no tolerance, a tiny vector is still divided.
    float Normalize();

    // Writes a unit-length copy of this into *out (a copy of this when the length is 0).
    void Normalized(Vec3* out) const;
    Vec3 Normalized() const;
};

// Program-wide constants: the identity scale and the zero offset.
inline constexpr Vec3 UnitVector(1, 1, 1);
inline constexpr Vec3 ZeroVector(0, 0, 0);

Vec3 VectorNegate(const Vec3& a);
Vec3 operator+(const Vec3& a, const Vec3& b);
Vec3 operator-(const Vec3& a, const Vec3& b);
Vec3 operator*(const Vec3& a, float s);
Vec3 operator*(float s, const Vec3& a);

// (a.x*b.x, a.y*b.y, a.z*b.z).
Vec3 VectorMultiply(const Vec3& a, const Vec3& b);

// a.x*b.x + a.y*b.y + a.z*b.z, unrounded.
double DotProduct(const Vec3& a, const Vec3& b);

// a x b, right-handed.
Vec3 CrossProduct(const Vec3& a, const Vec3& b);

// True when some component of a is smaller or larger than that of b; a NaN component
// is neither, so it counts as equal.
bool operator!=(const Vec3& a, const Vec3& b);
inline bool operator==(const Vec3& a, const Vec3& b) { return !(a != b); }

// Exchanges the contents of *a and *b.
void VectorSwap(Vec3* a, Vec3* b);
