/*
 * The vector operations kept out of line, and a check of the packed layout.
 */
#include "foundation/math/vec3.h"

static_assert(sizeof(Vec3) == 3 * sizeof(float), "Vec3 is x, y, z");

void Vec3::PreCross(const Vec3& b) { *this = CrossProduct(b, *this); }

void VectorSwap(Vec3* a, Vec3* b) {
    Vec3 keep = *a;
    *a = *b;
    *b = keep;
}
