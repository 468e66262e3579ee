// An Escape taken exactly as a render thread is refused memory. A material whose evaluation on
// a render thread (any thread but the one that polls) is refused memory once (std::bad_alloc,
// as the system refuses it) while the polling thread is inside its poll; the poll, told by the
// race, takes the Escape at that moment. The other render threads wait at the material until
// the refusal, so the drawing cannot end before the polling thread polls; the polling thread,
// when it shades too, waits at the material until a thread is about to be refused and then
// long enough for its poll to come due (the queue is asked at most every few hundredths of a
// second). With one thread nothing is refused: the first poll takes the Escape.
#pragma once

#include <atomic>
#include <chrono>
#include <new>
#include <thread>

#include "materials/attribute.h"
#include "testing/recording_seam.h"

namespace escape_race {

// Waits until `flag` is set, for at most five seconds (timed by the clock: under Wine a sleep
// shorter than a millisecond may return at once); false when it never was.
inline bool WaitFor(const std::atomic<bool>& flag) {
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!flag.load() && std::chrono::steady_clock::now() < giveUp)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return flag.load();
}

class Race {
public:
    // From now on, for a drawing on `threads` threads polled from this thread.
    void Arm(int threads) {
        threads_ = threads;
        caller_ = std::this_thread::get_id();
        claimed_ = waiting_ = polling_ = refused_ = false;
        answered_ = met_ = slept_ = false;
        armed_ = true;
    }
    void Disarm() { armed_ = false; }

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
    // The material's evaluation, on any thread: std::bad_alloc on the thread refused.
    void Evaluating() {
        if (!armed_.load() || threads_ <= 1) return;
        if (std::this_thread::get_id() == caller_) {
            if (slept_ || polling_.load()) return;
            slept_ = true;
            WaitFor(waiting_);
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
            return;
        }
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
    std::atomic<bool> armed_{false}, claimed_{false}, waiting_{false}, polling_{false}, refused_{false};
    int threads_ = 1;
    std::thread::id caller_;
    // The polling thread's own.
    bool answered_ = false, met_ = false, slept_ = false;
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
