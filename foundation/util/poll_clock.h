// The clock of long loops that poll for Escape. Under Wine every message-queue call is a
// round trip to the Wine server, far dearer than the work between two polls, so a loop
// reads this cheap clock and asks the queue only when kPollInterval has passed since it
// last asked: Escape still stops the loop within a few hundredths of a second.
#pragma once

#include <chrono>

class PollClock {
public:
    static constexpr std::chrono::milliseconds kPollInterval{20};

    // True when the queue is due to be asked; the interval then starts again.
    bool Due() {
        const auto now = std::chrono::steady_clock::now();
        if (asked_ && now - last_ < kPollInterval) return false;
        asked_ = true;
        last_ = now;
        return true;
    }
    // The next Due() is true (an operation starts: its first poll asks at once).
    void Restart() { asked_ = false; }

private:
    bool asked_ = false;
    std::chrono::steady_clock::time_point last_{};
};
