// How the readers' time grows with their input: each reader is timed on an input and on one
// four times as large, side by side, so a loop that walks all earlier items per item shows
// as a ratio near 16 instead of 4. The inputs are made here: OBJ and DXF triangle strips,
// fans (every triangle of a fan shares its centre), closed cones (two fans sharing their
// rim) and collinear spokes (triangles round a centre whose spokes lie on one line), imported,
// and imported with their
// patches found (what shading or rendering them waits for), a 100,000-face model imported beside
// `assimp info` on the same file, and scenes whose path points and fixed frames (keys), or
// whose guide markers, grow together.
//
//   kx_reader_scaling [--once|--small] the table (--once: one run each, as under the
//                                      sanitizers; --small: that at a quarter of the sizes)
//   kx_reader_scaling --sweep          OBJ strips and fans of 5,000 to 320,000 faces: the time
//                                      a face of the import, and of finding the patches up to
//                                      the patch finder's limit
//   kx_reader_scaling --time FILE      imports FILE as the Sculpture window does: CPU seconds
//                                      (the least of three runs)
//   kx_reader_scaling --dump FILE OUT  imports FILE as the Sculpture window does and writes
//                                      the model's segment file to OUT and, to OUT.points,
//                                      every point's flags, number, position, tangents and
//                                      attach chain as exact hexadecimal floats; to
//                                      OUT.working the same of its working copy and the
//                                      corners of the patches found on it
//
// Times are CPU seconds of this thread (the least of a few runs), so other work on a shared
// machine weighs less. scripts/bench.sh readers runs it in the bench tree (optimised) and in
// the native tree (under the sanitizers).
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <map>
#include <string>

#include "character/figure.h"
#include "choreography/choreography.h"
#include "choreography/choreography_file.h"
#include "choreography/choreography_views.h"
#include "choreography/scene_evaluation.h"
#include "choreography/scene_posing.h"
#include "foundation/util/memory_pool.h"
#include "foundation/util/stored_path.h"
#include "model/io/model_import.h"
#include "model/patch/patch.h"
#include "model/segment/segment.h"
#include "model/segment/segment_file.h"
#include "model/spline/cubic_segment.h"
#include "testing/recording_seam.h"
#include "testing/temp_dir.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

double ThreadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// The least CPU time of `runs` runs of work (each run may prepare outside the timing).
double Least(int runs, const std::function<double()>& timedRun) {
    double best = 1e30;
    for (int i = 0; i < runs; ++i) best = std::min(best, timedRun());
    return best;
}

struct Triangle {
    int a, b, c;  // 0-based vertex numbers
};

struct Mesh {
    std::vector<Vec3> vertices;
    std::vector<Triangle> faces;
};

// A strip of n triangles between two rows of points.
Mesh Strip(int n) {
    Mesh m;
    const int columns = n / 2 + 1;
    for (int i = 0; i < columns; ++i) {
        m.vertices.emplace_back(float(i), 0.0f, 0.0f);
        m.vertices.emplace_back(float(i), 1.0f, 0.0f);
    }
    for (int i = 0; i + 1 < columns; ++i) {
        const int a = 2 * i, b = 2 * i + 1, c = 2 * i + 2, d = 2 * i + 3;
        m.faces.push_back({a, c, b});
        m.faces.push_back({b, c, d});
    }
    return m;
}

// A disc of n triangles round one centre, each face written from the centre, so that the
// centre starts almost every spoke edge.
Mesh Fan(int n) {
    Mesh m;
    m.vertices.emplace_back(0.0f, 0.0f, 0.0f);
    for (int i = 0; i < n; ++i) {
        const double angle = 2 * kPi * i / n;
        m.vertices.emplace_back(float(1000 * std::cos(angle)), float(1000 * std::sin(angle)), 0.0f);
    }
    for (int i = 0; i < n; ++i) m.faces.push_back({0, 1 + (i + 1) % n, 1 + i});
    return m;
}

// A cone of n triangles closed by a flat base: half of them round the tip, half round the
// base's centre, so that every rim point is a corner of both fans.
Mesh ClosedCone(int n) {
    Mesh m;
    const int rim = n / 2;
    m.vertices.emplace_back(0.0f, 0.0f, 1000.0f);
    m.vertices.emplace_back(0.0f, 0.0f, 0.0f);
    for (int i = 0; i < rim; ++i) {
        const double angle = 2 * kPi * i / rim;
        m.vertices.emplace_back(float(1000 * std::cos(angle)), float(1000 * std::sin(angle)), 0.0f);
    }
    for (int i = 0; i < rim; ++i) {
        m.faces.push_back({0, 2 + i, 2 + (i + 1) % rim});
        m.faces.push_back({1, 2 + (i + 1) % rim, 2 + i});
    }
    return m;
}

// n triangles round one centre whose spokes lie on one line: triangle k joins the centre, the
// point k out along x (to the right for odd k, to the left for even k) and the point one
// above it. Every spoke of a side leaves the centre in one direction, and runs on across it.
Mesh CollinearSpokes(int n) {
    Mesh m;
    m.vertices.emplace_back(0.0f, 0.0f, 0.0f);
    for (int k = 1; k <= n; ++k) {
        const float x = k % 2 ? float(k) : -float(k);
        m.vertices.emplace_back(x, 0.0f, 0.0f);
        m.vertices.emplace_back(x, 1.0f, 0.0f);
        m.faces.push_back({0, 2 * k - 1, 2 * k});
    }
    return m;
}

// A rolling landscape of rows x columns quads, each split into two triangles.
Mesh Landscape(int rows, int columns) {
    Mesh m;
    for (int j = 0; j <= rows; ++j)
        for (int i = 0; i <= columns; ++i)
            m.vertices.emplace_back(float(i), float(j), float(3 * std::sin(i * 0.07) * std::cos(j * 0.05)));
    auto at = [&](int i, int j) { return j * (columns + 1) + i; };
    for (int j = 0; j < rows; ++j)
        for (int i = 0; i < columns; ++i) {
            m.faces.push_back({at(i, j), at(i + 1, j), at(i + 1, j + 1)});
            m.faces.push_back({at(i, j), at(i + 1, j + 1), at(i, j + 1)});
        }
    return m;
}

void WriteObj(const Mesh& m, const std::string& file) {
    std::FILE* f = std::fopen(file.c_str(), "wb");
    for (const Vec3& v : m.vertices) std::fprintf(f, "v %.9g %.9g %.9g\n", v.x, v.y, v.z);
    for (const Triangle& t : m.faces) std::fprintf(f, "f %d %d %d\n", t.a + 1, t.b + 1, t.c + 1);
    std::fclose(f);
}

void WriteDxf(const Mesh& m, const std::string& file) {
    std::FILE* f = std::fopen(file.c_str(), "wb");
    std::fputs("0\nSECTION\n2\nENTITIES\n", f);
    for (const Triangle& t : m.faces) {
        std::fputs("0\n3DFACE\n8\n0\n", f);
        const int corners[4] = {t.a, t.b, t.c, t.c};
        for (int k = 0; k < 4; ++k) {
            const Vec3& v = m.vertices[std::size_t(corners[k])];
            std::fprintf(f, "%d\n%.9g\n%d\n%.9g\n%d\n%.9g\n", 10 + k, v.x, 20 + k, v.y, 30 + k, v.z);
        }
    }
    std::fputs("0\nENDSEC\n0\nEOF\n", f);
    std::fclose(f);
}

// One import as the Sculpture window makes it (without the patches, which are found later);
// with `patches`, the patches found as well. Seconds of CPU, or -1 when it failed.
double TimeImport(const std::string& file, bool patches, int* patchCount = nullptr) {
    Segment segment;
    segment.SetModelRecord(NewEmptyModelRecord());
    const double start = ThreadSeconds();
    if (!ImportIntoSegment(&segment, String(file.c_str()))) return -1;
    if (patches && !FindSegmentPatches(&segment, 1)) return -1;
    const double seconds = ThreadSeconds() - start;
    if (patchCount) *patchCount = segment.patches.Count();
    return seconds;
}

// A scene of one path of `points` points with the camera on it and a fixed frame at every
// point, saved; or (markers) `points` guide markers in the Direction window's front view.
void WriteScene(const std::string& folder, const std::string& file, int points, bool markers) {
    Choreography c;
    SetBaseDirectory(String(folder.c_str()));
    CreateDefaultChoreographyObjects(&c);
    if (markers) {
        c.views = new ChoreographyViews;
        GuideMarker** tail = &c.views->markers.heads[0];
        for (int i = 0; i < points; ++i) {
            GuideMarker* m = PushMarker(tail, i % 2 != 0);
            m->position = float(i) * 0.5f;
            tail = &m->next;
        }
    } else {
        Path* path = CreatePath(&c);
        ControlPoint* last = nullptr;
        for (int i = 0; i < points; ++i) {
            ControlPoint* cp = NewControlPoint();
            cp->flags = CP_SMOOTH;
            cp->magnitudeIn = cp->magnitudeOut = 1.0f;
            cp->SetPosition(Vec3(float(i), float(i % 7), 0));
            AppendPathPoint(path, last, cp);
            last = cp;
        }
        for (ControlPoint* cp = path->spline; cp; cp = SplineWalkNext(cp)) ComputeTangents(cp);
        c.camera->path = path;
        KeyNode** tail = &c.cameraKeys;
        int frame = 1;
        for (ControlPoint* cp = path->spline; cp; cp = SplineWalkNext(cp)) {
            *tail = new KeyNode{cp, float(frame++), nullptr};
            tail = &(*tail)->next;
        }
    }
    SaveChoreography(&c, String(file.c_str()));
    FreeChoreographyObjects(&c);
}

double TimeScene(const std::string& file) {
    Choreography c;
    const double start = ThreadSeconds();
    const int ok = OpenChoreography(String(file.c_str()), &c);
    const double seconds = ThreadSeconds() - start;
    FreeChoreographyObjects(&c);
    return ok ? seconds : -1;
}

// A carrier whose figure holds n attached figures of one file name from n folders, and a
// scene that places n figures on it, named from other folders (as a scene saved elsewhere
// names them): each node borrows one of the carrier's figures that no other node holds.
double TimeAttachedFigures(int n) {
    Figure* top = new Figure;
    top->path = "scene/top.fig";
    Figure** link = &top->firstAttached;
    for (int i = 0; i < n; ++i) {
        Figure* a = new Figure;
        a->path = ("scene/part" + std::to_string(i) + "/robot.fig").c_str();
        *link = a;
        link = &a->nextAttached;
    }
    auto* carrier = new FigureNode;
    carrier->path = "scene/top.fig";
    carrier->figure = top;
    carrier->borrowsFigure = true;
    FigureNode** nodes = &carrier->firstAttached;
    for (int i = 0; i < n; ++i) {
        auto* node = new FigureNode;
        node->path = ("elsewhere/part" + std::to_string(i) + "/robot.fig").c_str();
        *nodes = node;
        nodes = &node->next;
    }
    Choreography c;
    c.figures = carrier;
    const double start = ThreadSeconds();
    const int missing = LoadChoreographyFigures(&c, false);
    const double seconds = ThreadSeconds() - start;
    for (FigureNode* node = carrier; node; node = node == carrier ? carrier->firstAttached : node->next)
        node->figure = nullptr;  // the figures go with the carrier's
    FreeChoreographyObjects(&c);
    DestroyFigure(top);
    return missing ? -1 : seconds;
}

void Row(const char* what, long n, double t1, double t4) {
    std::printf("%-44s %8ld %10.3f %8ld %10.3f %7.2f\n", what, n, t1, 4 * n, t4,
                t4 > 0 && t1 > 0 ? t4 / t1 : 0.0);
    std::fflush(stdout);
}

// Whole-process wall-clock and CPU seconds of `assimp info` on a file (the least of three).
bool TimeAssimp(const std::string& file, double* wall, double* cpu) {
    if (std::system("command -v assimp >/dev/null 2>&1") != 0) return false;
    const std::string command = "assimp info '" + file + "' >/dev/null 2>&1";
    *wall = *cpu = 1e30;
    for (int i = 0; i < 3; ++i) {
        rusage before{}, after{};
        getrusage(RUSAGE_CHILDREN, &before);
        const auto start = std::chrono::steady_clock::now();
        if (std::system(command.c_str()) != 0) return false;
        *wall =
            std::min(*wall, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        getrusage(RUSAGE_CHILDREN, &after);
        auto seconds = [](const rusage& u) {
            return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
                   double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
        };
        *cpu = std::min(*cpu, seconds(after) - seconds(before));
    }
    return true;
}

int Table(bool small, bool once) {
    TempDir dir;
    const int scale = small ? 4 : 1;
    const int runs = small || once ? 1 : 3;
    std::printf("%-44s %8s %10s %8s %10s %7s\n", "input", "N", "CPU s", "4N", "CPU s", "ratio");
    struct Shape {
        const char* name;
        Mesh (*make)(int);
    };
    // The imports, then the imports with their patches found (at a quarter of the faces: the
    // patch finder stops at 32,767 patches).
    for (bool patches : {false, true}) {
        for (const Shape& shape :
             {Shape{"strip", Strip}, Shape{"fan", Fan}, Shape{"closed cone", ClosedCone},
              Shape{"collinear spokes", CollinearSpokes}}) {
            for (const char* format : {"obj", "dxf"}) {
                const int n = (patches ? 5000 : 20000) / scale;
                double t[2];
                for (int k = 0; k < 2; ++k) {
                    const std::string file = dir.File("shape" + std::to_string(k) + "." + format);
                    const Mesh m = shape.make(k ? 4 * n : n);
                    if (format[0] == 'o') {
                        WriteObj(m, file);
                    } else {
                        WriteDxf(m, file);
                    }
                    t[k] = Least(runs, [&] { return TimeImport(file, patches); });
                }
                const std::string what =
                    std::string(format) + " " + shape.name + (patches ? ", faces, patches found" : ", faces");
                Row(what.c_str(), n, t[0], t[1]);
            }
        }
    }
    for (bool markers : {false, true}) {
        const int n = (markers ? 2500 : 4000) / scale;
        double t[2];
        for (int k = 0; k < 2; ++k) {
            const std::string file = dir.File("scene" + std::to_string(k) + ".cho");
            WriteScene(dir.Path(), file, k ? 4 * n : n, markers);
            t[k] = Least(runs, [&] { return TimeScene(file); });
        }
        Row(markers ? "scene, guide markers of one view" : "scene, path points and keys", n, t[0], t[1]);
    }

    {
        const int n = 2000 / scale;
        const double t1 = Least(runs, [&] { return TimeAttachedFigures(n); });
        const double t4 = Least(runs, [&] { return TimeAttachedFigures(4 * n); });
        Row("scene, figures attached to one", n, t1, t4);
    }

    // The 100,000-face model: the import, the import with its patches found, and assimp.
    const int rows = small ? 100 : 200, columns = 250;
    const Mesh land = Landscape(rows, columns);
    std::printf("\n%d-face landscape (%d x %d quads, each two triangles)\n", int(land.faces.size()), columns,
                rows);
    std::printf("%-6s %12s %16s %10s %14s %16s\n", "file", "import CPU s", "with patches", "patches",
                "assimp wall s", "assimp CPU s");
    for (const char* format : {"obj", "dxf"}) {
        const std::string file = dir.File(std::string("landscape.") + format);
        if (format[0] == 'o') {
            WriteObj(land, file);
        } else {
            WriteDxf(land, file);
        }
        int patches = 0;
        const double import = Least(runs, [&] { return TimeImport(file, false); });
        const double withPatches = Least(runs, [&] { return TimeImport(file, true, &patches); });
        double wall = 0, cpu = 0;
        if (TimeAssimp(file, &wall, &cpu)) {
            std::printf("%-6s %12.3f %16.3f %10d %14.3f %16.3f\n", format, import, withPatches, patches, wall,
                        cpu);
        } else {
            std::printf("%-6s %12.3f %16.3f %10d %14s %16s\n", format, import, withPatches, patches, "-",
                        "-");
        }
        std::fflush(stdout);
    }
    if (const char* keep = std::getenv("KX_KEEP_MODEL")) {
        // The model for the program's own import under Wine.
        WriteObj(land, keep);
    }
    return 0;
}

std::string Hex(float v) {
    char text[48];
    std::snprintf(text, sizeof text, "%a", double(v));
    return text;
}

// The time a face of OBJ strips and fans that double in size, from 5,000 faces to 320,000:
// the import, and the patches found on it while they stay below the patch finder's limit.
int Sweep() {
    TempDir dir;
    std::printf("%-6s %8s %10s %14s %18s\n", "shape", "faces", "CPU s", "us a face", "patches, us a face");
    for (bool fan : {false, true})
        for (int n = 5000; n <= 320000; n *= 2) {
            const std::string file = dir.File("sweep" + std::to_string(n) + ".obj");
            WriteObj(fan ? Fan(n) : Strip(n), file);
            const double t = Least(3, [&] { return TimeImport(file, false); });
            std::printf("%-6s %8d %10.3f %14.2f", fan ? "fan" : "strip", n, t, t * 1e6 / n);
            if (n <= PatchArray::kMaxPatches) {
                const double withPatches = Least(3, [&] { return TimeImport(file, true); });
                std::printf(" %18.2f", (withPatches - t) * 1e6 / n);
            }
            std::printf("\n");
            std::fflush(stdout);
        }
    return 0;
}

// The imported model as the Sculpture window holds it, and as its segment file saves it; its
// working copy and the patches found on that copy.
void DumpPoints(SplineNode* list, std::FILE* f) {
    std::map<const ControlPoint*, long> index;
    long n = 0;
    ForEachListPoint(list, [&](ControlPoint* cp) { index[cp] = n++; });
    auto name = [&](const ControlPoint* cp) {
        return cp ? std::to_string(index.count(cp) ? index[cp] : -2) : "-";
    };
    for (SplineNode* node = list; node; node = node->next) {
        std::fputs("spline\n", f);
        for (ControlPoint* cp = node->first; cp; cp = SplineWalkNext(cp)) {
            std::string line = name(cp) + " " + std::to_string(cp->flags) + " " + std::to_string(cp->number);
            for (int k = 0; k < 9; ++k) line += " " + Hex(cp->vectors[k]);
            line += " prev " + name(cp->prev) + " next " + name(cp->next) + " attach " +
                    name(cp->attachPrev) + " " + name(cp->attachNext);
            std::fprintf(f, "%s\n", line.c_str());
        }
    }
}

int Dump(const std::string& file, const std::string& out) {
    Segment segment;
    segment.SetModelRecord(NewEmptyModelRecord());
    if (!ImportIntoSegment(&segment, String(file.c_str()))) {
        std::fprintf(stderr, "%s: the import failed\n", file.c_str());
        return 1;
    }
    SplineNode* list = *segment.ModelSplines();
    std::FILE* f = std::fopen((out + ".points").c_str(), "wb");
    DumpPoints(list, f);
    std::fclose(f);
    f = std::fopen((out + ".working").c_str(), "wb");
    DumpPoints(segment.workingSplines, f);
    // Each patch: its corners' ids, its flags, and the point and vector each corner and side
    // tangent is taken from.
    std::map<const float*, std::string> vectorOf;
    long n = 0;
    ForEachListPoint(segment.workingSplines, [&](ControlPoint* cp) {
        for (int k : {0, 3, 6}) vectorOf[cp->vectors + k] = std::to_string(n) + ":" + std::to_string(k);
        ++n;
    });
    auto at = [&](const float* v) { return vectorOf.count(v) ? vectorOf[v] : std::string(v ? "?" : "-"); };
    const int found = FindSegmentPatches(&segment, 1);
    std::fprintf(f, "patches %d %d\n", found, segment.patches.Count());
    for (int i = 0; i < segment.patches.Count(); ++i) {
        const Patch& p = segment.patches[i];
        std::string line = std::to_string(p.flags);
        for (int k = 0; k < 4; ++k)
            line += " " + std::to_string(p.cornerIds[k]) + "@" + at(p.cornerPos[k]) + "/" + at(p.sideStart[k]) +
                    "/" + at(p.sideEnd[k]);
        std::fprintf(f, "%s\n", line.c_str());
    }
    std::fclose(f);
    return WriteModelFile(&segment, out, list) ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    SetMemoryLimit(1LL << 40);
    RecordingSeam seam;
    const std::string first = argc > 1 ? argv[1] : "";
    if (first == "--dump" && argc == 4) return Dump(argv[2], argv[3]);
    if (first == "--sweep") return Sweep();
    if (first == "--time" && argc == 3) {
        const double seconds = Least(3, [&] { return TimeImport(argv[2], false); });
        std::printf("%.3f\n", seconds);
        return seconds < 0 ? 1 : 0;
    }
    return Table(first == "--small", first == "--once");
}
