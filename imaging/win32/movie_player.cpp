#include "imaging/win32/movie_player.h"

#include <digitalv.h>
#include <vfw.h>

#include <cstdio>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "foundation/util/file_io.h"
#include "foundation/util/memory_pool.h"
#include "foundation/util/messages.h"
#include "foundation/util/program_folder.h"
#include "foundation/util/user_seam.h"
#include "imaging/win32/avi_movie.h"

namespace {

const int kSlots = 4;
MCIDEVICEID devices[kSlots] = {};
HWND displayWindow = nullptr;
bool playing = false;
MCIERROR DefaultSend(MCIDEVICEID device, UINT message, DWORD_PTR flags, DWORD_PTR parameters) {
    return mciSendCommandA(device, message, flags, parameters);
}
MciSendCommandFn send = DefaultSend;

bool ValidSlot(int slot) { return slot >= 0 && slot < kSlots; }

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

// Why no name the media files take reaches a movie.
struct Unreachable {
    enum Kind {
        kReached,           // a name reaches it
        kNotThere,          // no file is there (the caller's own message says so)
        kNoShorterName,     // the disk keeps no short name shorter than its long one
        kShortNameTooLong,  // its short name passes what they take too
        kShortNameShared,   // its short name is another file's too (Wine makes one of a hash)
    } kind = kReached;
    bool ownName = false;   // its own name passes what they take, not its path
    std::string shortName;  // the short name too long, or shared
};

// The short name the system gives the path, whatever file it leads to (the form that takes any
// length is given back without its "\\?\"), in the code page as far as it holds it.
std::string AnyShortName(const std::wstring& asked, bool extended) {
    std::wstring shortened =
        WideAnswer([&](wchar_t* b, DWORD n) { return GetShortPathNameW(asked.c_str(), b, n); });
    if (extended && shortened.compare(0, 4, L"\\\\?\\") == 0) shortened.erase(0, 4);
    std::string shortName;
    if (!shortened.empty() && !Narrow(shortened, &shortName)) shortName = "?";
    return shortName;
}

// The name the media files take for the file (its own name at most `nameUnits` long), or empty
// and in `why` the reason.
std::string MediaFileName(const std::string& fileName, std::size_t nameUnits = kAnyNameUnits,
                          Unreachable* why = nullptr) {
    Unreachable local;
    Unreachable& fault = why ? *why : local;
    fault = Unreachable();
    fault.kind = Unreachable::kNotThere;
    const std::wstring wide = Wide(fileName);
    if (wide.empty()) return std::string();
    const std::wstring full =
        WideAnswer([&](wchar_t* b, DWORD n) { return GetFullPathNameW(wide.c_str(), n, b, nullptr); });
    if (full.empty()) return std::string();
    std::string fullName;
    const bool pathFits = Narrow(full, &fullName) && fullName.size() <= kMediaPathBytes;
    if (pathFits && LastNameUnits(full) <= nameUnits) {
        fault.kind = Unreachable::kReached;
        return fileName;
    }
    // Past the system's path limit the question is asked in the form that takes any length.
    const bool extended = full.size() >= MAX_PATH && full.size() > 2 && full[1] == L':';
    const std::wstring asked = extended ? L"\\\\?\\" + full : full;
    // Only a short name that leads to this very file (a hashed one may be another's).
    std::wstring shortened = SameShortName(asked);
    if (extended && shortened.compare(0, 4, L"\\\\?\\") == 0) shortened.erase(0, 4);
    std::string shortName;
    const bool shortFits = !shortened.empty() && LastNameUnits(shortened) <= nameUnits &&
                           Narrow(shortened, &shortName) && shortName.size() <= kMediaPathBytes;
    // A short name may reach another file: Wine makes one from a hash of the long name, and two
    // names of a folder may share it (walking-movie-2.avi and walking-movie-2210.avi are both
    // WALK~JUM.AVI, which opens one of them). Only the name that reaches this very file, as the
    // media files' open takes it (in the code page), serves.
    if (shortFits && SameWideFile(asked, Wide(shortName))) {
        fault.kind = Unreachable::kReached;
        return shortName;
    }
    // Why not, for the user: its short name is another file's, the disk keeps none shorter (a
    // volume without short names), or the short one is too long as well.
    if (GetFileAttributesW(asked.c_str()) == INVALID_FILE_ATTRIBUTES) return std::string();
    fault.ownName = pathFits;
    fault.shortName = AnyShortName(asked, extended);
    if (shortened.empty() ? !fault.shortName.empty() : shortFits)
        fault.kind = Unreachable::kShortNameShared;
    else if (shortened.empty() || shortened == full)
        fault.kind = Unreachable::kNoShorterName;
    else
        fault.kind = Unreachable::kShortNameTooLong;
    return std::string();
}

// The texts that say why a movie no name reaches cannot be opened.
constexpr int kMsgVfwError = 13410;              // "VFW Error"
constexpr int kMsgUnrecognizableFormat = 269;    // "Unrecognizable File Format!"
constexpr int kMsgPathNoShorterName = 13428;     // "... its path is longer than the %d bytes ..."
constexpr int kMsgPathShortNameTooLong = 13429;  // "... even by its short name [ %s ]. ..."
constexpr int kMsgNameNoShorterName = 13430;     // "... its name is longer than the %d characters ..."
constexpr int kMsgPathShortNameShared = 13431;   // "... its short name [ %s ] is another file's too. ..."
constexpr int kMsgNameShortNameShared = 13432;   // "... its name ..., and its short name [ %s ] ..."

// Says why the movie cannot be opened by the media files; false (nothing said) when a name
// reaches it or no file is there.
bool SayWhyUnreachable(const std::string& fileName, const Unreachable& why) {
    int textId = 0;
    switch (why.kind) {
        case Unreachable::kNoShorterName:
            textId = why.ownName ? kMsgNameNoShorterName : kMsgPathNoShorterName;
            break;
        case Unreachable::kShortNameTooLong:
            textId = kMsgPathShortNameTooLong;
            break;
        case Unreachable::kShortNameShared:
            textId = why.ownName ? kMsgNameShortNameShared : kMsgPathShortNameShared;
            break;
        default:
            return false;
    }
    // The path's texts take the bytes, the name's the characters.
    const bool ownName = textId == kMsgNameNoShorterName || textId == kMsgNameShortNameShared;
    const int limit = static_cast<int>(ownName ? kMovieReadNameUnits : kMediaPathBytes);
    const String text = ResStringFormat(textId, fileName.c_str(), limit, why.shortName.c_str());
    Seam().MessageBox(textId, text.Text(), 7, ResString(kMsgVfwError).Text());
    return true;
}

}  // namespace

std::string MediaOpenName(const std::string& fileName) { return MediaFileName(fileName); }

std::string MovieReadName(const std::string& fileName) { return MediaFileName(fileName, kMovieReadNameUnits); }

void SetMciSendCommand(MciSendCommandFn fn) {
    send = fn ? fn : DefaultSend;
}

void ShowMciError(MCIERROR code, int location) {
    constexpr int kMsgMciLocation = 13420;  // "%s\nLocation %d\n"
    constexpr int kMsgMciNoWords = 13489;   // "MCI error %ld."
    char head[64], text[256] = "";
    std::snprintf(head, sizeof head, "The following is MCI Error #%ld:\n", static_cast<long>(code));
    OutputDebugStringA(head);
    if (!mciGetErrorStringA(code, text, sizeof text - 1)) text[0] = 0;
    OutputDebugStringA(text);
    OutputDebugStringA("\n");
    // A code the system has no words for (the player's own, under Wine) is said by its number:
    // a box with nothing to say tells the user nothing.
    const String words = text[0] ? String(text) : ResStringFormat(kMsgMciNoWords, static_cast<long>(code));
    Seam().MessageBox(0, ResStringFormat(kMsgMciLocation, words.Text(), location).Text(), 7,
                      ResString(kMsgVfwError).Text());
}

MCIERROR OpenMovie(const std::string& fileName, HWND display, int left, int top, int right, int bottom, int slot) {
    if (!ValidSlot(slot)) return MCIERR_OUTOFRANGE;
    // A device still open in the slot is closed first rather than lost.
    if (devices[slot]) CloseMovie(slot);
    // The alias is the whole name given, whatever its length, and the window's number.
    std::string alias = fileName + std::to_string(static_cast<int>(reinterpret_cast<INT_PTR>(display)));
    Unreachable why;
    const std::string element = MediaFileName(fileName, kAnyNameUnits, &why);
    // No name of the movie reaches it for the media files' open: refused as a movie not found,
    // saying why where it is there.
    if (element.empty()) {
        if (!SayWhyUnreachable(fileName, why)) ShowMciError(MCIERR_FILE_NOT_FOUND, 3);
        return MCIERR_FILE_NOT_FOUND;
    }
    // The player trusts the file's chunks (a record list in the movie hangs it, a frame shorter
    // than its rows is drawn from past its end): it is handed only a movie found sound.
    if (CheckMovieForSystem(element) == MovieFault::kDamaged) {
        SayMovieDamaged(fileName, true);
        return MCIERR_INVALID_FILE;
    }
    MCI_DGV_OPEN_PARMSA open = {};
    open.lpstrDeviceType = const_cast<LPSTR>("avivideo");
    open.lpstrElementName = const_cast<LPSTR>(element.c_str());
    open.lpstrAlias = &alias[0];
    MCIERROR code = send(0, MCI_OPEN, MCI_WAIT | MCI_OPEN_TYPE | MCI_OPEN_ELEMENT | MCI_OPEN_ALIAS, reinterpret_cast<DWORD_PTR>(&open));
    if (code) {
        ShowMciError(code, 3);
        return code;
    }
    devices[slot] = open.wDeviceID;
    MCI_DGV_PUT_PARMS put = {};
    put.rc = {left, top, right - left, bottom - top};
    code = send(devices[slot], MCI_PUT, MCI_WAIT | MCI_DGV_PUT_DESTINATION | MCI_DGV_RECT, reinterpret_cast<DWORD_PTR>(&put));
    if (code) {
        ShowMciError(code, 4);
        return code;
    }
    MCI_DGV_WINDOW_PARMSA window = {};
    window.hWnd = display;
    code = send(devices[slot], MCI_WINDOW, MCI_WAIT | MCI_DGV_WINDOW_HWND, reinterpret_cast<DWORD_PTR>(&window));
    if (code) {
        ShowMciError(code, 5);
        return code;
    }
    displayWindow = display;
    return 0;
}

MCIERROR PlayMovie(int slot, bool wait) {
    if (!ValidSlot(slot)) return MCIERR_OUTOFRANGE;
    MCI_PLAY_PARMS play = {};
    play.dwFrom = 0;
    DWORD flags = MCI_FROM | (wait ? MCI_WAIT : 0);
    if (displayWindow) {
        flags |= MCI_NOTIFY;
        play.dwCallback = reinterpret_cast<DWORD_PTR>(GetParent(displayWindow));
    }
    MCIERROR code = send(devices[slot], MCI_PLAY, flags, reinterpret_cast<DWORD_PTR>(&play));
    if (code) {
        ShowMciError(code, 7);
        return code;
    }
    playing = true;
    return 0;
}

MCIERROR StopMoviePlayback(int slot) {
    if (!ValidSlot(slot)) return MCIERR_OUTOFRANGE;
    MCI_GENERIC_PARMS stop = {};
    MCIERROR code = send(devices[slot], MCI_STOP, MCI_WAIT, reinterpret_cast<DWORD_PTR>(&stop));
    if (code) {
        ShowMciError(code, 8);
        return code;
    }
    playing = false;
    return 0;
}

MCIERROR CloseMovie(int slot) {
    if (!ValidSlot(slot)) return MCIERR_OUTOFRANGE;
    displayWindow = nullptr;
    MCI_GENERIC_PARMS close = {};
    MCIERROR code = send(devices[slot], MCI_CLOSE, MCI_WAIT, reinterpret_cast<DWORD_PTR>(&close));
    devices[slot] = 0;
    playing = false;
    if (code) ShowMciError(code, 6);
    return code;
}

MCIERROR PlayMovieInWindow(const std::string& fileName, int left, int top, int right, int bottom, HWND window) {
    MCIERROR code = OpenMovie(fileName, window, left + 1, top + 1, right - 1, bottom - 1, 0);
    if (!code) code = PlayMovie(0, false);
    // A device that opened but could not be placed or played is closed again.
    if (code && devices[0]) CloseMovie(0);
    if (!code && window) ValidateRect(window, nullptr);
    return code;
}

void StopMovie() {
    if (!devices[0]) return;
    // The close below ends the playing whatever the stop answered: a stop the player refuses
    // (under Wine one that comes within moments of the start, as a preview's selection moves
    // on) is no news for the user.
    if (playing) {
        MCI_GENERIC_PARMS stop = {};
        if (send(devices[0], MCI_STOP, MCI_WAIT, reinterpret_cast<DWORD_PTR>(&stop)))
            OutputDebugStringA("The movie's stop was refused; it is closed.\n");
        playing = false;
    }
    CloseMovie(0);
}

bool IsMoviePlaying() { return playing; }

namespace {

// A playback window is made without its own Open... (MCIWNDF_NOOPEN), and every file opened in
// it is checked first: a file opened there any other way (a message another program sends it,
// the open dialog it shows for one) reaches the player only as a movie the check passed.
//
// A movie in several files plays them in turn in one window: the window is told to play its
// file once, and a timer of its own looks, a few times a second, whether it came to the file's
// end; then the next file opens in it and plays, and after the last the first again, as a
// movie of one file loops. The files are checked before the window opens: those are the names
// the media files' open takes. A user who stops or pauses the window (its own button, its
// menu) holds it there, on that file, until they play it again: the timer never starts the
// next file against their stop, wherever they then take the slider. Another file opened in the
// window ends the turns: it is not followed by the movie's next file.
constexpr UINT_PTR kTurnTimer = 0x4B58;  // "KX"
constexpr UINT kTurnMilliseconds = 100;
const char kTurnsProperty[] = "KX3D.MovieTurns";
struct Turns {
    std::vector<std::string> files;     // the names the media files take, in order (none: no turns)
    std::vector<std::string> resolved;  // the same files by the names the file layer looks at
    std::vector<FileSeen> seen;         // each file as it was when it was checked
    std::size_t playing = 0;
    bool held = false;     // stopped or paused by the user
    bool ownOpen = false;  // the window opens the next turn's file (checked already)
    WNDPROC original = nullptr;
};

// Ends the turns: the timer stops, and the window keeps the file it has.
void EndTurns(HWND w, Turns* turns) {
    KillTimer(w, kTurnTimer);
    turns->files.clear();
    turns->resolved.clear();
    turns->seen.clear();
    turns->playing = 0;
}

// The file at `at` leaves the turns: the one before it is taken as the one playing, so the
// next turn is the file after it.
void LeaveTurns(Turns* turns, std::size_t at) {
    turns->files.erase(turns->files.begin() + static_cast<std::ptrdiff_t>(at));
    turns->resolved.erase(turns->resolved.begin() + static_cast<std::ptrdiff_t>(at));
    turns->seen.erase(turns->seen.begin() + static_cast<std::ptrdiff_t>(at));
    const std::size_t left = turns->files.size();
    turns->playing = left ? (at + left - 1) % left : 0;
}

// The next file's turn, in the window `w`: only a file that is still the one checked (its
// disk's and its own number, length and write time, and the check's verdict kept by its change
// time) is handed to the player, which trusts a movie's chunks; one changed or gone since leaves
// the turns. One that does not open now (or that the system would not let be looked at) gives
// its turn to the next and keeps its place. With no file left the timer ends and the window
// stays as it is. Memory refused on the way leaves the check that asks for none.
void NextTurn(HWND w, Turns* turns) {
    // (The window's own open of another file answers "invalid device" under Wine while a
    // file is open in it: it is closed first.)
    SendMessageA(w, MCI_CLOSE, 0, 0);
    for (std::size_t tries = turns->files.size(); tries > 0 && !turns->files.empty(); --tries) {
        turns->playing = (turns->playing + 1) % turns->files.size();
        FileSeen now;
        if (!SeeFile(turns->resolved[turns->playing].c_str(), &now)) continue;
        // (The same look may hide a file written over in place with its time set back: the check,
        // its verdict kept while the system's change time says the file is the one checked, tells.)
        if (!(now == turns->seen[turns->playing]) ||
            CheckMovieForSystem(turns->files[turns->playing]) != MovieFault::kSound) {
            LeaveTurns(turns, turns->playing);
            continue;
        }
        turns->ownOpen = true;
        const LRESULT opened =
            SendMessageA(w, MCIWNDM_OPENA, 0, reinterpret_cast<LPARAM>(turns->files[turns->playing].c_str()));
        turns->ownOpen = false;
        if (opened == 0) {
            SendMessageA(w, MCIWNDM_SETTIMEFORMATA, 0, reinterpret_cast<LPARAM>("frames"));
            SendMessageA(w, MCI_PLAY, 0, 0);  // MCIWndPlay: once, to its end
            return;
        }
        SendMessageA(w, MCI_CLOSE, 0, 0);
    }
    if (turns->files.empty()) KillTimer(w, kTurnTimer);
}

// Says why the movie's file `fileName` could not be played, after the player refused it.
void SayWhyNotPlayed(const std::string& fileName, MovieFault fault, HWND parent);

// An open the window is asked for that its turns did not ask (MCIWNDM_OPENA or MCIWNDM_OPENW):
// refused (its MCI error, after a box that says why) where it names no movie the check passes;
// else the turns end and 0 lets the window open it.
LRESULT OpenAsked(HWND w, Turns* turns, UINT message, LPARAM lParam) {
    // The open dialog (a name of -1) is the window's own Open..., which it is made without.
    if (lParam == 0 || lParam == -1) return MCIERR_FILE_NOT_FOUND;
    std::string name;
    if (message == MCIWNDM_OPENW) {
        if (!Narrow(reinterpret_cast<const wchar_t*>(lParam), &name)) return MCIERR_FILE_NOT_FOUND;
    } else {
        name = reinterpret_cast<const char*>(lParam);
    }
    const std::string media = MediaFileName(name);
    MovieFault fault = MovieFault::kUnreadable;
    if (media.empty() || MovieReadName(media).empty() || (fault = CheckMovieForSystem(media)) != MovieFault::kSound) {
        SayWhyNotPlayed(name, fault, GetParent(w));
        return fault == MovieFault::kDamaged ? MCIERR_INVALID_FILE : MCIERR_FILE_NOT_FOUND;
    }
    EndTurns(w, turns);
    // (The window's open of another file answers "invalid device" under Wine while a file is
    // open in it: it is closed first.)
    SendMessageA(w, MCI_CLOSE, 0, 0);
    return 0;
}

LRESULT CALLBACK TurnsProc(HWND w, UINT message, WPARAM wParam, LPARAM lParam) {
    Turns* turns = static_cast<Turns*>(GetPropA(w, kTurnsProperty));
    if (!turns) return DefWindowProcA(w, message, wParam, lParam);
    const WNDPROC original = turns->original;
    switch (message) {
        case MCIWNDM_OPENA:
        case MCIWNDM_OPENW:
            if (turns->ownOpen) break;
            if (const LRESULT refused = OpenAsked(w, turns, message, lParam)) return refused;
            break;
        case WM_TIMER:
            if (wParam != kTurnTimer) break;
            if (!turns->held) {
                char mode[64] = "";
                const LRESULT now =
                    SendMessageA(w, MCIWNDM_GETMODEA, sizeof mode, reinterpret_cast<LPARAM>(mode));
                // Stopped on its last frame: played through (the end is the frame after the
                // last). A window with no file open gives its turn to the next.
                const bool none = SendMessageA(w, MCIWNDM_GETDEVICEID, 0, 0) == 0;
                if (none || (now == MCI_MODE_STOP && SendMessageA(w, MCIWNDM_GETPOSITIONA, 0, 0) + 1 >=
                                                         SendMessageA(w, MCIWNDM_GETEND, 0, 0)))
                    NextTurn(w, turns);
            }
            return 0;
        // The window's controls stop, pause and play it through these, as its user does.
        case MCI_STOP:
        case MCI_PAUSE:
            turns->held = true;
            break;
        case MCI_PLAY:
        case MCI_RESUME:
        case MCIWNDM_PLAYFROM:
        case MCIWNDM_PLAYTO:
        case MCIWNDM_PLAYREVERSE:
            turns->held = false;
            break;
        case WM_NCDESTROY: {
            KillTimer(w, kTurnTimer);
            RemovePropA(w, kTurnsProperty);
            SetWindowLongPtrA(w, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(original));
            const LRESULT result = CallWindowProcA(original, w, message, wParam, lParam);
            delete turns;
            return result;
        }
        default:
            break;
    }
    return CallWindowProcA(original, w, message, wParam, lParam);
}

// The window checks what it is asked to open, and plays `turns`' files in turn from its first
// (which it has open) where there are several; false when it could not be set to (the caller
// plays its file on its own then, in a window that offers no Open...).
bool TakeTurns(HWND w, Turns* turns) {
    if (!SetPropA(w, kTurnsProperty, turns)) return false;
    turns->original =
        reinterpret_cast<WNDPROC>(SetWindowLongPtrA(w, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(TurnsProc)));
    if (!turns->original) {
        RemovePropA(w, kTurnsProperty);
        return false;
    }
    if (turns->files.size() > 1 && !SetTimer(w, kTurnTimer, kTurnMilliseconds, nullptr)) {
        SetWindowLongPtrA(w, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(turns->original));
        RemovePropA(w, kTurnsProperty);
        return false;
    }
    return true;
}

// PlayMovieWindowed, with why not in `fault` (kDamaged: the movie's file was refused before the
// player saw it). `turns`: the movie's files (checked), played in turn from the first.
bool PlayWindowed(const std::string& fileName, HWND parent, MovieFault* fault,
                  std::unique_ptr<Turns> turns = nullptr) {
    *fault = MovieFault::kUnreadable;
    // Only a file the check passes gets a window: the movie window of a file that does not
    // open may stay behind, empty, after its creation failed. (A name past what Video for
    // Windows names a movie's streams after goes by its short name here too.)
    const std::string name = MediaFileName(fileName);
    if (name.empty() || MovieReadName(name).empty()) return false;
    *fault = CheckMovieForSystem(name);
    if (*fault != MovieFault::kSound) return false;
    // The window checks every other file it is asked to open; without its state it plays alone.
    if (!turns) turns.reset(new (std::nothrow) Turns);
    // A file that does not open is reported by the caller: the window shows no box of its own,
    // and offers no Open... of its own (any file would reach the player unchecked).
    const DWORD style = WS_CAPTION | WS_SYSMENU | MCIWNDF_SHOWNAME | MCIWNDF_SHOWPOS | MCIWNDF_SHOWMODE |
                        MCIWNDF_NOERRORDLG | MCIWNDF_NOOPEN;
    HWND w = MCIWndCreateA(parent, GetModuleHandleA(nullptr), style, name.c_str());
    if (!w) return false;
    // A file no device could open leaves an empty window behind: that is no movie.
    if (SendMessageA(w, MCIWNDM_GETDEVICEID, 0, 0) == 0) {
        DestroyWindow(w);
        return false;
    }
    SendMessageA(w, MCIWNDM_SETREPEAT, 0, TRUE);
    SendMessageA(w, MCIWNDM_SETTIMEFORMATA, 0, reinterpret_cast<LPARAM>("frames"));
    RECT r;
    GetWindowRect(w, &r);
    int left = (GetSystemMetrics(SM_CXFULLSCREEN) - (r.right - r.left)) / 2;
    int top = (GetSystemMetrics(SM_CYFULLSCREEN) - (r.bottom - r.top)) / 2;
    SetWindowPos(w, nullptr, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_FRAMECHANGED | SWP_SHOWWINDOW);
    if (turns && TakeTurns(w, turns.get())) {
        const bool turning = turns->files.size() > 1;
        turns.release();  // the window's now: it goes with the window
        if (turning) {
            // Once, to its end (MCIWndPlay; the string "play" left it stopped under Wine): a
            // window set to repeat would play its first file for ever where the system honours
            // it, and the next file's turn would never come.
            SendMessageA(w, MCIWNDM_SETREPEAT, 0, FALSE);
            SendMessageA(w, MCI_PLAY, 0, 0);
            return true;
        }
    }
    SendMessageA(w, MCIWNDM_SENDSTRINGA, 0, reinterpret_cast<LPARAM>("play repeat"));
    return true;
}

}  // namespace

bool PlayMovieWindowed(const std::string& fileName, HWND parent) {
    MovieFault fault;
    return PlayWindowed(fileName, parent, &fault);
}

namespace {

void SayWhyNotPlayed(const std::string& fileName, MovieFault fault, HWND parent) {
    if (fault == MovieFault::kDamaged) {
        SayMovieDamaged(fileName, true);
        return;
    }
    // The player's name, then the reader's (which takes a shorter own name).
    Unreachable why;
    const std::string name = MediaFileName(fileName, kAnyNameUnits, &why);
    if (!name.empty()) MediaFileName(name, kMovieReadNameUnits, &why);
    if (!SayWhyUnreachable(fileName, why)) MessageBoxRes(kMsgUnrecognizableFormat, 7, parent);
}

// The movie's files that play, by the names the media files take, the first (checked by the
// caller) first; each later one that does not play is said. Null where no later one plays, or
// memory was refused for them (the first file then plays on its own).
std::unique_ptr<Turns> LaterFilesThatPlay(const std::vector<std::string>& files, HWND parent) {
    if (files.size() < 2) return nullptr;
    std::unique_ptr<Turns> turns;
    std::vector<std::pair<std::string, MovieFault>> refused;
    try {
        turns.reset(new Turns);
        for (std::size_t i = 0; i < files.size(); ++i) {
            // Each file is looked at before its check, so a later turn knows it is still the
            // file checked. (The first is checked by the caller, and again as its window opens.)
            const String resolved = ResolvedFileName(String(files[i].c_str()));
            FileSeen seen;
            const bool there = !resolved.IsEmpty() && SeeFile(resolved.Text(), &seen) && seen.there;
            const std::string name = there ? MediaFileName(files[i]) : std::string();
            MovieFault fault = MovieFault::kUnreadable;
            if (!name.empty() && !MovieReadName(name).empty() &&
                (i == 0 || (fault = CheckMovieForSystem(name)) == MovieFault::kSound)) {
                turns->files.push_back(name);
                turns->resolved.emplace_back(resolved.Text());
                turns->seen.push_back(seen);
            } else if (i > 0) {
                refused.emplace_back(files[i], fault);
            } else {
                return nullptr;  // the first gone since its check: it is said as the window opens
            }
        }
    } catch (...) {
        if (RefusalBeingHandled() == MemoryRefusal::kNone) throw;
        return nullptr;
    }
    for (const auto& file : refused) SayWhyNotPlayed(file.first, file.second, parent);
    if (turns->files.size() < 2) return nullptr;
    return turns;
}

}  // namespace

bool PlayMovieOrSayWhyNot(const std::string& fileName, HWND parent) {
    // A movie this program wrote in several files plays them all, in turn.
    std::vector<std::string> files;
    try {
        files = MovieFilesOf(fileName);
    } catch (...) {
        if (RefusalBeingHandled() == MemoryRefusal::kNone) throw;
    }
    MovieFault fault = MovieFault::kUnreadable;
    if (files.size() > 1) {
        // The first file is checked first: a movie whose first file does not play is said once.
        const std::string first = MediaFileName(fileName);
        if (first.empty() || MovieReadName(first).empty() ||
            (fault = CheckMovieForSystem(first)) != MovieFault::kSound) {
            SayWhyNotPlayed(fileName, fault, parent);
            return false;
        }
    }
    if (PlayWindowed(fileName, parent, &fault, LaterFilesThatPlay(files, parent))) return true;
    SayWhyNotPlayed(fileName, fault, parent);
    return false;
}

int PlayMovieCallback(const std::string& fileName, HWND parent) {
    PlayMovieWindowed(fileName, parent);
    return 1;
}
