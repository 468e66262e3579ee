#include "imaging/win32/movie_window.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "foundation/util/code_page.h"
#include "foundation/util/memory_pool.h"
#include "foundation/windows/app_handles.h"
#include "foundation/windows/resource_text.h"
#include "foundation/windows/window_procs.h"
#include "imaging/win32/movie_playback.h"
#include "imaging/win32/movie_player.h"
#include "imaging/win32/movie_reader.h"
#include "resources/resource_ids.h"

namespace {

constexpr int kMsgPlay = 13577;            // "Play"
constexpr int kMsgStop = 13578;            // "Stop"
constexpr int kMsgPlaying = 13579;         // "playing"
constexpr int kMsgStopped = 13580;         // "stopped"
constexpr int kMsgSoundNotPlayed = 13581;  // "This movie's sound is not played: ..."
constexpr int kMsgMenuItem = 13582;        // "Movie [ %s ]"
constexpr int kMsgWindowsMenu = 13585;     // "&Windows"

constexpr UINT_PTR kTickTimer = kMovieTickTimer;
// Posted to itself: a file that left the movie is said (outside the message that found it), a
// movie let go of during a render is opened again once it was written, and its reader read what
// it asked for.
constexpr UINT kSayMessage = WM_APP + 1;
constexpr UINT kTakeBackMessage = WM_APP + 2;
constexpr UINT kReadMessage = WM_APP + 3;
constexpr int kMostListed = CMD_MOVIE_WINDOW_LAST - CMD_MOVIE_WINDOW_FIRST + 1;

// The layout of the client area: the picture on top, under it the buttons, the slider and the
// frame shown, and under those the line about the sound.
constexpr int kGap = 6, kButtonWidth = 72, kBarHeight = 24, kPositionWidth = 120, kNoteHeight = 18,
              kLeastSliderWidth = 120;
constexpr int kLeastWidth = 4 * kGap + 2 * kButtonWidth + kLeastSliderWidth + kPositionWidth + kGap;

// A movie window. Its frames are read by its reader on a thread of its own (a compressed
// frame's worker may take seconds to answer, or never: the window waits for none), and shown as
// each read comes back. The window stands on the screen once its movie's first open was read.
struct Player {
    HWND hwnd = nullptr, play = nullptr, stop = nullptr, slider = nullptr, position = nullptr, note = nullptr;
    std::string file;  // the movie's first file, as asked for
    MoviePlayback movie;  // the movie as last read, with the frame shown, and its playing
    std::unique_ptr<MovieReader> reader;  // ended and joined as the window goes
    RECT picture{};  // the picture's part of the client area
    bool shown = false;  // its movie was opened: the window stands, listed in the Windows menu
    bool letGo = false, playOnReturn = false;
    bool playWhenOpened = true;  // what the open asked for does once read
    bool ended = false;  // no file of its movie reads any more: it closes once that was said
    long wanted = 0;  // the position last asked for: the keys go on from it
    std::vector<MovieFileRefused> toSay;
    std::string caption;
};

std::vector<Player*> players;
int letGoDepth = 0;

Player* PlayerOf(HWND hwnd) {
    return hwnd ? reinterpret_cast<Player*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA)) : nullptr;
}

// The last name of a path, on whole characters.
std::string LastName(const std::string& path) {
    const char* last = LastSeparator(path.c_str(), true);
    return last ? std::string(last + 1) : path;
}

HFONT ControlFont() {
    HFONT font = GetDialogFont();
    return font ? font : static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
}

void UpdateCaption(Player* p) {
    // (A window whose last file left it keeps the caption it had until it closes.)
    if (!p->movie.IsOpen()) return;
    const long at = std::max(p->movie.Position(), 0L);
    const std::string caption = LastName(p->movie.FileAt(at)) + " (" +
                                ResourceText(p->movie.Playing() && !p->letGo ? kMsgPlaying : kMsgStopped) +
                                ")";
    if (caption == p->caption) return;
    p->caption = caption;
    SetWindowTextA(p->hwnd, caption.c_str());
}

void UpdateSlider(Player* p) {
    SCROLLINFO info{};
    info.cbSize = sizeof info;
    info.fMask = SIF_RANGE | SIF_POS | SIF_PAGE | SIF_DISABLENOSCROLL;
    info.nMin = 0;
    info.nMax = static_cast<int>(std::max(p->movie.Frames() - 1, 0L));
    info.nPage = 0;
    info.nPos = static_cast<int>(std::max(p->movie.Position(), 0L));
    SetScrollInfo(p->slider, SB_CTL, &info, TRUE);
}

// The window shows the position now shown: slider, frame number, caption, picture.
void Shown(Player* p) {
    UpdateSlider(p);
    char text[64];
    std::snprintf(text, sizeof text, "%ld / %ld", std::max(p->movie.Position(), 0L) + 1, p->movie.Frames());
    SetWindowTextA(p->position, text);
    UpdateCaption(p);
    InvalidateRect(p->hwnd, &p->picture, FALSE);
}

void PaintPicture(Player* p, HDC dc) {
    const RECT at = p->movie.Fitted(p->picture);
    // Around a picture smaller than its part of the window: black, as a player's screen.
    HBRUSH black = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    const RECT& r = p->picture;
    const RECT band[4] = {{r.left, r.top, r.right, at.top},
                          {r.left, at.bottom, r.right, r.bottom},
                          {r.left, at.top, at.left, at.bottom},
                          {at.right, at.top, r.right, at.bottom}};
    for (const RECT& b : band)
        if (b.right > b.left && b.bottom > b.top) FillRect(dc, &b, black);
    p->movie.Draw(dc, at.left, at.top, at.right - at.left, at.bottom - at.top);
}

// Sizes the window to its movie (the picture at its own size where the screen holds it, else
// smaller keeping its shape), places its controls, and, where `centre`, puts it in the middle
// of the screen.
void Layout(Player* p, bool centre) {
    const DWORD style = static_cast<DWORD>(GetWindowLongPtrA(p->hwnd, GWL_STYLE));
    const DWORD exStyle = static_cast<DWORD>(GetWindowLongPtrA(p->hwnd, GWL_EXSTYLE));
    RECT chrome{0, 0, 0, 0};
    AdjustWindowRectEx(&chrome, style, FALSE, exStyle);
    const int chromeWidth = chrome.right - chrome.left, chromeHeight = chrome.bottom - chrome.top;
    const bool sound = p->movie.HasSound();
    const int below = kGap + kBarHeight + kGap + (sound ? kNoteHeight + kGap : 0);
    const int screenWidth = GetSystemMetrics(SM_CXFULLSCREEN),
              screenHeight = GetSystemMetrics(SM_CYFULLSCREEN);
    const RECT most{0, 0, std::max(64, screenWidth - chromeWidth),
                    std::max(48, screenHeight - chromeHeight - below)};
    const RECT fitted = p->movie.Fitted(most);
    const int pictureWidth = fitted.right - fitted.left, pictureHeight = fitted.bottom - fitted.top;
    const int width = std::max(pictureWidth, kLeastWidth);
    p->picture = RECT{0, 0, width, pictureHeight};
    int x = kGap;
    const int y = pictureHeight + kGap;
    MoveWindow(p->play, x, y, kButtonWidth, kBarHeight, TRUE);
    x += kButtonWidth + kGap;
    MoveWindow(p->stop, x, y, kButtonWidth, kBarHeight, TRUE);
    x += kButtonWidth + kGap;
    const int sliderWidth = width - x - kGap - kPositionWidth - kGap;
    MoveWindow(p->slider, x, y + 2, sliderWidth, kBarHeight - 4, TRUE);
    MoveWindow(p->position, width - kGap - kPositionWidth, y + 4, kPositionWidth, kBarHeight - 6, TRUE);
    MoveWindow(p->note, kGap, y + kBarHeight + kGap, width - 2 * kGap, kNoteHeight, TRUE);
    ShowWindow(p->note, sound ? SW_SHOWNA : SW_HIDE);
    const int outerWidth = width + chromeWidth, outerHeight = pictureHeight + below + chromeHeight;
    UINT flags = SWP_NOZORDER | SWP_NOACTIVATE;
    int left = 0, top = 0;
    if (centre) {
        left = std::max(0, (screenWidth - outerWidth) / 2);
        top = std::max(0, (screenHeight - outerHeight) / 2);
    } else {
        flags |= SWP_NOMOVE;
    }
    SetWindowPos(p->hwnd, nullptr, left, top, outerWidth, outerHeight, flags);
    InvalidateRect(p->hwnd, nullptr, TRUE);
}

// While its movie is written the window's Play, Stop and slider are grayed (they would do
// nothing: it reads nothing then); they come back once it takes its movie again.
void LetGo(Player* p, bool letGo) {
    p->letGo = letGo;
    for (HWND control : {p->play, p->stop, p->slider})
        if (control) EnableWindow(control, letGo ? FALSE : TRUE);
}

void Halt(Player* p) {
    p->movie.Halt();
    KillTimer(p->hwnd, kTickTimer);
    UpdateCaption(p);
}

void Play(Player* p) {
    if (p->letGo || p->ended || !p->movie.IsOpen()) return;
    p->movie.Start(PlaybackNow(), p->wanted);
    if (!SetTimer(p->hwnd, kTickTimer, p->movie.LookMilliseconds(), nullptr)) p->movie.Halt();
    UpdateCaption(p);
}

// Asks the reader for the frame at `position`; it is shown when read.
void Ask(Player* p, long position) {
    p->wanted = position;
    if (p->reader) p->reader->Show(position);
}

// Asks the reader for the movie opened again as its files now stand, shown from `position` and
// playing where `play`.
void AskOpen(Player* p, long position, bool play) {
    p->playWhenOpened = play;
    p->wanted = position;
    if (p->reader) p->reader->Open(p->file, position);
}

void Tick(Player* p) {
    if (p->letGo || !p->movie.Playing()) return;
    const long due = p->movie.Due(PlaybackNow());
    if (due != p->wanted) Ask(p, due);
}

// Moves to `position` as the user asked: a playing movie plays on from there.
void Seek(Player* p, long position) {
    if (p->letGo || p->ended || !p->movie.IsOpen()) return;
    position = std::min(std::max(position, 0L), std::max(p->movie.Frames() - 1, 0L));
    Ask(p, position);
    if (p->movie.Playing()) p->movie.Start(PlaybackNow(), position);
}

void OnScroll(Player* p, int code, int thumb) {
    const long at = std::max(p->wanted, 0L), last = std::max(p->movie.Frames() - 1, 0L);
    const long page = std::max(1L, p->movie.Frames() / 10);
    switch (code) {
        case SB_LINELEFT:
            Seek(p, at - 1);
            break;
        case SB_LINERIGHT:
            Seek(p, at + 1);
            break;
        case SB_PAGELEFT:
            Seek(p, at - page);
            break;
        case SB_PAGERIGHT:
            Seek(p, at + page);
            break;
        case SB_LEFT:
            Seek(p, 0);
            break;
        case SB_RIGHT:
            Seek(p, last);
            break;
        case SB_THUMBTRACK:
        case SB_THUMBPOSITION: {
            // The message carries 16 bits of the place; a longer movie's is asked of the slider.
            SCROLLINFO info{};
            info.cbSize = sizeof info;
            info.fMask = SIF_TRACKPOS;
            if (last <= 0xFFFF)
                Seek(p, thumb);
            else if (GetScrollInfo(p->slider, SB_CTL, &info))
                Seek(p, info.nTrackPos);
            break;
        }
        case SB_ENDSCROLL:
            // The keys come back to the window.
            SetFocus(p->hwnd);
            break;
        default:
            break;
    }
}

bool OnKey(Player* p, WPARAM key) {
    const long at = std::max(p->wanted, 0L), last = std::max(p->movie.Frames() - 1, 0L);
    switch (key) {
        case VK_SPACE:
            if (p->movie.Playing())
                Halt(p);
            else
                Play(p);
            return true;
        case VK_LEFT:
        case VK_RIGHT:
            Halt(p);
            Seek(p, key == VK_LEFT ? at - 1 : at + 1);
            return true;
        case VK_HOME:
            Seek(p, 0);
            return true;
        case VK_END:
            Seek(p, last);
            return true;
        default:
            return false;
    }
}

void Close(Player* p);

// Each file that left the movie is said once the message that found it is over.
void SayLater(Player* p, std::vector<MovieFileRefused>&& leftOut) {
    if (leftOut.empty()) return;
    p->toSay.insert(p->toSay.end(), leftOut.begin(), leftOut.end());
    PostMessageA(p->hwnd, kSayMessage, 0, 0);
}

// The movie opened (read by the reader): the window takes it, at its size where that changed (in
// the middle of the screen the first time, when the window first stands), and plays or holds it
// as the open asked. One that cannot be shown closes the window, and why is said.
void TakeOpened(Player* p, MovieReader::Read&& read) {
    const HWND hwnd = p->hwnd;
    if (read.why != FrameRefusal::kNone) {
        // (The window goes first, asking for no memory on the way.)
        const std::string file = std::move(p->file);
        const HWND owner = GetWindow(hwnd, GW_OWNER);
        const std::vector<MovieFileRefused> leftOut = std::move(read.leftOut);
        Close(p);
        for (const MovieFileRefused& f : leftOut) SayMovieNotShown(f.first, f.second, owner);
        SayMovieNotShown(file, read.why, owner);
        return;
    }
    const bool first = !p->shown;
    const bool sameSize = read.movie.Width() == p->movie.Width() && read.movie.Height() == p->movie.Height() &&
                          read.movie.HasSound() == p->movie.HasSound();
    p->movie = std::move(read.movie);
    p->ended = false;
    p->wanted = std::max(p->movie.Position(), 0L);
    if (first || !sameSize) Layout(p, first);
    try {
        if (p->playWhenOpened)
            Play(p);
        else
            Halt(p);
        Shown(p);
    } catch (...) {
        // (Memory refused for its caption: a window never seen goes, none stands half made.)
        if (first) Close(p);
        throw;
    }
    if (first) {
        p->shown = true;
        ShowWindow(hwnd, SW_SHOW);
        UpdateWindow(hwnd);
        if (HWND owner = GetWindow(hwnd, GW_OWNER)) ListMovieWindowsInMenu(GetMenu(owner));
    }
    SayLater(p, std::move(read.leftOut));
}

// A frame read (or why not). A file that no longer reads leaves the movie and is said; with none
// left the window says why and closes.
void ShowRead(Player* p, MovieReader::Read&& read) {
    std::vector<MovieFileRefused> leftOut = std::move(read.leftOut);
    if (read.movie.IsOpen())
        p->movie.TakeShown(read.movie);
    else
        p->ended = true;  // (its last picture stays until it closes)
    if (read.why != FrameRefusal::kNone && leftOut.empty()) leftOut.emplace_back(p->movie.FileAt(p->wanted), read.why);
    // No later request under way: the keys go on from the frame shown (a file left out moved it).
    if (!p->reader->Busy() && p->movie.Position() >= 0) p->wanted = p->movie.Position();
    if (!leftOut.empty() && p->movie.Playing()) {
        // The positions after it moved: the clock starts again from the one shown.
        p->movie.Start(PlaybackNow(), p->wanted);
    }
    if (read.why != FrameRefusal::kNone || p->ended) Halt(p);
    if (p->movie.IsOpen()) Shown(p);
    if (p->ended && leftOut.empty()) leftOut.emplace_back(p->file, FrameRefusal::kUnreadable);
    SayLater(p, std::move(leftOut));
}

void TakeShown(Player* p, MovieReader::Read&& read) {
    try {
        ShowRead(p, std::move(read));
    } catch (...) {
        // (Memory refused on the way: a window with nothing left to show still goes.)
        if (p->ended) Close(p);
        throw;
    }
}

// What the reader read, taken and shown. A read that threw (memory refused) is thrown again here.
void TakeRead(Player* p) {
    MovieReader::Read read;
    if (!p->reader || !p->reader->Take(&read)) return;
    if (read.thrown) {
        // (Memory refused to the read: a window never seen goes; one seen keeps its picture.)
        if (!p->shown) Close(p);
        std::rethrow_exception(read.thrown);
    }
    // (A window that let its movie go opens it again once written; one whose movie ended closes
    // once that was said, and shows nothing more.)
    if (p->letGo || (p->ended && !read.opened)) return;
    if (read.opened)
        TakeOpened(p, std::move(read));
    else
        TakeShown(p, std::move(read));
}

// Raises the window over its owner without activating it: to the very top and back among the
// other windows, so Wine's desktop restacks it on the screen too.
void RaiseMovieWindow(HWND hwnd) {
    SetWindowPos(hwnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    SetWindowPos(hwnd, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

// Says each file that left the movie; a window left with no movie closes.
void SayLeftOut(HWND hwnd) {
    Player* p = PlayerOf(hwnd);
    if (!p) return;
    std::vector<MovieFileRefused> said;
    said.swap(p->toSay);
    const HWND owner = GetWindow(hwnd, GW_OWNER);
    for (const MovieFileRefused& file : said) {
        SayMovieNotShown(file.first, file.second, owner);
        // (The window may have gone while the box was up: the frame closed.)
        if (!IsWindow(hwnd)) return;
    }
    p = PlayerOf(hwnd);
    if (p && (p->ended || !p->movie.IsOpen()) && p->shown) Close(p);
}

void Close(Player* p) {
    // The keys go back to the frame and its document window, as after any window that closed,
    // not to the next window the system finds (a floating panel).
    const HWND owner = GetWindow(p->hwnd, GW_OWNER);
    if (owner && GetActiveWindow() == p->hwnd) SetActiveWindow(owner);
    DestroyWindow(p->hwnd);
}

LRESULT PlayerMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    Player* p = PlayerOf(hwnd);
    if (!p) return DefWindowProcA(hwnd, message, wParam, lParam);
    switch (message) {
        case WM_PAINT: {
            PAINTSTRUCT paint;
            if (HDC dc = BeginPaint(hwnd, &paint)) {
                PaintPicture(p, dc);
                EndPaint(hwnd, &paint);
            }
            return 0;
        }
        case WM_PRINTCLIENT:
            PaintPicture(p, reinterpret_cast<HDC>(wParam));
            return 0;
        case WM_ERASEBKGND: {
            // The picture's part is painted whole: only the rest is erased.
            HDC dc = reinterpret_cast<HDC>(wParam);
            RECT client;
            GetClientRect(hwnd, &client);
            const RECT rest{client.left, p->picture.bottom, client.right, client.bottom};
            FillRect(dc, &rest, GetSysColorBrush(COLOR_BTNFACE));
            return 1;
        }
        case WM_CTLCOLORSTATIC:
            SetBkColor(reinterpret_cast<HDC>(wParam), GetSysColor(COLOR_BTNFACE));
            SetTextColor(reinterpret_cast<HDC>(wParam), GetSysColor(COLOR_BTNTEXT));
            return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
        case WM_TIMER:
            if (wParam == kTickTimer) Tick(p);
            return 0;
        case WM_COMMAND:
            if (HIWORD(wParam) == BN_CLICKED && LOWORD(wParam) == kMoviePlayButton) {
                Play(p);
            } else if (HIWORD(wParam) == BN_CLICKED && LOWORD(wParam) == kMovieStopButton) {
                Halt(p);
            } else {
                break;
            }
            // The keys stay with the window, not the button.
            if (GetFocus() != hwnd && GetActiveWindow() == hwnd) SetFocus(hwnd);
            return 0;
        case WM_HSCROLL:
            if (reinterpret_cast<HWND>(lParam) == p->slider) OnScroll(p, LOWORD(wParam), HIWORD(wParam));
            return 0;
        case WM_KEYDOWN:
            if (OnKey(p, wParam)) return 0;
            break;
        case kSayMessage:
            SayLeftOut(hwnd);
            return 0;
        case kReadMessage:
            TakeRead(p);
            return 0;
        case kTakeBackMessage:
            if (p->letGo && letGoDepth == 0) {
                LetGo(p, false);
                AskOpen(p, p->shown ? std::max(p->movie.Position(), 0L) : 0, p->playOnReturn);
                // The render window that went activated the frame, which Wine's desktop then
                // shows over the windows it owns: this one comes back over it.
                if (p->shown) RaiseMovieWindow(hwnd);
            }
            return 0;
        case WM_CLOSE:
            Close(p);
            return 0;
        case WM_DESTROY: {
            KillTimer(hwnd, kTickTimer);
            // The read under way is given up, and the reader's thread joined.
            p->reader.reset();
            players.erase(std::remove(players.begin(), players.end(), p), players.end());
            const HWND owner = GetWindow(hwnd, GW_OWNER);
            if (owner) ListMovieWindowsInMenu(GetMenu(owner));
            return 0;
        }
        case WM_NCDESTROY:
            SetWindowLongPtrA(hwnd, GWLP_USERDATA, 0);
            delete p;
            return DefWindowProcA(hwnd, message, wParam, lParam);
        default:
            break;
    }
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

LRESULT CALLBACK PlayerProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    return AnswerWithinMemory([&] { return PlayerMessage(hwnd, message, wParam, lParam); });
}

bool RegisterPlayerClass() {
    static bool registered = false;
    if (registered) return true;
    WNDCLASSEXA c{};
    c.cbSize = sizeof c;
    c.lpfnWndProc = PlayerProc;
    c.hInstance = GetModuleHandleA(nullptr);
    c.hCursor = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
    c.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
    c.lpszClassName = kMovieWindowClass;
    registered = RegisterClassExA(&c) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
    return registered;
}

HWND Control(HWND parent, const char* kind, const std::string& text, DWORD style, int id) {
    HWND control = CreateWindowExA(0, kind, text.c_str(), WS_CHILD | WS_VISIBLE | style, 0, 0, 10, 10, parent,
                                   reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                                   GetModuleHandleA(nullptr), nullptr);
    if (control) SendMessageA(control, WM_SETFONT, reinterpret_cast<WPARAM>(ControlFont()), FALSE);
    return control;
}

// A window for the movie, owned by `parent`, its reader asked to open it: it stands on the screen
// and plays once the movie was read, or closes and says why not. Null where it could not be made.
HWND OpenPlayer(const std::string& fileName, HWND parent) {
    if (!RegisterPlayerClass()) return nullptr;
    // What asks for memory comes first: once the window stands, nothing refused can leave it half
    // made.
    players.reserve(players.size() + 1);
    const std::string playText = ResourceText(kMsgPlay), stopText = ResourceText(kMsgStop),
                      noteText = ResourceText(kMsgSoundNotPlayed);
    auto* p = new (std::nothrow) Player;
    if (!p) return nullptr;
    try {
        p->file = fileName;
    } catch (...) {
        delete p;
        throw;
    }
    // (Not visible until its movie was read.)
    const DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
    HWND hwnd = CreateWindowExA(0, kMovieWindowClass, "", style, 0, 0, 100, 100, parent, nullptr,
                                GetModuleHandleA(nullptr), nullptr);
    if (!hwnd) {
        delete p;
        return nullptr;
    }
    p->hwnd = hwnd;
    SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(p));
    players.push_back(p);  // (room reserved above)
    p->play = Control(hwnd, "BUTTON", playText, BS_PUSHBUTTON, kMoviePlayButton);
    p->stop = Control(hwnd, "BUTTON", stopText, BS_PUSHBUTTON, kMovieStopButton);
    p->slider = Control(hwnd, "SCROLLBAR", "", SBS_HORZ, kMovieSlider);
    p->position = Control(hwnd, "STATIC", "", SS_RIGHT, kMoviePosition);
    p->note = Control(hwnd, "STATIC", noteText, SS_LEFT, kMovieSoundNote);
    if (!p->play || !p->stop || !p->slider || !p->position || !p->note) {
        DestroyWindow(hwnd);
        return nullptr;
    }
    try {
        p->reader = std::make_unique<MovieReader>([hwnd] { PostMessageA(hwnd, kReadMessage, 0, 0); });
        if (!p->reader->Started()) {
            DestroyWindow(hwnd);
            return nullptr;
        }
        AskOpen(p, 0, true);
    } catch (...) {
        // (Memory refused for its reader: no window is left unseen.)
        DestroyWindow(hwnd);
        throw;
    }
    return hwnd;
}

// The movie window that shows (or opens) the movie whose first file is `fileName`, or null.
Player* PlayerShowing(const std::string& fileName) {
    for (Player* p : players)
        if (SameFilePath(p->file.c_str(), fileName.c_str())) return p;
    return nullptr;
}

// The windows that stand on the screen, oldest first: the Windows menu's items, in order.
std::vector<Player*> ShownPlayers() {
    std::vector<Player*> shown;
    for (Player* p : players)
        if (p->shown) shown.push_back(p);
    return shown;
}

// Brings the window forward, restored and active.
void BringForward(HWND hwnd) {
    if (IsIconic(hwnd)) ShowWindow(hwnd, SW_RESTORE);
    SetWindowPos(hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW);
    SetActiveWindow(hwnd);
}

// The movie played in a window of its own (or the one showing it already, from its start, as its
// files now stand): its reader opens it, and the window stands once it was read, or says why not
// and closes. kNone, or kTooLarge where no window could be made for it.
FrameRefusal PlayInWindow(const std::string& fileName, HWND parent) {
    if (Player* shown = PlayerShowing(fileName)) {
        // (While a movie is written the window waits for it: it shows the movie once written.)
        if (letGoDepth == 0) {
            LetGo(shown, false);
            AskOpen(shown, 0, true);
        }
        if (shown->shown) BringForward(shown->hwnd);
        return FrameRefusal::kNone;
    }
    return OpenPlayer(fileName, parent) ? FrameRefusal::kNone : FrameRefusal::kTooLarge;
}

}  // namespace

bool PlayMovieWindowed(const std::string& fileName, HWND parent) {
    return PlayInWindow(fileName, parent) == FrameRefusal::kNone;
}

int PlayMovieCallback(const std::string& fileName, HWND parent) {
    PlayMovieWindowed(fileName, parent);
    return 1;
}

bool PlayMovieOrSayWhyNot(const std::string& fileName, HWND parent) {
    const FrameRefusal why = PlayInWindow(fileName, parent);
    if (why != FrameRefusal::kNone) SayMovieNotShown(fileName, why, parent);
    return why == FrameRefusal::kNone;
}

bool FinishMovieWindowReadsForTests() {
    bool any = false;
    for (HWND hwnd : MovieWindows()) {
        Player* p = PlayerOf(hwnd);
        if (!p || !p->reader || !p->reader->Busy()) continue;
        any = true;
        p->reader->WaitUntilRead();
        // As the reader's message is taken (it may close the window).
        SendMessageA(hwnd, kReadMessage, 0, 0);
    }
    return any;
}

namespace {

// The popup a menu without a Windows menu lists the movie windows in (the frame's own menu while
// no document window is open): its items are theirs alone.
bool HoldsOnlyMovieWindows(HMENU sub) {
    const int n = GetMenuItemCount(sub);
    if (n <= 0) return false;
    for (int i = 0; i < n; ++i)
        if (!IsMovieWindowCommand(static_cast<int>(GetMenuItemID(sub, i)))) return false;
    return true;
}

// Lists the windows in `windows` after its other items (a separator between).
bool AppendMovieWindowItems(HMENU windows, const std::vector<Player*>& shown) {
    if (GetMenuItemCount(windows) > 0 && !AppendMenuA(windows, MF_SEPARATOR, 0, nullptr)) return false;
    for (int i = 0; i < static_cast<int>(shown.size()) && i < kMostListed; ++i) {
        // An "&" of the file's name is shown as it is, not taken for the item's key.
        const std::string name = LastName(shown[static_cast<std::size_t>(i)]->file);
        std::string item;
        for (std::size_t at = 0; at < name.size(); ++at) {
            item += name[at];
            if (IsDBCSLeadByte(static_cast<BYTE>(name[at])) && at + 1 < name.size())
                item += name[++at];
            else if (name[at] == '&')
                item += '&';
        }
        // (Put in whole: a name at the disk's limit, its "&"s doubled, passes any fixed room, and a
        // cut there could split a character of two bytes.)
        std::string text = ResourceText(kMsgMenuItem);
        const std::size_t at = text.find("%s");
        if (at != std::string::npos) text.replace(at, 2, item);
        if (!AppendMenuA(windows, MF_STRING, static_cast<UINT_PTR>(CMD_MOVIE_WINDOW_FIRST + i), text.c_str()))
            return false;
    }
    return true;
}

}  // namespace

void ListMovieWindowsInMenu(HMENU menu) {
    if (!menu || !IsMenu(menu)) return;
    // The Windows menu: the one that holds Cascade; and the popup of their own they were listed
    // in before, where the menu has none.
    HMENU windows = nullptr;
    int own = -1;
    for (int i = 0, n = GetMenuItemCount(menu); i < n; ++i) {
        HMENU sub = GetSubMenu(menu, i);
        if (!sub) continue;
        if (!windows && GetMenuState(sub, CMD_CASCADE, MF_BYCOMMAND) != static_cast<UINT>(-1)) windows = sub;
        if (HoldsOnlyMovieWindows(sub)) own = i;
    }
    const std::vector<Player*> shown = ShownPlayers();
    bool barChanged = false;
    if (own >= 0) {
        DeleteMenu(menu, static_cast<UINT>(own), MF_BYPOSITION);
        barChanged = true;
    }
    if (windows) {
        // The items listed before go, with the separator before them.
        int first = -1;
        for (int i = 0, n = GetMenuItemCount(windows); i < n; ++i)
            if (IsMovieWindowCommand(static_cast<int>(GetMenuItemID(windows, i)))) {
                first = i;
                break;
            }
        if (first >= 0) {
            if (first > 0 && (GetMenuState(windows, static_cast<UINT>(first - 1), MF_BYPOSITION) & MF_SEPARATOR))
                --first;
            while (GetMenuItemCount(windows) > first) DeleteMenu(windows, static_cast<UINT>(first), MF_BYPOSITION);
        }
        if (!shown.empty()) AppendMovieWindowItems(windows, shown);
    } else if (!shown.empty()) {
        // No Windows menu (no document window open): the movie windows get a menu of their own,
        // before the last (Help), so none is ever out of reach behind the frame.
        HMENU popup = CreatePopupMenu();
        const std::string title = ResourceText(kMsgWindowsMenu);
        const int n = GetMenuItemCount(menu);
        if (popup && AppendMovieWindowItems(popup, shown) &&
            InsertMenuA(menu, static_cast<UINT>(n > 0 ? n - 1 : 0), MF_BYPOSITION | MF_POPUP | MF_STRING,
                        reinterpret_cast<UINT_PTR>(popup), title.c_str())) {
            barChanged = true;
        } else if (popup) {
            DestroyMenu(popup);
        }
    }
    // A menu bar changed is drawn again where it stands (the frame's).
    const HWND frame = GetFrameWindow();
    if (barChanged && frame && GetMenu(frame) == menu) DrawMenuBar(frame);
}

bool IsMovieWindowCommand(int command) {
    return command >= CMD_MOVIE_WINDOW_FIRST && command <= CMD_MOVIE_WINDOW_LAST;
}

bool ShowMovieWindowOfCommand(int command) {
    if (!IsMovieWindowCommand(command)) return false;
    const std::size_t at = static_cast<std::size_t>(command - CMD_MOVIE_WINDOW_FIRST);
    const std::vector<Player*> shown = ShownPlayers();
    if (at < shown.size()) BringForward(shown[at]->hwnd);
    return true;
}

bool IsMovieWindowMessage(const MSG& message) {
    if (!message.hwnd) return false;
    const HWND root = GetAncestor(message.hwnd, GA_ROOT);
    for (const Player* p : players)
        if (p->hwnd == root) return true;
    return false;
}

void RaiseMovieWindows() {
    for (const Player* p : players)
        if (p->shown) RaiseMovieWindow(p->hwnd);
}

std::vector<HWND> MovieWindows() {
    std::vector<HWND> windows;
    for (const Player* p : players) windows.push_back(p->hwnd);
    return windows;
}

MovieWindowsLetGo::MovieWindowsLetGo() {
    if (letGoDepth++ > 0) return;
    for (Player* p : players) {
        // (A window still opening its movie opens it once written, and plays it.)
        p->playOnReturn = p->shown ? p->movie.Playing() : true;
        p->movie.Halt();
        KillTimer(p->hwnd, kTickTimer);
        LetGo(p, true);
        // Its read under way is given up: nothing of the movie is held while it is written.
        if (p->reader) p->reader->Quiet();
    }
    // Their captions say they stopped; memory refused for one leaves it as it was (the scope
    // stands whatever its captions).
    for (Player* p : players) {
        try {
            UpdateCaption(p);
        } catch (...) {
            if (RefusalBeingHandled() == MemoryRefusal::kNone) throw;
        }
    }
}

MovieWindowsLetGo::~MovieWindowsLetGo() {
    if (--letGoDepth > 0) return;
    // Opened again from the message loop: the writing's end (its boxes) comes first.
    for (Player* p : players) PostMessageA(p->hwnd, kTakeBackMessage, 0, 0);
}

bool MovieWindowsLetGoNow() {
    return letGoDepth > 0;
}
