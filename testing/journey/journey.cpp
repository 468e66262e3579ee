/*
 * Runs the Windows program under Wine on an X server of its own and operates it from outside. The
 * Session constructor copies a template prefix into a run folder, starts Xvfb and a Wine server,
 * and StartProgram then launches the program in a virtual desktop. Input goes in as X events,
 * mostly through xdotool, while windows, menus and texts come back as tagged text lines from a
 * probe process running in the same prefix. Sync joins the two directions: it waits until the
 * program has taken the input sent so far, so state should be read after it. Fail gathers evidence
 * and throws, and the destructor takes everything down in a fixed order.
 */
#include "testing/journey/journey.h"

#include "testing/journey/x_display.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

namespace journey {

namespace {

// Where the win64 build, the template prefix and the run folders are: set when the
// journeys are configured, each overridable through the environment.
std::string Setting(const char* variable, const char* configured) {
    // A variable that is set but empty counts as unset; taken literally, an empty runs folder
    // would put the run folders directly under the root.
    const char* value = std::getenv(variable);
    return value && *value ? value : configured;
}

bool Exists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// Makes each part of the path in turn, skipping empty ones: "/a//b" makes "/a/" and then "/a/b/".
// The results of mkdir are ignored because a part that exists already fails too; a folder that
// could not be made shows when a file in it is opened.
void MakeDirectories(const std::string& path) {
    std::string at;
    std::stringstream parts(path);
    std::string part;
    if (!path.empty() && path[0] == '/') at = "/";
    while (std::getline(parts, part, '/')) {
        if (part.empty()) continue;
        at += part + "/";
        mkdir(at.c_str(), 0755);
    }
}

// A directory listing that closes itself.
struct Listing {
    explicit Listing(const std::string& path) : dir(opendir(path.c_str())) {}
    ~Listing() {
        if (dir) closedir(dir);
    }
    Listing(const Listing&) = delete;
    Listing& operator=(const Listing&) = delete;
    DIR* dir;
};

void RemoveTree(const std::string& path) {
    // lstat looks at a link itself, so a symbolic link is unlinked below and not followed. A Wine
    // prefix has links that lead out of it, such as the one behind drive Z:, and following them
    // would delete files outside the tree.
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) return;
    if (S_ISDIR(st.st_mode)) {
        // The names are collected first and the listing closed before the recursion, so nothing is
        // removed while readdir walks the folder and no descriptor stays open for each level of
        // depth.
        std::vector<std::string> names;
        {
            Listing listing(path);
            while (dirent* e = listing.dir ? readdir(listing.dir) : nullptr) {
                const std::string name = e->d_name;
                if (name != "." && name != "..") names.push_back(name);
            }
        }
        for (const std::string& name : names) RemoveTree(path + "/" + name);
        rmdir(path.c_str());
    } else {
        unlink(path.c_str());
    }
}

std::string ReadWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

bool WriteWhole(const std::string& path, const std::string& bytes) {
    const size_t slash = path.find_last_of('/');
    if (slash != std::string::npos) MakeDirectories(path.substr(0, slash));
    unlink(path.c_str());  // never write through a link into the template
    std::ofstream out(path, std::ios::binary);
    out << bytes;
    return static_cast<bool>(out);
}

bool CopyFile(const std::string& from, const std::string& to) {
    std::ifstream in(from, std::ios::binary);
    std::ofstream out(to, std::ios::binary);
    if (!in || !out) return false;
    // The last read comes up short and reports failure, yet its bytes are counted by gcount and
    // must still be written: a file of 70000 bytes goes out as 65536 and then 4464.
    char buffer[65536];
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) out.write(buffer, in.gcount());
    return static_cast<bool>(out);
}


// A file that nothing writes is linked instead of copied (it costs no time or space).
bool LinkOrCopy(const std::string& from, const std::string& to) {
    // A hard link needs both paths on one file system; where that fails, the file is copied. A
    // linked file shares its contents with the template, so a write in place would change the
    // template as well.
    if (link(from.c_str(), to.c_str()) == 0) return true;
    return CopyFile(from, to);
}

// The copy of the template prefix: Wine's own libraries (most of its 700 MB) are linked,
// since nothing writes them; the registry and everything else is copied, since Wine
// rewrites its registry files in place.
void CopyPrefix(const std::string& from, const std::string& to, bool linkFiles) {
    mkdir(to.c_str(), 0755);
    Listing listing(from);
    if (!listing.dir) throw Failure("cannot read the template prefix " + from);
    while (dirent* e = readdir(listing.dir)) {
        const std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        const std::string src = from + "/" + name, dst = to + "/" + name;
        struct stat st;
        if (lstat(src.c_str(), &st) != 0) continue;
        if (S_ISLNK(st.st_mode)) {
            char target[4096];
            const ssize_t n = readlink(src.c_str(), target, sizeof target - 1);
            if (n > 0) {
                target[n] = '\0';
                // The link is made again with the same target text, so a relative target leads to
                // the new copy's own files and not back into the template.
                if (symlink(target, dst.c_str()) != 0) throw Failure("cannot link " + dst);
            }
        } else if (S_ISDIR(st.st_mode)) {
            const std::string lower = [&] {
                std::string l = name;
                for (char& c : l) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
                return l;
            }();
            const bool library = lower == "system32" || lower == "syswow64" || lower == "winsxs";
            // Once a library folder is entered, linkFiles stays true for everything below it.
            // Names are compared in lower case, so "System32" is recognised too.
            CopyPrefix(src, dst, linkFiles || library);
        } else if (S_ISREG(st.st_mode)) {
            if (!(linkFiles ? LinkOrCopy(src, dst) : CopyFile(src, dst))) throw Failure("cannot copy " + src);
            // The copy gets the source's permission bits. For a linked file this changes nothing,
            // since both names share one inode and one mode.
            chmod(dst.c_str(), st.st_mode & 07777);
        }
    }
}

std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Undoes the escapes in the probe's lines, which keep tabs and line ends out of the line format. A
// backslash before any character but t, n or r gives that character, so a doubled backslash
// becomes one and the "n" after it in "C:\\new" stays a letter. A single backslash at the very end
// is kept.
std::string Unescape(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\\' && i + 1 < s.size()) {
            const char c = s[++i];
            out += c == 't' ? '\t' : c == 'n' ? '\n' : c == 'r' ? '\r' : c;
        } else {
            out += s[i];
        }
    }
    return out;
}

// Text without hex digits gives 0, so a field missing from a probe line becomes a null handle.
std::uint64_t ParseHex(const std::string& s) { return std::strtoull(s.c_str(), nullptr, 16); }

std::string HexText(std::uint64_t v) {
    char text[32];
    std::snprintf(text, sizeof text, "%llx", static_cast<unsigned long long>(v));
    return text;
}

// "I pos id flags l t r b text"
MenuItem ParseItem(const std::string& line) {
    MenuItem item;
    // The first two characters are the line's tag, "I ".
    std::istringstream in(line.substr(2));
    in >> item.position >> item.id >> item.flags >> item.rect.left >> item.rect.top >> item.rect.right >>
        item.rect.bottom;
    std::string rest;
    std::getline(in, rest);
    // Only the one blank that separates the numbers from the text is dropped; further blanks
    // belong to the item's text and are kept.
    if (!rest.empty() && rest[0] == ' ') rest.erase(0, 1);
    item.text = Unescape(rest);
    return item;
}

// Gives the default name of the run folder. Characters other than letters, digits, "_" and "-"
// become "_", so a parameterised test such as "Views/Open" gives "Views_Open" and not a folder
// within a folder.
std::string TestName() {
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    if (!info) return "journey";
    std::string name = std::string(info->test_suite_name()) + "_" + info->name();
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '-') c = '_';
    return name;
}

// Matches a label against a menu item: "Save" matches "&Save\tCtrl+S".
bool SameLabel(const MenuItem& item, const std::string& label) {
    // The "&" marks are taken out of both sides, so a caller may write "&Save" or "Save". The
    // comparison is otherwise exact: case counts, and "Save" does not match "Save As...".
    std::string wanted;
    for (char c : label)
        if (c != '&') wanted += c;
    return item.Label() == wanted;
}

std::string ListItems(const std::vector<MenuItem>& items) {
    std::string out;
    for (const MenuItem& i : items)
        if (!i.Separator()) out += " \"" + i.text + "\"";
    return out;
}

}  // namespace

// --- Menu items ------------------------------------------------------------------------

std::string MenuItem::Label() const {
    // Without a tab, find gives npos and the whole text is used. Each "&" is dropped, a doubled
    // one entirely: "Cut && Paste" becomes "Cut  Paste" with two blanks, which still matches in
    // SameLabel because the wanted label is treated alike.
    std::string out;
    for (char c : text.substr(0, text.find('\t')))
        if (c != '&') out += c;
    return out;
}

std::string MenuItem::KeyText() const {
    const size_t tab = text.find('\t');
    if (tab == std::string::npos) return "";
    std::string key = text.substr(tab + 1);
    while (!key.empty() && key[0] == ' ') key.erase(0, 1);
    return key;
}

// A doubled "&" stands for a literal one, so both are stepped over: "A && &B" gives 'b'. The
// letter is returned in lower case, which lets ChooseMenuByKeys compare items regardless of case;
// 0 means that the item has no letter.
char MenuItem::Mnemonic() const {
    for (size_t i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != '&') continue;
        if (text[i + 1] == '&') {
            ++i;
            continue;
        }
        return static_cast<char>(std::tolower(static_cast<unsigned char>(text[i + 1])));
    }
    return 0;
}

std::string ReadFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Takes both kinds of line end, and a final line end adds no empty line: "a\r\nb\n" gives "a" and
// "b".
std::vector<std::string> SplitLines(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

std::vector<std::string> ReadFileLines(const std::string& path) {
    return SplitLines(ReadFileBytes(path));
}

// The condition is tested before the clock, so a timeout of 0 still tests it once, and it is
// tested again after the last sleep. A wait can therefore exceed timeoutMs by one poll and the
// time the condition itself takes.
bool WaitUntil(const std::function<bool()>& condition, int timeoutMs, int pollMs) {
    const long long end = NowMs() + timeoutMs;
    for (;;) {
        if (condition()) return true;
        if (NowMs() >= end) return false;
        SleepMs(pollMs);
    }
}

::testing::AssertionResult BoxNear(const Image& image, Point p, Rgb colour, int slack) {
    if (image.HasBoxNear(p, colour, 1, slack)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "no " << ToString(colour) << " point box within " << slack
                                         << " pixels of (" << p.x << "," << p.y << "); " << image.Describe(p, 3);
}

::testing::AssertionResult PointBoxNear(const Image& image, Point p, int slack) {
    if (image.HasBoxNear(p, kRed, 1, slack) || image.HasBoxNear(p, kGreen, 1, slack))
        return ::testing::AssertionSuccess();
    // Neither colour was found, so this call fails as well; it is made for its message, which
    // describes the pixels around the point.
    return BoxNear(image, p, kRed, slack);
}

Window OpenSegmentByKeys(Session& session, const std::string& name) {
    // The caption carries the name without its extension: "head.seg" gives "SCULPTURE: [Front]
    // head". A name without a dot is used whole.
    const std::string caption = "SCULPTURE: [Front] " + name.substr(0, name.rfind('.'));
    session.ChooseMenuByKeys({"File", "Open Segment..."});
    session.AnswerFileDialog("Open Segment", session.WorkFileWindows(name));
    session.WaitForWindow("MdiSculptClass", caption);
    session.SettledScreenshot();
    // A Window is a snapshot, so it is looked up again once the picture has settled; the caller
    // gets the rectangles as they are now, not those from the moment the window appeared.
    return session.WaitForWindow("MdiSculptClass", caption);
}

// Searches every window the probe lists, at any depth, and returns the first match. A caller must
// test Valid(), since a missing control is not a failure here.
Window ControlById(Session& session, const std::string& classPrefix, int id) {
    for (const Window& w : session.Windows())
        if (w.id == id && w.className.rfind(classPrefix, 0) == 0) return w;
    return Window();
}

bool ChooseTemplateByMenu(Session& session, const std::string& name) {
    session.ChooseMenuByMouse({"Windows", "Template List..."});
    const Window templates = session.WaitForDialog("Template Settings");
    session.ClickButton(templates, "&Browse...");
    session.AnswerFileDialog("Open Template", session.WorkFileWindows(name));
    session.ClickButton(templates, "&Close");
    return session.WaitForWindowGone(templates, 5000);
}

// --- View projection -------------------------------------------------------------------

ViewProjection ViewProjection::ForClient(int width, int height, bool rulers) {
    // The bounds are inclusive, hence the -1: a client of 640 x 480 with rulers runs from 5 to 639
    // across and from 5 to 479 down.
    ViewProjection v;
    v.left = v.top = rulers ? 5 : 0;
    v.right = width - 1;
    v.bottom = height - 1;
    return v;
}

ViewProjection ViewProjection::Fitted(const Window& window, float minX, float minY, float maxX, float maxY) {
    ViewProjection v = ForClient(window.client.Width(), window.client.Height(), true);
    v.FitBox(minX, minY, maxX, maxY);
    return v;
}

// View y grows upwards and pixel y downwards, so the vertical offset is subtracted. Offsets are
// cut towards the centre on both sides: with scale 10 and no pan, x = 0.27 lands 2 pixels right of
// the centre and x = -0.27 lands 2 pixels left of it.
Point ViewProjection::ToPixel(float x, float y) const {
    return Point{CenterX() + static_cast<int>(std::trunc((x + panX) * scale)),
                 CenterY() - static_cast<int>(std::trunc((y + panY) * scale * aspect))};
}

Point ViewProjection::ToScreen(const Window& window, float x, float y) const {
    const Point p = ToPixel(x, y);
    return window.ClientPoint(p.x, p.y);
}

// The inverse of ToPixel. Because ToPixel cuts fractions off, a point sent there and back can come
// out up to a pixel's worth nearer to the centre. Scale and aspect must not be 0.
void ViewProjection::ToView(Point pixel, float* x, float* y) const {
    *x = static_cast<float>(pixel.x - CenterX()) / scale - panX;
    *y = static_cast<float>(CenterY() - pixel.y) / (scale * aspect) - panY;
}

void ViewProjection::FitBox(float minX, float minY, float maxX, float maxY) {
    const float w = maxX - minX, h = (maxY - minY) * aspect;
    const float width = static_cast<float>(Width()), height = static_cast<float>(Height());
    if (w > 0 || h > 0) {
        // Compares the proportions of box and view by multiplying crosswise, so a box without
        // height causes no division by zero. A 4 x 2 box at aspect 1 in a 600 x 400 view gives
        // 1600 > 1200, so the width decides: fit is 600 / 4 = 150, and the scale about 136.4 after
        // the margin. A box that is a single point leaves the scale as it was.
        const float fit = w * height > width * h ? width / w : height / h;
        scale = std::max(fit * 0.9090909090909091f, 0.001f);
    }
    // Panning by the negated middle of the box makes x + panX and y + panY zero there, so ToPixel
    // puts the middle of the box at the centre of the view.
    panX = -(minX + maxX) / 2;
    panY = -(minY + maxY) / 2;
}

// --- Session ---------------------------------------------------------------------------

Session::Session(const Options& options) : options_(options) {
    const long long start = begin_ = NowMs();
    win64Dir_ = Setting("KX_WIN64_DIR", KX_JOURNEY_WIN64_DIR);
    const std::string templatePrefix = Setting("KX_JOURNEY_PREFIX", KX_JOURNEY_TEMPLATE);
    const std::string runs = Setting("KX_JOURNEY_RUNS", KX_JOURNEY_RUNS_DIR);
    // All requirements are tested before anything is created, so a machine that is not set up gets
    // a message naming the script to run and no half-made run folder.
    const std::string program = win64Dir_ + "/program/KX3DPro.exe";
    const std::string probe = win64Dir_ + "/testing/journey/kx_probe.exe";
    if (!Exists(program)) throw Failure("KX3DPro.exe is not built: " + program + " (scripts/build.sh win64)");
    if (!Exists(probe)) throw Failure("the journey probe is not built: " + probe + " (scripts/build.sh win64)");
    if (!Exists(templatePrefix + "/.kx-ready"))
        throw Failure("no template Wine prefix at " + templatePrefix + " (scripts/setup.sh makes it)");
    for (const char* tool : {"Xvfb", "xdotool"}) {
        // "command -v" is built into the shell and is no program of its own, so it has to be asked
        // through sh.
        if (RunCommand({"sh", "-c", std::string("command -v ") + tool}, {}, 5000).exitCode != 0)
            throw Failure(std::string(tool) + " is not installed (scripts/setup.sh installs it)");
    }

    // The folder is named after the test, and the removal below means that a new run replaces the
    // last one's results. A second session within one test needs a name in its options, or it
    // would delete the first one's folder.
    runDir_ = runs + "/" + (options_.name.empty() ? TestName() : options_.name);
    prefix_ = runDir_ + "/prefix";
    // A Wine server still running on the last run's prefix (someone looked into a failed
    // run by hand) would spin once its folder is gone.
    if (Exists(prefix_)) {
        RunCommand({"/usr/lib/wine/wineserver", "-k"}, {{"WINEPREFIX", prefix_}}, 10000);
    }
    RemoveTree(runDir_);
    MakeDirectories(runDir_);
    CopyPrefix(templatePrefix, prefix_, false);

    // The program folder mirrors the build's, so that whatever the program finds beside
    // itself or in the plug-in folder it finds here too; documents it writes into its own
    // folder stay in this run.
    const std::string kx = prefix_ + "/drive_c/kx";
    for (const std::string folder : {"program", "plugins"}) {
        MakeDirectories(kx + "/" + folder);
        Listing listing(win64Dir_ + "/" + folder);
        if (listing.dir) {
            while (dirent* e = readdir(listing.dir)) {
                const std::string name = e->d_name, lower = Lower(name);
                // Names are compared in lower case. The size test comes first because size() - 4
                // would wrap around for a shorter name and make substr throw.
                const bool take = lower == "kx3dpro.exe" ||
                                  (lower.size() > 4 && (lower.substr(lower.size() - 4) == ".gas" ||
                                                        lower.substr(lower.size() - 4) == ".dll"));
                if (take) LinkOrCopy(win64Dir_ + "/" + folder + "/" + name, kx + "/" + folder + "/" + name);
            }
        }
    }
    MakeDirectories(WorkDir());
    // Settings and files go in after the prefix copy and before any Wine process starts, so the
    // program finds them at its first start.
    if (!options_.settings.empty()) WriteSettings(options_.settings);
    for (const auto& file : options_.files) WriteWhole(WorkFile(file.first), file.second);

    guard_.reset(new Guard);
    // The X server picks a free display and writes its number to descriptor 3.
    int displayPipe[2];
    // Close-on-exec keeps both ends of the pipe out of other children; the write end is handed to
    // Start explicitly for the X server.
    if (pipe2(displayPipe, O_CLOEXEC) != 0) throw Failure("no pipe for the X server");
    const std::string screen = std::to_string(options_.width) + "x" + std::to_string(options_.height) + "x24";
    const bool started = xserver_.Start({"Xvfb", "-displayfd", "3", "-screen", "0", screen, "-nolisten", "tcp",
                                         "-noreset"},
                                        {}, runDir_ + "/xvfb.log", false, displayPipe[1]);
    // This process must give up its own write end: otherwise, if Xvfb ended without writing, read
    // would not see the end of the pipe, and the loop below would hang there, since it looks at
    // the clock between reads.
    close(displayPipe[1]);
    if (started) guard_->KillGroupOnCrash(xserver_.Pid());
    std::string display;
    const long long until = NowMs() + 15000;
    // The number may arrive in pieces, such as "9" and then "9\n" for display 99, so reading goes
    // on until the line end shows that it is complete.
    while (started && display.find('\n') == std::string::npos && NowMs() < until) {
        char buffer[32];
        const ssize_t n = read(displayPipe[0], buffer, sizeof buffer);
        if (n <= 0) break;
        display.append(buffer, static_cast<size_t>(n));
    }
    close(displayPipe[0]);
    if (display.find('\n') == std::string::npos) throw Failure("Xvfb did not start (see " + runDir_ + "/xvfb.log)");
    display.erase(display.find('\n'));

    env_["DISPLAY"] = ":" + display;
    x_.reset(new XDisplay(env_["DISPLAY"]));
    std::string xError;
    if (!x_->Open(&xError)) throw Failure(xError);
    env_["WINEPREFIX"] = prefix_;
    env_["WINEDEBUG"] = Setting("KX_JOURNEY_WINEDEBUG", "-all");
    env_["WINEDLLOVERRIDES"] = "mscoree,mshtml=";  // no installer prompts for Mono or Gecko
    // LC_ALL outweighs every other LC_ variable inherited from the shell, so the language given
    // here decides.
    if (!options_.language.empty()) env_["LANG"] = env_["LC_ALL"] = options_.language;
    // Registered once WINEPREFIX is in env_, because wineserver -k ends the server of the prefix
    // its environment names.
    guard_->RunOnCrash({"/usr/lib/wine/wineserver", "-k"}, env_);
    // One Wine server for the whole session, so a second start of the program finds it up.
    RunCommand({"/usr/lib/wine/wineserver", "-p"}, env_, 10000);
    sessionStartMs_ = NowMs() - start;
    Log("session ready on display " + env_["DISPLAY"]);
}

// The file is opened and closed for each line, so what was logged is in the file even if the
// journey dies right after. Times count from the start of the constructor.
void Session::Log(const std::string& line) {
    std::ofstream out(runDir_ + "/journey.log", std::ios::app);
    out << "[" << (NowMs() - begin_) << " ms] " << line << "\n";
}

Session::~Session() {
    Log("closing the session");
    ReleaseProgram();  // a stopped process would not take wineserver -k's end
    probe_.Kill();
    RunCommand({"/usr/lib/wine/wineserver", "-k"}, env_, 10000);
    // -k asks the server to end and -w waits until it has, so that Wine no longer writes into the
    // prefix when it is removed below.
    RunCommand({"/usr/lib/wine/wineserver", "-w"}, env_, 10000);
    for (auto& launch : launches_) launch->Kill();
    if (clipboard_) clipboard_->Kill();
    x_.reset();  // before its server goes
    xserver_.Kill();
    guard_.reset();
    // A passing journey leaves its screenshots and logs; a failing one its prefix too.
    Log("closed");
    // A Failure that is unwinding through the test has not been recorded by gtest yet, so
    // HasFailure alone would take the journey for a passing one and drop its prefix.
    if (!::testing::Test::HasFailure() && !std::uncaught_exceptions()) RemoveTree(prefix_);
}

std::string Session::WorkDir() const { return prefix_ + "/drive_c/work"; }
std::string Session::ProgramDir() const { return prefix_ + "/drive_c/kx/program"; }
std::string Session::WorkFile(const std::string& name) const { return WorkDir() + "/" + name; }
// The same file as WorkFile, in the form the program uses: "sub/a.seg" gives "C:\work\sub\a.seg".
std::string Session::WorkFileWindows(const std::string& name) const {
    std::string path = "C:\\work\\" + name;
    std::replace(path.begin(), path.end(), '/', '\\');
    return path;
}

// Wine shows the root of the Linux file system as drive Z:, so "/tmp/a" becomes "Z:\tmp\a". The
// path has to be absolute.
std::string Session::WindowsPath(const std::string& linuxPath) {
    std::string path = "Z:" + linuxPath;
    std::replace(path.begin(), path.end(), '/', '\\');
    return path;
}

void Session::CopyToWork(const std::string& linuxPath, const std::string& name) {
    if (!Exists(linuxPath)) throw Failure("no file " + linuxPath + " to copy into C:\\work");
    WriteWhole(WorkFile(name), ReadWhole(linuxPath));
}

void Session::WriteSettings(const std::string& text) { WriteWhole(prefix_ + "/drive_c/windows/KX3D.ini", text); }

std::string Session::ReadSettings() const { return ReadWhole(prefix_ + "/drive_c/windows/KX3D.ini"); }

// Does not return: callers such as WaitForWindow and OpenMenuByMouse rely on the throw. The
// screenshot and the window list are extras, each in its own try block, so that trouble in
// collecting them does not hide the original message.
void Session::Fail(const std::string& what) {
    Log("FAILED: " + what);
    std::string message = what;
    std::string shot;
    try {
        shot = "failure_" + std::to_string(++failures_);
        Screenshot(shot);
        message += "\n  screenshots: " + runDir_ + "/*" + shot + ".png and the earlier ones beside it";
    } catch (...) {
    }
    // Listing the windows may fail in turn and call Fail again. When the probe is late, AskProbe
    // has killed it by then, so the inner call skips this block and its exception is caught here.
    if (probe_.Running()) {
        try {
            message += "\n  windows:";
            for (const Window& w : Windows())
                message += "\n    " + w.className + " \"" + w.text + "\" " + std::to_string(w.rect.left) + "," +
                           std::to_string(w.rect.top) + "-" + std::to_string(w.rect.right) + "," +
                           std::to_string(w.rect.bottom);
        } catch (...) {
        }
    }
    throw Failure(message);
}

// --- Program -----------------------------------------------------------------------------

Session::ProbeReply Session::AskProbe(const std::string& command, int timeoutMs, std::vector<std::string>* lines) {
    // Cleared for every attempt, so lines of an answer that broke off do not mix with those of the
    // repeated command.
    lines->clear();
    if (!probe_.WriteLine(command)) {
        probe_.Kill();
        return ProbeReply::kEnded;
    }
    // The time limit covers the whole answer, not each line. An answer is any number of lines
    // followed by a line holding just ".".
    const long long end = NowMs() + timeoutMs;
    for (std::string line;;) {
        const long long left = end - NowMs();
        if (left <= 0 || !probe_.ReadLine(&line, static_cast<int>(left))) {
            // No line before the time was up: its output closed, so it ended.
            const bool ended = NowMs() < end - 100 || !probe_.Running();
            // The probe is killed after a late answer too: its remaining lines would otherwise be
            // read as the answer to the next command.
            probe_.Kill();
            return ended ? ProbeReply::kEnded : ProbeReply::kLate;
        }
        if (line == ".") return ProbeReply::kAnswered;
        lines->push_back(line);
    }
}

void Session::StartProbe() {
    if (probe_.Running()) return;
    const std::string exe = WindowsPath(win64Dir_ + "/testing/journey/kx_probe.exe");
    // A probe started while Wine's services are still coming up in the fresh prefix can end
    // before its first answer: it is started again, a few times, before the journey fails.
    for (int attempt = 1;; ++attempt) {
        if (!probe_.Start({"/usr/lib/wine/wine64", exe, "--desktop", "kx"}, env_, "", true))
            Fail("the probe did not start");
        // A probe started again mid-journey means the last one ended: the log shows when.
        Log("the probe started (start " + std::to_string(++probeStarts_) + ")");
        // Its first answer also tells that the hook library loaded.
        std::vector<std::string> lines;
        const ProbeReply reply = AskProbe("hello", 15000, &lines);
        for (const std::string& l : lines)
            if (l.rfind("E ", 0) == 0) Fail("the probe: " + l.substr(2));
        if (reply == ProbeReply::kAnswered) return;
        // Only a probe that ended is started again, up to three starts in all. One that is late
        // fails at once, since each further try could cost another 15 seconds.
        if (reply == ProbeReply::kLate || attempt == 3)
            Fail(std::string("the probe ") + (reply == ProbeReply::kEnded ? "ended" : "did not answer") +
                 " before its first answer (start " + std::to_string(probeStarts_) + ")");
        Log("the probe ended before its first answer; starting it again");
        SleepMs(500);
    }
}

std::vector<std::string> Session::ProbeCommand(const std::string& command, int timeoutMs) {
    std::vector<std::string> lines;
    // A probe that ends on a command (Wine can take one down while its services start) is
    // started again and asked once more; one that does not answer in time fails the journey.
    for (int attempt = 1;; ++attempt) {
        // The probe is started by the first command that needs it, and again after KillProgram. A
        // repeated command may already have taken effect before the old probe ended, so a new
        // command must bear being asked twice.
        if (!probe_.Running()) StartProbe();
        Log("probe: " + command);
        const ProbeReply reply = AskProbe(command, timeoutMs, &lines);
        if (reply == ProbeReply::kAnswered) break;
        if (reply == ProbeReply::kLate)
            Fail("the probe did not answer \"" + command + "\" within " + std::to_string(timeoutMs) + " ms");
        if (attempt == 2) Fail("the probe ended on \"" + command + "\" twice");
        Log("the probe ended on \"" + command + "\"; asking a new one");
    }
    // Lines tagged "E " are errors. The one about the missing desktop gives an empty answer
    // instead, so waits such as WaitForWindow go on polling until the program has made its
    // desktop.
    for (const std::string& line : lines) {
        if (line.rfind("E ", 0) != 0) continue;
        // The desktop appears with the program: until then the probe has nothing to say.
        if (line.find("no desktop") != std::string::npos) return {};
        Fail("the probe: " + line.substr(2));
    }
    return lines;
}

void Session::HoldFile(const std::string& windowsPath) {
    const std::vector<std::string> lines = ProbeCommand("hold " + windowsPath);
    // An empty answer is a failure as well: ProbeCommand gives one when there is no desktop yet,
    // and then nothing is held.
    if (lines.empty() || lines[0].rfind("H ", 0) != 0)
        Fail("the probe could not hold " + windowsPath + (lines.empty() ? "" : ": " + lines[0]));
    Log("held " + windowsPath);
}

void Session::ReleaseFiles() {
    ProbeCommand("release");
    Log("files released");
}

std::string Session::WineProcesses() {
    std::string names;
    // Drops the two-character tag of each line; the min keeps substr from throwing on a line
    // shorter than that.
    for (const std::string& line : ProbeCommand("procs")) names += " " + line.substr(std::min(line.size(), size_t{2}));
    return names.empty() ? " (none)" : names;
}

void Session::StartProgram(const std::vector<std::string>& arguments) {
    const long long start = NowMs();
    // The handle of an earlier run must not serve the new one. While it is 0, Sync returns at once
    // and FrameHandle searches anew.
    frame_ = 0;
    // What a later start finds left of the earlier runs (desktop, probe, Wine's services)
    // is what tells a start that goes wrong from one that is merely slow.
    const bool later = !launches_.empty();
    if (later && probe_.Running()) {
        // Only a note for the log: a probe that cannot say does not stop the start.
        try {
            Log("Wine's processes before this start:" + WineProcesses());
        } catch (const Failure&) {
            Log("Wine's processes before this start: the probe could not say");
        }
    }
    // The desktop is named "kx", the name StartProbe passes to the probe, and it is as large as
    // the X screen, so that the two must be changed together.
    std::vector<std::string> argv = {"/usr/lib/wine/wine64", "explorer",
                                     "/desktop=kx," + std::to_string(options_.width) + "x" +
                                         std::to_string(options_.height),
                                     "C:\\kx\\program\\KX3DPro.exe"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    launches_.emplace_back(new Child);
    // Started from C:\work, so whatever the program takes from its starting folder is the same
    // in every run.
    Environment env = env_;
    // Variables set by SetProgramEnvironment go into a copy that only this start uses; the probe,
    // xdotool and the Wine server keep the session's plain environment.
    for (const auto& [name, value] : programEnv_) env[name] = value;
    if (!launches_.back()->Start(argv, env, runDir_ + "/program.log", false, -1, WorkDir()))
        Fail("wine did not start");
    guard_->KillGroupOnCrash(launches_.back()->Pid());
    // The first start in a fresh prefix takes longest.
    Window frame;
    if (!WaitUntil(
            [&] {
                frame = FindWindow("MdiFrameClass");
                return frame.Valid();
            },
            60000, 50)) {
        std::string earlier, processes = " (the probe did not answer)";
        // The last entry is the start that is failing now, so it is left out of the list of
        // earlier launches.
        for (size_t i = 0; i + 1 < launches_.size(); ++i)
            earlier += launches_[i]->Running() ? " running" : " ended";
        try {
            processes = WineProcesses();
        } catch (const Failure&) {
        }
        Fail("start " + std::to_string(launches_.size()) + " of the program found no frame window within 60 s" +
             (later ? "; the earlier launches (wine explorer):" + earlier : std::string()) +
             "; Wine's processes:" + processes);
    }
    // Stored before Sync, which does nothing without a frame handle. The longer limit allows for a
    // program that is still loading, and the measured start time includes this wait.
    frame_ = frame.handle;
    Sync(30000);
    programStartMs_ = NowMs() - start;
    Log("the program is up after " + std::to_string(programStartMs_) + " ms");
}

std::uint64_t Session::FrameHandle() {
    if (!frame_) frame_ = WaitForWindow("MdiFrameClass").handle;
    return frame_;
}

// FrameHandle may answer from its stored value, so the window is looked up again: the caller gets
// its present rectangle, and a frame that was closed is noticed.
Window Session::Frame() {
    Window wanted;
    wanted.handle = FrameHandle();
    Window w = Refresh(wanted);
    if (!w.Valid()) Fail("the program's frame window has gone");
    return w;
}

// Looks at the process list and not at the frame window, which can go while the process is still
// running, for example to write its settings. After a true result frame_ is 0, so a following Sync
// returns at once; on a timeout the handle is kept.
bool Session::WaitForProgramExit(int timeoutMs) {
    const bool ended = WaitUntil(
        [&] {
            for (const std::string& line : ProbeCommand("procs"))
                if (Lower(line).find("kx3dpro.exe") != std::string::npos) return false;
            return true;
        },
        timeoutMs, 100);
    if (ended) frame_ = 0;
    return ended;
}

// Ends every Wine process in the prefix, not just the program. The probe is one of them and goes
// first; the next ProbeCommand starts another. A new persistent server is started at the end, so
// the prefix and its files are ready for another StartProgram.
void Session::KillProgram() {
    probe_.Kill();
    RunCommand({"/usr/lib/wine/wineserver", "-k"}, env_, 10000);
    RunCommand({"/usr/lib/wine/wineserver", "-w"}, env_, 10000);
    for (auto& launch : launches_) launch->Kill();
    launches_.clear();
    frame_ = 0;
    RunCommand({"/usr/lib/wine/wineserver", "-p"}, env_, 10000);
}

namespace {

// The unix pids of this prefix's KX3DPro.exe: its command line names the program and its
// environment this session's WINEPREFIX (journeys of other sessions may run beside).
std::vector<int> ProgramPids(const std::string& prefix) {
    std::vector<int> pids;
    DIR* proc = opendir("/proc");
    if (!proc) return pids;
    const std::string wanted = "WINEPREFIX=" + prefix;
    while (dirent* e = readdir(proc)) {
        if (!std::isdigit(static_cast<unsigned char>(e->d_name[0]))) continue;
        const std::string dir = std::string("/proc/") + e->d_name;
        // Any process of the machine may end while it is looked at: reading its files then
        // fails (ESRCH), which the stream reports by throwing. Such a process is no longer
        // the program.
        try {
            std::ifstream cmd(dir + "/cmdline", std::ios::binary);
            const std::string cmdline((std::istreambuf_iterator<char>(cmd)), std::istreambuf_iterator<char>());
            // The name is sought anywhere in the command line. StartProgram passes the program's
            // path to wine explorer, so that launching process can be among the pids too.
            if (cmdline.find("KX3DPro.exe") == std::string::npos) continue;
            std::ifstream env(dir + "/environ", std::ios::binary);
            std::string entry;
            // The entries of environ are separated by NUL bytes. Comparing a whole entry keeps a
            // prefix "/runs/ab" from passing for "/runs/a", as a search for part of the text
            // would.
            while (std::getline(env, entry, '\0'))
                if (entry == wanted) {
                    pids.push_back(std::atoi(e->d_name));
                    break;
                }
        } catch (const std::exception&) {
            continue;
        }
    }
    closedir(proc);
    return pids;
}

}  // namespace

void Session::HoldProgram() {
    // Only processes that were really stopped are remembered, for ReleaseProgram to continue. A
    // stopped program takes no input, so Sync cannot succeed until it is released.
    for (int pid : ProgramPids(prefix_))
        if (kill(pid, SIGSTOP) == 0) held_.push_back(pid);
    Log("held the program (" + std::to_string(held_.size()) + " processes)");
}

void Session::ReleaseProgram() {
    for (int pid : held_) kill(pid, SIGCONT);
    if (!held_.empty()) Log("released the program");
    held_.clear();
}

// --- Windows -----------------------------------------------------------------------------

namespace {

// A window as the probe tells it: "W hwnd parent owner pid tid id visible enabled style
// exstyle wl wt wr wb cl ct cr cb class<TAB>text".
Window ParseWindowLine(const std::string& line) {
    // The tab separates the fixed fields from the window text, which may hold blanks. The length
    // is tab - 2 because the substring starts after the two-character tag "W ". Handles and styles
    // are hexadecimal, the other numbers decimal.
    const size_t tab = line.find('\t');
    std::istringstream in(line.substr(2, tab == std::string::npos ? std::string::npos : tab - 2));
    Window w;
    std::string handle, parent, owner, style, exStyle;
    int visible = 0, enabled = 0;
    in >> handle >> parent >> owner >> w.pid >> w.thread >> w.id >> visible >> enabled >> style >> exStyle >>
        w.rect.left >> w.rect.top >> w.rect.right >> w.rect.bottom >> w.client.left >> w.client.top >>
        w.client.right >> w.client.bottom >> w.className;
    w.handle = ParseHex(handle);
    w.parent = ParseHex(parent);
    w.owner = ParseHex(owner);
    w.style = static_cast<std::uint32_t>(ParseHex(style));
    w.exStyle = static_cast<std::uint32_t>(ParseHex(exStyle));
    w.visible = visible != 0;
    w.enabled = enabled != 0;
    if (tab != std::string::npos) w.text = Unescape(line.substr(tab + 1));
    return w;
}

}  // namespace

std::vector<Window> Session::Windows() {
    std::vector<Window> out;
    for (const std::string& line : ProbeCommand("windows"))
        if (line.rfind("W ", 0) == 0) out.push_back(ParseWindowLine(line));
    return out;
}

Window Session::AwaitTopWindow(const std::string& classPrefix, const std::vector<std::string>& textParts,
                               int timeoutMs) {
    // The waiting is done in the probe, in a single command, where WaitForWindow polls. Tabs
    // separate the text parts, so a part may contain blanks. The answer is given 15 seconds more
    // than the probe's own wait, so that "not found" comes back as an invalid window and not as a
    // late probe.
    std::string command = "await " + std::to_string(timeoutMs) + " " + classPrefix;
    for (const std::string& part : textParts) command += "\t" + part;
    for (const std::string& line : ProbeCommand(command, timeoutMs + 15000))
        if (line.rfind("W ", 0) == 0) return ParseWindowLine(line);
    return Window{};
}

// The class needs to match only at its start and the text anywhere, so an empty textPart takes any
// text. Hidden windows are passed over, and the first match in the probe's order wins.
Window Session::FindWindow(const std::string& classPrefix, const std::string& textPart) {
    for (const Window& w : Windows())
        if (w.visible && w.className.rfind(classPrefix, 0) == 0 && w.text.find(textPart) != std::string::npos)
            return w;
    return Window{};
}

Window Session::WaitForWindow(const std::string& classPrefix, const std::string& textPart, int timeoutMs) {
    Window found;
    if (!WaitUntil(
            [&] {
                found = FindWindow(classPrefix, textPart);
                return found.Valid();
            },
            timeoutMs, 50))
        Fail("no window of class \"" + classPrefix + "\" with \"" + textPart + "\" in its text after " +
             std::to_string(timeoutMs) + " ms");
    return found;
}

// A window that is merely hidden counts as gone. A timeout gives false and does not call Fail, so
// the caller decides what it means.
bool Session::WaitForWindowGone(const Window& window, int timeoutMs) {
    return WaitUntil(
        [&] {
            const Window w = Refresh(window);
            return !w.Valid() || !w.visible;
        },
        timeoutMs, 50);
}

Window Session::Refresh(const Window& window) {
    for (const Window& w : Windows())
        if (w.handle == window.handle) return w;
    return Window{};
}

// Looks at direct children only, hidden ones included; ChildWindow searches at any depth.
Window Session::Control(const Window& parent, int id) {
    for (const Window& w : Windows())
        if (w.parent == parent.handle && w.id == id) return w;
    return Window{};
}

Window Session::ChildWindow(const Window& parent, const std::string& classPrefix, const std::string& textPart) {
    const std::vector<Window> all = Windows();
    // Climbs from the window through its parents, all within one snapshot, so the chain is
    // consistent and costs no further probe commands. A parent that is not in the list leaves next
    // at 0, which ends the climb.
    auto descends = [&](const Window& w) {
        for (std::uint64_t p = w.parent; p;) {
            if (p == parent.handle) return true;
            std::uint64_t next = 0;
            for (const Window& x : all)
                if (x.handle == p) next = x.parent;
            p = next;
        }
        return false;
    };
    for (const Window& w : all)
        if (descends(w) && w.className.rfind(classPrefix, 0) == 0 && w.text.find(textPart) != std::string::npos)
            return w;
    return Window{};
}

// Takes effect at the next StartProgram; a program already running keeps its environment. An empty
// value removes the setting made here, so the session's own value, if there is one, applies again.
void Session::SetProgramEnvironment(const std::string& name, const std::string& value) {
    if (value.empty())
        programEnv_.erase(name);
    else
        programEnv_[name] = value;
    Log("the program's next start with " + name + "=" + value);
}

Window Session::WaitForDialog(const std::string& captionPart, int timeoutMs) {
    return WaitForWindow("#32770", captionPart, timeoutMs);
}

// Asks the control for its text now, while Window::text dates from the moment the window was
// listed.
std::string Session::Text(const Window& window) {
    for (const std::string& line : ProbeCommand("text " + HexText(window.handle)))
        if (line.rfind("T", 0) == 0) return Unescape(line.size() > 2 ? line.substr(2) : "");
    return "";
}

std::vector<std::string> Session::ListRows(const Window& list) {
    std::vector<std::string> rows;
    for (const std::string& line : ProbeCommand("items " + HexText(list.handle)))
        if (line.rfind("L", 0) == 0) rows.push_back(Unescape(line.size() > 2 ? line.substr(2) : ""));
    return rows;
}

GuiState Session::State() {
    // If the probe sends no "G " line, the state comes back with its initial values.
    GuiState s;
    for (const std::string& line : ProbeCommand("state " + HexText(FrameHandle()))) {
        if (line.rfind("G ", 0) != 0) continue;
        std::istringstream in(line.substr(2));
        std::string a, f, c, m, mv, flags, fg;
        in >> a >> f >> c >> m >> mv >> flags >> fg;
        s.active = ParseHex(a);
        s.focus = ParseHex(f);
        s.capture = ParseHex(c);
        s.menuOwner = ParseHex(m);
        s.moveSize = ParseHex(mv);
        s.flags = static_cast<std::uint32_t>(ParseHex(flags));
        s.foreground = ParseHex(fg);
    }
    return s;
}

std::string Session::StatusText() {
    const std::uint64_t frame = FrameHandle();
    const std::vector<Window> all = Windows();
    for (const Window& bar : all) {
        if (bar.parent != frame) continue;
        // The text sits two levels below the frame: in the child with this id of one of the
        // frame's direct children. Both levels are looked up in one snapshot.
        for (const Window& w : all)
            if (w.parent == bar.handle && w.id == 10051) return w.text;
    }
    return "";
}

// --- Input -------------------------------------------------------------------------------

void Session::Xdotool(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {"xdotool"};
    argv.insert(argv.end(), args.begin(), args.end());
    std::string command;
    for (const std::string& a : args) command += " " + a;
    Log("xdotool" + command);
    // Arguments are passed as a list and not through a shell, so texts with blanks or quotes need
    // no escaping. A run that is not done within 10 seconds counts as failed.
    const CommandResult r = RunCommand(argv, env_, 10000);
    if (!r.finished || r.exitCode != 0) {
        Fail("xdotool" + command + " failed: " + r.output);
    }
}

void Session::MoveTo(Point p) { Xdotool({"mousemove", std::to_string(p.x), std::to_string(p.y)}); }

void Session::Click(Point p, int button) {
    Xdotool({"mousemove", std::to_string(p.x), std::to_string(p.y), "click", std::to_string(button)});
}

void Session::DoubleClick(Point p, int button) {
    // The 60 ms between the clicks are well within Windows' default double-click time of 500 ms.
    Xdotool({"mousemove", std::to_string(p.x), std::to_string(p.y), "click", "--repeat", "2", "--delay", "60",
             std::to_string(button)});
}

void Session::MouseDown(Point p, int button) {
    Xdotool({"mousemove", std::to_string(p.x), std::to_string(p.y), "mousedown", std::to_string(button)});
}

void Session::MouseUp(int button) { Xdotool({"mouseup", std::to_string(button)}); }

void Session::Drag(Point from, Point to, int button, int steps) {
    std::vector<std::string> args = {"mousemove", std::to_string(from.x), std::to_string(from.y), "mousedown",
                                     std::to_string(button)};
    // At least one step is made, so the division below is defined and the pointer reaches the end
    // point. Every step sleeps 20 ms inside one xdotool run, which Xdotool limits to 10 seconds,
    // so the count must stay well below 500.
    steps = std::max(steps, 1);
    for (int i = 1; i <= steps; ++i) {
        // Multiplying before dividing makes the last step land exactly on the end point: from 10
        // to 21 in 4 steps the pointer goes to 12, 15, 18 and 21.
        const int x = from.x + (to.x - from.x) * i / steps, y = from.y + (to.y - from.y) * i / steps;
        args.insert(args.end(), {"sleep", "0.02", "mousemove", std::to_string(x), std::to_string(y)});
    }
    args.insert(args.end(), {"sleep", "0.02", "mouseup", std::to_string(button)});
    Xdotool(args);
}

// Blanks separate strokes, and "+" joins the keys of one stroke: "End shift+Home BackSpace" is
// three strokes sent by one xdotool run.
void Session::Key(const std::string& keys) {
    std::vector<std::string> args = {"key", "--delay", "30"};
    std::istringstream in(keys);
    std::string k;
    while (in >> k) args.push_back(k);
    Xdotool(args);
}

void Session::KeyDown(const std::string& key) { Xdotool({"keydown", key}); }
void Session::KeyUp(const std::string& key) { Xdotool({"keyup", key}); }

void Session::Type(const std::string& text) { Xdotool({"type", "--delay", "20", text}); }

void Session::Paste(const std::string& text) {
    Log("paste " + text);
    const std::string file = runDir_ + "/clipboard.txt";
    {
        // The block closes the file, so its bytes are written out before xclip reads it.
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out << text;
    }
    // xclip owns the clipboard and answers whoever asks, until another owner takes it.
    if (clipboard_) clipboard_->Kill();
    clipboard_.reset(new Child);
    // With -quiet, xclip stays in the foreground, so this child remains the clipboard's owner and
    // can be killed later.
    if (!clipboard_->Start({"xclip", "-quiet", "-selection", "clipboard", "-i", file}, env_, runDir_ + "/xclip.log"))
        Fail("xclip did not start (scripts/setup.sh installs it)");
    guard_->KillGroupOnCrash(clipboard_->Pid());
    // Starting xclip does not mean that it owns the clipboard yet. Reading the text back first
    // keeps Ctrl+V from pasting what was there before.
    const bool held = WaitUntil(
        [&] {
            const CommandResult r = RunCommand({"xclip", "-o", "-selection", "clipboard"}, env_, 5000);
            return r.finished && r.exitCode == 0 && r.output == text;
        },
        10000, 50);
    if (!held) Fail("the X clipboard does not hold \"" + text + "\" (see " + runDir_ + "/xclip.log)");
    Key("ctrl+v");
}

void Session::PasteInto(const Window& box, const std::string& text) {
    std::string holds;
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (attempt > 0) SleepMs(500);
        Click(box.client.Center());
        // Selects from the end of the line to its beginning and deletes that, so each attempt
        // starts with an empty box and leaves no part of an earlier one.
        Key("End shift+Home BackSpace");
        if (attempt == 0) {
            Paste(text);
        } else {
            // The xclip started by the first attempt still offers the text, so a retry needs just
            // the keystroke.
            Key("ctrl+v");
        }
        Sync();
        holds = Text(box);
        if (holds == text) return;
        Log("the box holds \"" + holds + "\" after the paste");
    }
    Fail("the box holds \"" + holds + "\" instead of the pasted \"" + text + "\"");
}

void Session::Sync(int timeoutMs) {
    if (!frame_) return;  // no program: nothing to wait for
    const std::string frame = HexText(frame_);
    long count = -1;
    // The number of sentinels the program has taken so far must be read before a new one is sent.
    // Read afterwards, it might include the new key already, and the wait for one more would run
    // to its timeout.
    for (const std::string& line : ProbeCommand("sentinels " + frame)) {
        if (line.rfind("C ", 0) == 0) count = std::atol(line.c_str() + 2);
        if (line.rfind("X ", 0) == 0) return;  // the program closed its frame: it has ended
    }
    if (count < 0) Fail("the probe could not hook the program's window thread");
    // The sentinel is the journey's own and follows the input already sent: it goes on the
    // session's connection at once, without a process of its own.
    Log("key Pause");
    if (!x_->Chord("Pause", 30)) Fail("key Pause: the X server refused it");
    // Input is taken in order, so once the count has gone up by one, everything sent before the
    // Pause key has been taken too: with a count of 7, the probe waits for 8. It gets 5 seconds
    // beyond its own limit to answer.
    for (const std::string& line :
         ProbeCommand("sync " + frame + " " + std::to_string(count + 1) + " " + std::to_string(timeoutMs),
                      timeoutMs + 5000)) {
        if (line.rfind("Y ", 0) == 0 || line.rfind("X ", 0) == 0) return;
    }
    Fail("the program did not take the input sent to it within " + std::to_string(timeoutMs) + " ms");
}

// --- Menus -------------------------------------------------------------------------------

std::vector<MenuItem> Session::MenuBar() { return Menu(""); }

std::vector<MenuItem> Session::Menu(const std::string& path) {
    std::vector<MenuItem> items;
    // An empty path asks for the menu bar itself, which is how MenuBar uses this.
    for (const std::string& line : ProbeCommand("menu " + HexText(FrameHandle()) + (path.empty() ? "" : " " + path)))
        if (line.rfind("I ", 0) == 0) items.push_back(ParseItem(line));
    return items;
}

std::vector<PopupMenu> Session::OpenPopups() {
    std::vector<PopupMenu> popups;
    for (const std::string& line : ProbeCommand("popups " + HexText(FrameHandle()))) {
        // A "P " line begins a popup, and the "I " lines after it are that popup's items.
        if (line.rfind("P ", 0) == 0) {
            PopupMenu p;
            std::istringstream in(line.substr(2));
            std::string handle;
            in >> handle >> p.rect.left >> p.rect.top >> p.rect.right >> p.rect.bottom;
            p.handle = ParseHex(handle);
            popups.push_back(p);
        } else if (line.rfind("I ", 0) == 0 && !popups.empty()) {
            popups.back().items.push_back(ParseItem(line));
        }
    }
    return popups;
}

PopupMenu Session::OpenMenuByMouse(const std::string& label) {
    const std::vector<MenuItem> bar = MenuBar();
    auto item = std::find_if(bar.begin(), bar.end(), [&](const MenuItem& i) { return SameLabel(i, label); });
    if (item == bar.end()) Fail("the menu bar has no \"" + label + "\":" + ListItems(bar));
    PopupMenu popup;
    const auto opened = [&] {
        const std::vector<PopupMenu> open = OpenPopups();
        // A popup counts as open once its first item has a width; before that there is no
        // rectangle to click.
        if (open.empty() || open.back().items.empty() || open.back().items[0].rect.Width() <= 0) return false;
        popup = open.back();
        return true;
    };
    // A click that lands while Wine is still leaving an earlier menu only ends that menu
    // mode, so a menu that has not opened is clicked again once the bar is idle.
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (attempt > 0 && !WaitUntil([&] { return !State().InMenu(); }, 2000, 50)) Key("Escape Escape");
        Click(item->rect.Center());
        if (WaitUntil(opened, attempt < 2 ? 2000 : 5000, 30)) return popup;
    }
    Fail("the \"" + label + "\" menu did not open");
}

void Session::ChooseMenuByMouse(const std::vector<std::string>& labels) {
    if (labels.empty()) return;
    PopupMenu popup = OpenMenuByMouse(labels[0]);
    for (size_t level = 1; level < labels.size(); ++level) {
        auto item = std::find_if(popup.items.begin(), popup.items.end(),
                                 [&](const MenuItem& i) { return SameLabel(i, labels[level]); });
        if (item == popup.items.end()) {
            // The menu is closed before Fail, which throws: a menu left open would take the keys
            // and clicks that follow.
            Key("Escape Escape");
            Fail("the \"" + labels[level - 1] + "\" menu has no \"" + labels[level] + "\":" + ListItems(popup.items));
        }
        if (item->Grayed()) {
            Key("Escape Escape");
            Fail("\"" + labels[level] + "\" is grayed");
        }
        // Must be read before the click, as the submenu is recognised by not being in this list.
        const std::vector<PopupMenu> before = OpenPopups();
        Click(item->rect.Center());
        if (level + 1 < labels.size()) {
            // The submenu is the popup that was not open before the click: the probe lists
            // popups in no particular order, so the last one may be the parent.
            if (!WaitUntil(
                    [&] {
                        for (const PopupMenu& open : OpenPopups()) {
                            const bool old = std::any_of(before.begin(), before.end(),
                                                         [&](const PopupMenu& b) { return b.handle == open.handle; });
                            if (old || open.items.empty() || open.items[0].rect.Width() <= 0) continue;
                            popup = open;
                            return true;
                        }
                        return false;
                    },
                    5000, 30))
                Fail("the \"" + labels[level] + "\" submenu did not open");
        }
    }
    Sync();
}

void Session::ChooseMenuByKeys(const std::vector<std::string>& labels) {
    if (labels.empty()) return;
    std::vector<MenuItem> items = MenuBar();
    std::string keys;
    for (size_t level = 0; level < labels.size(); ++level) {
        auto item = std::find_if(items.begin(), items.end(), [&](const MenuItem& i) { return SameLabel(i, labels[level]); });
        if (item == items.end()) {
            if (level > 0) Key("Escape Escape");
            Fail("no \"" + labels[level] + "\" in" + ListItems(items));
        }
        const char letter = item->Mnemonic();
        if (!letter) Fail("\"" + item->text + "\" has no '&' letter");
        // With a letter used twice in one menu, Windows moves between the items and chooses
        // neither, so this is reported as a failure instead of waiting for a menu that will not
        // open.
        for (const MenuItem& other : items) {
            if (other.position != item->position && other.Mnemonic() == letter) {
                if (level > 0) Key("Escape Escape");
                Fail("\"" + item->text + "\" and \"" + other.text + "\" share the letter '" + std::string(1, letter) +
                     "' in one menu, so the key cannot choose between them");
            }
        }
        // Alt opens a menu from the bar; inside an open menu the bare letter chooses.
        if (level == 0) {
            Key(std::string("alt+") + letter);
        } else {
            Key(std::string(1, letter));
        }
        if (level + 1 < labels.size()) {
            // After the first key one popup must be open, after the second two. Without this
            // count, the parent menu, which is still open, would satisfy the wait before its
            // submenu appears.
            const size_t depth = level + 1;
            std::vector<PopupMenu> open;
            if (!WaitUntil(
                    [&] {
                        open = OpenPopups();
                        return open.size() >= depth && !open.back().items.empty();
                    },
                    5000, 30))
                Fail("the \"" + labels[level] + "\" menu did not open");
            items = open.back().items;
        }
    }
    Sync();
}

// --- Dialogs -----------------------------------------------------------------------------

void Session::AnswerFileDialog(const std::string& captionPart, const std::string& fileName) {
    const Window dialog = WaitForDialog(captionPart);
    // The file name box: control 1152 in the classic dialogs, else the first edit box.
    Window box = Control(dialog, 1152);
    if (!box.Valid()) box = ChildWindow(dialog, "Edit");
    if (!box.Valid()) Fail("the \"" + captionPart + "\" dialog has no file name box");
    // xdotool cannot type a name outside ASCII into the program: it is pasted.
    if (std::any_of(fileName.begin(), fileName.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; })) {
        PasteInto(box, fileName);
    } else {
        Click(box.client.Center());
        Key("End shift+Home BackSpace");
        Type(fileName);
        // The keys must have been taken before the box is read back. The comparison comes before
        // Return, so a lost key shows as a wrong name here and not as the wrong file opened.
        Sync();
        if (Text(box) != fileName)
            Fail("the file name box holds \"" + Text(box) + "\" instead of \"" + fileName + "\"");
    }
    Key("Return");
    if (!WaitForWindowGone(dialog, 10000)) Fail("the \"" + captionPart + "\" dialog stayed open after Return");
    Sync();
}

void Session::ClickButton(const Window& dialog, const std::string& label) {
    std::string wanted;
    for (char c : label)
        if (c != '&') wanted += c;
    for (const Window& w : Windows()) {
        // Only direct children of the dialog are considered. The class is compared in lower case,
        // and "&" is ignored on both sides, so "Make Default" also finds "Make &Default".
        if (w.parent != dialog.handle || Lower(w.className) != "button") continue;
        std::string text;
        for (char c : w.text)
            if (c != '&') text += c;
        if (text == wanted) {
            Click(w.client.Center());
            Sync();
            return;
        }
    }
    Fail("no button \"" + label + "\" in the dialog \"" + dialog.text + "\"");
}

// --- Screen ------------------------------------------------------------------------------

Image Session::Screenshot(const std::string& name) {
    Log("screenshot " + name);
    Image image;
    std::string error;
    // Throws directly, because Fail takes a screenshot itself and would come straight back here.
    if (!x_->Capture(&image, &error)) throw Failure("no screenshot: " + error);
    if (!name.empty()) {
        char number[16];
        // SettledScreenshot uses the same counter, so the files of a run sort in the order they
        // were taken: "01_", "02_" and so on. Pictures without a name are not saved and use up no
        // number.
        std::snprintf(number, sizeof number, "%02d_", ++shots_);
        image.SavePng(runDir_ + "/" + number + name + ".png");
    }
    return image;
}

constexpr int kSettleMs = 200;

Image Session::SettledScreenshot(const std::string& name) {
    Sync();
    Image last = Screenshot();
    // A screen that keeps changing is no failure: after 3 seconds the latest picture is returned
    // as it is.
    const long long end = NowMs() + 3000;
    while (NowMs() < end) {
        // A view traced or drawn in steps may pause between them: two pictures this far
        // apart that agree are taken as the program's last.
        SleepMs(kSettleMs);
        Image next = Screenshot();
        if (next == last) break;
        last = std::move(next);
    }
    if (!name.empty()) {
        char number[16];
        std::snprintf(number, sizeof number, "%02d_", ++shots_);
        last.SavePng(runDir_ + "/" + number + name + ".png");
    }
    return last;
}

}  // namespace journey
