// The edits of the Channel window: moving, scaling and nudging the selected keys, their
// tangent settings, and removing, deleting, copying and pasting keys.
#include <algorithm>
#include <cmath>

#include "editors/channel/channel_editor.h"
#include "editors/channel/channel_prefs.h"
#include "foundation/util/messages.h"
#include "model/channel/channel_eval.h"
#include "resources/channel_ids.h"

namespace {

// The frame of a key is vectors[0] and its value vectors[1]. Frames are floats and may hold
// fractions after a scale.
float X(const ControlPoint* k) { return k->vectors[0]; }

// Keys of a channel in chain order.
std::vector<ControlPoint*> KeysOf(Channel& ch) {
    // A snapshot of the pointers, so callers can shift frames, relink or remove keys while they
    // loop over it.
    std::vector<ControlPoint*> keys;
    for (ControlPoint* k = ch.first; k; k = SplineWalkNext(k)) {
        keys.push_back(k);
        // In a closed chain the last key points back to the first; without this test the walk
        // would not end.
        if (k->next == ch.first) break;
    }
    return keys;
}

}  // namespace

// Relinks only when the order changed.
void KeepInFrameOrder(Channel& ch) {
    std::vector<ControlPoint*> keys = KeysOf(ch);
    // The early return leaves the tangents untouched too, so a caller that shifted keys without
    // changing their order must refresh them itself. Equal frames count as sorted.
    if (std::is_sorted(keys.begin(), keys.end(), [](ControlPoint* a, ControlPoint* b) { return X(a) < X(b); })) return;
    // Stable, so keys on the same frame keep their former chain order.
    std::stable_sort(keys.begin(), keys.end(), [](ControlPoint* a, ControlPoint* b) { return X(a) < X(b); });
    // Both links are rebuilt from the sorted list, with null at either end: keys chained as 0, 12,
    // 5 become 0, 5, 12.
    for (std::size_t i = 0; i < keys.size(); ++i) {
        keys[i]->prev = i > 0 ? keys[i - 1] : nullptr;
        keys[i]->next = i + 1 < keys.size() ? keys[i + 1] : nullptr;
    }
    ch.first = keys.empty() ? nullptr : keys[0];
    ch.cursor = nullptr;
    // Runs after every link is set, because a reordered key may have new neighbours on both sides.
    for (ControlPoint* k : keys) UpdateKeyTangents(k);
}


// One buffer for the whole process, handed out by reference: what Copy puts in through one editor,
// Paste in another can read.
std::vector<PasteEntry>& ChannelPasteBuffer() {
    static std::vector<PasteEntry> buffer;
    return buffer;
}

// --- Moving and scaling -------------------------------------------------------------------------

void ChannelEditor::MoveSelectedKeys(float dx, float dy) {
    // Records no undo itself; callers open the undo entry before they call.
    if (!selection_) return;
    // All selected keys shift before any is snapped, so keys that travel together are not held
    // back by each other's old places.
    for (SelectionNode* s = selection_; s; s = s->next) {
        s->point->vectors[0] += dx;
        s->point->vectors[1] += dy;
    }
    // Whole frames, each at least one frame from its neighbours, in selection order.
    for (SelectionNode* s = selection_; s; s = s->next) SnapKeyToFrame(s->point);
    // Moved keys may have passed others, and the selection can span channels, so each channel of
    // the set is checked. This comes before the first keys are handled, so that ch.first is by
    // then the earliest key.
    for (int i = 0; i < set_->count; ++i) KeepInFrameOrder(set_->channels[i]);
    PutFirstKeysAtStart();
    UpdateAroundSelection();
}

// Frames scale about the pivot and values about 0. With pivot 10 and factor 1.5 a key on frame 30
// lands on 40. As with moving, the caller records the undo.
void ChannelEditor::ScaleSelectedKeys(float frameFactor, float valueFactor, float pivot) {
    if (!selection_) return;
    for (SelectionNode* s = selection_; s; s = s->next) {
        float& x = s->point->vectors[0];
        x = (x - pivot) * frameFactor + pivot;
        // A key left of the pivot, or a negative factor, can land before the start: pivot 10,
        // factor 2 takes frame 3 to -4, which becomes 0.
        if (x < 0) x = 0;
        s->point->vectors[1] *= valueFactor;
    }
    // Frames are not rounded: keys keep 0.01 frames between them.
    for (SelectionNode* s = selection_; s; s = s->next) KeepKeyAfterPrevious(s->point);
    for (int i = 0; i < set_->count; ++i) KeepInFrameOrder(set_->channels[i]);
    UpdateAroundSelection();
}

// dx counts frames but dy counts screen pixels. At 4 pixels per value a dy of 1 adds 0.25, so a
// nudge looks equally large at any zoom.
void ChannelEditor::NudgeSelectedKeys(int dx, int dy) {
    if (!selection_) return;
    NewChannelUndo(kChannelUndoMove);
    MoveSelectedKeys(static_cast<float>(dx), static_cast<float>(dy) / view_.PixelsPerValue());
    ShowCurrentKey();
    Edited();
}

void ChannelEditor::TypedKeyPosition(float frame, float value) {
    if (!selection_) return;
    // Typed frames count from 1, stored ones from 0. With the current key on 9, typing 15 gives 14
    // - 9 = 5, and the whole selection moves by 5. Without a current key the typed numbers act as
    // an offset.
    float dx = frame - 1, dy = value;
    if (currentKey_) {
        dx -= X(currentKey_);
        dy -= currentKey_->vectors[1];
    }
    NewChannelUndo(kChannelUndoMove);
    MoveSelectedKeys(dx, dy);
    ShowCurrentKey();
    Edited();
}

void ChannelEditor::TypedScale(bool frameField, float percent) {
    if (!selection_) return;
    const float factor = percent * 0.01f;
    NewChannelUndo(kChannelUndoScale);
    if (frameField) {
        // The first selected frame is the pivot, so that key keeps its place while the others
        // spread or close up. Only this field of the result is used here.
        float first, last, gapEnd;
        SelectedRange(&first, &last, &gapEnd);
        ScaleSelectedKeys(factor, 1, first);
    } else {
        ScaleSelectedKeys(1, factor, 0);
    }
    ShowCurrentKey();
    Edited();
}

// --- Tangent settings ---------------------------------------------------------------------------

ControlPoint* ChannelEditor::BiasKey() const {
    // The current key wins over the head of the selection. Null means there is nothing to adjust,
    // and MouseDown then returns to the Edit tool.
    if (currentKey_) return currentKey_;
    return selection_ ? selection_->point : nullptr;
}

// Writes one setting on one side of each selected key; the side comes from the shared
// kChannelInSide flag, which clicks set. No undo is recorded here, since a drag calls this many
// times for one entry.
void ChannelEditor::SetBias(float value, bool magnitude) {
    const bool in = ChannelFlag(kChannelInSide);
    for (SelectionNode* s = selection_; s; s = s->next) {
        ControlPoint* k = s->point;
        float& chosen = magnitude ? (in ? k->magnitudeIn : k->magnitudeOut) : (in ? k->gammaIn : k->gammaOut);
        chosen = value;
        // A smooth key keeps both sides equal: with gammas 0 and 30, setting 45 on either side
        // makes both 45. Other keys change on the chosen side only.
        if (k->flags & CP_SMOOTH) {
            float& other = magnitude ? (in ? k->magnitudeOut : k->magnitudeIn) : (in ? k->gammaOut : k->gammaIn);
            other = value;
        }
    }
    UpdateAroundSelection();
    host_->Redraw();
}

// Clamps to -180..180 and does not wrap: 200 becomes 180. The field shows the clamped number, not
// the one asked for.
void ChannelEditor::SetAlpha(float degrees) {
    const float v = std::fmax(-180.0f, std::fmin(180.0f, degrees));
    SetBias(v, false);
    host_->ShowAlphaField(v);
}

void ChannelEditor::SetMagnitude(float magnitude) {
    const float v = magnitude < 0 ? 0 : magnitude;
    SetBias(v, true);
    host_->ShowMagnitudeField(v * 100);
}

// Takes degrees, or a magnitude already turned into a factor. The source is told at once here,
// whereas a drag tells it on release.
void ChannelEditor::TypedBias(float value, bool magnitude) {
    if (!selection_) return;
    NewChannelUndo(kChannelUndoBias);
    if (magnitude) {
        SetMagnitude(value);
    } else {
        SetAlpha(value);
    }
    host_->NotifySource();
}

void ChannelEditor::TypedAlpha(float degrees) { TypedBias(degrees, false); }
void ChannelEditor::TypedMagnitude(float percent) { TypedBias(percent * 0.01f, true); }

// The alpha settings proper (the first of each side, not the gamma the Alpha tool bends) to
// 0, or the magnitudes to 1.
void ChannelEditor::ResetSide(bool magnitude) {
    // Works on both sides of each key, whatever side the kChannelInSide flag names.
    if (!selection_) return;
    NewChannelUndo(kChannelUndoBias);
    for (SelectionNode* s = selection_; s; s = s->next) {
        if (magnitude) {
            s->point->magnitudeIn = s->point->magnitudeOut = 1.0f;
        } else {
            s->point->alphaIn = s->point->alphaOut = 0;
        }
    }
    UpdateAroundSelection();
    host_->RedrawSameSet();
    if (magnitude) {
        host_->ShowMagnitudeField(100);
    } else {
        host_->ShowAlphaField(0);
    }
    host_->NotifySource();
}

void ChannelEditor::ResetAlpha() { ResetSide(false); }
void ChannelEditor::ResetMagnitude() { ResetSide(true); }

// Unlike ResetSide this clears the gammas as well, and it marks the keys smooth, so that later
// changes through SetBias go to both sides again.
void ChannelEditor::ResetBias() {
    if (!selection_) return;
    NewChannelUndo(kChannelUndoBias);
    for (SelectionNode* s = selection_; s; s = s->next) {
        ControlPoint* k = s->point;
        k->alphaIn = k->gammaIn = k->alphaOut = k->gammaOut = 0;
        k->magnitudeIn = k->magnitudeOut = 1.0f;
        k->flags |= CP_SMOOTH;
    }
    UpdateAroundSelection();
    ShowCurrentKey();
    Edited();
}

// Peak (false) or Smooth (true) on every selected key, with undo.
void ChannelEditor::SetSmoothness(bool smooth) {
    if (!selection_) return;
    NewChannelUndo(kChannelUndoBias);
    if (smooth) {
        SmoothSelected(selection_);
    } else {
        PeakSelected(selection_);
    }
    // The tangents follow the peak or smooth state, so they are refreshed after it has been
    // changed on the whole selection.
    UpdateAroundSelection();
    host_->ShowPeakSmooth(currentKey_);
    Edited();
}

void ChannelEditor::Peak() { SetSmoothness(false); }
void ChannelEditor::Smooth() { SetSmoothness(true); }

// --- Remove, delete, copy and paste -------------------------------------------------------------

void ChannelEditor::SelectedRange(float* first, float* last, float* gapEnd) const {
    *first = 1e30f;
    *last = -1e30f;
    // With nothing selected the range stays inverted, from 1e30 to -1e30, so callers test the
    // selection first.
    for (const SelectionNode* s = selection_; s; s = s->next) {
        *first = std::fmin(*first, X(s->point));
        *last = std::fmax(*last, X(s->point));
    }
    // The first key of the set after the selection; one frame after it when none follows.
    *gapEnd = *last + 1;
    // Lets the first key found replace the default even when it lies further off. With the
    // selection ending on 20 the default is 21; following keys on 26 and 23, in whatever channels,
    // bring it to 26 and then 23.
    bool found = false;
    for (int i = 0; set_ && i < set_->count; ++i) {
        for (ControlPoint* k : KeysOf(set_->channels[i])) {
            if (X(k) > *last && (!found || X(k) < *gapEnd)) {
                *gapEnd = X(k);
                found = true;
            }
        }
    }
}

void ChannelEditor::RemoveSelectedKeys() {
    // Each pass must take the head off the selection, through DropKey or directly, or the loop
    // would not end.
    while (selection_) {
        ControlPoint* key = selection_->point;
        Channel* ch = ChannelOf(key);
        if (ch) {
            DropKey(ch, key);
        } else {
            RemoveFromSelection(&selection_, key);  // not a key of this set: only forgotten
        }
    }
    EnsureFirstKeys(false);
    SetChannelFlag(kChannelHighlight, false);
    highlightAdded_ = false;
    // The current key may be one of those just removed, so the pointer and the highlight state
    // that went with it are dropped.
    currentKey_ = nullptr;
    host_->ShowKeyFields(nullptr);
}

// Leaves the gap open and can be undone. Delete closes the gap and clears the history.
void ChannelEditor::Remove() {
    if (!selection_) return;
    NewChannelUndo(kChannelUndoRemove);
    RemoveSelectedKeys();
    Edited();
}

void ChannelEditor::Copy() {
    // An empty selection keeps the earlier contents of the buffer, because the clearing comes
    // after this test.
    if (!selection_ || !set_) return;
    std::vector<PasteEntry>& buffer = ChannelPasteBuffer();
    buffer.clear();
    float first, last, gapEnd;
    SelectedRange(&first, &last, &gapEnd);
    const std::vector<String>& names = ChannelNames();
    for (int i = 0; i < set_->count; ++i) {
        Channel& ch = set_->channels[i];
        if (!(ch.flags & CHANNEL_EDITABLE)) continue;
        PasteEntry entry;
        entry.channelName = i < static_cast<int>(names.size()) ? names[i] : String();
        // The span reaches to the next key after the selection, not just to its last key. From
        // first 10 and gapEnd 23 it is 13, the distance by which Paste makes room.
        entry.span = gapEnd - first;
        for (ControlPoint* k : KeysOf(ch)) {
            if (!(k->flags & CP_SELECTED)) continue;
            KeyCopy c = CopyKey(k);
            // Relative to the first selected frame of the whole set, not of this channel, so the
            // offsets between channels survive the copy.
            c.x -= first;
            c.flags &= static_cast<std::uint16_t>(~(CP_SELECTED | CP_HIDDEN));
            entry.keys.push_back(c);
        }
        if (!entry.keys.empty()) buffer.push_back(std::move(entry));
    }
}

// Returns false only when the range is refused, and then nothing has changed; having nothing to
// delete counts as success.
bool ChannelEditor::DeleteSelection(bool clearHistory) {
    if (!selection_ || !set_) return true;
    float first, last, gapEnd;
    SelectedRange(&first, &last, &gapEnd);
    // Only editable channels with selected keys close the gap. The others keep their frames.
    std::vector<Channel*> holding;
    for (int i = 0; i < set_->count; ++i) {
        Channel& ch = set_->channels[i];
        if (!(ch.flags & CHANNEL_EDITABLE)) continue;
        const std::vector<ControlPoint*> keys = KeysOf(ch);
        if (std::none_of(keys.begin(), keys.end(), [](ControlPoint* k) { return (k->flags & CP_SELECTED) != 0; }))
            continue;
        // A key left standing inside the range would be run over by the keys that close the gap.
        for (ControlPoint* k : keys) {
            // The range is half open: with first 10 and gapEnd 23 an unselected key on 15 refuses
            // the delete, while one on 23 is the first to move up.
            if (!(k->flags & CP_SELECTED) && X(k) >= first && X(k) < gapEnd) {
                MessageBoxRes(IDS_DISCONTINUOUS_RANGE, 0);
                return false;
            }
        }
        holding.push_back(&ch);
    }
    // Waits until every channel has passed the check, so a refused delete keeps its undo history.
    if (clearHistory) ClearHistory();
    const float gap = gapEnd - first;
    // Done before the removal, while first and gapEnd still describe the keys. With a gap of 13,
    // keys on 23 and 30 go to 10 and 17.
    for (Channel* ch : holding)
        for (ControlPoint* k : KeysOf(*ch))
            if (!(k->flags & CP_SELECTED) && X(k) >= gapEnd) k->vectors[0] -= gap;
    RemoveSelectedKeys();
    for (Channel* ch : holding) {
        KeepInFrameOrder(*ch);
        // KeepInFrameOrder returns early when the order stands, yet the neighbours and distances
        // have changed, so the tangents are refreshed regardless.
        for (ControlPoint* k : KeysOf(*ch)) UpdateKeyTangents(k);
    }
    return true;
}

bool ChannelEditor::Delete() {
    if (!selection_) return true;
    if (!DeleteSelection(true)) return false;
    Edited();
    ClearHistory();
    return true;
}

// The copy comes first, while the keys still exist. It stays in the buffer even when the delete is
// refused.
bool ChannelEditor::Cut() {
    Copy();
    return Delete();
}

void ChannelEditor::PasteInto(Channel* ch, const PasteEntry& entry, float at) {
    // Makes room first: with a span of 13 and at 40, a key on 40 goes to 53 and one on 39 stays.
    for (ControlPoint* k : KeysOf(*ch))
        if (X(k) >= at) k->vectors[0] += entry.span;
    ch->cursor = nullptr;
    for (const KeyCopy& c : entry.keys) {
        ControlPoint* key = InsertKeyAt(ch, c.x + at, c.y);
        // A failed insert ends the loop; keys already pasted stay, and the steps below still run
        // for them.
        if (!key) break;
        key->vectors[2] = c.z;
        key->flags = static_cast<std::uint16_t>(c.flags & ~(CP_SELECTED | CP_HIDDEN));
        SetKeySettings(key, c);
        SelectKey(key);
    }
    // Keeps a key on frame 0. Pasting at frame 5 into an empty channel adds one there with the
    // value of the first pasted key, so the curve starts level.
    if (ch->first && X(ch->first) > 0) {
        if (ControlPoint* k = InsertKeyAt(ch, 0, ch->first->vectors[1])) SelectKey(k);
    }
    for (ControlPoint* k : KeysOf(*ch)) UpdateKeyTangents(k);
}

bool ChannelEditor::Paste() {
    const std::vector<PasteEntry>& buffer = ChannelPasteBuffer();
    if (buffer.empty() || !set_) return true;
    float at = 0;
    // A selection that is only the highlight of a clicked key is not replaced: the paste goes in
    // at the current key, or one frame after the last key of the current channel. Any other
    // selection is deleted first and its first frame becomes the place.
    if (!selection_ || ChannelFlag(kChannelHighlight)) {
        if (currentKey_) {
            at = X(currentKey_);
        } else if (Channel* ch = CurrentChannel()) {
            std::vector<ControlPoint*> keys = KeysOf(*ch);
            at = keys.empty() ? 0 : X(keys.back()) + 1;
        } else {
            return true;  // nowhere to paste
        }
    } else {
        float last, gapEnd;
        SelectedRange(&at, &last, &gapEnd);
        // A selection whose range holds other keys cannot be replaced: nothing changes.
        if (!DeleteSelection(false)) return false;
    }
    // A copy from one channel goes into the current channel whatever its name. Copies from several
    // channels are matched by name instead.
    if (buffer.size() == 1) {
        Channel* target = CurrentChannel();
        if (!target && currentKey_) target = ChannelOf(currentKey_);
        if (target) PasteInto(target, buffer[0], at);
    } else {
        const std::vector<String>& names = ChannelNames();
        for (const PasteEntry& entry : buffer) {
            for (int i = 0; i < set_->count && i < static_cast<int>(names.size()); ++i) {
                Channel& ch = set_->channels[i];
                // Every editable channel with a matching name receives the entry, and an entry
                // without a match is passed over.
                if ((ch.flags & CHANNEL_EDITABLE) && CompareText(names[i], entry.channelName) == 0)
                    PasteInto(&ch, entry, at);
            }
        }
    }
    EndHighlight();
    Edited();
    // As with Delete, the history is emptied, so earlier edits cannot be undone past a paste.
    ClearHistory();
    return true;
}
