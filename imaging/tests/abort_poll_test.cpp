#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "foundation/util/poll_clock.h"
#include "imaging/abort_poll.h"

namespace {

int g_asked = 0;
int g_answer = 0;
int CountingPoller(AbortFlags& flags) {
    ++g_asked;
    if (g_answer) flags.aborted = 1;
    return g_answer;
}

// The platform's queue is dear to ask (a Wine server round trip): a loop that polls on every
// pixel asks it once an interval, while a stop already requested is answered at once.
TEST(AbortPoll, AsksTheQueueOnceAnInterval) {
    g_asked = g_answer = 0;
    SetAbortPoller(CountingPoller);
    SetAbortWatch(0);  // an operation starts: its first poll asks
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 20000; ++i) EXPECT_EQ(PollAbort(), 0);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_GE(g_asked, 1);
    EXPECT_LE(g_asked, 1 + elapsed / PollClock::kPollInterval);

    // Escape pressed: seen at the first poll after the interval, within it.
    g_answer = 1;
    std::this_thread::sleep_for(PollClock::kPollInterval + std::chrono::milliseconds(5));
    const int before = g_asked;
    EXPECT_EQ(PollAbort(), 1);
    EXPECT_EQ(g_asked, before + 1);
    // Aborted already: every later poll says so without waiting for the interval.
    EXPECT_EQ(PollAbort(), 1);
    EXPECT_EQ(WasAborted(), 1);

    // A new operation asks at its first poll.
    g_answer = 0;
    SetAbortWatch(0);
    const int again = g_asked;
    EXPECT_EQ(PollAbort(), 0);
    EXPECT_EQ(g_asked, again + 1);
    // Between the steps of a run (its frames) the queue is asked at once, however short
    // the step was.
    EXPECT_EQ(PollAbortNow(), 0);
    EXPECT_EQ(PollAbortNow(), 0);
    EXPECT_EQ(g_asked, again + 3);
    SetAbortPoller(nullptr);
}

}  // namespace
