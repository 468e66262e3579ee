/*
 * Turns a movie that has passed its check into a frame list and, for uncompressed streams, into
 * RGB pixels. ListMovieFrames runs CheckMovie with a FrameList as its sink, marks the key frames
 * from the positions gathered on the way, then reads the stream's format bytes. The later
 * functions work from that MovieFrames: ShownFrame and KeyFrameBefore pick an index,
 * ReadMovieFrameBytes goes back to the source for the data, and PlainFrameToRgb converts it by the
 * layout ReadRowsFormat takes from the format.
 */
#include "imaging/movie_frames.h"

#include <algorithm>
#include <cstring>

#include "imaging/image_source.h"

namespace {

constexpr std::uint32_t kBiRgb = 0, kBiBitfields = 3;

// Lists what the check walks.
class FrameList : public MovieFrameSink {
public:
    explicit FrameList(std::vector<MovieFrame>* frames) : frames_(frames) {}
    void Frame(const MovieFrame& frame) override { frames_->push_back(frame); }
    // Kept apart and matched by position in MarkKeyFrames, so a mark may arrive before or after
    // its frame.
    void KeyFrameAt(std::int64_t at) override { keys_.push_back(at); }
    // Both lists go together: a position left from the dropped walk could mark a frame of the new
    // one.
    void Restart() override {
        frames_->clear();
        keys_.clear();
    }
    // The key frames the standard indexes marked, once every frame was told.
    void MarkKeyFrames() {
        // binary_search needs sorted positions; duplicates do no harm, and a frame already marked
        // keeps its mark.
        std::sort(keys_.begin(), keys_.end());
        for (MovieFrame& frame : *frames_)
            if (!frame.key && std::binary_search(keys_.begin(), keys_.end(), frame.at)) frame.key = true;
    }

private:
    // Not owned: points at the caller's MovieFrames::frames, which must outlive this sink.
    std::vector<MovieFrame>* frames_;
    std::vector<std::int64_t> keys_;
};

// What the rows of a plain frame are, from the stream's format.
struct RowsFormat {
    std::uint32_t headerSize = 0, compression = 0, coloursUsed = 0;
    std::int32_t width = 0, height = 0;
    std::uint16_t bits = 0;
    std::uint32_t masks[3] = {0, 0, 0};
    std::size_t stride = 0;
    std::size_t coloursAt = 0, colours = 0;  // the colour table: where in the format, how many
};

bool ReadRowsFormat(const MovieFrames& movie, RowsFormat* f) {
    const std::vector<std::uint8_t>& b = movie.format;
    if (b.size() < 40) return false;
    f->headerSize = Le32(b.data());
    f->width = static_cast<std::int32_t>(Le32(b.data() + 4));
    f->height = static_cast<std::int32_t>(Le32(b.data() + 8));
    f->bits = Le16(b.data() + 14);
    f->compression = Le32(b.data() + 16);
    f->coloursUsed = Le32(b.data() + 32);
    // A negative height means rows stored from the top down; the lower bound keeps its negation in
    // range.
    if (f->headerSize < 40 || f->headerSize > b.size() || f->width <= 0 || f->width > 32767 ||
        f->height == 0 || f->height < -32767 || f->height > 32767)
        return false;
    if (f->compression == kBiRgb) {
        if (!(f->bits == 1 || f->bits == 4 || f->bits == 8 || f->bits == 16 || f->bits == 24 ||
              f->bits == 32))
            return false;
        // Without masks in the format, 16 bits are read as 5-5-5 and 32 bits as 8-8-8 with the top
        // byte ignored.
        if (f->bits == 16) {
            f->masks[0] = 0x7C00, f->masks[1] = 0x03E0, f->masks[2] = 0x001F;
        } else if (f->bits == 32) {
            f->masks[0] = 0xFF0000, f->masks[1] = 0xFF00, f->masks[2] = 0xFF;
        }
    } else if (f->compression == kBiBitfields) {
        if (!(f->bits == 16 || f->bits == 32)) return false;
        // The masks follow a header of 40 bytes, or stand in a longer one at the same place.
        if (b.size() < 52) return false;
        for (int i = 0; i < 3; ++i) f->masks[i] = Le32(b.data() + 40 + 4 * i);
    } else {
        return false;
    }
    f->coloursAt = f->headerSize + (f->compression == kBiBitfields && f->headerSize == 40 ? 12 : 0);
    if (f->bits <= 8) {
        // A count of 0 means the full table: 16 colours at 4 bits, 256 at 8. The limit of 256 is
        // tested before the size is worked out from the count.
        f->colours = f->coloursUsed ? f->coloursUsed : (1u << f->bits);
        if (f->colours > 256 || f->coloursAt + f->colours * 4 > b.size()) return false;
    }
    // Rows are padded to whole 32-bit words: 5 pixels of 24 bits are 120 bits, so 16 bytes.
    f->stride = (static_cast<std::size_t>(f->width) * f->bits + 31) / 32 * 4;
    return true;
}

// A field of a pixel as 8 bits: fewer bits are repeated to fill them (5 bits v as v << 3 | v >> 2,
// as ffmpeg and the system widen them), more are cut to their top 8.
std::uint8_t Field(std::uint32_t pixel, std::uint32_t mask) {
    // A zero mask has no lowest set bit for the next loop to stop at.
    if (mask == 0) return 0;
    int shift = 0, width = 0;
    while (!(mask >> shift & 1)) ++shift;
    while (shift + width < 32 && (mask >> (shift + width) & 1)) ++width;
    std::uint32_t v = (pixel & mask) >> shift;
    if (width >= 8) return static_cast<std::uint8_t>(v >> (width - 8));
    std::uint32_t wide = 0;
    // For 5 bits holding 22, two copies make the 10-bit value 726; dropping 2 bits gives 181, the
    // same as 22 << 3 | 22 >> 2.
    for (int filled = 0; filled < 8; filled += width) wide = wide << width | v;
    // The bits filled past 8 are the lowest: drop them.
    int total = 0;
    while (total < 8) total += width;
    return static_cast<std::uint8_t>(wide >> (total - 8));
}

}  // namespace

MovieFault ListMovieFrames(ImageSource& source, MovieFrames* movie) {
    movie->frames.clear();
    movie->format.clear();
    FrameList list(&movie->frames);
    const MovieFault fault = CheckMovie(source, &movie->layout, &list);
    // Frames told before the fault was found are dropped, so a faulty movie leaves no partial
    // list.
    if (fault != MovieFault::kSound) {
        movie->frames.clear();
        return fault;
    }
    list.MarkKeyFrames();
    movie->format.resize(movie->layout.formatBytes);
    if (!source.ReadAt(movie->layout.formatAt, movie->format.data(), movie->format.size()))
        return MovieFault::kUnreadable;
    return fault;
}

MovieFault ListMovieFramesOfFile(const std::string& fileName, MovieFrames* movie) {
    // Cleared before the file is opened, so a failed open leaves nothing of an earlier movie.
    movie->layout = MovieLayout();
    movie->frames.clear();
    movie->format.clear();
    FileSource source;
    if (!OpenMovieSource(fileName, &source)) return MovieFault::kUnreadable;
    return ListMovieFrames(source, movie);
}

long ShownFrame(const MovieFrames& movie, long n) {
    const long count = static_cast<long>(movie.frames.size());
    if (count == 0) return -1;
    // A number outside the list is drawn to its nearer end. With sizes 0, 0, 500, 0, frame 3 goes
    // back to 2, and frame 0, finding nothing behind it, goes forward to 2.
    if (n < 0) n = 0;
    if (n >= count) n = count - 1;
    for (long at = n; at >= 0; --at)
        if (movie.frames[static_cast<std::size_t>(at)].bytes > 0) return at;
    for (long at = n + 1; at < count; ++at)
        if (movie.frames[static_cast<std::size_t>(at)].bytes > 0) return at;
    return -1;
}

// Unlike ShownFrame this does not clamp: `n` must be below the frame count. Frame 0 is the answer
// without a look at its mark or size.
long KeyFrameBefore(const MovieFrames& movie, long n) {
    // (An empty chunk repeats the frame before it: one marked a key frame holds nothing to
    // decode from, and the frames after it are decoded from the key frame before it.)
    for (long at = n; at > 0; --at)
        if (movie.frames[static_cast<std::size_t>(at)].key && movie.frames[static_cast<std::size_t>(at)].bytes > 0)
            return at;
    return 0;
}

bool PlainMovieRows(const MovieFrames& movie) {
    RowsFormat f;
    return ReadRowsFormat(movie, &f);
}

bool PlainFrameToRgb(const MovieFrames& movie, const std::uint8_t* bytes, std::size_t n, std::uint8_t* rgb) {
    RowsFormat f;
    if (!ReadRowsFormat(movie, &f)) return false;
    const std::size_t width = static_cast<std::size_t>(f.width);
    const std::size_t height = static_cast<std::size_t>(f.height < 0 ? -f.height : f.height);
    // This one test covers every row read below. The largest product, 131068 x 32767, still fits
    // 32 bits.
    if (n < f.stride * height) return false;
    const std::uint8_t* colours = movie.format.data() + f.coloursAt;
    for (std::size_t r = 0; r < height; ++r) {
        // Bottom-up rows hold the top row last.
        const std::size_t y = f.height > 0 ? height - 1 - r : r;
        const std::uint8_t* src = bytes + r * f.stride;
        std::uint8_t* dst = rgb + y * width * 3;
        for (std::size_t x = 0; x < width; ++x, dst += 3) {
            if (f.bits <= 8) {
                const std::size_t bit = x * f.bits;
                // Pixels are packed from the top bit down: at 4 bits, pixel 3 starts at bit 12, so
                // it is the low half of byte 1.
                const unsigned index = (src[bit / 8] >> (8 - f.bits - bit % 8)) & ((1u << f.bits) - 1);
                // A table may hold fewer colours than the bits can name; an index past its end
                // gives black.
                if (index < f.colours) {
                    const std::uint8_t* q = colours + 4 * index;  // blue, green, red, 0
                    dst[0] = q[2], dst[1] = q[1], dst[2] = q[0];
                } else {
                    dst[0] = dst[1] = dst[2] = 0;
                }
            } else if (f.bits == 24) {
                dst[0] = src[3 * x + 2], dst[1] = src[3 * x + 1], dst[2] = src[3 * x];
            } else {
                // The masks stand in red, green, blue order, the order of the output bytes.
                const std::uint32_t pixel = f.bits == 16 ? Le16(src + 2 * x) : Le32(src + 4 * x);
                for (int c = 0; c < 3; ++c) dst[c] = Field(pixel, f.masks[c]);
            }
        }
    }
    return true;
}

bool ReadMovieFrameBytes(ImageSource& source, const MovieFrames& movie, long index,
                         std::vector<std::uint8_t>* bytes) {
    if (index < 0 || static_cast<std::size_t>(index) >= movie.frames.size()) return false;
    const MovieFrame& frame = movie.frames[static_cast<std::size_t>(index)];
    std::uint8_t head[8];
    // A chunk's data follows 8 bytes of header, whose last 4 are the size. The size is compared,
    // not the chunk's id, and a position below 8 leaves no room for a header.
    if (frame.at < 8 || !source.ReadAt(frame.at - 8, head, 8) || Le32(head + 4) != frame.bytes) return false;
    bytes->resize(frame.bytes);
    return source.ReadAt(frame.at, bytes->data(), bytes->size());
}
