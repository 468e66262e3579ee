// The inverse kinematics inside the mouse loop: a chain of 20 bones dragged by its end to a
// reachable target. One solve is the run of integration steps from the rest pose until the
// end is within half a unit of the target; its time must stay well under one frame at 60 Hz
// (16 ms). The steps a solve takes are reported beside it.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <string>

#include "character/figure.h"
#include "model/segment/segment.h"
#include "skeletal/forward_kinematics.h"
#include "skeletal/handles.h"
#include "skeletal/inverse_kinematics.h"

namespace {

constexpr int kBones = 20;
constexpr float kBoneLength = 10.0f;

Segment* Bone(int index, Vec3 offset) {
    auto* s = new Segment;
    s->name = ("bone" + std::to_string(index) + ".seg").c_str();
    s->offset = offset;
    s->boundsMin[0] = -1;
    s->boundsMin[1] = -kBoneLength;
    s->boundsMin[2] = -1;
    s->boundsMax[0] = 1;
    s->boundsMax[1] = 0;
    s->boundsMax[2] = 1;
    s->modelSize = kBoneLength;
    return s;
}

// A chain hanging straight down from (0, 200, 0).
struct Chain {
    Chain() {
        Segment* root = Bone(0, Vec3(0, kBones * kBoneLength, 0));
        Segment* last = root;
        for (int i = 1; i < kBones; ++i) {
            Segment* s = Bone(i, Vec3(0, -kBoneLength, 0));
            last->firstChild = s;
            last = s;
        }
        figure = new Figure(root, String("chain.fig"));
        end = last;
        InitSkeletalEditState(&ik, figure, 1);
    }
    ~Chain() {
        FreeSkeletalEditState(&ik);
        DestroyFigure(figure);
    }
    Figure* figure;
    Segment* end;
    IKState ik;
};

float Distance(const Vec3& a, const Vec3& b) {
    const Vec3 d = a - b;
    return float(std::sqrt(DotProduct(d, d)));
}

void BM_SolveTwentyBoneChain(benchmark::State& state) {
    Chain chain;
    IKState* ik = &chain.ik;
    ::Handle* end = chain.end->handleLink->end;
    // 116 units from the pivot: within the chain's 200.
    const Vec3 target(60, 100, 0);
    long long steps = 0, solves = 0;
    for (auto _ : state) {
        state.PauseTiming();
        ComputeSkeletonPose(ik, chain.figure, 1, POSE_PLAIN);
        ClearHandleOffsets(ik);
        end->flags |= HANDLE_CURRENT;
        ik->current = end;
        ik->dragLink.start = &ik->target;
        ik->dragLink.end = end;
        ik->dragLink.restLength = 0;
        ik->target.position = target;
        ik->dragging = 1;
        ik->step = 0.03f;
        state.ResumeTiming();
        int n = 0;
        while (Distance(end->position, target) > 0.5f && n < 20000) {
            if (!SolveIKStep(ik)) break;
            ++n;
        }
        steps += n;
        ++solves;
        benchmark::DoNotOptimize(end->position);
        if (Distance(end->position, target) > 0.5f) state.SkipWithError("the chain did not reach the target");
    }
    state.counters["steps_per_solve"] = solves ? double(steps) / double(solves) : 0;
}
BENCHMARK(BM_SolveTwentyBoneChain)->Unit(benchmark::kMillisecond);

// One integration step of the same chain, the unit the mouse loop runs between messages.
void BM_OneStepOfTwentyBoneChain(benchmark::State& state) {
    Chain chain;
    IKState* ik = &chain.ik;
    ::Handle* end = chain.end->handleLink->end;
    end->flags |= HANDLE_CURRENT;
    ik->current = end;
    ik->dragLink.start = &ik->target;
    ik->dragLink.end = end;
    ik->target.position = Vec3(60, 100, 0);
    ik->dragging = 1;
    for (auto _ : state) benchmark::DoNotOptimize(SolveIKStep(ik));
}
BENCHMARK(BM_OneStepOfTwentyBoneChain)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
