// Matrix3: a 3x3 matrix of three Vec3 rows. It multiplies column vectors from the left:
// (M*v).i = row i . v.
#pragma once

#include "foundation/math/quaternion.h"
#include "foundation/math/vec3.h"

struct Matrix3 {
    Vec3 row[3];

    // The identity.
    Matrix3();
    // a, b, c as rows 0, 1, 2.
    Matrix3(const Vec3& a, const Vec3& b, const Vec3& c);
    // All nine elements := s.
    explicit Matrix3(float s);
    // The rotation matrix of q; q need not be of unit length, the zero quaternion gives the
    // identity.
    explicit Matrix3(const Quaternion& q);

    // this := this * B.
    Matrix3& operator*=(const Matrix3& B);
    // Every element divided by s (no test for 0).
    Matrix3& operator/=(float s);
    Matrix3 Transposed() const;

    // Every row times s.
    static Matrix3 Scale(const Matrix3& M, float s);
    static Matrix3 Scale(float s, const Matrix3& M);
    // True when all nine elements compare equal (exactly).
    static bool Equal(const Matrix3& A, const Matrix3& B);
};

Matrix3 operator-(const Matrix3& A);
Matrix3 operator-(const Matrix3& A, const Matrix3& B);
// A*B: element (i, j) = sum over k of A(i, k) * B(k, j).
Matrix3 operator*(const Matrix3& A, const Matrix3& B);
Matrix3 operator/(const Matrix3& M, float s);
void Matrix3Swap(Matrix3* A, Matrix3* B);

// M*v.
Vec3 operator*(const Matrix3& M, const Vec3& v);
// Also M*v (not the row-vector product v*M): kept so that either operand order gives the
// same result.
Vec3 operator*(const Vec3& v, const Matrix3& M);
