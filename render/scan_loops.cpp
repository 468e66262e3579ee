#include "render/scan_loops.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include "foundation/util/memory_pool.h"
#include "foundation/util/pool_faults.h"
#include "imaging/abort_poll.h"
#include "imaging/image.h"
#include "imaging/targa.h"
#include "render/render_errors.h"
#include "render/render_object.h"
#include "render/render_scene.h"
#include "render/shading.h"

namespace {

constexpr int kDone = 0, kNoMemory = 107, kWriteFailed = 108, kStopped = 110;
// The renderer's row buffers refused by the system (std::bad_alloc of a row, a sample row or
// the refining plan): the frame ends as memory running out, never as an exception through
// the window that asked for it.
constexpr int kNoRowMemory = kRenderRowMemory;
constexpr float kNoSample = -1.0f;

// Escape is polled on every third pixel; the count runs on across rows.
struct AbortPoll {
    int counter = 0;
    bool Stop(RenderSink* sink) {
        if (counter == 2) {
            counter = 0;
            return sink && sink->PollAbort();
        }
        ++counter;
        return false;
    }
};

void PutDepth(std::uint8_t* at, float d) {
    std::uint32_t u;
    std::memcpy(&u, &d, 4);
    for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>(u >> (8 * i));
}

std::uint8_t RatioByte(float r) {
    return static_cast<std::uint8_t>(static_cast<int>(std::clamp(r, 0.0f, 1.0f) * 255) & ~1);
}

// A row's bytes of each picture the frame writes: a picture the frame does not write has
// none (the rows of a frame on many threads are many, and each new page costs).
struct Rows {
    std::vector<std::uint8_t> colour, shadow, depth;
    explicit Rows(const ScanSetup& s)
        : colour(s.Width() * 4), shadow(s.ShadowImage() ? s.Width() * 4 : 0), depth(s.DepthImage() ? s.Width() * 4 : 0) {}
};

int WriteRows(const ScanSetup& s, Rows& rows, int r) {
    int w = s.Width();
    if (!TgaWriteRowAt(s.colourFile, rows.colour.data(), r, w, 32)) return kWriteFailed;
    if (s.DepthImage() && !TgaWriteRowAt(s.depthFile, rows.depth.data(), r, w, 32)) return kWriteFailed;
    if (s.ShadowImage() && !TgaWriteRowAt(s.shadowFile, rows.shadow.data(), r, w, 32)) return kWriteFailed;
    const std::uint32_t progress[3] = {static_cast<std::uint32_t>(s.y1 - r), static_cast<std::uint32_t>(s.frame), 0};
    if (!WriteRenderProgress(s.colourFile, progress)) return kWriteFailed;
    if (s.sink) s.sink->ShowRenderProgress(r + 1, s.Height());
    return kDone;
}

}  // namespace

int WriteRenderProgress(int handle, const std::uint32_t record[3]) {
    if (handle == -1) return 1;
    // The three values lie side by side: one write of six bytes, as every write seeks and
    // flushes the file (system calls on every row, dear under Wine).
    const int order[3] = {1, 0, 2};
    std::uint8_t bytes[6];
    for (int i = 0; i < 3; ++i) {
        bytes[2 * i] = static_cast<std::uint8_t>(record[order[i]]);
        bytes[2 * i + 1] = static_cast<std::uint8_t>(record[order[i]] >> 8);
    }
    return TgaWriteBytesAt(handle, 5, bytes, 6) ? 1 : 0;
}

namespace {

void FinishFiles(const ScanSetup& s) {
    int w = s.Width(), h = s.Height();
    TgaSeekRow(s.colourFile, w, h, 32);
    if (s.DepthImage()) TgaSeekRow(s.depthFile, w, h, 32);
    if (s.ShadowImage()) TgaSeekRow(s.shadowFile, w, h, 32);
}

// Colours brighter than white are clamped at 255: a byte must never wrap round.
void PutColour(std::uint8_t* px, const Vec3& c, float alpha) {
    for (int k = 0; k < 3; ++k) px[k] = static_cast<std::uint8_t>(std::clamp(c[k], 0.0f, 255.0f));
    px[3] = static_cast<std::uint8_t>(std::clamp(alpha, 0.0f, 255.0f));
}

// Picture colour behind pixel (x, y), or the background colour; 0..1.
Vec3 BackdropColour(const ScanSetup& s, int x, int y) {
    const Image& img = *s.backdrop;
    if (s.backdropWidth > 0 && s.backdropHeight > 0) {
        int col = static_cast<int>(static_cast<float>(x - s.backdropLeft) / s.backdropWidth * img.width);
        int row = static_cast<int>(static_cast<float>(-y - s.backdropTop) / s.backdropHeight * img.height);
        Vec3 c;
        float a;
        if (SampleImageMapFiltered(img, col, row, &c, &a, 0.0f)) return c;
    }
    return s.background;
}

struct Sample {
    Vec3 colour, ratio;
    float coverage = 0, depth = 0;
};

}  // namespace

void CompositeOverBackground(const ScanSetup& s, int x, int y, float t, Vec3* colour, float* alpha) {
    if (t == 0) {
        *alpha = 255;
        return;
    }
    Vec3 b;
    if (s.backdrop) {
        b = BackdropColour(s, x, y) * 255.0f;
        *alpha = 255;
    } else {
        b = s.background * 255.0f;
        *alpha = (1 - t) * 255;
    }
    for (int k = 0; k < 3; ++k) (*colour)[k] = std::min((*colour)[k] + t * b[k], 255.0f);
}

namespace {

// One sample of pixel (x, y) composited over the background: colour 0..255, its alpha,
// the shadow ratio; the depth, or kNoSample when memory ran out.
float SampleComposited(const ScanSetup& s, PixelTracer* tracer, int x, int y, Vec3* colour, Vec3* ratio,
                       float* alpha) {
    *ratio = Vec3(1, 1, 1);
    float t = 1;
    float d = tracer->TracePixel(static_cast<float>(x), static_cast<float>(y), colour, ratio, &t);
    if (d == kNoSample) return d;
    *colour = *colour * 255.0f;
    CompositeOverBackground(s, x, y, t, colour, alpha);
    return d;
}

// Pixel (x, y), column i of its row, as ScanPlain makes it: into the row's bytes, with the
// colour the sink shows in *shown. kDone or kNoMemory.
int PlainPixel(const ScanSetup& s, PixelTracer* tracer, int x, int y, int i, Rows& rows, Vec3* shown) {
    Vec3 colour, ratio;
    float alpha;
    float d = SampleComposited(s, tracer, x, y, &colour, &ratio, &alpha);
    if (d == kNoSample) return kNoMemory;
    PutColour(&rows.colour[i * 4], colour, alpha);
    if (s.DepthImage()) PutDepth(&rows.depth[i * 4], d);
    if (s.ShadowImage()) {
        std::uint8_t* px = &rows.shadow[i * 4];
        for (int k = 0; k < 3; ++k) px[k] = RatioByte(ratio[k]);
        if (!(ratio == Vec3(1, 1, 1))) px[1] |= 1;
    }
    *shown = colour;
    return kDone;
}

// The part of a row done when the frame ends. A stop's answer stands even where showing that
// part is refused memory (of either kind): the poll took the Escape off the queue, and "Low
// Memory" in its place would leave the Escape unanswered.
void ShowPartRow(const ScanSetup& s, const std::vector<Vec3>& shown, int y, int count, int e) {
    if (!s.sink || count <= 0) return;
    if (e != kStopped) {
        s.sink->PutRenderRow(shown.data(), s.x0, y, count);
        return;
    }
    try {
        s.sink->PutRenderRow(shown.data(), s.x0, y, count);
    } catch (...) {
        if (RefusalBeingHandled() == MemoryRefusal::kNone) throw;
    }
}

enum class ScanKind { kPlain, kAnim, kStill };
constexpr int kTraceAlone = -1;  // ScanParallel: the calling thread traces the frame alone
int ScanParallel(const ScanSetup& s, ScanKind kind);

int PlainScan(const ScanSetup& s) {
    int w = s.Width();
    if (w <= 0 || s.Height() <= 0 || !s.tracer) return kDone;
    // The frame reads the scene throughout: the polls let no input through until it ends.
    const TraceInputHold hold;
    if (int e = ScanParallel(s, ScanKind::kPlain); e != kTraceAlone) return e;
    Rows rows(s);
    // A row goes to the sink when it is done (one call a row, as the threads' rows go), or
    // as far as it got when the render stops.
    std::vector<Vec3> shown(w);
    AbortPoll poll;
    int r = 0;
    for (int y = s.y1; y >= s.y0; --y, ++r) {
        for (int x = s.x0, i = 0; x <= s.x1; ++x, ++i) {
            int e = poll.Stop(s.sink) ? kStopped : PlainPixel(s, s.tracer, x, y, i, rows, &shown[i]);
            if (e) {
                ShowPartRow(s, shown, y, i, e);
                return e;
            }
        }
        if (s.sink) s.sink->PutRenderRow(shown.data(), s.x0, y, w);
        if (int e = WriteRows(s, rows, r)) return e;
    }
    FinishFiles(s);
    return kDone;
}

// The refining preview works on its rectangle widened to multiples of 4 and traces it in
// five passes, coarse to fine; each pass takes every second or fourth row, and a row's
// samples draw blocks that reach right and down from them. No sample depends on another,
// so the rows of all passes can be traced in any order and shown in theirs.
struct RefinePass {
    int row, column, step, shift, size;
};

struct RefineRow {
    int pass, y, shift, rowsDone;
};

struct RefinePlan {
    int y0, x1, h;
    RefinePass passes[5];
    std::vector<RefineRow> rows;  // in the order they are shown

    explicit RefinePlan(const ScanSetup& s) {
        // A local copy: the caller's rectangle is left as it was.
        const int x0 = s.x0;
        y0 = s.y0;
        x1 = s.x1;
        int y1 = s.y1;
        if (int m = (x1 - x0 + 1) % 4) x1 = x1 - m + 4;
        if (int m = (y1 - y0 + 1) % 4) y1 = y1 - m + 4;
        h = y1 - y0 + 1;
        const RefinePass all[5] = {{y1, x0, 4, 0, 4},
                                   {y1, x0, 2, 2, 2},
                                   {y1 + 1, x0 + 1, 2, 0, 1},
                                   {y1, x0 + 1, 2, 0, 1},
                                   {y1 + 1, x0, 2, 0, 1}};
        std::copy(std::begin(all), std::end(all), passes);
        for (int p = 0; p < 5; ++p) {
            int shift = 0, rowsDone = 0;
            for (int y = passes[p].row; y >= y0; y -= passes[p].step, ++rowsDone) {
                shift = shift == 0 ? passes[p].shift : 0;
                rows.push_back({p, y, shift, rowsDone});
            }
        }
    }

    // Calls sample(x, y, bx0, bx1, by0, by1) for each sample of the row whose block, clipped
    // to the rectangle, is not empty, in order; a nonzero answer ends the row and is returned.
    template <class Sample>
    int ForSamples(const ScanSetup& s, const RefineRow& row, Sample&& sample) const {
        const RefinePass& pass = passes[row.pass];
        const int y = row.y;
        for (int x = pass.column + row.shift; x < x1; x += pass.step + row.shift) {
            int bx0 = std::max(x, static_cast<int>(s.x0)), bx1 = std::min(x + pass.size - 1, static_cast<int>(s.x1));
            int by1 = std::min(y, static_cast<int>(s.y1)), by0 = std::max(y - pass.size + 1, static_cast<int>(s.y0));
            if (bx0 > bx1 || by0 > by1) continue;
            if (int e = sample(x, y, bx0, bx1, by0, by1)) return e;
        }
        return 0;
    }

    void ShowBlock(const ScanSetup& s, const RefineRow& row, const Vec3& colour, int x, int y, int bx0, int bx1,
                   int by0, int by1) const {
        if (passes[row.pass].size == 1) {
            s.sink->PutRenderPixel(colour, x, y);
        } else {
            for (int by = by1; by >= by0; --by)
                for (int bx = bx0; bx <= bx1; ++bx) s.sink->PutRenderPixel(colour, bx, by);
        }
    }

    void ShowProgress(const ScanSetup& s, const RefineRow& row) const {
        const int step = passes[row.pass].step;
        s.sink->ShowRenderProgress(
            static_cast<int>((static_cast<float>(step * (row.rowsDone + 1)) / h * 0.2f + row.pass * 0.2f) * h), h);
    }
};

int ScanRefineParallel(const ScanSetup& s, const RefinePlan& plan);

int RefineScan(const ScanSetup& s) {
    if (s.Width() <= 0 || s.Height() <= 0 || !s.tracer) return kDone;
    const TraceInputHold hold;  // as ScanPlain's
    const RefinePlan plan(s);
    if (int e = ScanRefineParallel(s, plan); e != kTraceAlone) return e;
    AbortPoll poll;
    for (const RefineRow& row : plan.rows) {
        int e = plan.ForSamples(s, row, [&](int x, int y, int bx0, int bx1, int by0, int by1) {
            if (poll.Stop(s.sink)) return kStopped;
            Vec3 colour, ratio;
            float alpha;
            if (SampleComposited(s, s.tracer, x, y, &colour, &ratio, &alpha) == kNoSample) return kNoMemory;
            if (s.sink) plan.ShowBlock(s, row, colour, x, y, bx0, bx1, by0, by1);
            return kDone;
        });
        if (e) return e;
        if (s.sink) plan.ShowProgress(s, row);
    }
    return kDone;
}

bool Differ(const Sample& a, const Sample& b) {
    const float k = 8.0f / 255.0f;
    for (int i = 0; i < 3; ++i)
        if (std::fabs(a.colour[i] - b.colour[i]) >= k) return true;
    return std::fabs(a.coverage - b.coverage) >= k;
}

Sample Mean(const Sample& a, const Sample& b) {
    Sample m;
    m.colour = (a.colour + b.colour) * 0.5f;
    m.ratio = (a.ratio + b.ratio) * 0.5f;
    m.coverage = (a.coverage + b.coverage) * 0.5f;
    m.depth = (a.depth + b.depth) * 0.5f;
    return m;
}

// Pixel (x, y), column j (from 1) of its row, as ScanAnim makes it, into the row's bytes,
// with the colour the sink shows in *shown: cur and curMid hold the row's corners and lower
// midpoints by column, prev and prevMid the row above's (in the first row, copies of its
// own), leftMid the right midpoint of the pixel to the left. waitAbove(j) returns once the
// row above has its first j columns, or false when the frame stops. kDone, kNoMemory or
// kStopped.
template <class WaitAbove>
int AnimPixel(const ScanSetup& s, PixelTracer* tracer, int x, int y, int j, Sample* cur, Sample* curMid,
              Sample* prev, Sample* prevMid, Sample& leftMid, Rows& rows, Vec3* shown, WaitAbove&& waitAbove) {
    bool failed = false;
    auto trace = [&](float tx, float ty) {
        Sample smp;
        smp.ratio = Vec3(1, 1, 1);
        float t = 1;
        float d = tracer->TracePixel(tx, ty, &smp.colour, &smp.ratio, &t);
        if (d == kNoSample) failed = true;
        smp.coverage = 1 - t;
        smp.depth = d;
        return smp;
    };
    bool firstRow = y == s.y1, firstColumn = x == s.x0;
    Sample c = trace(static_cast<float>(x), static_cast<float>(y));
    if (failed) return kNoMemory;
    cur[j] = c;
    if (firstColumn) {
        cur[0] = c;
        if (firstRow) prev[0] = c;
        leftMid = c;
    }
    if (firstRow) {
        prev[j] = c;
        prevMid[j] = c;
    }
    // Lower edge midpoint between (x, y) and (x - 1, y).
    Sample lower;
    if (firstColumn)
        lower = c;
    else
        lower = Differ(cur[j], cur[j - 1]) ? trace(x - 0.5f, static_cast<float>(y)) : Mean(cur[j], cur[j - 1]);
    curMid[j] = lower;
    if (!firstRow && !waitAbove(j)) return kStopped;
    // Right edge midpoint between (x, y) and (x, y + 1).
    Sample right;
    if (firstRow)
        right = c;
    else
        right = Differ(cur[j], prev[j]) ? trace(static_cast<float>(x), y + 0.5f) : Mean(cur[j], prev[j]);
    // Centre between (x, y) and (x - 1, y + 1).
    Sample centre;
    bool agree = !Differ(cur[j], prev[j - 1]);
    if ((firstRow && firstColumn) || ((firstRow || firstColumn) && agree))
        centre = c;
    else
        centre = agree ? Mean(cur[j], prev[j - 1]) : trace(x - 0.5f, y + 0.5f);
    if (failed) return kNoMemory;
    const Sample* others[8] = {&cur[j], &cur[j - 1], &prev[j], &prev[j - 1], &lower, &prevMid[j], &leftMid, &centre};
    Sample px;
    px.colour = right.colour * 3;
    px.ratio = right.ratio * 3;
    px.coverage = right.coverage * 3;
    px.depth = right.depth * 3;
    for (const Sample* o : others) {
        px.colour += o->colour;
        px.ratio += o->ratio;
        px.coverage += o->coverage;
        px.depth += o->depth;
    }
    const float k = 1.0f / 11;
    Vec3 colour = px.colour * (k * 255.0f);
    float alphaByte = static_cast<float>(static_cast<int>(px.coverage * k * 255));
    if (alphaByte != 255) {
        Vec3 bg = s.background;
        if (s.backdrop) {
            bg = BackdropColour(s, x, y);
        }
        for (int i = 0; i < 3; ++i) colour[i] = std::min(colour[i] + (255 - alphaByte) * bg[i], 255.0f);
        if (s.backdrop) alphaByte = 255;
    }
    PutColour(&rows.colour[(j - 1) * 4], colour, alphaByte);
    if (s.DepthImage()) PutDepth(&rows.depth[(j - 1) * 4], px.depth * k);
    if (s.ShadowImage())
        for (int i = 0; i < 3; ++i)
            rows.shadow[(j - 1) * 4 + i] = static_cast<std::uint8_t>(std::clamp(px.ratio[i] * k, 0.0f, 1.0f) * 255);
    *shown = colour;
    leftMid = right;
    return kDone;
}

int AnimScan(const ScanSetup& s) {
    int w = s.Width();
    if (w <= 0 || s.Height() <= 0 || !s.tracer) return kDone;
    const TraceInputHold hold;  // as ScanPlain's
    if (int e = ScanParallel(s, ScanKind::kAnim); e != kTraceAlone) return e;
    Rows rows(s);
    // Column j holds the corner at x0 - 1 + j and the lower edge midpoint left of it.
    std::vector<Sample> cur(w + 1), prev(w + 1), curMid(w + 1), prevMid(w + 1);
    AbortPoll poll;
    auto above = [](int) { return true; };  // one thread: the row above is finished
    int r = 0;
    for (int y = s.y1; y >= s.y0; --y, ++r) {
        Sample leftMid;
        for (int x = s.x0, j = 1; x <= s.x1; ++x, ++j) {
            if (poll.Stop(s.sink)) return kStopped;
            Vec3 shown;
            if (int e = AnimPixel(s, s.tracer, x, y, j, cur.data(), curMid.data(), prev.data(), prevMid.data(),
                                  leftMid, rows, &shown, above))
                return e;
            if (s.sink) s.sink->PutRenderPixel(shown, x, y);
        }
        if (int e = WriteRows(s, rows, r)) return e;
        std::swap(cur, prev);
        std::swap(curMid, prevMid);
    }
    FinishFiles(s);
    return kDone;
}

struct SubsampleSums {
    int count = 0, hits = 0;
    float transmission = 0;
    Vec3 colour;
    float depth = 0;
    Vec3 missRatio, refineRatio, hitRatio;
};

// Four samples around (cx, cy) at distance size, refined once more where they differ.
int RefineSubsamples(PixelTracer* tracer, SubsampleSums* sums, float cx, float cy, float size) {
    const float dx[4] = {-size, size, -size, size}, dy[4] = {-size, -size, size, size};
    for (int k = 0; k < 4; ++k) {
        Vec3 colour, ratio(1, 1, 1);
        float t = 1;
        float x = cx + dx[k], y = cy + dy[k];
        float d = tracer->TracePixel(x, y, &colour, &ratio, &t);
        if (d == kNoSample) return kNoMemory;
        ++sums->count;
        sums->transmission += t;
        bool miss = d >= kFarDistance;
        if (!miss) {
            sums->colour += colour;
            ++sums->hits;
            sums->depth += d;
        }
        sums->refineRatio += ratio;
        (miss ? sums->missRatio : sums->hitRatio) += ratio;
        if (size == 0.125f) continue;
        bool refine = miss;
        if (!refine && sums->hits) {
            Vec3 mean = sums->colour * (1.0f / sums->hits);
            for (int i = 0; i < 3; ++i) refine = refine || std::fabs(colour[i] - mean[i]) > 0.03125f;
        }
        if (refine)
            if (int e = RefineSubsamples(tracer, sums, x, y, size / 2)) return e;
    }
    return kDone;
}

bool Unshadowed(const Vec3& sum, int n) {
    return n == 0 || sum == Vec3(static_cast<float>(n), static_cast<float>(n), static_cast<float>(n));
}

// Pixel (x, y), column i of its row, as ScanStill makes it, into the row's bytes, with the
// colour the sink shows in *shown: a pixel is refined where it differs from its left
// neighbour (in the row's own bytes) or the one above (above: the row above's colour bytes;
// null for the first row). waitAbove(i + 1) returns once the row above has its first i + 1
// pixels, or false when the frame stops. kDone, kNoMemory or kStopped.
template <class WaitAbove>
int StillPixel(const ScanSetup& s, PixelTracer* tracer, int x, int y, int i, const std::uint8_t* above, Rows& rows,
               Vec3* shown, WaitAbove&& waitAbove) {
    SubsampleSums sums;
    sums.count = 1;
    Vec3 colour, ratio(1, 1, 1);
    float t = 1;
    float d = tracer->TracePixel(static_cast<float>(x), static_cast<float>(y), &colour, &ratio, &t);
    if (d == kNoSample) return kNoMemory;
    sums.transmission = t;
    bool miss = d >= kFarDistance;
    if (!miss) {
        sums.colour = colour;
        sums.depth = d;
        sums.hits = 1;
    }
    (miss ? sums.missRatio : sums.hitRatio) = ratio;
    bool refine = false;
    if (x != s.x0 && y != s.y1) {
        if (!waitAbove(i + 1)) return kStopped;
        const std::uint8_t* neighbours[2] = {&above[i * 4], &rows.colour[(i - 1) * 4]};
        for (const std::uint8_t* n : neighbours) {
            bool neighbourMiss = n[3] == 0;
            if (neighbourMiss != miss) refine = true;
            if (!miss)
                for (int k = 0; k < 3; ++k)
                    if (std::abs(n[k] - static_cast<int>(colour[k] * 255)) >= 8) refine = true;
        }
    }
    if (refine)
        if (int e = RefineSubsamples(tracer, &sums, x - 0.5f, y + 0.5f, 0.25f)) return e;
    float tt = sums.transmission / sums.count;
    Vec3 c;
    float depth = 0;
    if (sums.hits) {
        c = sums.colour * (1.0f / sums.hits);
        depth = sums.depth / sums.hits;
    }
    c = c * 255.0f;
    float alpha;
    CompositeOverBackground(s, x, y, tt, &c, &alpha);
    PutColour(&rows.colour[i * 4], c, alpha);
    if (s.DepthImage()) PutDepth(&rows.depth[i * 4], depth);
    if (s.ShadowImage()) {
        int n = sums.count, hits = sums.hits, misses = n - hits;
        Vec3 out;
        int mark = 2;  // 0: A (byte 2), 1: B (byte 0), 2: C (byte 1)
        bool hitShadowed = !Unshadowed(sums.hitRatio, hits), missShadowed = !Unshadowed(sums.missRatio, misses);
        if (n == 1) {
            // An unrefined pixel shows its one sample's ratio.
            out = ratio;
        } else if (hits && misses && hitShadowed && !missShadowed) {
            out = sums.hitRatio * (1.0f / hits);
            mark = 0;
        } else if (hits && misses && missShadowed && !hitShadowed) {
            out = sums.missRatio * (1.0f / misses);
            mark = 1;
        } else {
            out = sums.refineRatio * (1.0f / n);
        }
        std::uint8_t* px = &rows.shadow[i * 4];
        for (int k = 0; k < 3; ++k) px[k] = RatioByte(out[k]);
        if (mark == 0) px[2] |= 1;
        if (mark == 1) px[0] |= 1;
        if (mark == 2 && !(out == Vec3(1, 1, 1))) px[1] |= 1;
        if (n == 1 && hits) px[2] |= 1;
    }
    *shown = c;
    return kDone;
}

int StillScan(const ScanSetup& s) {
    int w = s.Width();
    if (w <= 0 || s.Height() <= 0 || !s.tracer) return kDone;
    const TraceInputHold hold;  // as ScanPlain's
    if (int e = ScanParallel(s, ScanKind::kStill); e != kTraceAlone) return e;
    Rows rows(s);
    std::vector<std::uint8_t> above(w * 4);
    AbortPoll poll;
    auto aboveDone = [](int) { return true; };  // one thread: the row above is finished
    int r = 0;
    for (int y = s.y1; y >= s.y0; --y, ++r) {
        for (int x = s.x0, i = 0; x <= s.x1; ++x, ++i) {
            if (poll.Stop(s.sink)) return kStopped;
            Vec3 shown;
            if (int e = StillPixel(s, s.tracer, x, y, i, above.data(), rows, &shown, aboveDone)) return e;
            if (s.sink) s.sink->PutRenderPixel(shown, x, y);
        }
        if (int e = WriteRows(s, rows, r)) return e;
        std::swap(rows.colour, above);
    }
    FinishFiles(s);
    return kDone;
}

}  // namespace

// The loops' rows, sample rows and plan are asked of the system as a frame starts.
int ScanPlain(const ScanSetup& s) {
    return CodeWhenRefused(kNoRowMemory, [&] { return PlainScan(s); });
}

int ScanAnim(const ScanSetup& s) {
    return CodeWhenRefused(kNoRowMemory, [&] { return AnimScan(s); });
}

int ScanStill(const ScanSetup& s) {
    return CodeWhenRefused(kNoRowMemory, [&] { return StillScan(s); });
}

int ScanRefine(const ScanSetup& s) {
    return CodeWhenRefused(kNoRowMemory, [&] { return RefineScan(s); });
}

int DefaultRenderThreads() {
    const unsigned cores = std::thread::hardware_concurrency();
    return cores > 0 ? static_cast<int>(cores) : 1;
}

namespace {

// The threads that trace frames, kept from one frame to the next: under Wine making and
// ending a thread costs milliseconds, as much as a small frame. They wait on a condition
// variable between frames (an untimed wait: under Wine a timed one could miss its wake-up)
// and are never ended; the program's exit takes them.
// Set on the kept threads: work they run that asks for the threads again runs alone.
thread_local bool t_keptThread = false;

// Thread starts failed on purpose (SetTraceThreadFaults).
FaultPlan& ThreadFaults() {
    static FaultPlan plan;
    return plan;
}

class TraceThreads {
public:
    // Starts work(i) for i in 0 .. n - 1, each on a thread of its own, as many as the system
    // gives threads for, and answers how many started: work(i) for i from there on is the
    // caller's to do, and with none started there is nothing to Wait for. `work` must live
    // until Wait returns. One job at a time: asked while a job is in hand (by work of that job,
    // on the calling thread's share or a kept thread's, or by a poll of the thread waiting for
    // it), none starts and the caller does it all. Taken, the job's threads would run the new
    // work in the middle of the old, and both Waits count the other's threads.
    int Start(int n, const std::function<void(int)>& work) noexcept {
        std::lock_guard<std::mutex> hold(lock_);
        if (work_) return 0;
        int started = 0;
        // A thread the system will not start (std::system_error, or no memory for it) leaves
        // the job to the threads there are: it must never end the program.
        try {
            for (; started < n; ++started) {
                if (ThreadFaults().Fails())
                    throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
                if (started == static_cast<int>(threads_)) {
                    std::thread(&TraceThreads::Loop, this, started).detach();
                    ++threads_;
                }
            }
        } catch (...) {  // std::system_error, or memory refused of either kind
        }
        if (started == 0) return 0;
        work_ = &work;
        wanted_ = running_ = started;
        ++generation_;
        start_.notify_all();
        return started;
    }
    void Wait() {
        std::unique_lock<std::mutex> hold(lock_);
        done_.wait(hold, [this] { return running_ == 0; });
        work_ = nullptr;
    }
    // The threads still at the job in hand.
    int Running() {
        std::lock_guard<std::mutex> hold(lock_);
        return running_;
    }

private:
    void Loop(int index) {
        t_keptThread = true;
        unsigned seen = 0;
        std::unique_lock<std::mutex> hold(lock_);
        for (;;) {
            start_.wait(hold, [&] { return generation_ != seen; });
            seen = generation_;
            if (index >= wanted_) continue;
            hold.unlock();
            (*work_)(index);
            ArenaFree();  // the frame's scratch memory goes back at once
            hold.lock();
            if (--running_ == 0) done_.notify_all();
        }
    }

    std::mutex lock_;
    std::condition_variable start_, done_;
    std::size_t threads_ = 0;
    const std::function<void(int)>* work_ = nullptr;
    int wanted_ = 0, running_ = 0;
    unsigned generation_ = 0;
};

// Rows a frame's slots hold at least (ScanParallel).
constexpr int kRowsWhileAsleep = 64;

// A thread waiting for another: a few yields, then short sleeps, so a long wait leaves
// the core to the threads that trace.
void Pause(int waits) {
    if (waits < 64)
        std::this_thread::yield();
    else
        std::this_thread::sleep_for(std::chrono::microseconds(200));
}

// Never destroyed: its threads wait on it until the program ends.
TraceThreads& KeptThreads() {
    static TraceThreads* threads = new TraceThreads;
    return *threads;
}

// The kept threads at one job for as long as the function that started them runs. Every way
// out of that function, a return or any exception (memory refused to the calling thread while
// it writes or shows a row, a progress text or a poll), first tells them to stop, when the job
// has a stop flag, and waits until each has ended: no thread reads the rows, the tracers or
// the job after the function has let them go. Made last of what the job reads, so it ends
// first.
class JobOnKeptThreads {
public:
    JobOnKeptThreads(int n, const std::function<void(int)>& work, std::atomic<bool>* stop = nullptr) noexcept
        : stop_(stop), started_(n > 0 ? KeptThreads().Start(n, work) : 0) {}
    ~JobOnKeptThreads() { End(); }
    JobOnKeptThreads(const JobOnKeptThreads&) = delete;
    JobOnKeptThreads& operator=(const JobOnKeptThreads&) = delete;

    // The threads that took work (0 .. Started() - 1); the rest is the caller's.
    int Started() const { return started_; }
    // Stops the threads and waits for them; the destructor does the same when not done before.
    void End() noexcept {
        if (started_ == 0) return;
        if (stop_) stop_->store(true);
        KeptThreads().Wait();
        started_ = 0;
    }

private:
    std::atomic<bool>* stop_;
    int started_;
};

// The scene readied for other threads to trace (BeginParallelTrace) until the scope ends,
// on every way out: a trace left marked as running would hold every release of the scratch
// memory for good.
class ParallelTraceScope {
public:
    ParallelTraceScope() = default;
    ~ParallelTraceScope() {
        if (begun_) EndParallelTrace();
    }
    ParallelTraceScope(const ParallelTraceScope&) = delete;
    ParallelTraceScope& operator=(const ParallelTraceScope&) = delete;
    bool Begin() { return begun_ = BeginParallelTrace(); }

private:
    bool begun_ = false;
};

}  // namespace

void SetTraceThreadFaults(PoolFaultMode mode, long long n, unsigned seed) {
    ThreadFaults().Set(mode, n, seed);
}

long long TraceThreadsRefusedOnPurpose() {
    return ThreadFaults().Failed();
}

namespace {
std::atomic<CallersShareHook> g_callersShareHook{nullptr};
}  // namespace

void SetCallersShareHookForTests(CallersShareHook hook) {
    g_callersShareHook.store(hook);
}

int RenderThreadsAtWork() {
    return KeptThreads().Running();
}

void RunOnRenderThreads(int n, const std::function<void(int)>& work) {
    if (t_keptThread) {
        for (int i = 0; i < std::max(n, 1); ++i) work(i);
        return;
    }
    // Work on this thread that throws leaves once the others have finished theirs.
    JobOnKeptThreads threads(n - 1, work);
    if (const CallersShareHook hook = g_callersShareHook.load()) hook(threads.Started());
    work(std::max(n, 1) - 1);
    // The work no thread could be started for is done here, one after the other: no work
    // waits for another of the same call.
    for (int i = threads.Started(); i < n - 1; ++i) work(i);
}

namespace {

// Tracers for n threads, and the scene readied for them; false when the frame must be traced
// on the calling thread alone.
bool BeginThreadTracers(const ScanSetup& s, int n, std::vector<std::unique_ptr<PixelTracer>>* tracers,
                        ParallelTraceScope* parallel) {
    try {
        for (int t = 0; t < n; ++t) {
            std::unique_ptr<PixelTracer> tracer = s.tracer->ForThread();
            if (!tracer) return false;
            tracers->push_back(std::move(tracer));
        }
    } catch (...) {
        if (RefusalBeingHandled() == MemoryRefusal::kNone) throw;
        return false;  // no memory for the threads' own tracers: one thread does without
    }
    return parallel->Begin();
}

// A trace thread's work: memory the system refuses it (std::bad_alloc, which would end the
// program on this thread) stops the frame as memory running out, as a failed pixel does.
template <class Work>
void OnTraceThread(std::atomic<int>& failure, std::atomic<bool>& stop, Work&& work) {
    try {
        work();
    } catch (...) {
        if (RefusalBeingHandled() == MemoryRefusal::kNone) throw;
        failure.store(kNoMemory);
        stop.store(true);
    }
}

// One row in flight of a frame traced by several threads: its bytes, the colours the sink
// shows, ScanAnim's corners and midpoints, and how far it got. A slot serves the rows
// r, r + K, r + 2K, ... of the frame in turn.
struct alignas(64) RowSlot {
    // ScanAnim's corners and midpoints are made for its rows only.
    RowSlot(const ScanSetup& s, int w, bool anim) : rows(s), shown(w), cur(anim ? w + 1 : 0), mid(anim ? w + 1 : 0) {}
    Rows rows;
    std::vector<Vec3> shown;
    std::vector<Sample> cur, mid;
    // Pixels finished, counted across the slot's rows: row r with n pixels done reads
    // r * (width + 1) + n, so a row never mistakes its predecessor in the slot for the row
    // above it.
    std::atomic<long long> progress{-1};
    std::atomic<int> complete{-1};  // the row, once all of it is finished
};

// The frame traced by s.threads threads, each taking the next row to do: ScanPlain's rows
// are independent; ScanAnim's and ScanStill's read the row above, so a row waits, pixel by
// pixel, until the row above has got as far (rows are handed out in order, so the row above
// is always on its way). The calling thread writes the finished rows in order, shows them
// and polls for Escape. kTraceAlone when the frame is traced on the calling thread alone:
// one thread asked for, a tracer that cannot be shared out, a scene that must not be shared,
// or memory that ran out on a thread before the frame was stopped or a row refused (the
// frame is traced again on one thread, which can release the scratch memory between two
// rays).
int ScanParallel(const ScanSetup& s, ScanKind kind) {
    const int w = s.Width(), h = s.Height();
    const int n = std::min(s.threads, h);
    // A frame asked for while the threads trace another (by its poll, say) is traced alone:
    // the threads are at the other frame, and readying the scene again would change what
    // they read.
    if (n <= 1 || ParallelTraceRunning()) return kTraceAlone;
    // What the threads read lives until they have ended: the job's guard, made last, ends them
    // on every way out; the tracers then go, and the trace is marked as ended after them.
    ParallelTraceScope parallel;
    std::vector<std::unique_ptr<PixelTracer>> tracers;
    if (!BeginThreadTracers(s, n, &tracers, &parallel)) return kTraceAlone;
    // Enough slots that a thread rarely waits for one: the rows in flight, the row being
    // written with the row reading it, and the rows that finish while the calling thread
    // sleeps between two looks (a millisecond or two; a simple frame's rows come faster than
    // one a thread in that time).
    const int slotCount = std::min(h + 1, std::max(4 * n + 2, kRowsWhileAsleep));
    std::vector<std::unique_ptr<RowSlot>> slots;
    std::atomic<int> nextRow{0}, written{0}, failure{kDone};
    std::atomic<bool> stop{false};
    const long long stride = static_cast<long long>(w) + 1;

    auto work = [&](PixelTracer* tracer) {
        // ScanAnim's first row reads these in place of the row above.
        const int ownRow = kind == ScanKind::kAnim ? w + 1 : 0;
        std::vector<Sample> ownPrev(ownRow), ownPrevMid(ownRow);
        for (;;) {
            const int r = nextRow.fetch_add(1);
            if (r >= h) return;
            // The slot is free once the row it held is written and the row after that,
            // which read it, is finished (written too).
            for (int waits = 0; written.load(std::memory_order_acquire) < r - slotCount + 2; ++waits) {
                if (stop.load(std::memory_order_relaxed)) return;
                Pause(waits);
            }
            RowSlot& slot = *slots[r % slotCount];
            RowSlot* above = r > 0 ? slots[(r - 1) % slotCount].get() : nullptr;
            auto waitAbove = [&](int pixels) {
                const long long target = (r - 1) * stride + pixels;
                for (int waits = 0; above->progress.load(std::memory_order_acquire) < target; ++waits) {
                    if (stop.load(std::memory_order_relaxed)) return false;
                    Pause(waits);
                }
                return true;
            };
            const int y = s.y1 - r;
            Sample leftMid;
            Sample* prev = above ? above->cur.data() : ownPrev.data();
            Sample* prevMid = above ? above->mid.data() : ownPrevMid.data();
            const std::uint8_t* aboveColour = above ? above->rows.colour.data() : nullptr;
            for (int i = 0; i < w; ++i) {
                if (stop.load(std::memory_order_relaxed)) return;
                const int x = s.x0 + i;
                int e = kDone;
                switch (kind) {
                    case ScanKind::kPlain:
                        e = PlainPixel(s, tracer, x, y, i, slot.rows, &slot.shown[i]);
                        break;
                    case ScanKind::kAnim:
                        e = AnimPixel(s, tracer, x, y, i + 1, slot.cur.data(), slot.mid.data(), prev, prevMid,
                                      leftMid, slot.rows, &slot.shown[i], waitAbove);
                        break;
                    case ScanKind::kStill:
                        e = StillPixel(s, tracer, x, y, i, aboveColour, slot.rows, &slot.shown[i], waitAbove);
                        break;
                }
                if (e != kDone) {
                    if (e != kStopped) failure.store(e);
                    stop.store(true);
                    return;
                }
                slot.progress.store(r * stride + i + 1, std::memory_order_release);
            }
            slot.complete.store(r, std::memory_order_release);
        }
    };
    std::function<void(int)> job;
    try {
        for (int k = 0; k < slotCount; ++k)
            slots.push_back(std::make_unique<RowSlot>(s, w, kind == ScanKind::kAnim));
        job = [&](int i) { OnTraceThread(failure, stop, [&] { work(tracers[i].get()); }); };
    } catch (...) {
        if (RefusalBeingHandled() == MemoryRefusal::kNone) throw;
        failure.store(kNoMemory);  // no memory for the rows in flight: one thread needs fewer
    }
    if (failure.load() != kDone) return kTraceAlone;
    JobOnKeptThreads threads(n, job, &stop);
    if (threads.Started() == 0) return kTraceAlone;

    int result = kDone;
    for (int r = 0; r < h;) {
        RowSlot& slot = *slots[r % slotCount];
        if (slot.complete.load(std::memory_order_acquire) == r) {
            const int y = s.y1 - r;
            if (s.sink) s.sink->PutRenderRow(slot.shown.data(), s.x0, y, w);
            result = WriteRows(s, slot.rows, r);
            if (result != kDone) break;
            written.store(++r, std::memory_order_release);
        } else {
            if (failure.load() != kDone) break;
            // The next row is waited for asleep: a thread that yielded here would take a
            // core from the tracing threads (with one a core, every yield lands on one of
            // them). The slots hold the rows that finish meanwhile. Not a condition
            // variable: under Wine a timed wait on one could miss its wake-up and never
            // time out.
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // Polled between rows and while waiting: the abort poll reads a clock and asks the
        // queue only now and then.
        if (r < h && s.sink && s.sink->PollAbort()) {
            result = kStopped;
            break;
        }
    }
    threads.End();
    // A stop the user asked for and a row the disk refused are the frame's answer, whatever a
    // thread met meanwhile: a poll may answer an Escape only once (it takes the key off the
    // queue), and the row would be refused again. Only a frame that memory alone cut short is
    // traced again on one thread.
    if (result != kDone) return result;
    if (failure.load() == kNoMemory) return kTraceAlone;
    FinishFiles(s);
    return kDone;
}

// The refining preview traced by s.threads threads, each taking the next row of the plan;
// the calling thread shows the rows in the plan's order, with the sink calls one thread
// makes, and polls for Escape. kTraceAlone as ScanParallel's.
int ScanRefineParallel(const ScanSetup& s, const RefinePlan& plan) {
    const int rowCount = static_cast<int>(plan.rows.size());
    const int n = std::min(s.threads, rowCount);
    if (n <= 1 || ParallelTraceRunning()) return kTraceAlone;  // as ScanParallel's
    ParallelTraceScope parallel;  // as ScanParallel's: all the threads read ends after them
    std::vector<std::unique_ptr<PixelTracer>> tracers;
    if (!BeginThreadTracers(s, n, &tracers, &parallel)) return kTraceAlone;
    // A row's colours, one a sample; a slot serves the rows r, r + K, r + 2K, ...
    struct Slot {
        std::vector<Vec3> colours;
        std::atomic<int> complete{-1};
    };
    const int slotCount = std::min(rowCount, std::max(4 * n + 2, kRowsWhileAsleep));
    std::vector<Slot> slots;
    std::atomic<int> nextRow{0}, written{0}, failure{kDone};
    std::atomic<bool> stop{false};

    auto work = [&](PixelTracer* tracer) {
        for (;;) {
            const int r = nextRow.fetch_add(1);
            if (r >= rowCount) return;
            // The slot is free once the row it held is shown.
            for (int waits = 0; written.load(std::memory_order_acquire) < r - slotCount + 1; ++waits) {
                if (stop.load(std::memory_order_relaxed)) return;
                Pause(waits);
            }
            Slot& slot = slots[r % slotCount];
            slot.colours.clear();
            const int e = plan.ForSamples(s, plan.rows[r], [&](int x, int y, int, int, int, int) {
                if (stop.load(std::memory_order_relaxed)) return kStopped;
                Vec3 colour, ratio;
                float alpha;
                if (SampleComposited(s, tracer, x, y, &colour, &ratio, &alpha) == kNoSample) return kNoMemory;
                slot.colours.push_back(colour);
                return kDone;
            });
            if (e != kDone) {
                if (e != kStopped) failure.store(e);
                stop.store(true);
                return;
            }
            slot.complete.store(r, std::memory_order_release);
        }
    };
    std::function<void(int)> job;
    try {
        slots = std::vector<Slot>(static_cast<std::size_t>(slotCount));
        job = [&](int i) { OnTraceThread(failure, stop, [&] { work(tracers[i].get()); }); };
    } catch (...) {
        if (RefusalBeingHandled() == MemoryRefusal::kNone) throw;
        failure.store(kNoMemory);  // as ScanParallel's
    }
    if (failure.load() != kDone) return kTraceAlone;
    JobOnKeptThreads threads(n, job, &stop);
    if (threads.Started() == 0) return kTraceAlone;

    int result = kDone;
    for (int r = 0; r < rowCount;) {
        Slot& slot = slots[r % slotCount];
        if (slot.complete.load(std::memory_order_acquire) == r) {
            const RefineRow& row = plan.rows[r];
            if (s.sink) {
                std::size_t k = 0;
                plan.ForSamples(s, row, [&](int x, int y, int bx0, int bx1, int by0, int by1) {
                    plan.ShowBlock(s, row, slot.colours[k++], x, y, bx0, bx1, by0, by1);
                    return kDone;
                });
                plan.ShowProgress(s, row);
            }
            written.store(++r, std::memory_order_release);
        } else {
            if (failure.load() != kDone) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));  // as ScanParallel's writer
        }
        if (r < rowCount && s.sink && s.sink->PollAbort()) {
            result = kStopped;
            break;
        }
    }
    threads.End();
    if (result != kDone) return result;  // a stop wins over a retry, as ScanParallel's
    if (failure.load() == kNoMemory) return kTraceAlone;
    return kDone;
}

}  // namespace
