// The Channel window's undo records. Each keeps copies of keys, found again by their
// channel and serial number (never by pointer), so a record outlives the removal and
// re-creation of its keys.
#include <new>
#include <string>
#include <utility>

#include "editors/channel/channel_editor.h"
#include "foundation/util/user_seam.h"
#include "model/channel/channel_eval.h"
#include "resources/channel_ids.h"

KeyCopy CopyKey(const ControlPoint* key) {
    KeyCopy c;
    c.x = key->vectors[0];
    c.y = key->vectors[1];
    c.z = key->vectors[2];
    c.flags = key->flags;
    c.alphaIn = key->alphaIn;
    c.gammaIn = key->gammaIn;
    c.magnitudeIn = key->magnitudeIn;
    c.alphaOut = key->alphaOut;
    c.gammaOut = key->gammaOut;
    c.magnitudeOut = key->magnitudeOut;
    c.number = key->number;
    return c;
}

void SetKeySettings(ControlPoint* key, const KeyCopy& c) {
    key->alphaIn = c.alphaIn;
    key->gammaIn = c.gammaIn;
    key->magnitudeIn = c.magnitudeIn;
    key->alphaOut = c.alphaOut;
    key->gammaOut = c.gammaOut;
    key->magnitudeOut = c.magnitudeOut;
}

namespace {

// The selected keys of the editable channels, channel by channel.
struct Snapshot {
    struct Node {
        short channel;
        std::vector<KeyCopy> keys;
    };
    std::vector<Node> nodes;
};

Snapshot SnapshotSelected(const ChannelSet* set) {
    Snapshot s;
    for (int i = 0; i < set->count; ++i) {
        const Channel& ch = set->channels[i];
        if (!(ch.flags & CHANNEL_EDITABLE)) continue;
        Snapshot::Node node{static_cast<short>(i), {}};
        for (const ControlPoint* k = ch.first; k; k = SplineWalkNext(k)) {
            if (k->flags & CP_SELECTED) node.keys.push_back(CopyKey(k));
            if (k->next == ch.first) break;
        }
        if (!node.keys.empty()) s.nodes.push_back(std::move(node));
    }
    return s;
}

ControlPoint* FindBySerial(Channel* ch, std::uint32_t number) {
    for (ControlPoint* k = ch->first; k; k = SplineWalkNext(k)) {
        if (k->number == number) return k;
        if (k->next == ch->first) break;
    }
    return nullptr;
}

void UpdateAround(ControlPoint* key) {
    if (key->prev) UpdateKeyTangents(key->prev);
    UpdateKeyTangents(key);
    if (key->next) UpdateKeyTangents(key->next);
}

std::string Name(int id, const char* english) {
    std::string text = english;
    Seam().LoadText(id, &text);
    return text;
}

}  // namespace

// The base of the records: reaches into the editor it belongs to.
class ChannelUndoCommand : public UndoCommand {
public:
    ChannelUndoCommand(ChannelEditor* editor, int nameId, const char* english)
        : editor_(editor), nameId_(nameId), english_(english) {}
    void GetName(std::string* name) override { *name = Name(nameId_, english_); }

protected:
    ChannelSet* Set() const { return editor_->set_; }
    Channel* ChannelAt(int i) const { return editor_->ChannelAt(i); }
    void Drop(Channel* ch, ControlPoint* key) { editor_->DropKey(ch, key); }
    ControlPoint* Insert(Channel* ch, float x, float y) { return editor_->InsertKeyAt(ch, x, y); }
    void EndHighlight() { editor_->EndHighlight(); }
    void Select(ControlPoint* key) { editor_->SelectKey(key); }
    std::vector<std::pair<int, ControlPoint*>> EnsureFirstKeys() { return editor_->EnsureFirstKeys(false); }
    void ShowPeakSmooth() { editor_->host_->ShowPeakSmooth(editor_->currentKey_); }

    ChannelEditor* editor_;

private:
    int nameId_;
    const char* english_;
};

namespace {

// Move, Scale and Bias: undo and redo are one swap of the keys with their copies, so
// repeating it alternates between the two states. A key keeps its own selected flag.
class SwapUndo : public ChannelUndoCommand {
public:
    SwapUndo(ChannelEditor* editor, int nameId, const char* english, bool bias)
        : ChannelUndoCommand(editor, nameId, english), bias_(bias), snapshot_(SnapshotSelected(Set())) {}
    UndoCommand* Undo(Window*) override { return Swap(); }
    UndoCommand* Redo(Window*) override { return Swap(); }

private:
    UndoCommand* Swap() {
        for (Snapshot::Node& node : snapshot_.nodes) {
            Channel* ch = ChannelAt(node.channel);
            if (!ch) continue;
            for (KeyCopy& copy : node.keys) {
                ControlPoint* key = FindBySerial(ch, copy.number);
                if (!key) continue;  // gone since: skipped
                KeyCopy before = CopyKey(key);
                key->vectors[0] = copy.x;
                key->vectors[1] = copy.y;
                key->vectors[2] = copy.z;
                SetKeySettings(key, copy);
                key->flags = static_cast<std::uint16_t>((copy.flags & ~CP_SELECTED) | (before.flags & CP_SELECTED));
                copy = before;
            }
            // The neighbours' tangents follow too, so evaluation elsewhere sees the curve at once.
            for (KeyCopy& copy : node.keys)
                if (ControlPoint* key = FindBySerial(ch, copy.number)) UpdateAround(key);
            ch->cursor = nullptr;
        }
        if (bias_) ShowPeakSmooth();
        return this;
    }

    bool bias_;
    Snapshot snapshot_;
};

class AddUndo : public ChannelUndoCommand {
public:
    AddUndo(ChannelEditor* editor, short channel, const ControlPoint* key)
        : ChannelUndoCommand(editor, IDS_UNDO_ADD, "Add"), channel_(channel), copy_(CopyKey(key)) {}

    UndoCommand* Undo(Window*) override {
        EndHighlight();
        if (Channel* ch = ChannelAt(channel_)) {
            if (ControlPoint* key = FindBySerial(ch, copy_.number)) {
                copy_ = CopyKey(key);  // where the key stands now is where Redo puts it back
                Drop(ch, key);
            }
            ch->cursor = ch->first;
        }
        return this;
    }
    UndoCommand* Redo(Window*) override {
        if (Channel* ch = ChannelAt(channel_)) {
            // Older records find the key again by its former number.
            if (ControlPoint* key = Insert(ch, copy_.x, copy_.y)) key->number = copy_.number;
        }
        return this;
    }

private:
    short channel_;
    KeyCopy copy_;
};

class RemoveUndo : public ChannelUndoCommand {
public:
    explicit RemoveUndo(ChannelEditor* editor)
        : ChannelUndoCommand(editor, IDS_UNDO_REMOVE, "Remove"), snapshot_(SnapshotSelected(Set())) {}

    // The keys come back at their frames with their settings, selected. A removed first
    // key takes the place of the key Remove put at frame 1; that key's number is kept, so
    // the key Redo puts there again is the one later records know.
    UndoCommand* Undo(Window*) override {
        for (const Snapshot::Node& node : snapshot_.nodes) {
            Channel* ch = ChannelAt(node.channel);
            if (!ch) continue;
            for (const KeyCopy& copy : node.keys) {
                if (ch->first && ch->first->vectors[0] == copy.x) displaced_.emplace_back(node.channel, ch->first->number);
                ControlPoint* key = Insert(ch, copy.x, copy.y);
                if (!key) continue;
                key->vectors[2] = copy.z;
                key->flags = static_cast<std::uint16_t>(copy.flags & ~CP_SELECTED);
                SetKeySettings(key, copy);
                key->number = copy.number;
                Select(key);
            }
            for (const KeyCopy& copy : node.keys)
                if (ControlPoint* key = FindBySerial(ch, copy.number)) UpdateAround(key);
        }
        return this;
    }
    // Removed again as Remove did: out of the selection before they are freed, and a
    // channel left starting after frame 1 gets its key at frame 1 back.
    UndoCommand* Redo(Window*) override {
        for (const Snapshot::Node& node : snapshot_.nodes) {
            Channel* ch = ChannelAt(node.channel);
            if (!ch) continue;
            for (const KeyCopy& copy : node.keys)
                if (ControlPoint* key = FindBySerial(ch, copy.number)) Drop(ch, key);
            ch->cursor = ch->first;
        }
        for (const auto& [channel, key] : EnsureFirstKeys())
            for (const auto& [displacedChannel, number] : displaced_)
                if (displacedChannel == channel) key->number = number;
        displaced_.clear();
        return this;
    }

private:
    Snapshot snapshot_;
    std::vector<std::pair<int, std::uint32_t>> displaced_;
};

}  // namespace

int ChannelEditor::NewChannelUndo(int kind) {
    if (GetUndoDepthLimit() == 0 || !set_) return 0;
    UndoCommand* command = nullptr;
    switch (kind) {
        case kChannelUndoMove:
            command = new (std::nothrow) SwapUndo(this, IDS_UNDO_MOVE, "Move", false);
            break;
        case kChannelUndoBias:
            command = new (std::nothrow) SwapUndo(this, IDS_UNDO_BIAS, "Bias", true);
            break;
        case kChannelUndoScale:
            command = new (std::nothrow) SwapUndo(this, IDS_UNDO_SCALE, "Scale", false);
            break;
        case kChannelUndoAdd:
            if (currentKey_) {
                const int channel = ChannelIndexOf(currentKey_);
                if (channel >= 0) command = new (std::nothrow) AddUndo(this, static_cast<short>(channel), currentKey_);
            }
            break;
        case kChannelUndoRemove:
            command = new (std::nothrow) RemoveUndo(this);
            break;
        default:
            undo_.ClearUndo();
            undo_.ClearRedo();
            break;
    }
    if (command) undo_.PushUndo(command, true);
    host_->UndoChanged();
    return 1;
}

bool ChannelEditor::UndoLast() {
    UndoCommand* command = undo_.PopUndo();
    if (!command) return false;
    UndoCommand* result = command->Undo(nullptr);
    if (result) undo_.PushRedo(result);
    if (result != command) delete command;
    host_->UndoChanged();
    ShowCurrentKey();
    Edited();
    return true;
}

bool ChannelEditor::RedoLast() {
    UndoCommand* command = undo_.PopRedo();
    if (!command) return false;
    UndoCommand* result = command->Redo(nullptr);
    if (result != command) delete command;
    if (result) undo_.PushUndo(result, false);
    host_->UndoChanged();
    ShowCurrentKey();
    Edited();
    return true;
}
