/*
 * Keeps pictures in one linked list and fills their rows from disk on request. GetImage searches
 * the list by path and, on a miss, appends a record before LoadImageFile loads it; LoadFile works
 * out the file name for the frame, and ReadPicture picks the decoder by signature. Purging frees
 * rows but leaves records listed, so pointers from GetImage last until FreeAllImages. The list and
 * the current image are plain globals without a lock, so calls must not overlap between threads.
 */
#include "imaging/image_cache.h"

#include <cstring>
#include <algorithm>

#include "foundation/util/code_page.h"
#include "foundation/util/load_scope.h"
#include "foundation/util/memory_pool.h"
#include "foundation/util/messages.h"
#include "foundation/util/user_seam.h"
#include "imaging/ilbm.h"
#include "imaging/image_source.h"
#include "imaging/numbered_name.h"
#include "imaging/pcx.h"
#include "imaging/pict.h"
#include "imaging/targa.h"

namespace {

constexpr int kMsgLoading = 292;     // "Loading ["
constexpr int kMsgLoadingEnd = 293;  // "]"

Image* head = nullptr;
// Borrowed from the list and only compared with its records, not followed; whatever deletes a
// record must clear it.
Image* current = nullptr;
MovieFrameLoader movieLoader = nullptr;
ImageLogSink logSink = nullptr;

void Log(const std::string& line) {
    if (logSink) logSink(line);
}

bool FileExists(const std::string& name) {
    std::FILE* f = std::fopen(name.c_str(), "rb");
    if (f) std::fclose(f);
    return f != nullptr;
}

// False for a file shorter than n bytes too, so a very short file is neither kind of movie.
bool HeadBytes(const std::string& name, uint8_t* bytes, size_t n) {
    FileSource source;
    return source.Open(name) && source.ReadExact(bytes, n);
}

void Unlink(Image* image) {
    // Walking the links rather than the records lets the first record be removed like the others.
    // The caller still has to delete it.
    for (Image** link = &head; *link; link = &(*link)->next)
        if (*link == image) {
            *link = image->next;
            break;
        }
    if (current == image) current = nullptr;
}

}  // namespace

bool IsAviFile(const std::string& fileName) {
    uint8_t b[12];
    // Only three letters of the form type are compared, so "AVI " and "AVIX" both pass.
    return HeadBytes(fileName, b, 12) && std::memcmp(b, "RIFF", 4) == 0 && std::memcmp(b + 8, "AVI", 3) == 0;
}

bool IsQuickTimeFile(const std::string& fileName) {
    uint8_t b[8];
    return HeadBytes(fileName, b, 8) && std::memcmp(b + 4, "mdat", 4) == 0;
}

// The first test that accepts wins, so a file that two tests would accept goes to the earlier
// reader.
int ReadPicture(ImageSource& source, Image& image, int loadFlags) {
    if (IsTgaWithFooter(source) || IsTgaFile(source)) return TgaRead(source, image, loadFlags);
    if (IsPcxFile(source)) return PcxRead(source, image, loadFlags);
    if (IsPictFile(source)) return PictRead(source, image, loadFlags);
    if (IsIlbmFile(source)) return IlbmRead(source, image, loadFlags);
    return kImageNoFile;
}

namespace {

int LoadFile(Image& image, int frame, int loadFlags, LoadScope& scope) {
    image.stale = false;
    if (loadFlags & kLoadPlainRows) image.flags |= kImagePlainRows;
    const std::string& given = image.fileName;
    if (IsAviFile(given)) {
        const int code = movieLoader ? movieLoader(image, frame, loadFlags) : kImageNoFile;
        if (code != kImageOk) return code;
        image.flags = static_cast<uint8_t>((image.flags & ~kImageMissing) | kImageLoaded);
        return kImageOk;
    }
    if (IsQuickTimeFile(given)) return kImageNoFile;

    // The name to open: frame 0 or a name without a number is the name itself; otherwise
    // the numbered name, then its short form.
    std::string name = given;
    // 65535 marks a single picture, for which GetImage ignores the frame asked for.
    uint16_t storedFrame = 65535;
    if (frame != 0 && HasSequenceNumber(given)) {
        name = MakeNumberedFileName(given, frame);
        if (given.find('.', LastSeparatorIndex(given, true) + 1) == std::string::npos) name.pop_back();
        storedFrame = static_cast<uint16_t>(frame);
        if (!FileExists(name)) {
            name = MakeShortNumberedFileName(given, frame);
            if (!FileExists(name)) {
                // The previous frame stays on show; its frame number is not changed, so
                // the next request for this frame looks again.
                if (HasAllRows(image)) return kImageOk;
                name = given;
                // With 0 stored, a later request for frame 5 does not match the record and looks
                // for the numbered file again.
                storedFrame = 0;
            }
        }
    } else if (frame == 0 && HasSequenceNumber(given)) {
        storedFrame = 0;
    }

    FileSource source;
    // Refused memory must be told apart from an absent file before the branch below sets
    // kImageMissing, because GetImage answers from that flag without going to disk.
    if (scope.Failed()) return kImageBadData;
    if (!source.Open(name)) {
        if (scope.Failed()) return kImageBadData;
        Log("Can't find image file: [" + given + "]\n");
        FreeImageRows(image);
        image.width = 100;
        image.height = 100;
        image.flags = static_cast<uint8_t>((image.flags | kImageMissing) & ~kImageLoaded);
        return kImageNoFile;
    }
    FreeImageRows(image);
    image.developerItems.clear();
    std::fill(image.developerValues, image.developerValues + 3, 0u);
    // Taken before the flags are masked below, while kImageMissing still tells how the last load
    // ended.
    const bool quiet = (loadFlags & kLoadHeaderOnly) || (image.flags & kImageMissing);
    if (!quiet)
        Seam().ProgressText(std::string(ResString(kMsgLoading).Text()) + FileNameOf(name) +
                            ResString(kMsgLoadingEnd).Text());
    // Flags about the record's use survive a reload; those about the last file go. Kept,
    // pre-multiplied and loaded (1 + 8 + 64 = 73) masked with 19 leaves 1, kept.
    const uint8_t keepFlags = image.flags & (kImageKept | kImagePlainRows | kImageTemporary);
    image.flags = keepFlags;
    int code = ReadPicture(source, image, loadFlags);
    // A picture of zero width or height is damaged, not 100 x 100.
    if (code == kImageOk && (image.width == 0 || image.height <= 0)) code = kImageBadData;
    // A full load counts only with every row present; a header-only one has no rows to check.
    if (code == kImageOk && !(loadFlags & kLoadHeaderOnly) && !HasAllRows(image)) code = kImageBadData;
    if (!(loadFlags & kLoadHeaderOnly)) Seam().ProgressText("");
    image.frame = storedFrame;
    if (code == kImageOk && scope.Failed()) code = kImageBadData;
    if (code == kImageOk) {
        image.flags |= kImageLoaded;
        return kImageOk;
    }
    // A partly decoded picture is not kept: with the row table empty and the loaded flag off, the
    // next request reads the file again.
    FreeImageRows(image);
    if (code != kImageAborted) Log("Can't Allocate Image: [" + given + "]\n");
    return code;
}

}  // namespace

int LoadImageFile(Image& image, int frame, int loadFlags) {
    // A name that could not be had would mark the picture missing until its scene is let go.
    LoadScope scope;
    // Memory the system refuses on the way (a name, a reader's buffers, a movie frame) fails
    // the load as the readers' own refused memory does; the record keeps no rows. The pools'
    // refusal goes on to its recovery point.
    try {
        return LoadFile(image, frame, loadFlags, scope);
    } catch (...) {
        // Only the system's refusal becomes 107; any other exception travels on unchanged.
        if (RefusalBeingHandled() != MemoryRefusal::kSystem) throw;
        FreeImageRows(image);
        // GetImage trusts this flag for header-only requests, so it must not outlive the failed
        // load.
        image.flags &= static_cast<uint8_t>(~kImageLoaded);
        return kImageBadData;
    }
}

// The cache owns the returned record, so callers must not delete it.
Image* GetImage(const std::string& fileName, int frame, int loadFlags) {
    SetImageLoadStatus(0);
    if (frame == 65535 || frame < 0 || frame > 65535 || fileName.empty()) {
        SetImageLoadStatus(kImageNoFile);
        return nullptr;
    }
    for (Image* image = head; image; image = image->next) {
        // One entry a file, however its name is spelt (a case Windows ignores, either slash).
        if (!SameFilePath(image->fileName.c_str(), fileName.c_str())) continue;
        bool sequence = image->frame < 65535;
        // A record holding frame 3 answers a request for 3 but reloads for 4; one holding 65535
        // answers any frame unless stale.
        bool sameFrame = !image->stale && (!sequence || image->frame == frame);
        if (sameFrame && (!image->rows.empty() || (image->flags & kImageMissing))) {
            // A record known to be missing is still returned, not null; only the status tells the
            // caller.
            if (image->flags & kImageMissing) SetImageLoadStatus(kImageNoFile);
            return image;
        }
        // Header-only records are answered as they are for header-only requests.
        if (sameFrame && (loadFlags & kLoadHeaderOnly) && (image->flags & kImageLoaded)) return image;
        // A failed reload leaves the record listed, since others may still point at it.
        int code = LoadImageFile(*image, frame, loadFlags);
        if (code != kImageOk) {
            SetImageLoadStatus(static_cast<int16_t>(code));
            return nullptr;
        }
        return image;
    }
    Image* image = new (std::nothrow) Image;
    // Copying the name may run out of memory; the code 0 then stands for refusal, and the unlisted
    // record is deleted.
    if (image && !CodeWhenRefused(0, [&] {
            image->fileName = fileName;
            return 1;
        })) {
        delete image;
        image = nullptr;
    }
    if (!image) {
        SetImageLoadStatus(kImageBadData);
        return nullptr;
    }
    Image** link = &head;
    while (*link) link = &(*link)->next;
    *link = image;
    int code = LoadImageFile(*image, frame, loadFlags);
    if (code != kImageOk) {
        // The record must leave the list before it is deleted. As none remains, the next request
        // for this name starts afresh.
        Unlink(image);
        delete image;
        SetImageLoadStatus(static_cast<int16_t>(code));
        return nullptr;
    }
    return image;
}

void PurgeImageCache() {
    for (Image* image = head; image; image = image->next) {
        if (image->flags & kImageKept) continue;
        // A current image with rows missing gets no protection and is freed like the rest.
        if (image == current && HasAllRows(*image)) continue;
        FreeImageRows(*image);
    }
}

void DropTemporaryImages() {
    // The kept flag is not consulted here: a record that is both kept and temporary loses its
    // rows.
    for (Image* image = head; image; image = image->next)
        if (image->flags & kImageTemporary) FreeImageRows(*image);
    current = nullptr;
}

void FreeAllImages() {
    while (head) {
        // Read before the delete, which destroys the link.
        Image* next = head->next;
        delete head;
        head = next;
    }
    current = nullptr;
}

void ForgetImageFiles() {
    for (Image* image = head; image; image = image->next) {
        FreeImageRows(*image);
        // Stale overrides the missing and loaded flags in GetImage, so even a file once not found
        // is looked for again.
        image->stale = true;
    }
    current = nullptr;
}

void SetCurrentImage(Image* image) { current = image; }
Image* FirstCachedImage() { return head; }
void SetMovieFrameLoader(MovieFrameLoader loader) { movieLoader = loader; }
void SetImageLogSink(ImageLogSink sink) { logSink = sink; }
