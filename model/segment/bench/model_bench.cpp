// Save, load, patch finding and patch evaluation on generated N x N lattice models.
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>

#include "foundation/util/memory_pool.h"
#include "model/patch/patch_eval.h"
#include "model/patch/patch_finder.h"
#include "model/patch/tests/model_builder.h"
#include "model/segment/segment_commands.h"
#include "model/segment/segment_file.h"
#include "model/spline/spline_edit.h"
#include "testing/recording_seam.h"

namespace {

std::string FileFor(int n) { return "/tmp/kx_model_bench_" + std::to_string(n) + ".seg"; }

// One lattice segment per size, built once, with a gently curved surface.
Segment& LatticeSegment(int n) {
    static std::map<int, std::unique_ptr<Segment>> cache;
    auto& slot = cache[n];
    if (!slot) {
        SetMemoryLimit(1LL << 40);
        ModelBuilder b;
        ModelBuilder::Lattice(b, n);
        ForEachListPoint(b.List(), [](ControlPoint* cp) {
            cp->vectors[2] = 0.01f * cp->vectors[0] * cp->vectors[1];
        });
        slot.reset(new Segment);
        slot->SetModelRecord(NewEmptyModelRecord());
        *slot->ModelSplines() = b.Release();
        CopyModelToWorking(slot.get());
        slot->highestNumber = static_cast<std::int32_t>(MaxCpNumber(*slot->ModelSplines()));
        slot->patches.SetLimit(1 << 30);
        WriteModelFile(slot.get(), FileFor(n), *slot->ModelSplines());
    }
    return *slot;
}

void PeakMemory(benchmark::State& state) {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["peak_MB"] = usage.ru_maxrss / 1024.0;
    state.counters["points"] = 2.0 * state.range(0) * state.range(0);
}

void BM_Save(benchmark::State& state) {
    Segment& seg = LatticeSegment(static_cast<int>(state.range(0)));
    std::string path = FileFor(static_cast<int>(state.range(0))) + ".out";
    for (auto _ : state) benchmark::DoNotOptimize(WriteModelFile(&seg, path, *seg.ModelSplines()));
    std::remove(path.c_str());
    PeakMemory(state);
}

void BM_Load(benchmark::State& state) {
    RecordingSeam seam;
    LatticeSegment(static_cast<int>(state.range(0)));
    double modelBytes = 0;
    for (auto _ : state) {
        Segment seg;
        long long before = GetCountedTotal();
        benchmark::DoNotOptimize(LoadSegmentModel(&seg, FileFor(static_cast<int>(state.range(0)))));
        modelBytes = static_cast<double>(GetCountedTotal() - before);
    }
    // Pool memory of one loaded segment: model record splines plus the working copy.
    state.counters["model_MB"] = modelBytes / (1024.0 * 1024.0);
    PeakMemory(state);
}

void BM_FindPatches(benchmark::State& state) {
    Segment& seg = LatticeSegment(static_cast<int>(state.range(0)));
    int count = 0;
    for (auto _ : state) {
        PatchArray patches;
        patches.SetLimit(1 << 30);
        FindPatches(seg.workingSplines, nullptr, &patches, &count, 1);
    }
    state.counters["patches"] = count;
    PeakMemory(state);
}

void BM_EvaluateAll(benchmark::State& state) {
    Segment& seg = LatticeSegment(static_cast<int>(state.range(0)));
    PatchArray patches;
    patches.SetLimit(1 << 30);
    int count = 0;
    FindPatches(seg.workingSplines, nullptr, &patches, &count, 1);
    PatchGrid grid;
    for (auto _ : state)
        for (int i = 0; i < count; ++i) {
            EvaluatePatchInto(patches[i], &grid);
            benchmark::DoNotOptimize(grid.normals[4]);
        }
    state.counters["patches"] = count;
    PeakMemory(state);
}

// Open Segment of a lattice as the user waits for it, with Max. Memory Used raised in
// Global Preferences to 256 MB: the file read with its companions, the working copy made,
// the patches found (at most the 32767 a segment keeps) and their normals aligned. The
// 400 x 400 lattice (320,000 points) must open in under a second.
void BM_OpenWithRaisedLimit(benchmark::State& state) {
    RecordingSeam seam;
    const int n = static_cast<int>(state.range(0));
    static std::map<int, std::string> written;
    if (!written.count(n)) {
        SetMemoryLimit(1LL << 40);
        ModelBuilder b;
        ModelBuilder::Lattice(b, n);
        Segment seg;
        seg.SetModelRecord(NewEmptyModelRecord());
        *seg.ModelSplines() = b.Release();
        written[n] = FileFor(n) + ".open.seg";
        WriteModelFile(&seg, written[n], *seg.ModelSplines());
    }
    const long long limit = GetMemoryLimit();
    int patches = 0;
    for (auto _ : state) {
        SetMemoryLimit(GetCountedTotal() + MemoryLimitFromKilobytes(262144));
        auto seg = std::make_unique<Segment>();
        seg->name = written[n];
        if (!LoadSegmentModel(seg.get()) || !FindSegmentPatches(seg.get(), 1) || !AlignNormals(seg.get())) {
            state.SkipWithError("the lattice did not open");
            break;
        }
        patches = seg->patchCount;
        // Closing the window is not part of opening it.
        state.PauseTiming();
        seg.reset();
        state.ResumeTiming();
    }
    SetMemoryLimit(limit);
    state.counters["patches"] = patches;
    PeakMemory(state);
}

}  // namespace

BENCHMARK(BM_OpenWithRaisedLimit)->Arg(200)->Arg(400)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Save)->Arg(100)->Arg(200)->Arg(400)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Load)->Arg(100)->Arg(200)->Arg(400)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FindPatches)->Arg(100)->Arg(200)->Arg(400)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EvaluateAll)->Arg(100)->Arg(200)->Arg(400)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
