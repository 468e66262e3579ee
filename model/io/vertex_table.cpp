#include "model/io/vertex_table.h"

#include <cmath>

namespace {

// Cells are two tolerances wide, so a vector's matches lie in its own cell or in the one
// on its nearer side along each axis: 8 cells to look in rather than 27.
constexpr double kCellWidth = 2.0;

// Coordinates too large (or not numbers) for a cell index share one far cell.
std::int64_t CellIndex(double scaled) {
    double c = std::floor(scaled);
    if (!(std::fabs(c) < 4e18)) return INT64_MIN;
    return static_cast<std::int64_t>(c);
}

bool Near(const Vec3& a, const Vec3& b, float tolerance) {
    return std::fabs(a.x - b.x) < tolerance && std::fabs(a.y - b.y) < tolerance && std::fabs(a.z - b.z) < tolerance;
}

// The neighbour cell offsets worth searching along one axis: the nearer side, and both
// sides when the vector sits (within rounding) on the cell's middle.
int Sides(double scaled, std::int64_t cell, int out[3]) {
    double f = scaled - static_cast<double>(cell);
    int n = 0;
    out[n++] = 0;
    if (f < 0.5 + 1e-6) out[n++] = -1;
    if (f > 0.5 - 1e-6) out[n++] = 1;
    return n;
}

}  // namespace

VertexTable::Cell VertexTable::CellOf(const Vec3& v) const {
    const double w = kCellWidth * tolerance_;
    return Cell{CellIndex(v.x / w), CellIndex(v.y / w), CellIndex(v.z / w)};
}

int VertexTable::Intern(const Vec3& v) {
    const Cell home = CellOf(v);
    const bool far = home.x == INT64_MIN || home.y == INT64_MIN || home.z == INT64_MIN;
    const double w = kCellWidth * tolerance_;
    int sx[3] = {0}, sy[3] = {0}, sz[3] = {0};
    int nx = 1, ny = 1, nz = 1;
    if (!far) {
        nx = Sides(v.x / w, home.x, sx);
        ny = Sides(v.y / w, home.y, sy);
        nz = Sides(v.z / w, home.z, sz);
    }
    int found = -1;
    for (int ix = 0; ix < nx; ++ix)
        for (int iy = 0; iy < ny; ++iy)
            for (int iz = 0; iz < nz; ++iz) {
                const Cell c{home.x + sx[ix], home.y + sy[iy], home.z + sz[iz]};
                auto it = heads_.find(c);
                if (it == heads_.end()) continue;
                for (int i = it->second; i >= 0; i = nextInCell_[static_cast<std::size_t>(i)]) {
                    if (!Near(entries_[static_cast<std::size_t>(i)], v, tolerance_)) continue;
                    if (found < 0 || (wantLast_ ? i > found : i < found)) found = i;
                }
            }
    if (found >= 0) return found;
    const int index = Count();
    entries_.push_back(v);
    auto [it, inserted] = heads_.try_emplace(home, index);
    nextInCell_.push_back(inserted ? -1 : it->second);
    it->second = index;
    return index;
}

void VertexTable::Clear() {
    entries_.clear();
    nextInCell_.clear();
    heads_.clear();
}

int InternVertex(VertexTable& table, const Vec3& v) { return table.Intern(v); }
