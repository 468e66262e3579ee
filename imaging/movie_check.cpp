#include "imaging/movie_check.h"

#include <cstddef>
#include <cstring>

#include "foundation/util/checked_size.h"
#include "foundation/util/file_name_checks.h"
#include "imaging/avi_file.h"
#include "imaging/image_source.h"

namespace {

constexpr std::uint32_t Four(const char (&text)[5]) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(text[0])) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(text[1])) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(text[2])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(text[3])) << 24;
}

constexpr std::uint32_t kRiff = Four("RIFF"), kList = Four("LIST"), kAvi = Four("AVI "), kAvix = Four("AVIX"),
                        kHdrl = Four("hdrl"), kMovi = Four("movi"), kIdx1 = Four("idx1"),
                        kAvih = Four("avih"), kStrl = Four("strl"), kStrh = Four("strh"),
                        kStrf = Four("strf"), kStrd = Four("strd"), kStrn = Four("strn"),
                        kVids = Four("vids"), kAuds = Four("auds"), kOdml = Four("odml"),
                        kDmlh = Four("dmlh");

constexpr std::uint32_t kHasIndex = 0x10;  // avih: the file has an idx1 index (AVIF_HASINDEX)
constexpr std::uint32_t kKeyFrame = 0x10;  // idx1: the entry is a key frame (AVIIF_KEYFRAME)
constexpr std::uint32_t kBiRgb = 0, kBiRle8 = 1, kBiRle4 = 2, kBiBitfields = 3;

// The most streams the check reads: one video stream, and sound or other streams beside it.
// Their chunks are named by two digits, which writers count in decimal (ffmpeg) and readers
// read as hexadecimal (the system's): the two agree up to the tenth stream.
constexpr std::uint32_t kMostStreams = 10;
// A frame's sides as the program's pictures and the system's bitmaps hold them.
constexpr std::int64_t kLongestSide = 32767;

// Bytes of the file seen through a window of its own: a cursor walking the file reads it in
// blocks, so walking the movie list and the index side by side costs a read per block, not
// per chunk.
class Window {
public:
    explicit Window(ImageSource& source) : source_(source), size_(source.Size()) {}
    // The n bytes at `at` (n at most a block): false where they pass the file's end, or where
    // the system failed the read (failed() then says so).
    bool Read(std::int64_t at, void* out, std::size_t n) {
        if (at < 0 || n > sizeof bytes_ || at > size_ || static_cast<std::int64_t>(n) > size_ - at)
            return false;
        if (at < start_ || at + static_cast<std::int64_t>(n) > start_ + static_cast<std::int64_t>(filled_)) {
            const std::int64_t rest = size_ - at;
            const std::size_t want = rest < static_cast<std::int64_t>(sizeof bytes_)
                                         ? static_cast<std::size_t>(rest)
                                         : sizeof bytes_;
            filled_ = 0;
            start_ = at;
            if (!source_.Seek(at) || source_.Read(bytes_, want) != want) {
                failed_ = true;
                return false;
            }
            filled_ = want;
        }
        std::memcpy(out, bytes_ + (at - start_), n);
        return true;
    }
    bool failed() const { return failed_; }

private:
    ImageSource& source_;
    std::int64_t size_;
    std::int64_t start_ = 0;
    std::size_t filled_ = 0;
    bool failed_ = false;
    unsigned char bytes_[8192];
};

// One chunk: its header at `at`, its data after it, and where its parent's next chunk starts
// (after the pad byte of an odd size; a last chunk may leave the pad out).
struct Chunk {
    std::int64_t at = 0;
    std::uint32_t id = 0, size = 0;
    std::uint32_t form = 0;  // a RIFF's or LIST's type
    std::int64_t Data() const { return at + 8; }
    std::int64_t End() const { return at + 8 + static_cast<std::int64_t>(size); }
    std::int64_t Next(std::int64_t parentEnd) const {
        const std::int64_t next = End() + (size & 1);
        return next > parentEnd && End() == parentEnd ? parentEnd : next;
    }
    bool IsList() const { return id == kList || id == kRiff; }
};

// What went wrong first; the walk stops there.
struct Verdict {
    bool damaged = false;
    bool unreadable = false;
    void Damaged() { damaged = true; }
    bool Bad() const { return damaged || unreadable; }
};

// Reads the chunk at `at` within [.., parentEnd): false (and the verdict) where its header or
// data passes its parent or the file, or the read failed.
bool ReadChunk(Window& window, std::int64_t at, std::int64_t parentEnd, Chunk* chunk, Verdict* verdict) {
    unsigned char head[12] = {};
    if (at + 8 > parentEnd || !window.Read(at, head, 8)) {
        if (window.failed()) verdict->unreadable = true;
        verdict->Damaged();
        return false;
    }
    chunk->at = at;
    chunk->id = Le32(head);
    chunk->size = Le32(head + 4);
    chunk->form = 0;
    if (chunk->End() > parentEnd) {
        verdict->Damaged();
        return false;
    }
    if (chunk->IsList()) {
        if (chunk->size < 4 || !window.Read(at + 8, head + 8, 4)) {
            if (window.failed()) verdict->unreadable = true;
            verdict->Damaged();
            return false;
        }
        chunk->form = Le32(head + 8);
    }
    return true;
}

// A stream's part of the headers.
struct Stream {
    std::uint32_t type = 0;
    std::uint32_t length = 0;
    std::uint32_t rate = 0, scale = 0;
    bool formatRead = false;
};

struct Headers {
    std::uint32_t microSecPerFrame = 0, flags = 0, totalFrames = 0, streams = 0;
    Stream stream[kMostStreams];
    std::uint32_t video = 0;       // the video stream's number
    std::uint64_t frameBytes = 0;  // a plain frame's rows
    bool plain = false;            // frames of plain rows (or rows of bit fields)
    bool openDml = false;
    std::uint32_t openDmlFrames = 0;
};

// The stream number the system's AVIFile reader makes of a chunk id's first two bytes (it reads
// them as hexadecimal digits without asking whether they are).
unsigned AviFileStreamNumber(std::uint32_t id) {
    auto hex = [](int c) { return c >= 'A' ? c - 'A' + 10 : c - '0'; };
    return static_cast<std::uint16_t>(hex(static_cast<int>(id & 0xFF)) * 16 +
                                      hex(static_cast<int>((id >> 8) & 0xFF)));
}

bool IsHexDigit(int c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
int HexValue(int c) {
    return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
}

// What a chunk of the movie list is to the readers: a frame, a chunk of another stream (sound,
// text), passed over, or a chunk no stream owns (JUNK, an OpenDML index), passed over too.
enum class Piece { kVideo, kOtherStream, kIgnored, kBad };

Piece Classify(std::uint32_t id, const Headers& h) {
    const int a = static_cast<int>(id & 0xFF), b = static_cast<int>((id >> 8) & 0xFF);
    const char two[2] = {static_cast<char>((id >> 16) & 0xFF), static_cast<char>(id >> 24)};
    if (a >= '0' && a <= '9' && b >= '0' && b <= '9') {
        const unsigned n = static_cast<unsigned>((a - '0') * 16 + (b - '0'));
        if (n >= h.streams) return Piece::kBad;
        if (h.stream[n].type == kVids) {
            // Frames, plain or compressed; a palette change ("pc") is not read.
            return two[0] == 'd' && (two[1] == 'b' || two[1] == 'c') ? Piece::kVideo : Piece::kBad;
        }
        if (h.stream[n].type == kAuds) return two[0] == 'w' && two[1] == 'b' ? Piece::kOtherStream : Piece::kBad;
        return Piece::kOtherStream;
    }
    // Any other chunk (JUNK, an OpenDML "ix00" index) is passed over by both readers only where
    // neither takes it for one of the streams: the AVIFile reader by its own reading of the two
    // bytes (one past the last stream reaches none), the player by theirs as hexadecimal.
    if (AviFileStreamNumber(id) <= h.streams) return Piece::kBad;
    if (IsHexDigit(a) && IsHexDigit(b) && static_cast<unsigned>(HexValue(a) * 16 + HexValue(b)) < h.streams)
        return Piece::kBad;
    return Piece::kIgnored;
}

// The stream format of the video stream: a bitmap header the readers and the system's drawing
// take as it is, so its sizes and colours must lie within the format's chunk.
bool VideoFormatSound(Window& window, const Chunk& strf, Headers* h, MovieLayout* layout, Verdict* verdict) {
    unsigned char f[40] = {};
    if (strf.size < 40 || !window.Read(strf.Data(), f, 40)) {
        if (window.failed()) verdict->unreadable = true;
        return false;
    }
    const std::uint32_t headerSize = Le32(f);
    const std::int32_t width = static_cast<std::int32_t>(Le32(f + 4));
    const std::int32_t height = static_cast<std::int32_t>(Le32(f + 8));
    const std::uint16_t planes = Le16(f + 12), bits = Le16(f + 14);
    const std::uint32_t compression = Le32(f + 16), sizeImage = Le32(f + 20), coloursUsed = Le32(f + 32);
    layout->width = width > 0 ? static_cast<std::uint32_t>(width) : 0;
    layout->height = height < 0 ? static_cast<std::uint32_t>(-static_cast<std::int64_t>(height))
                                : static_cast<std::uint32_t>(height);
    layout->bitCount = bits;
    layout->compression = compression;
    const std::int64_t rows = height < 0 ? -static_cast<std::int64_t>(height) : height;
    if (headerSize < 40 || headerSize > strf.size || planes != 1 || width <= 0 || width > kLongestSide ||
        rows == 0 || rows > kLongestSide)
        return false;
    // Plain rows of 1 to 32 bits a pixel, rows of bit fields, run lengths of 8 or 4 bits, or a
    // compressor's own code (four letters: compressed frames and YUV rows alike, whatever their
    // depth); JPEG and PNG frames are not read.
    const bool fields = compression == kBiBitfields;
    const bool plain = compression == kBiRgb || fields;
    const bool runs = compression == kBiRle8 || compression == kBiRle4;
    const bool fourLetters = ((compression & 0xFF) >= 0x20 && (compression >> 8 & 0xFF) >= 0x20 &&
                              (compression >> 16 & 0xFF) >= 0x20 && (compression >> 24) >= 0x20);
    bool depthOfItsKind = false;
    if (compression == kBiRgb)
        depthOfItsKind = bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
    else if (fields)
        depthOfItsKind = bits == 16 || bits == 32;
    else if (runs)
        depthOfItsKind = bits == (compression == kBiRle8 ? 8 : 4);
    else if (fourLetters)
        depthOfItsKind = bits >= 1 && bits <= 64;
    if (!depthOfItsKind) return false;
    // Only plain rows may run from the top (a negative height); the system sizes such a frame
    // from its header's image size, which must then be there.
    if (height < 0 && (!plain || sizeImage == 0)) return false;
    // The colours the system reads after the header (and, for bit fields in a header of 40
    // bytes, their three masks before them): as many as it counts, or, for plain rows and run
    // lengths, all that the depth holds where it counts none.
    if (coloursUsed > 256 || (bits <= 8 && coloursUsed > (1u << bits))) return false;
    const std::uint32_t colours = coloursUsed ? coloursUsed : ((plain || runs) && bits <= 8 ? 1u << bits : 0);
    // (A longer header holds the masks itself, where a 40-byte one is followed by them.)
    if (fields && headerSize != 40 && headerSize < 52) return false;
    const std::uint32_t masks = fields && headerSize == 40 ? 12 : 0;
    if (static_cast<std::uint64_t>(headerSize) + masks + colours * 4ull > strf.size) return false;
    const CheckedSize stride = (CheckedSize(width) * bits + 31);
    const CheckedSize frame = CheckedSize(stride.Value() / 32 * 4) * CheckedSize(rows);
    if (!stride.Good() || !frame.Good()) return false;
    h->plain = plain;
    h->frameBytes = frame.Value();
    layout->formatAt = strf.Data();
    layout->formatBytes = strf.size;
    return true;
}

bool SoundFormatSound(Window& window, const Chunk& strf, Verdict* verdict) {
    unsigned char f[18] = {};
    if (strf.size < 16 || !window.Read(strf.Data(), f, strf.size >= 18 ? 18 : 16)) {
        if (window.failed()) verdict->unreadable = true;
        return false;
    }
    const std::uint16_t channels = Le16(f + 2), blockAlign = Le16(f + 12);
    const std::uint32_t rate = Le32(f + 4);
    // The extra bytes a sound format counts lie within it.
    if (strf.size >= 18 && 18u + Le16(f + 16) > strf.size) return false;
    return channels > 0 && rate > 0 && blockAlign > 0;
}

// One "strl" list: a stream header first, then its format, each once.
bool StreamListSound(Window& window, const Chunk& strl, std::int64_t fileBytes, Headers* h, unsigned n,
                     MovieLayout* layout, Verdict* verdict) {
    Stream& s = h->stream[n];
    bool header = false, format = false, handlerData = false, name = false;
    for (std::int64_t at = strl.Data() + 4; at < strl.End();) {
        Chunk c;
        if (!ReadChunk(window, at, strl.End(), &c, verdict)) return false;
        at = c.Next(strl.End());
        if (c.IsList()) return false;
        if (c.id == kStrh) {
            unsigned char sh[48] = {};
            if (header || c.size < 48 || !window.Read(c.Data(), sh, 48)) return false;
            header = true;
            s.type = Le32(sh);
            const std::uint32_t scale = Le32(sh + 20), rate = Le32(sh + 24), start = Le32(sh + 28);
            const std::uint32_t suggested = Le32(sh + 36), sampleSize = Le32(sh + 44);
            s.length = Le32(sh + 32);
            // The readers divide by the rate and scale, take frames from the start, and keep a
            // buffer of the suggested size.
            if (scale == 0 || rate == 0 || start != 0) return false;
            s.rate = rate;
            s.scale = scale;
            if (suggested > fileBytes && suggested > (1u << 20)) return false;
            if (s.type == kVids && sampleSize != 0) return false;
        } else if (c.id == kStrf) {
            if (!header || format) return false;
            format = true;
            // Sound's format is read by the player, which plays it; another stream's by no one.
            if (s.type == kVids ? !VideoFormatSound(window, c, h, layout, verdict)
                                : s.type == kAuds && !SoundFormatSound(window, c, verdict))
                return false;
        } else if (c.id == kStrd) {
            if (handlerData) return false;
            handlerData = true;
        } else if (c.id == kStrn) {
            // The stream's name is read up to its end: it must end within the chunk. (Wine's
            // writer pads a name of odd length with a byte after its end.)
            if (name || c.size == 0) return false;
            name = true;
            unsigned char byte = 1;
            for (std::int64_t at = c.Data(); byte != 0 && at < c.End(); ++at)
                if (!window.Read(at, &byte, 1)) return false;
            if (byte != 0) return false;
        }
    }
    s.formatRead = format;
    return header && format;
}

// The header list: "avih", then one "strl" list a stream, with anything beside them (an
// OpenDML list, JUNK).
bool HeaderListSound(Window& window, const Chunk& hdrl, std::int64_t fileBytes, Headers* h,
                     MovieLayout* layout, Verdict* verdict) {
    std::int64_t at = hdrl.Data() + 4;
    Chunk avih;
    if (!ReadChunk(window, at, hdrl.End(), &avih, verdict) || avih.id != kAvih || avih.size != 56)
        return false;
    unsigned char a[56] = {};
    if (!window.Read(avih.Data(), a, 56)) return false;
    h->microSecPerFrame = Le32(a);
    h->flags = Le32(a + 12);
    h->totalFrames = Le32(a + 16);
    h->streams = Le32(a + 24);
    if (h->microSecPerFrame == 0 || h->streams == 0 || h->streams > kMostStreams) return false;
    // One "strl" list a stream, in turn; what stands between and after them (JUNK some writers
    // pad the headers with, a list of their own) is passed over, as both readers look for each
    // stream's list, and an OpenDML list gives the frames of all the movie's forms.
    unsigned n = 0;
    for (at = avih.Next(hdrl.End()); at < hdrl.End();) {
        Chunk c;
        if (!ReadChunk(window, at, hdrl.End(), &c, verdict)) return false;
        at = c.Next(hdrl.End());
        if (c.id == kList && c.form == kStrl && n < h->streams) {
            if (!StreamListSound(window, c, fileBytes, h, n, layout, verdict)) return false;
            ++n;
        } else if (c.id == kList && c.form == kOdml) {
            if (h->openDml) return false;
            Chunk dmlh;
            unsigned char total[4] = {};
            if (!ReadChunk(window, c.Data() + 4, c.End(), &dmlh, verdict) || dmlh.id != kDmlh ||
                dmlh.size < 4 || !window.Read(dmlh.Data(), total, 4))
                return false;
            h->openDml = true;
            h->openDmlFrames = Le32(total);
        }
    }
    if (n != h->streams) return false;
    int videos = 0;
    for (unsigned i = 0; i < h->streams; ++i) {
        if (h->stream[i].type == kVids) {
            h->video = i;
            ++videos;
        }
    }
    if (videos != 1) return false;
    layout->framesSaid = h->stream[h->video].length;
    layout->rate = h->stream[h->video].rate;
    layout->scale = h->stream[h->video].scale;
    for (unsigned i = 0; i < h->streams; ++i) layout->soundStreams += h->stream[i].type == kAuds;
    return true;
}

// What a chunk of the movie list is, kBad also for a frame whose size the readers would trip on.
// A plain frame holds its rows and nothing more: the player draws them from the chunk as it is,
// and hands the chunk's whole size to the codec it finds for plain rows (under Wine one that
// writes as many bytes as it is handed: a longer chunk ran past the frame it was given, and the
// player's thread fell on what it had overwritten). An empty one repeats the frame before
// (writers mark so a skip in the picture's times: ffmpeg where sound starts first, or where the
// frames are made more a second).
Piece PieceOf(const Chunk& chunk, const Headers& h) {
    const Piece piece = Classify(chunk.id, h);
    if (piece == Piece::kVideo && h.plain && chunk.size != h.frameBytes && chunk.size != 0)
        return Piece::kBad;
    return piece;
}

// Walks a movie list chunk by chunk, counting the video frames; stops at the first chunk that
// is not whole or not read (`bad`).
class MovieCursor {
public:
    // `sink`, where given, is told the key frames an OpenDML standard index in the list marks.
    MovieCursor(Window& window, const Chunk& movi, const Headers& h, std::int64_t fileBytes,
                MovieFrameSink* sink = nullptr)
        : window_(window),
          h_(h),
          sink_(sink),
          end_(movi.End() < fileBytes ? movi.End() : fileBytes),
          listEnd_(movi.End()),
          at_(movi.Data() + 4) {}
    // The next chunk; false at the list's end or at a fault (then bad() says so).
    bool Next(Chunk* chunk, Piece* piece) {
        if (bad_ || at_ >= listEnd_) return false;
        Verdict v;
        if (!ReadChunk(window_, at_, listEnd_, chunk, &v) || chunk->End() > end_ || chunk->IsList()) {
            bad_ = true;
            unreadable_ = v.unreadable;
            return false;
        }
        *piece = PieceOf(*chunk, h_);
        if (*piece == Piece::kBad) {
            bad_ = true;
            return false;
        }
        if (*piece == Piece::kVideo) ++frames_;
        if (*piece == Piece::kIgnored && sink_) TellKeyFrames(*chunk);
        at_ = chunk->Next(listEnd_);
        return true;
    }
    bool bad() const { return bad_; }
    bool unreadable() const { return unreadable_; }
    std::uint32_t frames() const { return frames_; }

private:
    // An OpenDML standard index of the video stream's frames ("ix00" as ffmpeg writes one at the
    // end of each movie list): the key frames it marks, by where their data stands. (Nothing but
    // the choice of the frame a compressor's frame is decoded from rests on them, so an index
    // that is not one of these is passed over.)
    void TellKeyFrames(const Chunk& ix) {
        constexpr std::uint32_t kNotKey = 0x80000000u;  // an entry's size: a frame decoded from others
        unsigned char head[24] = {};
        if ((ix.id & 0xFFFF) != ('i' | 'x' << 8) || ix.size < 24 || !window_.Read(ix.Data(), head, 24))
            return;
        const std::uint32_t entries = Le32(head + 4), chunkId = Le32(head + 8);
        const std::uint64_t base = Le32(head + 12) | static_cast<std::uint64_t>(Le32(head + 16)) << 32;
        // Two 32-bit numbers an entry, an index of chunks, naming the video stream's frames.
        if (Le16(head) != 2 || head[2] != 0 || head[3] != 1 || Classify(chunkId, h_) != Piece::kVideo ||
            entries > (ix.size - 24) / 8 || base >> 62 != 0)
            return;
        for (std::uint32_t i = 0; i < entries; ++i) {
            unsigned char e[8];
            if (!window_.Read(ix.Data() + 24 + 8 * static_cast<std::int64_t>(i), e, 8)) return;
            if (!(Le32(e + 4) & kNotKey)) sink_->KeyFrameAt(static_cast<std::int64_t>(base + Le32(e)));
        }
    }

    Window& window_;
    const Headers& h_;
    MovieFrameSink* sink_;
    std::int64_t end_, listEnd_, at_;
    bool bad_ = false, unreadable_ = false;
    std::uint32_t frames_ = 0;
};

// Tells the sink a frame whose chunk the walk met.
void Tell(MovieFrameSink* sink, const Chunk& chunk, bool key) {
    if (!sink) return;
    MovieFrame frame;
    frame.at = chunk.Data();
    frame.bytes = chunk.size;
    frame.key = key;
    sink->Frame(frame);
}

// Where an index's offsets count from: the first entry tells whether from the list or from the
// file's start, as readers take them: one that would lie before the list counts from it. (The
// list's first chunk may be padding the index passes over.)
std::int64_t IndexBase(std::uint32_t firstOffset, const Chunk& movi) {
    const std::int64_t moviAt = movi.Data();  // where the list's type is: offsets count from there
    return firstOffset < moviAt + 4 ? moviAt : 0;
}

// Each entry of the index in turn, its place counted from where the index counts them (the
// file's start or the movie list's), handed to `entry` (its id, flags, place and length) until
// it says no. False at an entry not read or not taken, or an index of a size no entries make.
template <typename Entry>
bool EachIndexEntry(Window& window, const Chunk& idx1, const Chunk& movi, Verdict* verdict, Entry entry) {
    if (idx1.size % 16 != 0) return false;
    std::int64_t base = -1;
    for (std::int64_t at = idx1.Data(); at < idx1.End(); at += 16) {
        unsigned char e[16] = {};
        if (!window.Read(at, e, 16)) {
            if (window.failed()) verdict->unreadable = true;
            return false;
        }
        const std::uint32_t offset = Le32(e + 8);
        if (base < 0) base = IndexBase(offset, movi);
        if (!entry(Le32(e), Le32(e + 4), base + offset, Le32(e + 12))) return false;
    }
    return true;
}

// The index, entry by entry beside the movie list: each entry names the next stream chunk of
// the list, at its place and of its size; no stream chunk is left out. Its video entries are
// counted in `indexed`, and told to `sink` with the index's key mark.
bool IndexSound(Window& window, const Chunk& idx1, const Chunk& movi, MovieCursor& cursor,
                std::uint32_t* indexed, Verdict* verdict, MovieFrameSink* sink) {
    return EachIndexEntry(
        window, idx1, movi, verdict,
        [&](std::uint32_t id, std::uint32_t flags, std::int64_t place, std::uint32_t length) {
            Chunk c;
            Piece piece;
            for (;;) {
                if (!cursor.Next(&c, &piece)) {
                    verdict->unreadable = verdict->unreadable || cursor.unreadable();
                    return false;
                }
                if (c.at >= place) break;
                // A stream chunk the index leaves out.
                if (piece != Piece::kIgnored) return false;
            }
            if (c.at != place || c.id != id || c.size != length || piece == Piece::kIgnored) return false;
            if (piece == Piece::kVideo) {
                ++*indexed;
                Tell(sink, c, (flags & kKeyFrame) != 0);
            }
            return true;
        });
}

// An index that lists the streams' chunks in another order than the file holds them (its order
// is the order the readers take each stream's chunks in): each entry names a stream chunk of the
// list where it says, of its size, as the list's own walk would take it. Its entries are counted
// in `entries` (the caller holds them to the stream chunks the list holds, so none is left out),
// its video entries in `indexed`, told to `sink` in the index's order with its key mark.
bool IndexSoundInAnyOrder(Window& window, Window& chunks, const Chunk& idx1, const Chunk& movi,
                          const Headers& h, std::int64_t fileBytes, std::uint32_t* entries,
                          std::uint32_t* indexed, Verdict* verdict, MovieFrameSink* sink) {
    const std::int64_t listStart = movi.Data() + 4, listEnd = movi.End() < fileBytes ? movi.End() : fileBytes;
    return EachIndexEntry(
        window, idx1, movi, verdict,
        [&](std::uint32_t id, std::uint32_t flags, std::int64_t place, std::uint32_t length) {
            Chunk c;
            Verdict v;
            if (place < listStart || !ReadChunk(chunks, place, listEnd, &c, &v)) {
                verdict->unreadable = verdict->unreadable || v.unreadable;
                return false;
            }
            const Piece piece = PieceOf(c, h);
            if (c.IsList() || c.id != id || c.size != length || piece == Piece::kBad ||
                piece == Piece::kIgnored)
                return false;
            ++*entries;
            if (piece == Piece::kVideo) {
                ++*indexed;
                Tell(sink, c, (flags & kKeyFrame) != 0);
            }
            return true;
        });
}

// True when every byte from `at` to the file's end is 0.
bool ZerosToTheEnd(Window& window, std::int64_t at, std::int64_t fileBytes) {
    unsigned char block[512] = {};
    while (at < fileBytes) {
        const std::size_t n = fileBytes - at < static_cast<std::int64_t>(sizeof block)
                                  ? static_cast<std::size_t>(fileBytes - at)
                                  : sizeof block;
        if (!window.Read(at, block, n)) return false;
        for (std::size_t i = 0; i < n; ++i)
            if (block[i] != 0) return false;
        at += static_cast<std::int64_t>(n);
    }
    return true;
}

// OpenDML's further forms: each a RIFF "AVIX" holding movie lists, their video frames counted
// and told to `sink` (without an index of the kind the first form has: a key frame is one the
// form's standard index marks).
// The system's writer leaves zero bytes after the last form (its padding): nothing reads them.
bool ExtensionsSound(Window& window, std::int64_t at, std::int64_t fileBytes, const Headers& h,
                     std::uint32_t* frames, Verdict* verdict, MovieFrameSink* sink) {
    while (at < fileBytes) {
        unsigned char id[4] = {};
        if (fileBytes - at < 8 || !window.Read(at, id, 4) || Le32(id) != kRiff) {
            if (ZerosToTheEnd(window, at, fileBytes)) return true;
            if (window.failed()) verdict->unreadable = true;
            return false;
        }
        Chunk form;
        if (!ReadChunk(window, at, fileBytes, &form, verdict) || form.id != kRiff || form.form != kAvix)
            return false;
        for (std::int64_t in = form.Data() + 4; in < form.End();) {
            Chunk c;
            if (!ReadChunk(window, in, form.End(), &c, verdict)) return false;
            in = c.Next(form.End());
            if (c.id == kList && c.form == kMovi) {
                MovieCursor cursor(window, c, h, fileBytes, sink);
                Chunk piece;
                Piece kind;
                while (cursor.Next(&piece, &kind))
                    if (kind == Piece::kVideo) Tell(sink, piece, false);
                if (cursor.bad()) {
                    verdict->unreadable = verdict->unreadable || cursor.unreadable();
                    return false;
                }
                if (cursor.frames() > 0xFFFFFFFFu - *frames) return false;
                *frames += cursor.frames();
            } else if (c.IsList()) {
                return false;
            }
        }
        at = form.Next(fileBytes);
    }
    return true;
}

}  // namespace

MovieFault CheckMovie(ImageSource& source, MovieLayout* layout, MovieFrameSink* sink) {
    MovieLayout local;
    MovieLayout& out = layout ? *layout : local;
    out = MovieLayout();
    const std::int64_t fileBytes = source.Size();
    if (fileBytes < 0) return MovieFault::kUnreadable;
    out.fileBytes = static_cast<std::uint64_t>(fileBytes);
    Window window(source), indexWindow(source), chunkWindow(source);
    unsigned char head[12] = {};
    if (fileBytes < 12) return MovieFault::kNotMovie;
    if (!window.Read(0, head, 12)) return MovieFault::kUnreadable;
    if (Le32(head) != kRiff || Le32(head + 8) != kAvi) return MovieFault::kNotMovie;

    Verdict verdict;
    auto answer = [&]() {
        if (verdict.unreadable || window.failed() || indexWindow.failed() || chunkWindow.failed())
            return MovieFault::kUnreadable;
        return verdict.damaged ? MovieFault::kDamaged : MovieFault::kSound;
    };
    // The first form: its size may pass the file (a file cut short), which is damage, but its
    // whole frames are still counted.
    const std::int64_t riffEnd = 8 + static_cast<std::int64_t>(Le32(head + 4));
    if (riffEnd > fileBytes) verdict.Damaged();
    // A first form the file holds past 2 GB is past what the system's reader takes (it keeps
    // its places in signed 32-bit numbers, and spins there without returning): a movie that
    // long goes on in further forms (OpenDML), whose first stays below.
    if (riffEnd > static_cast<std::int64_t>(kMovieFileLimit) && riffEnd <= fileBytes) {
        verdict.Damaged();
        return answer();
    }
    const std::int64_t formEnd = riffEnd < fileBytes ? riffEnd : fileBytes;
    Headers h;
    Chunk hdrl, movi, idx1;
    bool haveHeaders = false, haveMovi = false, haveIndex = false;
    for (std::int64_t at = 12; at < riffEnd;) {
        Chunk c;
        if (!ReadChunk(window, at, riffEnd, &c, &verdict)) break;
        at = c.Next(riffEnd);
        if (c.id == kList && c.form == kHdrl) {
            if (haveHeaders || haveMovi) {
                verdict.Damaged();
                break;
            }
            if (c.End() > formEnd || !HeaderListSound(window, c, fileBytes, &h, &out, &verdict)) {
                verdict.Damaged();
                break;
            }
            hdrl = c;
            haveHeaders = true;
        } else if (c.id == kList && c.form == kMovi) {
            if (!haveHeaders || haveMovi) {
                verdict.Damaged();
                break;
            }
            movi = c;
            haveMovi = true;
            if (c.End() > formEnd) break;  // cut short: its whole frames are counted below
        } else if (c.id == kIdx1) {
            // An index before the movie list, or a second one, is not the one the reader takes.
            if (!haveMovi || haveIndex) {
                verdict.Damaged();
                break;
            }
            idx1 = c;
            haveIndex = true;
            if (c.End() > formEnd) {
                verdict.Damaged();
                break;
            }
        } else if (c.End() > formEnd) {
            verdict.Damaged();
            break;
        }
    }
    if (!haveHeaders || !haveMovi) {
        verdict.Damaged();
        return answer();
    }

    // The movie list, beside the index where the reader takes it. The reader takes the index
    // the main header says there is, and then only it: a header that says so over a file
    // without one leaves the reader no frames at all (and a read of one ends the process).
    // Where the header says none, the reader walks the list, passing over what no stream owns.
    MovieCursor cursor(window, movi, h, fileBytes, sink), fresh(window, movi, h, fileBytes, sink);
    if ((h.flags & kHasIndex) && !(haveIndex && idx1.size > 0)) verdict.Damaged();
    const bool indexed = haveIndex && idx1.size > 0 && (h.flags & kHasIndex) && !verdict.damaged;
    std::uint32_t indexedFrames = 0;
    // An index in the file's order is read beside the list; one that is not (or that is no
    // sound index at all) is read again below, entry by entry, against the whole list.
    bool inOrder = true;
    if (indexed && !IndexSound(indexWindow, idx1, movi, cursor, &indexedFrames, &verdict, sink)) {
        if (verdict.unreadable) verdict.Damaged();
        inOrder = false;
        indexedFrames = 0;
        if (sink) sink->Restart();
    }
    MovieCursor& list = inOrder ? cursor : fresh;
    Chunk c;
    Piece piece;
    bool indexLeftOut = false;
    std::uint32_t streamChunks = 0;
    while (list.Next(&c, &piece)) {
        if (piece != Piece::kIgnored) ++streamChunks;
        if (indexed && inOrder && piece != Piece::kIgnored) indexLeftOut = true;
        // Without an index nothing marks key frames: the first is one.
        if (!indexed && piece == Piece::kVideo) Tell(sink, c, list.frames() == 1);
    }
    if (list.unreadable()) verdict.unreadable = true;
    if (list.bad() || indexLeftOut) verdict.Damaged();
    // The index entry by entry, its chunks held to those the list holds.
    auto soundInAnyOrder = [&](std::uint32_t* videoEntries, MovieFrameSink* to) {
        std::uint32_t entries = 0;
        return IndexSoundInAnyOrder(indexWindow, chunkWindow, idx1, movi, h, fileBytes, &entries,
                                    videoEntries, &verdict, to) &&
               entries == streamChunks;
    };
    if (!inOrder && !verdict.Bad() && !soundInAnyOrder(&indexedFrames, sink)) verdict.Damaged();
    // An index the reader does not take (its flag is off) is still read by it: it must be sound too.
    if (haveIndex && idx1.size > 0 && !indexed && !verdict.damaged) {
        MovieCursor again(window, movi, h, fileBytes);
        std::uint32_t ignored = 0;
        if (!IndexSound(indexWindow, idx1, movi, again, &ignored, &verdict, nullptr) &&
            (verdict.unreadable || !soundInAnyOrder(&ignored, nullptr)))
            verdict.Damaged();
    }
    out.framesWhole = list.frames();
    if (verdict.Bad()) return answer();
    if (indexed && indexedFrames != list.frames()) verdict.Damaged();

    // The frames the headers say, against those the list holds.
    const std::uint32_t frames = list.frames();
    std::uint32_t further = 0;
    const std::int64_t after = riffEnd + (riffEnd & 1) <= fileBytes ? riffEnd + (riffEnd & 1) : riffEnd;
    if (!ExtensionsSound(window, after, fileBytes, h, &further, &verdict, sink)) verdict.Damaged();
    if (further > 0 && !h.openDml) verdict.Damaged();
    // The main header's total is the first form's frames; ffmpeg counts, in an OpenDML movie,
    // the frame that opened the next form as well. The player sizes its list of frames by it.
    if (frames == 0 || h.totalFrames < frames) verdict.Damaged();
    if (h.totalFrames != frames && !(further > 0 && h.totalFrames <= out.framesSaid)) verdict.Damaged();
    if (static_cast<std::uint64_t>(frames) + further != out.framesSaid) verdict.Damaged();
    // The OpenDML header's total is ffmpeg's too, which counts an MP3 or MP2 sound's packets
    // into it beside the video's frames: the video stream's own length is the movie's count, and
    // the total may say more, never fewer, and no more than the file has chunks for (each takes
    // 8 bytes at least), so a reader sizing its lists by it stays within what the file holds.
    if (h.openDml && (h.openDmlFrames < out.framesSaid ||
                      h.openDmlFrames - out.framesSaid > out.fileBytes / 8))
        verdict.Damaged();
    return answer();
}

bool OpenMovieSource(const std::string& fileName, FileSource* source) {
    // A device or a data stream would be opened as one (a console read waits for ever), and a
    // name the system does not take whole reaches another file or none.
    if (fileName.empty() || CheckFileName(fileName.c_str()) != kFileNameSound) return false;
#ifdef _WIN32
    return source->Open(fileName);
#else
    std::string host = fileName;
    for (char& c : host)
        if (c == '\\') c = '/';
    return source->Open(host);
#endif
}

MovieFault CheckMovieFile(const std::string& fileName, MovieLayout* layout, MovieFrameSink* sink) {
    if (layout) *layout = MovieLayout();
    FileSource source;
    if (!OpenMovieSource(fileName, &source)) return MovieFault::kUnreadable;
    return CheckMovie(source, layout, sink);
}
