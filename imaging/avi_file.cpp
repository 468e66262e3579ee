#include "imaging/avi_file.h"

#include <cstring>

#include "foundation/util/file_io.h"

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

bool WriteAt(std::FILE* file, std::uint64_t at, const void* bytes, std::size_t count) {
    return FileStreamSeek(file, static_cast<std::int64_t>(at), SEEK_SET) == 0 &&
           std::fwrite(bytes, 1, count, file) == count;
}

bool Put32At(std::FILE* file, std::uint64_t at, std::uint32_t value) {
    unsigned char bytes[4];
    Put32(bytes, value);
    return WriteAt(file, at, bytes, sizeof bytes);
}

bool CutAt(std::FILE* file, std::uint64_t length) {
    if (std::fflush(file) != 0) return false;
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
// chunks between them), and how many there are.
std::uint32_t WholeFrames(std::FILE* file, const Layout& layout, std::uint32_t want, std::uint64_t* cut) {
    std::uint32_t frames = 0;
    *cut = layout.movi + 12;
    for (std::uint64_t at = layout.movi + 12; frames < want;) {
        unsigned char head[8];
        if (!ReadAt(file, at, head, sizeof head)) break;
        const std::uint64_t size = Read32(head + 4);
        const std::uint64_t end = at + 8 + size + (size & 1);
        if (end > layout.fileBytes) break;
        if (IsFrameChunk(head)) {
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
           Put32At(file, layout.totalFrames, frames) && Put32At(file, layout.length, frames) &&
           std::fflush(file) == 0;
}

}  // namespace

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
    // A disk full to its last byte takes the index only once the last frames have gone.
    for (;;) {
        std::clearerr(file);
        if (WriteIndex(file, layout, frames, cut) && Put32At(file, layout.flags, Read32(flags) | 0x10) &&
            std::fflush(file) == 0) {
            *framesKept = frames;
            return MovieMend::kMended;
        }
        std::clearerr(file);
        if (--frames == 0) return MovieMend::kRefused;
        WholeFrames(file, layout, frames, &cut);
    }
}
