// The board graphics-assist plug-in ("boardassist.gas"): draws the shaded patches of the
// views on an accelerator board reached through NVAPI.dll, each patch sent as a 3 x 3
// quadratic patch with per-point intensities. It fills entries 0, 1, 2, 3, 7, 11, 18, 19 and
// 20 of the table and answers driver type 1, so the program hands it the board patch list
// at the end of every frame.
#include <cstdio>
#include <cstring>
#include <new>
#include <stdexcept>
#include <vector>

#include "model/patch/board_patch_list.h"
#include "foundation/gassist/gas_table.h"
#include "foundation/math/view_transform.h"
#include "foundation/windows/win32.h"
#include "model/patch/patch.h"
#include "model/segment/segment.h"
#include "plugins/boardassist/board_channel.h"
#include "plugins/boardassist/board_patch_packet.h"

// NVAPI.dll, imported by ordinal (10, 17, 11).
extern "C" {
board::Channel* BOARD_CALL NvOpenChannel(std::int32_t device);
std::uint32_t BOARD_CALL NvOwnerWord();
void BOARD_CALL NvCloseChannel(board::Channel* channel);
}

namespace {

constexpr int kHandleCount = 42;
constexpr int kNameBlockBytes = 80;
// Polls of the notifier before the plug-in gives up waiting for the board.
constexpr long kNotifierPolls = 1000001;
// Doorbell rings while waiting for queue space; a board that never frees space must not
// hang the program, so the command is dropped after these.
constexpr long kQueuePolls = 100000;

// Which of the 42 handles name which board object.
enum { kNotifierObject, kContextName, kWindowName, kSurface, kQuadPatch, kObjectsCreated };

struct BoardContext {
    HWND window = nullptr;
    std::int32_t width16 = 0, height16 = 0, halfMin16 = 0;
    int buffer = 0;
    bool active = false;
    float ambient = kBoardAmbient, full = kBoardFull, tint[3] = {0.3f, 0.2f, 0.1f};
    std::uint32_t colourWords[5] = {0x11110000u, 0x88880000u, 0xFF000000u, 0xFF000000u, 10};
    board::Channel* channel = nullptr;
    std::uint32_t cachedFree = 0;
    volatile std::uint8_t* notifier = nullptr;
    char* contextName = nullptr;
    char* windowName = nullptr;
    std::uint32_t handles[kHandleCount] = {};
    int created = 0;
    Vec3 light = kBoardLight;
};

std::uint32_t colourFormat = 0x55550055u;
GaPatchEvaluator patchEvaluator = nullptr;
std::uint32_t handleCounter = 0;

// Waits until the queue takes `bytes` more; false when the board never makes room.
bool Reserve(BoardContext* c, std::uint32_t bytes) {
    board::Subchannel& s = c->channel->sub[0];
    for (long polls = 0; c->cachedFree < bytes; ++polls) {
        if (polls == kQueuePolls) return false;
        if (c->channel->ring) c->channel->ring(c->channel, 0);
        c->cachedFree = s.freeBytes;
    }
    c->cachedFree -= bytes;
    return true;
}

// Queues one command; dropped when the board has no room for it.
void Send(BoardContext* c, std::uint16_t method, const std::uint32_t* payload, std::uint16_t words) {
    const std::uint32_t bytes = 4u * (1u + words);
    if (!Reserve(c, bytes)) return;
    board::Subchannel& s = c->channel->sub[0];
    std::uint32_t at = s.put / 4;
    if (at + 1 + words > board::kQueueBytes / 4) return;  // a board that misreports its room
    s.queue[at++] = board::CommandHeader(method, words);
    for (std::uint16_t i = 0; i < words; ++i) s.queue[at++] = payload[i];
    s.put = at * 4;
}

void Send(BoardContext* c, std::uint16_t method, std::initializer_list<std::uint32_t> payload) {
    Send(c, method, payload.begin(), static_cast<std::uint16_t>(payload.size()));
}

// Hands the queued words to the board and waits (bounded) until it has done them.
void WaitForBoard(BoardContext* c) {
    c->notifier[15] = 255;
    Send(c, board::kNotify, {});
    if (c->channel->ring) c->channel->ring(c->channel, 0);
    c->cachedFree = c->channel->sub[0].freeBytes;
    for (long i = 0; i < kNotifierPolls && c->notifier[15] == 255; ++i) {
    }
    c->notifier[15] = 0;
}

void SendName(BoardContext* c, int object, std::uint32_t boardClass, std::uint32_t owner, const char* name) {
    const std::uint32_t length = static_cast<std::uint32_t>(std::strlen(name));
    std::uint32_t payload[4 + kNameBlockBytes / 4] = {c->handles[object], boardClass, owner, length};
    std::memcpy(payload + 4, name, length);
    Send(c, board::kCreateNamed, payload, static_cast<std::uint16_t>(4 + (length + 3) / 4));
}

void ReadClientSize(BoardContext* c) {
    RECT r{0, 0, 0, 0};
    if (c->window) GetClientRect(c->window, &r);
    c->width16 = (r.right - r.left + 1) * 16;
    c->height16 = (r.bottom - r.top + 1) * 16;
    c->halfMin16 = (c->width16 < c->height16 ? c->width16 : c->height16) / 2;
}

void FreeContext(BoardContext* c) {
    if (c->channel) {
        for (int i = c->created - 1; i >= 0; --i) Send(c, board::kDestroyObject, {c->handles[i]});
        if (c->created) WaitForBoard(c);
        NvCloseChannel(c->channel);
    }
    if (c->notifier) GlobalFree(const_cast<std::uint8_t*>(c->notifier));
    if (c->contextName) GlobalFree(c->contextName);
    if (c->windowName) GlobalFree(c->windowName);
    delete c;
}

int DisplayBits(HDC hdc, HWND window) {
    HDC dc = hdc ? hdc : GetDC(window);
    if (!dc) return 0;
    const int bits = GetDeviceCaps(dc, BITSPIXEL) * GetDeviceCaps(dc, PLANES);
    if (!hdc) ReleaseDC(window, dc);
    return bits;
}

BoardContext* CreateBoardContext(HDC hdc, HWND window) {
    auto* c = new (std::nothrow) BoardContext;
    if (!c) return nullptr;
    c->window = window;
    c->channel = NvOpenChannel(0);
    if (!c->channel) {
        FreeContext(c);
        return nullptr;
    }
    c->cachedFree = c->channel->sub[0].freeBytes;
    for (int i = 1; i <= kHandleCount; ++i) c->handles[i - 1] = 4095u + static_cast<std::uint32_t>(i) + handleCounter++;

    c->notifier = static_cast<std::uint8_t*>(GlobalAlloc(GPTR, 16));
    c->contextName = static_cast<char*>(GlobalAlloc(GPTR, kNameBlockBytes));
    c->windowName = static_cast<char*>(GlobalAlloc(GPTR, kNameBlockBytes));
    if (!c->notifier || !c->contextName || !c->windowName) {
        FreeContext(c);
        return nullptr;
    }
    std::snprintf(c->contextName, kNameBlockBytes, "CON:");
    // Window handles carry 32 significant bits on every Windows.
    std::snprintf(c->windowName, kNameBlockBytes, "WND%d:",
                  static_cast<int>(static_cast<std::int32_t>(reinterpret_cast<std::intptr_t>(window))));
    const std::uint32_t owner = NvOwnerWord();
    const auto address = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(c->notifier));
    Send(c, board::kCreateObject, {c->handles[kNotifierObject], board::kClassNotifier});
    Send(c, board::kBindNotifier,
         {c->handles[kNotifierObject], static_cast<std::uint32_t>(address), static_cast<std::uint32_t>(address >> 32)});
    SendName(c, kContextName, board::kClassContextName, owner, c->contextName);
    SendName(c, kWindowName, board::kClassWindowName, owner, c->windowName);
    Send(c, board::kCreateObject, {c->handles[kSurface], board::kClassSurface});
    Send(c, board::kBindObject, {c->handles[kSurface], c->handles[kWindowName]});
    Send(c, board::kCreateObject, {c->handles[kQuadPatch], board::kClassQuadPatch});
    Send(c, board::kBindObject, {c->handles[kQuadPatch], c->handles[kSurface]});
    c->created = kObjectsCreated;

    ReadClientSize(c);
    if (DisplayBits(hdc, window) < 16) {
        FreeContext(c);
        return nullptr;
    }
    c->buffer = 1;
    c->active = true;
    Send(c, board::kClip, {static_cast<std::uint32_t>(c->width16 / 16), static_cast<std::uint32_t>(c->height16 / 16)});
    Send(c, board::kSetBuffer, {static_cast<std::uint32_t>(c->buffer)});
    WaitForBoard(c);
    return c;
}

Transform ViewTimesSegment(const GaViewBlock& view, const Segment* segment) {
    if (!segment) return view.viewTransform;
    Transform t;
    MultiplyTransforms(view.viewTransform, segment->modelTransform, &t);
    return t;
}

void DrawRecord(BoardContext* c, const GaViewBlock& view, const BoardPatchRecord& record) {
    if (!patchEvaluator || !record.patch) return;
    const float* evaluation = patchEvaluator(record.patch);
    if (!evaluation) return;
    const BoardScreen screen = MakeBoardScreen(view, c->width16, c->height16);
    BoardPatchPacket packet;
    if (!BuildBoardPatchPacket(evaluation, ViewTimesSegment(view, record.segment), screen, c->light, colourFormat,
                               record.color, &packet))
        return;
    std::uint32_t payload[board::kPatchPayloadWords];
    payload[0] = packet.format;
    PackBoardPatch(packet, payload + 1);
    Send(c, board::kPatch, payload, board::kPatchPayloadWords);
}

// --- Table entries ------------------------------------------------------------------------

std::int32_t GA_CALL BoardInit() { return 1; }

void GA_CALL BoardShutdown() {}

GaContext GA_CALL BoardCreateContext(void* hdc, void* hwnd, std::int32_t detail) {
    colourFormat = BoardColourFormat(detail);
    return CreateBoardContext(static_cast<HDC>(hdc), static_cast<HWND>(hwnd));
}

void GA_CALL BoardDeleteContext(GaContext context) {
    if (context) FreeContext(static_cast<BoardContext*>(context));
}

void GA_CALL BoardEndFrame(std::uint32_t toolMode, GaViewBlock* view, const Choreography*,
                           const BoardPatchRecord* list, std::int32_t count, GaPatchEvaluator evaluate) {
    if (!list) return;
    patchEvaluator = evaluate;
    if (!view || !view->context) return;
    auto* c = static_cast<BoardContext*>(view->context);
    if (count < 0) count = 0;
    // The program's list is read-only here: sort an order of it, with keys of our own.
    std::vector<float> keys;
    std::vector<std::int32_t> order;
    try {
        keys.resize(static_cast<std::size_t>(count));
        order.resize(static_cast<std::size_t>(count));
    } catch (const std::bad_alloc&) {
        return;  // no memory for the order: the frame keeps what the board shows
    } catch (const std::length_error&) {
        return;  // the same: more than a vector holds (the 32-bit program's stop at 2 GB)
    }
    for (std::int32_t i = 0; i < count; ++i) {
        keys[i] = list[i].depth;
        const Patch* patch = list[i].patch;
        if (toolMode == 25 && patch && patch->extra) {
            Vec3 centre;
            std::memcpy(&centre.x, static_cast<const BoardPatchSummary*>(patch->extra)->centre, sizeof(float) * 3);
            TransformPoint(ViewTimesSegment(*view, list[i].segment), &centre);
            keys[i] = centre.z;
        }
        order[i] = i;
    }
    if (toolMode != 14 && toolMode != 26) BoardDepthOrder(keys.data(), count, order.data());

    Send(c, board::kBegin, {static_cast<std::uint32_t>(c->width16 / 16), static_cast<std::uint32_t>(c->height16 / 16)});
    for (std::int32_t i = 0; i < count; ++i) DrawRecord(c, *view, list[order[i]]);
    c->buffer ^= 1;
    Send(c, board::kEnd, {static_cast<std::uint32_t>(c->buffer)});
    WaitForBoard(c);
}

void GA_CALL BoardSetViewport(void*, GaContext context, std::int32_t, std::int32_t, std::int32_t width,
                              std::int32_t height) {
    if (!context) return;
    auto* c = static_cast<BoardContext*>(context);
    c->width16 = width * 16;
    c->height16 = height * 16;
}

std::int16_t GA_CALL BoardGetDriverType() { return GA_TYPE_BOARD; }
std::uint32_t GA_CALL BoardGetCapabilities() { return GA_CAN_UNUSED | GA_CAN_PATCHES; }
std::int32_t GA_CALL BoardGetVersion() { return kGaVersion; }

}  // namespace

extern "C" {
__declspec(dllexport) GaFunctionTable gafunctiontable;
}

BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        // The twelve entries the board does not serve stay null.
        GaFunctionTable t{};
        t.init = BoardInit;
        t.shutdown = BoardShutdown;
        t.createContext = BoardCreateContext;
        t.deleteContext = BoardDeleteContext;
        t.endFrame = BoardEndFrame;
        t.setViewport = BoardSetViewport;
        t.getDriverType = BoardGetDriverType;
        t.getCapabilities = BoardGetCapabilities;
        t.getVersion = BoardGetVersion;
        gafunctiontable = t;
    }
    return TRUE;
}
