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
// File > Open Segment... with the name pasted, the window shows both lines.
//
// The scene: F6 lists 能面 whole and puts it on the path; F2 opens it in a Character window
// named 能面; Ctrl+L's Script lists 構え.act whole in Add... and takes it (its row, its path
// whole); Ctrl+S writes the figure and the action into the scene under their names; the
// Front view shows the body where the action holds it, and a fresh run on the saved scene
// shows it there again. There the figure's file is chosen by name as well, from Browse...
// in F6's chooser: a second 能面 joins the scene.
#include <dirent.h>
#include <gtest/gtest.h>
#include <iconv.h>

#include <set>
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

constexpr journey::Rgb kCyan{0, 255, 255};  // the figures' splines in the Direction window
constexpr int kNameList = 13002;            // the Add dialog's list
constexpr int kScriptFigure = 13002;        // the Script dialog's figure, its rows, the row's file
constexpr int kScriptList = 13004;
constexpr int kScriptFile = 13015;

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
    EXPECT_EQ(std::set<std::string>({"ascii.seg", "lines.seg", "stage.cho", "ソ", "腕.seg"}),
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
    }
    session.Key("ctrl+F4");
    session.WaitForWindowGone(reopened, 5000);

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

    // Saved: the scene names the figure and the action under their names, in the code page.
    session.Key("ctrl+s");
    session.Sync();
    const std::string scene = journey::ReadFileBytes(session.WorkFile("stage.cho"));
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
