// Exports of a 400 x 400 lattice model to each format: seconds per export and bytes
// written; the OBJ beside what `assimp export` writes for the same mesh, in the same run.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "foundation/util/memory_pool.h"
#include "model/io/ctm_export.h"
#include "model/io/dxf_export.h"
#include "model/io/mot_export.h"
#include "model/io/obj_export.h"
#include "model/io/qtm_export.h"
#include "model/io/rib_export.h"
#include "model/patch/tests/model_builder.h"
#include "model/segment/segment.h"
#include "model/spline/spline_edit.h"
#include "testing/recording_seam.h"

namespace {

const std::string kDir = "/tmp/kx_export_bench/";

// The first call builds the segment and the output directory; later calls return the same object,
// so a benchmark that changes the patches has to change them back.
Segment& Lattice() {
    static std::unique_ptr<Segment> segment;
    if (!segment) {
        SetMemoryLimit(1LL << 40);
        ModelBuilder b;
        ModelBuilder::Lattice(b, 400);
        // Setting z to 0.01 * x * y bends the lattice into a saddle; a point at x 10, y 20 gets z
        // 2.
        ForEachListPoint(b.List(), [](ControlPoint* cp) { cp->vectors[2] = 0.01f * cp->vectors[0] * cp->vectors[1]; });
        segment = std::make_unique<Segment>();
        segment->SetModelRecord(NewEmptyModelRecord());
        *segment->ModelSplines() = b.Release();
        CopyModelToWorking(segment.get());
        // Raised before the search, so that the lattice's patches, on the order of 160,000, stay
        // far below the limit.
        segment->patches.SetLimit(1 << 30);
        FindSegmentPatches(segment.get(), 0);
        std::filesystem::create_directories(kDir);
    }
    return *segment;
}

// The export must be finished and closed by now: file_size throws when the path does not exist,
// and bytes still buffered would not count. The patch count is the lattice's, whichever file was
// written.
void Report(benchmark::State& state, const std::string& path) {
    state.counters["MB"] = static_cast<double>(std::filesystem::file_size(path)) / (1024.0 * 1024.0);
    state.counters["patches"] = Lattice().patches.Count();
}

void BM_Dxf(benchmark::State& state) {
    RecordingSeam seam;
    for (auto _ : state) benchmark::DoNotOptimize(ExportSegmentDxf(&Lattice(), (kDir + "l.dxf").c_str()));
    Report(state, kDir + "l.dxf");
}

void BM_Obj(benchmark::State& state) {
    RecordingSeam seam;
    for (auto _ : state) benchmark::DoNotOptimize(ExportSegmentObj(&Lattice(), (kDir + "l.obj").c_str()));
    Report(state, kDir + "l.obj");
}

// assimp reads the program's OBJ and writes its own OBJ of the same mesh.
void BM_AssimpObj(benchmark::State& state) {
    RecordingSeam seam;
    // BM_Obj normally leaves this file behind; when this benchmark runs alone the OBJ is made
    // here, outside the timed loop.
    if (!std::filesystem::exists(kDir + "l.obj")) ExportSegmentObj(&Lattice(), (kDir + "l.obj").c_str());
    if (std::system("command -v assimp >/dev/null 2>&1") != 0) {
        state.SkipWithError("assimp is not installed");
        return;
    }
    const std::string command = "assimp export " + kDir + "l.obj " + kDir + "assimp.obj >/dev/null 2>&1";
    // The time covers the shell, the start of assimp, its reading and its writing. The work
    // happens in a child process, so the wall-clock column shows it and the CPU column does not.
    for (auto _ : state) benchmark::DoNotOptimize(std::system(command.c_str()));
    Report(state, kDir + "assimp.obj");
}

void BM_Qtm(benchmark::State& state) {
    RecordingSeam seam;
    for (auto _ : state) {
        OpenQtmFrameFile((kDir + "l.qtm").c_str(), 0);
        ExportQtm(&Lattice());
        benchmark::DoNotOptimize(CloseExportFile());
    }
    Report(state, kDir + "l.qtm");
}

void BM_Ctm(benchmark::State& state) {
    RecordingSeam seam;
    for (auto _ : state) benchmark::DoNotOptimize(ExportCtm(&Lattice(), (kDir + "l.ctm").c_str()));
    Report(state, kDir + "l.ctm");
}

// Every patch with a plain colour (on) or none (off): coloured patches need no maps, so
// their exports time the text alone.
void PlainColour(bool on) {
    // Static because each patch keeps a pointer to it after this function returns.
    static const float grey[3] = {0.5f, 0.5f, 0.5f};
    PatchArray& patches = Lattice().patches;
    for (int i = 0; i < patches.Count(); ++i) {
        // Off sets the colour to null and clears the one flag bit, leaving the others; a colour a
        // patch had earlier is not brought back.
        patches[i].color = on ? grey : nullptr;
        patches[i].flags = static_cast<std::uint16_t>(on ? patches[i].flags | PATCH_PLAIN_COLOR
                                                         : patches[i].flags & ~PATCH_PLAIN_COLOR);
    }
}

void BM_QtmColoured(benchmark::State& state) {
    RecordingSeam seam;
    // Colouring is done outside the loop to keep it out of the time, and undone afterwards because
    // later benchmarks use the same patches.
    PlainColour(true);
    for (auto _ : state) {
        OpenQtmFrameFile((kDir + "c.qtm").c_str(), 0);
        ExportQtm(&Lattice());
        benchmark::DoNotOptimize(CloseExportFile());
    }
    PlainColour(false);
    Report(state, kDir + "c.qtm");
}

void BM_CtmColoured(benchmark::State& state) {
    RecordingSeam seam;
    PlainColour(true);
    for (auto _ : state) benchmark::DoNotOptimize(ExportCtm(&Lattice(), (kDir + "c.ctm").c_str()));
    PlainColour(false);
    Report(state, kDir + "c.ctm");
}

void BM_Rib(benchmark::State& state) {
    RecordingSeam seam;
    for (auto _ : state) benchmark::DoNotOptimize(ExportSegmentRib(&Lattice(), (kDir + "l.rib").c_str()));
    Report(state, kDir + "l.rib");
}

// The motion of 400 segments over 60 frames (the lattice's rows as a crowd of segments).
void BM_Mot(benchmark::State& state) {
    RecordingSeam seam;
    for (auto _ : state) {
        OpenMotFile((kDir + "l.mot").c_str());
        WriteActionHeaderEx(60, "crowd", 1);
        for (int frame = 1; frame <= 60; ++frame) {
            NextRealtimeFrame();
            for (int s = 0; s < 400; ++s) {
                float v[12];
                // Adding s shifts the phase per segment and k + 1 sets the speed per channel:
                // frame 1, k 0, s 0 gives sin(0.1), about 0.0998. One export passes 60 * 400 * 12
                // = 288,000 numbers to the writer.
                for (int k = 0; k < 12; ++k) v[k] = static_cast<float>(std::sin(0.1 * frame * (k + 1) + s));
                // The second field is true for s 0 to 398 and false for the frame's last segment,
                // 399.
                WriteRealtimeChannel(v, {"s" + std::to_string(s), s < 399, false});
            }
        }
        benchmark::DoNotOptimize(FinishRealtimeFile());
    }
    Report(state, kDir + "l.mot");
}

}  // namespace

BENCHMARK(BM_Dxf)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(BM_Obj)->Unit(benchmark::kSecond)->Iterations(1);
// Registered after BM_Obj, since benchmarks run in the order of registration by default and this
// one reads the file BM_Obj writes.
BENCHMARK(BM_AssimpObj)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(BM_Qtm)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(BM_Ctm)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(BM_QtmColoured)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(BM_CtmColoured)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(BM_Rib)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(BM_Mot)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK_MAIN();
