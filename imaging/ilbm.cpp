/*
 * Decodes an IFF ILBM picture into an Image. IlbmRead runs one IlbmReader, whose Run checks the
 * outer group and goes straight into a FORM or walks the children of a LIST or CAT. ReadChunks
 * hands chunks to Chunk, which gathers header, palette and mode into an IlbmState until BODY
 * arrives and DecodeBody turns the bit planes into channel rows. ApplyHeader must have set the
 * image's size and channels before the row table is made.
 */
#include "imaging/ilbm.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "foundation/util/memory_pool.h"
#include "imaging/image_source.h"

namespace {

// Walker results.
enum {
    kContinue = 0,
    // A group that ran out without a picture. WalkGroup steps on to the next child after it, but
    // if it is what Run returns, IlbmRead reports bad data.
    kEndOfGroup = -1,
    kDone = -2,
    kFileError = -3,
    kNotIff = -4,
    kClientError = -6,
    kBadForm = -7,
    kShortChunk = -8,
    kBadIff = -9,
    kNoMemory = -10,
    kEscape = -11,
};

bool IsId(const uint8_t* p, const char* id) { return std::memcmp(p, id, 4) == 0; }

struct BitmapHeader {
    int width = 0, height = 0, planes = 0, masking = 0, compression = 0, transparent = 0;
};

// Chunks a PROP gives as defaults, and what a FORM has read so far.
struct IlbmState {
    // A BMHD in a PROP sets this too, so a FORM without one of its own can still decode its BODY.
    bool hasHeader = false;
    BitmapHeader header;
    std::vector<uint8_t> cmap;  // entries of red, green, blue as read
    uint32_t camg = 0;
};

class IlbmReader {
public:
    IlbmReader(ImageSource& source, Image& image, int flags) : source_(source), image_(image), flags_(flags) {}

    int Run();

private:
    int WalkGroup(int64_t start, int64_t end, bool outermostCat, bool list);
    int ReadForm(int64_t start, int64_t end, IlbmState state);
    int ReadProp(int64_t start, int64_t end);
    int ReadChunks(int64_t start, int64_t end, IlbmState& state, bool prop);
    int Chunk(const uint8_t* id, int64_t at, int64_t size, IlbmState& state, bool prop);
    int ApplyHeader(const IlbmState& state);
    int DecodeBody(int64_t at, int64_t size, const IlbmState& state);

    ImageSource& source_;
    Image& image_;
    int flags_;
    // Changed through ReadProp only; ReadForm gets a copy, so one FORM's chunks never leak into
    // the next.
    IlbmState defaults_;
};

int IlbmReader::Run() {
    uint8_t h[12];
    if (source_.Size() < 8 || !source_.ReadAt(0, h, 8)) return kNotIff;
    bool form = IsId(h, "FORM"), list = IsId(h, "LIST"), cat = IsId(h, "CAT ");
    if (!form && !list && !cat) return kNotIff;
    // The length is taken as signed 32-bit, so 0x80000000 and above turn negative and fail the
    // check below; in 64 bits the sum 8 + size cannot overflow.
    int64_t size = static_cast<int32_t>(Be32(h + 4));
    if (size < 4 || 8 + size > source_.Size() || !source_.ReadAt(8, h + 8, 4)) return kBadIff;
    if (form) return IsId(h + 8, "ILBM") ? ReadForm(12, 8 + size, defaults_) : kEndOfGroup;
    return WalkGroup(12, 8 + size, cat, list);
}

// Children of an outermost CAT or LIST: FORMs of type ILBM go to the client; a LIST's
// PROP ILBM gives defaults; nested LIST and CAT groups are passed over.
int IlbmReader::WalkGroup(int64_t at, int64_t end, bool cat, bool list) {
    while (at + 8 <= end) {
        uint8_t h[12];
        if (!source_.ReadAt(at, h, 8)) return kFileError;
        int64_t size = static_cast<int32_t>(Be32(h + 4));
        if (size < 0 || at + 8 + size > end) return kBadIff;
        bool group = IsId(h, "FORM") || IsId(h, "PROP") || IsId(h, "LIST") || IsId(h, "CAT ");
        if (group && (size < 4 || !source_.ReadAt(at + 8, h + 8, 4))) return kShortChunk;
        int result = kContinue;
        if (IsId(h, "PROP")) {
            if (cat || !list) return kBadIff;  // a PROP belongs only in a LIST
            if (IsId(h + 8, "ILBM")) result = ReadProp(at + 12, at + 8 + size);
        } else if (IsId(h, "FORM") && IsId(h + 8, "ILBM")) {
            result = ReadForm(at + 12, at + 8 + size, defaults_);
        }
        // A FORM without a BODY ends as kEndOfGroup and the walk goes on; the first picture
        // decoded, or the first error, ends it.
        if (result != kContinue && result != kEndOfGroup) return result;
        // Chunks start on even offsets, so an odd length has a pad byte it does not count: size 5
        // moves on by 8 + 5 + 1 = 14.
        at += 8 + size + (size & 1);
    }
    return kEndOfGroup;
}

// Reaching the end of a PROP is normal, so it becomes kContinue; the values stay in defaults_ for
// FORMs that come later.
int IlbmReader::ReadProp(int64_t at, int64_t end) {
    int result = ReadChunks(at, end, defaults_, true);
    return result == kEndOfGroup ? kContinue : result;
}

int IlbmReader::ReadForm(int64_t at, int64_t end, IlbmState state) { return ReadChunks(at, end, state, false); }

// The chunks of one PROP or FORM, each handed to Chunk; odd sizes are padded.
int IlbmReader::ReadChunks(int64_t at, int64_t end, IlbmState& state, bool prop) {
    while (at + 8 <= end) {
        uint8_t h[8];
        if (!source_.ReadAt(at, h, 8)) return kFileError;
        int64_t size = static_cast<int32_t>(Be32(h + 4));
        if (size < 0 || at + 8 + size > end) return kBadIff;
        int result = Chunk(h, at + 8, size, state, prop);
        if (result != kContinue) return result;
        at += 8 + size + (size & 1);
    }
    return kEndOfGroup;
}

// Takes what the picture needs from one chunk and passes over other ids. CMAP and CAMG replace
// earlier values, and in a FORM nothing after BODY is reached.
int IlbmReader::Chunk(const uint8_t* id, int64_t at, int64_t size, IlbmState& state, bool prop) {
    if (IsId(id, "BMHD")) {
        uint8_t b[20];
        if (size < 20) return kShortChunk;
        if (!source_.ReadAt(at, b, 20)) return kFileError;
        state.header.width = Be16(b);
        state.header.height = Be16(b + 2);
        state.header.planes = b[8];
        state.header.masking = b[9];
        state.header.compression = b[10];
        state.header.transparent = Be16(b + 12);
        state.hasHeader = true;
        if (prop) return kContinue;
        // Fills the image at once, so a header-only load can stop here. A CMAP that follows is not
        // yet known, so the key colour may still be white.
        int result = ApplyHeader(state);
        if (result != kContinue) return result;
        return (flags_ & kLoadHeaderOnly) ? kDone : kContinue;
    }
    if (IsId(id, "CMAP")) {
        // Whole entries only, at most 256: 100 bytes give 33 entries, the odd byte is dropped, and
        // the later copy into the 768-byte colour map cannot overrun.
        int64_t entries = std::min<int64_t>(size / 3, 256);
        state.cmap.assign(static_cast<size_t>(entries) * 3, 0);
        if (entries && !source_.ReadAt(at, state.cmap.data(), state.cmap.size())) return kFileError;
        return kContinue;
    }
    if (IsId(id, "CAMG")) {
        uint8_t b[4];
        if (size < 4) return kShortChunk;
        if (!source_.ReadAt(at, b, 4)) return kFileError;
        state.camg = Be32(b);
        return kContinue;
    }
    if (IsId(id, "BODY") && !prop) {
        if (!state.hasHeader) return kBadForm;
        return DecodeBody(at, size, state);
    }
    return kContinue;
}

int IlbmReader::ApplyHeader(const IlbmState& state) {
    const BitmapHeader& h = state.header;
    // Up to 8 planes are indices, 24 planes are colour; other depths would land in the
    // 2- and 4-channel layouts, which mean something else, so they are refused. So are
    // hold-and-modify pictures, whose indices are not colours.
    if (h.width <= 0 || h.height <= 0 || h.height > 32767) return kClientError;
    if (!((h.planes >= 1 && h.planes <= 8) || h.planes == 24) || (state.camg & 0x800)) return kClientError;
    image_.width = static_cast<uint16_t>(h.width);
    image_.height = static_cast<int16_t>(h.height);
    image_.channels = static_cast<uint8_t>((h.planes - 1) / 8 + 1);
    if (flags_ & kLoadKeyColor) {
        // The index may lie past the palette. Index 2 needs 9 bytes of cmap; with fewer the key
        // colour stays white.
        size_t i = static_cast<size_t>(h.transparent);
        image_.keyColor = 0xFFFFFF;
        if (i * 3 + 3 <= state.cmap.size())
            image_.keyColor = state.cmap[i * 3] | uint32_t(state.cmap[i * 3 + 1]) << 8 | uint32_t(state.cmap[i * 3 + 2]) << 16;
    }
    return kContinue;
}

int IlbmReader::DecodeBody(int64_t at, int64_t size, const IlbmState& state) {
    // Applied again because a CMAP or CAMG since BMHD may change the key colour or rule the
    // picture out, and a header from a PROP has not reached the image yet.
    int result = ApplyHeader(state);
    if (result != kContinue) return result;
    if (flags_ & kLoadHeaderOnly) return kDone;
    const BitmapHeader& h = state.header;
    if (h.compression > 1) return kClientError;
    if (!ImageFitsLimit(static_cast<uint64_t>(h.width), static_cast<uint64_t>(h.height), image_.channels)) return kNoMemory;
    if (image_.channels == 1) {
        image_.colorMap.assign(768, 0);
        std::copy(state.cmap.begin(), state.cmap.end(), image_.colorMap.begin());
        // Extra-half-brite: colours 32 to 63 are the first 32 at half brightness.
        if ((state.camg & 0x80) && h.planes == 6)
            for (size_t i = 0; i < 96; ++i) image_.colorMap[96 + i] = image_.colorMap[i] >> 1;
    }
    // Plane lines are padded to 16 bits: width 17 gives (32 / 16) * 2 = 4 bytes.
    const size_t lineBytes = static_cast<size_t>((h.width + 15) / 16) * 2;
    const int lines = h.planes + (h.masking == 1 ? 1 : 0);  // a mask plane is read and dropped
    std::vector<uint8_t> planes(lineBytes * static_cast<size_t>(lines));
    std::vector<uint8_t> rows(static_cast<size_t>(h.width) * image_.channels);
    if (!source_.Seek(at)) return kFileError;
    BufferedReader in(source_);
    // Counts down the chunk's bytes, so decoding stops at the end of BODY even where the file goes
    // on.
    int64_t left = size;
    auto get = [&](uint8_t* b) {
        if (left <= 0 || !in.Get(b)) return false;
        --left;
        return true;
    };
    MakeRowTable(image_);
    for (int y = 0; y < h.height; ++y) {
        if (EscapeRequested()) return kEscape;
        for (int p = 0; p < lines; ++p) {
            uint8_t* line = planes.data() + static_cast<size_t>(p) * lineBytes;
            if (h.compression == 0) {
                if (static_cast<int64_t>(lineBytes) > left || !in.GetN(line, lineBytes)) return kShortChunk;
                left -= static_cast<int64_t>(lineBytes);
                continue;
            }
            for (size_t x = 0; x < lineBytes;) {
                uint8_t c;
                if (!get(&c)) return kShortChunk;
                // Control byte, signed: 0x02 copies the next 3 bytes, 0xFE (-2) repeats the next
                // one 3 times, and -128 does nothing.
                int n = static_cast<int8_t>(c);
                if (n == -128) continue;
                size_t count = n >= 0 ? static_cast<size_t>(n) + 1 : static_cast<size_t>(1 - n);
                if (count > lineBytes - x) return kShortChunk;  // would overflow the line
                if (n >= 0) {
                    for (size_t k = 0; k < count; ++k)
                        if (!get(line + x + k)) return kShortChunk;
                } else {
                    uint8_t v;
                    if (!get(&v)) return kShortChunk;
                    std::fill(line + x, line + x + count, v);
                }
                x += count;
            }
        }
        // Turns planes into pixels: plane p gives bit p of the index and the leftmost pixel is a
        // byte's top bit, so x = 10 is mask 0x20 of byte 1. With 24 planes, bits 0 to 7 become
        // red, 8 to 15 green and 16 to 23 blue.
        for (int x = 0; x < h.width; ++x) {
            uint32_t index = 0;
            const uint8_t mask = static_cast<uint8_t>(0x80 >> (x & 7));
            const size_t byte = static_cast<size_t>(x) >> 3;
            for (int p = 0; p < h.planes; ++p)
                if (planes[static_cast<size_t>(p) * lineBytes + byte] & mask) index |= 1u << p;
            for (int c = 0; c < image_.channels; ++c)
                rows[static_cast<size_t>(c) * h.width + x] = static_cast<uint8_t>(index >> (8 * c));
        }
        for (int c = 0; c < image_.channels; ++c) StoreImageRow(image_, y, c, rows.data() + static_cast<size_t>(c) * h.width);
    }
    return kDone;
}

}  // namespace

bool IsIlbmFile(ImageSource& source) {
    char id[4];
    return source.ReadAt(8, id, 4) && std::memcmp(id, "ILBM", 4) == 0;
}

int IlbmRead(ImageSource& source, Image& image, int loadFlags) {
    if (loadFlags & kLoadPlainRows) image.flags |= kImagePlainRows;
    int result;
    try {
        result = IlbmReader(source, image, loadFlags).Run();
    } catch (...) {
        // Running out of memory becomes an ordinary failed read; an exception that is no memory
        // refusal goes on to the caller.
        if (RefusalBeingHandled() == MemoryRefusal::kNone) throw;
        result = kNoMemory;
    }
    if (result == kEscape) {
        // Rows decoded before the stop are dropped, so no half picture is left behind; width and
        // height stay as set.
        FreeImageRows(image);
        return kImageAborted;
    }
    // A walk that ends without a picture (no ILBM form, no BODY) is a failure, not an
    // empty success.
    if (result != kDone) {
        FreeImageRows(image);
        return kImageBadData;
    }
    return kImageOk;
}
