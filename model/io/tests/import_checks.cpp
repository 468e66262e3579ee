/*
 * Measures a spline list for the import tests without changing its points. The soundness check
 * gathers the points, tests each one's links and number, then maps each point to the head of its
 * attach chain and each position to one head. Those passes build on each other, so their order
 * matters. Failures are recorded as expectations and the walk goes on.
 */
#include "import_checks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <set>

#include "model/patch/patch_finder.h"

std::vector<std::string> SplineShapes(SplineNode* list) {
    std::vector<std::string> shapes;
    for (SplineNode* node = list; node; node = node->next) {
        SplineCount c = CountSplinePoints(node->first);
        shapes.push_back(std::string(c.closed ? "closed " : "open ") + std::to_string(c.count));
    }
    // The order is that of text, not of numbers: "closed 40" comes before "open 3", and "open 10"
    // before "open 2". Expected lists must be written in that order.
    std::sort(shapes.begin(), shapes.end());
    return shapes;
}

void ExpectSoundModel(SplineNode* list) {
    std::set<const ControlPoint*> points;
    ForEachListPoint(list, [&](ControlPoint* cp) { points.insert(cp); });
    std::uint32_t expected = 0;
    ForEachListPoint(list, [&](ControlPoint* cp) {
        EXPECT_EQ(cp->number, ++expected);
        if (cp->attachNext) {
            EXPECT_EQ(cp->attachNext->attachPrev, cp);
            EXPECT_TRUE(points.count(cp->attachNext)) << "chain leaves the model at point " << cp->number;
            // A neighbour outside the list has already failed above; its position is not compared.
            if (points.count(cp->attachNext)) {
                EXPECT_TRUE(cp->attachNext->Position() == cp->Position());
            }
        }
        if (cp->attachPrev) {
            EXPECT_EQ(cp->attachPrev->attachNext, cp);
            EXPECT_TRUE(points.count(cp->attachPrev));
        }
        if (cp->next) {
            EXPECT_EQ(cp->next->prev, cp);
        }
        EXPECT_TRUE(std::isfinite(cp->inTangent[0]) && std::isfinite(cp->outTangent[1]));
    });
    // One place, one chain: two chains at one position would double the sides there. Each
    // chain is walked once, from its head (a walk to the head from every point took a fan's
    // centre n^2 steps).
    std::map<const ControlPoint*, const ControlPoint*> headOf;
    ForEachListPoint(list, [&](ControlPoint* cp) {
        if (cp->attachPrev) return;
        std::size_t steps = 0;
        // The step limit ends the walk when links run in a circle. A ring with no head is never
        // entered, so its points stay out of headOf and fail below.
        for (const ControlPoint* m = cp; m && steps <= points.size(); m = m->attachNext, ++steps)
            headOf[m] = cp;
    });
    std::map<std::array<float, 3>, const ControlPoint*> chainAt;
    ForEachListPoint(list, [&](ControlPoint* cp) {
        const auto head = headOf.find(cp);
        EXPECT_TRUE(head != headOf.end()) << "the attach chain of point " << cp->number << " has no head";
        if (head == headOf.end()) return;
        std::array<float, 3> place{cp->vectors[0] + 0.0f, cp->vectors[1] + 0.0f, cp->vectors[2] + 0.0f};
        // The first point at a place stores its head. If a later point there has another head,
        // emplace adds nothing and the heads differ.
        auto [it, added] = chainAt.emplace(place, head->second);
        EXPECT_TRUE(added || it->second == head->second)
            << "two attach chains at the place of point " << cp->number;
    });
}

int CountPatches(SplineNode* list) {
    PatchArray patches;
    // Stays 0 if the finder sets no count.
    int count = 0;
    FindPatches(list, nullptr, &patches, &count, 1);
    return count;
}

float LargestExtent(SplineNode* list) {
    // An empty list leaves these bounds inverted and gives about -2e30, not 0.
    float lo[3] = {1e30f, 1e30f, 1e30f}, hi[3] = {-1e30f, -1e30f, -1e30f};
    ForEachListPoint(list, [&](ControlPoint* cp) {
        for (int k = 0; k < 3; ++k) {
            lo[k] = std::min(lo[k], cp->vectors[k]);
            hi[k] = std::max(hi[k], cp->vectors[k]);
        }
    });
    return std::max(hi[0] - lo[0], std::max(hi[1] - lo[1], hi[2] - lo[2]));
}
