#include "model/spline/spline_list.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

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

namespace {

// The copy of each source point. A model's points are numbered 1, 2, 3 ... once each (the
// importer and the readers number them so): their copies are then kept by number, in an
// array filled and read in the list's order. Otherwise they are kept in a table of addresses
// searched by open addressing, where a look-up reads one or two neighbouring entries (a table
// of linked nodes reads a bucket and a node apart, and allocates and frees a node for every
// point: for a model larger than the processor's caches that cost more than the copying).
class CopyIndex {
public:
    explicit CopyIndex(SplineNode* source) {
        std::size_t points = 0;
        std::uint32_t highest = 0;
        for (SplineNode* node = source; node; node = node->next)
            for (ControlPoint* cp = node->first; cp; cp = SplineWalkNext(cp)) {
                ++points;
                highest = std::max(highest, cp->number);
            }
        if (points > SIZE_MAX / 8) throw std::bad_alloc();
        if (highest / 2 <= points + 512) {
            std::vector<std::uint8_t> seen(std::size_t(highest) + 1, 0);
            bool unique = true;
            for (SplineNode* node = source; node && unique; node = node->next)
                for (ControlPoint* cp = node->first; cp && unique; cp = SplineWalkNext(cp))
                    unique = !seen[cp->number]++;
            if (unique) {
                byNumber_.assign(std::size_t(highest) + 1, Entry{nullptr, nullptr});
                return;
            }
        }
        while ((std::size_t(1) << bits_) < points + points / 2) ++bits_;  // two thirds full at most
        entries_.assign(std::size_t(1) << bits_, Entry{nullptr, nullptr});
    }
    void Add(const ControlPoint* source, ControlPoint* copy) {
        (byNumber_.empty() ? entries_[Slot(source)] : byNumber_[source->number]) = Entry{source, copy};
    }
    // The copy of a source point, or null when it was not copied.
    ControlPoint* Find(const ControlPoint* source) const {
        if (byNumber_.empty()) return entries_[Slot(source)].copy;
        // A point outside the source list may carry a number of the list's.
        if (source->number >= byNumber_.size()) return nullptr;
        const Entry& e = byNumber_[source->number];
        return e.source == source ? e.copy : nullptr;
    }

private:
    struct Entry {
        const ControlPoint* source;  // null: empty
        ControlPoint* copy;
    };
    std::size_t Slot(const ControlPoint* p) const {
        std::uint64_t key = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(p));
        key ^= key >> 33;
        key *= 0xFF51AFD7ED558CCDull;
        key ^= key >> 33;
        const std::size_t mask = entries_.size() - 1;
        std::size_t i = static_cast<std::size_t>(key >> (64 - bits_));
        while (entries_[i].source && entries_[i].source != p) i = (i + 1) & mask;
        return i;
    }
    std::vector<Entry> byNumber_;  // by the source's number, or
    std::vector<Entry> entries_;   // by its address
    int bits_ = 4;
};

}  // namespace

int CopySplines(SplineNode* source, SplineNode** out) {
    CopyIndex copyOf(source);
    SplineNode* result = nullptr;
    // Memory refused by the system (the table) or by a pool at a recovery point leaves by an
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
            copyOf.Add(cp, c);
        }
        if (last && (last->flags & CP_LOOP_END) && last != copy->first) {
            last->next = copy->first;
            copy->first->prev = last;
        } else if (last) {
            last->flags &= ~CP_LOOP_END;
        }
    }
    // Attach chains: each copy follows the copy of its source's chain predecessor. A
    // predecessor outside the source list leaves the copy at the head of its chain. The
    // source is walked in its order, so its points are read one after the other.
    for (SplineNode* node = source; node; node = node->next)
        for (ControlPoint* cp = node->first; cp; cp = SplineWalkNext(cp)) {
            if (!cp->attachPrev) continue;
            ControlPoint* pred = copyOf.Find(cp->attachPrev);
            if (!pred) continue;
            ControlPoint* c = copyOf.Find(cp);
            c->attachPrev = pred;
            pred->attachNext = c;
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
