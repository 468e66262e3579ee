// The engine's own time for the import of model files as the Sculpture window imports them
// (the file read into a segment and its patches found), built for Windows and run under Wine
// (scripts/bench.sh import) beside the native benchmark and assimp on the same files.
//
//   kx_import_winbench FILE...
//   -> one line a file: "FILE S PATCHES" (the fastest of five imports, wall-clock seconds)
#include <algorithm>
#include <chrono>
#include <cstdio>

#include "foundation/util/memory_pool.h"
#include "model/io/model_import.h"
#include "model/segment/segment.h"

int main(int argc, char** argv) {
    SetMemoryLimit(1LL << 40);
    int failed = 0;
    for (int i = 1; i < argc; ++i) {
        double best = 1e30;
        int patches = -1;
        for (int run = 0; run < 5; ++run) {
            const auto start = std::chrono::steady_clock::now();
            Segment segment;
            segment.SetModelRecord(NewEmptyModelRecord());
            if (!ImportIntoSegment(&segment, String(argv[i])) || !FindSegmentPatches(&segment, 1)) break;
            best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
            patches = segment.patches.Count();
        }
        if (patches < 0) {
            std::printf("%s failed\n", argv[i]);
            ++failed;
        } else {
            std::printf("%s %.4f %d\n", argv[i], best, patches);
        }
    }
    return failed ? 1 : 0;
}
