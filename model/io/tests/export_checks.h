// Helpers of the export tests: segments built from spline nets, outside tools run on what
// the exports write, and small readers of the written text.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "foundation/math/vec3.h"
#include "model/segment/segment.h"
#include "testing/temp_dir.h"

class ModelBuilder;

// A segment owning the builder's splines, with its working copy made.
std::unique_ptr<Segment> SegmentFrom(ModelBuilder& builder);
// A segment of splines through the given places (coincident places joined), its patches
// found.
std::unique_ptr<Segment> SegmentOfSplines(const std::vector<std::vector<Vec3>>& splines);
// An n x n lattice 10 apart, its height z = k x y (0 keeps it flat).
std::unique_ptr<Segment> LatticeSegment(int n, float k = 0);

// True when the command is on the PATH (never under Wine: the tools are Linux programs).
bool HaveTool(const char* name);
// Output of a shell command; its exit status in *status.
std::string RunCommand(const std::string& command, int* status = nullptr);

// The number after the first line that starts with label in a tool's report; -1 without.
int ToolCount(const std::string& report, const std::string& label);

// A parsed OBJ file: vertices and faces (1-based indices as written).
struct ObjMesh {
    std::vector<Vec3> vertices;
    std::vector<std::vector<int>> faces;
};
ObjMesh ParseObj(const std::string& text);
// Every index in range, and no directed edge used twice (neighbours run opposite ways).
void ExpectConsistentObj(const ObjMesh& mesh);
