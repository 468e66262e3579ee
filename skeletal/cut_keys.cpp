#include "skeletal/cut_keys.h"

#include "character/figure.h"
#include "character/figure_edit.h"
#include "model/segment/segment.h"
#include "skeletal/action.h"
#include "skeletal/action_file.h"

namespace {

// The loaded record whose entries hold the slot, or null (a record let go of and kept aside
// until its last segment lets go is none of the action's).
const ActionLink* RecordOfSlot(ChannelSet** slot) {
    if (!slot) return nullptr;
    for (const ActionLink* link = GetActionLinkList(); link; link = link->next)
        for (ActionLinkEntry* e = link->entries; e; e = e->next)
            if (&e->channels == slot) return link;
    return nullptr;
}

// The record the figure's own segments play their skeletal keys from (a Save As gave the action
// another file, while its keys stay in the record of the one they were read from), those of
// `skip` and below it aside; null when none of them holds keys.
const ActionLink* PlayedRecord(const Segment* first, const Segment* skip) {
    for (const Segment* s = first; s; s = s->nextSibling) {
        if (s == skip) continue;
        if (const ActionLink* link = RecordOfSlot(s->skeletalSlot)) return link;
        if (const ActionLink* link = PlayedRecord(s->firstChild, skip)) return link;
    }
    return nullptr;
}

// Whether the segments of a tree (its firstChild lists: an attached figure's copy keeps its keys
// in a file of its own) hold keys of the action (`of`) or of another (`other`).
struct KeysOfTree {
    const Action* action;
    const ActionLink* own;
    const ActionLink* played;
    bool of = false, other = false;

    void Look(const Segment* first) {
        const MotionFileHooks* hooks = GetMotionFileHooks();
        for (const Segment* s = first; s; s = s->nextSibling) {
            if (s->skeletalSlot) {
                const ActionLink* link = RecordOfSlot(s->skeletalSlot);
                if (link && (link == own || link == played)) {
                    of = true;
                } else {
                    other = true;
                }
            } else if (hooks && hooks->of && hooks->of(s, action)) {
                of = true;
            }
            Look(s->firstChild);
        }
    }
};

KeysOfTree LookAtKeys(Figure* figure, const Action* action, const Segment* tree) {
    KeysOfTree keys{action, FindActionLink(action->path), PlayedRecord(figure->rootSegment, tree)};
    keys.Look(tree);
    return keys;
}

}  // namespace

Segment* CutTreeKeyedIn(Figure* figure, const Action* action) {
    if (!figure || !action || !PasteBufferCutFrom(figure)) return nullptr;
    Segment* cut = PasteBuffer();
    const KeysOfTree keys = LookAtKeys(figure, action, cut);
    return keys.of && !keys.other ? cut : nullptr;
}

void JoinPastedTreeToAction(Figure* figure, Segment* pasted) {
    if (!figure || !pasted || !figure->rootSegment) return;
    // (A figure that plays no action lets go of every segment's keys as it is given one.)
    Action* playing = figure->rootSegment->action;
    if (!playing) return;
    const KeysOfTree keys = LookAtKeys(figure, playing, pasted);
    if (!keys.other) {
        // Its keys are the action's (or it holds none): it plays the action as the tree does, the
        // copies of attached figures it holds too (their keys are their own records').
        const auto join = [playing](Segment* first, const auto& self) -> void {
            for (Segment* s = first; s; s = s->nextSibling) {
                s->action = playing;
                self(PosedChildren(s), self);
            }
        };
        pasted->action = playing;
        join(PosedChildren(pasted), join);
        return;
    }
    // Keys of another action, or of another figure's: they stay in their records; the tree takes
    // what the action the figure plays holds for its segments' names.
    const MotionFileHooks* hooks = GetMotionFileHooks();
    const auto forget = [hooks](Segment* first, const auto& self) -> void {
        for (Segment* s = first; s; s = s->nextSibling) {
            if (hooks && hooks->forget) hooks->forget(s);
            self(s->firstChild, self);
        }
    };
    Segment* next = pasted->nextSibling;
    pasted->nextSibling = nullptr;
    ClearSegmentActionState(pasted);
    forget(pasted, forget);
    if (ActionLink* link = FindActionLink(playing->path)) AttachLoadedAction(pasted, link, playing);
    pasted->nextSibling = next;
    const auto join = [playing](Segment* first, const auto& self) -> void {
        for (Segment* s = first; s; s = s->nextSibling) {
            if (!s->action) s->action = playing;
            self(s->firstChild, self);
        }
    };
    if (!pasted->action) pasted->action = playing;
    join(pasted->firstChild, join);
}
