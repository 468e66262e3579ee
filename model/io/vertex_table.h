// Tables of distinct vectors for the exports: a vector closer than the tolerance to one
// already entered on every axis shares its entry. Found through a grid of cells, so large
// models merge in near-linear time.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "foundation/math/vec3.h"

class VertexTable {
public:
    // wantLast: among several entries within the tolerance take the last one entered
    // (the OBJ writer's rule) instead of the first.
    explicit VertexTable(float tolerance, bool wantLast = false) : tolerance_(tolerance), wantLast_(wantLast) {}

    // Index of the entry that v merges with, or of a new entry for v.
    int Intern(const Vec3& v);
    int Count() const { return static_cast<int>(entries_.size()); }
    const Vec3& operator[](int i) const { return entries_[static_cast<std::size_t>(i)]; }
    void Clear();

private:
    struct Cell {
        std::int64_t x, y, z;
        bool operator==(const Cell& o) const { return x == o.x && y == o.y && z == o.z; }
    };
    struct CellHash {
        std::size_t operator()(const Cell& c) const {
            std::uint64_t h = static_cast<std::uint64_t>(c.x) * 0x9E3779B97F4A7C15ull;
            h ^= static_cast<std::uint64_t>(c.y) * 0xC2B2AE3D27D4EB4Full + (h << 6) + (h >> 2);
            h ^= static_cast<std::uint64_t>(c.z) * 0x165667B19E3779F9ull + (h << 6) + (h >> 2);
            return static_cast<std::size_t>(h);
        }
    };
    Cell CellOf(const Vec3& v) const;

    float tolerance_;
    bool wantLast_;
    std::vector<Vec3> entries_;
    std::vector<int> nextInCell_;
    std::unordered_map<Cell, int, CellHash> heads_;
};

// The QTM and CTM exports' merge: closer than 0.0001 on every axis, the first match wins.
// The classic entry point over a table.
int InternVertex(VertexTable& table, const Vec3& v);
