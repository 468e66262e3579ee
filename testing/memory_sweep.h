// The out-of-memory sweep: a load is run again and again with the n-th pool request failing,
// or every request from the n-th on, for every n the load needs (a seeded sample of them when
// it needs more than a test can afford), and each run is held to the rules a user relies on:
//  - a load that fails says so with the out-of-memory message alone and leaves nothing
//    visible: the older document and every list the program keeps are as they were;
//  - a load that reports success gives the document the load without failures gives, byte
//    for byte as saved;
//  - once the document is closed the pools hold what they held before, and no pool free met
//    a foreign pointer;
//  - the base folder of stored paths is what it was before a failed load, and what the load
//    without failures leaves after a successful one.
#pragma once

#include <string>
#include <vector>

#include "foundation/util/pool_faults.h"

namespace memory_sweep {

// One reader of the program with one fixture, as the sweep drives it.
class Load {
public:
    virtual ~Load() = default;
    // Reads the document the way the program does; true when the read reports success.
    virtual bool Read() = 0;
    // The document the read made as the program saves it (the files' bytes one after the other).
    virtual std::string Saved() = 0;
    // What the user sees outside the read's own result: the older document the read would
    // replace or add to, and the lists of loaded things the program keeps, as text.
    virtual std::string Visible() = 0;
    // Frees what the read made (and the lists it filled), keeping the older document.
    virtual void Close() = 0;
};

struct Options {
    // Most failure points tried per mode; a load needing more is sampled (its first and last
    // requests always among them).
    int mostPerMode = 160;
    unsigned seed = 54;
    // The message ids a failed load may show (one box, one of these).
    std::vector<int> outOfMemoryMessages = {3};
};

struct Finding {
    std::string rule;
    PoolFaultMode mode;
    long long n;
    std::string detail;
};

struct Result {
    long long requests = 0;  // pool requests of the load without failures (large blocks of a frame)
    int loads = 0;           // loads (frames) run with failures
    int failedLoads = 0;     // of which reported failure
    std::vector<Finding> findings;
};

// Runs the sweep over one load; the findings name the broken rules (empty when all held).
Result Sweep(Load& load, const Options& options = Options());

// ---- Frames and large blocks -----------------------------------------------------------
//
// A frame or a preview is made again and again with the n-th large-block request failing
// (foundation/util/large_block.h: a block the system refuses), and with every one from the
// n-th on, for every n the frame asks for (a frame asks for a few), and each run is held to:
//  - no exception leaves it (on the program's thread, or on a render thread, it would end
//    the program);
//  - a frame that fails answers one of the out-of-memory codes, and shows what the frame
//    without failures shows plus the out-of-memory message `boxesOnFailure` times (the
//    program's callers tell the user once; the engine's code is its only word); where asked
//    (`failureKeepsPicture`), it leaves the picture as it was before it (a view keeps what it
//    showed);
//  - a frame that reports done makes the picture the frame without failures makes, and shows
//    what it shows;
//  - once the frame is closed the pools and the large blocks are where they were, and no pool
//    free met a foreign pointer;
//  - after the sweep the frame without failures is made as at first (the program goes on).
class Frame {
public:
    virtual ~Frame() = default;
    // Makes the frame as the program does; its code (0 done).
    virtual int Make() = 0;
    // What a frame that reports done made (its files' or its picture's bytes).
    virtual std::string Picture() = 0;
    // Lets go what the frame made (its scene, its picture).
    virtual void Close() {}
};

struct FrameOptions {
    // The codes a failed frame may answer.
    std::vector<int> outOfMemoryCodes = {107, 802, 803};
    // The message ids that say memory ran out, and how many of them a failed frame shows.
    std::vector<int> outOfMemoryMessages = {3, 231};
    int boxesOnFailure = 0;
    // A failed frame leaves Picture() as it read before the frame.
    bool failureKeepsPicture = false;
};

// Runs the sweep over one frame; Result::requests counts its large-block requests.
Result SweepLargeBlocks(Frame& frame, const FrameOptions& options = FrameOptions());

// One line per finding, for a test's failure message.
std::string Describe(const Result& result);

}  // namespace memory_sweep
