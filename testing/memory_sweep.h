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
    long long requests = 0;  // pool requests of the load without failures
    int loads = 0;           // loads run with failures
    int failedLoads = 0;     // of which reported failure
    std::vector<Finding> findings;
};

// Runs the sweep over one load; the findings name the broken rules (empty when all held).
Result Sweep(Load& load, const Options& options = Options());

// One line per finding, for a test's failure message.
std::string Describe(const Result& result);

}  // namespace memory_sweep
