#include "model/patch/align_normals.h"

#include <deque>
#include <map>
#include <utility>
#include <vector>

#include "foundation/util/user_seam.h"

namespace {

// Corner ids of a patch in its cyclic order 1, 2, 3, 4 (a triangle's repeated corner skipped).
int Cycle(const Patch& p, std::uint32_t out[4]) {
    int n = 0;
    for (int i = 0; i < 4; ++i)
        if (n == 0 || p.cornerIds[i] != out[n - 1]) out[n++] = p.cornerIds[i];
    if (n > 1 && out[n - 1] == out[0]) --n;
    return n;
}

using EdgeKey = std::pair<std::uint32_t, std::uint32_t>;

// Calls fn(undirected edge, forward) for every side of a patch that joins two places.
template <typename Fn>
void ForEachEdge(const Patch& p, Fn fn) {
    std::uint32_t c[4];
    int n = Cycle(p, c);
    for (int k = 0; k < n; ++k) {
        std::uint32_t a = c[k], b = c[(k + 1) % n];
        if (a == b) continue;
        bool forward = a < b;
        fn(forward ? EdgeKey(a, b) : EdgeKey(b, a), forward);
    }
}

}  // namespace

void AlignNormals(PatchArray& patches) {
    Seam().ProgressText("Aligning Normals: ");
    int count = patches.Count();
    // Directed edge (a -> b) of each patch, keyed by the undirected pair.
    std::map<EdgeKey, std::vector<std::pair<int, bool>>> edges;
    for (int i = 0; i < count; ++i)
        ForEachEdge(patches[i], [&](const EdgeKey& e, bool forward) { edges[e].push_back({i, forward}); });
    std::vector<int> state(count, -1);  // -1 unvisited, else 1 when reversed
    for (int start = 0; start < count; ++start) {
        if (state[start] >= 0) continue;
        state[start] = (patches[start].flags & PATCH_REVERSED) ? 1 : 0;
        std::deque<int> queue{start};
        while (!queue.empty()) {
            int i = queue.front();
            queue.pop_front();
            ForEachEdge(patches[i], [&](const EdgeKey& e, bool forward) {
                for (auto& [j, jForward] : edges[e]) {
                    if (j == i || state[j] >= 0) continue;
                    // The same direction round the shared side means opposite orientation.
                    state[j] = (jForward == forward) ? 1 - state[i] : state[i];
                    queue.push_back(j);
                }
            });
        }
    }
    for (int i = 0; i < count; ++i) {
        if (state[i] == 1)
            patches[i].flags |= PATCH_REVERSED;
        else
            patches[i].flags &= ~PATCH_REVERSED;
    }
    Seam().ProgressText("");
}
