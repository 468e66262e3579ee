#include "imaging/win32/movie_player.h"

#include <string>
#include <utility>
#include <vector>

#include "foundation/util/file_name_checks.h"
#include "foundation/util/memory_pool.h"
#include "foundation/util/program_folder.h"
#include "imaging/win32/avi_movie.h"
#include "imaging/win32/movie_playback.h"

namespace {

// What the media files' own opens take of a file's name. Their open (mmioOpen) takes a full
// path of at most 127 bytes; a movie deeper in its folders (a Japanese path soon passes it)
// is handed to them by its short name, which names the same file in few bytes where the disk
// keeps short names. Video for Windows reading a movie names its streams after the movie's
// own name ("<name> video #0", at most 63 characters): a longer name overruns them (under
// Wine an access violation, or an open that fails), so a movie read whose name passes 48
// characters, which leaves the type and any stream's number room, goes by its short name too.
constexpr std::size_t kMediaPathBytes = 127;
constexpr std::size_t kMovieReadNameUnits = 48;
constexpr std::size_t kAnyNameUnits = static_cast<std::size_t>(-1);

std::wstring Wide(const std::string& text) {
    const int units = MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, nullptr, 0);
    if (units <= 0) return std::wstring();
    std::wstring wide(static_cast<std::size_t>(units), L'\0');
    MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, &wide[0], units);
    wide.resize(static_cast<std::size_t>(units - 1));
    return wide;
}

// Only a name the code page holds exactly (no best fit, which may name another file).
bool Narrow(const std::wstring& wide, std::string* text) {
    BOOL lost = FALSE;
    const int bytes =
        WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.c_str(), -1, nullptr, 0, nullptr, &lost);
    if (bytes <= 0 || lost) return false;
    std::string narrow(static_cast<std::size_t>(bytes), '\0');
    if (WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.c_str(), -1, &narrow[0], bytes, nullptr,
                            &lost) != bytes ||
        lost)
        return false;
    narrow.resize(static_cast<std::size_t>(bytes - 1));
    *text = std::move(narrow);
    return true;
}

// A wide call's answer of unknown length: call(buffer, size) gives the units written, or
// the size needed when the buffer is too small (0 on failure).
template <typename Call>
std::wstring WideAnswer(Call call) {
    std::wstring answer(MAX_PATH, L'\0');
    for (int attempt = 0; attempt < 3; ++attempt) {
        const DWORD n = call(&answer[0], static_cast<DWORD>(answer.size()));
        if (n == 0) return std::wstring();
        if (n < answer.size()) {
            answer.resize(n);
            return answer;
        }
        answer.assign(n + 1, L'\0');
    }
    return std::wstring();
}

// The units of the path's last name (after its last "\", "/" or ":", as Video for Windows takes
// it).
std::size_t LastNameUnits(const std::wstring& path) {
    const std::size_t separator = path.find_last_of(L"\\/:");
    return separator == std::wstring::npos ? path.size() : path.size() - separator - 1;
}

// The name the media files take for the file (its own name at most `nameUnits` long, its path
// at most `pathBytes`), or empty.
std::string MediaFileName(const std::string& fileName, std::size_t nameUnits,
                          std::size_t pathBytes = kMediaPathBytes) {
    const std::wstring wide = Wide(fileName);
    if (wide.empty()) return std::string();
    const std::wstring full =
        WideAnswer([&](wchar_t* b, DWORD n) { return GetFullPathNameW(wide.c_str(), n, b, nullptr); });
    if (full.empty()) return std::string();
    std::string fullName;
    const bool pathFits = Narrow(full, &fullName) && fullName.size() <= pathBytes;
    if (pathFits && LastNameUnits(full) <= nameUnits) return fileName;
    // Past the system's path limit the question is asked in the form that takes any length.
    const bool extended = full.size() >= MAX_PATH && full.size() > 2 && full[1] == L':';
    const std::wstring asked = extended ? L"\\\\?\\" + full : full;
    // Only a short name that leads to this very file (a hashed one may be another's).
    std::wstring shortened = SameShortName(asked);
    if (extended && shortened.compare(0, 4, L"\\\\?\\") == 0) shortened.erase(0, 4);
    std::string shortName;
    const bool shortFits = !shortened.empty() && LastNameUnits(shortened) <= nameUnits &&
                           Narrow(shortened, &shortName) && shortName.size() <= pathBytes;
    // A short name may reach another file: Wine makes one from a hash of the long name, and two
    // names of a folder may share it (walking-movie-2.avi and walking-movie-2210.avi are both
    // WALK~JUM.AVI, which opens one of them). Only the name that reaches this very file, as the
    // media files' open takes it (in the code page), serves.
    if (shortFits && SameWideFile(asked, Wide(shortName))) return shortName;
    return std::string();
}

// The movie the preview square plays: one at a time, on a timer of the square's own window
// (a window gone takes its timer with it; the next look finds it gone and stops).
constexpr UINT_PTR kSquareTimer = 0x4B53;  // "KS"
struct Square {
    MoviePlayback movie;
    HWND window = nullptr;
    RECT area{};  // inside the one-pixel frame
};
Square square;

// The square's frame on `dc` (the square's window's own, or any of its size).
void DrawSquareOn(HDC dc) {
    if (!square.movie.IsOpen()) return;
    const RECT at = square.movie.Fitted(square.area, true);
    // What the frame leaves of the square is the button face, as the square's own inside.
    const RECT band[4] = {{square.area.left, square.area.top, square.area.right, at.top},
                          {square.area.left, at.bottom, square.area.right, square.area.bottom},
                          {square.area.left, at.top, at.left, at.bottom},
                          {at.right, at.top, square.area.right, at.bottom}};
    for (const RECT& r : band)
        if (r.right > r.left && r.bottom > r.top) FillRect(dc, &r, GetSysColorBrush(COLOR_BTNFACE));
    square.movie.Draw(dc, at.left, at.top, at.right - at.left, at.bottom - at.top);
}

void DrawSquare() {
    if (!square.window || !square.movie.IsOpen()) return;
    if (HDC dc = GetDC(square.window)) {
        DrawSquareOn(dc);
        ReleaseDC(square.window, dc);
    }
}

// The square's look for the frame due: read and drawn where it moved on. A file of it that no
// longer reads (changed since) leaves it; with none left the square stops where it is. Nothing
// is said: the preview never keeps the dialog waiting on a box about a file merely selected.
void StepSquare() {
    if (!square.window || !square.movie.IsOpen()) return;
    if (!IsWindow(square.window)) {
        StopMovie();
        return;
    }
    const long due = square.movie.Due(PlaybackNow());
    if (due == square.movie.Position()) return;
    std::vector<MovieFileRefused> leftOut;
    if (square.movie.Show(due, &leftOut) != FrameRefusal::kNone) {
        StopMovie();
        return;
    }
    if (!leftOut.empty()) square.movie.Start(PlaybackNow());
    DrawSquare();
}

void CALLBACK SquareTick(HWND window, UINT, UINT_PTR id, DWORD) {
    if (window != square.window || id != kSquareTimer) {
        KillTimer(window, id);
        return;
    }
    CodeWhenRefused(0, [] {
        StepSquare();
        return 0;
    });
}

}  // namespace

std::string MediaOpenName(const std::string& fileName) {
    return MediaFileName(fileName, kAnyNameUnits);
}

std::string MovieReadName(const std::string& fileName) {
    return MediaFileName(fileName, kMovieReadNameUnits);
}

std::string MoviePictureName(const std::string& fileName) {
    const std::string name = MediaFileName(fileName, kAnyNameUnits, kLongestPath);
    return name.empty() ? fileName : name;
}

bool PlayMovieInWindow(const std::string& fileName, int left, int top, int right, int bottom, HWND window) {
    StopMovie();
    if (!window) return false;
    const FrameRefusal why = square.movie.Open(fileName, nullptr);
    if (why != FrameRefusal::kNone) {
        square.movie.Close();
        SayMovieNotShown(fileName, why, GetParent(window));
        return false;
    }
    square.window = window;
    square.area = RECT{left + 1, top + 1, right - 1, bottom - 1};
    square.movie.Start(PlaybackNow());
    if (!SetTimer(window, kSquareTimer, square.movie.LookMilliseconds(), SquareTick)) {
        // No timer to play it by: its first frame stands still.
        square.movie.Halt();
    }
    DrawSquare();
    ValidateRect(window, nullptr);
    return true;
}

void RedrawMovieInWindow() {
    DrawSquare();
}

void DrawMovieInWindowOn(HDC dc) {
    if (square.window) DrawSquareOn(dc);
}

void StopMovie() {
    if (square.window && IsWindow(square.window)) KillTimer(square.window, kSquareTimer);
    square.window = nullptr;
    square.movie.Close();
}

bool IsMoviePlaying() {
    // A square whose window went without a stop plays nothing (its timer went with it).
    if (square.window && !IsWindow(square.window)) StopMovie();
    return square.window != nullptr && square.movie.IsOpen();
}

void StepMovieInWindowForTests() {
    StepSquare();
}
