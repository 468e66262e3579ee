// An Escape taken exactly as a render thread is refused memory. A material whose evaluation on
// a render thread (any thread but the one that polls) is refused memory once (std::bad_alloc,
// as the system refuses it) while the polling thread is inside its poll; the poll, told by the
// race, takes the Escape at that moment. The refused thread waits at the material until the
// poll comes, and the other render threads until the refusal, so the drawing cannot end before
// the polling thread polls. A frame's calling thread polls until its rows are written, which
// the waiting thread's row never is. Where the polling thread shades a share of its own (a job
// of RunOnRenderThreads), it polls only until its share is done: there it waits, before its
// share begins (the render loop's seam, SetCallersShareHookForTests), until a thread waits to be
// refused or the others have done their work, and its next poll, the first of its share, asks
// the queue. Nothing is timed and nothing sleeps for the race to meet, however busy the machine.
// With one thread nothing is refused: the first poll takes the Escape.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <new>
#include <thread>

#include "imaging/abort_poll.h"
#include "materials/attribute.h"
#include "render/scan_loops.h"
#include "testing/recording_seam.h"

namespace escape_race {

// Waits until `met()` is true, for at most a minute: only a race that can no longer meet
// waits that long (timed by the clock: under Wine a sleep shorter than a millisecond may
// return at once); false when it never was.
inline bool WaitUntil(const std::function<bool()>& met) {
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (!met() && std::chrono::steady_clock::now() < giveUp)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return met();
}
inline bool WaitFor(const std::atomic<bool>& flag) {
    return WaitUntil([&] { return flag.load(); });
}

class Race {
public:
    Race() = default;
    Race(const Race&) = delete;
    Race& operator=(const Race&) = delete;
    ~Race() { Disarm(); }

    // From now on, for a drawing on `threads` threads polled from this thread.
    void Arm(int threads) {
        threads_ = threads;
        caller_ = std::this_thread::get_id();
        claimed_ = waiting_ = polling_ = refused_ = false;
        answered_ = met_ = false;
        Armed() = this;
        SetCallersShareHookForTests(CallersShare);
        armed_ = true;
    }
    void Disarm() {
        armed_ = false;
        if (Armed() != this) return;
        SetCallersShareHookForTests(nullptr);
        Armed() = nullptr;
    }

    // The poll, on the polling thread: true when it takes the Escape now. With several threads,
    // the first poll made once a thread waits to be refused; it returns once the thread has been.
    bool EscapeNow() {
        if (!armed_.load() || answered_) return false;
        if (threads_ > 1) {
            if (!waiting_.load()) return false;
            polling_ = true;
            met_ = WaitFor(refused_);
        }
        answered_ = true;
        return true;
    }
    // The material's evaluation, on any thread: std::bad_alloc on the thread refused. The
    // polling thread's own shading goes on.
    void Evaluating() {
        if (!armed_.load() || threads_ <= 1 || std::this_thread::get_id() == caller_) return;
        if (!claimed_.exchange(true)) {
            waiting_ = true;
            WaitFor(polling_);
            refused_ = true;
            throw std::bad_alloc();
        }
        WaitFor(refused_);
    }

    // The poll took the Escape; with several threads, as a thread was refused.
    bool Answered() const { return answered_; }
    bool Met() const { return met_; }

private:
    static Race*& Armed() {
        static Race* armed = nullptr;
        return armed;
    }
    // The polling thread, before its share of a job the render threads took shares of.
    static void CallersShare(int threadsAtWork) {
        Race* race = Armed();
        if (!race || !race->armed_.load() || race->threads_ <= 1 || threadsAtWork == 0 || race->polling_.load() ||
            std::this_thread::get_id() != race->caller_)
            return;
        WaitUntil([&] { return race->waiting_.load() || RenderThreadsAtWork() == 0; });
        // The poll clock starts again (nothing is watched and no stop was taken yet, so that is
        // all this changes), so the first poll of the share asks the queue.
        if (race->waiting_.load()) SetAbortWatch(0);
    }

    std::atomic<bool> armed_{false}, claimed_{false}, waiting_{false}, polling_{false}, refused_{false};
    int threads_ = 1;
    std::thread::id caller_;
    // The polling thread's own.
    bool answered_ = false, met_ = false;
};

// The seam whose poll is the race's: the Escape taken as a render thread is refused memory.
class EscapeAsRefused : public RecordingSeam {
public:
    explicit EscapeAsRefused(Race* race) : race_(race) {}
    bool AbortRequested() override { return race_->EscapeNow(); }

private:
    Race* race_;
};

// A material node evaluated at every point of its surface (a kind of node no shading skips or
// takes as uniform), orange, and refused memory as the race says.
class RefusingMaterial : public Attribute {
public:
    explicit RefusingMaterial(Race* race) : race_(race) { flags = 0; }
    short GetType() const override { return 99; }
    int Evaluate(const Vec3&, float, SurfaceAttrValues& out, float) override {
        race_->Evaluating();
        out.flags |= kSurfColor;
        out.red = 0.9f;
        out.green = 0.5f;
        out.blue = 0.1f;
        return 1;
    }

private:
    Race* race_;
};

}  // namespace escape_race
