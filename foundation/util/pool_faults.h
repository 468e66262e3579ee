// Failed pool requests: how many a thread has met (a reader compares the count before and
// after a load, so a load that met one fails whole), and failures made on purpose, so tests
// can run a load with the n-th request failing, or every request from the n-th on, or
// requests failing at random across the renderer's threads. Large blocks (large_block.h)
// can be failed the same way, each kind of request counted on its own.
#pragma once

#include <atomic>

// Pool requests that failed on the calling thread since it started: past the memory limit,
// refused by the system, too large, or failed on purpose. A failure the renderer's release
// made good is not one.
long long FailedPoolRequests();
// The same over every thread (a frame traced by several threads counts them all).
long long FailedPoolRequestsAllThreads();

enum class PoolFaultMode {
    kOff,      // nothing counted, nothing failed
    kCount,    // every request counted, none failed
    kNth,      // the n-th request fails
    kFromNth,  // the n-th request and every later one fail
    kRandom,   // each request fails with the chance 1 in n, by its number and the seed
};

// Counts the pool requests of every thread from now on (from 1) and fails them as the mode
// says. A request failed on purpose fails as one past the limit does: the renderer's release
// runs first, then the request gives null, or OutOfMemory while a recovery point is armed.
void SetPoolFaults(PoolFaultMode mode, long long n = 0, unsigned seed = 0);
// Requests counted since the last SetPoolFaults.
long long CountedPoolRequests();
// Requests failed on purpose since the last SetPoolFaults.
long long FailedOnPurpose();

// The same for the large blocks of every thread: a large-block request failed on purpose
// gives an empty block, as one the system refuses (a container growing through
// LargeBlockAllocator meets std::bad_alloc).
void SetLargeBlockFaults(PoolFaultMode mode, long long n = 0, unsigned seed = 0);
long long CountedLargeBlockRequests();
long long LargeBlocksFailedOnPurpose();

// Which requests of one kind fail on purpose: the pools and the large blocks keep one each.
class FaultPlan {
public:
    void Set(PoolFaultMode mode, long long n, unsigned seed);
    // Counts a request while a mode is set; true when it is to fail. Any thread may ask.
    bool Fails();
    long long Counted() const { return counted_.load(); }
    long long Failed() const { return failed_.load(); }

private:
    bool FailsNumber(PoolFaultMode mode, long long number) const;
    // The mode is read once a request while it is off.
    std::atomic<PoolFaultMode> mode_{PoolFaultMode::kOff};
    std::atomic<long long> n_{0};
    std::atomic<unsigned> seed_{0};
    std::atomic<long long> counted_{0};
    std::atomic<long long> failed_{0};
};
