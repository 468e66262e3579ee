// What a save waits for the disk: a 400 x 400 lattice segment (160,000 points) and a scene of
// 100 figures saved through the writers as the program saves them, each with its data
// flushed to the disk before it takes its name (and the folder after) and without.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "choreography/choreography.h"
#include "choreography/choreography_file.h"
#include "foundation/util/file_io.h"
#include "foundation/util/memory_pool.h"
#include "model/segment/segment_file.h"
#include "staging/tests/large_documents.h"

namespace {

namespace fs = std::filesystem;

// A 400 x 400 lattice is far beyond the default memory limit (Global Preferences' Max.
// Memory Used); a user saving one has raised it.
void RaiseMemoryLimit() {
    if (GetMemoryLimit() < (1LL << 31)) SetMemoryLimit(1LL << 31);
}

fs::path Folder() {
    const fs::path folder = fs::temp_directory_path() / "kx_save_bench";
    fs::create_directories(folder);
    return folder;
}

void SaveLattice(benchmark::State& state) {
    RaiseMemoryLimit();
    SetSavesFlushedToDisk(state.range(0) != 0);
    Segment segment;
    MakeLatticeSegment(&segment, (Folder() / "lattice.seg").string(), 400);
    for (auto _ : state)
        if (WriteModelFile(&segment, segment.name, *segment.ModelSplines()) != 1) {
            state.SkipWithError("not saved");
            return;
        }
    state.counters["MB"] = double(fs::file_size(segment.name)) / (1 << 20);
    state.SetLabel(state.range(0) ? "flushed to the disk" : "not flushed");
    SetSavesFlushedToDisk(true);
}
BENCHMARK(SaveLattice)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void SaveCrowd(benchmark::State& state) {
    RaiseMemoryLimit();
    SetSavesFlushedToDisk(state.range(0) != 0);
    Choreography scene;
    MakeCrowdScene(&scene, Folder().string(), 100);
    const String path((Folder() / "crowd.cho").string().c_str());
    for (auto _ : state)
        if (SaveChoreography(&scene, path) != 1) {
            state.SkipWithError("not saved");
            FreeChoreographyObjects(&scene);
            return;
        }
    state.counters["KB"] = double(fs::file_size(path.Text())) / 1024;
    state.SetLabel(state.range(0) ? "flushed to the disk" : "not flushed");
    FreeChoreographyObjects(&scene);
    SetSavesFlushedToDisk(true);
}
BENCHMARK(SaveCrowd)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
