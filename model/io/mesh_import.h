// Polygon meshes from other programs become splines in two stages: every polygon edge is
// added as a short two-point spline whose ends join the attach chains of the points
// already at the same place, then the edge joiner chains those edges into longer splines
// and closed loops, marks sharp bends as corners and scales the result to 300 units.
//
// Polyline edges are joined at corners too, so a closed outline becomes one closed
// spline. Face edges are joined only where they run on nearly straight: a spline that
// turned round a face's corners could carry all of that face's sides, and such a loop
// makes no patch (a closed box would lose two of its faces).
//
// The splines are built aside, in a MeshImport of their own, and handed over with
// Release only when the whole import succeeded: a failed import never touches the model.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "foundation/math/vec3.h"
#include "model/spline/spline_list.h"

// Every import spans this many units along its longest axis.
constexpr float kImportSize = 300.0f;
// A joint whose two edges meet at a dot product above this stays a corner.
constexpr double kImportCornerBend = -0.5235988;

class MeshImport {
public:
    MeshImport();
    ~MeshImport();
    MeshImport(const MeshImport&) = delete;
    MeshImport& operator=(const MeshImport&) = delete;

    // The point at exactly that position, the last member of its attach chain; null when none.
    ControlPoint* FindImportPointAt(const Vec3& position) const;

    // Adds the polyline edge p0-p1 unless a spline already runs between those two places. A
    // zero-length edge adds nothing. 1 on success; 0 when memory runs out, a position is not
    // a finite number, or the user asked to stop.
    int AddImportEdge(const Vec3& p0, const Vec3& p1);
    // The four face edges p0-p1, p1-p2, p2-p3, p3-p0; a triangle repeats its third corner, whose
    // zero-length edge adds nothing.
    int AddImportQuad(const Vec3& p0, const Vec3& p1, const Vec3& p2, const Vec3& p3);
    // The outline of a polygon of any number of corners (three or four make a patch later;
    // larger ones keep their outline as splines).
    int AddImportPolygon(const Vec3* corners, std::size_t count);

    // Scales to kImportSize, then chains the edges into splines, marks corners and drops
    // leftovers. Places that scaling puts on one position are one place of the model (their
    // edges are not doubled). 0 when nothing was added or the scaled model is not finite.
    int JoinImportedEdges();

    // The member of p's attach chain whose edge leaves most nearly straight on from p's
    // edge, and its dot product in *bend; null when no member qualifies. Of two members that
    // leave alike, the nearer one before p in the chain wins, then the nearer one after it.
    static ControlPoint* BestContinuation(ControlPoint* p, double* bend);
    // Tests: the joiner indexes the ends at places where at least this many points meet
    // (32 unless set; 0 sets it back). It joins the same model whichever places it indexes.
    static void SetCrowdedPlaceForTests(std::size_t members);

    // Number of splines built so far.
    std::size_t SplineCount() const;
    // Hands over the splines as a list, tangents computed and points numbered from 1; the
    // importer is empty afterwards.
    SplineNode* Release();

private:
    struct Place {
        float x, y, z;
        bool operator==(const Place& o) const { return x == o.x && y == o.y && z == o.z; }
    };
    struct PlaceHash {
        std::size_t operator()(const Place& p) const;
    };
    static Place PlaceOf(const Vec3& v);

    // An edge between two places, the lesser place first.
    struct Edge {
        Place a, b;
        bool operator==(const Edge& o) const { return a == o.a && b == o.b; }
    };
    struct EdgeHash {
        std::size_t operator()(const Edge& e) const;
    };
    static Edge EdgeOf(const Place& p0, const Place& p1);
    class PlaceIndex;

    bool EdgeExists(const Vec3& p0, const Vec3& p1) const;
    int AddEdge(const Vec3& p0, const Vec3& p1, bool face);
    int AddEdgeSpline(const Vec3& p0, const Vec3& p1, bool face);
    void Attach(ControlPoint* cp);
    void GrowNodes();
    void IndexCrowdedPlaces();
    ControlPoint* Continuation(ControlPoint* p, double* bend) const;
    void NoLongerAnEnd(ControlPoint* p);
    void ReverseImportSpline(std::size_t index);
    void RemoveImportSpline(std::size_t index);
    bool ScaleToImportSize();
    void KeyPlacesOnModelPositions();
    void DropLeftovers();
    void FreeAll();

    // Splines in the order they were added; removed ones are null until Release.
    std::vector<SplineNode*> nodes_;
    // The last member of the attach chain at each place, and every edge between two places
    // (edge building only), so that neither a new point nor a new edge walks a chain.
    std::unordered_map<Place, ControlPoint*, PlaceHash> places_;
    std::unordered_set<Edge, EdgeHash> edges_;
    // Joining only: the index in nodes_ of the open spline that a point starts or ends,
    // and each spline's last point (null once it is closed or removed).
    std::unordered_map<ControlPoint*, std::size_t> ends_;
    std::vector<ControlPoint*> lasts_;
    // Joining only: the places where many ends meet (a fan's centre), each with its ends
    // indexed by direction, and the place of each of those ends.
    struct CrowdedEnd {
        PlaceIndex* place;
        std::uint32_t slot;
    };
    std::vector<std::unique_ptr<PlaceIndex>> crowded_;
    std::unordered_map<const ControlPoint*, CrowdedEnd> crowdedEnds_;
    // Points made for face edges: they are never joined at a corner.
    std::unordered_set<const ControlPoint*> facePoints_;
};

// Numbers every point of the list 1, 2, 3 ... in list order.
void NumberImportedPoints(SplineNode* list);
