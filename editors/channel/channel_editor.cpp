// The shown set, the objects of the source, the current channel, the key selection and the
// key helpers every edit shares.
#include "editors/channel/channel_editor.h"

#include <cmath>
#include <utility>

#include "editors/channel/channel_prefs.h"
#include "model/channel/channel_eval.h"
#include "model/channel/channel_notify.h"

namespace {
// A key's frame is its first vector component and its value the second. Frames count from 0 here,
// so the first frame the user sees is x = 0.
float X(const ControlPoint* k) { return k->vectors[0]; }

// Keys of a channel, first to last (a walk that stops at a loop end or back at the first).
template <typename Fn>
void ForEachKey(Channel& ch, Fn fn) {
    // Takes a callable for each key. The successor is read before fn runs, so fn may change the
    // key's own links without ending the walk early. In a closed spline the step back to the first
    // key ends it, so no key is visited twice.
    for (ControlPoint* k = ch.first; k;) {
        ControlPoint* next = SplineWalkNext(k);
        if (next == ch.first) next = nullptr;
        fn(k);
        k = next;
    }
}
}  // namespace

// A null host is replaced by the editor's own do-nothing host, so the methods call host_ without
// testing it. A host passed in is not owned and must outlive its use here.
ChannelEditor::ChannelEditor(ChannelEditorHost* host) : host_(host ? host : &nullHost_) {}

ChannelEditor::~ChannelEditor() { ClearSelection(&selection_); }

// --- The shown set and the objects ---------------------------------------------------------

void ChannelEditor::Open(ChannelSet* set, ChannelObjectTable table, std::vector<String> names) {
    // The selection nodes point at keys of the set shown until now, so they go before set_ is
    // replaced.
    ClearSelection(&selection_);
    currentKey_ = nullptr;
    SetChannelFlag(kChannelHighlight, false);
    set_ = set;
    table_ = std::move(table);
    names_ = std::move(names);
    row_ = objectIndex_ = 0;
    // A failed search puts both indices back to 0, whatever the call left in them. Without a table
    // they stay 0 and names_ supplies the channel names.
    if (!table_.empty() && !FindChannelObject(table_, set, &row_, &objectIndex_)) row_ = objectIndex_ = 0;
    PutInFrameOrder();
    // A set never shown keeps its pan and starts at 31 pixels a frame, one pixel a value.
    view_.panFrames = set && std::isfinite(set->viewRange[0]) ? std::fmin(0.0f, set->viewRange[0]) : 0;
    // A range that is not finite falls back to 0, so a damaged set cannot put NaN into the view.
    view_.panValues = set && std::isfinite(set->viewRange[1]) ? set->viewRange[1] : 0;
    view_.scale = 31.0f;
    view_.aspect = 1.0f / 31.0f;
    // Comes last so that a view stored in the set overrides the defaults just assigned.
    ReadStoredView(set, &view_);
}

std::vector<ChannelObject> ChannelEditor::Objects() const {
    if (table_.empty() || row_ < 0 || row_ >= static_cast<int>(table_.size())) return {};
    return ListChannelObjects(table_[row_]);
}

const std::vector<String>& ChannelEditor::ChannelNames() const {
    if (!table_.empty() && row_ >= 0 && row_ < static_cast<int>(table_.size())) return table_[row_].channelNames;
    return names_;
}

// ChangeObject lists the objects of row_, so the row has to change before the call and is put back
// if the call fails. Testing for an object first keeps a kind without one from touching anything.
bool ChannelEditor::SelectObjectKind(int row) {
    if (row < 0 || row >= static_cast<int>(table_.size())) return false;
    if (ListChannelObjects(table_[row], 1).empty()) return false;
    const int oldRow = row_;
    row_ = row;
    if (!ChangeObject(0)) {
        row_ = oldRow;
        return false;
    }
    return true;
}

// Nothing is modified until the index has been checked. Choosing an object whose set is already
// shown still empties the selection and the history, but leaves the view alone.
bool ChannelEditor::ChangeObject(int index) {
    const std::vector<ChannelObject> objects = Objects();
    if (index < 0 || index >= static_cast<int>(objects.size())) return false;
    ChannelSet* next = objects[index].set;
    objectIndex_ = index;
    ClearSelection(&selection_);
    // The key is forgotten before the set changes, because it belongs to a channel of the old one.
    currentKey_ = nullptr;
    highlightAdded_ = false;
    SetChannelFlag(kChannelHighlight, false);
    if (next != set_) {
        if (set_) {
            // The new set takes over where the window stands; the old one keeps its view.
            StoreView(set_, view_);
            for (int i = 0; i < 4; ++i) next->view[i] = set_->view[i];
        }
        set_ = next;
        // Sorting comes before ZoomToFit below and before any edit, since InsertKeyAt stops its
        // search at the first later frame.
        PutInFrameOrder();
        if (!ReadStoredView(set_, &view_)) {
            // Never shown: the default view, fitted to its keys.
            view_.scale = 31.0f;
            view_.aspect = 1.0f / 31.0f;
            view_.panFrames = 0;
            view_.panValues = std::isfinite(set_->viewRange[1]) ? set_->viewRange[1] : 0;
            ZoomToFit(set_, &view_);
        }
    }
    ClearHistory();
    host_->ShowKeyFields(nullptr);
    host_->SetChanged();
    host_->ViewChanged();
    return true;
}

void ChannelEditor::PutInFrameOrder() {
    // Every edit finds keys by their frames: a set from a file is taken in frame order first.
    for (int i = 0; set_ && set_->channels && i < set_->count; ++i) KeepInFrameOrder(set_->channels[i]);
}

// --- The current channel ---------------------------------------------------------------------

Channel* ChannelEditor::ChannelAt(int index) const {
    if (!set_ || !set_->channels || index < 0 || index >= set_->count) return nullptr;
    return &set_->channels[index];
}

// Hiding a channel clears only the currentChannel pointer and leaves currentIndex as it was, so
// the index counts only while the pointer is set.
int ChannelEditor::CurrentIndex() const { return set_ && set_->currentChannel ? set_->currentIndex : -1; }
Channel* ChannelEditor::CurrentChannel() const { return set_ ? set_->currentChannel : nullptr; }

// Flags of the other channels are left alone, so several channels can be shown and editable at
// once while one is current. An index outside the set does nothing.
void ChannelEditor::SelectChannel(int index) {
    Channel* ch = ChannelAt(index);
    if (!ch) return;
    set_->currentChannel = ch;
    set_->currentIndex = static_cast<std::int16_t>(index);
    ch->flags |= CHANNEL_SHOWN | CHANNEL_EDITABLE;
    host_->ChannelChosen();
    host_->Redraw();
}

namespace {
// DeselectChannelKeys finds its channel from a key, so the first key stands for the channel. With
// no channel or no keys nothing happens, and a highlight is not ended either.
void DeselectAllOf(ChannelEditor* e, Channel* ch) {
    if (ch && ch->first) e->DeselectChannelKeys(ch->first);
}
}  // namespace

void ChannelEditor::SetChannelShown(int index, bool shown) {
    Channel* ch = ChannelAt(index);
    if (!ch) return;
    // Must run before currentChannel is changed below, because it is the outgoing current channel
    // whose keys are deselected.
    DeselectAllOf(this, CurrentChannel());
    if (shown) {
        SelectChannel(index);
        return;
    }
    ch->flags &= static_cast<std::uint16_t>(~(CHANNEL_SHOWN | CHANNEL_EDITABLE));
    if (set_->currentChannel == ch) set_->currentChannel = nullptr;
    host_->ChannelChosen();
    host_->Redraw();
}

// Unlike SelectChannel, switching this on does not set CHANNEL_SHOWN, and switching it off leaves
// the channel's shown state as it is.
void ChannelEditor::SetChannelEditable(int index, bool editable) {
    Channel* ch = ChannelAt(index);
    if (!ch) return;
    DeselectAllOf(this, CurrentChannel());
    if (editable) {
        set_->currentChannel = ch;
        set_->currentIndex = static_cast<std::int16_t>(index);
        ch->flags |= CHANNEL_EDITABLE;
    } else {
        ch->flags &= static_cast<std::uint16_t>(~CHANNEL_EDITABLE);
        if (set_->currentChannel == ch) set_->currentChannel = nullptr;
    }
    host_->ChannelChosen();
    host_->Redraw();
}

void ChannelEditor::HideOthers() {
    if (!set_) return;
    for (int i = 0; i < set_->count; ++i) {
        Channel& ch = set_->channels[i];
        // With no current channel the pointer is null and matches nothing, so every channel is
        // hidden.
        if (&ch == set_->currentChannel) continue;
        ForEachKey(ch, [this](ControlPoint* k) {
            if (k->flags & CP_SELECTED) DeselectKey(k);
        });
        ch.flags &= static_cast<std::uint16_t>(~(CHANNEL_SHOWN | CHANNEL_EDITABLE));
    }
    // The current key need not be selected, so the loop above may have passed it by. EndHighlight
    // needs currentKey_ to redraw the marker and therefore runs before it is cleared.
    if (currentKey_ && ChannelOf(currentKey_) != set_->currentChannel) {
        EndHighlight();
        currentKey_ = nullptr;
    }
    host_->ChannelChosen();
    host_->Redraw();
}

// --- The selection ---------------------------------------------------------------------------

int ChannelEditor::SelectionCount() const {
    int n = 0;
    for (const SelectionNode* s = selection_; s; s = s->next) ++n;
    return n;
}

Channel* ChannelEditor::ChannelOf(const ControlPoint* key) const {
    const int i = ChannelIndexOf(key);
    return i >= 0 ? &set_->channels[i] : nullptr;
}

// Searches the keys of every channel in turn, so the cost grows with the whole set. The answer is
// -1 for a null key, no set, or a key that no channel holds.
int ChannelEditor::ChannelIndexOf(const ControlPoint* key) const {
    if (!set_ || !key) return -1;
    for (int i = 0; i < set_->count; ++i) {
        const Channel& ch = set_->channels[i];
        for (const ControlPoint* k = ch.first; k; k = SplineWalkNext(k)) {
            if (k == key) return i;
            if (k->next == ch.first) break;
        }
    }
    return -1;
}

void ChannelEditor::SelectKey(ControlPoint* key) {
    // The flag test keeps a key from entering the selection list twice.
    if (!key || (key->flags & CP_SELECTED)) return;
    AddToSelection(&selection_, key, nullptr);
    host_->KeyMarker(key);
}

// The key stays current even when deselected; only its highlight ends. The marker is drawn last so
// that it shows the final state.
void ChannelEditor::DeselectKey(ControlPoint* key) {
    if (!key) return;
    RemoveFromSelection(&selection_, key);
    key->flags &= static_cast<std::uint16_t>(~CP_SELECTED);
    if (key == currentKey_) {
        SetChannelFlag(kChannelHighlight, false);
        highlightAdded_ = false;
    }
    host_->KeyMarker(key);
}

void ChannelEditor::ComplementKey(ControlPoint* key) {
    if (!key) return;
    if (key->flags & CP_SELECTED) {
        DeselectKey(key);
    } else {
        SelectKey(key);
    }
}

void ChannelEditor::ComplementChannelKeys(ControlPoint* key) {
    if (Channel* ch = ChannelOf(key)) ForEachKey(*ch, [this](ControlPoint* k) { ComplementKey(k); });
}

void ChannelEditor::DeselectChannelKeys(ControlPoint* key) {
    EndHighlight();
    if (Channel* ch = ChannelOf(key))
        ForEachKey(*ch, [this](ControlPoint* k) {
            if (k->flags & CP_SELECTED) DeselectKey(k);
        });
}

// For example, a key that was unselected when picked has highlightAdded_ set and leaves the
// selection here; one that was already selected stays in it. The flag is cleared first so that the
// markers are drawn without the highlight.
void ChannelEditor::EndHighlight() {
    if (!ChannelFlag(kChannelHighlight)) return;
    SetChannelFlag(kChannelHighlight, false);
    if (currentKey_ && highlightAdded_) DeselectKey(currentKey_);
    highlightAdded_ = false;
    if (currentKey_) host_->KeyMarker(currentKey_);
}

// On a highlighted key the first call only drops the highlight, and a second call takes the key
// out of the selection.
void ChannelEditor::ComplementPoint() {
    if (!currentKey_) return;
    if (ChannelFlag(kChannelHighlight)) {
        // The highlight ends; the key stays selected.
        SetChannelFlag(kChannelHighlight, false);
        highlightAdded_ = false;
        host_->KeyMarker(currentKey_);
        return;
    }
    ComplementKey(currentKey_);
}

// The highlight is dropped without deselecting, so a highlighted key counts as selected and is
// flipped out. With one of four keys selected, the other three end up selected.
void ChannelEditor::ComplementSpline() {
    if (!currentKey_) return;
    SetChannelFlag(kChannelHighlight, false);
    highlightAdded_ = false;
    ComplementChannelKeys(currentKey_);
    currentKey_ = nullptr;
    host_->ShowKeyFields(nullptr);
}

void ChannelEditor::GroupConnected() {
    if (!currentKey_) return;
    ControlPoint* key = currentKey_;
    // Ends the highlight and empties the channel's selection first, so that every key is then
    // selected in the same plain state. Keys of other channels keep theirs.
    DeselectChannelKeys(key);
    if (Channel* ch = ChannelOf(key)) ForEachKey(*ch, [this](ControlPoint* k) { SelectKey(k); });
}

void ChannelEditor::ComplementAll() {
    EndHighlight();
    if (!set_) return;
    for (int i = 0; i < set_->count; ++i) {
        Channel& ch = set_->channels[i];
        if (ch.flags & CHANNEL_EDITABLE) ForEachKey(ch, [this](ControlPoint* k) { ComplementKey(k); });
    }
}

void ChannelEditor::DeselectAll() {
    // Needs currentKey_, so it comes before that is cleared. The loop then removes the key at the
    // head of the list until none is left.
    EndHighlight();
    while (selection_) DeselectKey(selection_->point);
    currentKey_ = nullptr;
    host_->ShowKeyFields(nullptr);
}

// Flipping from an empty selection selects every key of the editable channels, and only those.
void ChannelEditor::SelectAll() {
    DeselectAll();
    ComplementAll();
}

void ChannelEditor::SelectKeysInRect(int x0, int y0, int x1, int y1, bool remove) {
    if (!set_) return;
    const int ox = view_.OriginX(), oy = view_.OriginY();
    // Corners become offsets from the view's origin, with y turned to grow upward. With oy = 200,
    // y0 = 50 and y1 = 150, low is 150 and high 50, and the swap below orders them, so the band
    // may be dragged in any direction.
    int left = x0 - ox, right = x1 - ox, low = oy - y0, high = oy - y1;
    if (left > right) std::swap(left, right);
    if (low > high) std::swap(low, high);
    for (int i = 0; i < set_->count; ++i) {
        Channel& ch = set_->channels[i];
        if (!(ch.flags & CHANNEL_EDITABLE)) continue;
        ForEachKey(ch, [&](ControlPoint* k) {
            const int dx = view_.Column(X(k)) - ox;
            const int dy = oy - view_.Row(k->vectors[1]);
            if (dx < left || dx > right || dy < low || dy > high) return;
            if (remove) {
                if (k->flags & CP_SELECTED) DeselectKey(k);
            } else {
                SelectKey(k);
            }
        });
    }
}

// --- Key helpers -----------------------------------------------------------------------------

void ChannelEditor::DropKey(Channel* ch, ControlPoint* key) {
    if (!ch || !key) return;
    // Out of the selection and the current key before the memory goes.
    RemoveFromSelection(&selection_, key);
    if (key == currentKey_) {
        currentKey_ = nullptr;
        highlightAdded_ = false;
        SetChannelFlag(kChannelHighlight, false);
    }
    ControlPoint* prev = key->prev;
    ControlPoint* next = key->next;
    // When the first key goes, its successor becomes first, or the channel becomes empty if there
    // is none.
    if (ch->first == key) ch->first = next;
    if (prev) prev->next = next;
    if (next) next->prev = prev;
    key->prev = key->next = nullptr;
    // The cursor would otherwise point at freed memory.
    if (ch->cursor == key) ch->cursor = nullptr;
    FreeControlPoint(key);
    // The neighbours now adjoin each other, so their tangents are worked out again after the links
    // are closed.
    if (prev) UpdateKeyTangents(prev);
    if (next) UpdateKeyTangents(next);
}

// With keys at frames 0, 10 and 20, x = 15 stops at 20 and leaves the key at 10 as predecessor. An
// x before the first key, or an empty channel, leaves pred null.
ControlPoint* ChannelEditor::InsertKeyAt(Channel* ch, float x, float y, const ControlPoint* model) {
    if (!ch) return nullptr;
    ControlPoint* pred = nullptr;
    for (ControlPoint* k = ch->first; k; k = SplineWalkNext(k)) {
        // Only an exact match reuses a key. It gets the new value but keeps its settings, flags
        // and number, and model is ignored.
        if (X(k) == x) {
            k->vectors[1] = y;
            if (k->prev) UpdateKeyTangents(k->prev);
            UpdateKeyTangents(k);
            if (k->next) UpdateKeyTangents(k->next);
            return k;
        }
        if (X(k) > x) break;
        pred = k;
        if (k->next == ch->first) break;
    }
    ControlPoint* key = InsertControlPointWith(pred, x, y, ChannelPoolAlloc, ChannelPoolFree);
    if (!key) return nullptr;
    // A key follows the settings of the key it comes after (of the old first key when it
    // goes in front).
    if (!model) model = pred ? pred : ch->first;
    // With no predecessor the key is linked in front by hand. The default model was picked above,
    // while ch->first was still the old first key.
    if (!pred) {
        key->next = ch->first;
        if (ch->first) ch->first->prev = key;
        ch->first = key;
    }
    if (model && model != key) {
        // Only the smooth flag is copied. Taking CP_SELECTED along would mark the key selected
        // without a list node, and SelectKey would then refuse to add it.
        key->flags = static_cast<std::uint16_t>(model->flags & CP_SMOOTH);
        key->alphaIn = model->alphaIn;
        key->gammaIn = model->gammaIn;
        key->magnitudeIn = model->magnitudeIn;
        key->alphaOut = model->alphaOut;
        key->gammaOut = model->gammaOut;
        key->magnitudeOut = model->magnitudeOut;
    } else {
        // Reached when the channel was empty and no model was given: a smooth key with both
        // magnitudes 1.
        key->flags = CP_SMOOTH;
        key->magnitudeIn = key->magnitudeOut = 1.0f;
    }
    key->number = NextSerialNumber();
    if (key->prev) UpdateKeyTangents(key->prev);
    UpdateKeyTangents(key);
    if (key->next) UpdateKeyTangents(key->next);
    ch->cursor = key;
    NotifyChannelWindows(set_);
    return key;
}

// A channel whose first key is at x = 5 with value 2 gets a key at 0 with value 2. Empty channels
// and those starting at or before 0 get none, and a failed allocation is left out of the answer.
std::vector<std::pair<int, ControlPoint*>> ChannelEditor::EnsureFirstKeys(bool select) {
    std::vector<std::pair<int, ControlPoint*>> made;
    if (!set_) return made;
    for (int i = 0; i < set_->count; ++i) {
        Channel& ch = set_->channels[i];
        ch.cursor = nullptr;
        if (!ch.first || X(ch.first) <= 0) continue;
        if (ControlPoint* k = InsertKeyAt(&ch, 0, ch.first->vectors[1])) {
            if (select) SelectKey(k);
            made.emplace_back(i, k);
        }
    }
    return made;
}

// Moves the existing first key rather than adding one, so a first key at x = 3 goes to 0 with its
// value unchanged. The second key's tangents are renewed as well because its neighbour moved.
void ChannelEditor::PutFirstKeysAtStart() {
    if (!set_) return;
    for (int i = 0; i < set_->count; ++i) {
        Channel& ch = set_->channels[i];
        if (ch.first && X(ch.first) != 0) {
            ch.first->vectors[0] = 0;
            UpdateKeyTangents(ch.first);
            if (ch.first->next) UpdateKeyTangents(ch.first->next);
        }
    }
}

// A key's tangents depend on its neighbours, so both sides of each selected key are renewed too.
// The cursors of all channels are then reset, not just those with selected keys.
void ChannelEditor::UpdateAroundSelection() {
    for (SelectionNode* s = selection_; s; s = s->next) {
        ControlPoint* k = s->point;
        if (k->prev) UpdateKeyTangents(k->prev);
        UpdateKeyTangents(k);
        if (k->next) UpdateKeyTangents(k->next);
    }
    if (set_)
        for (int i = 0; i < set_->count; ++i) set_->channels[i].cursor = nullptr;
}

void ChannelEditor::Edited() {
    host_->Redraw();
    host_->NotifySource();
}

void ChannelEditor::ClearHistory() { NewChannelUndo(kChannelUndoClear); }

void ChannelEditor::ShowCurrentKey() {
    host_->ShowKeyFields(currentKey_);
    host_->ShowPeakSmooth(currentKey_);
}

// --- The view -------------------------------------------------------------------------------

void ChannelEditor::ZoomToFitView() {
    // The window is told only when ZoomToFit reports that it set a view.
    if (ZoomToFit(set_, &view_)) host_->ViewChanged();
}
