/*
 * Builds spline models as segments for the export tests and reads back what the exports wrote. A
 * builder's splines move into a new segment and are copied to its working model before patches are
 * looked for. Written text or a tool's report is split into lines, which become a count or a mesh
 * whose winding can then be checked.
 */
#include "model/io/tests/export_checks.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <set>
#include <sstream>

#include "model/patch/tests/model_builder.h"
#include "model/spline/spline_edit.h"

std::unique_ptr<Segment> SegmentFrom(ModelBuilder& builder) {
    auto segment = std::make_unique<Segment>();
    segment->SetModelRecord(NewEmptyModelRecord());
    *segment->ModelSplines() = builder.Release();
    // Must follow the splines' release into the segment, or the working model would lack them.
    CopyModelToWorking(segment.get());
    segment->patches.SetLimit(1 << 30);
    return segment;
}

std::unique_ptr<Segment> SegmentOfSplines(const std::vector<std::vector<Vec3>>& splines) {
    ModelBuilder b;
    for (const auto& places : splines) b.AddSpline(places);
    b.AttachCoincident();
    auto segment = SegmentFrom(b);
    // EXPECT, because gtest's ASSERT macros do not compile in a function that returns a value.
    EXPECT_EQ(FindSegmentPatches(segment.get(), 0), 1);
    return segment;
}

std::unique_ptr<Segment> LatticeSegment(int n, float k) {
    ModelBuilder b;
    ModelBuilder::Lattice(b, n, 10.0f);
    ForEachListPoint(b.List(), [k](ControlPoint* cp) { cp->vectors[2] = k * cp->vectors[0] * cp->vectors[1]; });
    return SegmentFrom(b);
}

bool HaveTool(const char* name) {
#ifdef _WIN32
    (void)name;
    return false;
#else
    return std::system((std::string("command -v ") + name + " >/dev/null 2>&1").c_str()) == 0;
#endif
}

std::string RunCommand(const std::string& command, int* status) {
    std::string out;
#ifndef _WIN32
    FILE* p = popen((command + " 2>&1").c_str(), "r");
    if (!p) return out;
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
    // This is the wait status, not the bare exit code: 0 is still success, but exit code 1 arrives
    // as 256 on Linux.
    int rc = pclose(p);
    if (status) *status = rc;
#else
    (void)command;
    if (status) *status = -1;
#endif
    return out;
}

int ToolCount(const std::string& report, const std::string& label) {
    for (const std::string& line : SplitLines(report))
        if (line.rfind(label, 0) == 0) return std::atoi(line.c_str() + label.size());
    return -1;
}

ObjMesh ParseObj(const std::string& text) {
    ObjMesh mesh;
    for (const std::string& line : SplitLines(text)) {
        std::istringstream in(line);
        std::string word;
        in >> word;
        if (word == "v") {
            Vec3 v;
            in >> v.x >> v.y >> v.z;
            mesh.vertices.push_back(v);
        } else if (word == "f") {
            std::vector<int> face;
            // Reading stops at the first word that is not a plain number, so "1/2/3" would give
            // only 1.
            int i;
            while (in >> i) face.push_back(i);
            mesh.faces.push_back(face);
        }
    }
    return mesh;
}

void ExpectConsistentObj(const ObjMesh& mesh) {
    // Edges keep their direction: face 1 2 3 4 stores 2-3, so a neighbour may hold 3-2 but not 2-3
    // again.
    std::set<std::pair<int, int>> directed;
    for (const auto& face : mesh.faces) {
        ASSERT_GE(face.size(), 3u);
        for (std::size_t i = 0; i < face.size(); ++i) {
            int a = face[i], b = face[(i + 1) % face.size()];
            ASSERT_GE(a, 1);
            ASSERT_LE(a, static_cast<int>(mesh.vertices.size()));
            EXPECT_TRUE(directed.insert({a, b}).second) << "edge " << a << "-" << b << " runs the same way twice";
        }
    }
}
