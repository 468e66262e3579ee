// Evaluation of a three-level material (turbulence over checker over noise) at surface
// points: the renderer's per-sample hot path.
#include <benchmark/benchmark.h>

#include <vector>

#include "materials/attribute.h"
#include "materials/noise.h"
#include "materials/procedural_attributes.h"

namespace {

// The leaf passes on only groups that have keys, so each channel that should take part gets one.
// The 20 on channel 8 becomes a transparency of 0.2.
Attribute* Leaf(float r, float g, float b) {
    Attribute* a = CreateAttribute(kAttrBasic);
    SetParameterKey(a->parameters, 0, 1, r);
    SetParameterKey(a->parameters, 1, 1, g);
    SetParameterKey(a->parameters, 2, 1, b);
    SetParameterKey(a->parameters, 8, 1, 20);
    return a;
}

// Checker disturbed by turbulence; child A a noise node over two colours, child B a colour.
Attribute* ThreeLevelTree() {
    Attribute* checker = CreateAttribute(kAttrChecker);
    SetParameterKey(checker->parameters, 6, 1, 20);
    Attribute* turbulence = CreateAttribute(kAttrTurbulence);
    SetParameterKey(turbulence->parameters, 6, 1, 50);
    checker->AppendChild(turbulence);
    Attribute* noise = CreateAttribute(kAttrNoise);
    noise->AppendChild(Leaf(255, 200, 0));
    noise->AppendChild(Leaf(0, 40, 255));
    // Append order picks the roles: turbulence is passed over, so the noise node becomes child A
    // and the leaf after it child B.
    checker->AppendChild(noise);
    checker->AppendChild(Leaf(30, 30, 30));
    // Sets the frame for the whole tree now, so the timed loop does not pay for it.
    checker->SetFrame(1);
    return checker;
}

void BM_EvaluateThreeLevelTree(benchmark::State& state) {
    InitNoiseTables();
    Attribute* tree = ThreeLevelTree();
    const int count = static_cast<int>(state.range(0));
    std::vector<Vec3> points;
    points.reserve(count);
    // A fixed seed and points made ahead keep random numbers out of the timing and the work alike
    // between runs.
    SeedRandom(0);
    for (int i = 0; i < count; ++i)
        points.emplace_back(NextRandom() * 200 - 100, NextRandom() * 200 - 100, NextRandom() * 200 - 100);
    for (auto _ : state) {
        float sum = 0;
        for (const Vec3& p : points) {
            // A fresh record for each point, because the blend mixes in what the record already
            // holds.
            SurfaceAttrValues v;
            tree->Evaluate(p, 0.5f, v, 1.0f);
            sum += v.red;
        }
        // Using the sum keeps the compiler from dropping the evaluations.
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * count);
    delete tree;
}
BENCHMARK(BM_EvaluateThreeLevelTree)->Arg(1000000)->Unit(benchmark::kMillisecond);

void BM_Noise3(benchmark::State& state) {
    InitNoiseTables();
    float x = 0.1f, sum = 0;
    for (auto _ : state) {
        sum += Noise3(Vec3(x, x * 0.7f, x * 1.3f));
        // Moving the point makes each call work on new coordinates.
        x += 0.37f;
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Noise3);

}  // namespace

BENCHMARK_MAIN();
