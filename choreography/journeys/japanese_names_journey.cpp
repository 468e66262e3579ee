// Files named in Japanese, as a user of the Japanese program names and finds them. The
// program starts in Japanese on the stage scene (a straight path from (-400, 0, 0) to
// (400, 0, 0), no figure); beside it lie lines.seg (two lines) and the folder ソ with the
// figure 能面 (one segment, 胴, a square 50 up) and its action 構え (the body held 120 up
// over ten frames). ソ, 能 and 構 end in the byte of "\" in code page 932, and 腕 in the
// byte of "r": a name scanned or folded byte by byte is cut or turned into another name.
//
// A Japanese name reaches the program as a paste (Session::Paste): a key bound to a Japanese
// character gives Wine no character, so a name typed as key presses never arrives; the X
// clipboard's text arrives as an input method's does, Unicode that the program takes in
// its code page.
//
// The segment: lines.seg saved as "ascii" from File > Save As..., and again, which asks
// whether to replace it (Cancel); saved as 腕 with no question, 腕.seg is on the disk under
// exactly that name (in UTF-8 there) with the same model and the window takes the name
// whole. A line deleted, Ctrl+S saves it there without asking for a name; the line back
// (Ctrl+Z) and saved as 腕 from Save As again asks the same question in the same words, OK
// replaces the file, and nothing else is left in the folder. Closed and opened again from
// File > Open Segment... with the name pasted, the window shows both lines; a group made
// there takes a name of 150 characters pasted into the name box, cut to the 127 that the
// group file's line of 255 bytes holds whole.
//
// The Text tool, in a folder whose path passes 255 bytes in code page 932 (two folders of 70
// characters; the program's buffers of 256 bytes cut such a path inside a character): 線.seg
// opened there through File > Open Segment... with the path pasted; Tools > Text... with MS
// Gothic typed as the face and 日本 pasted as the text puts the outlines of 日 and 本 in the
// model, each point where the font file itself (read here with FreeType) has it; saved as 日本
// from Save As, the file is in that folder under that name, and opens again from the file
// dialog by its path.
//
// The scene: F6 lists 能面 whole and puts it on the path; F2 opens it in a Character window
// named 能面; Ctrl+L's Script lists 構え.act whole in Add... and takes it (its row, its path
// whole); the render output is chosen in the folder past 255 bytes from Render Settings'
// Browse, where Make Default says the settings cannot keep a path that long (a setting's
// value reads back at most 255 bytes) and keeps them as they were; Ctrl+S writes the
// figure, the action and the output into the scene under their names, the output's line
// passing 255 bytes; the Front view shows the body where the action holds it, and a fresh
// run on the saved scene shows it there again, with the render output's name whole. There
// the figure's file is chosen by name as well, from Browse... in F6's chooser: a second 能面
// joins the scene.
#include <dirent.h>
#include <ft2build.h>
#include <gtest/gtest.h>
#include <iconv.h>
#include FT_FREETYPE_H

#include <cmath>
#include <cstdlib>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "choreography/journeys/top_view.h"
#include "testing/journey/dialog_steps.h"
#include "testing/journey/journey.h"

namespace {

using journey::Point;

// A UTF-8 text in code page 932, as the program keeps it and writes it into its files.
std::string Cp932(const std::string& utf8) {
    iconv_t convert = iconv_open("CP932", "UTF-8");
    if (convert == reinterpret_cast<iconv_t>(-1)) return "";
    std::string in = utf8, out(utf8.size() * 2 + 8, '\0');
    char* from = in.data();
    char* to = out.data();
    std::size_t fromLeft = in.size(), toLeft = out.size();
    const bool whole = iconv(convert, &from, &fromLeft, &to, &toLeft) != static_cast<std::size_t>(-1);
    iconv_close(convert);
    if (!whole) return "";
    out.resize(out.size() - toLeft);
    return out;
}

// Two lines: A from (-20, 0) to (20, 0), B from (0, -30) to (0, 30).
const char kLines[] =
    "SCUL 4 0 1 0 0 0\n0\n-20 -30 0 20 30 0\n0 0 0\nNOMARKERS\nNOROTOSCOPES\n"
    "2\n"
    "2\n1 0 1\n-20 0 0\n0\n0\n1 0 2\n20 0 0\n0\n0\n"
    "2\n1 0 3\n0 -30 0\n0\n0\n1 0 4\n0 30 0\n0\n0\n";

// The figure's one segment: a square 40 units wide, flat in x and z.
const char kBody[] =
    "SCUL 4 0 1 0 0 0\n0\n-20 0 -20 20 0 20\n0 0 0\nNOMARKERS\nNOROTOSCOPES\n"
    "1\n5\n"
    "0 0 1\n-20 0 -20\n0\n0\n0 0 2\n20 0 -20\n0\n0\n0 0 3\n20 0 20\n0\n0\n"
    "0 0 4\n-20 0 20\n0\n0\n0 0 5\n-20 0 -20\n0\n0\n";

// The figure: 胴.seg, 50 units up.
std::string FigureText() {
    return "FIGU 6 0 1 0 0 0\n0\nNOMARKERS\nNOROTOSCOPES\n" + Cp932("胴.seg") +
           "\n1\n0 50 0\n1 1 1\n0 0 0\n0 0 0\n0 360 0 180 0 0\n0 0\n";
}

// The action of ten frames: the body (..\胴.seg from the action's folder) keyed 120 up on
// Y Translate at its first frame, and no other key.
std::string ActionText() {
    return "ACTI 3 0 1 0 0 0\n0\n10\n0 0 0 0 0 0 0 0 0\n50\n" + Cp932("..\\胴.seg") +
           "\n2\n10 16 2\n-1 -1 -1 -1 0 0 5 -1 1\n" + Cp932("胴.seg") +
           "\ndummypathname\n1\n0\n1\n1\n1\n0 120\n0\n0\n"
           "1\n0\n1\n0\n1\n0\n1\n0\n1\n0\n1\n0\n1\n0\n1\n1\n1\n0 150\n0\n0\n0\nnomuscle\nnospine\n";
}

// Two folders of 70 characters each, one inside the other: C:\work\<outer>\<inner>\日本.seg is
// 298 bytes in code page 932 and 156 characters, well inside the system's limit. ソ ends in
// the byte of "\".
std::string Repeat(const std::string& text, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += text;
    return out;
}
const std::string kOuter = Repeat("表示用のモデル", 10);
const std::string kInner = Repeat("ソファの形", 14);

// The font the journey's prefix gives for MS Gothic (scripts/wine-fonts.sh): IPAGothic.
const char kGothicFile[] = "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf";

using Outline = std::vector<std::vector<std::pair<double, double>>>;  // contours of points

// The points a glyph's splines go through, as the font file has them (font units): each
// contour's points on the curve, and the point halfway between two control points in a row,
// which TrueType leaves implied; `shift` added to x. Empty when the font has no such glyph.
Outline FontOutline(FT_Face face, unsigned long character, double shift) {
    Outline out;
    if (FT_Load_Char(face, character, FT_LOAD_NO_SCALE) != 0) return out;
    const FT_Outline& o = face->glyph->outline;
    int first = 0;
    for (int c = 0; c < o.n_contours; ++c) {
        const int last = o.contours[c];
        const int n = last - first + 1;
        out.emplace_back();
        for (int k = 0; k < n; ++k) {
            const int i = first + k, j = first + (k + 1) % n;
            const bool on = (o.tags[i] & 1) != 0, nextOn = (o.tags[j] & 1) != 0;
            const double x = static_cast<double>(o.points[i].x), y = static_cast<double>(o.points[i].y);
            if (on) out.back().emplace_back(x + shift, y);
            if (!on && !nextOn)
                out.back().emplace_back((x + static_cast<double>(o.points[j].x)) / 2 + shift,
                                        (y + static_cast<double>(o.points[j].y)) / 2);
        }
        first = last + 1;
    }
    return out;
}

// 日本 as the font file lays it out (font units): 日 at 0, 本 after 日's advance and their
// kerning pair, if the font has one.
Outline NihonOutline() {
    Outline out;
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    if (FT_Init_FreeType(&library) != 0) return out;
    if (FT_New_Face(library, kGothicFile, 0, &face) == 0) {
        const FT_UInt nichi = FT_Get_Char_Index(face, 0x65E5), hon = FT_Get_Char_Index(face, 0x672C);
        if (nichi && hon && FT_Load_Glyph(face, nichi, FT_LOAD_NO_SCALE) == 0) {
            FT_Vector kerning{0, 0};
            FT_Get_Kerning(face, nichi, hon, FT_KERNING_UNSCALED, &kerning);
            const double advance = static_cast<double>(face->glyph->advance.x);
            out = FontOutline(face, 0x65E5, 0);
            for (auto& contour : FontOutline(face, 0x672C, advance + static_cast<double>(kerning.x)))
                out.push_back(contour);
        }
        FT_Done_Face(face);
    }
    FT_Done_FreeType(library);
    return out;
}

// The splines of a segment file as the program writes it: each spline's points (x, y).
Outline SegmentSplines(const std::string& text) {
    Outline splines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line) && line != "NOROTOSCOPES") {
    }
    int count = 0;
    if (!(in >> count)) return splines;
    for (int s = 0; s < count; ++s) {
        int points = 0;
        in >> points;
        std::getline(in, line);
        splines.emplace_back();
        for (int p = 0; p < points && in; ++p) {
            std::getline(in, line);
            int flags = 0, attached = 0;
            std::istringstream(line) >> flags >> attached;
            std::getline(in, line);
            if (!attached) {
                double x = 0, y = 0;
                std::istringstream(line) >> x >> y;
                splines.back().emplace_back(x, y);
            }
            std::getline(in, line);  // the tangent settings on each side
            std::getline(in, line);
        }
    }
    return splines;
}

// The value of a key of a section of KX3D.ini.
std::string SettingsValue(const std::string& settings, const std::string& section, const std::string& key) {
    std::istringstream in(settings);
    std::string line, current;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty() && line.front() == '[')
            current = line.substr(1, line.find(']') - 1);
        else if (current == section && line.rfind(key + "=", 0) == 0)
            return line.substr(key.size() + 1);
    }
    return "";
}

constexpr journey::Rgb kCyan{0, 255, 255};  // the figures' splines in the Direction window
constexpr int kNameList = 13002;            // the Add dialog's list
constexpr int kScriptFigure = 13002;        // the Script dialog's figure, its rows, the row's file
constexpr int kScriptList = 13004;
constexpr int kScriptFile = 13015;
constexpr int kRenderFileName = 13615;  // the Render Settings dialog's output file name
constexpr int kRenderBrowse = 13616;

// What the program's message box says (its text without the buttons).
std::string BoxText(journey::Session& session, const journey::Window& box) {
    std::string text;
    for (const journey::Window& w : session.Windows())
        if (w.parent == box.handle && w.className == "Static") text += w.text;
    return text;
}

// The names in a folder (Linux names, UTF-8).
std::set<std::string> FolderNames(const std::string& folder) {
    std::set<std::string> names;
    if (DIR* dir = opendir(folder.c_str())) {
        while (const dirent* entry = readdir(dir))
            if (std::string(entry->d_name) != "." && std::string(entry->d_name) != "..") names.insert(entry->d_name);
        closedir(dir);
    }
    return names;
}

// File > Save As... of the Sculpture window: the name it offers cleared from the name box,
// `name` pasted (or typed, an ASCII one) in its place, and Return. Returns the box with the
// question that follows, if any.
journey::Window SaveSegmentAs(journey::Session& session, const std::string& name, bool paste) {
    session.ChooseMenuByMouse({"ファイル(F)", "名前を付けて保存(A)..."});
    const journey::Window box = session.WaitForDialog(journey::kProgramCaption);
    EXPECT_TRUE(session.ChildWindow(box, "Static", "新しいセグメント名:").Valid());
    const journey::Window edit = session.ChildWindow(box, "Edit");
    if (paste) {
        session.PasteInto(edit, name);
    } else {
        session.Click(edit.client.Center());
        session.Key("End shift+Home BackSpace");
        session.Type(name);
        session.Sync();
        EXPECT_EQ(session.Text(edit), name) << "the name box";
    }
    session.Key("Return");
    EXPECT_TRUE(session.WaitForWindowGone(box, 5000));
    session.Sync();
    for (const journey::Window& w : session.Windows())
        if (w.className == "#32770" && w.text == journey::kProgramCaption) return w;
    return journey::Window();
}

// The Front view (keypad 2) of the Direction window on the stage: unpanned, a quarter of a
// unit a pixel, y up.
journey::ViewProjection FrontView(journey::Session& session, journey::Window* window) {
    session.Click(window->ClientPoint(window->client.Width() / 2, 40));
    session.Key("KP_2");
    session.Sync();
    *window = session.WaitForWindow("MdiDirectClass", "ディレクション: [前] stage");
    journey::ViewProjection projection =
        journey::ViewProjection::ForClient(window->client.Width(), window->client.Height(), true);
    projection.scale = 0.25f;
    return projection;
}

// Cyan splines across the body's middle where it stands at the path's start at this height.
int BodyPixels(const journey::Image& shot, const journey::ViewProjection& projection, const journey::Window& window,
               float height) {
    const Point body = projection.ToScreen(window, -400, height);
    return shot.Count(journey::Rect{body.x - 4, body.y - 1, body.x + 5, body.y + 2}, kCyan);
}

TEST(JapaneseNamesJourney, SegmentFigureAndActionNamedInJapaneseAreSavedListedAndOpened) {
    journey::Options options;
    options.language = "ja_JP.UTF-8";
    options.files["lines.seg"] = kLines;
    options.files["ソ/能面.fig"] = FigureText();
    options.files["ソ/胴.seg"] = kBody;
    options.files["ソ/action/構え.act"] = ActionText();
    options.files[kOuter + "/" + kInner + "/線.seg"] = kLines;
    ASSERT_NE("", Cp932("ソ能面構え胴腕"));
    journey::Session session(options);
    session.CopyToWork(std::string(KX_TEST_DATA) + "/stage/stage.cho", "stage.cho");
    session.StartProgram({"C:\\work\\stage.cho"});
    journey::Window direction = session.WaitForWindow("MdiDirectClass", "stage");

    // --- The segment ---
    session.ChooseMenuByMouse({"ファイル(F)", "セグメントを開く(E)..."});
    session.AnswerFileDialog("セグメントを開く", "C:\\work\\lines.seg");
    const journey::Window lines = session.WaitForWindow("MdiSculptClass", "lines");
    session.SettledScreenshot("lines");

    // An ASCII name first: saved, then saved again, which asks.
    EXPECT_FALSE(SaveSegmentAs(session, "ascii", false).Valid()) << "a question for a new name";
    const std::string model = journey::ReadFileBytes(session.WorkFile("ascii.seg"));
    EXPECT_EQ(0u, model.rfind("SCUL ", 0)) << model;
    const journey::Window asciiQuestion = SaveSegmentAs(session, "ascii", false);
    ASSERT_TRUE(asciiQuestion.Valid()) << "no question for a name in use";
    const std::string question = BoxText(session, asciiQuestion);
    EXPECT_EQ("このファイルは既に存在します。\n\n上書きしますか?", question);
    session.SettledScreenshot("ascii_question");
    EXPECT_TRUE(journey::AnswerMessage(session, "", "キャンセル"));

    // The Japanese name: no question, the file on the disk under exactly that name (UTF-8
    // there), the same model.
    EXPECT_FALSE(SaveSegmentAs(session, "腕", true).Valid()) << "a question for a new name";
    EXPECT_EQ("スカルプチャ: [前] 腕", session.WaitForWindow("MdiSculptClass", "腕").text);
    EXPECT_EQ(model, journey::ReadFileBytes(session.WorkFile("\xE8\x85\x95.seg")));

    // Line B deleted (G, a band round its top point, Delete): Ctrl+S saves the segment in
    // its file, which it knows is there, without asking for a name.
    const journey::ViewProjection view = journey::ViewProjection::Fitted(lines, -20, -30, 20, 30);
    session.Key("g");
    session.Drag(view.ToScreen(lines, -6, 24), view.ToScreen(lines, 6, 36));
    session.Key("Delete");
    session.SettledScreenshot("line_deleted");
    session.Key("ctrl+s");
    session.Sync();
    if (const journey::Window box = session.FindWindow("#32770", journey::kProgramCaption); box.Valid()) {
        ADD_FAILURE() << "Ctrl+S asked: " << BoxText(session, box);
        session.Key("Escape");
        session.WaitForWindowGone(box, 5000);
    }
    EXPECT_TRUE(journey::WaitUntil(
        [&] { return journey::ReadFileBytes(session.WorkFile("腕.seg")).find("\n1\n2\n") != std::string::npos; },
        5000))
        << "one spline of two points:\n" << journey::ReadFileBytes(session.WorkFile("腕.seg"));

    // Line B back (Ctrl+Z) and saved as 腕 again from Save As: the same question in the same
    // words; OK replaces the file with both lines, and nothing else is left in the folder.
    session.Key("ctrl+z");
    session.SettledScreenshot("line_back");
    const journey::Window japaneseQuestion = SaveSegmentAs(session, "腕", true);
    ASSERT_TRUE(japaneseQuestion.Valid()) << "no question for a Japanese name in use";
    EXPECT_EQ(question, BoxText(session, japaneseQuestion));
    session.SettledScreenshot("japanese_question");
    EXPECT_TRUE(journey::AnswerMessage(session, "", "OK"));
    EXPECT_EQ(model, journey::ReadFileBytes(session.WorkFile("腕.seg")));
    EXPECT_EQ(std::set<std::string>({"ascii.seg", "lines.seg", "stage.cho", "ソ", "腕.seg", kOuter}),
              FolderNames(session.WorkDir()));

    // Closed, and opened again by its name pasted into the file dialog: both lines.
    session.Key("ctrl+F4");
    session.WaitForWindowGone(lines, 5000);
    session.ChooseMenuByMouse({"ファイル(F)", "セグメントを開く(E)..."});
    session.AnswerFileDialog("セグメントを開く", "C:\\work\\腕.seg");
    const journey::Window reopened = session.WaitForWindow("MdiSculptClass", "腕");
    EXPECT_EQ("スカルプチャ: [前] 腕", reopened.text);
    {
        const journey::ViewProjection fitted = journey::ViewProjection::Fitted(reopened, -20, -30, 20, 30);
        const journey::Image shot = session.SettledScreenshot("reopened");
        const std::pair<float, float> ends[] = {{-20, 0}, {20, 0}, {0, -30}, {0, 30}};
        for (const auto& [x, y] : ends)
            EXPECT_TRUE(journey::PointBoxNear(shot, fitted.ToScreen(reopened, x, y))) << x << "," << y;

        // Line A made a group (G, a band round it, +Grp) named with 150 ソ pasted into the name
        // box, which takes them all. The group file keeps a name on a line of 255 bytes: the
        // name is cut before the 128th ソ, which would end past it, and Ctrl+S saves it so.
        session.Key("g");
        session.Drag(fitted.ToScreen(reopened, -26, -6), fitted.ToScreen(reopened, 26, 6));
        session.Click(journey::ControlById(session, "DrawButtonClass", 10220).client.Center());
        const journey::Window box = session.WaitForDialog(journey::kProgramCaption);
        std::string so150, so127;
        for (int i = 0; i < 150; ++i) so150 += "ソ";
        for (int i = 0; i < 127; ++i) so127 += "ソ";
        session.PasteInto(session.ChildWindow(box, "Edit"), so150);
        session.Key("Return");
        EXPECT_TRUE(session.WaitForWindowGone(box, 5000));
        session.Key("ctrl+s");
        const std::string groupFile = session.WorkFile("腕.grp");
        EXPECT_TRUE(journey::WaitUntil([&] { return !journey::ReadFileBytes(groupFile).empty(); }, 5000));
        std::istringstream grp(journey::ReadFileBytes(groupFile));
        std::vector<std::string> lines;
        for (std::string line; std::getline(grp, line);) lines.push_back(line);
        ASSERT_EQ(8u, lines.size()) << journey::ReadFileBytes(groupFile);  // one group of two points
        EXPECT_EQ(Cp932(so127), lines[4]) << "the group's name";
    }
    session.Key("ctrl+F4");
    session.WaitForWindowGone(reopened, 5000);

    // --- The Text tool, in a folder past 255 bytes ---
    const std::string deep = "C:\\work\\" + kOuter + "\\" + kInner;
    session.ChooseMenuByMouse({"ファイル(F)", "セグメントを開く(E)..."});
    session.AnswerFileDialog("セグメントを開く", deep + "\\線.seg");
    const journey::Window deepLines = session.WaitForWindow("MdiSculptClass", "線");
    session.ChooseMenuByMouse({"ツール(T)", "文字(X)..."});
    {
        const journey::Window font = session.WaitForDialog("フォント");
        const journey::Window faces = session.Control(font, 1136);
        session.Click(session.ChildWindow(faces, "Edit").client.Center());
        session.Key("End shift+Home BackSpace");
        session.Type("MS Gothic");
        session.PasteInto(session.Control(font, 13000), "日本");
        EXPECT_EQ("MS Gothic", session.Text(faces));
        session.SettledScreenshot("text_font");
        session.ClickButton(font, "OK");
        EXPECT_TRUE(session.WaitForWindowGone(font, 5000));
    }
    if (const journey::Window box = session.FindWindow("#32770"); box.Valid()) {
        ADD_FAILURE() << "a message after the text was made: " << BoxText(session, box);
        session.Key("Return");
        session.WaitForWindowGone(box, 5000);
    }
    session.SettledScreenshot("text_made");
    EXPECT_FALSE(SaveSegmentAs(session, "日本", true).Valid()) << "a question for a new name";
    const std::string deepFolder = session.WorkFile(kOuter + "/" + kInner);
    EXPECT_EQ(std::set<std::string>({"線.seg", "日本.seg"}), FolderNames(deepFolder));
    // The two lines, then 日's three contours and 本's one, each point where the font has it
    // (within a font unit and a half), scaled by the font's height as the settings keep it.
    const Outline font = NihonOutline();
    ASSERT_EQ(4u, font.size()) << kGothicFile;
    const float scale =
        static_cast<float>(std::atoi(SettingsValue(session.ReadSettings(), "FONT", "Height").c_str())) *
        -0.0005f;
    EXPECT_GT(scale, 0) << session.ReadSettings();
    {
        const Outline splines = SegmentSplines(journey::ReadFileBytes(deepFolder + "/日本.seg"));
        ASSERT_EQ(6u, splines.size()) << journey::ReadFileBytes(deepFolder + "/日本.seg");
        for (std::size_t c = 0; c < font.size(); ++c) {
            const auto& spline = splines[c + 2];
            EXPECT_EQ(font[c].size(), spline.size()) << "contour " << c;
            for (const auto& [x, y] : font[c]) {
                bool found = false;
                for (const auto& [px, py] : spline)
                    found = found || (std::fabs(px - x * scale) <= 1.5 * scale &&
                                      std::fabs(py - y * scale) <= 1.5 * scale);
                EXPECT_TRUE(found) << "contour " << c << " has no point at (" << x << ", " << y << ") x "
                                   << scale;
            }
        }
    }
    session.Key("ctrl+F4");
    session.WaitForWindowGone(deepLines, 5000);

    // Opened again from the file dialog by its path. The dialog starts from the file opened
    // last or from the pattern, never from a name cut short.
    session.ChooseMenuByMouse({"ファイル(F)", "セグメントを開く(E)..."});
    {
        const journey::Window dialog = session.WaitForDialog("セグメントを開く");
        const std::string start = session.Text(session.Control(dialog, 1152));
        EXPECT_TRUE(start == "線.seg" || start.rfind("*.", 0) == 0) << start;
    }
    session.AnswerFileDialog("セグメントを開く", deep + "\\日本.seg");
    const journey::Window nihon = session.WaitForWindow("MdiSculptClass", "日本");
    EXPECT_EQ("スカルプチャ: [前] 日本", nihon.text);
    {
        // The corners of 日 and the top of 本's upright, as the font has them.
        const journey::ViewProjection fitted = journey::ViewProjection::Fitted(nihon, -20, -30, 20, 30);
        const journey::Image shot = session.SettledScreenshot("text_reopened");
        for (const auto& [x, y] : {font[0][0], font[0][1], font[0][7], font[3][21]})
            EXPECT_TRUE(journey::PointBoxNear(
                shot, fitted.ToScreen(nihon, static_cast<float>(x) * scale, static_cast<float>(y) * scale)))
                << x << "," << y;
    }
    session.Key("ctrl+F4");
    session.WaitForWindowGone(nihon, 5000);

    // --- The figure ---
    const TopView top = Top(session, "stage");
    session.Click(top.window.ClientPoint(top.window.client.Width() / 2, 40));
    // At frame 1 the body stands at the path's start: its square's far side at z = -20.
    const Point side = top.At(-400, -20);
    EXPECT_EQ(CountNear(session.SettledScreenshot("no_figure"), side, 2, kCyan), 0);
    session.Key("F6");
    {
        const journey::Window chooser = session.WaitForDialog("パスにキャラクターを追加");
        EXPECT_EQ(std::vector<std::string>({"能面"}), session.ListRows(session.Control(chooser, kNameList)));
        session.SettledScreenshot("figure_list");
        session.ClickButton(chooser, "OK");
        EXPECT_TRUE(session.WaitForWindowGone(chooser, 5000));
    }
    {
        const journey::Image shot = session.SettledScreenshot("figure_added");
        EXPECT_GT(CountNear(shot, side, 2, kCyan), 2) << shot.Describe(side, 4);
    }
    EXPECT_FALSE(session.FindWindow("#32770").Valid()) << "a message after the figure was chosen";
    session.Key("F2");
    const journey::Window character = session.WaitForWindow("MdiCharactClass", "能面");
    EXPECT_EQ("キャラクター: [前] 能面", character.text);
    session.SettledScreenshot("character");
    session.Key("ctrl+F4");
    session.WaitForWindowGone(character, 5000);

    // --- The action ---
    session.Click(top.window.ClientPoint(top.window.client.Width() / 2, 40));
    session.Key("ctrl+l");
    {
        const journey::Window script = session.WaitForDialog("スクリプト");
        EXPECT_EQ("能面.fig", session.Text(session.Control(script, kScriptFigure)));
        session.ClickButton(script, "追加(A)...");
        const journey::Window add = session.WaitForDialog("アクションの追加");
        EXPECT_EQ(std::vector<std::string>({"構え.act"}), session.ListRows(session.Control(add, kNameList)));
        session.SettledScreenshot("action_list");
        session.ClickButton(add, "OK");
        EXPECT_TRUE(session.WaitForWindowGone(add, 5000));
        EXPECT_EQ(std::vector<std::string>({"構え.act\t10"}), session.ListRows(session.Control(script, kScriptList)));
        EXPECT_EQ("C:\\work\\ソ\\action\\構え.act", session.Refresh(session.Control(script, kScriptFile)).text);
        session.SettledScreenshot("script");
        session.ClickButton(script, "閉じる(C)");
        EXPECT_TRUE(session.WaitForWindowGone(script, 5000));
    }
    EXPECT_FALSE(session.FindWindow("#32770").Valid()) << "a message after the action was added";

    // The render output chosen in the folder past 255 bytes: the scene keeps it whole (its
    // line passes 255 bytes, and the fresh run below reads it back). A setting's value is
    // read back at most 255 bytes long: Make Default says it cannot keep that path, naming it,
    // and the settings stay as they were.
    session.ChooseMenuByMouse({"レンダリング(R)", "レンダリング設定(S)..."});
    {
        const journey::Window settings = session.WaitForDialog("レンダリング設定");
        session.Click(session.Control(settings, kRenderBrowse).rect.Center());
        session.AnswerFileDialog("レンダリングの保存先", deep + "\\出力.tga");
        EXPECT_EQ("出力.tga", session.Refresh(session.Control(settings, kRenderFileName)).text);
        session.ClickButton(settings, "既定値にする(D)");
        session.WaitForDialog(journey::kProgramCaption);
        session.SettledScreenshot("render_name_too_long");
        EXPECT_TRUE(journey::AnswerMessage(session, "は長すぎて保持できません", "OK"));
        session.ClickButton(settings, "OK");
        EXPECT_TRUE(session.WaitForWindowGone(settings, 5000));
    }
    EXPECT_EQ("", SettingsValue(session.ReadSettings(), "RENDER", "Filename"));

    // Saved: the scene names the figure and the action under their names, in the code page.
    session.Key("ctrl+s");
    session.Sync();
    const std::string scene = journey::ReadFileBytes(session.WorkFile("stage.cho"));
    EXPECT_NE(std::string::npos, scene.find("\n" + Cp932(kOuter + "\\" + kInner + "\\出力.tga") + "\n"));
    EXPECT_NE(std::string::npos, scene.find("\n" + Cp932("ソ\\能面.fig") + "\n")) << scene;
    EXPECT_NE(std::string::npos, scene.find("\n" + Cp932("能面.fig") + "\n")) << scene;
    EXPECT_NE(std::string::npos, scene.find("\n" + Cp932("ソ\\action\\構え.act") + "\n")) << scene;

    // The Front view at frame 1: the body where the action holds it, 50 + 120 up.
    journey::ViewProjection front = FrontView(session, &direction);
    {
        const journey::Image shot = session.SettledScreenshot("front");
        EXPECT_GE(BodyPixels(shot, front, direction, 170), 6) << shot.Describe(front.ToScreen(direction, -400, 170), 8);
        EXPECT_EQ(BodyPixels(shot, front, direction, 50), 0) << shot.Describe(front.ToScreen(direction, -400, 50), 8);
    }
    session.ChooseMenuByKeys({"ファイル(F)", "終了(X)"});
    ASSERT_TRUE(session.WaitForProgramExit());

    // A fresh run on the saved scene finds the figure and its action by their names.
    session.StartProgram({"C:\\work\\stage.cho"});
    direction = session.WaitForWindow("MdiDirectClass", "stage");
    session.Sync();
    EXPECT_FALSE(session.FindWindow("#32770").Valid()) << "a message at the start";
    front = FrontView(session, &direction);
    {
        const journey::Image shot = session.SettledScreenshot("front_reopened");
        EXPECT_GE(BodyPixels(shot, front, direction, 170), 6) << shot.Describe(front.ToScreen(direction, -400, 170), 8);
    }
    // The render output came back whole: its own file name, not a part of a folder's.
    session.ChooseMenuByMouse({"レンダリング(R)", "レンダリング設定(S)..."});
    {
        const journey::Window settings = session.WaitForDialog("レンダリング設定");
        EXPECT_EQ("出力.tga", session.Control(settings, kRenderFileName).text);
        session.ClickButton(settings, "キャンセル");
        EXPECT_TRUE(session.WaitForWindowGone(settings, 5000));
    }

    // The figure's file chosen by name too: F6 on the occupied path, a new path, Browse...
    // in the chooser and the name pasted into the file dialog; a second 能面 joins the scene.
    session.Key("F6");
    EXPECT_TRUE(journey::AnswerMessage(session, "選択したパスは使用中です", "新しいパス(N)"));
    {
        const journey::Window chooser = session.WaitForDialog("パスにキャラクターを追加");
        session.ClickButton(chooser, "参照(B)...");
        session.AnswerFileDialog("開く", "C:\\work\\ソ\\能面.fig");
    }
    if (const journey::Window box = session.FindWindow("#32770", journey::kProgramCaption); box.Valid()) {
        ADD_FAILURE() << "the chosen figure file: " << BoxText(session, box);
        session.SettledScreenshot("browsed_figure_refused");
        session.Key("Return");
        session.WaitForWindowGone(box, 5000);
    }
    session.Key("ctrl+l");
    {
        const journey::Window script = session.WaitForDialog("スクリプト");
        EXPECT_EQ(std::vector<std::string>({"能面.fig", "能面.fig"}),
                  session.ListRows(session.Control(script, kScriptFigure)));
        session.ClickButton(script, "閉じる(C)");
        EXPECT_TRUE(session.WaitForWindowGone(script, 5000));
    }
    // The scene changed (a path and a figure more): leaving asks whether to save it; No.
    session.ChooseMenuByKeys({"ファイル(F)", "終了(X)"});
    EXPECT_TRUE(journey::AnswerMessage(session, "", "いいえ(N)"));
    EXPECT_TRUE(session.WaitForProgramExit());
}

}  // namespace
