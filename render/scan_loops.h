// Image scan loops of the ray tracer: walk the render rectangle from its high row down,
// take one or more samples per pixel, composite the background behind what the samples
// leave uncovered, draw each pixel and write the rows of the 32-bit colour, shadow and
// depth Targa images. ScanPlain takes one sample a pixel; ScanAnim a 3 x 3 grid whose
// in-between samples are traced only where corners differ; ScanStill refines a pixel
// recursively where it differs from its neighbours; ScanRefine previews coarse to fine.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "foundation/math/vec3.h"
#include "foundation/util/pool_faults.h"

struct Image;

// The camera side: traces the ray of sample (x, y) (fractional between pixels). Returns
// the depth (1e8 for nothing), or -1 when memory ran out.
class PixelTracer {
public:
    virtual ~PixelTracer() = default;
    virtual float TracePixel(float x, float y, Vec3* colour, Vec3* shadowRatio, float* transmission) = 0;
    // A tracer of the same frame for another thread: its own ray context and scratch, the
    // scene shared and only read. Null when this tracer cannot be shared out: the frame is
    // then traced on one thread.
    virtual std::unique_ptr<PixelTracer> ForThread() { return nullptr; }
};

// Where finished pixels go on screen, and the stop poll.
class RenderSink {
public:
    virtual ~RenderSink() = default;
    virtual void PutRenderPixel(const Vec3& colour255, int x, int y) { (void)colour255, (void)x, (void)y; }
    // A finished row of count pixels from (x, y) to the right, as a frame traced by several
    // threads shows it: PutRenderPixel for each, left to right, unless the sink takes the
    // row at once (one call a row rather than a pixel).
    virtual void PutRenderRow(const Vec3* colours255, int x, int y, int count) {
        for (int i = 0; i < count; ++i) PutRenderPixel(colours255[i], x + i, y);
    }
    virtual void FillRenderBlock(const Vec3& colour255, int x, int y, int size) {
        (void)colour255, (void)x, (void)y, (void)size;
    }
    // Nonzero stops the render (Escape).
    virtual int PollAbort() { return 0; }
    virtual void ShowRenderProgress(int done, int total) { (void)done, (void)total; }
};

enum : std::uint8_t { kOutputShadow = 0x02, kOutputDepth = 0x04 };

struct ScanSetup {
    std::int16_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // inclusive rectangle
    Vec3 background;                              // 0..1
    const Image* backdrop = nullptr;              // rotoscope picture, or null
    std::int16_t backdropLeft = 0, backdropTop = 0, backdropWidth = 0, backdropHeight = 0;
    std::uint32_t renderFlags = 0;                         // 0x10 shadows
    std::uint8_t outputBits = 0;                           // 0x02 shadow image, 0x04 depth image
    int colourFile = -1, shadowFile = -1, depthFile = -1;  // Targa handles (-1: none)
    int frame = 0;  // recorded with each finished row in the colour file's header
    // Threads that trace the frame's rows (1: the calling thread alone). With more, the
    // calling thread writes the finished rows in order, shows them and polls for Escape
    // while the others trace; the files and the sink get the same bytes and calls.
    int threads = 1;
    PixelTracer* tracer = nullptr;
    RenderSink* sink = nullptr;

    int Width() const { return x1 - x0 + 1; }
    int Height() const { return y1 - y0 + 1; }
    bool ShadowImage() const { return (renderFlags & 0x10) && (outputBits & kOutputShadow); }
    bool DepthImage() const { return (outputBits & kOutputDepth) != 0; }
};

// Records in bytes 5 to 10 of a Targa file's header how far a frame got: the low 16 bits
// of the second value at byte 5, of the first at byte 7 and of the third at byte 9, all
// little-endian. 1 on success or for the handle -1, 0 when a write failed.
int WriteRenderProgress(int handle, const std::uint32_t record[3]);

// Result codes: 0 done, 107 out of memory, 108 a row could not be written, 110 stopped, 802
// the system refused the loop's rows (its row buffers) memory.
// Each loop holds the input (TraceInputHold) while it runs: its polls answer Escape and
// stop for other input, but dispatch none, so nothing the frame reads changes before the
// loop has returned and its threads have been joined. The threads end before the loop
// leaves, whichever way it leaves: memory refused to the calling thread (std::bad_alloc of a
// row shown or written, a progress text) answers 802 and the pools' OutOfMemory goes on to
// the caller's recovery point, each once every thread has stopped.
// With several threads a frame that runs out of memory is traced again on one thread,
// where the scratch memory can be released between two rays.
int ScanPlain(const ScanSetup& setup);
int ScanAnim(const ScanSetup& setup);
int ScanStill(const ScanSetup& setup);
// Draws into the sink only; works on a copy of the rectangle widened to multiples of 4
// and draws nothing outside the original rectangle.
int ScanRefine(const ScanSetup& setup);

// The threads a frame is traced with by default: the machine's cores (at least 1).
int DefaultRenderThreads();
// The most threads a setting may ask for.
constexpr short kMaxRenderThreads = 256;
// Runs work(0) .. work(n - 1) at once, the last on the calling thread and the others on the
// threads the ray tracer keeps between frames; returns when all have finished. Asked for
// while they are at other work (by that work, on whichever thread it runs, or by a poll of a
// frame they trace), the work runs one piece after the other on the asking thread, and a
// frame is traced there alone; so no work may wait for another of the same call. Work on the calling thread that
// throws leaves through here only once the other threads have finished theirs.
void RunOnRenderThreads(int n, const std::function<void(int)>& work);
// For the tests: called on the calling thread of RunOnRenderThreads once the render threads
// took their share of the work and before it begins its own, with how many took one (0: the
// work is all its own). A test orders there what the threads meet (testing/escape_meets_refusal.h:
// an Escape its poll takes just as another thread is refused memory); none is set in the program.
using CallersShareHook = void (*)(int threadsAtWork);
void SetCallersShareHookForTests(CallersShareHook hook);
// The render threads still at work on the job in hand (the calling thread's own share not
// counted); 0 when none is in hand.
int RenderThreadsAtWork();
// A thread the system will not start leaves the work to fewer: RunOnRenderThreads does what
// no thread took on the calling thread, and a frame is traced by the threads there are, or
// by the calling thread alone. For the tests, the threads a job asks for can be refused on
// purpose (counted from 1 over every job, as pool requests are; a refused one and the rest
// of its job go without), as the system refuses one it cannot start.
void SetTraceThreadFaults(PoolFaultMode mode, long long n = 0, unsigned seed = 0);
// Threads refused on purpose since the last SetTraceThreadFaults.
long long TraceThreadsRefusedOnPurpose();

// The composite of a sample over the background: colour in 0..255 and the alpha byte.
void CompositeOverBackground(const ScanSetup& setup, int x, int y, float transmission, Vec3* colour255,
                             float* alpha);
