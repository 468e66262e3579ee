/*
 * Collects quadrilaterals as loose corners in g_obj and writes them as an OBJ file with merged
 * vertices and matching face windings. Corners arrive through AddObjQuad, directly, from patches
 * or through the sink; WriteObj then merges them, lets FaceOrder arrange the faces and turns those
 * that disagree with faces already written. ExportObj wraps that in the commit of the open file.
 * The motion export borrows the same file through OpenMotFrameFile, ObjExportStream,
 * CommitObjStream and DiscardObj, so one export at a time can be under way.
 */
#include "model/io/obj_export.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <deque>
#include <iterator>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "model/io/export_file.h"
#include "model/io/material_maps.h"
#include "model/io/vertex_table.h"
#include "model/patch/align_normals.h"
#include "model/patch/color_map.h"
#include "model/segment/segment.h"

namespace {

struct ObjState {
    ExportFile file;
    bool motion = false;
    // Four entries in a row make one quadrilateral, so the size stays a multiple of four.
    std::vector<Vec3> corners;
    std::size_t limit = kDefaultObjVertexLimit;
    Vec3 colour;  // red, green, blue
} g_obj;

class ObjSink : public QuadSink {
public:
    int AddQuad(const Vec3& a, const Vec3& b, const Vec3& c, const Vec3& d) override {
        return AddObjQuad(a, b, c, d);
    }
} g_sink;

using Edge = std::uint64_t;
// The first vertex fills the upper 32 bits, so 3 to 7 and 7 to 3 are different keys; Undirected
// puts the lesser first and gives both the same key.
Edge Directed(std::uint32_t a, std::uint32_t b) { return std::uint64_t(a) << 32 | b; }
Edge Undirected(std::uint32_t a, std::uint32_t b) { return a < b ? Directed(a, b) : Directed(b, a); }

// Places the quadrilaterals as faces so that every face but the first of each connected
// piece shares an edge with a face placed before it; quadrilaterals that touch nothing yet
// wait until a later face reaches them.
class FaceOrder {
public:
    explicit FaceOrder(const std::vector<std::array<std::uint32_t, 4>>& quads)
        : quads_(quads), placed_(quads.size(), false) {}

    // One pass places what already touches and parks the rest. If 1 touches only 2, and 2 touches
    // 0, then 1 waits, 2 is placed, and placing it releases 1: the order is 0, 2, 1. What is still
    // parked after the pass belongs to other pieces, and the first of each piece pulls in its
    // neighbours through Place.
    std::vector<std::uint32_t> Run() {
        if (quads_.empty()) return order_;
        Place(0);
        for (std::uint32_t k = 1; k < quads_.size(); ++k) {
            if (Touches(k)) {
                Place(k);
            } else {
                pending_.push_back(k);
                ForEachEdge(k, [&](Edge e) { waiting_[e].push_back(k); });
            }
        }
        for (std::uint32_t k : pending_)
            if (!placed_[k]) Place(k);
        return order_;
    }

private:
    template <class F>
    void ForEachEdge(std::uint32_t k, F f) const {
        const auto& q = quads_[k];
        for (int i = 0; i < 4; ++i) {
            std::uint32_t a = q[static_cast<std::size_t>(i)], b = q[static_cast<std::size_t>((i + 1) % 4)];
            // A triangle stored with a repeated corner, such as 1 2 3 3, has a side of no length;
            // skipping it leaves the edges 1-2, 2-3 and 3-1.
            if (a != b) f(Undirected(a, b));
        }
    }

    bool Touches(std::uint32_t k) const {
        bool touches = false;
        ForEachEdge(k, [&](Edge e) { touches = touches || edges_.count(e) != 0; });
        return touches;
    }

    // Places k, then every waiting quadrilateral that the new faces reach.
    void Place(std::uint32_t first) {
        // A queue instead of recursion, so a large connected mesh cannot exhaust the call stack.
        std::deque<std::uint32_t> ready{first};
        while (!ready.empty()) {
            std::uint32_t k = ready.front();
            ready.pop_front();
            // A quadrilateral waits under each of its edges and can be queued more than once
            // before its turn.
            if (placed_[k]) continue;
            placed_[k] = true;
            order_.push_back(k);
            ForEachEdge(k, [&](Edge e) {
                // An edge already known has no waiters left: they were released when it was first
                // inserted, and Run parks only quadrilaterals none of whose edges are known.
                if (!edges_.insert(e).second) return;
                auto it = waiting_.find(e);
                if (it == waiting_.end()) return;
                for (std::uint32_t w : it->second)
                    if (!placed_[w]) ready.push_back(w);
                waiting_.erase(it);
            });
        }
    }

    const std::vector<std::array<std::uint32_t, 4>>& quads_;
    std::vector<bool> placed_;
    std::vector<std::uint32_t> order_;
    std::vector<std::uint32_t> pending_;
    std::unordered_set<Edge> edges_;
    std::unordered_map<Edge, std::vector<std::uint32_t>> waiting_;
};

}  // namespace

void SetMotionFlag(bool motion) { g_obj.motion = motion; }

int OpenMotFrameFile(const String& name, int frame) {
    String target = ExportFrameName(name, frame, g_obj.motion ? ".mot" : ".obj");
    if (!g_obj.file.Open(target)) return 0;
    g_obj.corners.clear();
    return 1;
}

std::FILE* OpenObjFile(const String& name) {
    g_obj.motion = false;
    return OpenMotFrameFile(name, 0) ? g_obj.file.Stream() : nullptr;
}

std::FILE* ObjExportStream() { return g_obj.file.Stream(); }

void SetObjVertexLimit(std::size_t limit) { g_obj.limit = limit; }

int AddObjQuad(const Vec3& a, const Vec3& b, const Vec3& c, const Vec3& d) {
    // The limit counts corners before merging, and a refused quadrilateral adds none of its four:
    // with a limit of 10 the third one is refused, as 8 + 4 exceeds it.
    if (g_obj.corners.size() + 4 > g_obj.limit) return 0;
    g_obj.corners.insert(g_obj.corners.end(), {a, b, c, d});
    return 1;
}

QuadSink& ObjQuadSink() { return g_sink; }

// Each call replaces the colour of the one before, and WriteObj puts the single remaining colour
// in the file's first line. The plain flag is tested first because a patch may have colour data
// without being plain; such a patch counts as white. The sampled colour comes back as blue, green,
// red and is swapped here.
void SetObjColor(const Patch& patch) {
    if (patch.flags & PATCH_PLAIN_COLOR) {
        g_obj.colour = Vec3(patch.color[0], patch.color[1], patch.color[2]);
    } else if (patch.color || patch.colorNode) {
        g_obj.colour = Vec3(1.0f, 1.0f, 1.0f);
    } else {
        Vec3 origin, bgr;
        SampleAttributeColor(&origin, ExportAttributes(), &bgr);
        g_obj.colour = Vec3(bgr.z, bgr.y, bgr.x);
    }
}

int AddPatchQuad(const Patch& patch) {
    Vec3 c[4];
    for (int i = 0; i < 4; ++i) c[i] = Vec3(patch.cornerPos[i][0], patch.cornerPos[i][1], patch.cornerPos[i][2]);
    SetObjColor(patch);
    // The corner order sets the winding handed to WriteObj: a reversed patch keeps its stored
    // order, any other is listed backwards.
    return (patch.flags & PATCH_REVERSED) ? AddObjQuad(c[0], c[1], c[2], c[3]) : AddObjQuad(c[3], c[2], c[1], c[0]);
}

// Only gathers the corners and needs no open file. When the vertex limit stops it, the corners
// added so far stay until the next clear.
int ExportObjFrame(Segment* segment) {
    if (!segment || !FindSegmentPatches(segment, 0)) return 0;
    AlignNormals(segment);
    g_obj.corners.clear();
    for (int i = 0; i < segment->patches.Count(); ++i)
        if (!AddPatchQuad(segment->patches[i])) return 0;
    return 1;
}

int WriteObj() {
    std::FILE* f = g_obj.file.Stream();
    if (!f) return 0;
    std::fprintf(f, "# color %f %f %f\n", g_obj.colour.x, g_obj.colour.y, g_obj.colour.z);
    // Corners closer than 0.00001 on every axis become one vertex (the last match wins).
    VertexTable merged(0.00001f, true);
    const std::size_t quadCount = g_obj.corners.size() / 4;
    std::vector<std::array<std::uint32_t, 4>> quads(quadCount);
    for (std::size_t q = 0; q < quadCount; ++q)
        for (std::size_t i = 0; i < 4; ++i)
            quads[q][i] = static_cast<std::uint32_t>(merged.Intern(g_obj.corners[4 * q + i]) + 1);
    for (int i = 0; i < merged.Count(); ++i) std::fprintf(f, "v %f %f %f\n", merged[i].x, merged[i].y, merged[i].z);

    std::unordered_set<Edge> written;
    // The order matters for the winding test below, which can compare a face only with neighbours
    // written before it.
    for (std::uint32_t k : FaceOrder(quads).Run()) {
        std::uint32_t v[4];
        int m = 0;
        for (std::uint32_t n : quads[k]) {
            bool repeated = false;
            for (int i = 0; i < m; ++i) repeated = repeated || v[i] == n;
            if (!repeated) v[m++] = n;
        }
        // Merging can shrink a quadrilateral: 5 6 6 7 is written as the triangle 5 6 7, while 5 6
        // 5 6 keeps two corners and is dropped.
        if (m < 3) continue;
        // Two neighbours wound alike run along their shared edge in opposite directions, so
        // meeting the same direction twice means that one of them is turned over. After 1 2 3 4,
        // the face 2 3 6 5 repeats 2 to 3; reversed to 5 6 3 2 it runs 3 to 2 and fits.
        auto conflicts = [&]() {
            for (int i = 0; i < m; ++i)
                if (written.count(Directed(v[i], v[(i + 1) % m]))) return true;
            return false;
        };
        if (conflicts()) {
            std::uint32_t r[4];
            for (int i = 0; i < m; ++i) r[i] = v[m - 1 - i];
            std::copy(r, r + m, v);
            // When both windings conflict, as where three faces share an edge, reversing would
            // gain nothing: copying r in from the back restores the original order.
            if (conflicts()) std::copy(r, r + m, std::reverse_iterator<std::uint32_t*>(v + m));
        }
        for (int i = 0; i < m; ++i) written.insert(Directed(v[i], v[(i + 1) % m]));
        if (m == 3)
            std::fprintf(f, "f %u %u %u\n", v[0], v[1], v[2]);
        else
            std::fprintf(f, "f %u %u %u %u\n", v[0], v[1], v[2], v[3]);
    }
    return 1;
}

int ExportObj() {
    int ok = WriteObj();
    g_obj.corners.clear();
    // Without an open file the result is 0 and no message is shown; a failed commit shows one.
    if (!g_obj.file.IsOpen()) return 0;
    if (!ok) g_obj.file.Fail();
    if (!g_obj.file.Commit()) {
        ReportExportFailure(kTroubleSavingObjId);
        return 0;
    }
    return 1;
}

// Completes a file whose contents the caller wrote to the stream itself, without WriteObj. It
// shows no message, so the caller reports a failure.
int CommitObjStream() {
    g_obj.corners.clear();
    return g_obj.file.Commit() ? 1 : 0;
}

void DiscardObj() {
    g_obj.file.Discard();
    g_obj.corners.clear();
}

int ExportSegmentObj(Segment* segment, const String& name) {
    if (!OpenObjFile(name)) {
        ReportExportFailure(kTroubleSavingObjId);
        return 0;
    }
    // The file is already open here, so a null segment or a refused quadrilateral must go through
    // DiscardObj before the message.
    if (!segment || !SendSegmentQuads(segment, g_sink)) {
        DiscardObj();
        ReportExportFailure(kTroubleSavingObjId);
        return 0;
    }
    return ExportObj();
}
