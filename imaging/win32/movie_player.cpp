#include "imaging/win32/movie_player.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "foundation/util/file_name_checks.h"
#include "foundation/util/memory_pool.h"
#include "foundation/util/program_folder.h"
#include "foundation/windows/window_procs.h"
#include "imaging/win32/movie_playback.h"
#include "imaging/win32/movie_reader.h"
#include "imaging/win32/movie_window.h"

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

// The movie the preview square plays: one at a time, read by a reader of its own (the dialog
// never waits on a read: a compressed frame's worker may take seconds to answer, or never) and
// shown from a timer of the square's own window, which looks for what was read and asks for the
// frame due (a window gone takes its timer with it; the next look finds it gone and stops).
constexpr UINT_PTR kSquareTimer = 0x4B53;  // "KS"
void CALLBACK SquareTick(HWND window, UINT, UINT_PTR id, DWORD);
// How often the square looks while its movie opens.
constexpr UINT kOpeningLook = 20;
struct Square {
    MoviePlayback movie;  // the movie as last read, with the frame shown, and its playing
    std::unique_ptr<MovieReader> reader;  // ended and joined as the square stops
    std::string file;  // the movie asked for
    HWND window = nullptr;
    RECT area{};  // inside the one-pixel frame
    long wanted = 0;
    // The movie the square stopped playing of itself (it could not be shown, or no file of it
    // reads any more), until another is played.
    std::string refused;
};
Square square;

// The square's frame on `dc` (the square's window's own, or any of its size); the button face
// while the movie opens.
void DrawSquareOn(HDC dc) {
    if (!square.movie.IsOpen()) {
        FillRect(dc, &square.area, GetSysColorBrush(COLOR_BTNFACE));
        return;
    }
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
    if (!square.window || !square.reader) return;
    if (HDC dc = GetDC(square.window)) {
        DrawSquareOn(dc);
        ReleaseDC(square.window, dc);
    }
}

// The square stops of itself: the movie is not tried again until another is played.
void StopRefused() {
    std::string file;
    file.swap(square.file);
    StopMovie();
    square.refused.swap(file);
}

// The square's look: what its reader read is shown, and the frame due asked for. A movie that
// cannot be shown is said once its read ends (a worker that hangs: once its time to answer
// ended), the square stopped first, and so is a decompressor that failed on a later frame; a file
// of it that no longer reads otherwise (changed since) leaves it, and with none left the square
// stops where it is, saying nothing: the preview never keeps the dialog waiting on a box about a
// file merely selected that another program changed.
void StepSquare() {
    if (!square.window || !square.reader) return;
    if (!IsWindow(square.window)) {
        StopMovie();
        return;
    }
    MovieReader::Read read;
    if (square.reader->Take(&read)) {
        if (read.thrown) {
            // (Memory refused to the read: said once, the movie not tried again for this choice.)
            StopRefused();
            std::rethrow_exception(read.thrown);
        }
        if (read.opened) {
            if (read.why != FrameRefusal::kNone) {
                const std::string file = square.file;
                const HWND dialog = GetParent(square.window);
                StopRefused();
                SayMovieNotShown(file, read.why, dialog);
                return;
            }
            square.movie = std::move(read.movie);
            square.wanted = std::max(square.movie.Position(), 0L);
            square.movie.Start(PlaybackNow());
            // (No timer at the movie's pace: it looks as it looked while it opened.)
            SetTimer(square.window, kSquareTimer, square.movie.LookMilliseconds(), SquareTick);
        } else {
            // A decompressor that failed on a frame in its worker (or a worker that could not be
            // started) stops the square, and is said, as at its start; a file changed since stops
            // it where no file of it is left, and is not.
            std::vector<MovieFileRefused> said;
            for (const MovieFileRefused& file : read.leftOut)
                if (file.second == FrameRefusal::kNotDecoded || file.second == FrameRefusal::kNoDecoder)
                    said.push_back(file);
            if (!said.empty() || (read.why != FrameRefusal::kNone && !read.movie.IsOpen())) {
                const HWND dialog = GetParent(square.window);
                StopRefused();
                for (const MovieFileRefused& file : said) SayMovieNotShown(file.first, file.second, dialog);
                return;
            }
            square.movie.TakeShown(read.movie);
            if (!read.leftOut.empty()) square.movie.Start(PlaybackNow());
            if (!square.reader->Busy()) square.wanted = std::max(square.movie.Position(), 0L);
        }
        DrawSquare();
    }
    if (!square.movie.IsOpen()) return;
    const long due = square.movie.Due(PlaybackNow());
    if (due != square.wanted) {
        square.wanted = due;
        square.reader->Show(due);
    }
}

void CALLBACK SquareTick(HWND window, UINT, UINT_PTR id, DWORD) {
    if (window != square.window || id != kSquareTimer) {
        KillTimer(window, id);
        return;
    }
    AnswerWithinMemory([] {
        StepSquare();
        return LRESULT{0};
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
    square.refused.clear();
    if (!window) return false;
    square.file = fileName;
    square.reader = std::make_unique<MovieReader>();
    // Its look while the movie opens; without a timer or a reader nothing could be shown.
    if (!square.reader->Started() || !SetTimer(window, kSquareTimer, kOpeningLook, SquareTick)) {
        StopMovie();
        SayMovieNotShown(fileName, FrameRefusal::kTooLarge, GetParent(window));
        return false;
    }
    square.window = window;
    square.area = RECT{left + 1, top + 1, right - 1, bottom - 1};
    try {
        square.reader->Open(fileName, 0);
    } catch (...) {
        // (Memory refused for the name: nothing is left asked for, nothing plays.)
        StopMovie();
        throw;
    }
    DrawSquare();
    ValidateRect(window, nullptr);
    return true;
}

void RedrawMovieInWindow() {
    DrawSquare();
}

void DrawMovieInWindowOn(HDC dc) {
    if (square.window && square.reader) DrawSquareOn(dc);
}

void StopMovie() {
    if (square.window && IsWindow(square.window)) KillTimer(square.window, kSquareTimer);
    square.window = nullptr;
    // The read under way is given up, and the reader's thread joined.
    square.reader.reset();
    square.movie.Close();
    square.file.clear();
}

bool IsMoviePlaying() {
    // A square whose window went without a stop plays nothing (its timer went with it).
    if (square.window && !IsWindow(square.window)) StopMovie();
    return square.window != nullptr && square.reader != nullptr;
}

const std::string& MovieStoppedInSquare() {
    return square.refused;
}

void ForgetMovieStoppedInSquare() {
    square.refused.clear();
}

void FinishMovieReadsForTests() {
    for (int round = 0; round < 100; ++round) {
        bool any = FinishMovieWindowReadsForTests();
        if (square.reader && square.reader->Busy()) {
            any = true;
            square.reader->WaitUntilRead();
            // As its timer looks.
            SquareTick(square.window, WM_TIMER, kSquareTimer, 0);
        }
        if (!any) return;
    }
}

void StepMovieInWindowForTests() {
    if (square.window) SquareTick(square.window, WM_TIMER, kSquareTimer, 0);
    FinishMovieReadsForTests();
}
