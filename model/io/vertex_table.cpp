#include "model/io/vertex_table.h"

#include <cmath>

namespace {

// Coordinates too large (or not numbers) for a cell index share one far cell.
std::int64_t CellIndex(float v, float tolerance) {
    double c = std::floor(double(v) / tolerance);
    if (!(std::fabs(c) < 4e18)) return INT64_MIN;
    return static_cast<std::int64_t>(c);
}

bool Near(const Vec3& a, const Vec3& b, float tolerance) {
    return std::fabs(a.x - b.x) < tolerance && std::fabs(a.y - b.y) < tolerance && std::fabs(a.z - b.z) < tolerance;
}

}  // namespace

VertexTable::Cell VertexTable::CellOf(const Vec3& v) const {
    return Cell{CellIndex(v.x, tolerance_), CellIndex(v.y, tolerance_), CellIndex(v.z, tolerance_)};
}

int VertexTable::Intern(const Vec3& v) {
    const Cell home = CellOf(v);
    const bool far = home.x == INT64_MIN || home.y == INT64_MIN || home.z == INT64_MIN;
    int found = -1;
    for (int dx = -1; dx <= 1; ++dx)
        for (int dy = -1; dy <= 1; ++dy)
            for (int dz = -1; dz <= 1; ++dz) {
                if (far && (dx || dy || dz)) continue;
                const Cell c = far ? home : Cell{home.x + dx, home.y + dy, home.z + dz};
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
