// Models written by other programs (Debian's assimp-testmodels: its OBJ and DXF folders and
// the invalid OBJ files) imported as the Sculpture window imports them, each compared with
// assimp's reading of the same file: one place per position, one side per edge of the
// file's faces, one patch per face of three or four corners; or refused with message 43
// and the model left as it was. Skipped, with a message, where assimp or the models are
// not installed (and under Wine, which cannot run assimp). Beside them, small hand-made
// files of the shapes those models showed, checked the same way against their own faces.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "import_checks.h"
#include "model/io/model_import.h"
#include "model/patch/patch.h"
#include "model/segment/segment.h"
#include "testing/recording_seam.h"
#include "testing/shell_command.h"
#include "testing/temp_dir.h"

namespace {

const std::string kModels = "/usr/share/assimp/models/";

using Position = std::array<float, 3>;

// What another reader makes of a file: its vertices and its faces (0-based indices).
struct Reading {
    std::vector<Position> vertices;
    std::vector<std::vector<int>> faces;
};

// The faces of OBJ text as assimp or the ezdxf script writes it; lines and points are left
// out, as the import makes surfaces only. assimp turns a DXF drawing's z axis up into its y
// axis ((x, y, z) becomes (x, z, -y)); turnedDxf undoes that.
Reading ParseObjText(const std::string& text, bool turnedDxf) {
    Reading r;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream in(line);
        std::string word;
        in >> word;
        if (word == "v") {
            std::string x, y, z;
            in >> x >> y >> z;
            const float fx = std::strtof(x.c_str(), nullptr), fy = std::strtof(y.c_str(), nullptr),
                        fz = std::strtof(z.c_str(), nullptr);
            r.vertices.push_back(turnedDxf ? Position{fx, -fz, fy} : Position{fx, fy, fz});
        } else if (word == "f") {
            std::vector<int> face;
            std::string token;
            while (in >> token) face.push_back(std::atoi(token.c_str()) - 1);  // "7//7": vertex 7
            r.faces.push_back(face);
        }
    }
    return r;
}

// Who reads a file for the comparison.
enum class Referee {
    kAssimp,
    // assimp refuses the whole file over a face that names no vertex: assimp reads a copy
    // without such faces, which the import leaves out (with its message on standard error).
    kAssimpSoundFaces,
    // assimp 5.2 counts the unused fourth corner of a polyface mesh's triangle records
    // against the face before it, which shifts every later face (points and lines where the
    // file has triangles): ezdxf reads the file instead.
    kEzdxf,
};

#ifndef _WIN32
// A copy of an OBJ file without the faces that name a vertex it does not have.
std::string SoundFacesOnly(const std::string& text) {
    std::istringstream lines(text);
    std::string line, out;
    long vertices = 0;
    while (std::getline(lines, line)) {
        std::istringstream in(line);
        std::string word, token;
        in >> word;
        vertices += word == "v";
        bool sound = true;
        while (word == "f" && in >> token) {
            const long k = std::atol(token.c_str());
            sound = sound && k != 0 && std::labs(k) <= vertices;
        }
        if (sound) out += line + "\n";
    }
    return out;
}

// A python with ezdxf ("" when none has it).
std::string PythonWithEzdxf() {
    for (const char* python : {"python3", "/usr/bin/python3"})
        if (ShellOutput(std::string(python) + " -c 'import ezdxf; print(1)' 2>/dev/null") == "1\n") return python;
    return "";
}

// The referee's reading of a file; false (with the reason) when it cannot be had.
bool ReadWith(Referee referee, const std::string& file, const TempDir& dir, Reading* r, std::string* why) {
    const std::string out = dir.File("reading.obj");
    std::remove(out.c_str());
    if (referee == Referee::kEzdxf) {
        const std::string python = PythonWithEzdxf();
        if (python.empty()) {
            *why = "no python3 with ezdxf (python3-ezdxf)";
            return false;
        }
        const std::string script = std::string(KX_TEST_DATA) + "/../tools/ezdxf_faces.py";
        *r = ParseObjText(ShellOutput(python + " '" + script + "' '" + file + "'"), false);
        return true;
    }
    std::string source = file;
    if (referee == Referee::kAssimpSoundFaces) {
        source = dir.File("sound.obj");
        WriteFileBytes(source, SoundFacesOnly(ReadFileBytes(file)));
    }
    ShellOutput("assimp export '" + source + "' '" + out + "' >/dev/null 2>&1");
    const std::string extension = file.substr(file.size() - 4);
    *r = ParseObjText(ReadFileBytes(out), extension == ".dxf");
    return true;
}
#endif

// -0 and +0 are one position.
Position PositionOf(const ControlPoint* cp) {
    return {cp->vectors[0] + 0.0f, cp->vectors[1] + 0.0f, cp->vectors[2] + 0.0f};
}

// The imported model seen as places (distinct positions), sides and patches.
struct ImportedModel {
    std::map<Position, int> places;
    std::map<std::pair<int, int>, int> sides;  // place pair (smaller first) -> spline segments on it
    std::vector<std::vector<int>> patches;     // sorted corner places of each patch
};

int PlaceOf(ImportedModel& m, const ControlPoint* cp) {
    return m.places.emplace(PositionOf(cp), int(m.places.size())).first->second;
}

ImportedModel Survey(Segment& segment) {
    ImportedModel m;
    // The working copy: the splines the patches are found on.
    ForEachListPoint(segment.workingSplines, [&](ControlPoint* cp) { PlaceOf(m, cp); });
    ForEachListPoint(segment.workingSplines, [&](ControlPoint* cp) {
        if (!cp->next) return;
        int a = PlaceOf(m, cp), b = PlaceOf(m, cp->next);
        ++m.sides[{std::min(a, b), std::max(a, b)}];
    });
    if (FindSegmentPatches(&segment, 1)) {
        for (int i = 0; i < segment.patches.Count(); ++i) {
            const Patch& p = segment.patches[i];
            std::set<int> corners;
            for (int k = 0; k < 4; ++k) corners.insert(PlaceOf(m, p.corners[k]));
            m.patches.emplace_back(corners.begin(), corners.end());
        }
    }
    return m;
}

// The place of the model at the position the import gives a vertex of the other reading:
// scaled exactly as the import scales (its longest extent to 300, in double, rounded to
// float). A vertex that lands on no place exactly is matched to the nearest place a few
// float steps away, since two readers of one decimal number may round it differently.
class PlaceFinder {
public:
    PlaceFinder(const ImportedModel& model, const Reading& r) : model_(model) {
        double lo[3] = {HUGE_VAL, HUGE_VAL, HUGE_VAL}, hi[3] = {-HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
        for (const auto& face : r.faces)
            for (int i : face)
                for (int k = 0; k < 3; ++k) {
                    lo[k] = std::min(lo[k], double(r.vertices[std::size_t(i)][k]));
                    hi[k] = std::max(hi[k], double(r.vertices[std::size_t(i)][k]));
                }
        scale_ = 300.0 / std::max(hi[0] - lo[0], std::max(hi[1] - lo[1], hi[2] - lo[2]));
    }
    // -1 when no place lies there.
    int Find(const Position& v) const {
        const Position at{float(v[0] * scale_) + 0.0f, float(v[1] * scale_) + 0.0f, float(v[2] * scale_) + 0.0f};
        auto exact = model_.places.find(at);
        if (exact != model_.places.end()) return exact->second;
        int best = -1;
        float bestDistance = HUGE_VALF;
        for (const auto& [key, id] : model_.places) {
            float distance = 0;
            bool near = true;
            for (int k = 0; k < 3; ++k) {
                const float step = std::fabs(std::nextafter(at[k], HUGE_VALF) - at[k]);
                const float off = std::fabs(key[k] - at[k]);
                near = near && off <= 4 * step;
                distance = std::max(distance, off);
            }
            if (near && distance < bestDistance) best = id, bestDistance = distance;
        }
        return best;
    }

private:
    const ImportedModel& model_;
    double scale_;
};

struct ForeignCase {
    const char* file;
    bool imports;
    const char* why;  // why a file is refused
    Referee referee;
};

const ForeignCase kCases[] = {
    {"OBJ/box.obj", true, "", Referee::kAssimp},
    {"OBJ/box_longline.obj", true, "", Referee::kAssimp},
    {"OBJ/box_mat_with_spaces.obj", true, "", Referee::kAssimp},
    {"OBJ/box_without_lineending.obj", true, "", Referee::kAssimp},
    {"OBJ/concave_polygon.obj", true, "", Referee::kAssimp},
    {"OBJ/cube_mtllib_after_g.obj", true, "", Referee::kAssimp},
    {"OBJ/cube_usemtl.obj", true, "", Referee::kAssimp},
    {"OBJ/cube_with_vertexcolors.obj", true, "", Referee::kAssimp},
    {"OBJ/cube_with_vertexcolors_uni.obj", true, "", Referee::kAssimp},
    {"OBJ/empty_mat.obj", true, "", Referee::kAssimp},
    {"OBJ/multiple_spaces.obj", true, "", Referee::kAssimp},
    {"OBJ/regr01.obj", true, "", Referee::kAssimp},
    {"OBJ/regr_3429812.obj", true, "", Referee::kAssimp},
    {"OBJ/space_in_material_name.obj", true, "", Referee::kAssimp},
    {"OBJ/spider.obj", true, "", Referee::kAssimp},
    {"OBJ/testmixed.obj", true, "", Referee::kAssimp},
    {"OBJ/WusonOBJ.obj", true, "", Referee::kAssimp},
    {"DXF/PinkEggFromLW.dxf", true, "", Referee::kAssimp},
    {"DXF/lineTest.dxf", true, "", Referee::kAssimp},
    {"DXF/wuson.dxf", true, "", Referee::kAssimp},
    {"DXF/issue_2229.dxf", true, "", Referee::kEzdxf},
    {"invalid/malformed.obj", true, "", Referee::kAssimpSoundFaces},
    {"invalid/malformed2.obj", true, "", Referee::kAssimp},
    // Saved as UTF-16 (big-endian, its mark): read converted to the program's own text.
    {"OBJ/box_UTF16BE.obj", true, "", Referee::kAssimp},
    {"OBJ/number_formats.obj", false, "a vertex written \"3.1+e2\" is no number", Referee::kAssimp},
    {"OBJ/point_cloud.obj", false, "points only", Referee::kAssimp},
    {"OBJ/testline.obj", false, "lines only", Referee::kAssimp},
    {"OBJ/testpoints.obj", false, "points only", Referee::kAssimp},
    {"invalid/empty.obj", false, "an empty file", Referee::kAssimp},
};

// What the comparison found.
struct Figures {
    std::size_t places, sides, faces, patches;
    int loops;  // patches on loops of the file's edges that are no face
};

// The model against the reading: places, sides and patches.
Figures Compare(Segment& segment, const Reading& reading) {
    ImportedModel model = Survey(segment);

    // Places: every vertex of a face lands on a place, and every place is one of theirs.
    PlaceFinder finder(model, reading);
    std::set<int> reached;
    std::vector<std::vector<int>> faces;  // the faces' corners as places
    int lost = 0;
    for (const auto& face : reading.faces) {
        std::vector<int> corners;
        for (int i : face) {
            const int place = finder.Find(reading.vertices[std::size_t(i)]);
            lost += place < 0;
            if (place >= 0) corners.push_back(place);
        }
        reached.insert(corners.begin(), corners.end());
        faces.push_back(corners);
    }
    EXPECT_EQ(lost, 0) << "corners of faces at no place of the model";
    EXPECT_EQ(reached.size(), model.places.size()) << "places at no corner of a face";

    // Sides: one spline segment on every edge of the faces, and none elsewhere.
    std::set<std::pair<int, int>> edges;
    for (const auto& face : faces)
        for (std::size_t i = 0; i < face.size(); ++i) {
            const int a = face[i], b = face[(i + 1) % face.size()];
            if (a != b) edges.insert({std::min(a, b), std::max(a, b)});
        }
    int doubled = 0, foreign = 0;
    for (const auto& [side, count] : model.sides) {
        doubled += count > 1;
        foreign += !edges.count(side);
    }
    EXPECT_EQ(doubled, 0) << "sides made twice";
    EXPECT_EQ(foreign, 0) << "sides where the file has no edge";
    EXPECT_EQ(model.sides.size(), edges.size()) << "edges of the file with no side";

    // Patches: one for every face of three or four places, none twice. A quad that the file
    // also splits by a diagonal into two triangles is the triangles' (three-sided loops are
    // found first, and a four-sided loop holding a triangle's corners is not made).
    std::map<std::vector<int>, int> patchCount;
    for (const auto& p : model.patches) ++patchCount[p];
    std::set<std::vector<int>> faceSets;
    for (const auto& face : faces) {
        std::set<int> distinct(face.begin(), face.end());
        if (distinct.size() == 3 || distinct.size() == 4) faceSets.emplace(distinct.begin(), distinct.end());
    }
    auto coveredByTriangle = [&](const std::vector<int>& quad) {
        for (int skip = 0; quad.size() == 4 && skip < 4; ++skip) {
            std::vector<int> three;
            for (int k = 0; k < 4; ++k)
                if (k != skip) three.push_back(quad[std::size_t(k)]);
            if (patchCount.count(three)) return true;
        }
        return false;
    };
    int repeated = 0, missing = 0, loops = 0;
    for (const auto& [corners, count] : patchCount) {
        repeated += count > 1;
        loops += !faceSets.count(corners);
    }
    for (const auto& face : faceSets) missing += !patchCount.count(face) && !coveredByTriangle(face);
    EXPECT_EQ(repeated, 0) << "patches made twice";
    EXPECT_EQ(missing, 0) << "faces with no patch";
    // The other patches span loops of three or four of the file's edges that are no face
    // (the sides are the file's edges, checked above): a spline net makes a patch of every
    // such loop, as it does in the program's own models.
    return Figures{model.places.size(), model.sides.size(), faceSets.size(), model.patches.size(), loops};
}

std::string Data(const std::string& name) { return std::string(KX_TEST_DATA) + "/" + name; }

// Small files of the shapes that real files showed: corners written twice one float step
// apart that the scaling puts on one position, several polyface meshes with hidden edges
// in one drawing, a triangle whose every walk meets a pole from another branch, and a disc
// whose 40 triangles share its centre (a sphere's pole, a cone's tip). Each imports with
// one place per position, one side per edge of the file, one patch per face.
TEST(ForeignModels, FixturesOfTheirShapesImportWhole) {
    struct Case {
        const char* file;
        const char* faces;  // OBJ text of the file's faces; empty: the file itself
        Figures figures;
    };
    const Case cases[] = {
        {"float_step.obj", "", {6, 7, 2, 2, 0}},
        {"polyface_meshes.dxf",
         "v 0 0 0\nv 10 0 0\nv 10 10 0\nv 0 10 0\nv 20 0 0\nv 20 10 0\nv 30 0 0\nv 30 10 0\n"
         "f 1 2 3\nf 1 3 4\nf 2 5 6 3\nf 5 7 8 6\n",
         {8, 11, 4, 4, 0}},
        {"pole_fan.obj", "", {9, 13, 5, 5, 0}},
        // 40 triangles round one centre, where the joiner indexes the ends.
        {"disc_fan.obj", "", {41, 80, 40, 40, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        RecordingSeam seam;
        Segment segment;
        segment.SetModelRecord(NewEmptyModelRecord());
        ASSERT_EQ(ImportIntoSegment(&segment, String(Data(c.file).c_str())), 1);
        ExpectSoundModel(*segment.ModelSplines());
        const std::string faces = *c.faces ? c.faces : ReadFileBytes(Data(c.file));
        const Figures f = Compare(segment, ParseObjText(faces, false));
        EXPECT_EQ(f.places, c.figures.places);
        EXPECT_EQ(f.sides, c.figures.sides);
        EXPECT_EQ(f.faces, c.figures.faces);
        EXPECT_EQ(f.patches, c.figures.patches);
        EXPECT_EQ(f.loops, 0);
    }
}

TEST(ForeignModels, ImportAsAssimpReadsThemOrAreRefusedWithMessage43) {
#ifdef _WIN32
    GTEST_SKIP() << "assimp runs on the Linux side only";
#else
    if (ShellOutput("command -v assimp").empty()) GTEST_SKIP() << "assimp is not installed (assimp-utils)";
    if (ReadFileBytes(kModels + "OBJ/box.obj").empty())
        GTEST_SKIP() << "Debian's assimp-testmodels is not installed (" << kModels << ")";
    TempDir dir;
    for (const ForeignCase& c : kCases) {
        SCOPED_TRACE(c.file);
        const std::string path = kModels + c.file;
        RecordingSeam seam;
        Segment segment;
        segment.SetModelRecord(NewEmptyModelRecord());
        const auto start = std::chrono::steady_clock::now();
        const int imported = ImportIntoSegment(&segment, String(path.c_str()));
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (!c.imports) {
            EXPECT_EQ(imported, 0);
            EXPECT_EQ(seam.BoxIds(), std::vector<int>{kTroubleOpeningSegmentId}) << c.why;
            EXPECT_EQ(*segment.ModelSplines(), nullptr);
            std::printf("%-32s refused: %s\n", c.file, c.why);
            continue;
        }
        ASSERT_EQ(imported, 1);
        EXPECT_TRUE(seam.boxes.empty());
        ExpectSoundModel(*segment.ModelSplines());
        Reading reading;
        std::string why;
        // (The other reader finds no face in UTF-16 text: it reads the text iconv converts.)
        std::string refereed = path;
        if (std::string(c.file).find("UTF16") != std::string::npos) {
            refereed = dir.File("utf8.obj");
            ShellOutput("iconv -f UTF-16 -t UTF-8 '" + path + "' > '" + refereed + "'");
        }
        if (!ReadWith(c.referee, refereed, dir, &reading, &why)) {
            std::printf("%-32s imported, not compared: %s\n", c.file, why.c_str());
            continue;
        }
        ASSERT_FALSE(reading.faces.empty()) << "the other reader found no face";
        const Figures f = Compare(segment, reading);
        std::printf("%-32s %5zu places %5zu sides %5zu faces %5zu patches (%d on loops that are no face) %6.2f s\n",
                    c.file, f.places, f.sides, f.faces, f.patches, f.loops, seconds);
    }
#endif
}

}  // namespace
