#include "imaging/win32/movie_reader.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <stdexcept>
#include <thread>

#include "foundation/util/checked_size.h"
#include "foundation/util/memory_pool.h"
#include "foundation/util/messages.h"
#include "foundation/util/user_seam.h"
#include "imaging/image_cache.h"
#include "imaging/image_source.h"
#include "imaging/movie_frames.h"
#include "imaging/win32/kept_movie_checks.h"
#include "imaging/win32/movie_decoder.h"
#include "imaging/win32/movie_player.h"

namespace {

// The boxes that say why a movie is not shown are captioned "VFW Error".
constexpr int kMsgVfwError = 13410;

// Why a frame was not read: the movie (its file), its kind (no one here reads it), its
// decompressor (which failed in its worker), or the worker, which could not be started.
enum class FrameFault { kNone, kMovie, kKind, kDecoder, kNoDecoder, kCancelled };

// Compressed movies whose decompressor failed in its worker (crashed, hung, exited): each by the
// look of its file, so a picture drawn again and again from one is refused at once, not after
// the worker's time to answer each time; its file written again is tried again.
std::map<MovieFileKey, MovieLook> decoderFailed;
std::mutex decoderFailedLock;

bool DecoderFailedOn(const std::string& name) {
    {
        // (No look at the file while no movie failed: the look costs a frame's read time.)
        std::lock_guard<std::mutex> lock(decoderFailedLock);
        if (decoderFailed.empty()) return false;
    }
    MovieLook look;
    if (!LookAtMovie(name, &look)) return false;
    std::lock_guard<std::mutex> lock(decoderFailedLock);
    const auto found = decoderFailed.find(MovieFileKeyOf(look));
    return found != decoderFailed.end() && found->second == look;
}

void NoteDecoderFailed(const std::string& name) {
    MovieLook look;
    if (!LookAtMovie(name, &look)) return;
    try {
        std::lock_guard<std::mutex> lock(decoderFailedLock);
        decoderFailed[MovieFileKeyOf(look)] = look;
    } catch (const std::bad_alloc&) {
        // Not kept: the worker is tried again at the next read.
    } catch (const std::length_error&) {
    }
}

// A compressed frame through the system's decompressor, in its worker (movie_decoder.h),
// decoded from the key frame before it (an empty chunk repeats the frame before, so it is
// passed by), into the rows the decompressor gives of its own accord (under Wine Microsoft Video
// 1 asked for 24 bits gave red for blue), which are read as a plain frame's. kImageNoFile with
// `*fault` saying why where it is not decoded.
int DecompressFrame(const std::string& fileName, ImageSource& source, const std::shared_ptr<const MovieFrames>& movie,
                    long shown, std::vector<uint8_t>* rgb, FrameFault* fault) {
    if (DecoderFailedOn(fileName)) {
        *fault = FrameFault::kDecoder;
        return kImageNoFile;
    }
    MovieFrames rows;
    std::vector<uint8_t> bits;
    switch (DecodeMovieFrame(movie, source, shown, &rows.format, &bits)) {
        case DecodeFault::kNone:
            break;
        case DecodeFault::kKind:
            *fault = FrameFault::kKind;
            return kImageNoFile;
        case DecodeFault::kMemory:
            return kImageBadData;
        case DecodeFault::kWorker:
            NoteDecoderFailed(fileName);
            *fault = FrameFault::kDecoder;
            return kImageNoFile;
        case DecodeFault::kStart:
            *fault = FrameFault::kNoDecoder;
            return kImageNoFile;
        case DecodeFault::kCancelled:  // the reader gave the read up: nothing of the movie is known
            *fault = FrameFault::kCancelled;
            return kImageNoFile;
        default:  // the decompressor refused the frame, or the file changed since its check
            return kImageNoFile;
    }
    return PlainFrameToRgb(rows, bits.data(), bits.size(), rgb->data()) ? kImageOk : kImageNoFile;
}

// One frame of a movie (counted from 1; 0 reads frame 1, a frame past the end the last), read
// and turned into top-down RGB rows (only its size and depth without rgb). kImageOk;
// kImageNoFile when the movie or the frame cannot be read (`fault` says whether the movie's file
// is damaged, `frameFault` whether its frames are of a kind no one here reads); kImageBadData
// for a frame past the picture size limit, refused before anything is allocated for it.
//
// Nothing of the system reads the file: the frames are found where the check met them, in the
// first form and in every OpenDML form, and plain rows are read as the file holds them; only a
// compressed frame's bytes go to the system's decompressor.
int ReadFrameCode(int frame, const std::string& fileName, AviInfo* info, std::vector<uint8_t>* rgb,
                  MovieFault* fault, FrameFault* frameFault) {
    *fault = MovieFault::kUnreadable;
    *frameFault = FrameFault::kNone;
    std::shared_ptr<const MovieFrames> movie;
    *fault = CheckedMovie(fileName, &movie);
    if (*fault != MovieFault::kSound) return kImageNoFile;
    const MovieLayout& layout = movie->layout;
    info->width = static_cast<int>(layout.width);
    info->height = static_cast<int>(layout.height);
    info->bytesPerPixel = std::max(1, layout.bitCount / 8);
    info->frameCount = static_cast<long>(std::min<size_t>(movie->frames.size(), LONG_MAX));
    info->rate = layout.rate;
    info->scale = layout.scale;
    info->soundStreams = layout.soundStreams;
    if (!rgb) return kImageOk;
    if (!ImageFitsLimit(layout.width, layout.height, 3) || !(CheckedSize(layout.width) * layout.height * 4).Good())
        return kImageBadData;
    const long shown = ShownFrame(*movie, static_cast<long>(std::max(frame, 1)) - 1);
    FileSource source;
    if (shown < 0 || !OpenMovieSource(fileName, &source)) return kImageNoFile;
    rgb->assign(static_cast<size_t>(layout.width) * layout.height * 3, 0);
    if (PlainMovieRows(*movie)) {
        std::vector<uint8_t> bytes;
        return ReadMovieFrameBytes(source, *movie, shown, &bytes) &&
                       PlainFrameToRgb(*movie, bytes.data(), bytes.size(), rgb->data())
                   ? kImageOk
                   : kImageNoFile;
    }
    return DecompressFrame(fileName, source, movie, shown, rgb, frameFault);
}

// The same, with memory refused on the way answered as 107, as the other readers answer it.
int ReadFrame(int frame, const std::string& fileName, AviInfo* info, std::vector<uint8_t>* rgb,
              MovieFault* fault, FrameFault* frameFault) {
    *fault = MovieFault::kUnreadable;
    *frameFault = FrameFault::kNone;
    return CodeWhenRefused(kImageBadData,
                           [&] { return ReadFrameCode(frame, fileName, info, rgb, fault, frameFault); });
}

// Movies already said by the picture cache (damaged, or of a kind it cannot show), each by the
// look of its file: a picture drawn again and again from one says so once, and again once the
// file changed.
std::map<MovieFileKey, MovieLook> said;
std::mutex saidLock;
// The thread of the user's boxes: the picture cache is read by the renderer's threads too,
// which say nothing.
std::thread::id boxThread;

bool SaidBefore(const std::string& name) {
    MovieLook look;
    if (!LookAtMovie(name, &look)) return false;
    std::lock_guard<std::mutex> lock(saidLock);
    const auto found = said.find(MovieFileKeyOf(look));
    if (found != said.end() && found->second == look) return true;
    try {
        said[MovieFileKeyOf(look)] = look;
    } catch (const std::bad_alloc&) {
        // Not kept: said again at the next read.
    } catch (const std::length_error&) {
    }
    return false;
}

// The frame's rows into the image; 107 when memory is refused on the way.
int StoreFrame(Image& image, const AviInfo& info, const std::vector<uint8_t>& rgb) {
    return CodeWhenRefused(kImageBadData, [&] {
        MakeRowTable(image);
        std::vector<uint8_t> plane(static_cast<size_t>(info.width));
        for (int y = 0; y < info.height; ++y)
            for (int c = 0; c < 3; ++c) {
                const uint8_t* src = rgb.data() + static_cast<size_t>(y) * info.width * 3 + c;
                for (int x = 0; x < info.width; ++x) plane[x] = src[3 * x];
                StoreImageRow(image, y, c, plane.data());
            }
        return kImageOk;
    });
}

// The kind of a movie's frames as the box names it: the compressor's four letters, or the
// bitmap's own word for its compression.
std::string KindOfFrames(const std::string& fileName);

// Says the movie's frames are of a kind no one here reads: every time, or only where this
// version of its file was not said before and on the thread of the user's boxes.
void SayMovieKind(const std::string& fileName, bool everyTime) {
    constexpr int kMsgMovieKind = 13576;  // "The movie [ %s ] holds frames of a kind (%s) ..."
    if (!everyTime && (std::this_thread::get_id() != boxThread || SaidBefore(fileName))) return;
    // (Its kind is read by the name the players read it by: a path past what the system's calls
    // take goes by its short name.)
    const std::string kind = KindOfFrames(MoviePictureName(fileName));
    Seam().MessageBox(kMsgMovieKind, ResStringFormat(kMsgMovieKind, fileName.c_str(), kind.c_str()).Text(), 7,
                      ResString(kMsgVfwError).Text());
}

std::string KindOfFrames(const std::string& fileName) {
    MovieLayout layout;
    CheckMovieFile(fileName, &layout);
    const std::uint32_t c = layout.compression;
    char text[32];
    if (c == BI_RLE8 || c == BI_RLE4)
        std::snprintf(text, sizeof text, "RLE%d, %u bits", c == BI_RLE8 ? 8 : 4, layout.bitCount);
    else if ((c & 0xFF) >= 0x20 && (c >> 8 & 0xFF) >= 0x20 && (c >> 16 & 0xFF) >= 0x20 && (c >> 24) >= 0x20 &&
             (c & 0xFF) < 0x7F && (c >> 8 & 0xFF) < 0x7F && (c >> 16 & 0xFF) < 0x7F && (c >> 24) < 0x7F)
        std::snprintf(text, sizeof text, "%c%c%c%c, %u bits", static_cast<char>(c & 0xFF),
                      static_cast<char>(c >> 8 & 0xFF), static_cast<char>(c >> 16 & 0xFF),
                      static_cast<char>(c >> 24), layout.bitCount);
    else
        std::snprintf(text, sizeof text, "%u, %u bits", c, layout.bitCount);
    return text;
}

}  // namespace

void SayMovieNotDecoded(const std::string& fileName, bool workerFailed, bool everyTime) {
    // "The movie [ %s ] could not be read: the system's decompressor of its frames (%s) ..."
    constexpr int kMsgDecoderFailed = 13583;
    // "The movie [ %s ] could not be read: its frames (%s) are decoded by [ %s ], ..."
    constexpr int kMsgNoDecoder = 13584;
    if (!everyTime && (std::this_thread::get_id() != boxThread || SaidBefore(fileName))) return;
    // (Its kind is read by the name the players read it by: a path past what the system's calls
    // take goes by its short name.)
    const std::string kind = KindOfFrames(MoviePictureName(fileName));
    if (workerFailed)
        Seam().MessageBox(kMsgDecoderFailed, ResStringFormat(kMsgDecoderFailed, fileName.c_str(), kind.c_str()).Text(), 7,
                          ResString(kMsgVfwError).Text());
    else
        Seam().MessageBox(kMsgNoDecoder,
                          ResStringFormat(kMsgNoDecoder, fileName.c_str(), kind.c_str(), MovieDecoderProgram().c_str(),
                                          MovieDecoderStartError().c_str())
                              .Text(),
                          7, ResString(kMsgVfwError).Text());
}

void SayMovieDamaged(const std::string& fileName, bool everyTime) {
    constexpr int kMsgMovieDamaged = 13575;  // "The movie [ %s ] is damaged ..."
    if (!everyTime && (std::this_thread::get_id() != boxThread || SaidBefore(fileName))) return;
    Seam().MessageBox(kMsgMovieDamaged, ResStringFormat(kMsgMovieDamaged, fileName.c_str()).Text(), 7,
                      ResString(kMsgVfwError).Text());
}

bool ReadAviInfo(int frame, const std::string& fileName, AviInfo* info, MovieFault* fault) {
    MovieFault local;
    FrameFault frameFault;
    return ReadFrame(frame, fileName, info, nullptr, fault ? fault : &local, &frameFault) == kImageOk;
}

bool ReadAviFrame(int frame, const std::string& fileName, uint8_t* rgb, size_t bufferSize, AviInfo* info) {
    std::vector<uint8_t> pixels;
    AviInfo local;
    MovieFault fault;
    FrameFault frameFault;
    if (ReadFrame(frame, fileName, info ? info : &local, &pixels, &fault, &frameFault) != kImageOk ||
        pixels.size() > bufferSize)
        return false;
    std::copy(pixels.begin(), pixels.end(), rgb);
    return true;
}

FrameRefusal ReadMovieFrame(int frame, const std::string& fileName, AviInfo* info, std::vector<uint8_t>* rgb) {
    MovieFault fault;
    FrameFault frameFault;
    const int code = ReadFrame(frame, fileName, info, rgb, &fault, &frameFault);
    if (code == kImageOk) return FrameRefusal::kNone;
    if (fault == MovieFault::kDamaged) return FrameRefusal::kDamaged;
    switch (frameFault) {
        case FrameFault::kKind:
            return FrameRefusal::kKind;
        case FrameFault::kDecoder:
            return FrameRefusal::kNotDecoded;
        case FrameFault::kNoDecoder:
            return FrameRefusal::kNoDecoder;
        case FrameFault::kCancelled:
            return FrameRefusal::kCancelled;
        default:
            return code == kImageBadData ? FrameRefusal::kTooLarge : FrameRefusal::kUnreadable;
    }
}

void SayMovieNotShown(const std::string& fileName, FrameRefusal why, HWND parent) {
    constexpr int kMsgLowMemory = 3;               // "Low Memory"
    constexpr int kMsgUnrecognizableFormat = 269;  // "Unrecognizable File Format!"
    CodeWhenRefused(0, [&] {
        switch (why) {
            case FrameRefusal::kNone:
            case FrameRefusal::kCancelled:
                break;
            case FrameRefusal::kNotDecoded:
            case FrameRefusal::kNoDecoder:
                SayMovieNotDecoded(fileName, why == FrameRefusal::kNotDecoded, true);
                break;
            case FrameRefusal::kDamaged:
                SayMovieDamaged(fileName, true);
                break;
            case FrameRefusal::kKind:
                SayMovieKind(fileName, true);
                break;
            case FrameRefusal::kTooLarge:
                MessageBoxRes(kMsgLowMemory, 7, parent);
                break;
            case FrameRefusal::kUnreadable:
                MessageBoxRes(kMsgUnrecognizableFormat, 7, parent);
                break;
        }
        return 0;
    });
}

int LoadAviImage(Image& image, int frame, int loadFlags) {
    if (image.frame == frame && HasAllRows(image)) return kImageOk;
    AviInfo info;
    std::vector<uint8_t> rgb;
    const bool header = (loadFlags & kLoadHeaderOnly) != 0;
    MovieFault fault;
    FrameFault frameFault;
    const int code = ReadFrame(frame, image.fileName, &info, header ? nullptr : &rgb, &fault, &frameFault);
    // A damaged movie, or one whose frames no one here can show, is refused with a box that
    // names it, once for each version of its file (it is asked for at every redraw of the
    // picture it stands for); memory refused on the way is the reader's answer, as it is for
    // every picture.
    if (code != kImageOk) {
        if (fault == MovieFault::kDamaged)
            CodeWhenRefused(0, [&] {
                SayMovieDamaged(image.fileName, false);
                return 0;
            });
        if (frameFault == FrameFault::kDecoder || frameFault == FrameFault::kNoDecoder)
            CodeWhenRefused(0, [&] {
                SayMovieNotDecoded(image.fileName, frameFault == FrameFault::kDecoder, false);
                return 0;
            });
        if (frameFault == FrameFault::kKind)
            CodeWhenRefused(0, [&] {
                SayMovieKind(image.fileName, false);
                return 0;
            });
        return code;
    }
    if (!ImageFitsLimit(static_cast<uint64_t>(info.width), static_cast<uint64_t>(info.height), 3))
        return kImageBadData;
    FreeImageRows(image);
    image.frame = static_cast<uint16_t>(frame);
    image.width = static_cast<uint16_t>(info.width);
    image.height = static_cast<int16_t>(info.height);
    image.channels = 3;  // 8-bit frames come through their palette
    image.frameCount = static_cast<uint16_t>(std::min<long>(info.frameCount, 65535));
    if (loadFlags & kLoadKeyColor) image.keyColor = 0xFFFFFF;
    if (header) return kImageOk;
    if (loadFlags & kLoadPlainRows) image.flags |= kImagePlainRows;
    const int stored = StoreFrame(image, info, rgb);
    if (stored != kImageOk) FreeImageRows(image);
    return stored;
}

void InstallAviReader() {
    boxThread = std::this_thread::get_id();
    SetMovieFrameLoader(LoadAviImage);
}
