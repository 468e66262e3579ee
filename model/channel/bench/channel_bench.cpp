// Channel evaluation in frame order and at random, and key reduction of a dense channel.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "model/channel/channel_eval.h"
#include "model/channel/channel_set.h"

namespace {

// A set whose channel 0 has `keys` smooth keys spread over `frames` frames.
ChannelSet* MakeSet(int keys, int frames) {
    ChannelSet* set = NewChannelSet(String("bench"), 1, 18, nullptr);
    Channel& ch = set->channels[0];
    ControlPoint* last = nullptr;
    const float step = static_cast<float>(frames - 1) / (keys - 1);
    for (int i = 0; i < keys; ++i) {
        const float x = i * step;
        last = InsertControlPointWith(last, x, 100 * std::sin(x * 0.013f) + 20 * std::sin(x * 0.21f), ChannelPoolAlloc,
                                      ChannelPoolFree);
        if (!ch.first) ch.first = last;
    }
    UpdateChannelTangents(set, 0);
    return set;
}

// Frames 1..100000 in order; the argument is the number of keys. The time per frame does
// not grow with the keys: the cursor starts each search at the segment last evaluated.
void BM_EvaluateInOrder(benchmark::State& state) {
    const int frames = 100000;
    ChannelSet* set = MakeSet(static_cast<int>(state.range(0)), frames);
    for (auto _ : state) {
        float sum = 0;
        for (int f = 1; f <= frames; ++f) sum += GetChannelValue(set, 0, static_cast<float>(f));
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * frames);
    FreeChannelSet(&set, ChannelPoolFree);
}
BENCHMARK(BM_EvaluateInOrder)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// 100000 frames at random over the same channel.
void BM_EvaluateRandom(benchmark::State& state) {
    const int frames = 100000;
    ChannelSet* set = MakeSet(static_cast<int>(state.range(0)), frames);
    std::vector<float> order(frames);
    std::mt19937 random(1);
    std::uniform_real_distribution<float> pick(1.0f, static_cast<float>(frames));
    for (float& f : order) f = pick(random);
    for (auto _ : state) {
        float sum = 0;
        for (float f : order) sum += GetChannelValue(set, 0, f);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * frames);
    FreeChannelSet(&set, ChannelPoolFree);
}
BENCHMARK(BM_EvaluateRandom)->Arg(1000)->Unit(benchmark::kMillisecond);

// A key at every one of 10000 frames, reduced with a tolerance of 0.5 (values span +-120).
void BM_ReduceDenseChannel(benchmark::State& state) {
    const int frames = 10000;
    int kept = 0;
    for (auto _ : state) {
        state.PauseTiming();
        ChannelSet* set = MakeSet(frames, frames);
        state.ResumeTiming();
        ReduceKeys(set, 0, 0.5f, ChannelPoolFree);
        state.PauseTiming();
        kept = CountSplinePoints(set->channels[0].first).count;
        FreeChannelSet(&set, ChannelPoolFree);
        state.ResumeTiming();
    }
    state.counters["keys_kept"] = kept;
}
BENCHMARK(BM_ReduceDenseChannel)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
