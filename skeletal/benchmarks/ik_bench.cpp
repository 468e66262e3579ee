// The inverse kinematics inside the mouse loop: a chain of 20 bones dragged by its end to a
// reachable target 116 units from its pivot, in 60 mouse moves (one second of moves at
// 60 Hz), the chain solved after each move until its mean bone-length error is at most a
// quarter unit, as the solver's relaxation counts it. The time is that of the whole drag:
// each move's solve must stay well under one frame at 60 Hz (16 ms), so the whole well under
// 60 frames; steps_per_move is the integration steps one move's solve takes.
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

constexpr int kMaxSteps = 2000;
constexpr int kMoves = 60;


// Solved as the solver's relaxation counts it: the mean bone-length error at most a quarter.
bool Solved(const IKState* ik) { return IKResidual(ik) <= 5.0f * float(ik->constraintCount); }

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
        // As the Edit mode's drag does for a handle below its chain's top: the end is held
        // under the pointer and the rest of the chain follows.
        end->flags |= HANDLE_CURRENT | HANDLE_HELD;
        ik->current = end;
        ik->dragLink.end = nullptr;
        const Vec3 from = end->position;
        ik->dragging = 1;
        ik->step = 0.03f;
        state.ResumeTiming();
        // The mouse carries the end to the target in kMoves moves; after each the chain is
        // solved before the next comes.
        int n = 0;
        bool solved = true;
        for (int move = 1; move <= kMoves && solved; ++move) {
            end->position = from + (target - from) * (float(move) / kMoves);
            solved = false;
            for (int k = 0; k < kMaxSteps && !solved; ++k) {
                if (!SolveIKStep(ik)) break;
                ++n;
                solved = Solved(ik);
            }
        }
        steps += n;
        ++solves;
        benchmark::DoNotOptimize(end->position);
        if (!solved) {
                        state.SkipWithError("the chain did not reach the target");
            break;
        }
    }
    state.counters["steps_per_move"] = solves ? double(steps) / double(solves) / kMoves : 0;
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
