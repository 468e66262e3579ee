#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "foundation/util/error_log.h"
#include "foundation/util/memory_pool.h"
#include "foundation/util/messages.h"
#include "foundation/util/pool_faults.h"
#include "imaging/targa.h"
#include "render/pinhole_camera.h"
#include "render/render_errors.h"
#include "render/render_scene.h"
#include "render/scan_loops.h"
#include "render_fixtures.h"
#include "testing/recording_seam.h"
#include "testing/temp_dir.h"

namespace {

// A tracer whose samples are a function of the sample position, counting the calls.
class FieldTracer : public PixelTracer {
public:
    // Left of edgeX: opaque white at depth 5; right: nothing.
    float edgeX = 1e9f;
    int calls = 0;
    std::map<std::pair<float, float>, int> seen;
    float TracePixel(float x, float y, Vec3* colour, Vec3* ratio, float* t) override {
        ++calls;
        ++seen[{x, y}];
        *ratio = Vec3(1, 1, 1);
        if (x < edgeX) {
            *colour = Vec3(1, 1, 1);
            *t = 0;
            return 5;
        }
        *colour = Vec3();
        *t = 1;
        return kFarDistance;
    }
};

class AbortAfter : public RenderSink {
public:
    int polls = 0;
    std::map<std::pair<int, int>, int> painted;
    bool abort = false;
    int PollAbort() override {
        ++polls;
        return abort;
    }
    void PutRenderPixel(const Vec3&, int x, int y) override { ++painted[{x, y}]; }
};

ScanSetup Rect(int x0, int y0, int x1, int y1, PixelTracer* tracer, RenderSink* sink) {
    ScanSetup s;
    s.x0 = static_cast<std::int16_t>(x0);
    s.y0 = static_cast<std::int16_t>(y0);
    s.x1 = static_cast<std::int16_t>(x1);
    s.y1 = static_cast<std::int16_t>(y1);
    s.tracer = tracer;
    s.sink = sink;
    return s;
}

TEST(ScanLoops, EscapeIsNoticedAtTheThirdPixel) {
    FieldTracer tracer;
    AbortAfter sink;
    sink.abort = true;
    EXPECT_EQ(ScanPlain(Rect(0, 0, 9, 9, &tracer, &sink)), 110);
    EXPECT_EQ(tracer.calls, 2);
}

TEST(ScanLoops, CompositingTable) {
    ScanSetup s;
    s.background = Vec3(0.2f, 0.4f, 1.0f);
    struct Case {
        Vec3 colour;
        float t;
        Vec3 expect;
        float alpha;
    } cases[] = {
        {{100, 100, 100}, 0, {100, 100, 100}, 255},
        {{0, 0, 0}, 1, {51, 102, 255}, 0},
        {{100, 200, 250}, 0.5f, {125.5f, 251, 255}, 127.5f},
        {{255, 255, 255}, -0.0f, {255, 255, 255}, 255},
    };
    for (const Case& c : cases) {
        Vec3 colour = c.colour;
        float alpha;
        CompositeOverBackground(s, 0, 0, c.t, &colour, &alpha);
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(colour[k], c.expect[k], 1e-3);
        EXPECT_NEAR(alpha, c.alpha, 1e-3);
    }
}

TEST(ScanLoops, AnimTracesOneSamplePerPixelOnFlatRegionsAndMoreOnEdges) {
    FieldTracer flat;
    EXPECT_EQ(ScanAnim(Rect(0, 0, 7, 5, &flat, nullptr)), 0);
    EXPECT_EQ(flat.calls, 8 * 6);
    FieldTracer edge;
    edge.edgeX = 3.5f;
    EXPECT_EQ(ScanAnim(Rect(0, 0, 7, 5, &edge, nullptr)), 0);
    EXPECT_GT(edge.calls, 8 * 6);
    EXPECT_LE(edge.calls, 8 * 6 + 6 * 3);  // only the edge column adds samples
}

TEST(ScanLoops, AnimWeighsTheRightMidpointThreeTimes) {
    // Odd rows and the half rows between are white, even rows black: in an even row the
    // corners above differ from those below, so the right midpoint and the centre are
    // traced (white); the lower midpoint is the mean of two black corners.
    class Rows : public PixelTracer {
    public:
        float TracePixel(float, float y, Vec3* colour, Vec3* ratio, float* t) override {
            *ratio = Vec3(1, 1, 1);
            *t = 0;
            bool white = y != std::floor(y) || static_cast<int>(y) % 2 != 0;
            *colour = white ? Vec3(1, 1, 1) : Vec3();
            return 5;
        }
    } tracer;
    class Capture : public RenderSink {
    public:
        std::map<std::pair<int, int>, Vec3> pixels;
        void PutRenderPixel(const Vec3& c, int x, int y) override { pixels[std::make_pair(x, y)] = c; }
    } sink;
    ASSERT_EQ(ScanAnim(Rect(0, 0, 3, 3, &tracer, &sink)), 0);
    // Corners 0, 0, 1, 1; lower midpoint 0, upper 1, left 1, centre 1; right midpoint 1 x 3.
    float expect = 8.0f / 11 * 255;
    EXPECT_NEAR(sink.pixels[std::make_pair(2, 2)].x, expect, 1e-2);
    // Uniform samples give their colour back exactly.
    FieldTracer white;
    Capture all;
    ASSERT_EQ(ScanAnim(Rect(0, 0, 3, 3, &white, &all)), 0);
    for (auto& entry : all.pixels) EXPECT_NEAR(entry.second.x, 255, 1e-3);
}

TEST(ScanLoops, StillRefinesOnlyBesideEdgesAndNeverInFirstRowOrColumn) {
    FieldTracer edge;
    edge.edgeX = 3.5f;
    EXPECT_EQ(ScanStill(Rect(0, 0, 7, 5, &edge, nullptr)), 0);
    int extra = edge.calls - 8 * 6;
    EXPECT_GT(extra, 0);
    EXPECT_LE(extra, 5 * 2 * 20);  // the two pixels beside the edge, 20 more at most, first row never
    for (auto& [pos, n] : edge.seen) {
        if (pos.first != std::floor(pos.first) || pos.second != std::floor(pos.second)) {
            EXPECT_LT(pos.second, 5.5f);  // no sub-samples above the first row's centre line
            EXPECT_GT(pos.first, 0.0f);   // nor left of the first column
        }
    }
}

TEST(ScanLoops, RefineCoversTheRectangleAndStaysInside) {
    FieldTracer tracer;
    AbortAfter sink;
    ScanSetup s = Rect(10, 20, 14, 24, &tracer, &sink);  // 5 x 5: widened to 8 x 8 internally
    EXPECT_EQ(ScanRefine(s), 0);
    EXPECT_EQ(s.x1, 14);  // the caller's rectangle is unchanged
    for (int y = 20; y <= 24; ++y)
        for (int x = 10; x <= 14; ++x) {
            int n = sink.painted[{x, y}];
            EXPECT_GT(n, 0) << x << "," << y;
        }
    for (auto& [pos, n] : sink.painted) {
        EXPECT_GE(pos.first, 10);
        EXPECT_LE(pos.first, 14);
        EXPECT_GE(pos.second, 20);
        EXPECT_LE(pos.second, 24);
    }
}

// A tracer for each thread of the refining preview: the samples a function of their
// position, the calls counted for all of them.
class SharedFieldTracer : public PixelTracer {
public:
    explicit SharedFieldTracer(std::atomic<int>* threadCalls) : threadCalls_(threadCalls) {}
    int calls = 0;
    float TracePixel(float x, float y, Vec3* colour, Vec3* ratio, float* t) override {
        if (this == root_) ++calls;
        else ++*threadCalls_;
        *ratio = Vec3(1, 1, 1);
        *colour = Vec3(std::fmod(x * 0.37f + y * 0.11f, 1.0f), 0.5f, 0.25f);
        *t = x > y ? 0.0f : 0.5f;
        return 5;
    }
    std::unique_ptr<PixelTracer> ForThread() override {
        auto t = std::make_unique<SharedFieldTracer>(threadCalls_);
        t->root_ = root_;
        return t;
    }
    void MakeRoot() { root_ = this; }

private:
    std::atomic<int>* threadCalls_;
    const PixelTracer* root_ = nullptr;
};

// Every pixel call a sink is given, in order.
class PixelLog : public RenderSink {
public:
    std::vector<std::array<float, 5>> calls;
    int progress = 0;
    void PutRenderPixel(const Vec3& c, int x, int y) override {
        calls.push_back({static_cast<float>(x), static_cast<float>(y), c.x, c.y, c.z});
    }
    void ShowRenderProgress(int, int) override { ++progress; }
};

// With several threads the refining preview's passes are traced by the threads' own
// tracers, and the sink gets the calls of one thread, in the same order.
TEST(ScanLoops, RefineWithThreadsShowsWhatOneThreadShows) {
    std::atomic<int> threadCalls{0};
    SharedFieldTracer alone(&threadCalls), shared(&threadCalls);
    alone.MakeRoot();
    shared.MakeRoot();
    PixelLog one, many;
    ScanSetup s = Rect(-21, -13, 17, 22, &alone, &one);  // 39 x 36: widened inside
    ASSERT_EQ(ScanRefine(s), 0);
    s.tracer = &shared;
    s.sink = &many;
    s.threads = 4;
    ASSERT_EQ(ScanRefine(s), 0);
    EXPECT_EQ(shared.calls, 0);
    EXPECT_EQ(threadCalls.load(), alone.calls);
    ASSERT_GE(one.calls.size(), 39u * 36u);
    EXPECT_TRUE(one.calls == many.calls);
    EXPECT_EQ(one.progress, many.progress);
}

// The thread copies of a tracer meet memory the system refuses: each throws std::bad_alloc
// from its kThrowAt-th pixel on, or no copy can be made at all. The tracer itself traces a
// field of colours.
class RefusedOnThreads : public PixelTracer {
public:
    enum Where { kInTheTrace, kMakingTheCopy, kNowhere };
    static constexpr int kThrowAt = 5;
    explicit RefusedOnThreads(Where where) : where_(where) {}
    float TracePixel(float x, float y, Vec3* colour, Vec3* ratio, float* t) override {
        ++calls_;
        if (copy_ && where_ == kInTheTrace && calls_ >= kThrowAt) throw std::bad_alloc();
        *ratio = Vec3(1, 1, 1);
        *colour = Vec3(std::fmod(x * 0.37f + y * 0.11f, 1.0f), x > 0 ? 1.0f : 0.0f, 0.25f);
        *t = 0;
        return 5;
    }
    std::unique_ptr<PixelTracer> ForThread() override {
        if (where_ == kMakingTheCopy) throw std::bad_alloc();
        auto copy = std::make_unique<RefusedOnThreads>(where_);
        copy->copy_ = true;
        return copy;
    }
    int Calls() const { return calls_; }  // the pixels this tracer itself traced

private:
    Where where_;
    bool copy_ = false;
    int calls_ = 0;
};

// The last colour a sink was given at each pixel (or block).
class LastColours : public RenderSink {
public:
    std::map<std::pair<int, int>, std::array<float, 3>> colours;
    void PutRenderPixel(const Vec3& c, int x, int y) override { colours[{x, y}] = {c.x, c.y, c.z}; }
    void FillRenderBlock(const Vec3& c, int x, int y, int size) override {
        colours[{x, y}] = {c.x, c.y, static_cast<float>(size)};
    }
};

// Memory refused on a trace thread (which would end the program there) stops the threads, and
// the calling thread traces the frame alone: the frame is whole, in every scan loop. So do
// trace threads the system will not start (std::system_error from std::thread, which would end
// the program too): the frame is traced by the threads there are, or by the calling thread
// alone when there are none. And work run on the render threads is all done, what no thread
// took on the calling thread.
TEST(ScanLoops, MemoryOrThreadsRefusedToTheTraceLeaveTheFrameToFewer) {
    const struct {
        const char* name;
        int (*scan)(const ScanSetup&);
    } loops[] = {{"plain", ScanPlain}, {"anim", ScanAnim}, {"still", ScanStill}, {"refine", ScanRefine}};
    const struct {
        const char* name;
        RefusedOnThreads::Where where;
        PoolFaultMode threads;  // the thread starts refused, from or at n
        long long n;
        bool alone;  // no thread traces: the calling thread does, with the frame's own tracer
    } refusals[] = {{"memory in the trace", RefusedOnThreads::kInTheTrace, PoolFaultMode::kOff, 0, true},
                    {"memory for the copy", RefusedOnThreads::kMakingTheCopy, PoolFaultMode::kOff, 0, true},
                    {"no thread starts", RefusedOnThreads::kNowhere, PoolFaultMode::kFromNth, 1, true},
                    {"one thread starts", RefusedOnThreads::kNowhere, PoolFaultMode::kFromNth, 2, false},
                    {"the third is refused", RefusedOnThreads::kNowhere, PoolFaultMode::kNth, 3, false}};
    for (const auto& loop : loops) {
        for (const auto& r : refusals) {
            SCOPED_TRACE(std::string(loop.name) + ", " + r.name);
            RefusedOnThreads alone(r.where), shared(r.where);
            LastColours one, many;
            ScanSetup s = Rect(-15, -10, 14, 9, &alone, &one);
            ASSERT_EQ(loop.scan(s), 0);
            s.tracer = &shared;
            s.sink = &many;
            s.threads = 4;
            SetTraceThreadFaults(r.threads, r.n);
            const int code = loop.scan(s);
            const long long refused = TraceThreadsRefusedOnPurpose();
            SetTraceThreadFaults(PoolFaultMode::kOff);
            ASSERT_EQ(code, 0);
            ASSERT_GE(one.colours.size(), 30u * 20u / 16u);
            EXPECT_TRUE(one.colours == many.colours);
            EXPECT_EQ(shared.Calls() > 0, r.alone);
            EXPECT_EQ(refused > 0, r.threads != PoolFaultMode::kOff);
        }
    }
    for (const auto& r : refusals) {
        SCOPED_TRACE(r.name);
        std::vector<std::atomic<int>> done(6);
        SetTraceThreadFaults(r.threads, r.n);
        RunOnRenderThreads(6, [&](int i) { ++done[static_cast<std::size_t>(i)]; });
        SetTraceThreadFaults(PoolFaultMode::kOff);
        for (const std::atomic<int>& d : done) EXPECT_EQ(d.load(), 1);
    }
}

// What the threads of a frame traced: samples begun and finished on the frame's other threads,
// and those under way. A thread that outlived its frame would go on tracing after the call
// returned, with the rows, the tracers and the job it reads freed.
struct ThreadTraces {
    std::atomic<int> begun{0}, underWay{0};
    std::atomic<long long> traced{0};
};

// A field of colours whose thread copies take a while over each sample, so a frame's other
// threads are still tracing when the calling thread meets its failure.
class BusyFieldTracer : public PixelTracer {
public:
    explicit BusyFieldTracer(ThreadTraces* traces, bool copy = false) : traces_(traces), copy_(copy) {}
    float TracePixel(float x, float y, Vec3* colour, Vec3* ratio, float* t) override {
        if (copy_) {
            ++traces_->begun;
            ++traces_->underWay;
            const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(5);
            while (std::chrono::steady_clock::now() < until) {
            }
        }
        *ratio = Vec3(1, 1, 1);
        *colour = Vec3(std::fmod(x * 0.37f + y * 0.11f + 2, 1.0f), x > y ? 0.9f : 0.2f, 0.25f);
        *t = x > 0 ? 0.0f : 0.5f;
        if (copy_) {
            ++traces_->traced;
            --traces_->underWay;
        }
        return 5;
    }
    std::unique_ptr<PixelTracer> ForThread() override {
        return std::make_unique<BusyFieldTracer>(traces_, true);
    }

private:
    ThreadTraces* traces_;
    bool copy_;
};

// The calling thread's side of a frame refused memory at the n-th time it reaches one point:
// a pixel or row shown, a progress text, a poll. The system's refusal is std::bad_alloc;
// the pools' is a pool request failing while the caller's recovery point is armed, which
// throws OutOfMemory. With `threads` set the refusal comes only once the frame's other
// threads have begun tracing.
class RefusedOnCallingThread : public LastColours {
public:
    enum Point { kShown, kProgress, kPoll };
    enum Refusal { kSystem, kPools };
    RefusedOnCallingThread(Point point, int at, Refusal refusal, const ThreadTraces* threads)
        : point_(point), at_(at), refusal_(refusal), threads_(threads) {}
    void PutRenderPixel(const Vec3& c, int x, int y) override {
        Meet(kShown);
        LastColours::PutRenderPixel(c, x, y);
    }
    int PollAbort() override {
        Meet(kPoll);
        return 0;
    }
    void ShowRenderProgress(int, int) override { Meet(kProgress); }
    bool refused = false;
    bool threadsTracing = false;  // the other threads had begun when memory was refused

private:
    void Meet(Point point) {
        if (point != point_ || ++count_ != at_) return;
        // Timed by the clock: under Wine a sleep shorter than a millisecond may return at once.
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (threads_ && threads_->begun.load() == 0 && std::chrono::steady_clock::now() < giveUp)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        threadsTracing = threads_ && threads_->begun.load() > 0;
        refused = true;
        if (refusal_ == kSystem) throw std::bad_alloc();
        SetPoolFaults(PoolFaultMode::kFromNth, 1);
        void* block = nullptr;
        try {
            block = PoolAlloc(64);
        } catch (...) {
            SetPoolFaults(PoolFaultMode::kOff);
            throw;
        }
        SetPoolFaults(PoolFaultMode::kOff);
        PoolFree(block);
        ADD_FAILURE() << "the pool request did not fail";
    }
    Point point_;
    int at_, count_ = 0;
    Refusal refusal_;
    const ThreadTraces* threads_;
};

// Memory refused to the calling thread (which shows and writes the finished rows, shows the
// progress and polls) after the other threads started, at each of those points in turn: the
// scan returns only once every thread has ended (nothing is traced after it), says that memory
// ran out (802, or the pools' OutOfMemory on to the caller's recovery point), leaves no trace
// marked as running, and the next frame is whole.
TEST(ScanLoops, MemoryRefusedToTheCallingThreadEndsEveryThreadFirst) {
    const struct {
        const char* name;
        int (*scan)(const ScanSetup&);
    } loops[] = {{"plain", ScanPlain}, {"anim", ScanAnim}, {"still", ScanStill}, {"refine", ScanRefine}};
    const struct {
        const char* name;
        RefusedOnCallingThread::Point point;
        int at;
    } points[] = {{"the first pixel shown", RefusedOnCallingThread::kShown, 1},
                  {"a later pixel shown", RefusedOnCallingThread::kShown, 700},
                  {"the first progress", RefusedOnCallingThread::kProgress, 1},
                  {"a later progress", RefusedOnCallingThread::kProgress, 12},
                  {"the first poll", RefusedOnCallingThread::kPoll, 1},
                  {"a later poll", RefusedOnCallingThread::kPoll, 20}};
    const struct {
        const char* name;
        RefusedOnCallingThread::Refusal refusal;
    } refusals[] = {{"the system", RefusedOnCallingThread::kSystem},
                    {"the pools", RefusedOnCallingThread::kPools}};
    for (const auto& loop : loops) {
        ThreadTraces unused;
        BusyFieldTracer alone(&unused);
        LastColours whole;
        ASSERT_EQ(loop.scan(Rect(-16, -48, 15, 47, &alone, &whole)), 0);  // 32 x 96, more rows than slots
        for (int threads : {1, 8}) {
            for (const auto& point : points) {
                for (const auto& refusal : refusals) {
                    SCOPED_TRACE(std::string(loop.name) + ", " + std::to_string(threads) + " threads, " +
                                 point.name + " refused by " + refusal.name);
                    ThreadTraces traces;
                    BusyFieldTracer tracer(&traces);
                    RefusedOnCallingThread refused(point.point, point.at, refusal.refusal,
                                                   threads > 1 ? &traces : nullptr);
                    ScanSetup s = Rect(-16, -48, 15, 47, &tracer, &refused);
                    s.threads = threads;
                    int code = -1;
                    bool thrown = false;
                    {
                        OutOfMemoryGuard recovery;
                        try {
                            code = loop.scan(s);
                        } catch (const OutOfMemory&) {
                            thrown = true;
                        }
                    }
                    ASSERT_TRUE(refused.refused);
                    EXPECT_EQ(thrown, refusal.refusal == RefusedOnCallingThread::kPools);
                    if (!thrown) {
                        EXPECT_EQ(code, kRenderRowMemory);
                    }
                    EXPECT_EQ(refused.threadsTracing, threads > 1);
                    EXPECT_EQ(traces.underWay.load(), 0);
                    EXPECT_FALSE(ParallelTraceRunning());
                    const long long traced = traces.traced.load();
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
                    EXPECT_EQ(traces.traced.load(), traced) << "a thread traced on after the frame returned";
                    LastColours next;
                    s.sink = &next;
                    ASSERT_EQ(loop.scan(s), 0);
                    EXPECT_TRUE(next.colours == whole.colours);
                }
            }
        }
    }
}

// An Escape the calling thread's poll takes just as a trace thread is refused memory: the
// poll, once the threads trace, waits until a thread is refused and then answers the one
// Escape the queue held (the key is taken: later polls answer nothing).
struct EscapeMeetsRefusal {
    std::atomic<bool> polling{false}, refused{false};
};

// Waits until `flag` is set, for at most five seconds (timed by the clock: under Wine a sleep
// shorter than a millisecond may return at once); false when it never was.
bool WaitFor(const std::atomic<bool>& flag) {
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!flag.load() && std::chrono::steady_clock::now() < giveUp)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return flag.load();
}

// A field of colours whose thread copies are refused memory (std::bad_alloc) at their fifth
// sample, each once the calling thread is in its poll. The frame's own tracer counts what the
// calling thread traces itself.
class RefusedAsEscapeIsTaken : public PixelTracer {
public:
    explicit RefusedAsEscapeIsTaken(EscapeMeetsRefusal* race, bool copy = false) : race_(race), copy_(copy) {}
    float TracePixel(float x, float y, Vec3* colour, Vec3* ratio, float* t) override {
        if (++calls_ == 5 && copy_) {
            WaitFor(race_->polling);
            race_->refused = true;
            throw std::bad_alloc();
        }
        *ratio = Vec3(1, 1, 1);
        *colour = Vec3(std::fmod(x * 0.37f + y * 0.11f + 2, 1.0f), x > y ? 0.9f : 0.2f, 0.25f);
        *t = 0;
        return 5;
    }
    std::unique_ptr<PixelTracer> ForThread() override { return std::make_unique<RefusedAsEscapeIsTaken>(race_, true); }
    int Calls() const { return calls_; }

private:
    EscapeMeetsRefusal* race_;
    bool copy_;
    int calls_ = 0;
};

class EscapeAsAThreadIsRefused : public LastColours {
public:
    explicit EscapeAsAThreadIsRefused(EscapeMeetsRefusal* race) : race_(race) {}
    int PollAbort() override {
        if (taken) return 0;
        race_->polling = true;
        met = WaitFor(race_->refused);
        taken = true;
        return 1;
    }
    bool taken = false, met = false;

private:
    EscapeMeetsRefusal* race_;
};

// An Escape taken while a trace thread is refused memory stops the frame with the stop's
// answer, in every scan loop on eight threads: the frame is not traced again alone (whose polls
// would never see the Escape, taken off the queue already), and the run that asked for it ends.
TEST(ScanLoops, AnEscapeTakenAsATraceThreadIsRefusedMemoryStopsTheFrame) {
    const struct {
        const char* name;
        int (*scan)(const ScanSetup&);
    } loops[] = {{"plain", ScanPlain}, {"anim", ScanAnim}, {"still", ScanStill}, {"refine", ScanRefine}};
    for (const auto& loop : loops) {
        SCOPED_TRACE(loop.name);
        EscapeMeetsRefusal race;
        RefusedAsEscapeIsTaken tracer(&race);
        EscapeAsAThreadIsRefused sink(&race);
        ScanSetup s = Rect(-16, -48, 15, 47, &tracer, &sink);
        s.threads = 8;
        EXPECT_EQ(loop.scan(s), 110);
        EXPECT_TRUE(sink.taken);
        EXPECT_TRUE(sink.met) << "no thread was refused memory";
        EXPECT_EQ(tracer.Calls(), 0) << "the frame was traced again after the Escape";
        EXPECT_FALSE(ParallelTraceRunning());
    }
}

// A sink that takes the Escape at its fifth poll (the fifteenth pixel of the first row on one
// thread) and whose showing of the part of a row done is refused memory, as the system or the
// pools refuse it.
class PartRowRefused : public LastColours {
public:
    PartRowRefused(int width, bool pools) : width_(width), pools_(pools) {}
    int PollAbort() override { return ++polls == 5; }
    void PutRenderRow(const Vec3* colours, int x, int y, int count) override {
        if (count < width_) {
            refused = true;
            if (!pools_) throw std::bad_alloc();
            SetPoolFaults(PoolFaultMode::kFromNth, 1);
            void* block = nullptr;
            try {
                block = PoolAlloc(64);
            } catch (...) {
                SetPoolFaults(PoolFaultMode::kOff);
                throw;
            }
            SetPoolFaults(PoolFaultMode::kOff);
            PoolFree(block);
            ADD_FAILURE() << "the pool request did not fail";
        }
        LastColours::PutRenderRow(colours, x, y, count);
    }
    int polls = 0;
    bool refused = false;

private:
    int width_;
    bool pools_;
};

// An Escape whose part row (what the frame drew of the row it stopped in) is then refused
// memory stops the frame with the stop's answer, never "Low Memory" nor the refusal on to the
// caller: the poll took the Escape off the queue. In every scan loop, on one thread and on
// eight, the pools' refusal with a recovery point armed.
TEST(ScanLoops, AnEscapeWhosePartRowIsRefusedMemoryStopsTheFrame) {
    const struct {
        const char* name;
        int (*scan)(const ScanSetup&);
    } loops[] = {{"plain", ScanPlain}, {"anim", ScanAnim}, {"still", ScanStill}, {"refine", ScanRefine}};
    for (const auto& loop : loops)
        for (int threads : {1, 8})
            for (bool pools : {false, true}) {
                SCOPED_TRACE(std::string(loop.name) + ", " + std::to_string(threads) +
                             " threads, refused by " + (pools ? "the pools" : "the system"));
                ThreadTraces traces;
                BusyFieldTracer tracer(&traces);
                PartRowRefused sink(32, pools);
                ScanSetup s = Rect(-16, -48, 15, 47, &tracer, &sink);
                s.threads = threads;
                int code = -1;
                bool thrown = false;
                {
                    OutOfMemoryGuard recovery;
                    try {
                        code = loop.scan(s);
                    } catch (...) {
                        thrown = true;
                    }
                }
                EXPECT_FALSE(thrown);
                EXPECT_EQ(code, 110);
                EXPECT_GE(sink.polls, 5);
                if (threads == 1 && loop.scan == ScanPlain) {
                    EXPECT_TRUE(sink.refused) << "no part row was shown";
                }
                EXPECT_EQ(traces.underWay.load(), 0);
                EXPECT_FALSE(ParallelTraceRunning());
            }
}

// Asks for the render threads again from wherever it runs: five pieces of work, or a frame on
// eight threads. True when before the call returned the work was all done, each piece once,
// or the frame was whole, and a trace running around the call is still marked as running.
bool AskForTheThreadsAgain(bool frame) {
    const bool tracing = ParallelTraceRunning();
    bool whole = false;
    if (frame) {
        ThreadTraces unused;
        BusyFieldTracer tracer(&unused);
        LastColours alone, shared;
        ScanSetup s = Rect(-8, -12, 7, 11, &tracer, &alone);
        const bool drawn = ScanPlain(s) == 0;
        s.sink = &shared;
        s.threads = 8;
        whole = drawn && ScanPlain(s) == 0 && alone.colours.size() == 16u * 24u && shared.colours == alone.colours;
    } else {
        std::vector<std::atomic<int>> done(5);
        RunOnRenderThreads(5, [&](int i) { ++done[static_cast<std::size_t>(i)]; });
        whole = std::all_of(done.begin(), done.end(), [](const std::atomic<int>& d) { return d.load() == 1; });
    }
    return whole && ParallelTraceRunning() == tracing;
}

// A sink whose poll, on the calling thread while the frame's other threads trace, asks for
// the threads again, once.
class AskingAgainWhileTracing : public LastColours {
public:
    explicit AskingAgainWhileTracing(bool frame) : frame_(frame) {}
    int PollAbort() override {
        if (!asked && ParallelTraceRunning()) {
            asked = true;
            whole = AskForTheThreadsAgain(frame_);
        }
        return 0;
    }
    bool asked = false, whole = false;

private:
    bool frame_;
};

// Work that asks for the render threads while they are at a job: from the calling thread's
// own share of a job, from a render thread's share (the other threads kept at the job until
// the ask has returned) and from a frame's poll while its threads trace. The threads being
// taken, what it asks for is done whole on its own thread before the call returns, and the job
// or frame around it is whole too.
TEST(ScanLoops, WorkAskingForTheThreadsWhileTheyWorkIsDoneWhole) {
    enum From { kCallingThreadsShare, kRenderThreadsShare, kFramesPoll };
    const struct {
        const char* name;
        From from;
    } places[] = {{"the calling thread's share of a job", kCallingThreadsShare},
                  {"a render thread's share of a job", kRenderThreadsShare},
                  {"a frame's poll while its threads trace", kFramesPoll}};
    for (const auto& place : places) {
        for (const bool frame : {false, true}) {
            SCOPED_TRACE(std::string(frame ? "a frame on eight threads" : "five pieces of work") + " asked for from " +
                         place.name);
            if (place.from == kFramesPoll) {
                ThreadTraces unused;
                BusyFieldTracer tracer(&unused);
                LastColours alone;
                ASSERT_EQ(ScanPlain(Rect(-16, -48, 15, 47, &tracer, &alone)), 0);
                AskingAgainWhileTracing sink(frame);
                ScanSetup s = Rect(-16, -48, 15, 47, &tracer, &sink);
                s.threads = 8;
                ASSERT_EQ(ScanPlain(s), 0);
                ASSERT_TRUE(sink.asked);
                EXPECT_TRUE(sink.whole);
                EXPECT_TRUE(sink.colours == alone.colours);
            } else {
                const int asking = place.from == kCallingThreadsShare ? 3 : 0;
                std::atomic<bool> asked{false}, whole{false};
                std::vector<std::atomic<int>> done(4);
                RunOnRenderThreads(4, [&](int i) {
                    if (i == asking) {
                        whole = AskForTheThreadsAgain(frame);
                        asked = true;
                    } else {
                        // Timed by the clock: under Wine a sleep shorter than a millisecond may
                        // return at once.
                        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(5);
                        while (!asked && std::chrono::steady_clock::now() < giveUp)
                            std::this_thread::sleep_for(std::chrono::milliseconds(1));
                    }
                    ++done[static_cast<std::size_t>(i)];
                });
                ASSERT_TRUE(asked.load());
                EXPECT_TRUE(whole.load());
                for (const std::atomic<int>& d : done) EXPECT_EQ(d.load(), 1);
            }
            EXPECT_FALSE(ParallelTraceRunning());
        }
    }
}

TEST(RenderErrors, BoxesAndLogLines) {
    RecordingSeam seam;
    TempDir dir;
    std::string log = dir.File("ERROR.LOG");
    SetLogFileName(String(log.c_str()));
    EnableLog();
    struct Case {
        int code;
        int stringId;
        const char* text;
    } cases[] = {
        {107, 231, "Increase Memory=# in INI file"},
        {108, 234, "Can Not Save File!"},
        {111, 230, "Can Not Open File!"},
        {400, 236, "Invalid IFF!"},
        {704, 233, "No Objects To Render!"},
        {800, 3, "Object Memory!"},
        {801, 3, "Anim Memory!"},
        {802, 3, "Buffer Line Memory!"},
        {803, 3, "Binnode Memory!"},
    };
    for (const Case& c : cases) {
        seam.boxes.clear();
        ShowRenderError(c.code);
        ASSERT_EQ(seam.BoxIds(), std::vector<int>{c.stringId}) << c.code;
        EXPECT_STREQ(RenderErrorLogText(c.code), c.text);
    }
    seam.boxes.clear();
    ShowRenderError(0);
    ShowRenderError(110);
    EXPECT_TRUE(seam.boxes.empty());
    ShowRenderError(109);  // a real text, not a missing string-table entry
    EXPECT_EQ(seam.BoxIds(), std::vector<int>{230});
    std::string text = ReadFileBytes(log);
    EXPECT_NE(text.find("Binnode Memory!     "), std::string::npos);
    EXPECT_NE(text.find("Can Not Load File!"), std::string::npos);
    // Neither 0 nor Escape (110) leaves a line; with the log off only the box shows.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), static_cast<long>(std::size(cases)) + 1);
    DisableLog();
    seam.boxes.clear();
    ShowRenderError(802);
    EXPECT_EQ(seam.BoxIds(), std::vector<int>{3});
    EXPECT_EQ(ReadFileBytes(log), text);
    SetLogFileName(String(""));
}

// A render error met while its box is up (a view drawn again behind the box, failing the same
// way) is not stacked on it; the next one after the box shows again.
TEST(RenderErrors, OneBoxAtATime) {
    class DrawsAgainBehindTheBox : public RecordingSeam {
    public:
        short MessageBox(int textId, const std::string& text, int kind, const std::string& caption) override {
            const short answer = RecordingSeam::MessageBox(textId, text, kind, caption);
            ShowRenderError(803);
            ShowRenderError(107);
            return answer;
        }
    } seam;
    ShowRenderError(803);
    EXPECT_EQ(seam.BoxIds(), std::vector<int>{3});
    ShowRenderError(107);
    EXPECT_EQ(seam.BoxIds(), (std::vector<int>{3, 231}));
    for (int code : {107, 800, 801, 802, 803}) EXPECT_TRUE(IsRenderMemoryCode(code)) << code;
    for (int code : {0, 108, 109, 110, 111, 704, 804}) EXPECT_FALSE(IsRenderMemoryCode(code)) << code;
}

// A sphere over a patch floor, one sun light, rendered at 32 x 24.
class TinyRender : public ::testing::Test {
protected:
    PatchFixture floorPatch = PatchFixture::Flat(Vec3(-50, -50, -30), 100);
    TestScene scene;
    RenderContext rc;
    Light sun;

    void SetUp() override {
        SceneSegment* ball = scene.AddFloorAndBall(floorPatch);
        ball->material.green = ball->material.red = 0.25f;
        ASSERT_EQ(BuildRenderScene(scene.figure, nullptr, nullptr), 0);
        sun.type = kLightSun;
        sun.direction = Vec3(0, 0, 1);
        sun.colour = Vec3(1, 1, 1);
        rc.lights = &sun;
        rc.ambient = 0.2f;
        rc.background = Vec3(0, 0, 0);
    }
};

TEST_F(TinyRender, PixelsMatchIndependentValuesAndTargaReadsBack) {
    PinholeCamera camera(&rc, Vec3(), 16);
    TempDir dir;
    std::string path = dir.File("frame.tga");
    int handle = TgaCreateFile(path, 32, 24, 32, false);
    ASSERT_GE(handle, 0);
    ScanSetup s = Rect(-16, -12, 15, 11, &camera, nullptr);
    s.colourFile = handle;
    ASSERT_EQ(ScanPlain(s), 0);
    ASSERT_EQ(TgaClose(handle, nullptr, 1.0f, 32, -1, kTgaStraightAlpha), 1);
    int reader = TgaOpenFile(path);
    ASSERT_GE(reader, 0);
    auto pixel = [&](int x, int y) {
        std::uint8_t row[32 * 4];
        EXPECT_EQ(TgaReadRowAt(reader, row, 11 - y, 32, 32), 1);
        std::uint32_t v;
        std::memcpy(&v, row + (x + 16) * 4, 4);
        return std::array<int, 4>{row[(x + 16) * 4], row[(x + 16) * 4 + 1], row[(x + 16) * 4 + 2],
                                  row[(x + 16) * 4 + 3]};
    };
    // The centre ray meets the sphere head-on: (ambient + N.L) x colour; the bright blue
    // channel (1.2 x 255) is clamped at 255, not wrapped.
    auto c = pixel(0, 0);
    float z = 1.2f;  // N.L for the centre pixel's ray is nearly 1
    (void)z;
    Vec3 d = camera.RayDirection(0, 0);
    float nl = static_cast<float>(-d.z);  // sphere centre on the axis: N = -d at the front point
    EXPECT_NEAR(c[0], static_cast<int>((0.2f + nl) * 1.0f * 255 > 255 ? 255 : (0.2f + nl) * 255), 1);
    EXPECT_NEAR(c[1], static_cast<int>((0.2f + nl) * 0.25f * 255), 1);
    EXPECT_EQ(c[3], 255);
    // A corner pixel sees the floor: flat, N.L = 1.
    auto f = pixel(-16, 11);
    EXPECT_NEAR(f[0], static_cast<int>(1.2f * 0.5f * 255), 1);
    EXPECT_EQ(f[3], 255);
    // The sphere's rim at x = 6 of row 0 is beyond the sphere: floor again.
    Vec3 rd = camera.RayDirection(8, 0);
    float t = -30 / rd.z;
    EXPECT_GT(std::fabs(rd.x * -20 / rd.z), 4.0f);  // passes beside the sphere
    EXPECT_LT(std::fabs(rd.x * t), 50.0f);
    auto g = pixel(8, 0);
    EXPECT_NEAR(g[0], static_cast<int>(1.2f * 0.5f * 255), 1);
    if (std::system("identify -version >/dev/null 2>&1") != 0) GTEST_SKIP() << "ImageMagick is not installed";
    std::string cmd = "identify -format '%w %h' '" + path + "' > '" + dir.File("size.txt") + "' 2>/dev/null";
    if (std::system(cmd.c_str()) != 0) GTEST_SKIP() << "identify cannot run here";
    EXPECT_EQ(ReadFileBytes(dir.File("size.txt")), "32 24");
    // ImageMagick's own reading of the centre pixel (row 11 from the top is y = 0).
    cmd = "convert '" + path +
          "' -format '%[fx:int(255*p{16,11}.b+0.5)] %[fx:int(255*p{16,11}.g+0.5)]' info: > '" +
          dir.File("px.txt") + "' 2>/dev/null";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    EXPECT_EQ(ReadFileBytes(dir.File("px.txt")), std::to_string(c[0]) + " " + std::to_string(c[1]));
}

}  // namespace

namespace {

// Samples left of x = 1.5 hit at depth 5 with shadow ratio (0.5, 1, 1); the rest miss.
class HalfShadowed : public PixelTracer {
public:
    float TracePixel(float x, float, Vec3* colour, Vec3* ratio, float* t) override {
        if (x < 1.5f) {
            *colour = Vec3(0.2f, 0.4f, 0.6f);
            *ratio = Vec3(0.5f, 1, 1);
            *t = 0;
            return 5;
        }
        *colour = Vec3();
        *ratio = Vec3(1, 1, 1);
        *t = 1;
        return kFarDistance;
    }
};

struct Outputs {
    TempDir dir;
    int colour, shadow, depth;
    Outputs() {
        colour = TgaCreateFile(dir.File("c.tga"), 4, 2, 32, false);
        shadow = TgaCreateFile(dir.File("s.tga"), 4, 2, 32, false);
        depth = TgaCreateFile(dir.File("d.tga"), 4, 2, 32, false);
    }
    std::array<std::uint8_t, 4> Pixel(int handle, int row, int column) {
        std::uint8_t bytes[16];
        EXPECT_EQ(TgaReadRowAt(handle, bytes, row, 4, 32), 1);
        return {bytes[column * 4], bytes[column * 4 + 1], bytes[column * 4 + 2], bytes[column * 4 + 3]};
    }
    ~Outputs() {
        for (int h : {colour, shadow, depth}) TgaClose(h, nullptr, 1, 32, -1, kTgaStraightAlpha);
    }
};

TEST(ScanLoops, PlainWritesColourDepthAndShadowRows) {
    HalfShadowed tracer;
    Outputs out;
    ScanSetup s = Rect(0, 0, 3, 1, &tracer, nullptr);
    s.background = Vec3(0, 0, 1);
    s.renderFlags = 0x10;
    s.outputBits = kOutputShadow | kOutputDepth;
    s.colourFile = out.colour, s.shadowFile = out.shadow, s.depthFile = out.depth;
    ASSERT_EQ(ScanPlain(s), 0);
    auto hit = out.Pixel(out.colour, 0, 0);
    EXPECT_EQ(hit, (std::array<std::uint8_t, 4>{51, 102, 153, 255}));
    auto miss = out.Pixel(out.colour, 1, 3);
    EXPECT_EQ(miss, (std::array<std::uint8_t, 4>{0, 0, 255, 0}));  // background, alpha 0
    auto d = out.Pixel(out.depth, 0, 0);
    float depth;
    std::uint32_t u = d[0] | d[1] << 8 | d[2] << 16 | static_cast<std::uint32_t>(d[3]) << 24;
    std::memcpy(&depth, &u, 4);
    EXPECT_EQ(depth, 5);
    d = out.Pixel(out.depth, 0, 3);
    u = d[0] | d[1] << 8 | d[2] << 16 | static_cast<std::uint32_t>(d[3]) << 24;
    std::memcpy(&depth, &u, 4);
    EXPECT_EQ(depth, kFarDistance);
    auto sh = out.Pixel(out.shadow, 0, 0);
    EXPECT_EQ(sh[0], 126);      // 0.5 x 255 = 127, lowest bit cleared
    EXPECT_EQ(sh[1], 254 | 1);  // marked: the ratio is not (1, 1, 1)
    auto clear = out.Pixel(out.shadow, 0, 3);
    EXPECT_EQ(clear[1], 254);  // a ratio of exactly 1 leaves the mark clear
}

TEST(ScanLoops, StillShadowImageOfAnUnrefinedPixelKeepsItsRatio) {
    HalfShadowed tracer;
    Outputs out;
    ScanSetup s = Rect(0, 0, 3, 1, &tracer, nullptr);
    s.renderFlags = 0x10;
    s.outputBits = kOutputShadow | kOutputDepth;
    s.colourFile = out.colour, s.shadowFile = out.shadow, s.depthFile = out.depth;
    ASSERT_EQ(ScanStill(s), 0);
    auto sh = out.Pixel(out.shadow, 0, 0);  // first row: never refined
    EXPECT_EQ(sh[0] & ~1, 126);             // the sample's own ratio, not an empty sum
    EXPECT_EQ(sh[2] & 1, 1);                // mark A: the sample hit
    auto missDepth = out.Pixel(out.depth, 1, 3);
    EXPECT_EQ(missDepth, (std::array<std::uint8_t, 4>{0, 0, 0, 0}));  // all samples missed: depth 0
}

}  // namespace
