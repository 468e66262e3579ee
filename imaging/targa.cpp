#include "imaging/targa.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>
#include <utility>

#include "foundation/util/checked_size.h"
#include "foundation/util/file_io.h"
#include "foundation/util/memory_pool.h"
#include "imaging/image_source.h"

namespace {

const char kSignature[] = "TRUEVISION-XFILE";
const uint32_t kDeveloperMagic = uint32_t('Z') << 24 | uint32_t('E') << 16 | uint32_t('L') << 8 | uint32_t('T');
const int kExtensionSize = 495;
const int kFooterSize = 26;

struct Header {
    uint8_t idLength, mapType, type;
    uint16_t mapFirst, mapLength;
    uint8_t mapDepth;
    uint16_t width, height;
    uint8_t depth, descriptor;
};

bool ReadHeader(ImageSource& source, Header* h) {
    uint8_t b[18];
    if (!source.ReadAt(0, b, 18)) return false;
    h->idLength = b[0];
    h->mapType = b[1];
    h->type = b[2];
    h->mapFirst = Le16(b + 3);
    h->mapLength = Le16(b + 5);
    h->mapDepth = b[7];
    h->width = Le16(b + 12);
    h->height = Le16(b + 14);
    h->depth = b[16];
    h->descriptor = b[17];
    return true;
}

int BytesPerPixel(int depth) { return (depth + 7) / 8; }

// Depths the pixel decoder understands for each image type.
bool DepthFitsType(const Header& h) {
    switch (h.type) {
        case 1:
        case 9:
            return h.depth == 8 && h.mapType == 1;
        case 3:
        case 11:
            return h.depth == 8;
        case 2:
        case 10:
            return h.depth == 8 || h.depth == 15 || h.depth == 16 || h.depth == 24 || h.depth == 32;
        default:
            return false;
    }
}

const int kDeveloperItemBytes = 36;

// Reads the developer block at offset into the image; a block of another kind is ignored
// (the picture still loads). The item count comes from the file, so it is held to the items
// the file has room for before `end` (where the extension area or the footer begins): a
// short last item is dropped, and a crafted count costs nothing. The items are read in one
// pass and asked for at once, so a block of a million items reads in linear time. Memory
// refused for them leaves as std::bad_alloc, the reader's refused memory; so does a block
// past what one vector of the 32-bit program holds (2 GB, some 59.6 million items: there
// reserve() would throw std::length_error), on every build alike.
void ReadDeveloperBlock(ImageSource& source, int64_t offset, int64_t end, Image& image) {
    uint8_t b[24];
    if (!source.ReadAt(offset, b, 20) || Le32(b) != kDeveloperMagic || Le32(b + 4) != 2) return;
    for (int i = 0; i < 3; ++i) image.developerValues[i] = Le32(b + 8 + 4 * i);
    if (!source.ReadExact(b + 20, 4)) return;  // no count: no items
    const int64_t first = offset + 24;
    const uint64_t room = end > first ? static_cast<uint64_t>(end - first) / kDeveloperItemBytes : 0;
    const uint64_t count = std::min<uint64_t>(Le32(b + 20), room);
    // Past what a vector of the 32-bit program holds, the items are memory refused on every
    // build.
    const CheckedSize bytes = CheckedSize(count) * sizeof(DeveloperItem);
    if (!bytes.FitsContainer()) throw std::bad_alloc();
    DeveloperItems& items = image.developerItems;
    items.clear();
    items.reserve(static_cast<size_t>(count));
    BufferedReader in(source);
    for (uint64_t n = 0; n < count; ++n) {
        uint8_t w[kDeveloperItemBytes];
        if (!in.GetN(w, sizeof w)) break;
        DeveloperItem item;
        for (int i = 0; i < 3; ++i) {
            uint32_t a = Le32(w + 4 * i), d = Le32(w + 12 + 4 * i);
            std::memcpy(&item.first[i], &a, 4);
            std::memcpy(&item.second[i], &d, 4);
            item.raw[2 - i] = Le32(w + 24 + 4 * i);
        }
        items.push_back(item);
    }
    // The list holds the items last first.
    std::reverse(items.begin(), items.end());
}

// Colour-map entry of the given size as red, green, blue.
void MapEntry(const uint8_t* e, int bytes, uint8_t* rgb) {
    switch (bytes) {
        case 1:
            rgb[0] = rgb[1] = rgb[2] = e[0];
            break;
        case 2: {
            uint16_t v = Le16(e);
            rgb[0] = static_cast<uint8_t>((v >> 10 & 31) * 8);
            rgb[1] = static_cast<uint8_t>((v >> 5 & 31) * 8);
            rgb[2] = static_cast<uint8_t>((v & 31) * 8);
            break;
        }
        default:
            rgb[0] = e[2];
            rgb[1] = e[1];
            rgb[2] = e[0];
            break;
    }
}

int DecodePixels(ImageSource& source, const Header& h, Image& image) {
    BufferedReader in(source);
    if (!source.Seek(18) || !in.Skip(h.idLength)) return kImageBadData;
    if (h.mapType != 0) {
        int entryBytes = BytesPerPixel(h.mapDepth);
        if (entryBytes < 1 || entryBytes > 4) return kImageBadData;
        bool keep = h.type == 1 || h.type == 9;
        if (keep) image.colorMap.assign(768, 0);
        for (int i = 0; i < h.mapLength; ++i) {
            uint8_t e[4];
            if (!in.GetN(e, static_cast<size_t>(entryBytes))) return kImageBadData;
            int index = h.mapFirst + i;
            if (keep && index < 256) MapEntry(e, entryBytes, &image.colorMap[static_cast<size_t>(index) * 3]);
        }
    }
    const int bpp = BytesPerPixel(h.depth);
    const int width = h.width, height = h.height;
    const bool runLength = h.type >= 9;
    const bool topDown = (h.descriptor & 0x20) != 0;
    const bool rightToLeft = (h.descriptor & 0x10) != 0;
    const bool premultiplied = (image.flags & kImagePremultiplied) && bpp == 4;
    std::vector<uint8_t> line(static_cast<size_t>(width) * bpp);
    std::vector<uint8_t> planes(static_cast<size_t>(width) * image.channels);
    MakeRowTable(image);
    // Run-length packets may run across row ends, so their state outlives a row.
    int runLeft = 0, rawLeft = 0;
    uint8_t runPixel[4] = {0, 0, 0, 0};
    for (int i = 0; i < height; ++i) {
        if (EscapeRequested()) return kImageAborted;
        if (!runLength) {
            if (!in.GetN(line.data(), line.size())) return kImageBadData;
        } else {
            uint8_t* out = line.data();
            for (int x = 0; x < width;) {
                if (runLeft) {
                    int n = std::min(runLeft, width - x);
                    for (int k = 0; k < n; ++k, out += bpp) std::memcpy(out, runPixel, static_cast<size_t>(bpp));
                    runLeft -= n;
                    x += n;
                } else if (rawLeft) {
                    int n = std::min(rawLeft, width - x);
                    if (!in.GetN(out, static_cast<size_t>(n) * bpp)) return kImageBadData;
                    out += n * bpp;
                    rawLeft -= n;
                    x += n;
                } else {
                    uint8_t packet;
                    if (!in.Get(&packet)) return kImageBadData;
                    if (packet & 0x80) {
                        if (!in.GetN(runPixel, static_cast<size_t>(bpp))) return kImageBadData;
                        runLeft = (packet & 0x7F) + 1;
                    } else {
                        rawLeft = packet + 1;
                    }
                }
            }
        }
        if (rightToLeft) {
            for (int a = 0, b = width - 1; a < b; ++a, --b)
                std::swap_ranges(&line[static_cast<size_t>(a) * bpp], &line[static_cast<size_t>(a) * bpp] + bpp,
                                 &line[static_cast<size_t>(b) * bpp]);
        }
        const uint8_t* p = line.data();
        uint8_t* c0 = planes.data();
        uint8_t* c1 = c0 + width;
        uint8_t* c2 = c1 + width;
        uint8_t* c3 = c2 + width;
        for (int x = 0; x < width; ++x, p += bpp) {
            switch (bpp) {
                case 1:
                    c0[x] = p[0];
                    break;
                case 2:
                    c0[x] = p[0];
                    c1[x] = p[1];
                    break;
                case 3:
                    c0[x] = p[2];
                    c1[x] = p[1];
                    c2[x] = p[0];
                    break;
                default: {
                    int r = p[2], g = p[1], b = p[0], a = p[3];
                    if (premultiplied && a) {
                        // Straight alpha: each colour divided by a / 255, capped at 255.
                        r = std::min(255, r * 255 / a);
                        g = std::min(255, g * 255 / a);
                        b = std::min(255, b * 255 / a);
                    }
                    c0[x] = static_cast<uint8_t>(r);
                    c1[x] = static_cast<uint8_t>(g);
                    c2[x] = static_cast<uint8_t>(b);
                    c3[x] = static_cast<uint8_t>(a);
                    break;
                }
            }
        }
        int y = topDown ? i : height - 1 - i;
        for (int c = 0; c < image.channels; ++c) StoreImageRow(image, y, c, planes.data() + static_cast<size_t>(c) * width);
    }
    return kImageOk;
}

}  // namespace

bool IsTgaWithFooter(ImageSource& source) {
    Header h;
    char sig[16];
    int64_t size = source.Size();
    if (size < 18 + kFooterSize || !ReadHeader(source, &h) || h.type < 1 || h.type > 11) return false;
    return source.ReadAt(size - 18, sig, 16) && std::memcmp(sig, kSignature, 16) == 0;
}

bool TgaImageId(ImageSource& source, std::string* id) {
    Header h;
    if (!ReadHeader(source, &h)) return false;
    std::string text(h.idLength, '\0');
    if (h.idLength > 0 && !source.ReadAt(18, &text[0], h.idLength)) return false;
    id->swap(text);
    return true;
}

bool IsTgaFile(ImageSource& source) {
    Header h;
    if (!ReadHeader(source, &h)) return false;
    bool type = h.type == 1 || h.type == 2 || h.type == 3 || h.type == 9 || h.type == 10 || h.type == 11;
    bool depth = h.depth == 8 || h.depth == 16 || h.depth == 24 || h.depth == 32;
    return type && h.mapType <= 1 && depth;
}

namespace {

// The footer's extension area (key colour, alpha type) and developer block; false when the
// footer cannot be read.
bool ReadExtensions(ImageSource& source, Image& image, int loadFlags) {
    uint8_t footer[kFooterSize];
    if (!source.ReadAt(source.Size() - kFooterSize, footer, kFooterSize)) return false;
    bool keyRead = false;
    image.flags &= static_cast<uint8_t>(~kImagePremultiplied);
    if (std::memcmp(footer + 8, "TRUEVISION-XFILE.", 17) == 0) {
        // Offsets are 32 bits from the file; their sums are taken in 64 bits, never wrapped.
        const int64_t extension = Le32(footer), developer = Le32(footer + 4);
        uint8_t key[4], attributes;
        if (extension != 0 && source.ReadAt(extension + 470, key, 4)) {
            if (loadFlags & kLoadKeyColor) {
                image.keyColor = uint32_t(key[1]) << 16 | uint32_t(key[2]) << 8 | key[3];
                keyRead = true;
            }
            if (source.ReadAt(extension + 494, &attributes, 1) && attributes == 4) image.flags |= kImagePremultiplied;
        }
        if (developer != 0) {
            // The writer puts the extension area after the block; nothing follows the footer.
            int64_t end = source.Size() - kFooterSize;
            if (extension > developer) end = std::min(end, extension);
            ReadDeveloperBlock(source, developer, end, image);
        }
    }
    if ((loadFlags & kLoadKeyColor) && !keyRead) image.keyColor = 0xFFFFFF;
    return true;
}

int ReadTga(ImageSource& source, Image& image, int loadFlags) {
    if (!ReadExtensions(source, image, loadFlags)) return kImageNoFile;
    Header h;
    if (!ReadHeader(source, &h)) return kImageNoFile;
    // Sizes the row table cannot hold and depths whose bytes would not fill whole channels
    // are refused before anything is allocated.
    if (!DepthFitsType(h) || h.width == 0 || h.height == 0 || h.height > 32767) return kImageBadData;
    image.width = h.width;
    image.height = static_cast<int16_t>(h.height);
    image.channels = static_cast<uint8_t>((h.depth - 1) / 8 + 1);
    if (loadFlags & kLoadHeaderOnly) return kImageOk;
    if (!ImageFitsLimit(h.width, h.height, image.channels)) return kImageBadData;
    const int code = DecodePixels(source, h, image);
    // The pixels are straight now, whatever the file held.
    if (code == kImageOk) image.flags &= static_cast<uint8_t>(~kImagePremultiplied);
    return code;
}

}  // namespace

int TgaRead(ImageSource& source, Image& image, int loadFlags) {
    if (loadFlags & kLoadPlainRows) image.flags |= kImagePlainRows;
    if (source.Size() < kFooterSize) return kImageNoFile;
    int code;
    try {
        code = ReadTga(source, image, loadFlags);
    } catch (...) {
        if (RefusalBeingHandled() == MemoryRefusal::kNone) throw;
        code = kImageBadData;
    }
    if (code != kImageOk) {
        // Nothing of a failed read stays: no rows, no developer block.
        FreeImageRows(image);
        DeveloperItems().swap(image.developerItems);
        std::fill(image.developerValues, image.developerValues + 3, 0u);
    }
    return code;
}

// ---------------------------------------------------------------------------------------
// Writer

namespace {

struct OutFile {
    // A created file is written beside its name and takes the name at TgaClose; a file
    // opened with TgaOpenFile is written in place.
    ReplacingFile created;
    std::FILE* file = nullptr;
    int width = 0, height = 0, depth = 0;
    bool runLength = false;
    uint8_t descriptor = 0x20;
    int64_t dataStart = 18;  // the first pixel's byte: after the header and the image ID
    int64_t appendAt = 18;   // where the next run-length row goes
    int64_t dataEnd = 18;    // end of the furthest byte of pixels or developer block written
};

const int kMaxHandles = 32;
OutFile outFiles[kMaxHandles];
// Slots are taken and given back under this lock: a render run writes its frames on a thread
// of its own while other pictures may be written on the program's.
std::mutex outFilesLock;

// Gives the slot back.
void Vacate(OutFile* f) {
    const std::lock_guard<std::mutex> hold(outFilesLock);
    *f = OutFile();
}

OutFile* Out(int handle) {
    if (handle < 0 || handle >= kMaxHandles || !outFiles[handle].file) return nullptr;
    return &outFiles[handle];
}

// Closes the file; a created one is removed (the target keeps what it had).
void Release(int handle) {
    if (OutFile* f = Out(handle)) {
        if (f->created.IsOpen())
            f->created.Discard();
        else
            std::fclose(f->file);
        Vacate(f);
    }
}

bool WriteAt(OutFile& f, int64_t at, const void* bytes, size_t n) {
    if (FileStreamSeek(f.file, at, SEEK_SET) != 0) return false;
    if (std::fwrite(bytes, 1, n, f.file) != n) return false;
    f.dataEnd = std::max(f.dataEnd, at + static_cast<int64_t>(n));
    return true;
}

// A slot with no file (under outFilesLock).
int FreeSlot() {
    for (int i = 0; i < kMaxHandles; ++i)
        if (!outFiles[i].file) return i;
    return -1;
}

void Put16(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
void Put32(uint8_t* p, uint32_t v) {
    Put16(p, v & 0xFFFF);
    Put16(p + 2, v >> 16);
}

uint32_t Pixel(const uint8_t* p, int x) {
    uint32_t v;
    std::memcpy(&v, p + 4 * x, 4);
    return v;
}

}  // namespace

int TgaCreateFile(const std::string& path, int width, int height, int depth, bool runLength, bool scratch,
                  const std::string& imageId) {
    if (width <= 0 || width > 65535 || height <= 0 || height > 65535 || imageId.size() > 255) return -1;
    {
        const std::lock_guard<std::mutex> hold(outFilesLock);
        if (FreeSlot() < 0) return -1;
    }
    // A new file, so nothing stale can follow the footer; read back by TgaReadRowAt.
    ReplacingFile created;
    if (!created.Open(String(path.c_str()), "w+b", scratch ? ReplacingFile::kScratch : ReplacingFile::kFlushedToDisk))
        return -1;
    int slot;
    {
        // Taken only now, with its file: a slot with no file is free.
        const std::lock_guard<std::mutex> hold(outFilesLock);
        slot = FreeSlot();
        if (slot < 0) return -1;  // the file made goes with `created`
        outFiles[slot].file = created.Stream();
        outFiles[slot].created = std::move(created);
    }
    OutFile& f = outFiles[slot];
    f.width = width;
    f.height = height;
    f.depth = depth;
    f.runLength = runLength;
    f.descriptor = depth <= 24 ? 0x20 : 0x28;
    uint8_t h[18] = {0};
    h[0] = static_cast<uint8_t>(imageId.size());
    if (runLength)
        h[2] = depth >= 24 ? 10 : 11;  // grey run-length pictures are type 11
    else
        h[2] = depth >= 24 ? 2 : 3;
    Put16(h + 12, static_cast<uint32_t>(width));
    Put16(h + 14, static_cast<uint32_t>(height));
    h[16] = static_cast<uint8_t>(depth);
    h[17] = f.descriptor;
    if (!WriteAt(f, 0, h, 18) || (!imageId.empty() && !WriteAt(f, 18, imageId.data(), imageId.size()))) {
        Release(slot);
        return -1;
    }
    f.dataStart = f.appendAt = f.dataEnd = 18 + static_cast<int64_t>(imageId.size());
    return slot;
}

int TgaOpenFile(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "r+b");
    if (!file) return -1;
    uint8_t h[18];
    int slot = -1;
    if (std::fread(h, 1, 18, file) == 18) {
        const std::lock_guard<std::mutex> hold(outFilesLock);
        slot = FreeSlot();
        if (slot >= 0) outFiles[slot].file = file;
    }
    if (slot < 0) {
        std::fclose(file);
        return -1;
    }
    OutFile& f = outFiles[slot];
    f.width = Le16(h + 12);
    f.height = Le16(h + 14);
    f.depth = h[16];
    f.runLength = h[2] >= 9;
    f.descriptor = h[17];
    f.dataStart = f.appendAt = f.dataEnd = 18 + int64_t(h[0]);
    return slot;
}

int TgaWriteRow(int handle, int width, int depth, const void* pixels) {
    if (handle == -1) return 1;
    OutFile* f = Out(handle);
    if (!f || width <= 0) return 0;
    const uint8_t* p = static_cast<const uint8_t*>(pixels);
    const size_t bpp = static_cast<size_t>(BytesPerPixel(depth > 32 ? 32 : depth));
    // Worst case: a header for every pixel (a raw packet of one ends a row of distinct
    // pixels, so "one header per 128 pixels" is not enough).
    std::vector<uint8_t> out(static_cast<size_t>(width) * (bpp + 1));
    size_t o = 0;
    for (int i = 0; i < width;) {
        // Raw stretch: up to the first pixel that equals its successor, never taking the
        // row's last pixel unless it is the only one left.
        int literal = 0;
        if (width - i == 1) {
            literal = 1;
        } else {
            for (int j = i; j < width - 1 && literal < 128 && Pixel(p, j) != Pixel(p, j + 1); ++j) ++literal;
        }
        if (literal) {
            out[o++] = static_cast<uint8_t>(literal - 1);
            for (int k = 0; k < literal; ++k, o += bpp) std::memcpy(&out[o], p + 4 * (i + k), bpp);
            i += literal;
        } else {
            int run = 1;
            while (i + run < width && run < 128 && Pixel(p, i + run) == Pixel(p, i)) ++run;
            out[o++] = static_cast<uint8_t>(run - 1 + 128);
            std::memcpy(&out[o], p + 4 * i, bpp);
            o += bpp;
            i += run;
        }
    }
    if (!WriteAt(*f, f->appendAt, out.data(), o)) {
        Release(handle);
        return 0;
    }
    f->appendAt += static_cast<int64_t>(o);
    return 1;
}

int TgaWriteRowAt(int handle, const void* pixels, int row, int width, int depth) {
    if (handle == -1) return 1;
    OutFile* f = Out(handle);
    if (!f || row < 0 || width <= 0) return 0;
    const size_t bpp = static_cast<size_t>(BytesPerPixel(depth > 32 ? 32 : depth));
    const uint8_t* p = static_cast<const uint8_t*>(pixels);
    std::vector<uint8_t> out(static_cast<size_t>(width) * bpp);
    for (int x = 0; x < width; ++x) std::memcpy(&out[x * bpp], p + 4 * x, bpp);
    if (!WriteAt(*f, f->dataStart + static_cast<int64_t>(row) * width * static_cast<int64_t>(bpp), out.data(),
                 out.size())) {
        Release(handle);
        return 0;
    }
    return 1;
}

int TgaReadRowAt(int handle, void* pixels, int row, int width, int depth) {
    OutFile* f = Out(handle);
    if (!f || row < 0 || width <= 0) return 0;
    const size_t bpp = static_cast<size_t>(BytesPerPixel(depth > 32 ? 32 : depth));
    std::vector<uint8_t> in(static_cast<size_t>(width) * bpp);
    if (FileStreamSeek(f->file, f->dataStart + static_cast<int64_t>(row) * width * static_cast<int64_t>(bpp),
                       SEEK_SET) != 0 ||
        std::fread(in.data(), 1, in.size(), f->file) != in.size())
        return 0;
    uint8_t* p = static_cast<uint8_t*>(pixels);
    std::memset(p, 0, static_cast<size_t>(width) * 4);
    for (int x = 0; x < width; ++x) std::memcpy(p + 4 * x, &in[x * bpp], bpp);
    return 1;
}

int TgaWriteBytesAt(int handle, int64_t offset, const void* bytes, size_t count) {
    if (handle == -1) return 1;
    OutFile* f = Out(handle);
    if (!f || offset < 0) return 0;
    return WriteAt(*f, offset, bytes, count) ? 1 : 0;
}

int TgaSeekRow(int handle, int width, int row, int depth) {
    if (handle == -1) return 1;
    OutFile* f = Out(handle);
    if (!f || row < 0) return 0;
    int64_t at = f->dataStart + static_cast<int64_t>(row) * width * BytesPerPixel(depth > 32 ? 32 : depth);
    if (FileStreamSeek(f->file, at, SEEK_SET) != 0) return 0;
    f->appendAt = at;
    return 1;
}

namespace {

// Where the pixel data end: after the furthest row written, and for uncompressed files
// never before the end of the whole pixel area, so rows written out of order (or not at
// all) are never covered by what follows.
int64_t PixelEnd(const OutFile& f) {
    int64_t end = std::max(f.dataEnd, f.appendAt);
    if (!f.runLength)
        end = std::max<int64_t>(end, f.dataStart + int64_t(f.width) * f.height * BytesPerPixel(f.depth));
    return end;
}

}  // namespace

int64_t TgaWriteDeveloperBlock(int handle, const uint32_t values[3], const std::vector<DeveloperItem>& items,
                               const float* transform) {
    OutFile* f = Out(handle);
    if (!f) return -1;
    int64_t at = PixelEnd(*f);
    std::vector<uint8_t> b(24 + items.size() * 36);
    Put32(&b[0], kDeveloperMagic);
    Put32(&b[4], 2);
    for (int i = 0; i < 3; ++i) Put32(&b[8 + 4 * i], values ? values[i] : 0);
    Put32(&b[20], static_cast<uint32_t>(items.size()));
    size_t o = 24;
    auto putPoint = [&](const float* p) {
        float q[3] = {p[0], p[1], p[2]};
        if (transform)
            for (int r = 0; r < 3; ++r)
                q[r] = transform[3 * r] * p[0] + transform[3 * r + 1] * p[1] + transform[3 * r + 2] * p[2] + transform[9 + r];
        for (float v : q) {
            uint32_t w;
            std::memcpy(&w, &v, 4);
            Put32(&b[o], w);
            o += 4;
        }
    };
    for (const DeveloperItem& item : items) {
        putPoint(item.first);
        putPoint(item.second);
        for (uint32_t v : item.raw) {
            Put32(&b[o], v);
            o += 4;
        }
    }
    if (!WriteAt(*f, at, b.data(), b.size())) {
        Release(handle);
        return -1;
    }
    f->appendAt = at + static_cast<int64_t>(b.size());
    return at;
}

int TgaClose(int handle, const float* keyColor, float aspect, int depth, int64_t developerOffset, int alphaType) {
    if (handle == -1) return 1;
    OutFile* f = Out(handle);
    if (!f) return 0;
    int64_t at = PixelEnd(*f);
    uint8_t head[2] = {static_cast<uint8_t>(depth), static_cast<uint8_t>((f->descriptor & 0xF0) | (depth > 24 ? 8 : 0))};
    uint8_t e[kExtensionSize + kFooterSize] = {0};
    Put16(e, kExtensionSize);
    std::memcpy(e + 426, "Kestrovane", 10);
    Put16(e + 467, 403);
    e[469] = ' ';
    auto component = [&](int i) -> uint8_t {
        float v = keyColor ? keyColor[i] : 0.0f;
        return static_cast<uint8_t>(v <= 0 ? 0 : v >= 255 ? 255 : static_cast<int>(v));
    };
    e[470] = 0;
    e[471] = component(2);
    e[472] = component(1);
    e[473] = component(0);
    float scaled = aspect * 100.0f;
    Put16(e + 474, static_cast<uint32_t>(scaled <= 0 ? 0 : scaled >= 65535 ? 65535 : static_cast<int>(scaled)));
    Put16(e + 476, 100);
    e[494] = depth <= 24 ? 0 : alphaType == kTgaPremultipliedAlpha ? 4 : 3;
    uint8_t* footer = e + kExtensionSize;
    // The footer's offsets are 32 bits: an area past 4 GB is written but not pointed at
    // (an offset of 0 says there is none), so the picture itself still reads whole.
    auto offset = [](int64_t o) { return o > 0 && o <= int64_t(0xFFFFFFFF) ? static_cast<uint32_t>(o) : 0u; };
    Put32(footer, offset(at));
    Put32(footer + 4, offset(developerOffset));
    std::memcpy(footer + 8, "TRUEVISION-XFILE.", 18);
    bool ok = WriteAt(*f, 16, head, 2) && WriteAt(*f, at, e, sizeof e);
    if (f->created.IsOpen()) {
        if (!ok) f->created.Fail();
        // Given back whatever the commit meets: memory refused to it leaves the slot free, not
        // holding a stream the commit closed.
        struct Vacating {
            OutFile* f;
            ~Vacating() { Vacate(f); }
        } vacating{f};
        ok = f->created.Commit();
    } else {
        ok = std::fflush(f->file) == 0 && ok;
        Release(handle);
    }
    return ok ? 1 : 0;
}

void TgaAbandon(int handle) { Release(handle); }

int SaveImageAsTga(const Image& image, const std::string& fileName, bool keepAlpha) {
    if (image.width == 0 || image.height <= 0) return 0;
    // One-channel grey is written as 8-bit grey and everything else at 24 or 32 bits, so
    // the header's depth always matches the pixel bytes.
    int depth = image.channels == 4 && keepAlpha ? 32 : image.channels == 1 && image.colorMap.empty() ? 8 : 24;
    int handle = TgaCreateFile(fileName, image.width, image.height, depth, true);
    if (handle < 0) return 0;
    std::vector<uint32_t> rgba(image.width);
    std::vector<uint8_t> bgra(static_cast<size_t>(image.width) * 4);
    for (int y = 0; y < image.height; ++y) {
        GetImageRowPixels(image, y, rgba.data());
        for (int x = 0; x < image.width; ++x) {
            uint32_t p = rgba[x];
            bgra[4 * x] = static_cast<uint8_t>(p >> 16);
            bgra[4 * x + 1] = static_cast<uint8_t>(p >> 8);
            bgra[4 * x + 2] = static_cast<uint8_t>(p);
            bgra[4 * x + 3] = depth == 32 ? static_cast<uint8_t>(p >> 24) : 255;
        }
        if (!TgaWriteRow(handle, image.width, depth, bgra.data())) return 0;
    }
    float key[3] = {float(image.keyColor & 0xFF), float(image.keyColor >> 8 & 0xFF), float(image.keyColor >> 16 & 0xFF)};
    return TgaClose(handle, key, 1.0f, depth, 0,
                    (image.flags & kImagePremultiplied) ? kTgaPremultipliedAlpha : kTgaStraightAlpha);
}
