#include "skeletal/action_edit_state.h"

#include <map>
#include <memory>
#include <unordered_set>

#include "character/figure.h"
#include "model/segment/segment.h"
#include "skeletal/forward_kinematics.h"

namespace {

struct Network {
    IKState ik;
    int users = 0;
};

void ForgetGoneSegment(void*, const Segment* gone);

std::map<const Figure*, std::unique_ptr<Network>>& Networks() {
    static std::map<const Figure*, std::unique_ptr<Network>> networks;
    // A segment destroyed while a network names it (the paste buffer let go of a cut, a Revert
    // read the figure again) is named by no link or handle from then on: the network is built
    // again over the tree before it is next used (FollowFigureTree), and nothing reads or
    // writes the segment on the way (freeing a network clears its segments' links).
    static SegmentGoneCall gone(ForgetGoneSegment, nullptr);
    return networks;
}

void ForgetGoneSegment(void*, const Segment* gone) {
    for (auto& [figure, network] : Networks()) {
        for (HandleLink* l = network->ik.links; l; l = l->next) {
            if (l->segment == gone) l->segment = nullptr;
            if (l->parent == gone) l->parent = nullptr;
        }
        for (Handle* h = network->ik.handles; h; h = h->next)
            if (h->chainTop == gone) h->chainTop = nullptr;
    }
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
        // (A link whose segment was destroyed names none.)
        if (!l->segment) {
            stale = true;
            continue;
        }
        ++named;
        if (tree.count(l->segment)) continue;
        // Cut (the paste buffer holds it): it keeps no link of the network, which is built again.
        if (l->segment->handleLink == l) l->segment->handleLink = nullptr;
        l->segment = nullptr;
        stale = true;
    }
    if (!stale && named == tree.size()) return;
    InitSkeletalEditState(ik, figure, frame);
    ComputeSkeletonPose(ik, figure, frame, POSE_PLAIN);
}
