// The command channel of the accelerator board as NVAPI.dll maps it into the process, and
// the command words this program writes into it. The board plug-in and the NVAPI stand-in
// both include this header.
//
// The channel is eight 8-kilobyte subchannels. Each shows the free bytes of its command
// queue; commands are 32-bit words written from the put offset on, and ringing the doorbell
// tells the board that words are waiting. A command is one header word (method in the high
// half, number of payload words in the low half) and its payload.
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(_WIN32) && !defined(_WIN64)
#define BOARD_CALL __cdecl
#else
#define BOARD_CALL
#endif

namespace board {

constexpr std::size_t kSubchannelBytes = 8192;
constexpr int kSubchannelCount = 8;
constexpr std::uint32_t kQueueBytes = kSubchannelBytes - 16;

struct Subchannel {
    volatile std::uint16_t freeBytes;  // free bytes of the queue as the board last left it
    std::uint16_t reserved0;
    volatile std::uint32_t put;        // byte offset of the next command word in `queue`
    std::uint32_t reserved1[2];
    std::uint32_t queue[kQueueBytes / 4];
};
static_assert(sizeof(Subchannel) == kSubchannelBytes, "subchannels are 8 kilobytes");

struct Channel;
// The board's doorbell: the board takes every word queued up to `put`, then shows the
// queue empty again.
using Doorbell = void(BOARD_CALL*)(Channel* channel, int subchannel);

struct Channel {
    Subchannel sub[kSubchannelCount];
    Doorbell ring;
};

// Methods.
enum : std::uint16_t {
    kCreateObject = 0x0001,   // handle, class
    kCreateNamed = 0x0002,    // handle, class, owner word, name length, name bytes (four a word)
    kDestroyObject = 0x0003,  // handle
    kBindNotifier = 0x0004,   // handle, notifier address low word, high word
    kBindObject = 0x0005,     // handle, handle it is bound to
    kClip = 0x0010,           // width, height in pixels
    kSetBuffer = 0x0011,      // index of the buffer drawn into
    kBegin = 0x0012,          // width, height in pixels: the clip of the frame
    kPatch = 0x0013,          // colour-format word, then 28 16-bit values two a word
    kEnd = 0x0014,            // index of the buffer to show
    kNotify = 0x0015,         // the board clears byte 15 of the notifier when it gets here
};

// Object classes.
enum : std::uint32_t {
    kClassNotifier = 0x0002,
    kClassContextName = 0x0030,
    kClassWindowName = 0x0031,
    kClassSurface = 0x0042,
    kClassQuadPatch = 0x0053,
};

constexpr std::uint32_t CommandHeader(std::uint16_t method, std::uint16_t words) {
    return (static_cast<std::uint32_t>(method) << 16) | words;
}

// Payload words of a patch command: the colour-format word, nine points (x and y in 12.4
// fixed point, intensity) and the 5-5-5 colour, two 16-bit values a word, low half first.
constexpr int kPatchPayloadWords = 1 + 14;

}  // namespace board
