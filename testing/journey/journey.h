// Journey tests: the real KX3DPro.exe, used as a person uses it.
//
// A journey::Session gives one test its own X server (Xvfb, display number chosen by the
// server), its own copy of a template Wine prefix with the X11 driver (made once by
// scripts/setup.sh), and the program started in a Wine desktop ("explorer /desktop") that
// fills the screen, so screen pixels and the program's screen coordinates are the same.
// Sessions share nothing, so journeys run in parallel. The test then works the program
// with real mouse and key events (xdotool), asks a probe (kx_probe.exe, with its hook
// library inside the program) where windows, controls and menu items are, and checks
// screenshots pixel by pixel at positions it computes itself, and the files the program
// saves. StartProgram may be called again after the program has ended: the prefix, with
// the files and KX3D.ini the first run left, stays.
//
// Everything waits with a time limit. A helper that cannot go on (the program did not
// start, a window never came, the program stopped taking input) throws journey::Failure,
// which fails the test with a description, the list of windows and a screenshot
// (failure_N.png). Each session keeps its screenshots and logs in RunDir()
// (<native build>/journeys/<Suite>_<Test>/); the Wine prefix there is removed when the
// test passed and kept when it failed. A guard process ends the X server and the Wine
// processes even when the test itself is killed.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "testing/journey/process.h"
#include "testing/journey/screen_image.h"

namespace journey {

class XDisplay;  // x_display.h

// Thrown by helpers that cannot go on.
struct Failure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A window as the probe sees it; rectangles in screen pixels (right, bottom exclusive).
struct Window {
    std::uint64_t handle = 0, parent = 0, owner = 0;
    unsigned pid = 0, thread = 0;
    int id = 0;  // control id of a child window
    bool visible = false, enabled = false;
    std::uint32_t style = 0, exStyle = 0;
    Rect rect;    // the whole window
    Rect client;  // its client area
    std::string className, text;

    bool Valid() const { return handle != 0; }
    // A client-area pixel in screen pixels.
    Point ClientPoint(int x, int y) const { return Point{client.left + x, client.top + y}; }
};

struct MenuItem {
    int position = 0, id = 0, flags = 0;
    Rect rect;  // where it is shown (empty while its menu is closed)
    std::string text;  // as in the resource: "&Save\tCtrl+S"

    bool Grayed() const { return (flags & 3) != 0; }
    bool Checked() const { return (flags & 4) != 0; }
    bool OpensSubmenu() const { return (flags & 8) != 0; }
    bool Separator() const { return (flags & 16) != 0; }
    // "Save": the text without '&' and without the key after the tab.
    std::string Label() const;
    // "Ctrl+S": the key after the tab ("" when none).
    std::string KeyText() const;
    // The letter after '&', lower case (0 when none).
    char Mnemonic() const;
};

struct PopupMenu {
    std::uint64_t handle = 0;
    Rect rect;
    std::vector<MenuItem> items;
};

// The GUI state of the program's thread.
struct GuiState {
    std::uint64_t active = 0, focus = 0, capture = 0, menuOwner = 0, moveSize = 0, foreground = 0;
    std::uint32_t flags = 0;
    bool InMenu() const { return (flags & 0x4) != 0; }  // GUI_INMENUMODE
};

struct Options {
    // Folder name of the run; default: the running test's "<Suite>_<Test>".
    std::string name;
    // The screen and the Wine desktop on it.
    int width = 1024, height = 768;
    // Written to C:\windows\KX3D.ini before the program starts (nothing when empty). By
    // default it only places the Tools panel at the right edge of the screen, open, and the
    // Info panel below it, closed, where they leave the views free.
    std::string settings = "[STATE]\r\nToolPanel=1 884 72\r\nInfoPanel=0 800 360\r\n";
    // Files put in C:\work (the journey's documents folder) before the start:
    // name (may contain '/') -> contents.
    std::map<std::string, std::string> files;
    // LANG and LC_ALL for the program (e.g. "ja_JP.UTF-8"); empty: the machine's.
    std::string language;
};

class Session {
public:
    explicit Session(const Options& options = Options());
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // --- Places ---
    // The run's folder (Linux path): screenshots, logs, the prefix.
    const std::string& RunDir() const { return runDir_; }
    // C:\work, the documents folder, as a Linux path, and a file in it both ways.
    std::string WorkDir() const;
    std::string WorkFile(const std::string& name) const;         // Linux path
    std::string WorkFileWindows(const std::string& name) const;  // "C:\work\name"
    // C:\kx\foundation\app, the program's folder (its current folder while it runs, where
    // it writes what is named without a folder), as a Linux path.
    std::string ProgramDir() const;
    // "Z:\..." for any Linux path.
    static std::string WindowsPath(const std::string& linuxPath);
    // Copies a file (a fixture, say) into C:\work under the name given; throws Failure
    // when it cannot be read.
    void CopyToWork(const std::string& linuxPath, const std::string& name);
    // C:\windows\KX3D.ini: written before a start, read after the program ended.
    void WriteSettings(const std::string& text);
    std::string ReadSettings() const;

    // --- The program ---
    // Starts KX3DPro.exe (with arguments) and waits for its frame window.
    void StartProgram(const std::vector<std::string>& arguments = {});
    // An environment variable the program is started with from its next start on (an empty
    // value: no longer set), e.g. KX_LARGE_BLOCK_FAULTS.
    void SetProgramEnvironment(const std::string& name, const std::string& value);
    // The program's main window (class "MdiFrameClass...").
    Window Frame();
    // True when KX3DPro.exe has ended within the time.
    bool WaitForProgramExit(int timeoutMs = 15000);
    // Ends every process of the prefix at once.
    void KillProgram();
    // Stops KX3DPro.exe where it stands (SIGSTOP), and lets it go on again: what it has
    // drawn stays on the screen meanwhile, so a window that lives a fraction of a second (the
    // render window of a fast frame) can be looked at. Release is also done at the end of
    // the session.
    void HoldProgram();
    void ReleaseProgram();

    // --- Windows (visible ones unless said otherwise) ---
    std::vector<Window> Windows();
    // The first window whose class starts with `classPrefix` and whose text contains
    // `textPart` (both may be empty); an invalid Window when there is none.
    Window FindWindow(const std::string& classPrefix, const std::string& textPart = "");
    // Waits for FindWindow to find one; throws Failure after the time.
    Window WaitForWindow(const std::string& classPrefix, const std::string& textPart = "", int timeoutMs = 10000);
    // The first visible top-level window of a class starting with `classPrefix` whose text
    // holds one of `textParts`, as soon as there is one: the probe looks every millisecond
    // or two, so a window that lives a fraction of a second is not missed. Invalid when none
    // came within the time.
    Window AwaitTopWindow(const std::string& classPrefix, const std::vector<std::string>& textParts,
                          int timeoutMs);
    // Waits until the window is gone or hidden; false after the time.
    bool WaitForWindowGone(const Window& window, int timeoutMs = 10000);
    // The window again, with its rectangles as they are now (invalid when gone).
    Window Refresh(const Window& window);
    // A child control of a window by its id (invalid when none).
    Window Control(const Window& parent, int id);
    // A direct or deeper child by class and text.
    Window ChildWindow(const Window& parent, const std::string& classPrefix, const std::string& textPart = "");
    // A dialog box (class "#32770") by its caption; waits for it.
    Window WaitForDialog(const std::string& captionPart, int timeoutMs = 10000);
    // The text of a window, asked of the window itself (edit boxes of the program).
    std::string Text(const Window& window);
    // The rows of a list box, or of a combo box's list, as the program shows them (a row's
    // tab stays a tab).
    std::vector<std::string> ListRows(const Window& list);
    // Focus, capture and active window of the program's thread.
    GuiState State();
    // The StatusBar's text (its control 10051): the hint of the tool or control under the
    // mouse, or what the program reports.
    std::string StatusText();

    // --- Input (screen pixels) ---
    void MoveTo(Point p);
    void Click(Point p, int button = 1);
    void DoubleClick(Point p, int button = 1);
    void MouseDown(Point p, int button = 1);
    void MouseUp(int button = 1);
    // Press at `from`, move in `steps` steps, release at `to`.
    void Drag(Point from, Point to, int button = 1, int steps = 8);
    // xdotool key names, several separated by spaces: "ctrl+s", "shift+a", "Return",
    // "alt+f w", "Escape".
    void Key(const std::string& keys);
    void KeyDown(const std::string& key);
    void KeyUp(const std::string& key);
    // Types text as key presses.
    void Type(const std::string& text);
    // Puts the text on the X clipboard, as a copy in another program leaves it, and pastes
    // it with Ctrl+V where the keys go. This is how text that no key gives reaches the
    // program: Wine turns a key into a character through the virtual key its keyboard
    // table gives the key, and a key bound to a Japanese character has none there, so Type
    // cannot give one. A paste arrives as an input method's text does: Unicode, which the
    // program receives in its code page. Needs xclip (scripts/setup.sh).
    void Paste(const std::string& text);
    // Clicks into an edit box, clears it and pastes the text; checks that the box holds it.
    // Wine takes a new clipboard owner's text a moment after it came, so a paste that
    // brought the older text is made again. Throws Failure when the box never holds it.
    void PasteInto(const Window& box, const std::string& text);
    // Waits until the program has taken every event sent before: a sentinel key that the
    // probe's hook swallows goes after them. Throws Failure when the program does not take
    // it in time (busy or hung).
    void Sync(int timeoutMs = 30000);

    // --- Menus of the frame ---
    std::vector<MenuItem> MenuBar();
    // A submenu of the bar by positions ("2", "2.1") without opening it.
    std::vector<MenuItem> Menu(const std::string& path);
    // The popup menus open now, the first opened first.
    std::vector<PopupMenu> OpenPopups();
    // Opens the bar item with this label by a click and returns its popup.
    PopupMenu OpenMenuByMouse(const std::string& label);
    // Chooses an item by labels ({"File", "Save"}): clicks on the bar item, then on each
    // item of the popups as they open. Throws when an item is missing or grayed.
    void ChooseMenuByMouse(const std::vector<std::string>& labels);
    // The same by keys: Alt with the bar item's '&' letter, then each item's letter.
    // Throws when an item has no letter or shares it with another item of its menu.
    void ChooseMenuByKeys(const std::vector<std::string>& labels);

    // --- Dialogs ---
    // Answers a file dialog, or any dialog that asks for one name (the program's
    // "New Segment Name:" box): clicks into its name box (control 1152, else the first
    // edit box), replaces the text with `fileName` (a name, or a full Windows path; pasted
    // when it holds characters outside ASCII), checks that the box holds it, presses Return
    // and waits for the dialog to close.
    void AnswerFileDialog(const std::string& captionPart, const std::string& fileName);
    // Clicks a button of a dialog by its label ("OK", "&Yes" or "Yes").
    void ClickButton(const Window& dialog, const std::string& label);

    // --- Screen ---
    // The screen now; saved as RunDir()/NN_name.png when named.
    Image Screenshot(const std::string& name = "");
    // Sync, then waits until two screenshots 200 ms apart are the same (at most 3 s).
    Image SettledScreenshot(const std::string& name = "");

    // --- Other programs ---
    // Another program of the session's Wine holds the file open and shares it with nobody, as
    // an editor that locks what it opened, until ReleaseFiles (a Windows path without blanks,
    // "C:\work\prop\quad.grp"). Fails the journey when the file cannot be held.
    void HoldFile(const std::string& windowsPath);
    void ReleaseFiles();

    // Milliseconds spent, for the journey's report: start-up of the session and of each
    // program start.
    long long SessionStartMs() const { return sessionStartMs_; }
    long long LastProgramStartMs() const { return programStartMs_; }

private:
    std::vector<std::string> ProbeCommand(const std::string& command, int timeoutMs = 15000);
    void StartProbe();
    // One question to the running probe and its answer's lines (up to the closing ".").
    enum class ProbeReply { kAnswered, kEnded, kLate };
    ProbeReply AskProbe(const std::string& command, int timeoutMs, std::vector<std::string>* lines);
    void Xdotool(const std::vector<std::string>& args);
    [[noreturn]] void Fail(const std::string& what);
    // A line in RunDir()/journey.log, with the milliseconds since the session began.
    void Log(const std::string& line);
    std::uint64_t FrameHandle();
    // The processes in the session's Wine, as one line for the log.
    std::string WineProcesses();

    Options options_;
    std::string runDir_, prefix_, win64Dir_;
    std::vector<int> held_;  // unix pids HoldProgram stopped
    Environment env_;  // DISPLAY, WINEPREFIX, ...
    Environment programEnv_;  // added for the program's starts
    std::unique_ptr<Guard> guard_;
    Child xserver_, probe_;
    std::unique_ptr<XDisplay> x_;  // the sentinel key and screenshots
    std::vector<std::unique_ptr<Child>> launches_;
    std::unique_ptr<Child> clipboard_;  // xclip, holding what Paste puts on the clipboard
    std::uint64_t frame_ = 0;
    int shots_ = 0, failures_ = 0, probeStarts_ = 0;
    long long begin_ = 0, sessionStartMs_ = 0, programStartMs_ = 0;
};

// A file's bytes, to check what the program saved ("" when there is none).
std::string ReadFileBytes(const std::string& path);
// The lines of a text without their line ends ("\n" or "\r\n").
std::vector<std::string> SplitLines(const std::string& text);
// The lines of a text file (none when there is no file).
std::vector<std::string> ReadFileLines(const std::string& path);

// Waits until condition() is true, checking every pollMs; false after timeoutMs.
bool WaitUntil(const std::function<bool()>& condition, int timeoutMs, int pollMs = 20);

// Checks for a point box (the 3 x 3 ring the views draw) of the colour within `slack`
// pixels of p, with the pixels around p in the message when there is none.
::testing::AssertionResult BoxNear(const Image& image, Point p, Rgb colour, int slack = 1);
// The same for a control point's box of either colour a view draws it in: red, or green
// while it is selected (the message speaks of red).
::testing::AssertionResult PointBoxNear(const Image& image, Point p, int slack = 1);

// File > Open Segment... by keys for the document `name` of C:\work ("one_patch.seg"); waits
// for its Sculpture window ("SCULPTURE: [Front] one_patch") and answers it as it stands once
// the screen has settled (it opens maximized).
Window OpenSegmentByKeys(Session& session, const std::string& name);

// The control of `id` whose class name starts with `classPrefix` among the program's
// windows (an invalid Window when there is none).
Window ControlById(Session& session, const std::string& classPrefix, int id);

// Windows > Template List... by the mouse, Browse to the picture `name` of C:\work, Close:
// the picture becomes the template of the active Sculpture window's view. True when the
// dialog has gone.
bool ChooseTemplateByMenu(Session& session, const std::string& name);

// A parallel view's projection, worked out by the test from the view's state: a view
// point (x, y) lands on
//   column = centre x + trunc((x + pan x) * scale)
//   row    = centre y - trunc((y + pan y) * scale * aspect)
// where the centre is the middle of the view rectangle (client pixels, inclusive:
// centre = right - width / 2, halves truncated) and the view rectangle is the client area
// less the ruler strips (5 pixels top and left) while markers are shown.
struct ViewProjection {
    int left = 0, top = 0, right = 0, bottom = 0;  // view rectangle, client pixels, inclusive
    float scale = 1, panX = 0, panY = 0, aspect = 1;

    // The view rectangle of a client area of width x height pixels.
    static ViewProjection ForClient(int width, int height, bool rulers);
    // The view of a window's client area, rulers shown, zoomed to fit the box as a window
    // opens on a model fitted to its points.
    static ViewProjection Fitted(const Window& window, float minX, float minY, float maxX, float maxY);
    int CenterX() const { return right - (right - left + 1) / 2; }
    int CenterY() const { return bottom - (bottom - top + 1) / 2; }
    int Width() const { return right - left + 1; }
    int Height() const { return bottom - top + 1; }
    // Client pixel of a view point.
    Point ToPixel(float x, float y) const;
    // Screen pixel of a view point in the window whose client area the view is.
    Point ToScreen(const Window& window, float x, float y) const;
    // View point under a client pixel (the inverse, before truncation).
    void ToView(Point pixel, float* x, float* y) const;
    // Zoom to fit the box [minX, maxX] x [minY, maxY], centred: its wider side (in the
    // view's proportions) fills 1 / 1.1 of the view; a box without extent keeps the zoom.
    void FitBox(float minX, float minY, float maxX, float maxY);
};

}  // namespace journey
