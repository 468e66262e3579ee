#include "model/patch/align_normals.h"

#include <algorithm>
#include <set>
#include <unordered_map>
#include <vector>

namespace {

bool IsQueuedOrDone(const Patch& p) { return (p.flags & (PATCH_ALIGN_QUEUED | PATCH_ALIGN_DONE)) != 0; }

// The corner loop's steps: three for a three-sided patch (corner 4 repeats corner 1).
int LoopSteps(const Patch& p, std::uint32_t from[4], std::uint32_t to[4]) {
    const std::uint32_t* k = p.cornerIds;
    const int n = k[3] == k[0] ? 3 : 4;
    for (int i = 0; i < n; ++i) {
        from[i] = k[i];
        to[i] = k[(i + 1) % n];
    }
    return n;
}

// Marks p from reference r over r's side a -> b (p shares it); s is r's effective sense.
void MarkFrom(Patch& p, int s, int direction) {
    p.flags |= PATCH_ALIGN_QUEUED;
    // Running the shared side the same way as r's effective orientation means p must turn.
    if (s * direction == -1) p.flags |= PATCH_REVERSED;
}

int Sense(const Patch& r) { return (r.flags & PATCH_REVERSED) ? -1 : 1; }

std::uint64_t SideKey(std::uint32_t a, std::uint32_t b) {
    if (a > b) std::swap(a, b);
    return (static_cast<std::uint64_t>(a) << 32) | b;
}

}  // namespace

int PatchEdgeDirection(const Patch& patch, std::uint32_t a, std::uint32_t b) {
    std::uint32_t from[4], to[4];
    const int n = LoopSteps(patch, from, to);
    for (int i = 0; i < n; ++i)
        if (from[i] == a && to[i] == b) return -1;
    for (int i = 0; i < n; ++i)
        if (from[i] == b && to[i] == a) return 1;
    return 0;
}

void PropagatePatchOrientation(PatchArray& patches, int r) {
    Patch& ref = patches[r];
    const int s = Sense(ref);
    std::uint32_t from[4], to[4];
    const int n = LoopSteps(ref, from, to);
    for (int i = 0; i < patches.Count(); ++i) {
        if (i == r) continue;
        Patch& p = patches[i];
        if (IsQueuedOrDone(p)) continue;
        for (int e = 0; e < n; ++e) {
            const int d = PatchEdgeDirection(p, from[e], to[e]);
            if (d != 0) {
                MarkFrom(p, s, d);
                break;
            }
        }
    }
}

bool AlignPatchOrientation(PatchArray& patches, const std::function<bool()>& stop) {
    const int count = patches.Count();
    // The patches on each side (unordered pair of corner ids), in index order.
    std::unordered_map<std::uint64_t, std::vector<int>> sides;
    for (int i = 0; i < count; ++i) {
        std::uint32_t from[4], to[4];
        const int n = LoopSteps(patches[i], from, to);
        for (int e = 0; e < n; ++e) {
            std::vector<int>& list = sides[SideKey(from[e], to[e])];
            if (list.empty() || list.back() != i) list.push_back(i);
        }
    }
    // Queued patches by index: a sweep takes them in index order from where it stands, and
    // a patch queued behind the sweep waits for the next one.
    std::set<int> queued;
    auto propagate = [&](int r) {
        Patch& ref = patches[r];
        const int s = Sense(ref);
        std::uint32_t from[4], to[4];
        const int n = LoopSteps(ref, from, to);
        for (int e = 0; e < n; ++e) {
            auto found = sides.find(SideKey(from[e], to[e]));
            if (found == sides.end()) continue;
            for (int i : found->second) {
                if (i == r || IsQueuedOrDone(patches[i])) continue;
                const int d = PatchEdgeDirection(patches[i], from[e], to[e]);
                if (d == 0) continue;
                MarkFrom(patches[i], s, d);
                queued.insert(i);
            }
        }
    };
    for (int i = 0; i < count; ++i)
        if ((patches[i].flags & PATCH_ALIGN_QUEUED) && !(patches[i].flags & PATCH_ALIGN_DONE)) queued.insert(i);
    int seed = 0;
    for (;;) {
        if (queued.empty()) {
            while (seed < count && (patches[seed].flags & PATCH_ALIGN_DONE)) ++seed;
            if (seed >= count) return true;
            Patch& first = patches[seed];
            first.flags |= PATCH_ALIGN_QUEUED;
            if (first.flags & PATCH_USER_REVERSED) first.flags |= PATCH_REVERSED;
            queued.insert(seed);
        }
        int at = 0;
        while (!queued.empty()) {
            auto next = queued.lower_bound(at);
            if (next == queued.end()) next = queued.begin();  // the next sweep
            const int r = *next;
            queued.erase(next);
            propagate(r);
            patches[r].flags = static_cast<std::uint16_t>((patches[r].flags | PATCH_ALIGN_DONE) & ~PATCH_ALIGN_QUEUED);
            at = r + 1;
        }
        if (stop && stop()) return false;
    }
}
