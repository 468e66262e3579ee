// The import of the largest models of Debian's assimp-testmodels (OBJ and DXF), as the
// Sculpture window imports them: the file read into the segment and its patches found, as
// the window needs them to draw. Beside each, `assimp info` on the same file, the whole
// process (its reading and post-processing). A file that is not installed is skipped.
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "foundation/util/memory_pool.h"
#include "model/io/model_import.h"
#include "model/segment/segment.h"
#include "testing/recording_seam.h"

namespace {

const std::string kModels = "/usr/share/assimp/models/";
const char* const kFiles[] = {"DXF/wuson.dxf", "OBJ/WusonOBJ.obj", "DXF/issue_2229.dxf", "OBJ/regr01.obj",
                              "OBJ/spider.obj"};

bool Installed(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f) std::fclose(f);
    return f != nullptr;
}

void BM_Import(benchmark::State& state) {
    const std::string path = kModels + kFiles[state.range(0)];
    state.SetLabel(kFiles[state.range(0)]);
    if (!Installed(path)) {
        state.SkipWithError("assimp-testmodels is not installed");
        return;
    }
    SetMemoryLimit(1LL << 40);
    RecordingSeam seam;
    int patches = 0;
    for (auto _ : state) {
        Segment segment;
        segment.SetModelRecord(NewEmptyModelRecord());
        if (!ImportIntoSegment(&segment, String(path.c_str())) || !FindSegmentPatches(&segment, 1)) {
            state.SkipWithError("the import failed");
            return;
        }
        patches = segment.patches.Count();
    }
    state.counters["patches"] = patches;
}

// CPU seconds of the finished child processes so far.
double ChildCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}

// assimp's whole process: start, read, post-process, print and exit. Its time is the
// process's from start to exit; its CPU time goes into the counter "assimp_cpu_ms".
void BM_AssimpInfo(benchmark::State& state) {
    const std::string path = kModels + kFiles[state.range(0)];
    state.SetLabel(kFiles[state.range(0)]);
    if (!Installed(path) || std::system("command -v assimp >/dev/null 2>&1") != 0) {
        state.SkipWithError("assimp or assimp-testmodels is not installed");
        return;
    }
    const std::string command = "assimp info '" + path + "' >/dev/null 2>&1";
    const double cpuBefore = ChildCpuSeconds();
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(std::system(command.c_str()));
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    state.counters["assimp_cpu_ms"] = (ChildCpuSeconds() - cpuBefore) * 1000.0 / double(state.iterations());
}

}  // namespace

BENCHMARK(BM_Import)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AssimpInfo)->DenseRange(0, 4)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK_MAIN();
