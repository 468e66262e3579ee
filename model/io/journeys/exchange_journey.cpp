// The files a user exchanges with other programs, from the menus of the running program.
// In a new segment, Windows > Template List... shows a PCX and a PICT picture written by
// ImageMagick and an ILBM picture written by netpbm behind the front view. In another, File
// > Import... reads a DXF file written by ezdxf (3DFACEs and a polyface mesh), an OBJ file
// written by `assimp export` and a QTM file written here, each point where the import's
// scaling puts it; the last model is exported as QTM, RIB and CTM from File > Export >
// All... and read back by small readers here (no independent tool reads those formats);
// then the largest models of Debian's assimp-testmodels are imported, timed beside assimp.
// On the parade choreography (its segments given patches) Render > Render Frames writes a
// MOT and a QTM motion file (read back here) and a DXF frame sequence (read back by ezdxf)
// as the render settings' file type asks.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "testing/journey/dialog_steps.h"
#include "testing/journey/journey.h"
#include "testing/shell_command.h"

namespace {

using journey::Point;
using journey::ReadFileLines;

constexpr int kFileTypeBox = 1136;  // the file dialog's type box
constexpr journey::Rgb kYellow{255, 255, 0}, kMagenta{255, 0, 255};

struct Vec {
    double x = 0, y = 0, z = 0;
};

// Writes text into a file of the work folder.
void WriteWorkFile(journey::Session& session, const std::string& name, const std::string& text) {
    std::ofstream(session.WorkFile(name), std::ios::binary) << text;
}

// Runs a tool of the host; its output when it fails. The command runs in a subshell so a
// redirection of its output into a file does not take the tool's messages along.
::testing::AssertionResult RunTool(const std::string& command) {
    const std::string out = ShellOutput("(" + command + ") 2>&1 && echo kx-ok");
    if (out.size() >= 6 && out.compare(out.size() - 6, 6, "kx-ok\n") == 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << command << ":\n" << out;
}

// File > Exit has been chosen: every "Has Changed" question answered No until the
// program has gone.
void ExitWithoutKeeping(journey::Session& session) {
    for (int asked = 0; asked < 4; ++asked) {
        if (session.WaitForProgramExit(3000)) return;
        EXPECT_TRUE(journey::AnswerMessage(session, "Has Changed", "&No"));
    }
    EXPECT_TRUE(session.WaitForProgramExit());
}

// --- Templates -------------------------------------------------------------------------

// An 80 x 40 picture, its left half one colour and its right half another, as a binary
// PPM of the work folder.
void WriteHalvesPpm(journey::Session& session, const std::string& name, journey::Rgb left, journey::Rgb right) {
    std::string ppm = "P6\n80 40\n255\n";
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 80; ++x) {
            const journey::Rgb c = x < 40 ? left : right;
            ppm += {char(c.r), char(c.g), char(c.b)};
        }
    WriteWorkFile(session, name, ppm);
}

// The template behind a new segment's front view (zoom 1, no pan: a picture pixel is a
// window pixel), centred on the origin: its left half left of the origin, its right half
// right of it.
void ExpectTemplateHalves(journey::Session& session, const journey::Window& sculpt, const std::string& shotName,
                          journey::Rgb left, journey::Rgb right) {
    const journey::ViewProjection view =
        journey::ViewProjection::ForClient(sculpt.client.Width(), sculpt.client.Height(), true);
    const journey::Image shot = session.SettledScreenshot(shotName);
    for (int dy : {-12, 12}) {
        const Point l = view.ToScreen(sculpt, -20, float(dy)), r = view.ToScreen(sculpt, 20, float(dy));
        EXPECT_EQ(left, shot.At(l)) << shotName << ": " << shot.Describe(l);
        EXPECT_EQ(right, shot.At(r)) << shotName << ": " << shot.Describe(r);
    }
    // Beyond the picture the view is black.
    const Point beyond = view.ToScreen(sculpt, -46, 0);
    EXPECT_EQ(journey::kBlack, shot.At(beyond)) << shotName << ": " << shot.Describe(beyond);
}

// --- Imports ---------------------------------------------------------------------------

// File > Import... with a file of the work folder; the import replaces the model. The
// seconds from the file name typed until the program takes input again (the model read,
// numbered and drawn).
double Import(journey::Session& session, const std::string& name) {
    session.ChooseMenuByMouse({"File", "Import..."});
    const auto start = std::chrono::steady_clock::now();
    session.AnswerFileDialog("Import Model", session.WorkFileWindows(name));
    session.Sync();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Every place of the model as the import scales it (the longest axis 300 units long,
// scale = 300 / longest extent, no offset: a new segment's pivot is the origin) shows its
// point box in the front view of a new segment (zoom 1, no pan), and none shows at the
// places given as absent.
void ExpectImportedPlaces(journey::Session& session, const journey::Window& sculpt, const std::string& shotName,
                          const std::vector<Vec>& places, double scale, const std::vector<Vec>& absent = {}) {
    const journey::ViewProjection view =
        journey::ViewProjection::ForClient(sculpt.client.Width(), sculpt.client.Height(), true);
    const journey::Image shot = session.SettledScreenshot(shotName);
    for (const Vec& p : places) {
        const Point at = view.ToScreen(sculpt, float(p.x * scale), float(p.y * scale));
        EXPECT_TRUE(journey::PointBoxNear(shot, at)) << shotName << " " << p.x << "," << p.y;
    }
    for (const Vec& p : absent) {
        const Point at = view.ToScreen(sculpt, float(p.x * scale), float(p.y * scale));
        EXPECT_FALSE(journey::PointBoxNear(shot, at, 2)) << shotName << " absent " << p.x << "," << p.y;
    }
}

// --- Exports ---------------------------------------------------------------------------

// File > Export > All... with a name whose extension chooses the format.
void ExportAll(journey::Session& session, const std::string& name) {
    const std::string path = session.WorkFile(name);
    std::remove(path.c_str());
    session.ChooseMenuByMouse({"File", "Export", "All..."});
    session.AnswerFileDialog("Export", session.WorkFileWindows(name));
    ASSERT_TRUE(journey::WaitUntil([&] { return std::filesystem::exists(path); }, 10000)) << name;
    session.Sync();
}

// A QTM or CTM file read here: the shared point and normal tables, and per patch the
// point and normal numbers of its grid ("c" and "n" lines of `side` x `side` numbers).
struct PatchMeshFile {
    std::vector<Vec> points, normals;
    std::vector<std::vector<int>> pointNumbers, normalNumbers;
    std::string error;
};

PatchMeshFile ReadPatchMesh(const std::string& path, const std::string& keyword, int side) {
    PatchMeshFile m;
    const std::vector<std::string> lines = ReadFileLines(path);
    std::size_t at = 0;
    auto table = [&](const std::string& title, std::vector<Vec>* out) {
        while (at < lines.size() && lines[at].rfind(title + " ", 0) != 0) ++at;
        if (at == lines.size()) return false;
        const int count = std::atoi(lines[at++].c_str() + title.size() + 1);
        for (int i = 0; i < count && at < lines.size(); ++i) {
            Vec v;
            if (std::sscanf(lines[at++].c_str(), "%lf %lf %lf", &v.x, &v.y, &v.z) != 3) return false;
            out->push_back(v);
        }
        return int(out->size()) == count;
    };
    if (!table("CONTROL POINTS", &m.points) || !table("NORMALS", &m.normals)) {
        m.error = "no point or normal table";
        return m;
    }
    if (at == lines.size() || lines[at].rfind(keyword + " ", 0) != 0) {
        m.error = "no " + keyword + " line";
        return m;
    }
    const int patches = std::atoi(lines[at++].c_str() + keyword.size() + 1);
    auto numbers = [&](char tag, std::vector<int>* out, std::size_t limit) {
        std::istringstream in(at < lines.size() ? lines[at++] : "");
        char first = 0;
        in >> first;
        for (int k; in >> k;) out->push_back(k);
        return first == tag && int(out->size()) == side * side &&
               std::all_of(out->begin(), out->end(), [&](int k) { return k >= 0 && std::size_t(k) < limit; });
    };
    for (int p = 0; p < patches; ++p) {
        m.pointNumbers.emplace_back();
        m.normalNumbers.emplace_back();
        if (!numbers('c', &m.pointNumbers.back(), m.points.size()) ||
            !numbers('n', &m.normalNumbers.back(), m.normals.size())) {
            m.error = "patch " + std::to_string(p) + " has bad numbers";
            return m;
        }
        at += 4 + side;  // four material lines, then the texture coordinates
    }
    if (at != lines.size()) m.error = "lines after the last patch";
    return m;
}

// The corners of every patch of a grid of `side` x `side` entries, row by row, as "x y z"
// texts rounded to whole units, sorted.
std::vector<std::string> CornerTexts(const std::vector<std::vector<Vec>>& grids, int side) {
    std::vector<std::string> corners;
    for (const std::vector<Vec>& g : grids)
        for (int k : {0, side - 1, side * (side - 1), side * side - 1}) {
            const Vec& v = g[std::size_t(k)];
            corners.push_back(std::to_string(std::lround(v.x)) + " " + std::to_string(std::lround(v.y)) + " " +
                              std::to_string(std::lround(v.z)));
        }
    std::sort(corners.begin(), corners.end());
    return corners;
}

std::vector<std::vector<Vec>> Grids(const PatchMeshFile& m) {
    std::vector<std::vector<Vec>> grids;
    for (const std::vector<int>& numbers : m.pointNumbers) {
        grids.emplace_back();
        for (int k : numbers) grids.back().push_back(m.points[std::size_t(k)]);
    }
    return grids;
}

// The "Patch" statements of a RIB file: each a bicubic net of 16 points.
std::vector<std::vector<Vec>> RibPatches(const std::string& path, std::string* error) {
    std::vector<std::vector<Vec>> patches;
    std::istringstream in(journey::ReadFileBytes(path));
    for (std::string word; in >> word;) {
        if (word != "Patch") continue;
        std::string basis, p, open;
        in >> basis >> p >> open;
        if (basis != "\"bicubic\"" || p != "\"P\"" || open != "[") {
            *error = "a Patch without a bicubic P net";
            return patches;
        }
        std::vector<Vec> net(16);
        for (Vec& v : net) in >> v.x >> v.y >> v.z;
        std::string close;
        in >> close;
        if (!in || close != "]") {
            *error = "a Patch net that is not 16 points";
            return patches;
        }
        patches.push_back(net);
    }
    return patches;
}

// --- Frame sequences -------------------------------------------------------------------

// Render > Render Settings..., Browse: the file type chosen in the type box by its first
// letter, the name typed; OK.
void ChooseRenderFile(journey::Session& session, const std::string& typeLetter, const std::string& name) {
    session.ChooseMenuByMouse({"Render", "Render Settings..."});
    const journey::Window dialog = session.WaitForDialog("Render Settings");
    session.ClickButton(dialog, "<< &Browse");
    const journey::Window browse = session.WaitForDialog("Save Renderings As");
    const journey::Window types = session.Control(browse, kFileTypeBox);
    ASSERT_TRUE(types.Valid());
    session.Click(types.client.Center());
    session.Key(typeLetter);
    session.Key("Return");
    session.Sync();
    session.AnswerFileDialog("Save Renderings As", name);
    session.ClickButton(dialog, "OK");
    EXPECT_TRUE(session.WaitForWindowGone(dialog, 5000));
}

// Render > Render Frames, waited for until `done` says the run's last file is whole.
void RenderFramesUntil(journey::Session& session, const std::function<bool()>& done) {
    session.ChooseMenuByMouse({"Render", "Render Frames"});
    EXPECT_TRUE(journey::WaitUntil(done, 60000, 100)) << "Render Frames did not finish its file";
    session.Sync();
}

// "faces minX maxX minY maxY minZ maxZ" of the 3DFACEs of a DXF file as ezdxf reads it,
// rounded to whole units.
std::string DxfFaces(const std::string& path) {
    return ShellOutput(
        "/usr/bin/python3 -c \"import ezdxf,sys; d=ezdxf.readfile(sys.argv[1]); "
        "f=d.modelspace().query('3DFACE'); v=[p for e in f for p in (e.dxf.vtx0,e.dxf.vtx1,e.dxf.vtx2,e.dxf.vtx3)]; "
        "print(len(f), *[round(g(p[k] for p in v)) for k in (0,1,2) for g in (min,max)])\" '" +
        path + "' 2>&1");
}

// One item of a MOT file: a segment's name, its two tree flags and its twelve channels
// (each a list of keys: frame less 1, value).
struct MotItem {
    std::string name;
    int nextSibling = -1, firstChild = -1;
    std::vector<std::vector<std::pair<double, double>>> channels;
};

// Reads a MOT file here: five header lines, then per item its "name sibling child" line
// and its channel record (count kind version; the view line; the set's name; its path
// name; per channel its flags and keys, each key its flags, "frame value" and two side
// lines; a target flag line).
std::vector<MotItem> ReadMot(const std::string& path, std::map<std::string, std::string>* header,
                             std::string* error) {
    const std::vector<std::string> lines = ReadFileLines(path);
    std::vector<MotItem> items;
    std::size_t at = 0;
    for (const char* key : {"ACTION NAME ", "ACTION LENGTH ", "ACTION STRIDE LENGTH ", "ACTION SPEED RANGE ",
                            "ACTION FPS RANGE "}) {
        if (at >= lines.size() || lines[at].rfind(key, 0) != 0) {
            *error = std::string("no ") + key + "line";
            return items;
        }
        (*header)[key] = lines[at++].substr(std::string(key).size());
    }
    while (at < lines.size()) {
        MotItem item;
        char name[256] = {};
        int count = 0, kind = 0, version = 0;
        if (std::sscanf(lines[at++].c_str(), "%255s %d %d", name, &item.nextSibling, &item.firstChild) != 3 ||
            at + 4 > lines.size() || std::sscanf(lines[at].c_str(), "%d %d %d", &count, &kind, &version) != 3) {
            *error = "a bad item at line " + std::to_string(at);
            return items;
        }
        item.name = name;
        at += 4;  // counts, view, the set's name, its path
        item.channels.resize(std::size_t(std::max(count, 0)));
        for (auto& channel : item.channels) {
            ++at;  // the channel's flags
            const int keys = at < lines.size() ? std::atoi(lines[at++].c_str()) : 0;
            for (int k = 0; k < keys && at + 3 < lines.size(); ++k) {
                double frame = 0, value = 0;
                std::sscanf(lines[at + 1].c_str(), "%lf %lf", &frame, &value);
                channel.push_back({frame, value});
                at += 4;
            }
        }
        if (at >= lines.size() || lines[at++] != "0") {
            *error = "item " + item.name + " does not end with its target flag 0";
            return items;
        }
        items.push_back(item);
    }
    return items;
}

// A QTM motion file read here: its header lines, then per frame ("FRAME n", counted from
// 1) per posed segment its "name sibling child" line and its transform as four lines of
// four numbers, the last the translation. Per frame, the segments' lines and translations.
struct QtmMotion {
    std::map<std::string, std::string> header;
    std::vector<std::vector<std::string>> trees;
    std::vector<std::vector<Vec>> translations;
    std::string error;
};

QtmMotion ReadQtmMotion(const std::string& path) {
    QtmMotion m;
    const std::vector<std::string> lines = ReadFileLines(path);
    std::size_t at = 0;
    for (; at < lines.size() && lines[at].rfind("ACTION ", 0) == 0; ++at) {
        const std::size_t space = lines[at].find(' ', 7);
        m.header[lines[at].substr(0, space)] = space == std::string::npos ? "" : lines[at].substr(space + 1);
    }
    while (at < lines.size()) {
        if (lines[at++] != "FRAME " + std::to_string(m.trees.size() + 1)) {
            m.error = "no FRAME " + std::to_string(m.trees.size() + 1) + " at line " + std::to_string(at);
            return m;
        }
        m.trees.emplace_back();
        m.translations.emplace_back();
        while (at < lines.size() && lines[at].rfind("FRAME ", 0) != 0) {
            if (at + 5 > lines.size()) {
                m.error = "a transform cut short at line " + std::to_string(at);
                return m;
            }
            m.trees.back().push_back(lines[at]);
            for (int r = 1; r <= 4; ++r) {
                double v[4];
                if (std::sscanf(lines[at + std::size_t(r)].c_str(), "%lf %lf %lf %lf", &v[0], &v[1], &v[2], &v[3]) != 4 ||
                    v[3] != (r == 4 ? 1 : 0)) {
                    m.error = "a bad transform line " + std::to_string(at + std::size_t(r) + 1);
                    return m;
                }
                if (r == 4) m.translations.back().push_back(Vec{v[0], v[1], v[2]});
            }
            at += 5;
        }
    }
    return m;
}

// What a user waits for when importing the largest DXF and OBJ models of Debian's
// assimp-testmodels (when installed), as Import counts it, printed beside the same wait
// for a small OBJ (the dialog's and the journey's own share of the wait) and beside
// `assimp info`'s whole process on the same file.
void ImportLargeModelsTimed(journey::Session& session, double smallSeconds) {
    const std::string models = "/usr/share/assimp/models/";
    if (!std::filesystem::exists(models + "DXF/wuson.dxf") || ShellOutput("command -v assimp").empty()) {
        std::printf("assimp or assimp-testmodels is not installed: the large imports are not timed\n");
        return;
    }
    std::printf("File > Import... roof.obj (7 places): %.2f s\n", smallSeconds);
    for (const char* file : {"DXF/wuson.dxf", "OBJ/WusonOBJ.obj"}) {
        const std::string name = std::filesystem::path(file).filename().string();
        std::filesystem::copy_file(models + file, session.WorkFile(name),
                                   std::filesystem::copy_options::overwrite_existing);
        const double program = Import(session, name);
        session.Screenshot("import_" + name);
        EXPECT_FALSE(session.FindWindow("#32770").Valid()) << name << ": a message instead of the model";
        const auto start = std::chrono::steady_clock::now();
        ShellOutput("assimp info '" + models + file + "' >/dev/null 2>&1");
        std::printf("File > Import... %s: %.2f s; assimp info %.2f s\n", file, program,
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
}

TEST(ExchangeJourney, PicturesAsTemplatesModelsImportedAndExported) {
    journey::Session session;
    // Pictures written by other programs: PCX and PICT by ImageMagick, ILBM by netpbm.
    WriteHalvesPpm(session, "red_green.ppm", journey::kRed, journey::kGreen);
    WriteHalvesPpm(session, "blue_yellow.ppm", journey::kBlue, kYellow);
    WriteHalvesPpm(session, "magenta_white.ppm", kMagenta, journey::kWhite);
    ASSERT_TRUE(RunTool("convert '" + session.WorkFile("red_green.ppm") + "' '" + session.WorkFile("halves.pcx") + "'"));
    ASSERT_TRUE(RunTool("ppmtoilbm '" + session.WorkFile("blue_yellow.ppm") + "' > '" + session.WorkFile("halves.iff") +
                    "'"));
    ASSERT_TRUE(
        RunTool("convert '" + session.WorkFile("magenta_white.ppm") + "' '" + session.WorkFile("halves.pct") + "'"));

    session.StartProgram();
    session.ChooseMenuByMouse({"File", "New Segment"});
    const journey::Window blank = session.WaitForWindow("MdiSculptClass", "SCULPTURE: [Front] untitled");
    EXPECT_TRUE(journey::ChooseTemplateByMenu(session, "halves.pcx"));
    ExpectTemplateHalves(session, blank, "template_pcx", journey::kRed, journey::kGreen);
    EXPECT_TRUE(journey::ChooseTemplateByMenu(session, "halves.iff"));
    ExpectTemplateHalves(session, blank, "template_ilbm", journey::kBlue, kYellow);
    EXPECT_TRUE(journey::ChooseTemplateByMenu(session, "halves.pct"));
    ExpectTemplateHalves(session, blank, "template_pict", kMagenta, journey::kWhite);

    // A second new segment, for the imports: zoom 1, no pan, no template.
    session.ChooseMenuByMouse({"File", "New Segment"});
    journey::WaitUntil([&] { return session.FindWindow("MdiSculptClass", "untitled").handle != blank.handle; }, 5000);
    const journey::Window sculpt = session.WaitForWindow("MdiSculptClass", "SCULPTURE: [Front] untitled");

    // DXF by ezdxf: two 3DFACEs on the left and, sharing their right side, a polyface mesh
    // (a square and a triangle). 4 units wide: the import scales by 75.
    ASSERT_TRUE(RunTool("/usr/bin/python3 -c \"import ezdxf,sys; d=ezdxf.new('R12'); m=d.modelspace(); "
                    "m.add_3dface([(-2,-1,0),(0,-1,0),(0,0,0),(-2,0,0)]); "
                    "m.add_3dface([(-2,0,0),(0,0,0),(-1,1,0),(-1,1,0)]); "
                    "p=m.add_polyface(); p.append_face([(0,-1,0),(2,-1,0),(2,0,0),(0,0,0)]); "
                    "p.append_face([(0,0,0),(2,0,0),(1,1,0)]); p.optimize(); d.saveas(sys.argv[1])\" '" +
                    session.WorkFile("faces.dxf") + "'"));
    Import(session, "faces.dxf");
    ExpectImportedPlaces(session, sculpt, "import_dxf",
                         {{-2, -1}, {0, -1}, {0, 0}, {-2, 0}, {-1, 1}, {2, -1}, {2, 0}, {1, 1}}, 75);

    // OBJ by assimp, from an OFF file: two squares and two triangles out of the z = 0
    // plane, 3 units wide (scale 100), written with normals ("f  1//1 ...") and a material.
    WriteWorkFile(session, "roof.off",
                  "OFF\n7 4 0\n-1.5 -1 0.5\n0 -1 0\n1.5 -1 -0.5\n1.5 0 -0.5\n0 0 0\n-1.5 0 0.5\n0 1.5 0\n"
                  "4 0 1 4 5\n4 1 2 3 4\n3 5 4 6\n3 4 3 6\n");
    ASSERT_TRUE(RunTool("cd '" + session.WorkDir() + "' && assimp export roof.off roof.obj"));
    const double roofSeconds = Import(session, "roof.obj");
    ExpectImportedPlaces(session, sculpt, "import_obj",
                         {{-1.5, -1}, {0, -1}, {1.5, -1}, {1.5, 0}, {0, 0}, {-1.5, 0}, {0, 1.5}}, 100,
                         {{2.0 * 75 / 100, 1.0 * 75 / 100}});  // a place of the DXF model

    // QTM written here: two 3 x 3 patches side by side, 4 units wide (scale 75); the import
    // takes each patch's corners.
    std::string qtm = "CONTROL POINTS 15\n";
    for (int y = -1; y <= 1; ++y)
        for (int x = -2; x <= 2; ++x) qtm += std::to_string(x) + " " + std::to_string(y) + " 0\n";
    qtm += "QTMS 2\n";
    for (int left : {0, 2}) {
        qtm += "c";
        for (int row = 0; row < 3; ++row)
            for (int col = 0; col < 3; ++col) qtm += " " + std::to_string(row * 5 + left + col);
        qtm += "\nn 0 0 0 0 0 0 0 0 0\n#\n#\n#\n#\n 0 0 0 0.5 0 1\n 0.5 0 0.5 0.5 0.5 1\n 1 0 1 0.5 1 1\n";
    }
    WriteWorkFile(session, "pair.qtm", qtm);
    Import(session, "pair.qtm");
    const std::vector<Vec> pair = {{-2, -1}, {0, -1}, {2, -1}, {-2, 1}, {0, 1}, {2, 1}};
    ExpectImportedPlaces(session, sculpt, "import_qtm", pair, 75, {{0, 1.5 * 100 / 75}});

    // The two patches exported. Their corners: x -150, 0, 150 and y -75, 75, in z = 0.
    const std::vector<std::string> corners = {"-150 -75 0", "-150 75 0", "0 -75 0", "0 -75 0",
                                              "0 75 0",     "0 75 0",    "150 -75 0", "150 75 0"};
    // QTM: the 3 x 3 grids share the three points of their common side (15 points).
    ExportAll(session, "pair_out.qtm");
    const PatchMeshFile q = ReadPatchMesh(session.WorkFile("pair_out.qtm"), "QTMS", 3);
    ASSERT_EQ("", q.error);
    EXPECT_EQ(2u, q.pointNumbers.size());
    EXPECT_EQ(15u, q.points.size());
    EXPECT_EQ(corners, CornerTexts(Grids(q), 3));
    for (const Vec& n : q.normals) EXPECT_NEAR(1.0, std::fabs(n.z), 1e-4) << n.x << " " << n.y;
    // CTM: 4 x 4 Bezier nets sharing the four points of their common side (28 points).
    ExportAll(session, "pair_out.ctm");
    const PatchMeshFile c = ReadPatchMesh(session.WorkFile("pair_out.ctm"), "CTMS", 4);
    ASSERT_EQ("", c.error);
    EXPECT_EQ(2u, c.pointNumbers.size());
    EXPECT_EQ(28u, c.points.size());
    EXPECT_EQ(corners, CornerTexts(Grids(c), 4));
    for (const Vec& p : c.points) EXPECT_NEAR(0.0, p.z, 1e-4);
    for (const Vec& n : c.normals) EXPECT_NEAR(1.0, std::fabs(n.z), 1e-4) << n.x << " " << n.y;
    // RIB: one bicubic Bezier patch each, in hundredths, inside the file's bound.
    ExportAll(session, "pair_out.rib");
    std::string error;
    std::vector<std::vector<Vec>> rib = RibPatches(session.WorkFile("pair_out.rib"), &error);
    ASSERT_EQ("", error);
    ASSERT_EQ(2u, rib.size());
    for (auto& net : rib)
        for (Vec& v : net) v = Vec{v.x * 100, v.y * 100, v.z * 100};
    EXPECT_EQ(corners, CornerTexts(rib, 4));
    const std::vector<std::string> ribLines = ReadFileLines(session.WorkFile("pair_out.rib"));
    EXPECT_NE(std::find(ribLines.begin(), ribLines.end(), "Bound [-1.5 1.5 -0.75 0.75 0 0]"), ribLines.end());
    EXPECT_EQ("AttributeEnd", ribLines.empty() ? "" : ribLines.back());

    ImportLargeModelsTimed(session, roofSeconds);

    // Neither changed, untitled segment is kept: each asks in turn.
    session.ChooseMenuByKeys({"File", "Exit"});
    ExitWithoutKeeping(session);
}

TEST(ExchangeJourney, MotAndQtmMotionAndADxfFrameSequenceFromRenderFrames) {
    // The parade: a walker (body and arm) and a robot (hull and mast) on straight paths 800
    // units along x over the render range 1 to 30, each segment given the dome's four
    // patches (a segment without patches poses nothing).
    const std::string data = std::string(KX_TEST_DATA) + "/choreography/tests/data/";
    journey::Session session;
    for (const char* f : {"parade.cho", "walker/walker.fig", "walker/action/walk.act", "robot/robot.fig",
                          "robot/action/march.act"})
        session.CopyToWork(data + "parade/" + f, f);
    for (const char* f : {"walker/body.seg", "walker/arm.seg", "robot/hull.seg", "robot/mast.seg"})
        session.CopyToWork(data + "export/dome.seg", f);
    session.StartProgram({"C:\\work\\parade.cho"});
    session.WaitForWindow("MdiDirectClass", "DIRECTION: [Top] parade");

    // MOT Sequence: one file, the four posed segments as items, each with twelve channels.
    ChooseRenderFile(session, "m", "C:\\work\\parade.mot");
    std::map<std::string, std::string> header;
    std::string error = "not written";
    std::vector<MotItem> items;
    RenderFramesUntil(session, [&] {
        header.clear();
        error.clear();
        items = ReadMot(session.WorkFile("parade.mot"), &header, &error);
        return error.empty() && items.size() == 4;
    });
    ASSERT_EQ("", error);
    EXPECT_EQ("30", header["ACTION LENGTH "]);
    ASSERT_EQ(4u, items.size());
    std::vector<std::string> tree;
    for (const MotItem& item : items)
        tree.push_back(item.name + " " + std::to_string(item.nextSibling) + " " + std::to_string(item.firstChild));
    EXPECT_EQ((std::vector<std::string>{"body 0 1", "arm 0 0", "hull 0 1", "mast 0 0"}), tree);
    for (const MotItem& item : items) {
        ASSERT_EQ(12u, item.channels.size()) << item.name;
        // x of the translation (keys at the frame less 1): from the path's start at frame
        // 1 to its end at frame 30.
        const auto& x = item.channels[9];
        ASSERT_FALSE(x.empty()) << item.name;
        EXPECT_EQ(0, x.front().first) << item.name;
        EXPECT_EQ(29, x.back().first) << item.name;
        EXPECT_NEAR(800, x.back().second - x.front().second, 20) << item.name;
    }

    // QTM Sequence: one file, a frame a block of the four segments' transforms, over the
    // action's length; the first frame where the MOT file starts.
    ChooseRenderFile(session, "q", "C:\\work\\parade.qtm");
    QtmMotion motion;
    RenderFramesUntil(session, [&] {
        motion = ReadQtmMotion(session.WorkFile("parade.qtm"));
        return motion.error.empty() && !motion.trees.empty() &&
               std::to_string(motion.trees.size()) == motion.header["ACTION LENGTH"];
    });
    ASSERT_EQ("", motion.error);
    EXPECT_EQ("walk", motion.header["ACTION NAME"]);
    ASSERT_EQ(motion.header["ACTION LENGTH"], std::to_string(motion.trees.size()));
    ASSERT_GT(motion.trees.size(), 2u);
    for (std::size_t f = 0; f < motion.trees.size(); ++f) {
        EXPECT_EQ(tree, motion.trees[f]) << "frame " << f + 1;
        ASSERT_EQ(4u, motion.translations[f].size()) << "frame " << f + 1;
        for (std::size_t i = 0; i < 4; ++i) {
            const double x = motion.translations[f][i].x;
            const double before = f == 0 ? items[i].channels[9].front().second : motion.translations[f - 1][i].x;
            if (f == 0) {
                EXPECT_NEAR(before, x, 0.01) << tree[i];
            } else {
                EXPECT_GT(x, before) << "frame " << f + 1 << " " << tree[i];
            }
        }
    }

    // DXF Sequence: one file a frame, the name's digits replaced by the frame's, each the
    // four segments' patches as 16 faces each, where the paths put them at that frame.
    ChooseRenderFile(session, "d", "C:\\work\\walk00.dxf");
    RenderFramesUntil(session, [&] {
        const std::string last = journey::ReadFileBytes(session.WorkFile("walk30.dxf"));
        return last.size() > 4 && last.compare(last.size() - 4, 4, "EOF\n") == 0;
    });
    const std::string first = DxfFaces(session.WorkFile("walk01.dxf"));
    const std::string last = DxfFaces(session.WorkFile("walk30.dxf"));
    std::istringstream a(first), b(last);
    int facesA = 0, facesB = 0;
    double boxA[6] = {}, boxB[6] = {};
    a >> facesA;
    b >> facesB;
    for (double& v : boxA) a >> v;
    for (double& v : boxB) b >> v;
    ASSERT_TRUE(a && b) << first << last;
    EXPECT_EQ(64, facesA) << first;
    EXPECT_EQ(facesA, facesB);
    EXPECT_NEAR(800, boxB[0] - boxA[0], 20) << first << last;
    EXPECT_NEAR(800, boxB[1] - boxA[1], 20) << first << last;
    // The paths keep their height: the faces' y bounds stay as they were.
    for (int k : {2, 3}) EXPECT_NEAR(boxA[k], boxB[k], 1) << first << last;
    EXPECT_TRUE(std::filesystem::exists(session.WorkFile("walk15.dxf")));
    EXPECT_FALSE(std::filesystem::exists(session.WorkFile("walk31.dxf")));

    session.ChooseMenuByKeys({"File", "Exit"});
    ExitWithoutKeeping(session);
}

}  // namespace
