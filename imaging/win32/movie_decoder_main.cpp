// KX3DDecode.exe: the worker the program decodes compressed movie frames in (movie_decoder.h).
// It is started by the program with a pipe's name and the program's process number, reads
// requests from the pipe and answers each; it ends when the pipe closes or the program ends. A
// fault of the system's decompressor ends this process alone, at once, with no box.
// clang-format off
#include "foundation/windows/win32.h"  // before the system's headers below
// clang-format on
#include <shellapi.h>
#include <vfw.h>

#include <cstdint>
#include <cstring>
#include <cwchar>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "imaging/movie_frames.h"
#include "imaging/win32/movie_decoder.h"
#include "imaging/win32/movie_decoder_pipe.h"

namespace {

using namespace movie_decoder;

HANDLE g_pipe = INVALID_HANDLE_VALUE;

// Ends the worker as the program ends, whatever the decompressor is doing then.
DWORD WINAPI WatchProgram(void* program) {
    WaitForSingleObject(static_cast<HANDLE>(program), INFINITE);
    TerminateProcess(GetCurrentProcess(), 0);
    return 0;
}

bool ReadAll(void* bytes, std::size_t count) { return ReadWhole(g_pipe, bytes, count); }

bool Answer(std::uint32_t status, const void* bytes = nullptr, std::uint32_t count = 0) {
    return WriteAnswer(g_pipe, status, bytes, count);
}

// The decompressor of the movie opened last, with its formats and the rows it decoded into.
struct Decoder {
    HIC hic = nullptr;
    bool begun = false;
    std::vector<std::uint8_t> in, out, bits;
    void Close() {
        if (begun) ICDecompressEnd(hic);
        if (hic) ICClose(hic);
        hic = nullptr;
        begun = false;
        in.clear();
        out.clear();
        bits.clear();
    }
} g_decoder;

// The first status short of done of the frames decoded since the last answered.
std::uint32_t g_pending = kDone;

// The memory the program shares for the rows, where it shares some.
void* g_shared = nullptr;
std::uint32_t g_sharedBytes = 0;

std::uint32_t Share(const std::vector<std::uint8_t>& name, std::uint32_t bytes) {
    if (g_shared) UnmapViewOfFile(g_shared);
    g_shared = nullptr;
    g_sharedBytes = 0;
    const std::string text(name.begin(), name.end());
    HANDLE section = OpenFileMappingA(FILE_MAP_WRITE, FALSE, text.c_str());
    if (!section) return kBadRequest;
    g_shared = MapViewOfFile(section, FILE_MAP_WRITE, 0, 0, bytes);
    CloseHandle(section);  // the view keeps it
    if (!g_shared) return kBadRequest;
    g_sharedBytes = bytes;
    return kDone;
}

// Opens the decompressor for a movie's format; the rows it gives are read as a plain movie's.
std::uint32_t Open(const std::vector<std::uint8_t>& format) {
    g_decoder.Close();
    g_pending = kDone;
    if (format.size() < sizeof(BITMAPINFOHEADER)) return kNoKind;
    g_decoder.in = format;
    auto* inHeader = reinterpret_cast<BITMAPINFOHEADER*>(g_decoder.in.data());
    g_decoder.hic = ICLocate(ICTYPE_VIDEO, 0, inHeader, nullptr, ICMODE_DECOMPRESS);
    const LRESULT formatBytes = g_decoder.hic ? ICDecompressGetFormatSize(g_decoder.hic, inHeader) : 0;
    if (formatBytes < static_cast<LRESULT>(sizeof(BITMAPINFOHEADER)) || formatBytes > static_cast<LRESULT>(kMostFormatBytes))
        return kNoKind;
    MovieFrames rows;
    rows.format.assign(static_cast<std::size_t>(formatBytes) + 256 * sizeof(RGBQUAD), 0);
    auto* out = reinterpret_cast<BITMAPINFOHEADER*>(rows.format.data());
    if (ICDecompressGetFormat(g_decoder.hic, inHeader, out) != ICERR_OK || out->biWidth != inHeader->biWidth ||
        (out->biHeight != inHeader->biHeight && out->biHeight != -inHeader->biHeight) || !PlainMovieRows(rows) ||
        ICDecompressBegin(g_decoder.hic, inHeader, out) != ICERR_OK)
        return kNoKind;
    g_decoder.begun = true;
    const std::uint64_t stride = (static_cast<std::uint64_t>(out->biWidth) * out->biBitCount + 31) / 32 * 4;
    const std::uint64_t size = stride * static_cast<std::uint64_t>(out->biHeight < 0 ? -out->biHeight : out->biHeight);
    if (size == 0 || size > kMostBytes) return kNoKind;
    out->biSizeImage = static_cast<DWORD>(size);
    g_decoder.bits.assign(static_cast<std::size_t>(size), 0);
    g_decoder.out = std::move(rows.format);
    return kDone;
}

std::uint32_t Decode(std::uint32_t flags, std::vector<std::uint8_t>& frame) {
    if (!g_decoder.begun) return kBadRequest;
    auto* inHeader = reinterpret_cast<BITMAPINFOHEADER*>(g_decoder.in.data());
    auto* out = reinterpret_cast<BITMAPINFOHEADER*>(g_decoder.out.data());
    inHeader->biSizeImage = static_cast<DWORD>(frame.size());
    return ICDecompress(g_decoder.hic, (flags & kNotKey) ? ICDECOMPRESS_NOTKEYFRAME : 0, inHeader, frame.data(), out,
                        g_decoder.bits.data()) == ICERR_OK
               ? kDone
               : kRefused;
}

// Requests, one after the other, until the pipe closes.
int Serve() {
    std::vector<std::uint8_t> bytes;
    for (;;) {
        std::uint32_t head[3];
        if (!ReadAll(head, sizeof head)) return 0;
        const std::uint32_t command = head[0], flags = head[1], count = head[2];
        if (count > kMostBytes) return 1;
        std::uint32_t status = kDone;
        try {
            bytes.resize(count);
        } catch (const std::bad_alloc&) {
            status = kNoMemory;
        } catch (const std::length_error&) {
            status = kNoMemory;
        }
        if (status == kNoMemory) {
            // The request's bytes are passed over so the next one is read where it begins.
            unsigned char skip[4096];
            for (std::uint32_t left = count; left > 0;) {
                const std::uint32_t n = left > sizeof skip ? static_cast<std::uint32_t>(sizeof skip) : left;
                if (!ReadAll(skip, n)) return 0;
                left -= n;
            }
            g_decoder.Close();
            if (!Answer(kNoMemory)) return 0;
            continue;
        }
        if (count > 0 && !ReadAll(bytes.data(), count)) return 0;
        bool sent = false;
        try {
            switch (command) {
                case kOpen: {
                    status = count > kMostFormatBytes ? kNoKind : Open(bytes);
                    if (status != kDone) g_decoder.Close();
                    sent = status == kDone
                               ? Answer(kDone, g_decoder.out.data(), static_cast<std::uint32_t>(g_decoder.out.size()))
                               : Answer(status);
                    break;
                }
                case kDecode: {
                    // The frames from a key frame on go one after the other, the last answered: a
                    // frame that failed before it is said then.
                    const std::uint32_t decoded = (flags & kSkip) ? kRefused : Decode(flags, bytes);
                    if (g_pending == kDone) g_pending = decoded;
                    if (flags & kAnswerLater) {
                        sent = true;
                    } else {
                        sent = Answer(g_pending);
                        g_pending = kDone;
                    }
                    break;
                }
                case kBits:
                    if (!g_decoder.begun) {
                        sent = Answer(kBadRequest);
                    } else if (flags & kIntoShared) {
                        if (!g_shared || g_sharedBytes < g_decoder.bits.size()) {
                            sent = Answer(kBadRequest);
                        } else {
                            std::memcpy(g_shared, g_decoder.bits.data(), g_decoder.bits.size());
                            sent = Answer(kDone);
                        }
                    } else {
                        sent = Answer(kDone, g_decoder.bits.data(), static_cast<std::uint32_t>(g_decoder.bits.size()));
                    }
                    break;
                case kShare:
                    sent = Answer(Share(bytes, flags));
                    break;
                default:
                    sent = Answer(kBadRequest);
                    break;
            }
        } catch (const std::bad_alloc&) {
            g_decoder.Close();
            sent = Answer(kNoMemory);
        } catch (const std::length_error&) {
            g_decoder.Close();
            sent = Answer(kNoMemory);
        }
        if (!sent) return 0;
    }
}

}  // namespace

int main() {
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
    SetUnhandledExceptionFilter(EndOnFault);
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (!argv || argc != 4 || std::wcscmp(argv[1], L"--kx3d-decode") != 0) return 2;
    const DWORD programId = static_cast<DWORD>(std::wcstoul(argv[3], nullptr, 10));
    HANDLE program = OpenProcess(SYNCHRONIZE, FALSE, programId);
    if (!program) return 2;
    HANDLE watch = CreateThread(nullptr, 64 * 1024, WatchProgram, program, 0, nullptr);
    if (!watch) return 2;
    CloseHandle(watch);
    g_pipe = CreateFileW(argv[2], GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    LocalFree(argv);
    if (g_pipe == INVALID_HANDLE_VALUE) return 2;
    const int code = Serve();
    // Ends at once: a decompressor's threads or its unloading have nothing left to do.
    TerminateProcess(GetCurrentProcess(), static_cast<UINT>(code));
    return code;
}
