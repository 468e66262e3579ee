#include "model/spline/spline_list.h"

#include <cstring>
#include <unordered_map>

SplineNode* NewSplineNode(ControlPoint* first) {
    auto* node = static_cast<SplineNode*>(SplineAlloc(sizeof(SplineNode)));
    if (node) {
        node->first = first;
        node->next = nullptr;
    }
    return node;
}

namespace {

void FreeNodes(SplineNode** holder, bool unlinkChains) {
    SplineNode* node = *holder;
    *holder = nullptr;
    while (node) {
        SplineNode* following = node->next;
        if (unlinkChains) {
            FreeSpline(node->first);
        } else {
            for (ControlPoint* cp = node->first; cp;) {
                ControlPoint* after = SplineWalkNext(cp);
                FreeControlPoint(cp);
                cp = after;
            }
        }
        SplineFree(node);
        node = following;
    }
}

ControlPoint* CopyPoint(const ControlPoint* src) {
    bool hook = (src->flags & CP_HOOK) != 0;
    ControlPoint* cp = hook ? NewHookControlPoint() : NewControlPoint();
    if (!cp) return nullptr;
    std::memcpy(cp->vectors, src->vectors, sizeof(float) * (hook ? kHookBlockFloats : kVectorBlockFloats));
    cp->flags = src->flags & ~CP_SELECTED;
    cp->alphaIn = src->alphaIn;
    cp->gammaIn = src->gammaIn;
    cp->magnitudeIn = src->magnitudeIn;
    cp->alphaOut = src->alphaOut;
    cp->gammaOut = src->gammaOut;
    cp->magnitudeOut = src->magnitudeOut;
    cp->number = src->number;
    cp->extra = src->extra;
    cp->planeSign = src->planeSign;
    cp->planeLength = src->planeLength;
    return cp;
}

}  // namespace

void FreeSplines(SplineNode** holder) { FreeNodes(holder, false); }

void FreeSplinesChecked(SplineNode** holder) {
    if (holder) FreeNodes(holder, false);
}

void FreeAttachedSplines(SplineNode** holder) { FreeNodes(holder, true); }

int CopySplines(SplineNode* source, SplineNode** out) {
    std::unordered_map<const ControlPoint*, ControlPoint*> copyOf;
    std::size_t points = 0;
    for (SplineNode* node = source; node; node = node->next)
        for (ControlPoint* cp = node->first; cp; cp = SplineWalkNext(cp)) ++points;
    copyOf.reserve(points);
    SplineNode* result = nullptr;
    // Memory refused by the system (the map) or by a pool at a recovery point leaves by an
    // exception: what was copied goes with it.
    struct Partial {
        SplineNode** list;
        ~Partial() {
            if (list) FreeSplines(list);
        }
    } partial{&result};
    SplineNode** tail = &result;
    for (SplineNode* node = source; node; node = node->next) {
        SplineNode* copy = NewSplineNode(nullptr);
        if (!copy) return 0;
        *tail = copy;
        tail = &copy->next;
        ControlPoint* last = nullptr;
        for (ControlPoint* cp = node->first; cp; cp = SplineWalkNext(cp)) {
            ControlPoint* c = CopyPoint(cp);
            if (!c) return 0;
            if (last) {
                last->next = c;
                c->prev = last;
            } else {
                copy->first = c;
            }
            last = c;
            copyOf[cp] = c;
        }
        if (last && (last->flags & CP_LOOP_END) && last != copy->first) {
            last->next = copy->first;
            copy->first->prev = last;
        } else if (last) {
            last->flags &= ~CP_LOOP_END;
        }
    }
    // Attach chains: each copy follows the copy of its source's chain predecessor. A
    // predecessor outside the source list leaves the copy at the head of its chain.
    for (auto& entry : copyOf) {
        const ControlPoint* src = entry.first;
        if (!src->attachPrev) continue;
        auto pred = copyOf.find(src->attachPrev);
        if (pred == copyOf.end()) continue;
        entry.second->attachPrev = pred->second;
        pred->second->attachNext = entry.second;
    }
    *out = result;
    partial.list = nullptr;
    return 1;
}

void CopyCpStates(SplineNode* source, SplineNode* destination) {
    for (SplineNode *s = source, *d = destination; s && d; s = s->next, d = d->next) {
        for (ControlPoint *a = s->first, *b = d->first; a && b; a = SplineWalkNext(a), b = SplineWalkNext(b)) {
            std::memcpy(b->vectors, a->vectors, sizeof(float) * kVectorBlockFloats);
            b->flags = a->flags;
            b->number = a->number;
            b->alphaIn = a->alphaIn;
            b->gammaIn = a->gammaIn;
            b->magnitudeIn = a->magnitudeIn;
            b->alphaOut = a->alphaOut;
            b->gammaOut = a->gammaOut;
            b->magnitudeOut = a->magnitudeOut;
        }
    }
}

std::uint32_t GetCpNumber(SplineNode* list, const ControlPoint* cp) {
    std::uint32_t result = 0;
    bool found = false;
    ForEachListPoint(list, [&](ControlPoint* p) {
        if (!found && p == cp) {
            result = p->number;
            found = true;
        }
    });
    return result;
}

ControlPoint* FindCpByNumber(SplineNode* list, std::uint32_t number) {
    for (SplineNode* node = list; node; node = node->next)
        for (ControlPoint* cp = node->first; cp; cp = SplineWalkNext(cp))
            if (cp->number == number) return cp;
    return nullptr;
}

void OffsetSplines(SplineNode* list, const Vec3& v) {
    ForEachListPoint(list, [&](ControlPoint* cp) { cp->SetPosition(cp->Position() - v); });
}

void OffsetMesh(SplineNode* list, const Vec3& v) {
    ForEachListPoint(list, [&](ControlPoint* cp) { cp->SetPosition(cp->Position() + v); });
}

int CountSplines(const SplineNode* list) {
    int n = 0;
    for (; list; list = list->next) ++n;
    return n;
}

SplineNode** SplineListTail(SplineNode** holder) {
    while (*holder) holder = &(*holder)->next;
    return holder;
}
