// The DXF, OBJ and QTMS readers on small fixture files, the import into a model's
// splines and into a segment.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "import_checks.h"
#include "model/io/dxf_import.h"
#include "model/io/model_import.h"
#include "model/io/obj_import.h"
#include "model/io/qtms_import.h"
#include "model/segment/edit_state.h"
#include "model/segment/segment.h"
#include "testing/pool_watch.h"
#include "testing/recording_seam.h"
#include "testing/temp_dir.h"

namespace {

// Memory the system refuses, as it refuses it: while armed, the n-th request of this thread
// to the program's new throws std::bad_alloc; every request is counted.
thread_local long g_refuseAt = 0;
thread_local long g_requests = 0;
thread_local bool g_counting = false;

class RefuseNthRequest {
public:
    explicit RefuseNthRequest(long n) {
        g_refuseAt = n;
        g_requests = 0;
        g_counting = true;
    }
    ~RefuseNthRequest() {
        g_counting = false;
        g_refuseAt = 0;
    }
    RefuseNthRequest(const RefuseNthRequest&) = delete;
    RefuseNthRequest& operator=(const RefuseNthRequest&) = delete;
    // Whether the import asked for the n-th request at all.
    static bool Reached() { return g_requests >= g_refuseAt; }
};

}  // namespace

// The program's own new and delete for this test program, with the refusal above; what they
// hand out and take back is the C library's (the compiler sees the pairs of new and delete
// it inlines as new against free, so its warning on that is off here).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t bytes) {
    if (g_counting && ++g_requests == g_refuseAt) throw std::bad_alloc();
    if (void* p = std::malloc(bytes ? bytes : 1)) return p;
    throw std::bad_alloc();
}
void* operator new(std::size_t bytes, const std::nothrow_t&) noexcept {
    if (g_counting && ++g_requests == g_refuseAt) return nullptr;
    return std::malloc(bytes ? bytes : 1);
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace {

std::string Data(const std::string& name) { return std::string(KX_TEST_DATA) + "/" + name; }

struct ImportCase {
    const char* file;
    std::vector<std::string> shapes;
    int patches;
};

TEST(ImportReaders, FixturesGiveTheExpectedSplinesAndPatches) {
    std::vector<std::string> disc(20, "open 3");
    disc.insert(disc.begin(), "closed 40");
    const ImportCase cases[] = {
        // 2 x 2 quad grid: every line of the grid runs straight through as one spline.
        {"grid2x2.obj", {"open 3", "open 3", "open 3", "open 3", "open 3", "open 3"}, 4},
        {"grid2x2_vtvn.obj", {"open 3", "open 3", "open 3", "open 3", "open 3", "open 3"}, 4},
        // The pentagon keeps its outline (no patch); the triangles after it still import.
        {"pentagon_middle.obj", {"open 2", "open 2", "open 2", "open 2", "open 2", "open 4", "open 6"}, 3},
        // Faces naming vertices that are not there are left out: only the quad remains.
        {"missing_vertex.obj", {"open 2", "open 2", "open 2", "open 2"}, 1},
        {"grid2x1.qtm", {"open 2", "open 2", "open 2", "open 3", "open 3"}, 2},
        // Several blocks: the last one counts.
        {"two_blocks.qtm", {"open 2", "open 2", "open 2", "open 2"}, 1},
        {"polyline_straight.dxf", {"open 4"}, 0},
        {"polyline_corner.dxf", {"open 3"}, 0},
        {"polyline_closed.dxf", {"closed 4"}, 0},
        // Values such as 18.5 and 110.0 are values, not group codes.
        {"faces_shared.dxf", {"open 2", "open 2", "open 2", "open 3", "open 3"}, 2},
        {"face_triangle.dxf", {"open 2", "open 2", "open 2"}, 1},
        // Written by an independent DXF library.
        {"ezdxf_face_grid.dxf",
         {"open 2", "open 2", "open 3", "open 3", "open 3", "open 3", "open 4", "open 5", "open 5"},
         8},
        {"ezdxf_polylines.dxf", {"closed 4", "open 4"}, 0},
        // 3DFACEs, a polyface mesh and a polygon mesh in one file: none of them left out.
        {"ezdxf_polyface.dxf",
         {"open 2", "open 2", "open 2", "open 2", "open 2", "open 2", "open 3", "open 3", "open 4", "open 4"},
         5},
        // Corners written twice, one float step apart, that the scaling puts on one
        // position: one place, the shared side once.
        {"float_step.obj", {"open 2", "open 2", "open 2", "open 3", "open 3"}, 2},
        // A disc of 40 triangles, each written from the centre, where 40 ends meet: opposite
        // spokes run straight through it, the rim closes round it.
        {"disc_fan.obj", disc, 40},
        {"disc_fan.dxf", disc, 40},
    };
    for (const ImportCase& c : cases) {
        SCOPED_TRACE(c.file);
        RecordingSeam seam;
        OwnedSplines model;
        ASSERT_EQ(ReadMeshFile(Data(c.file).c_str(), &model.list), 1);
        EXPECT_EQ(SplineShapes(model.list), c.shapes);
        ExpectSoundModel(model.list);
        EXPECT_NEAR(LargestExtent(model.list), 300.0f, 1e-3f);
        EXPECT_EQ(CountPatches(model.list), c.patches);
        EXPECT_TRUE(seam.boxes.empty());
    }
}

TEST(ImportReaders, ObjReportsMissingVerticesOnTheErrorStream) {
    RecordingSeam seam;
    OwnedSplines model;
    testing::internal::CaptureStderr();
    int ok = ImportObj(Data("missing_vertex.obj").c_str(), &model.list);
    std::string err = testing::internal::GetCapturedStderr();
    ASSERT_EQ(ok, 1);
    EXPECT_EQ(err,
              "Face referenced vertex #7 which does not exists!\n"
              "Face referenced vertex #1000 which does not exists!\n"
              "Face referenced vertex #0 out of storage range!\n");
}

TEST(ImportReaders, AClosedBoxKeepsAllSixFaces) {
    RecordingSeam seam;
    OwnedSplines box;
    ASSERT_EQ(ImportObj(Data("box.obj").c_str(), &box.list), 1);
    ExpectSoundModel(box.list);
    // Three edges meet at right angles at every corner; face edges are not joined round
    // corners, so each of the twelve edges stays a spline and every face makes a patch.
    EXPECT_EQ(SplineShapes(box.list), std::vector<std::string>(12, "open 2"));
    EXPECT_EQ(CountPatches(box.list), 6);
}

TEST(ImportReaders, EveryFailedImportLeavesTheModelAndShowsMessage43) {
    TempDir dir;
    for (const char* name : {"empty.dxf", "empty.qtm"}) ASSERT_TRUE(WriteFileBytes(dir.File(name), ""));
    const std::string files[] = {
        Data("empty.obj"),          dir.File("empty.dxf"),        dir.File("empty.qtm"),
        Data("nowhere.dxf"),        Data("bad_number.obj"),       Data("truncated.obj"),
        Data("out_of_range.obj"),   Data("bad_face.obj"),         Data("nan.obj"),
        Data("bad_index.qtm"),      Data("negative_index.qtm"),   Data("comment_in_points.qtm"),
        Data("truncated.qtm"),      Data("bad_number.qtm"),       Data("no_patches.qtm"),
        Data("huge_count.qtm"),     Data("no_section.dxf"),       Data("truncated.dxf"),
        Data("bad_number.dxf"),     Data("bad_code.dxf"),         Data("no_entities.dxf"),
        Data("polyline_no_seqend.dxf"), Data("face_missing_z.dxf"),
        // A polyface face naming a place the mesh does not have; a polygon mesh short of
        // places.
        Data("polyface_bad_index.dxf"), Data("polymesh_short.dxf"),
    };
    RecordingSeam quiet;
    OwnedSplines model;
    ASSERT_EQ(ImportModelSplines(Data("grid2x2.obj").c_str(), &model.list), 1);
    SplineNode* before = model.list;
    std::vector<std::string> shapes = SplineShapes(model.list);
    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        RecordingSeam seam;
        testing::internal::CaptureStderr();
        EXPECT_EQ(ImportModelSplines(file.c_str(), &model.list), 0);
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(seam.BoxIds(), std::vector<int>{kTroubleOpeningSegmentId});
        EXPECT_EQ(model.list, before);
        EXPECT_EQ(SplineShapes(model.list), shapes);
    }
    ExpectSoundModel(model.list);
}

// A DXF file of one POLYLINE with the given flags, M and N, and `places` VERTEX records on
// a unit grid (mesh places, flags 64) followed by the given polyface face records.
std::string MeshDxf(int flags, long m, long n, int places, const std::vector<std::vector<long>>& faces = {}) {
    std::string text = "  0\nSECTION\n  2\nENTITIES\n  0\nPOLYLINE\n  8\n0\n 66\n1\n 70\n" +
                       std::to_string(flags) + "\n 71\n" + std::to_string(m) + "\n 72\n" + std::to_string(n) +
                       "\n";
    for (int i = 0; i < places; ++i)
        text += "  0\nVERTEX\n  8\n0\n 10\n" + std::to_string(i % 2) + "\n 20\n" + std::to_string(i / 2) +
                "\n 30\n0\n 70\n" + (faces.empty() ? "64" : "192") + "\n";
    for (const std::vector<long>& face : faces) {
        text += "  0\nVERTEX\n  8\n0\n 10\n0\n 20\n0\n 30\n0\n 70\n128\n";
        for (size_t k = 0; k < face.size(); ++k)
            text += " 7" + std::to_string(k + 1) + "\n" + std::to_string(face[k]) + "\n";
    }
    return text + "  0\nSEQEND\n  0\nENDSEC\n  0\nEOF\n";
}

// A polygon mesh's M x N must be the number of places its VERTEX records give. The product
// and the indexes are taken in 64 bits on every build, so what the native run refuses the
// 32-bit program refuses too: there 1300 x 3303821 was 4 and 1431655766 x 3 was 2, the check
// passed and the quads were read far past the places. A polyface corner of the most negative
// number has no 32-bit opposite.
TEST(ImportReaders, MeshSizesAndCornersThatWrapIn32BitsAreRefused) {
    struct Case {
        const char* what;
        std::string dxf;
        int patches;  // -1: refused
    } cases[] = {
        {"1300 x 3303821 with 4 places", MeshDxf(16, 1300, 3303821, 4), -1},
        {"3303821 x 1300 with 4 places", MeshDxf(16, 3303821, 1300, 4), -1},
        {"1431655766 x 3 with 2 places", MeshDxf(16, 1431655766, 3, 2), -1},
        {"1431655766 x 3 closed both ways", MeshDxf(16 | 1 | 32, 1431655766, 3, 2), -1},
        {"65536 x 65536 with no places", MeshDxf(16, 65536, 65536, 0), -1},
        {"2147483647 x 2147483647 with 1 place", MeshDxf(16, 2147483647, 2147483647, 1), -1},
        {"2 x 2 with 4 places", MeshDxf(16, 2, 2, 4), 1},
        {"3 x 2 with 6 places", MeshDxf(16, 3, 2, 6), 2},
        {"a polyface corner of -2147483648", MeshDxf(64, 0, 0, 4, {{1, 2, -2147483647L - 1}}), -1},
        {"a polyface corner of 2147483647", MeshDxf(64, 0, 0, 4, {{1, 2, 2147483647}}), -1},
        {"a polyface with hidden edges", MeshDxf(64, 0, 0, 4, {{1, -2, 4, -3}}), 1},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(WriteFileBytes(dir.File("mesh.dxf"), c.dxf));
        RecordingSeam seam;
        OwnedSplines model;
        const int read = ImportModelSplines(dir.File("mesh.dxf").c_str(), &model.list);
        if (c.patches < 0) {
            EXPECT_EQ(read, 0);
            EXPECT_EQ(seam.BoxIds(), std::vector<int>{kTroubleOpeningSegmentId});
            EXPECT_EQ(model.list, nullptr);
        } else {
            ASSERT_EQ(read, 1);
            EXPECT_EQ(CountPatches(model.list), c.patches);
            EXPECT_TRUE(seam.boxes.empty());
        }
    }
}

TEST(ImportReaders, AStopDuringTheImportLeavesTheModel) {
    RecordingSeam seam;
    OwnedSplines model;
    ASSERT_EQ(ImportModelSplines(Data("polyline_closed.dxf").c_str(), &model.list), 1);
    SplineNode* before = model.list;
    seam.abort = true;  // Escape
    for (const char* file : {"ezdxf_face_grid.dxf", "grid2x2.obj", "grid2x1.qtm"}) {
        EXPECT_EQ(ImportModelSplines(Data(file).c_str(), &model.list), 0) << file;
    }
    EXPECT_EQ(model.list, before);
    EXPECT_EQ(seam.BoxIds(), std::vector<int>(3, kTroubleOpeningSegmentId));
}

TEST(ImportReaders, ASuccessfulImportReplacesTheModel) {
    RecordingSeam seam;
    OwnedSplines model;
    ASSERT_EQ(ImportModelSplines(Data("grid2x2.obj").c_str(), &model.list), 1);
    ASSERT_EQ(ImportModelSplines(Data("polyline_closed.dxf").c_str(), &model.list), 1);
    EXPECT_EQ(SplineShapes(model.list), std::vector<std::string>{"closed 4"});
    EXPECT_EQ(model.list->first->number, 1u);
    EXPECT_TRUE(seam.boxes.empty());
}

TEST(ImportReaders, ImportIntoSegmentReplacesItsModelAndKeepsItOnFailure) {
    RecordingSeam seam;
    Segment segment;
    segment.SetModelRecord(NewEmptyModelRecord());
    segment.Pivot()[0] = 1000;
    ASSERT_EQ(ImportIntoSegment(&segment, Data("grid2x2.obj").c_str()), 1);
    SplineNode* model = *segment.ModelSplines();
    EXPECT_EQ(SplineShapes(model), std::vector<std::string>(6, "open 3"));
    ExpectSoundModel(model);
    float minX = 1e30f;
    ForEachListPoint(model, [&minX](ControlPoint* cp) { minX = std::min(minX, cp->vectors[0]); });
    EXPECT_EQ(minX, 1000.0f) << "moved by the pivot";
    EXPECT_EQ(segment.highestNumber, 18);
    EXPECT_EQ(SplineShapes(segment.workingSplines), SplineShapes(model));
    EXPECT_TRUE(segment.flags & SEG_MODEL_CHANGED);
    EXPECT_EQ(FindSegmentPatches(&segment, 1), 1);
    EXPECT_EQ(segment.patchCount, 4);

    SplineNode* working = segment.workingSplines;
    EXPECT_EQ(ImportIntoSegment(&segment, Data("truncated.dxf").c_str()), 0);
    EXPECT_EQ(seam.BoxIds(), std::vector<int>{kTroubleOpeningSegmentId});
    EXPECT_EQ(*segment.ModelSplines(), model);
    EXPECT_EQ(segment.workingSplines, working);
    EXPECT_EQ(segment.patchCount, 4);

    // A second import drops the selection and the current point, which named old points.
    EditState state;
    segment.editState = &state;
    ASSERT_TRUE(AddToSelection(&state.selection, model->first, working->first));
    state.currentPoint = model->first;
    state.currentPartner = working->first;
    ASSERT_EQ(ImportIntoSegment(&segment, Data("polyline_closed.dxf").c_str()), 1);
    EXPECT_EQ(state.selection, nullptr);
    EXPECT_EQ(state.currentPoint, nullptr);
    EXPECT_EQ(state.currentPartner, nullptr);
    EXPECT_EQ(SplineShapes(segment.workingSplines), std::vector<std::string>{"closed 4"});
    segment.editState = nullptr;
}

// An import refused memory by the system (std::bad_alloc from a list the reader grows: its
// places, edges, ends or the index of a crowded place) at any one of its requests leaves the
// segment's model as it was and nothing behind; the window that imports says "Low Memory"
// (AnswerWithinMemory). An import that asks for nothing more succeeds as it always does.
TEST(ImportReaders, MemoryTheSystemRefusesAtAnyRequestLeavesTheModelAsItWas) {
    RecordingSeam seam;
    auto modelText = [](SplineNode* list) {
        std::string text;
        for (SplineNode* node = list; node; node = node->next)
            for (ControlPoint* cp = node->first; cp; cp = SplineWalkNext(cp))
                text += std::to_string(cp->number) + " " + std::to_string(cp->vectors[0]) + " " +
                        std::to_string(cp->vectors[1]) + "\n";
        return text;
    };
    // The discs: the joiner indexes the ends at their centres.
    for (const std::string& file : {Data("disc_fan.obj"), Data("disc_fan.dxf"), Data("two_blocks.qtm")}) {
        SCOPED_TRACE(file);
        const PoolAWatch pool;
        std::string older, imported;
        {
            Segment segment;
            segment.SetModelRecord(NewEmptyModelRecord());
            ASSERT_EQ(ImportIntoSegment(&segment, Data("grid2x2.obj").c_str()), 1);
            older = modelText(*segment.ModelSplines());
            ASSERT_EQ(ImportIntoSegment(&segment, file.c_str()), 1);
            imported = modelText(*segment.ModelSplines());
        }
        long refusals = 0;
        for (long n = 1;; ++n) {
            Segment segment;
            segment.SetModelRecord(NewEmptyModelRecord());
            ASSERT_EQ(ImportIntoSegment(&segment, Data("grid2x2.obj").c_str()), 1);
            SplineNode* model = *segment.ModelSplines();
            SplineNode* working = segment.workingSplines;
            int result = -1;
            bool reached = false;
            {
                const String path(file.c_str());
                RefuseNthRequest refuse(n);
                try {
                    result = ImportIntoSegment(&segment, path);
                } catch (const std::bad_alloc&) {
                    result = -2;
                }
                reached = RefuseNthRequest::Reached();
            }
            if (!reached) {
                EXPECT_EQ(result, 1);
                EXPECT_EQ(modelText(*segment.ModelSplines()), imported);
                break;
            }
            ++refusals;
            if (result == 1) {
                EXPECT_EQ(modelText(*segment.ModelSplines()), imported) << n;
            } else {
                EXPECT_EQ(*segment.ModelSplines(), model) << n;
                EXPECT_EQ(segment.workingSplines, working) << n;
                EXPECT_EQ(modelText(model), older) << n;
            }
        }
        EXPECT_GT(refusals, 10);
        EXPECT_TRUE(pool.Restored());
    }
}

}  // namespace
