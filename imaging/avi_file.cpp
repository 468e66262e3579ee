#include "imaging/avi_file.h"

#include <cstring>

#include "foundation/util/code_page.h"
#include "foundation/util/file_io.h"
#include "foundation/util/open_file.h"

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace {

// The index the writer puts after the frames: its chunk's name and size, then 16 bytes a frame.
constexpr std::uint64_t kIndexHead = 8, kIndexEntry = 16;
// What the writer leaves after the index (measured under Wine: 20 bytes past the file's
// RIFF chunk, whatever the movie).
constexpr std::uint64_t kAfterIndex = 20;

}  // namespace

std::uint64_t MovieChunkBytes(std::uint64_t dataBytes) { return 8 + dataBytes + (dataBytes & 1); }

std::uint64_t MovieFileBytes(const MovieFileCount& count) {
    return count.headerBytes + count.chunkBytes + kIndexHead + kIndexEntry * count.frames + kAfterIndex;
}

bool MovieFrameFits(const MovieFileCount& count, std::uint64_t dataBytes, std::uint64_t limit) {
    if (limit <= kMovieFileMargin) return false;
    MovieFileCount next = count;
    next.chunkBytes += MovieChunkBytes(dataBytes);
    next.frames += 1;
    return MovieFileBytes(next) <= limit - kMovieFileMargin;
}

namespace {

std::uint32_t Read32(const unsigned char* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

void Put32(unsigned char* p, std::uint32_t v) {
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
    p[2] = static_cast<unsigned char>(v >> 16);
    p[3] = static_cast<unsigned char>(v >> 24);
}

// `count` bytes at `at`; false when the file holds fewer there or the system refused.
bool ReadAt(std::FILE* file, std::uint64_t at, void* bytes, std::size_t count) {
    return FileStreamSeek(file, static_cast<std::int64_t>(at), SEEK_SET) == 0 &&
           std::fread(bytes, 1, count, file) == count;
}

// A write is handed to the system at once and its error mark read: a buffered write the disk
// refuses fails only at the next flush or seek, where the runtime marks the stream and answers
// the seek as done, so a count fwrite gave was no sign the bytes are in the file.
bool WriteAt(std::FILE* file, std::uint64_t at, const void* bytes, std::size_t count) {
    return FileStreamSeek(file, static_cast<std::int64_t>(at), SEEK_SET) == 0 &&
           std::fwrite(bytes, 1, count, file) == count && std::fflush(file) == 0 && !std::ferror(file);
}

bool Put32At(std::FILE* file, std::uint64_t at, std::uint32_t value) {
    unsigned char bytes[4];
    Put32(bytes, value);
    return WriteAt(file, at, bytes, sizeof bytes);
}

bool CutAt(std::FILE* file, std::uint64_t length) {
    if (std::fflush(file) != 0 || std::ferror(file)) return false;
#ifdef _WIN32
    return _chsize_s(_fileno(file), static_cast<__int64>(length)) == 0;
#else
    return ::ftruncate(fileno(file), static_cast<off_t>(length)) == 0;
#endif
}

// A frame's chunk: a stream's number in two digits, then "db" (plain) or "dc" (compressed).
bool IsFrameChunk(const unsigned char* id) {
    return id[0] >= '0' && id[0] <= '9' && id[1] >= '0' && id[1] <= '9' && id[2] == 'd' &&
           (id[3] == 'b' || id[3] == 'c');
}

// Where the headers' counts and the frame list are.
struct Layout {
    std::uint64_t fileBytes = 0;
    std::uint64_t totalFrames = 0;  // avih's dwTotalFrames
    std::uint64_t flags = 0;        // avih's dwFlags
    std::uint64_t length = 0;       // the video stream header's dwLength
    std::uint64_t movi = 0;         // the frame list's LIST chunk
};

bool FindLayout(std::FILE* file, Layout* layout) {
    if (FileStreamSeek(file, 0, SEEK_END) != 0) return false;
    const std::int64_t end = FileStreamTell(file);
    if (end < 12) return false;
    layout->fileBytes = static_cast<std::uint64_t>(end);
    unsigned char head[12];
    if (!ReadAt(file, 0, head, sizeof head) || std::memcmp(head, "RIFF", 4) != 0 ||
        std::memcmp(head + 8, "AVI ", 4) != 0)
        return false;
    // The top-level chunks up to the frame list; the headers' list must lie whole in the file.
    for (std::uint64_t at = 12; at + 12 <= layout->fileBytes;) {
        if (!ReadAt(file, at, head, sizeof head)) return false;
        const std::uint64_t size = Read32(head + 4);
        if (std::memcmp(head, "LIST", 4) == 0 && std::memcmp(head + 8, "movi", 4) == 0) {
            layout->movi = at;
            return layout->totalFrames && layout->length;
        }
        const std::uint64_t next = at + 8 + size + (size & 1);
        if (next > layout->fileBytes) return false;
        if (std::memcmp(head, "LIST", 4) == 0 && std::memcmp(head + 8, "hdrl", 4) == 0) {
            // avih, then each stream's list; the first video stream's header holds its length.
            for (std::uint64_t in = at + 12; in + 8 <= at + 8 + size;) {
                unsigned char sub[12];
                if (!ReadAt(file, in, sub, 8)) return false;
                const std::uint64_t subSize = Read32(sub + 4);
                if (std::memcmp(sub, "avih", 4) == 0 && subSize >= 20) {
                    layout->totalFrames = in + 8 + 16;
                    layout->flags = in + 8 + 12;
                } else if (std::memcmp(sub, "LIST", 4) == 0 && subSize >= 4 + 8 + 36 && !layout->length) {
                    unsigned char strh[8 + 36];
                    if (!ReadAt(file, in + 12, strh, sizeof strh)) return false;
                    if (std::memcmp(strh, "strh", 4) == 0 && std::memcmp(strh + 8, "vids", 4) == 0)
                        layout->length = in + 12 + 8 + 32;
                }
                in += 8 + subSize + (subSize & 1);
            }
        }
        at = next;
    }
    return false;
}

// The end of the first `want` frames' chunks that lie whole in the file (passing padding
// chunks between them), and how many there are; with `room`, only those whose chunks and
// index end within that many bytes of the file.
std::uint32_t WholeFrames(std::FILE* file, const Layout& layout, std::uint32_t want, std::uint64_t* cut,
                          std::uint64_t room = ~0ull) {
    std::uint32_t frames = 0;
    *cut = layout.movi + 12;
    for (std::uint64_t at = layout.movi + 12; frames < want;) {
        unsigned char head[8];
        if (!ReadAt(file, at, head, sizeof head)) break;
        const std::uint64_t size = Read32(head + 4);
        const std::uint64_t end = at + 8 + size + (size & 1);
        if (end > layout.fileBytes) break;
        if (IsFrameChunk(head)) {
            if (end + kIndexHead + kIndexEntry * (frames + 1ull) > room) break;
            ++frames;
            *cut = end;
        } else if (std::memcmp(head, "JUNK", 4) != 0) {
            break;
        }
        at = end;
    }
    return frames;
}

// The file cut after `frames` whole frames, ending in their index; false when the system
// refused a read or a write.
bool WriteIndex(std::FILE* file, const Layout& layout, std::uint32_t frames, std::uint64_t cut) {
    if (!CutAt(file, cut)) return false;
    unsigned char head[8];
    std::memcpy(head, "idx1", 4);
    Put32(head + 4, static_cast<std::uint32_t>(kIndexEntry * frames));
    if (!WriteAt(file, cut, head, sizeof head)) return false;
    std::uint64_t written = cut + sizeof head;
    // The entries go in blocks, each read from the chunks' heads, then written at the end.
    constexpr std::uint32_t kBlock = 256;
    unsigned char block[kBlock * kIndexEntry];
    std::uint32_t done = 0, inBlock = 0;
    const std::uint64_t base = layout.movi + 8;  // entries count from the list's "movi"
    for (std::uint64_t at = layout.movi + 12; done < frames;) {
        unsigned char chunk[8];
        if (!ReadAt(file, at, chunk, sizeof chunk)) return false;
        const std::uint64_t size = Read32(chunk + 4);
        if (IsFrameChunk(chunk)) {
            unsigned char* entry = block + inBlock * kIndexEntry;
            std::memcpy(entry, chunk, 4);
            Put32(entry + 4, 0x10);  // a key frame: every frame the program writes is one
            Put32(entry + 8, static_cast<std::uint32_t>(at - base));
            Put32(entry + 12, static_cast<std::uint32_t>(size));
            ++done;
            if (++inBlock == kBlock || done == frames) {
                if (!WriteAt(file, written, block, inBlock * kIndexEntry)) return false;
                written += inBlock * kIndexEntry;
                inBlock = 0;
            }
        }
        at += 8 + size + (size & 1);
    }
    return Put32At(file, 4, static_cast<std::uint32_t>(written - 8)) &&
           Put32At(file, layout.movi + 4, static_cast<std::uint32_t>(cut - base)) &&
           Put32At(file, layout.totalFrames, frames) && Put32At(file, layout.length, frames);
}

}  // namespace

std::uint32_t MovieMicrosecondsPerFrame(std::uint32_t rate, std::uint32_t scale) {
    if (rate == 0) return 0;
    const std::uint64_t time = (std::uint64_t(1000000) * scale + rate / 2) / rate;
    return time > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<std::uint32_t>(time);
}

bool SetMovieFrameTime(std::FILE* file, std::uint32_t microseconds) {
    // "RIFF" size "AVI ", "LIST" size "hdrl", "avih" 56: its first word is the time a frame.
    unsigned char head[36];
    if (!ReadAt(file, 0, head, sizeof head) || std::memcmp(head, "RIFF", 4) != 0 ||
        std::memcmp(head + 8, "AVI LIST", 8) != 0 || std::memcmp(head + 20, "hdrlavih", 8) != 0 ||
        Read32(head + 28) != 56)
        return false;
    return Read32(head + 32) == microseconds || Put32At(file, 32, microseconds);
}

MovieMend KeepWholeFrames(std::FILE* file, std::uint32_t framesWritten, std::uint32_t* framesKept) {
    *framesKept = 0;
    Layout layout;
    if (!FindLayout(file, &layout)) return MovieMend::kNotMovie;
    // Past 4 GB no place in the file can be said in the index's 32-bit numbers.
    if (layout.fileBytes > 0xFFFFFFFFull) return MovieMend::kNotMovie;
    unsigned char flags[4];
    if (!ReadAt(file, layout.flags, flags, sizeof flags)) return MovieMend::kRefused;
    std::uint64_t cut = 0;
    std::uint32_t frames = WholeFrames(file, layout, framesWritten, &cut);
    if (frames == 0) return MovieMend::kNoWholeFrame;
    // A disk full to its last byte takes the index only once the last frames have gone. The
    // movie is mended only once every byte of it reached the disk: each write was seen to
    // reach the system, and the flush to the disk succeeded (a disk that fills as the system
    // writes out what it held fails there).
    for (;;) {
        std::clearerr(file);
        if (WriteIndex(file, layout, frames, cut) && Put32At(file, layout.flags, Read32(flags) | 0x10) &&
            FlushFileStreamToDisk(file)) {
            *framesKept = frames;
            return MovieMend::kMended;
        }
        std::clearerr(file);
        // The disk took the file as far as it reached: the frames whose chunks and index fit
        // there are kept, found in one walk however many must go (at least one goes each time,
        // so a disk that keeps filling ends the mending too).
        const bool reached = FileStreamSeek(file, 0, SEEK_END) == 0;
        const std::int64_t length = reached ? FileStreamTell(file) : -1;
        const std::uint64_t room = length > 0 && static_cast<std::uint64_t>(length) > cut
                                       ? static_cast<std::uint64_t>(length)
                                       : ~0ull;
        frames = WholeFrames(file, layout, frames - 1, &cut, room);
        if (frames == 0) return MovieMend::kRefused;
    }
}

// ---------------------------------------------------------------------------------------------
// The marks of the program's movies

namespace {

constexpr char kPartNameStart[] = "KX3D movie ";
constexpr char kPartNamePart[] = " part ";
// The list of a movie's files: its sign, then the version, the code page of its names, the
// movie, the count, the first file's name as it was written (its bytes, then the name), each
// file (its place, its length, the bytes its name shares with the first file's name as
// written, the bytes that follow and those bytes), and a check of all that. (A first file the
// user renamed since still finds the others.)
constexpr char kListSign[16] = {'K', 'X', '3', 'D', ' ', 'm', 'o', 'v', 'i', 'e', ' ', 'f', 'i', 'l', 'e', 's'};
constexpr std::uint32_t kListVersion = 1;
constexpr std::size_t kListHead = 16 + 4 + 4 + 8 + 4 + 2, kListEntryHead = 4 + 8 + 2 + 2, kListCheck = 4;

std::uint32_t ListCheck(const unsigned char* bytes, std::size_t count) {
    std::uint32_t h = 2166136261u;  // FNV-1a
    for (std::size_t i = 0; i < count; ++i) h = (h ^ bytes[i]) * 16777619u;
    return h;
}

void Put16(unsigned char* p, std::uint32_t v) {
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
}

std::uint32_t Read16(const unsigned char* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8;
}

// The stream name `text` (`bytes` of it, up to a zero) as a part's mark.
bool ParsePartName(const unsigned char* text, std::size_t bytes, MoviePartMark* mark) {
    const void* zero = std::memchr(text, 0, bytes);
    const std::size_t length = zero ? static_cast<std::size_t>(static_cast<const unsigned char*>(zero) - text) : bytes;
    const std::size_t start = sizeof kPartNameStart - 1, middle = sizeof kPartNamePart - 1;
    if (length < start + 16 + middle + 1 || length > start + 16 + middle + 10 ||
        std::memcmp(text, kPartNameStart, start) != 0 || std::memcmp(text + start + 16, kPartNamePart, middle) != 0)
        return false;
    std::uint64_t movie = 0;
    for (std::size_t i = start; i < start + 16; ++i) {
        const unsigned char c = text[i];
        const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
        if (digit < 0) return false;
        movie = movie << 4 | static_cast<std::uint64_t>(digit);
    }
    std::uint64_t part = 0;
    for (std::size_t i = start + 16 + middle; i < length; ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        part = part * 10 + static_cast<std::uint64_t>(text[i] - '0');
    }
    if (part == 0 || part > 0xFFFFFFFFu) return false;
    mark->movie = movie;
    mark->part = static_cast<std::uint32_t>(part);
    return true;
}

// Whether the first `shared` of a name's `bytes` bytes (no zero among them) end on a whole
// character.
bool OnWholeCharacters(const char* name, std::size_t bytes, std::size_t shared) {
    std::size_t at = 0;
    while (at < shared && at < bytes) {
        const std::size_t n = IsLeadByte(name[at]) && at + 1 < bytes ? 2 : 1;
        at += n;
    }
    return at == shared;
}

// The bytes of the start two names share, on whole characters.
std::size_t SharedStart(const char* a, const char* b) {
    std::size_t shared = 0;
    while (a[shared] && b[shared]) {
        const std::size_t n = static_cast<std::size_t>(NextChar(a + shared) - (a + shared));
        if (static_cast<std::size_t>(NextChar(b + shared) - (b + shared)) != n ||
            std::memcmp(a + shared, b + shared, n) != 0)
            break;
        shared += n;
    }
    return shared;
}

}  // namespace

void MoviePartName(const MoviePartMark& mark, char (&name)[kMoviePartNameRoom]) {
    // The place takes an even count of digits (a zero in front where needed), so the name with
    // its ending zero is a whole count of words: the system's writer under Wine pads a name of
    // an odd length with a byte of whatever lay after it, not a zero, inside the chunk.
    int digits = 1;
    for (std::uint32_t n = mark.part; n >= 10; n /= 10) ++digits;
    std::snprintf(name, sizeof name, "%s%016llx%s%s%lu", kPartNameStart, static_cast<unsigned long long>(mark.movie),
                  kPartNamePart, (digits & 1) ? "0" : "", static_cast<unsigned long>(mark.part));
}

bool ReadMovieMarks(const unsigned char* head, std::size_t bytes, MovieMarks* marks) {
    *marks = MovieMarks();
    if (bytes < 12 || std::memcmp(head, "RIFF", 4) != 0 || std::memcmp(head + 8, "AVI ", 4) != 0) return false;
    bool videoSeen = false;
    for (std::uint64_t at = 12; at + 12 <= bytes;) {
        const unsigned char* chunk = head + at;
        const std::uint64_t size = Read32(chunk + 4), end = at + 8 + size;
        if (std::memcmp(chunk, "LIST", 4) == 0 && std::memcmp(chunk + 8, "movi", 4) == 0) break;
        if (std::memcmp(chunk, "LIST", 4) == 0 && std::memcmp(chunk + 8, "hdrl", 4) == 0) {
            // Each stream's list; the first video stream's name is the mark.
            for (std::uint64_t in = at + 12; in + 12 <= end && in + 12 <= bytes && !videoSeen;) {
                const unsigned char* list = head + in;
                const std::uint64_t listSize = Read32(list + 4), listEnd = in + 8 + listSize;
                if (std::memcmp(list, "LIST", 4) == 0 && std::memcmp(list + 8, "strl", 4) == 0 && listEnd <= end) {
                    bool video = false;
                    for (std::uint64_t sub = in + 12; sub + 8 <= listEnd && sub + 8 <= bytes;) {
                        const unsigned char* c = head + sub;
                        const std::uint64_t subSize = Read32(c + 4);
                        if (sub + 8 + subSize > listEnd || sub + 8 + subSize > bytes) break;
                        if (std::memcmp(c, "strh", 4) == 0 && subSize >= 4 && std::memcmp(c + 8, "vids", 4) == 0)
                            video = videoSeen = true;
                        else if (video && std::memcmp(c, "strn", 4) == 0)
                            marks->marked = ParsePartName(c + 8, static_cast<std::size_t>(subSize), &marks->mark);
                        sub += 8 + subSize + (subSize & 1);
                    }
                }
                in = listEnd + (listSize & 1);
            }
        } else if (std::memcmp(chunk, "JUNK", 4) == 0 && marks->listAt == 0) {
            marks->listAt = at + 8;
            marks->listRoom = static_cast<std::uint32_t>(size);
        }
        at = end + (size & 1);
    }
    return true;
}

std::size_t MakeMovieFileList(unsigned char* list, std::size_t room, std::uint64_t movie, std::uint32_t codePage,
                              const char* firstName, const MovieFileListed* files, std::size_t count) {
    const std::size_t firstBytes = std::strlen(firstName);
    if (firstBytes > 0xFFFF || room < kListHead + firstBytes + kListCheck || count > 0xFFFFFFFFu) return 0;
    std::memcpy(list, kListSign, sizeof kListSign);
    Put32(list + 16, kListVersion);
    Put32(list + 20, codePage);
    Put32(list + 24, static_cast<std::uint32_t>(movie));
    Put32(list + 28, static_cast<std::uint32_t>(movie >> 32));
    Put32(list + 32, static_cast<std::uint32_t>(count));
    Put16(list + 36, static_cast<std::uint32_t>(firstBytes));
    std::memcpy(list + kListHead, firstName, firstBytes);
    std::size_t at = kListHead + firstBytes;
    for (std::size_t i = 0; i < count; ++i) {
        const char* name = files[i].name;
        const std::size_t shared = SharedStart(firstName, name), rest = std::strlen(name) - shared;
        if (shared > 0xFFFF || rest > 0xFFFF || at + kListEntryHead + rest + kListCheck > room) return 0;
        Put32(list + at, files[i].part);
        Put32(list + at + 4, static_cast<std::uint32_t>(files[i].bytes));
        Put32(list + at + 8, static_cast<std::uint32_t>(files[i].bytes >> 32));
        Put16(list + at + 12, static_cast<std::uint32_t>(shared));
        Put16(list + at + 14, static_cast<std::uint32_t>(rest));
        std::memcpy(list + at + kListEntryHead, name + shared, rest);
        at += kListEntryHead + rest;
    }
    Put32(list + at, ListCheck(list, at));
    return at + kListCheck;
}

bool ReadMovieFileList(const unsigned char* list, std::size_t bytes, std::uint64_t movie, std::uint32_t codePage,
                       std::vector<MovieFileNamed>* files, std::string* firstNamed) {
    files->clear();
    if (firstNamed) firstNamed->clear();
    if (bytes < kListHead + kListCheck || std::memcmp(list, kListSign, sizeof kListSign) != 0 ||
        Read32(list + 16) != kListVersion || Read32(list + 20) != codePage ||
        (static_cast<std::uint64_t>(Read32(list + 28)) << 32 | Read32(list + 24)) != movie)
        return false;
    const std::uint32_t count = Read32(list + 32);
    const std::size_t firstBytes = Read16(list + 36);
    // Each file takes some bytes of the list: a count past them is no list of the program's.
    if (firstBytes > bytes - kListHead - kListCheck ||
        count > (bytes - kListHead - firstBytes - kListCheck) / kListEntryHead)
        return false;
    const char* firstName = reinterpret_cast<const char*>(list + kListHead);
    files->reserve(count);
    std::size_t at = kListHead + firstBytes;
    for (std::uint32_t i = 0; i < count; ++i) {
        if (at + kListEntryHead + kListCheck > bytes) return files->clear(), false;
        const std::uint32_t part = Read32(list + at), shared = Read16(list + at + 12), rest = Read16(list + at + 14);
        const unsigned char* restBytes = list + at + kListEntryHead;
        if (at + kListEntryHead + rest + kListCheck > bytes || part < 2 || shared > firstBytes ||
            std::memchr(firstName, 0, shared) != nullptr || std::memchr(restBytes, 0, rest) != nullptr ||
            !OnWholeCharacters(firstName, firstBytes, shared))
            return files->clear(), false;
        MovieFileNamed file;
        file.part = part;
        file.bytes = static_cast<std::uint64_t>(Read32(list + at + 8)) << 32 | Read32(list + at + 4);
        file.name.assign(firstName, shared);
        file.name.append(reinterpret_cast<const char*>(restBytes), rest);
        const char* name = file.name.c_str();
        if (file.name.empty() || file.name == "." || file.name == ".." || LastSeparator(name, true) ||
            EndsInHalfChar(name))
            return files->clear(), false;
        files->push_back(std::move(file));
        at += kListEntryHead + rest;
    }
    if (Read32(list + at) != ListCheck(list, at)) return files->clear(), false;
    if (firstNamed) firstNamed->assign(firstName, firstBytes);
    return true;
}
