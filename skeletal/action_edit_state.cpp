#include "skeletal/action_edit_state.h"

#include <map>
#include <memory>
#include <unordered_set>

#include "character/figure.h"
#include "skeletal/forward_kinematics.h"

namespace {

struct Network {
    IKState ik;
    int users = 0;
};

std::map<const Figure*, std::unique_ptr<Network>>& Networks() {
    static std::map<const Figure*, std::unique_ptr<Network>> networks;
    return networks;
}

}  // namespace

IKState* AcquireFigureHandles(Figure* figure, float frame) {
    if (!figure) return nullptr;
    auto& networks = Networks();
    auto it = networks.find(figure);
    if (it == networks.end()) {
        auto network = std::make_unique<Network>();
        if (!InitSkeletalEditState(&network->ik, figure, frame)) return nullptr;
        ComputeSkeletonPose(&network->ik, figure, frame, POSE_PLAIN);
        it = networks.emplace(figure, std::move(network)).first;
    }
    ++it->second->users;
    return &it->second->ik;
}

IKState* FigureHandles(const Figure* figure) {
    auto it = Networks().find(figure);
    return it == Networks().end() ? nullptr : &it->second->ik;
}

void ReleaseFigureHandles(Figure* figure) {
    auto& networks = Networks();
    auto it = networks.find(figure);
    if (it == networks.end()) return;
    if (--it->second->users > 0) return;
    FreeSkeletalEditState(&it->second->ik);
    networks.erase(it);
}

void RebuildFigureHandles(Figure* figure, float frame) {
    IKState* ik = FigureHandles(figure);
    if (!ik) return;
    InitSkeletalEditState(ik, figure, frame);
    ComputeSkeletonPose(ik, figure, frame, POSE_PLAIN);
}

void FollowFigureTree(Figure* figure, float frame) {
    IKState* ik = FigureHandles(figure);
    if (!ik) return;
    // The segments the network is built over: the first root's posed tree (its siblings get
    // no handles), through attached figures.
    std::unordered_set<const Segment*> tree;
    const auto walk = [&](Segment* first, const auto& self) -> void {
        for (Segment* s = first; s; s = s->nextSibling) {
            tree.insert(s);
            self(PosedChildren(s), self);
        }
    };
    if (Segment* root = figure->rootSegment) {
        tree.insert(root);
        walk(PosedChildren(root), walk);
    }
    std::size_t named = 0;
    bool stale = false;
    for (HandleLink* l = ik->links; l; l = l->next) {
        if (!l->segment) continue;
        ++named;
        if (tree.count(l->segment)) continue;
        // (Compared, never read: it may be gone.)
        l->segment = nullptr;
        stale = true;
    }
    if (!stale && named == tree.size()) return;
    InitSkeletalEditState(ik, figure, frame);
    ComputeSkeletonPose(ik, figure, frame, POSE_PLAIN);
}
