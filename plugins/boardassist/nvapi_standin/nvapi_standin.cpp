// A stand-in for the accelerator board's NVAPI.dll, for machines without the board (and
// for the tests): it opens in-process command channels (ordinal 10), answers an owner word
// (ordinal 17) and releases channels (ordinal 11). Its doorbell plays the board: it takes
// the queued commands, writes one line per command to a log the tests read, clears the
// notifier at each notify command and frees the queue again. Like the board it shows what
// it drew: each frame's patches are filled into a picture of the channel's window, copied
// onto the window at the end of the frame.
//
// Test controls (by name): NvStandinLog, NvStandinReset, NvStandinSetNoBoard (ordinal 10
// answers null), NvStandinSetStalled (the board takes nothing, so the queue never frees),
// NvStandinOpenChannels.
#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "foundation/windows/win32.h"
#include "plugins/boardassist/board_channel.h"
#include "plugins/boardassist/nvapi_standin/board_raster.h"

#define STANDIN_EXPORT extern "C" __declspec(dllexport)

namespace {

constexpr std::uint32_t kOwnerWord = 0x4B583344u;

std::string logText;
bool noBoard = false;
bool stalled = false;
int openChannels = 0;

void Log(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Log(const char* format, ...) {
    char line[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    logText += line;
    logText += '\n';
}

// Appends " %d" of each signed 16-bit half, low half first.
void LogHalves(std::string* line, const std::uint32_t* words, int count) {
    char text[16];
    for (int i = 0; i < count; ++i) {
        for (int half = 0; half < 2; ++half) {
            const auto v = static_cast<std::int16_t>(static_cast<std::uint16_t>(words[i] >> (16 * half)));
            std::snprintf(text, sizeof text, " %d", v);
            *line += text;
        }
    }
}

// The window a channel draws into (named to the board as "WND<handle>:") and its picture.
struct Screen {
    const board::Channel* channel = nullptr;
    HWND window = nullptr;
    BoardFrame frame;
};
Screen screens[16];

Screen* ScreenOf(const board::Channel* channel) {
    for (Screen& s : screens)
        if (s.channel == channel) return &s;
    for (Screen& s : screens)
        if (!s.channel) {
            s.channel = channel;
            return &s;
        }
    return nullptr;  // more windows than the board serves: drawn into nothing
}

void ShowFrame(const Screen& s) {
    if (!s.window || !IsWindow(s.window) || s.frame.pixels.empty()) return;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = s.frame.width;
    info.bmiHeader.biHeight = -s.frame.height;  // rows from the top
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    HDC dc = GetDC(s.window);
    if (!dc) return;
    SetDIBitsToDevice(dc, 0, 0, static_cast<DWORD>(s.frame.width), static_cast<DWORD>(s.frame.height), 0, 0, 0,
                      static_cast<UINT>(s.frame.height), s.frame.pixels.data(), &info, DIB_RGB_COLORS);
    ReleaseDC(s.window, dc);
}

// What the board does with the picture: begin clears it, each patch is filled, end shows it.
void Draw(Screen* s, std::uint16_t method, const std::uint32_t* p, std::uint16_t n) {
    if (!s) return;
    if (method == board::kCreateNamed && n >= 4 && p[1] == board::kClassWindowName && p[3] <= 4u * (n - 4u)) {
        std::string name(reinterpret_cast<const char*>(p + 4), p[3]);
        int handle = 0;
        if (std::sscanf(name.c_str(), "WND%d:", &handle) == 1)
            s->window = reinterpret_cast<HWND>(static_cast<std::intptr_t>(handle));
    } else if (method == board::kBegin && n >= 2) {
        ClearBoardFrame(&s->frame, static_cast<int>(p[0]), static_cast<int>(p[1]));
    } else if (method == board::kPatch && n == board::kPatchPayloadWords) {
        std::uint16_t values[28];
        for (int i = 0; i < 14; ++i) {
            values[2 * i] = static_cast<std::uint16_t>(p[1 + i]);
            values[2 * i + 1] = static_cast<std::uint16_t>(p[1 + i] >> 16);
        }
        FillBoardPatch(&s->frame, values);
    } else if (method == board::kEnd) {
        ShowFrame(*s);
    }
}

void Execute(std::uint16_t method, const std::uint32_t* p, std::uint16_t n) {
    switch (method) {
        case board::kCreateObject:
            if (n >= 2) Log("create %" PRIu32 " %" PRIu32, p[0], p[1]);
            return;
        case board::kCreateNamed:
            if (n >= 4 && p[3] <= 4u * (n - 4u)) {
                std::string name(reinterpret_cast<const char*>(p + 4), p[3]);
                Log("named %" PRIu32 " %" PRIu32 " %08" PRIX32 " %s", p[0], p[1], p[2], name.c_str());
            }
            return;
        case board::kDestroyObject:
            if (n >= 1) Log("destroy %" PRIu32, p[0]);
            return;
        case board::kBindNotifier:
            if (n >= 3) Log("notifier %" PRIu32, p[0]);
            return;
        case board::kBindObject:
            if (n >= 2) Log("bind %" PRIu32 " %" PRIu32, p[0], p[1]);
            return;
        case board::kClip:
            if (n >= 2) Log("clip %" PRIu32 " %" PRIu32, p[0], p[1]);
            return;
        case board::kSetBuffer:
            if (n >= 1) Log("buffer %" PRIu32, p[0]);
            return;
        case board::kBegin:
            if (n >= 2) Log("begin %" PRIu32 " %" PRIu32, p[0], p[1]);
            return;
        case board::kEnd:
            if (n >= 1) Log("end %" PRIu32, p[0]);
            return;
        case board::kPatch:
            if (n == board::kPatchPayloadWords) {
                char head[32];
                std::snprintf(head, sizeof head, "patch %08" PRIX32, p[0]);
                std::string line = head;
                LogHalves(&line, p + 1, 14);
                Log("%s", line.c_str());
            }
            return;
        default:
            Log("unknown %u", method);
    }
}

// Notifier blocks the board was told about, by object handle.
struct Notifier {
    std::uint32_t handle;
    volatile std::uint8_t* block;
};
Notifier notifiers[16];
int notifierCount = 0;

void BOARD_CALL Ring(board::Channel* channel, int index) {
    if (index < 0 || index >= board::kSubchannelCount) return;
    board::Subchannel& s = channel->sub[index];
    if (stalled) {
        // A board that takes nothing: the queue stays as full as the words written.
        const std::uint32_t used = s.put < board::kQueueBytes ? s.put : board::kQueueBytes;
        s.freeBytes = static_cast<std::uint16_t>(board::kQueueBytes - used);
        return;
    }
    const std::uint32_t end = s.put / 4 <= board::kQueueBytes / 4 ? s.put / 4 : board::kQueueBytes / 4;
    for (std::uint32_t at = 0; at < end;) {
        const std::uint32_t header = s.queue[at];
        const auto method = static_cast<std::uint16_t>(header >> 16);
        const auto words = static_cast<std::uint16_t>(header);
        if (at + 1 + words > end) {
            Log("truncated %u", method);
            break;
        }
        const std::uint32_t* p = s.queue + at + 1;
        if (method == board::kBindNotifier && words >= 3 && notifierCount < 16) {
            const std::uint64_t address = p[1] | (static_cast<std::uint64_t>(p[2]) << 32);
            notifiers[notifierCount++] = {p[0], reinterpret_cast<volatile std::uint8_t*>(static_cast<std::uintptr_t>(address))};
        }
        if (method == board::kDestroyObject && words >= 1) {
            for (int i = 0; i < notifierCount; ++i)
                if (notifiers[i].handle == p[0]) notifiers[i] = notifiers[--notifierCount];
        }
        if (method == board::kNotify) {
            Log("notify");
            for (int i = 0; i < notifierCount; ++i) notifiers[i].block[15] = 0;
        } else {
            Execute(method, p, words);
            Draw(ScreenOf(channel), method, p, words);
        }
        at += 1 + words;
    }
    s.put = 0;
    s.freeBytes = static_cast<std::uint16_t>(board::kQueueBytes);
}

}  // namespace

extern "C" {

board::Channel* BOARD_CALL NvOpenChannel(std::int32_t device) {
    if (noBoard) {
        Log("open %d none", device);
        return nullptr;
    }
    auto* channel = new (std::nothrow) board::Channel;
    if (!channel) return nullptr;
    std::memset(static_cast<void*>(channel), 0, sizeof *channel);
    for (board::Subchannel& s : channel->sub) s.freeBytes = static_cast<std::uint16_t>(board::kQueueBytes);
    channel->ring = Ring;
    ++openChannels;
    Log("open %d", device);
    return channel;
}

std::uint32_t BOARD_CALL NvOwnerWord() { return kOwnerWord; }

void BOARD_CALL NvCloseChannel(board::Channel* channel) {
    if (!channel) return;
    Log("close");
    for (Screen& s : screens)
        if (s.channel == channel) s = Screen{};
    --openChannels;
    delete channel;
}

STANDIN_EXPORT const char* NvStandinLog() { return logText.c_str(); }
STANDIN_EXPORT void NvStandinReset() {
    logText.clear();
    noBoard = false;
    stalled = false;
}
STANDIN_EXPORT void NvStandinSetNoBoard(int on) { noBoard = on != 0; }
STANDIN_EXPORT void NvStandinSetStalled(int on) { stalled = on != 0; }
STANDIN_EXPORT int NvStandinOpenChannels() { return openChannels; }

}  // extern "C"
