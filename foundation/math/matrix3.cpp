/*
 * Implements the matrix operations on three row vectors. Most element-wise work goes through
 * EachElement, which asks a callable for the value at (i, j) and stores it as a float. The
 * operators return new matrices, and the compound forms assign such a result back.
 */
#include "foundation/math/matrix3.h"

namespace {

float Get(const Matrix3& M, int i, int j) { return M.row[i][j]; }
void Set(Matrix3* M, int i, int j, double value) { M->row[i][j] = static_cast<float>(value); }

template <class F>
Matrix3 EachElement(F f) {
    // The result is built apart from the operands, so A *= A still reads the old elements
    // throughout.
    Matrix3 out(0.0f);
    for (int i = 0; i < 3; i++) {
        for (int j = 0; j < 3; j++) Set(&out, i, j, f(i, j));
    }
    return out;
}

}  // namespace

// Padding inside Vec3 or between the rows would break code that reads the matrix as nine
// consecutive floats.
static_assert(sizeof(Matrix3) == 9 * sizeof(float), "Matrix3 is nine floats in row order");

Matrix3::Matrix3() : row{Vec3(1, 0, 0), Vec3(0, 1, 0), Vec3(0, 0, 1)} {}

Matrix3::Matrix3(const Vec3& a, const Vec3& b, const Vec3& c) : row{a, b, c} {}

Matrix3::Matrix3(float s) : row{Vec3(s, s, s), Vec3(s, s, s), Vec3(s, s, s)} {}

Matrix3::Matrix3(const Quaternion& q) {
    double x = q.v.x, y = q.v.y, z = q.v.z, w = q.w;
    double n = x * x + y * y + z * z + w * w;
    // Dividing by n removes the quaternion's scale; the zero quaternion gives the identity.
    double s = n > 0 ? 2 / n : 0;
    // A quarter turn about z has z = w = 0.7071, so n = 1 and s = 2: element (0, 1) is 2 * (0 -
    // 0.5) = -1 and (1, 0) is 1, which takes the x axis to the y axis.
    const double r[3][3] = {
        {1 - s * (y * y + z * z), s * (x * y - w * z), s * (x * z + w * y)},
        {s * (x * y + w * z), 1 - s * (x * x + z * z), s * (y * z - w * x)},
        {s * (x * z - w * y), s * (y * z + w * x), 1 - s * (x * x + y * y)},
    };
    for (int i = 0; i < 3; i++) {
        for (int j = 0; j < 3; j++) Set(this, i, j, r[i][j]);
    }
}

Matrix3& Matrix3::operator*=(const Matrix3& B) { return *this = *this * B; }

Matrix3& Matrix3::operator/=(float s) { return *this = *this / s; }

Matrix3 Matrix3::Transposed() const {
    return EachElement([this](int i, int j) { return Get(*this, j, i); });
}

Matrix3 Matrix3::Scale(const Matrix3& M, float s) {
    return Matrix3(M.row[0] * s, M.row[1] * s, M.row[2] * s);
}

Matrix3 Matrix3::Scale(float s, const Matrix3& M) { return Scale(M, s); }

bool Matrix3::Equal(const Matrix3& A, const Matrix3& B) {
    for (int i = 0; i < 3; i++) {
        for (int j = 0; j < 3; j++) {
            // Written as a negated == so that a NaN counts as different: a matrix holding one is
            // not even equal to itself. 0 and -0 count as equal.
            if (!(Get(A, i, j) == Get(B, i, j))) return false;
        }
    }
    return true;
}

Matrix3 operator-(const Matrix3& A) {
    return Matrix3(VectorNegate(A.row[0]), VectorNegate(A.row[1]), VectorNegate(A.row[2]));
}

Matrix3 operator-(const Matrix3& A, const Matrix3& B) {
    return Matrix3(A.row[0] - B.row[0], A.row[1] - B.row[1], A.row[2] - B.row[2]);
}

Matrix3 operator*(const Matrix3& A, const Matrix3& B) {
    return EachElement([&](int i, int j) {
        // Summed in double and rounded to float once, when the element is stored.
        double sum = 0;
        for (int k = 0; k < 3; k++) sum += static_cast<double>(Get(A, i, k)) * Get(B, k, j);
        return sum;
    });
}

Matrix3 operator/(const Matrix3& M, float s) {
    return EachElement([&](int i, int j) { return Get(M, i, j) / s; });
}

void Matrix3Swap(Matrix3* A, Matrix3* B) {
    Matrix3 keep = *A;
    *A = *B;
    *B = keep;
}

Vec3 operator*(const Matrix3& M, const Vec3& v) {
    return Vec3(static_cast<float>(DotProduct(M.row[0], v)), static_cast<float>(DotProduct(M.row[1], v)),
                static_cast<float>(DotProduct(M.row[2], v)));
}

Vec3 operator*(const Vec3& v, const Matrix3& M) { return M * v; }
