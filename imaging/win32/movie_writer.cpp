#include "imaging/win32/movie_writer.h"

#include <vfw.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "foundation/util/code_page.h"
#include "foundation/util/file_io.h"
#include "foundation/util/file_name_checks.h"
#include "foundation/util/messages.h"
#include "foundation/util/user_seam.h"
#include "imaging/avi_file.h"
#include "imaging/movie_check.h"
#include "imaging/win32/disk_names.h"
#include "imaging/win32/movie_compressor.h"
#include "imaging/win32/movie_files.h"
#include "imaging/win32/movie_player.h"
#include "imaging/win32/older_movie_files.h"

namespace {

// A file of the movie: the movie goes on in a next file beside the first where one file would
// pass what a movie file holds (kMovieFileLimit). Each waits under its unfinished name until
// the movie ends, so a stopped run never leaves a part of itself where the older movie was.
struct MoviePart {
    ReplacingFile file;  // its unfinished file, closed by the system's writer
    long frames = 0;     // the whole frames it holds
    std::string kept;    // the name it was kept under (room had when it opened)
    std::string own;     // its own name, where a file not of the movie stood and was left as it was
    bool named = false;  // kept under a name (not where it was written, not lost)
};

struct Writer {
    PAVIFILE file = nullptr;
    PAVISTREAM stream = nullptr;      // uncompressed
    PAVISTREAM compressed = nullptr;  // the stream written to (the uncompressed one when none)
    BITMAPINFOHEADER format = {};
    long counter = 0;
    bool open = false;
    // Whether the system's writer hands each frame to the file as it is written (as Wine's
    // does, measured): the first frame's chunk is then on the disk at once.
    bool writesThrough = true;
    // The file being written, beside the movie's name; it takes the name only when the
    // movie is complete, so a stopped or failed run never leaves a part-written movie where
    // the older one was.
    ReplacingFile aside;
    // What the system's writer put in it so far, as the disk holds it.
    MovieFileCount count;
    // The movie's files before it, whole and closed (room for one more had as each opened).
    std::vector<MoviePart> parts;
    // The older movie at the movie's name when it opened: only that file is replaced.
    FileSeen older;
    // The movie's identity, marked in each of its files with the file's place (MoviePartName).
    std::uint64_t movie = 0;
    // The older movie's files after its first, and its identity: what a finished movie that
    // takes the older one's name replaces or removes.
    std::vector<OlderPart> olderParts;
    std::uint64_t olderMovie = 0;
    // How the disk it goes on keeps a name: the names its files are kept under hold to it.
    DiskNames names;
    std::string own;  // room for a next file's own name (MoviePart::own)
    int frameRate = 1;
    std::string fileName;   // the movie's name as given, which each next file opens beside
    std::string checkName;  // the file being written, by the name its check after the close takes
    std::string kept;       // room for the name it will be kept under
} writer;

// The files of a movie kept by a copy, which another program held open when the movie
// ended: the program's own, removed at the next end or start of a movie (by then let go).
std::vector<MoviePart> leftover;

// The movie the last one opened left for the user (MovieLeft): set when it is finished or its
// frames are kept, empty until then. Its room is had when the movie opens: once the frames
// are written, naming where they went must not cost them.
std::string left;
// What a name beside the movie's adds to the movie's own: "-stopped" and a number below 100
// (NameBeside; the rest of the name only gets shorter), or "-2-new" and such for a next file.
constexpr std::size_t kStoppedNameAdds = 16;

// Notes the movie left under `name`, in the room had for it; asks for no memory. A name the
// room does not hold (none the movie can be left under) is not noted: the movie stays on the
// disk, and is not played.
void NoteMovieLeft(const char* name) {
    if (std::strlen(name) <= left.capacity()) left.assign(name);
}

// The AVI file handler, named because the movie's unfinished name has no ".avi" for Video
// for Windows to find it by.
const CLSID kAviFileHandler = {0x00020000, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

// The movie writer's texts; its boxes are captioned "VFW Error".
constexpr int kMsgVfwError = 13410;
constexpr int kMsgVfwTooOld = 13411;              // "The Video for Windows version ... is too old."
constexpr int kMsgUncompressedQuestion = 13412;   // "You are about to create an uncompressed ..."
constexpr int kMsgAviFileOpenError = 13413;       // "AVIFileOpen error %ld."
constexpr int kMsgCreateStreamError = 13414;      // "AVIFileCreateStream error %ld."
constexpr int kMsgCompressedStreamError = 13415;  // "AVIMakeCompressedStream error %ld."
constexpr int kMsgSetFormatError = 13416;         // "AVIStreamSetFormat error %ld. ..."
constexpr int kMsgMovieNotWritten = 13418;        // "The movie could not be written as [ %s ]."
constexpr int kMsgMovieStopped = 13419;           // "The render was stopped: the frames ... (%ld) ..."
constexpr int kMsgMovieLost = 13423;              // "The render was stopped: ... (%ld) could not be kept; ..."
constexpr int kMsgMovieLostNothingThere = 13424;  // "The render was stopped: ... (%ld) could not be kept."
constexpr int kMsgMovieKept = 13425;  // "The movie's frames (%ld) are kept in [ %s ] instead; ..."
constexpr int kMsgPutAtName = 13426;  // "A file was put at [ %s ] while the movie was rendered."
constexpr int kMsgMovieHeld = 13427;  // "The movie's file is open in another program, ..."
// Why a movie holds fewer frames than were rendered for it, and where the whole ones are.
constexpr int kMsgFrameWriteError = 13433;  // "Frame %ld of the movie could not be written: ... %ld."
constexpr int kMsgFrameCutShort = 13434;    // "Frame %ld of the movie did not reach the disk whole: ..."
constexpr int kMsgMovieCutShort = 13435;    // "Only %ld of the movie's %ld frames reached the disk whole: ..."
constexpr int kMsgWholeKept = 13436;        // "The whole frames (%ld) are kept in [ %s ]."
constexpr int kMsgWholeKeptBeside = 13437;  // "The whole frames (%ld) are kept in [ %s ]; [ %s ] is as it was."
constexpr int kMsgNoneKept = 13438;         // "No frame could be kept."
constexpr int kMsgNoneKeptOlder = 13439;    // "No frame could be kept; [ %s ] is as it was."
// A movie in several files.
constexpr int kMsgFilesFinished = 13441;  // "The movie's frames (%ld) are kept in %ld files, as ... %lu bytes:"
constexpr int kMsgFilesStopped = 13442;   // "The render was stopped: the frames ... (%ld) are kept in %ld files, ..."
constexpr int kMsgFilesWhole = 13443;     // "The whole frames (%ld) are kept in %ld files:"
constexpr int kMsgFileLine = 13444;       // "[ %s ]: frames %ld to %ld"
constexpr int kMsgFileLineLost = 13445;   // "Frames %ld to %ld could not be kept."
constexpr int kMsgOlderAsItWas = 13446;   // "[ %s ] is as it was."
constexpr int kMsgNameTooLong = 13447;    // "The movie [ %s ] cannot be written: its name is longer than ..."
constexpr int kMsgFrameTooLarge = 13448;  // "A frame of %lu bytes is larger than one movie file holds ..."
constexpr int kMsgNextFileNotMade = 13449;  // "The movie's next file, for its frames past %ld, ..."
constexpr int kMsgLeftAsItWas = 13454;      // "[ %s ] was left as it is: it is no file of this movie."
constexpr int kMsgOlderNotRemoved = 13455;  // "[ %s ], a file of the movie rendered there before, could not ..."
// Why a finished movie could not have its name (the texts of a failed save).
constexpr int kMsgFolderAtName = 13401;  // "A folder stands at [ %s ]."
constexpr int kMsgReadOnly = 13403;      // "[ %s ] is read-only."
constexpr int kMsgNotReplaced = 13404;   // "[ %s ] could not be replaced: %s"

short ShowVfwBox(int textId, const String& text, int kind) {
    return Seam().MessageBox(textId, text.Text(), kind, ResString(kMsgVfwError).Text());
}

void ShowVfwError(int formatId, long code) { ShowVfwBox(formatId, ResStringFormat(formatId, code), 7); }

void Debug(const char* format, long code) {
    char text[128];
    std::snprintf(text, sizeof text, format, code);
    OutputDebugStringA(text);
}

DWORD ImageBytes(const BITMAPINFOHEADER& h) {
    DWORD row = ((static_cast<DWORD>(h.biWidth) * h.biBitCount + 31) / 32) * 4;
    return row * static_cast<DWORD>(h.biHeight < 0 ? -h.biHeight : h.biHeight);
}

// The limit a movie file is held to: the format's, or a lower one for tests (the test hook
// below, or KX_MOVIE_FILE_LIMIT in the environment, which only tests and journeys set: it
// can only lower the limit).
std::uint64_t g_fileLimitForTests = 0;
long g_failWriteAt = 0;
std::uint64_t g_heldBackForTests = 0;

std::uint64_t MovieFileLimit() {
    if (g_fileLimitForTests) return std::min(g_fileLimitForTests, kMovieFileLimit);
    static const std::uint64_t fromEnvironment = [] {
        const char* text = std::getenv("KX_MOVIE_FILE_LIMIT");
        const unsigned long long bytes = text ? std::strtoull(text, nullptr, 10) : 0;
        return bytes ? std::min<std::uint64_t>(bytes, kMovieFileLimit) : kMovieFileLimit;
    }();
    return fromEnvironment;
}

// The length of the file being written as the disk holds it; -1 when the system cannot say.
std::int64_t LengthOnDisk(const String& resolved) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExA(resolved.Text(), GetFileExInfoStandard, &data)) return -1;
    const std::uint64_t length = (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    // (A writer that holds bytes back, as the tests stage one.)
    return static_cast<std::int64_t>(length > g_heldBackForTests ? length - g_heldBackForTests : 0);
}

// What a writer that holds written frames back in a buffer of its own may keep from the disk
// at a time: a file that falls further behind what it was given was taken short.
constexpr std::uint64_t kWriterHoldsBack = 4 * 1024 * 1024;

// A movie's identity: the moment it opened, the process and a count, mixed.
std::uint64_t NewMovieIdentity() {
    static std::uint64_t count = 0;
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    std::uint64_t x = (static_cast<std::uint64_t>(now.dwHighDateTime) << 32 | now.dwLowDateTime) ^
                      static_cast<std::uint64_t>(GetCurrentProcessId()) << 40 ^ ++count * 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 33)) * 0xFF51AFD7ED558CCDull;
    x = (x ^ (x >> 33)) * 0xC4CEB9FE1A85EC53ull;
    x ^= x >> 33;
    return x ? x : 1;
}

// Lets go of the movie's streams and file; Video for Windows writes the file's index then.
void ReleaseMovie() {
    if (writer.compressed && writer.compressed != writer.stream) AVIStreamRelease(writer.compressed);
    if (writer.stream) AVIStreamRelease(writer.stream);
    if (writer.file) AVIFileRelease(writer.file);
    if (writer.file || writer.stream) AVIFileExit();
    writer.file = nullptr;
    writer.stream = writer.compressed = nullptr;
    writer.open = false;
}

// A movie of which no frame was written goes; the older one stays as it was.
void DiscardMovie() {
    ReleaseMovie();
    writer.aside.Discard();
    for (MoviePart& part : writer.parts) part.file.Discard();
    writer = Writer();
}

// The longest name a folder takes, in the units NameStartWithin counts.
constexpr std::size_t kLongestName = 255;

// What a movie's end needs, had when each of its files opens: once its frames are written,
// keeping them and saying where asks for no memory, so neither a refusal nor a message that
// could not be made costs them. The boxes' texts are loaded then; a box is filled in `text`
// and handed over in `said`, whose room is reserved, with room for a line of each file.
constexpr int kKeepingTexts[] = {kMsgMovieStopped,    kMsgMovieLost,      kMsgMovieLostNothingThere,
                                 kMsgMovieNotWritten, kMsgMovieKept,      kMsgFolderAtName,
                                 kMsgReadOnly,        kMsgPutAtName,      kMsgMovieHeld,
                                 kMsgNotReplaced,     kMsgFrameWriteError, kMsgFrameCutShort,
                                 kMsgMovieCutShort,   kMsgWholeKept,      kMsgWholeKeptBeside,
                                 kMsgNoneKept,        kMsgNoneKeptOlder,  kMsgFilesFinished,
                                 kMsgFilesStopped,    kMsgFilesWhole,     kMsgFileLine,
                                 kMsgFileLineLost,    kMsgOlderAsItWas,   kMsgNextFileNotMade,
                                 kMsgLeftAsItWas,     kMsgOlderNotRemoved};
constexpr std::size_t kTextRoom = 512, kSaidRoom = 4096;
// A path the system takes, in the bytes of any code page (UTF-8 takes three a unit).
constexpr std::size_t kNameRoom = kLongestPath * 3 + 1;
// What a file's line in a box takes beyond its name.
constexpr std::size_t kLineRoom = kNameRoom + kTextRoom;
struct KeepingRoom {
    char formats[sizeof kKeepingTexts / sizeof kKeepingTexts[0]][kTextRoom] = {};
    std::vector<char> text;
    char name[kNameRoom] = "";  // a name beside the movie
    std::string said, caption;
    std::vector<MovieFileListed> listed;  // the movie's files its first file lists
} room;

// Had when each file of the movie opens (memory refused leaves by the exception, the file
// made for it taken back and every earlier file still the movie's).
void ReserveKeepingRoom(std::size_t files) {
    left.reserve(
        std::max(writer.aside.Target().Length() + kStoppedNameAdds, writer.aside.Unfinished().Length()));
    // A line for each file, and for each file of the older movie that might not go.
    const std::size_t said = kSaidRoom + (files + writer.olderParts.size()) * kLineRoom;
    if (room.text.size() < said) room.text.resize(said);
    room.said.reserve(said);
    writer.parts.reserve(files);
    room.listed.reserve(files);
    writer.checkName.reserve(kNameRoom);
    writer.kept.reserve(kNameRoom);
    writer.own.reserve(kNameRoom);
    char caption[kTextRoom];
    LoadResString(kCaptionId, caption, sizeof caption);
    room.caption.reserve(kTextRoom);
    room.caption.assign(caption);
    for (std::size_t i = 0; i < sizeof kKeepingTexts / sizeof kKeepingTexts[0]; ++i)
        LoadResString(kKeepingTexts[i], room.formats[i], kTextRoom);
}

const char* Format(int textId) {
    for (std::size_t i = 0; i < sizeof kKeepingTexts / sizeof kKeepingTexts[0]; ++i)
        if (kKeepingTexts[i] == textId) return room.formats[i];
    return "";
}

// A text loaded when the movie opened, filled with the arguments after the `at` bytes the box
// holds; the bytes it holds then.
std::size_t Fill(std::size_t at, int textId, ...) {
    const std::size_t size = room.text.size();
    if (at + 1 >= size) return at;
    std::va_list args;
    va_start(args, textId);
    const int n = std::vsnprintf(room.text.data() + at, size - at, Format(textId), args);
    va_end(args);
    return n > 0 ? std::min(at + static_cast<std::size_t>(n), size - 1) : at;
}

// Plain text after the `at` bytes the box holds.
std::size_t Append(std::size_t at, const char* text) {
    const std::size_t size = room.text.size();
    if (at + 1 >= size) return at;
    const int n = std::snprintf(room.text.data() + at, size - at, "%s", text);
    return n > 0 ? std::min(at + static_cast<std::size_t>(n), size - 1) : at;
}

// The box of the text filled, made without memory.
void Say(int textId, std::size_t length, int kind) {
    room.said.assign(room.text.data(), length);
    Seam().MessageBox(textId, room.said, kind, room.caption);
}

// The name the frames are kept under beside the movie's, into room.name: "walk-stopped.avi"
// for a stopped run, "walk-new.avi" for a finished one that could not have its name, then
// "walk-stopped2.avi" and on; "walk-2.avi" for a movie's second file (`adds` "-2", and
// "-stopped-2" beside "walk-stopped.avi"), "walk-2-new.avi" beside it. The movie's own name is
// cut short for it, on whole characters, where the addition would not fit what the disk keeps
// of a name (DiskNames) or the system's paths, so the kept movie has a name every call
// reaches; the additions themselves are never cut. False when not even they fit.
bool NameBeside(const char* target, const char* word, int n, const char* adds = "") {
    const char* last = LastSeparator(target, true);
    const char* name = last ? last + 1 : target;
    const char* dot = std::strrchr(name, '.');  // a "." is never a character's second byte
    const char* stemEnd = dot ? dot : name + std::strlen(name);
    char tail[kLongestName + 32];
    const int tailBytes = n > 1 ? std::snprintf(tail, sizeof tail, "%s%s%d%s", adds, word, n, dot ? dot : "")
                                : std::snprintf(tail, sizeof tail, "%s%s%s", adds, word, dot ? dot : "");
    if (tailBytes < 0 || static_cast<std::size_t>(tailBytes) >= sizeof tail) return false;
    const std::size_t folder = static_cast<std::size_t>(name - target);
    auto build = [&](std::size_t stem) {
        if (folder + stem + static_cast<std::size_t>(tailBytes) >= kNameRoom) return false;
        std::memmove(room.name, target, folder + stem);
        std::memcpy(room.name + folder + stem, tail, static_cast<std::size_t>(tailBytes) + 1);
        const char* kept = room.name + folder;
        return NameStartKept(kept, writer.names) == std::strlen(kept) &&
               PathLength(room.name) <= kLongestPath;
    };
    // The longest start of the stem that fits (a longer one never fits where a shorter does not).
    std::size_t fits = 0;
    bool any = false;
    for (const char* end = name;; end = NextChar(end)) {
        const std::size_t stem = static_cast<std::size_t>(end - name);
        if (!build(stem)) break;
        fits = stem;
        any = true;
        if (end >= stemEnd) break;
    }
    return any && build(fits);
}

// Where a file of the movie went.
enum class Kept { kAtName, kBeside, kWhereWritten, kLost };

// A file of the movie kept, asking for no memory: at `target` (over the older movie `older`
// when given, else only while nothing is there), else beside it (`word`: "walk-new.avi";
// `target` is the movie's own name `base` with `adds`, "walk-2.avi" for its second file),
// else by a copy where the file itself cannot move (another program holds it open), else
// where it was written, marked where the system lets it so that no clean-up of left files
// removes it (a mark refused loses nothing); lost only when the system says the file is not
// there. With `overOlderParts` a name beside it where a file of the older movie stands
// (OlderPartAt) is taken over that file. `why` and `error` say why `target` could not be had,
// `*kept` where it is, and `*besideN` the number of the name beside it that it took (1:
// "walk-new.avi").
Kept KeepFile(ReplacingFile& file, const char* target, const char* base, const char* adds,
              const FileSeen* older, bool overOlderParts, const char* word, KeepFault* why, int* error,
              const char** kept, int* besideN) {
    if (older ? file.KeepOver(target, *older, why, error) : file.KeepAs(target, false, why, error)) {
        *kept = target;
        return Kept::kAtName;
    }
    KeepFault fault = *why;
    auto taken = [](KeepFault f) {
        return f == KeepFault::kTaken || f == KeepFault::kFolder || f == KeepFault::kReadOnly;
    };
    if (fault != KeepFault::kHeld && fault != KeepFault::kGone) {
        for (int n = 1; n < 100 && NameBeside(base, word, n, adds); ++n) {
            OlderPart* there = overOlderParts ? OlderPartAt(writer.olderParts, room.name) : nullptr;
            if (there ? file.KeepOver(room.name, there->seen, &fault) : file.KeepAs(room.name, false, &fault)) {
                if (there) there->gone = true;
                *kept = room.name;
                *besideN = n;
                return Kept::kBeside;
            }
            if (!taken(fault)) break;
        }
    }
    if (fault == KeepFault::kGone) return Kept::kLost;
    // The file cannot move: a copy, at the movie's name while it is free, else beside it.
    if (file.KeepCopyAs(target, &fault)) {
        *kept = target;
        return Kept::kAtName;
    }
    for (int n = 1; n < 100 && fault != KeepFault::kGone && NameBeside(base, word, n, adds); ++n) {
        if (file.KeepCopyAs(room.name, &fault)) {
            *kept = room.name;
            *besideN = n;
            return Kept::kBeside;
        }
        if (!taken(fault)) break;
    }
    if (file.KeepWhereItIs()) {
        *kept = file.Unfinished().Text();
        return Kept::kWhereWritten;
    }
    return Kept::kLost;
}

// The system's words for an error code, into `text`.
void SystemWords(int error, char* text, std::size_t size) {
    DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                             static_cast<DWORD>(error), 0, text, static_cast<DWORD>(size), nullptr);
    while (n > 0 && (text[n - 1] == '\n' || text[n - 1] == '\r' || text[n - 1] == ' ')) text[--n] = 0;
    if (n == 0) std::snprintf(text, size, "%d", error);
}

// Why a finished movie could not have its name, from the `at` bytes of its box on; the bytes
// filled, ending in a paragraph's break.
std::size_t FillWhy(std::size_t at, KeepFault why, int error, const char* target) {
    std::size_t n = at;
    switch (why) {
        case KeepFault::kFolder:
            n = Fill(at, kMsgFolderAtName, target);
            break;
        case KeepFault::kReadOnly:
            n = Fill(at, kMsgReadOnly, target);
            break;
        case KeepFault::kTaken:
            n = Fill(at, kMsgPutAtName, target);
            break;
        case KeepFault::kHeld:
            n = Fill(at, kMsgMovieHeld);
            break;
        default: {
            char words[512];
            SystemWords(error, words, sizeof words);
            n = Fill(at, kMsgNotReplaced, target, words);
            break;
        }
    }
    return Append(n, "\n\n");
}

// How a movie ended, and why it holds fewer frames than were rendered for it where it does.
enum class Ending { kFinished, kStopped, kFailed };
struct Shortfall {
    int textId = 0;  // kMsgFrameWriteError, kMsgFrameCutShort, kMsgMovieCutShort, kMsgNextFileNotMade
    long frame = 0, code = 0;
};

// The file being written, checked after the system's writer let it go: the whole frames it
// holds, and whether it holds any to keep. A file the disk took short of what was written
// (the writer answers a write it could not finish as done) is cut to its whole frames and
// given their index, so every reader takes it as the shorter movie it is. A file that could
// not be looked at or mended is kept as it is: no frame goes because a check failed. Asks for
// no memory but what the check of the file asks; memory refused to the check leaves the
// file as written.
struct Whole {
    long frames;
    bool keep;
};
Whole WholeFramesWritten(long written) {
    MovieLayout layout;
    MovieFault fault = MovieFault::kUnreadable;
    try {
        fault = CheckMovieFile(writer.checkName, &layout);
    } catch (...) {
        return {written, true};
    }
    if (fault == MovieFault::kUnreadable) return {written, true};  // not known: kept as it is
    if (fault == MovieFault::kSound && layout.framesWhole == static_cast<std::uint32_t>(written) &&
        layout.framesSaid == layout.framesWhole)
        return {written, true};
    const long counted = std::min<long>(static_cast<long>(layout.framesWhole), written);
    std::FILE* file = nullptr;
    if (!writer.aside.ReopenForKeeping(&file)) return {counted, true};
    std::uint32_t kept = 0;
    const MovieMend mend = KeepWholeFrames(file, static_cast<std::uint32_t>(written), &kept);
    std::fclose(file);
    if (mend == MovieMend::kNoWholeFrame) return {0, false};
    // What the box says is what the disk holds: the file is checked again as it is now, and
    // the frames it holds whole, as every reader takes them, are the frames told. One the
    // mending could not make whole (the system refused a read or a write) tells none, and is
    // kept as it is.
    MovieLayout now;
    MovieFault again = MovieFault::kUnreadable;
    try {
        again = CheckMovieFile(writer.checkName, &now);
    } catch (...) {
    }
    if (again == MovieFault::kSound && now.framesSaid == now.framesWhole)
        return {std::min<long>(static_cast<long>(now.framesWhole), written), true};
    if (again == MovieFault::kUnreadable)  // not known: as the mending left it
        return {mend == MovieMend::kMended ? std::min<long>(static_cast<long>(kept), written) : counted, true};
    return {0, true};
}

// The file just written becomes the movie's last part, holding `whole` frames (room was had
// for it when it opened). One with no frame to keep goes.
void CloseFileAsPart(const Whole& whole) {
    if (!whole.keep) {
        writer.aside.Discard();
        return;
    }
    MoviePart part;
    part.file = std::move(writer.aside);
    part.frames = whole.frames;
    part.kept = std::move(writer.kept);
    part.own = std::move(writer.own);
    writer.parts.push_back(std::move(part));  // within the capacity had
}

// The movie's first file, kept under a name, lists the files after it that were kept under
// one, so Play finds them by what they are after the program started again, and a movie
// rendered again to the name finds them as the older movie's own. Asks for no memory; a list
// that could not be written leaves the files as they are (played alone, kept by a later movie).
void ListMovieFiles() {
    const std::size_t files = writer.parts.size();
    if (files < 2) return;
    room.listed.clear();
    for (std::size_t i = 1; i < files; ++i) {
        if (!writer.parts[i].named) continue;
        const char* name = writer.parts[i].kept.c_str();
        const char* last = LastSeparator(name, true);
        FileSeen seen;
        if (!SeeFile(name, &seen) || !seen.there) continue;
        room.listed.push_back({static_cast<std::uint32_t>(i + 1), seen.bytes, last ? last + 1 : name});  // within the room had
    }
    WriteMovieFileList(writer.parts[0].kept.c_str(), writer.movie, room.listed.data(), room.listed.size());
}

// The frames of a movie (every file of it) kept and the user told where, asking for no
// memory: nothing at the end of a movie loses a frame written because a name, a message or a
// move could not be had. A movie of one file kept whole at its name says nothing; one kept
// elsewhere says where (beside the older movie, or where it was written); one that is lost
// (its file is not there) says so; one in several files names each; one that holds fewer
// frames than were rendered (`shortfall`) says why and how many it holds. MovieLeft names the
// kept movie that plays (its first file). True when a frame was kept.
bool KeepMovie(Ending ending, const Shortfall& shortfall) {
    const std::size_t files = writer.parts.size();
    long total = 0;
    for (const MoviePart& part : writer.parts) total += part.frames;
    const bool finished = ending == Ending::kFinished && shortfall.textId == 0;
    const char* target = files ? writer.parts[0].file.Target().Text() : writer.aside.Target().Text();
    const bool olderThere = files ? writer.parts[0].file.TargetTaken() : writer.aside.TargetTaken();
    // Each file kept, the first at the movie's name (a finished movie over the older one),
    // each next one beside the first, named after it ("walk-2.avi"), never over a file there.
    KeepFault why = KeepFault::kNone;
    int error = 0;
    Kept firstWhere = Kept::kLost;
    // What the first file's name adds to the movie's ("-stopped", "-new2"; none at its name),
    // which each next one's name adds to as well.
    char firstAdds[48] = "";
    for (std::size_t i = 0; i < files; ++i) {
        MoviePart& part = writer.parts[i];
        const char* kept = nullptr;
        // A next file's own name, which `kept` may point at until the part has it.
        char own[kNameRoom];
        Kept where;
        if (i == 0) {
            const char* word = finished ? "-new" : "-stopped";
            int n = 1;
            where = KeepFile(part.file, target, target, "", finished ? &writer.older : nullptr, false, word, &why,
                             &error, &kept, &n);
            firstWhere = where;
            if (where == Kept::kBeside) {
                if (n > 1)
                    std::snprintf(firstAdds, sizeof firstAdds, "%s%d", word, n);
                else
                    std::snprintf(firstAdds, sizeof firstAdds, "%s", word);
            }
        } else {
            // "walk-2.avi" beside "walk.avi" (or "walk-stopped-2.avi" beside
            // "walk-stopped.avi"), else "walk-2-new.avi", never over a file there.
            char adds[64];
            std::snprintf(adds, sizeof adds, "%s-%d", firstAdds, static_cast<int>(i + 1));
            // A finished movie that took the older one's name takes the older movie's files'
            // names too, over those files (the older movie's own, by their marks).
            const bool overOlder = finished && firstWhere == Kept::kAtName;
            KeepFault partWhy = KeepFault::kNone;
            int partError = 0, n = 1;
            if (NameBeside(target, "", 1, adds)) {
                std::memcpy(own, room.name, sizeof own);
                OlderPart* atOwn = overOlder ? OlderPartAt(writer.olderParts, own) : nullptr;
                where = KeepFile(part.file, own, target, adds, atOwn ? &atOwn->seen : nullptr, overOlder, "-new",
                                 &partWhy, &partError, &kept, &n);
                if (where == Kept::kAtName && atOwn) atOwn->gone = true;
                // A file that is no file of the older movie stays at the next file's own name,
                // and the box says so.
                if (where != Kept::kAtName && (partWhy == KeepFault::kTaken || (!atOwn && (partWhy == KeepFault::kFolder ||
                                                                                        partWhy == KeepFault::kReadOnly))))
                    part.own.assign(own);
            } else {
                where = part.file.KeepWhereItIs() ? Kept::kWhereWritten : Kept::kLost;
                kept = part.file.Unfinished().Text();
            }
        }
        // The name goes in the room had when the file opened.
        if (where == Kept::kLost) {
            part.kept.clear();
            part.frames = -part.frames;  // noted lost, for the box
        } else {
            part.kept.assign(kept);
        }
        part.named = where == Kept::kAtName || where == Kept::kBeside;
    }
    // The older movie's files this one did not take the place of go with it, once every file of
    // this one has its name.
    if (finished && firstWhere == Kept::kAtName)
        for (OlderPart& older : writer.olderParts)
            if (!older.gone) older.gone = RemoveOlderFile(older, writer.olderMovie, &older.error);
    if (files > 0 && writer.parts[0].named) {
        NoteMovieLeft(writer.parts[0].kept.c_str());
        ListMovieFiles();
    }

    // The box.
    int textId = 0, kind = 0;
    std::size_t length = 0;
    if (shortfall.textId) {
        textId = shortfall.textId;
        kind = 7;
        if (shortfall.textId == kMsgMovieCutShort)
            length = Fill(0, textId, total, shortfall.frame);
        else if (shortfall.textId == kMsgNextFileNotMade)
            length = Fill(0, textId, shortfall.frame, target);
        else if (shortfall.textId == kMsgFrameWriteError)
            length = Fill(0, textId, shortfall.frame, shortfall.code);
        else
            length = Fill(0, textId, shortfall.frame);
        length = Append(length, "\n\n");
    }
    const bool asItWas = olderThere && firstWhere != Kept::kAtName;
    // What else the box says: a file left at a next file's name, an older file that could not go.
    auto note = [&](int noteId) {
        if (textId) return Append(length, "\n");
        textId = noteId;
        return length;
    };
    if (files > 1) {
        if (!textId) textId = finished ? kMsgFilesFinished : kMsgFilesStopped;
        if (shortfall.textId)
            length = Fill(length, kMsgFilesWhole, total, static_cast<long>(files));
        else
            length = Fill(length, finished ? kMsgFilesFinished : kMsgFilesStopped, total, static_cast<long>(files),
                          static_cast<unsigned long>(MovieFileLimit()));
        long first = 1;
        for (const MoviePart& part : writer.parts) {
            const long frames = part.frames < 0 ? -part.frames : part.frames;
            length = Append(length, "\n");
            length = part.frames < 0 ? Fill(length, kMsgFileLineLost, first, first + frames - 1)
                                     : Fill(length, kMsgFileLine, part.kept.c_str(), first, first + frames - 1);
            first += frames;
        }
        if (asItWas) length = Fill(Append(length, "\n"), kMsgOlderAsItWas, target);
        if (finished && firstWhere != Kept::kAtName) {
            // Why the first file could not have the movie's name, before the rest.
            const std::size_t said = length;
            std::vector<char>& text = room.text;
            // (The why is short: it goes in front by filling it after and turning the halves.)
            const std::size_t whyEnd = FillWhy(said, why, error, target);
            std::rotate(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(said),
                        text.begin() + static_cast<std::ptrdiff_t>(whyEnd));
            length = whyEnd;
            kind = 7;
        }
    } else if (files == 1) {
        const MoviePart& part = writer.parts[0];
        const char* kept = part.kept.c_str();
        if (shortfall.textId) {
            if (firstWhere == Kept::kLost)
                length = olderThere ? Fill(length, kMsgNoneKeptOlder, target) : Fill(length, kMsgNoneKept);
            else
                length = asItWas ? Fill(length, kMsgWholeKeptBeside, total, kept, target)
                                 : Fill(length, kMsgWholeKept, total, kept);
        } else if (firstWhere == Kept::kLost) {
            kind = 7;
            if (finished) {
                textId = kMsgMovieNotWritten;
                length = Fill(0, textId, target);
            } else if (olderThere) {  // the movie there is said to be as it was only where one is
                textId = kMsgMovieLost;
                length = Fill(0, textId, total, target);
            } else {
                textId = kMsgMovieLostNothingThere;
                length = Fill(0, textId, total);
            }
        } else if (firstWhere != Kept::kAtName && finished) {
            textId = kMsgMovieKept;
            kind = 7;
            length = Fill(FillWhy(0, why, error, target), textId, total, kept, target);
        } else if (firstWhere != Kept::kAtName) {
            textId = kMsgMovieStopped;
            length = Fill(0, textId, total, kept, target);
        }
    } else if (shortfall.textId) {
        length = olderThere ? Fill(length, kMsgNoneKeptOlder, target) : Fill(length, kMsgNoneKept);
    }
    for (const MoviePart& part : writer.parts)
        if (!part.own.empty()) length = Fill(note(kMsgLeftAsItWas), kMsgLeftAsItWas, part.own.c_str());
    for (const OlderPart& older : writer.olderParts)
        if (!older.gone && older.error) {
            char words[512];
            SystemWords(older.error, words, sizeof words);
            length = Fill(note(kMsgOlderNotRemoved), kMsgOlderNotRemoved, older.name.c_str(), words);
            kind = 7;
        }
    // Done before the box, whose messages may reach the movie (what it names is filled in).
    // The files of a copy, which another program holds, go once they are let go.
    ReleaseMovie();
    writer.aside.Discard();  // a next file that opened without a frame
    leftover = std::move(writer.parts);
    writer = Writer();
    if (textId) Say(textId, length, kind);
    return firstWhere != Kept::kLost;
}

// The file being written let go of and checked; it joins the movie's parts with the whole
// frames it holds. True when it holds every frame written to it.
bool CloseFile() {
    const long written = writer.count.frames;
    ReleaseMovie();
    // The main header's time a frame as the stream's rate says (the system's writer may have
    // put another there); a file that cannot be opened or is no movie is left as written.
    std::FILE* file = nullptr;
    if (written > 0 && writer.aside.ReopenForKeeping(&file)) {
        SetMovieFrameTime(file, MovieMicrosecondsPerFrame(static_cast<std::uint32_t>(std::max(writer.frameRate, 1))));
        std::fclose(file);
    }
    const Whole whole = written > 0 ? WholeFramesWritten(written) : Whole{0, false};
    CloseFileAsPart(whole);
    return whole.frames == written;
}

// A movie whose frames were all written takes its name; one the disk took short is kept as a
// stopped one and the box says how many frames it holds.
bool FinishMovie() {
    const long frames = writer.counter - 1;
    Shortfall shortfall;
    if (!CloseFile()) {
        shortfall.textId = kMsgMovieCutShort;
        shortfall.frame = frames;
    }
    return KeepMovie(Ending::kFinished, shortfall) && shortfall.textId == 0;
}

// A run stopped part way: the frames written so far make a complete, shorter movie. It takes
// the movie's name when no file is there; an older movie is never replaced by a part of the
// new one: the shorter movie is kept beside it and the user is told where.
void KeepStoppedMovie() {
    const long frames = writer.counter - 1;
    Shortfall shortfall;
    if (writer.open && !CloseFile()) {
        shortfall.textId = kMsgMovieCutShort;
        shortfall.frame = frames;
    }
    // (A movie none of whose frames reached the disk whole says so; one of no frame goes.)
    if (writer.parts.empty() && !shortfall.textId) {
        DiscardMovie();
        return;
    }
    KeepMovie(Ending::kStopped, shortfall);
}

// A frame that could not be written: the frames before it are kept as a stopped run keeps
// them, and the box says why and how many there are.
void KeepFailedMovie(const Shortfall& shortfall) {
    if (writer.open) CloseFile();
    KeepMovie(Ending::kFailed, shortfall);
}

// The movie's name as the disk it goes on keeps it (DiskNames: counted as the system counts
// it, in characters on a Windows disk): a longer name would be cut short there, and two such
// names that begin alike would be one file. Said in a box, with the characters the disk keeps
// of it; false for a name that does not hold.
bool NameHolds(const String& resolved) {
    const char* text = resolved.Text();
    const char* last = LastSeparator(text, true);
    const char* name = last ? last + 1 : text;
    const std::size_t kept = NameStartKept(name, DiskNamesOf(text));
    if (kept == std::strlen(name)) return true;
    int characters = 0;
    for (const char* p = name; p < name + kept; p = NextChar(p)) ++characters;
    ShowVfwBox(kMsgNameTooLong, ResStringFormat(kMsgNameTooLong, text, characters), 7);
    return false;
}

// Opens the movie's next file (its first when none is open yet) beside its name, with a
// stream of the frames' size; 0 or the error code, said in a box. A file that fails goes;
// the movie's earlier files stay its own.
long OpenMovieFile(int frameRate) {
    // A name of its own beside the movie, made by the program and then written by Video
    // for Windows. Where the name could not be made because of what it is, the open has
    // said why (one box).
    writer.count = MovieFileCount();
    if (!writer.aside.Open(String(writer.fileName.c_str())) || !writer.aside.HandOver()) {
        const bool said = writer.aside.OpenRefusalSaid();
        writer.aside.Discard();
        if (!said) ShowVfwError(kMsgAviFileOpenError, AVIERR_FILEOPEN);
        return AVIERR_FILEOPEN;
    }
    // By a name the media files' open takes: a folder deep enough (a Japanese path soon is)
    // passes the bytes it takes. A movie no such name reaches is refused as an open that
    // failed; memory refused for the name, or for the room its end needs (the name it will
    // be left under, its boxes), takes the new file with it.
    std::string openName;
    try {
        openName = MediaOpenName(writer.aside.Unfinished().Text());
        ReserveKeepingRoom(writer.parts.size() + 1);
        writer.checkName.assign(writer.aside.Unfinished().Text());
    } catch (...) {
        writer.aside.Discard();
        throw;
    }
    if (openName.empty()) {
        writer.aside.Discard();
        ShowVfwError(kMsgAviFileOpenError, AVIERR_FILEOPEN);
        return AVIERR_FILEOPEN;
    }
    AVIFileInit();
    HRESULT hr = AVIFileOpenA(&writer.file, openName.c_str(), OF_WRITE | OF_CREATE,
                              const_cast<CLSID*>(&kAviFileHandler));
    if (hr != AVIERR_OK) {
        writer.file = nullptr;
        AVIFileExit();
        writer.aside.Discard();
        ShowVfwError(kMsgAviFileOpenError, hr);
        return hr;
    }
    // Every way out below lets the file go and takes it back.
    auto fail = [](int textId, HRESULT code) {
        ReleaseMovie();
        writer.aside.Discard();
        ShowVfwError(textId, code);
        return code;
    };
    const BITMAPINFOHEADER& f = writer.format;
    AVISTREAMINFOA info = {};
    info.fccType = streamtypeVIDEO;
    info.dwScale = 1;
    info.dwRate = static_cast<DWORD>(frameRate > 0 ? frameRate : 1);
    SetRect(&info.rcFrame, 0, 0, f.biWidth, f.biHeight);
    // The stream's name marks the file as this movie's, at its place among the movie's files.
    MoviePartName({writer.movie, static_cast<std::uint32_t>(writer.parts.size() + 1)}, info.szName);
    hr = AVIFileCreateStreamA(writer.file, &writer.stream, &info);
    if (hr != AVIERR_OK) {
        writer.stream = nullptr;
        return fail(kMsgCreateStreamError, hr);
    }
    writer.compressed = writer.stream;
    // "DIB " is the uncompressed choice: no compressor stands between, so no codec has
    // to exist for it.
    const CompressorOptions& options = MovieCompressorOptions();
    if (options.handler != 0 && options.handler != kUncompressedHandler) {
        AVICOMPRESSOPTIONS opts = {};
        opts.fccType = streamtypeVIDEO;
        opts.fccHandler = options.handler;
        opts.dwKeyFrameEvery = static_cast<DWORD>(options.keyFrames);
        opts.dwQuality = static_cast<DWORD>(options.quality);
        opts.dwBytesPerSecond = static_cast<DWORD>(options.bytesPerSecond);
        opts.dwFlags = (options.keyFrames ? AVICOMPRESSF_KEYFRAMES : 0) | (options.bytesPerSecond ? AVICOMPRESSF_DATARATE : 0) |
                       AVICOMPRESSF_VALID;
        PAVISTREAM made = nullptr;
        hr = AVIMakeCompressedStream(&made, writer.stream, &opts, nullptr);
        if (hr != AVIERR_OK) return fail(kMsgCompressedStreamError, hr);
        writer.compressed = made;
    }
    BITMAPINFOHEADER format = f;
    hr = AVIStreamSetFormat(writer.compressed, 0, &format, sizeof format);
    if (hr != AVIERR_OK) return fail(kMsgSetFormatError, hr);
    writer.open = true;
    return 0;
}

// The frame written goes on in the movie's next file where this one would pass what a movie
// file holds: this one is closed (the system's writer puts its index in), checked, and kept
// waiting for the movie's end. False when it is short of its frames or the next could not be
// opened: the movie then ends as failed, every whole frame kept.
bool GoOnInNextFile(long frame) {
    if (!CloseFile()) {
        KeepFailedMovie({kMsgMovieCutShort, frame - 1, 0});
        return false;
    }
    const long code = OpenMovieFile(writer.frameRate);
    if (code) {
        KeepFailedMovie({kMsgNextFileNotMade, frame - 1, code});
        return false;
    }
    return true;
}

}  // namespace

void CloseAVI() {
    leftover.clear();  // each held file goes once it is let go (Discard)
    if (writer.open || !writer.parts.empty())
        KeepStoppedMovie();
    else
        DiscardMovie();
}

bool IsAviOpen() { return writer.open || !writer.parts.empty(); }

const std::string& MovieLeft() { return left; }

void SetMovieFileLimitForTests(std::uint64_t bytes) { g_fileLimitForTests = bytes; }

void FailMovieFrameWriteForTests(long frame) { g_failWriteAt = frame; }

void HoldMovieBytesBackForTests(std::uint64_t bytes) {
    g_heldBackForTests = bytes;
}

bool MovieNameHolds(const std::string& fileName) {
    // A name no call of the system takes whole (a path past its limit, half a character at
    // its end) is refused with the reason, in one box.
    const String resolved = ResolvedToActOn(String(fileName.c_str()));
    if (resolved.Length() == 0) return false;
    return NameHolds(resolved);
}

long OpenAVI(const std::string& fileName, const BITMAPINFOHEADER* firstFrame, int frameRate) {
    CloseAVI();
    left.clear();  // this movie's, from here on
    if (!firstFrame || firstFrame->biWidth <= 0 || firstFrame->biHeight == 0) return 1;
    if (HIWORD(VideoForWindowsVersion()) < 0x010A) {
        MessageBeep(MB_ICONHAND);
        ShowVfwBox(kMsgVfwTooOld, ResString(kMsgVfwTooOld), 7);
        return 1;
    }
    // The name is held to what the disk keeps before anything is written (the box said why).
    if (!MovieNameHolds(fileName)) return 1;
    if (MovieCompressorOptions().handler == 0) {
        OutputDebugStringA("No compression handler specified.  Creating uncompressed.\n");
        if (ShowVfwBox(kMsgUncompressedQuestion, ResString(kMsgUncompressedQuestion), 3) != 1) return 7777;
    }
    writer.fileName = fileName;
    writer.frameRate = frameRate;
    writer.movie = NewMovieIdentity();
    BITMAPINFOHEADER& f = writer.format;
    f = BITMAPINFOHEADER();
    f.biSize = sizeof(BITMAPINFOHEADER);
    f.biWidth = firstFrame->biWidth;
    f.biHeight = firstFrame->biHeight;
    f.biPlanes = 1;
    f.biBitCount = 24;
    const long code = OpenMovieFile(frameRate);
    if (code) {
        writer = Writer();
        return code;
    }
    // What stands at the movie's name now is the older movie a finished one replaces: only
    // that very file (a look refused replaces none, and the movie is kept beside it), and the
    // files its first file lists as its own.
    if (!writer.aside.SeeTarget(&writer.older)) writer.older = FileSeen();
    try {
        writer.names = DiskNamesOf(writer.aside.Target().Text());
        FindOlderParts(writer.aside.Target().Text(), writer.older, &writer.olderMovie, &writer.olderParts);
        ReserveKeepingRoom(1);  // now with a line for each of the older movie's files
    } catch (...) {
        DiscardMovie();
        throw;
    }
    return 0;
}

long WriteOneFrame(const BITMAPINFOHEADER* frame, long position) {
    (void)position;  // the frames go on at the movie's next place, in its file that has room
    if (!writer.open || !frame) return AVIERR_BADPARAM;
    const long number = writer.counter > 0 ? writer.counter : 1;  // counted from 1, for the box
    // Frames of another size or depth than the movie's would be written short or long.
    if (frame->biWidth != writer.format.biWidth || frame->biHeight != writer.format.biHeight || frame->biBitCount != 24) {
        KeepFailedMovie({kMsgFrameWriteError, number, AVIERR_BADFORMAT});
        return AVIERR_BADFORMAT;
    }
    const DWORD bytes = ImageBytes(*frame);
    const std::uint64_t limit = MovieFileLimit();
    if (!MovieFrameFits(writer.count, bytes, limit)) {
        if (writer.count.frames == 0) {
            // Not even one frame fits a file: no movie of it can be written.
            ShowVfwBox(kMsgFrameTooLarge,
                       ResStringFormat(kMsgFrameTooLarge, static_cast<unsigned long>(bytes),
                                       static_cast<unsigned long>(limit)),
                       7);
            KeepFailedMovie({kMsgFrameWriteError, number, AVIERR_FILEWRITE});
            return AVIERR_FILEWRITE;
        }
        if (!GoOnInNextFile(number)) return AVIERR_FILEWRITE;
    }
    const std::int64_t before = writer.count.frames ? LengthOnDisk(writer.aside.Unfinished()) : 0;
    const BYTE* bits = reinterpret_cast<const BYTE*>(frame) + frame->biSize;
    LONG bytesWritten = 0;
    HRESULT hr = g_failWriteAt == number
                     ? AVIERR_FILEWRITE
                     : AVIStreamWrite(writer.compressed, static_cast<LONG>(writer.count.frames), 1,
                                      const_cast<BYTE*>(bits), static_cast<LONG>(bytes), AVIIF_KEYFRAME,
                                      nullptr, &bytesWritten);
    if (hr != AVIERR_OK) {
        KeepFailedMovie({kMsgFrameWriteError, number, hr});
        return hr;
    }
    // The writer answers a write the disk took short (full, or past the largest file it takes)
    // as done: the file's length on the disk after each frame says whether it holds it.
    const std::int64_t after = LengthOnDisk(writer.aside.Unfinished());
    const bool plain = writer.compressed == writer.stream;
    const std::uint64_t chunk = MovieChunkBytes(bytes);
    if (before < 0 || after < 0) {
        // The system could not say the file's length: the frame is counted as the writer
        // answered it (the check after the close finds a frame it took short).
        writer.count.chunkBytes += chunk;
        ++writer.count.frames;
        return 0;
    }
    // A writer that hands each frame to the file as it is written (Wine's, measured) shows the
    // first frame's chunk after the headers at once. One that shows less may hold frames back
    // in a buffer of its own: from then on its frames are counted as it answered them (a
    // compressed one by the bytes it says it wrote, where it says, else as its plain rows),
    // and its file is held only to fall no further behind them than
    // such a buffer holds; the check after the close finds any frame it took short.
    if (writer.count.frames == 0)
        writer.writesThrough = plain ? static_cast<std::uint64_t>(after) >= chunk : after > 0;
    if (!writer.writesThrough) {
        writer.count.chunkBytes +=
            plain || bytesWritten <= 0 ? chunk : MovieChunkBytes(static_cast<std::uint64_t>(bytesWritten));
        ++writer.count.frames;
        const std::uint64_t given = writer.count.headerBytes + writer.count.chunkBytes;
        if ((plain || bytesWritten > 0) && static_cast<std::uint64_t>(after) + kWriterHoldsBack < given) {
            KeepFailedMovie({kMsgFrameCutShort, number, 0});
            return AVIERR_FILEWRITE;
        }
        return 0;
    }
    // Handed to the file as written: a file that did not grow by the frame's chunk holds it
    // cut.
    const bool whole = after > before && (!plain || static_cast<std::uint64_t>(after - before) >= chunk);
    if (!whole) {
        KeepFailedMovie({kMsgFrameCutShort, number, 0});
        return AVIERR_FILEWRITE;
    }
    // The bytes the disk holds are counted (a compressed frame's are known only there).
    if (writer.count.frames == 0)
        writer.count.headerBytes = plain ? static_cast<std::uint64_t>(after) - chunk : 0;
    writer.count.chunkBytes = static_cast<std::uint64_t>(after) - writer.count.headerBytes;
    ++writer.count.frames;
    return 0;
}

int AppendAviFrame(int frame, int firstFrame, int lastFrame, int step, int frameRate, const std::string& fileName,
                   const BITMAPINFOHEADER* picture) {
    if (frame == firstFrame) {
        long code = OpenAVI(fileName, picture, frameRate);
        if (code) {
            Debug("OpenAVI error is %ld\n", code);
            return 0;
        }
        // Counted from here: opening lets any earlier movie go, and its count with it.
        writer.counter = 1;
    }
    // Nothing is written while no movie is open (the opening failed, or the range did not
    // start at its first frame).
    if (!writer.open) return 0;
    long code = WriteOneFrame(picture, writer.counter - 1);
    if (code) {
        // The frames before it were kept, and the box said where and how many.
        Debug("WriteOneFrame error is %ld\n", code);
        return 0;
    }
    ++writer.counter;
    if (frame + std::max(step, 1) > lastFrame) return FinishMovie() ? 1 : 0;
    return 1;
}

