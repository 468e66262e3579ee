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
    // edges are not doubled). 0 when nothing was added, the scaled model is not finite, or the
    // user asked to stop (Escape); the model is then the importer's still, freed with it.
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
    static Place PlaceOf(const Vec3& v);

    // The places met so far, each with a number of its own (from 1) and the last member of its
    // attach chain (null while no point stands there yet), in one array searched by open
    // addressing: a look-up reads one or two neighbouring entries, where a table of linked
    // nodes reads a bucket and then nodes scattered over the heap.
    class PlaceTable {
    public:
        struct Entry {
            Place place;
            std::uint32_t id;  // 0: empty
            ControlPoint* last;
        };
        // The entry of that place, made (without a point) when there is none. Entries move
        // only when the array grows: Reserve makes the room beforehand.
        Entry& FindOrAdd(const Place& place);
        const Entry* Find(const Place& place) const;
        // Room for `more` places without the array moving.
        void Reserve(std::size_t more);
        // Empty, keeping the array; Free gives the array back too.
        void Clear();
        void Free();

    private:
        std::size_t Slot(const Place& place) const;
        std::vector<Entry> entries_;
        std::size_t count_ = 0;
        int bits_ = 0;
    };
    // Every edge between two places, keyed on their two numbers, the lesser first, in one
    // array searched the same way.
    class EdgeSet {
    public:
        bool Contains(std::uint32_t a, std::uint32_t b) const;
        void Insert(std::uint32_t a, std::uint32_t b);
        void Reserve(std::size_t more);
        void Clear();
        void Free();

    private:
        static std::uint64_t KeyOf(std::uint32_t a, std::uint32_t b);
        std::size_t Slot(std::uint64_t key) const;
        std::vector<std::uint64_t> keys_;  // 0: empty
        std::size_t count_ = 0;
        int bits_ = 0;
    };
    class PlaceIndex;

    // The importer's number of a point (its `number` until Release numbers the model): the
    // points of spline i are 2i and 2i + 1, so what the joiner keeps about a point lies in
    // arrays at that place, not in tables keyed on its address.
    static std::size_t PointOf(const ControlPoint* cp) { return cp->number; }
    static std::size_t SplineOfPoint(const ControlPoint* cp) { return cp->number / 2; }

    int AddEdge(const Vec3& p0, const Vec3& p1, bool face);
    int AddEdgeSpline(PlaceTable::Entry& at0, PlaceTable::Entry& at1, const Vec3& p0, const Vec3& p1, bool face);
    // Links cp as the last member of the chain at the entry's place.
    static void Attach(PlaceTable::Entry& at, ControlPoint* cp);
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
    void ClearWork();

    // Splines in the order they were added; removed ones are null until Release. Whether
    // each was made for a face edge (its points are never joined at a corner).
    std::vector<SplineNode*> nodes_;
    std::vector<std::uint8_t> faceSpline_;
    // Edge building only: the places and the edges between them, so that neither a new point
    // nor a new edge walks a chain.
    PlaceTable places_;
    EdgeSet edges_;
    // Joining only: for each point, the open spline that it starts or ends (kNoSpline for
    // none); each spline's last point (null once it is closed or removed).
    static constexpr std::uint32_t kNoSpline = 0xFFFFFFFFu;
    std::vector<std::uint32_t> endOf_;
    std::vector<ControlPoint*> lasts_;
    // Joining only: the places where many ends meet (a fan's centre), each with its ends
    // indexed by direction, and for each point the place (from 1; 0 for none) and slot of
    // its end there (empty while no place is crowded).
    struct CrowdedEnd {
        std::uint32_t place;
        std::uint32_t slot;
    };
    std::vector<std::unique_ptr<PlaceIndex>> crowded_;
    std::vector<CrowdedEnd> crowdedEnds_;
};

// Numbers every point of the list 1, 2, 3 ... in list order.
void NumberImportedPoints(SplineNode* list);
