// Small spline nets built in code for the model tests and benchmarks.
#pragma once

#include <vector>

#include "foundation/math/vec3.h"
#include "model/spline/spline_list.h"

// Owns a spline list (freed with its attach chains).
class ModelBuilder {
public:
    ModelBuilder() = default;
    ~ModelBuilder();
    ModelBuilder(const ModelBuilder&) = delete;
    ModelBuilder& operator=(const ModelBuilder&) = delete;

    // Adds a spline through the positions (closed when asked); returns its points.
    std::vector<ControlPoint*> AddSpline(const std::vector<Vec3>& positions, bool closed = false);
    // Joins every point of the list that shares its exact position with an earlier one to
    // that one's attach chain, then numbers every point and computes the tangents.
    void AttachCoincident();

    SplineNode*& List() { return list_; }
    // Hands the list over (the builder no longer frees it).
    SplineNode* Release();

    // An n x n lattice of places 1 apart in the z = 0 plane, from n rows and n columns.
    static void Lattice(ModelBuilder& b, int n, float spacing = 1.0f);

private:
    SplineNode* list_ = nullptr;
};
