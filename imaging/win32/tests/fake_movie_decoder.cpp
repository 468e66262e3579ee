// A stand-in for the movie decoder's worker (KX3DDecode.exe) that the tests start in its place:
// it answers as the worker does (a movie's frames as plain 24-bit rows of one grey) until a
// frame's decode, where it fails as KX_FAKE_DECODER in its environment says: "crash" (a fault),
// "hang" (no answer ever), "exit" (it ends), "close" (it closes its pipe and waits), "short"
// (rows shorter than the frame's), "huge" (an answer past what any frame takes), "status" (an
// answer no worker gives), "nomemory" (memory refused), "refuse" (the decompressor's error);
// "noconnect" never opens the pipe. Anything else answers every request. It shares no memory
// with the program: the rows come through the pipe. Where KX_FAKE_DECODER_HANGS names an event,
// "hang" sets it as it starts to hang, so a test knows the worker now holds a read up. Where
// KX_FAKE_DECODER_AFTER is a number n, the decodes before the n-th answer as asked, and it fails
// from the n-th on (a movie damaged part way).
// clang-format off
#include "foundation/windows/win32.h"  // before the system's headers below
// clang-format on
#include <shellapi.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "imaging/win32/movie_decoder.h"
#include "imaging/win32/movie_decoder_pipe.h"

namespace {

using namespace movie_decoder;

HANDLE g_pipe = INVALID_HANDLE_VALUE;

bool ReadAll(void* bytes, std::size_t count) { return ReadWhole(g_pipe, bytes, count); }

bool Answer(std::uint32_t status, const void* bytes = nullptr, std::uint32_t count = 0) {
    return WriteAnswer(g_pipe, status, bytes, count);
}

}  // namespace

int main() {
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
    SetUnhandledExceptionFilter(EndOnFault);
    const char* set = std::getenv("KX_FAKE_DECODER");
    const std::string failure = set ? set : "";
    if (failure == "noconnect") Sleep(INFINITE);
    // The way it fails now: from the decode it is to fail at on.
    std::string mode;
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (!argv || argc != 4) return 2;
    g_pipe = CreateFileW(argv[2], GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (g_pipe == INVALID_HANDLE_VALUE) return 2;
    const char* after = std::getenv("KX_FAKE_DECODER_AFTER");
    const long failFrom = after ? std::strtol(after, nullptr, 10) : 1;
    long decodes = 0;
    std::vector<std::uint8_t> bytes, rows, bits;
    for (;;) {
        std::uint32_t head[3];
        if (!ReadAll(head, sizeof head)) return 0;
        bytes.resize(head[2]);
        if (head[2] > 0 && !ReadAll(bytes.data(), head[2])) return 0;
        if (head[0] == kOpen) {
            BITMAPINFOHEADER in = {};
            std::memcpy(&in, bytes.data(), sizeof in);
            BITMAPINFOHEADER out = {};
            out.biSize = sizeof out;
            out.biWidth = in.biWidth;
            out.biHeight = in.biHeight;
            out.biPlanes = 1;
            out.biBitCount = 24;
            const std::uint32_t size = static_cast<std::uint32_t>((in.biWidth * 3 + 3) / 4 * 4 * std::abs(in.biHeight));
            out.biSizeImage = size;
            rows.assign(reinterpret_cast<const std::uint8_t*>(&out), reinterpret_cast<const std::uint8_t*>(&out) + sizeof out);
            bits.assign(size, 0x80);
            if (!Answer(kDone, rows.data(), static_cast<std::uint32_t>(rows.size()))) return 0;
        } else if (head[0] == kDecode) {
            if (++decodes >= failFrom) mode = failure;
            if (mode == "crash") *static_cast<volatile int*>(nullptr) = 1;
            if (mode == "hang") {
                if (const char* hangs = std::getenv("KX_FAKE_DECODER_HANGS")) {
                    if (HANDLE told = OpenEventA(EVENT_MODIFY_STATE, FALSE, hangs)) SetEvent(told);
                }
                Sleep(INFINITE);
            }
            if (mode == "exit") ExitProcess(0);
            if (mode == "close") {
                CloseHandle(g_pipe);
                Sleep(INFINITE);
            }
            const std::uint32_t status = mode == "nomemory" ? static_cast<std::uint32_t>(kNoMemory)
                                         : mode == "refuse" ? static_cast<std::uint32_t>(kRefused)
                                         : mode == "status" ? 77u
                                                            : static_cast<std::uint32_t>(kDone);
            if (!(head[1] & kAnswerLater) && !Answer(status)) return 0;
        } else if (head[0] == kBits) {
            bool sent = false;
            if (mode == "short")
                sent = Answer(kDone, bits.data(), static_cast<std::uint32_t>(bits.size() - 1));
            else if (mode == "huge") {
                const std::uint32_t past[2] = {kDone, kMostBytes + 1};
                sent = WriteWhole(g_pipe, past, sizeof past);
            }
            else
                sent = Answer(kDone, bits.data(), static_cast<std::uint32_t>(bits.size()));
            if (!sent) return 0;
        } else if (!Answer(kBadRequest)) {
            return 0;
        }
    }
}
