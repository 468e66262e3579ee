// Times a test compares on a machine that other work shares (CI builds beside the tests, and
// so do other people's builds): a spell of load slows one measurement and not the next, by
// several times over. So a time is the least of several, and two sizes are timed in turn and
// measured again while their comparison fails: work whose time really grows faster than the
// comparison allows never passes, however quiet the machine.
#pragma once

#include <algorithm>
#include <chrono>
#ifndef _WIN32
#include <time.h>
#endif

namespace timings {

// Seconds that `work()` takes. Natively, the seconds this thread ran: a thread the machine's
// other work keeps waiting is not charged for the wait, so a longer piece of work (waited on
// more often on a loaded machine) is not made to look as if it grew faster than it does.
// Under Wine a thread's own time comes in whole ticks of a hundredth of a second, too coarse
// for the small sizes, so there it is the steady clock's seconds.
template <class Work>
double Seconds(Work&& work) {
#ifndef _WIN32
    timespec start{}, end{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &start);
    work();
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &end);
    return static_cast<double>(end.tv_sec - start.tv_sec) + 1e-9 * static_cast<double>(end.tv_nsec - start.tv_nsec);
#else
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
#endif
}

// The least seconds of `runs` runs of `work()`.
template <class Work>
double LeastSeconds(Work&& work, int runs = 3) {
    double least = 1e30;
    for (int run = 0; run < runs; ++run) least = std::min(least, Seconds(work));
    return least;
}

// The least times of a small and a large piece of work: `small()` and `large()` each answer
// the seconds of one run (a test leaves out what it does not time). They run in turn, so a
// spell of load weighs on both alike, at least `rounds` times each, and on, up to
// `mostRounds`, while the large takes `most` times the small or longer. In each round the small
// runs again and again until its runs have taken as long as the large's (at most 64 runs), and
// counts as their mean: a run of a few milliseconds may pass whole between two waits of a
// loaded machine while one of a fifth of a second never does (under Wine, where the steady
// clock is what is read), so the least of single small runs would be a time the large could
// never show, and a reader in step with its input would look as if it grew faster.
struct InStep {
    double small = 1e30, large = 1e30;
};
template <class Small, class Large>
InStep TimedInStep(Small&& small, Large&& large, double most, int rounds = 3, int mostRounds = 20) {
    InStep t;
    for (int round = 0; round < mostRounds; ++round) {
        const double largeRun = large();
        double smallRuns = 0;
        int runs = 0;
        do {
            smallRuns += small();
            ++runs;
        } while (smallRuns < largeRun && runs < 64);
        t.small = std::min(t.small, smallRuns / runs);
        t.large = std::min(t.large, largeRun);
        if (round + 1 >= rounds && t.large < most * t.small) break;
    }
    return t;
}

}  // namespace timings
