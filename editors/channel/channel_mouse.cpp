// The tool modes of the Channel window, their mouse gestures, its keys and its commands.
#include <algorithm>
#include <cmath>

#include "editors/channel/channel_editor.h"
#include "editors/channel/channel_prefs.h"
#include "foundation/util/messages.h"
#include "foundation/windows/input_state.h"
#include "resources/channel_ids.h"

namespace {

float X(const ControlPoint* k) { return k->vectors[0]; }
// Halves round up, also below zero: 2.5 gives 3 and -1.5 gives -1.
float RoundFrame(float x) { return std::floor(x + 0.5f); }

// Keys picked by a click lie within this many pixels (squared) of the pointer.
constexpr float kPickDistanceSquared = 32000.0f;

// Virtual-key codes the window hands on.
enum : int {
    // These are the Windows virtual-key codes. Letters and digits have their character as code, so
    // Key compares them with 'A' or '1' directly.
    kVkBack = 0x08,
    kVkTab = 0x09,
    kVkReturn = 0x0D,
    kVkEscape = 0x1B,
    kVkSpace = 0x20,
    // The four arrows have consecutive codes, from left to down, and Key tests them as one range.
    kVkLeft = 0x25,
    kVkUp = 0x26,
    kVkRight = 0x27,
    kVkDown = 0x28,
    kVkDelete = 0x2E,
    // Plus and minus of the numeric pad; kVkPlus and kVkMinus are those of the main keyboard.
    kVkAdd = 0x6B,
    kVkSubtract = 0x6D,
    kVkSemicolon = 0xBA,
    kVkPlus = 0xBB,
    kVkComma = 0xBC,
    kVkMinus = 0xBD,
    kVkPeriod = 0xBE,
};

}  // namespace

// Sets the mode and then tells the host. Command calls ToolChanged alone, with the old mode, when
// a tool is refused.
void ChannelEditor::EnterMode(int mode) {
    SetToolMode(mode);
    host_->ToolChanged(mode);
}

void ChannelEditor::BackToEdit() { EnterMode(kChannelToolEdit); }

// --- Picking and adding ------------------------------------------------------------------------

ControlPoint* ChannelEditor::PickKey(int x, int y) const {
    if (!set_) return nullptr;
    const float px = PointerX(x), pv = PointerValue(y);
    ControlPoint* best = nullptr;
    // The limit is a square, so it reaches about 179 pixels. The comparison below is strict: of
    // two equally near keys the one met first is kept.
    float bestDistance = kPickDistanceSquared;
    // Both distances in pixels, so a key is picked where it is seen.
    for (int i = 0; i < set_->count; ++i) {
        Channel& ch = set_->channels[i];
        if (!(ch.flags & CHANNEL_EDITABLE)) continue;
        for (ControlPoint* k = ch.first; k; k = SplineWalkNext(k)) {
            // Three frames off at a scale of 10 make 30 pixels, and 0.5 off at 80 pixels per value
            // makes 40. The sum of squares is 2500, well within the limit.
            const float dx = (px - X(k)) * view_.scale;
            const float dy = (pv - k->vectors[1]) * view_.PixelsPerValue();
            const float d = dx * dx + dy * dy;
            if (d < bestDistance) {
                bestDistance = d;
                best = k;
            }
            if (k->next == ch.first) break;
        }
    }
    return best;
}

// The flag set here decides which side SetBias writes and which setting an Alpha or Magnitude drag
// starts from.
void ChannelEditor::SetSideFrom(const ControlPoint* key, float pointerX) {
    // The in side lies toward the next key; beyond the last key it is always the in side.
    SetChannelFlag(kChannelInSide, pointerX >= X(key));
}

void ChannelEditor::BeginKeyDrag(int x, int y) {
    gesture_ = Gesture::KeyDrag;
    // The frame is rounded and the value is not, so drags step in whole frames but move smoothly
    // in value.
    lastX_ = RoundFrame(PointerX(x));
    lastValue_ = PointerValue(y);
    // adding_ is left alone on purpose: AddKeyAt sets it just before this call and MouseUp reads
    // it.
    moved_ = false;
    recorded_ = false;
}

void ChannelEditor::AddKeyAt(int x, int y) {
    Channel* ch = CurrentChannel();
    if (!ch) return;
    float px = RoundFrame(PointerX(x));
    // A click left of the first frame counts as frame 0.
    if (px < 0) px = 0;
    const float value = PointerValue(y);
    DeselectAll();
    ControlPoint* nearest = nullptr;
    for (ControlPoint* k = ch->first; k; k = SplineWalkNext(k)) {
        if (!nearest || std::fabs(px - X(k)) < std::fabs(px - X(nearest))) nearest = k;
        if (k->next == ch->first) break;
    }
    ControlPoint* key = nullptr;
    adding_ = false;
    if (nearest) {
        // The key's own frame is rounded for the test, because scaling leaves fractions: a key on
        // 12.3 occupies frame 12.
        SetSideFrom(nearest, px);
        // A frame holds one key: a click on a frame that has one takes that key instead.
        if (RoundFrame(X(nearest)) == px) key = nearest;
    }
    if (!key) {
        // The first key of an empty channel goes to frame 0 wherever the click was; only the value
        // comes from the pointer.
        key = InsertKeyAt(ch, ch->first ? px : 0, value, nearest);
        if (!key) return;  // no memory: the gesture ends without a key
        // Set for a new key only. It keeps the drag from recording a Move and makes MouseUp record
        // the Add.
        adding_ = true;
    }
    currentKey_ = key;
    // Must be read before SelectKey changes the flag. It notes whether the key is selected only
    // because of this click.
    highlightAdded_ = !(key->flags & CP_SELECTED);
    SetChannelFlag(kChannelHighlight, true);
    SelectKey(key);
    host_->KeyMarker(key);
    ShowCurrentKey();
    host_->Redraw();
    // The key stays under the pointer until release, so one press both places it and fine-tunes
    // it.
    BeginKeyDrag(x, y);
}

// --- The mouse ------------------------------------------------------------------------------------

void ChannelEditor::MouseDown(int x, int y, std::uint32_t input) {
    const bool left = (input & kInputLeft) != 0;
    const bool right = (input & kInputRight) != 0;
    const bool shift = (input & kInputShift) != 0;
    const bool ctrl = (input & kInputCtrl) != 0;
    // Each press starts from a clean state, even if the last gesture did not see its release.
    gesture_ = Gesture::None;
    moved_ = recorded_ = adding_ = false;
    startColumn_ = x;
    startRow_ = y;
    switch (GetToolMode()) {
        case kChannelToolEdit: {
            if (!left) return;
            // Ends the previous key's highlight before the new key's selected flag is read, so
            // that a leftover highlight is not taken for a real selection.
            EndHighlight();
            ControlPoint* key = PickKey(x, y);
            if (!key) return;
            const int index = ChannelIndexOf(key);
            if (index != CurrentIndex()) SelectChannel(index);
            currentKey_ = key;
            SetSideFrom(key, PointerX(x));
            highlightAdded_ = !(key->flags & CP_SELECTED);
            SetChannelFlag(kChannelHighlight, true);
            SelectKey(key);
            host_->KeyMarker(key);
            ShowCurrentKey();
            BeginKeyDrag(x, y);
            return;
        }
        case kChannelToolAdd:
        case kChannelToolAddLock:
            // Right button or Shift is the way out of the Add tools with the mouse, which matters
            // for Add-Lock since MouseUp leaves that mode on.
            if (!left || right || shift) {
                BackToEdit();
                return;
            }
            AddKeyAt(x, y);
            return;
        case kChannelToolAlpha:
        case kChannelToolMagnitude: {
            ControlPoint* key = BiasKey();
            if (!key) {
                BackToEdit();
                return;
            }
            const bool in = ChannelFlag(kChannelInSide);
            const bool magnitude = GetToolMode() == kChannelToolMagnitude;
            // The drag is measured from this starting value. It comes from one key, but the result
            // goes to the whole selection.
            startSetting_ = magnitude ? (in ? key->magnitudeIn : key->magnitudeOut) : (in ? key->gammaIn : key->gammaOut);
            gesture_ = magnitude ? Gesture::Magnitude : Gesture::Alpha;
            return;
        }
        case kChannelToolMove:
            // The pan is worked out from these start values on each move, not added up step by
            // step.
            startPanFrames_ = view_.panFrames;
            startPanValues_ = view_.panValues;
            gesture_ = Gesture::Pan;
            return;
        case kChannelToolZoom:
            startScale_ = view_.scale;
            startAspect_ = view_.aspect;
            // Right button or Shift draws a rectangle to zoom into; a plain left drag changes the
            // scale directly.
            if (right || shift) {
                // The first corner is held inside the view area, as MouseMove does with the
                // second, so the rectangle cannot reach past the edges.
                bandX_ = std::max(view_.area.left, std::min(view_.area.right, x));
                bandY_ = std::max(view_.area.top, std::min(view_.area.bottom, y));
                startColumn_ = bandX_;
                startRow_ = bandY_;
                host_->Band(startColumn_, startRow_, bandX_, bandY_, false);
                gesture_ = Gesture::AreaZoom;
            } else {
                gesture_ = Gesture::Zoom;
            }
            return;
        case kChannelToolGroup:
            // With the right button, Ctrl or Shift the present selection is kept, and the
            // rectangle works on top of it.
            if (!right && !ctrl && !shift) DeselectAll();
            EndHighlight();
            bandX_ = x;
            bandY_ = y;
            host_->Band(startColumn_, startRow_, bandX_, bandY_, true);
            gesture_ = Gesture::Group;
            return;
        case kChannelToolScale: {
            scaleStartX_ = PointerX(x);
            scaleStartY_ = PointerValue(y);
            pivot_ = 66000;
            // The pivot is the first selected frame: for keys on 30, 10 and 22 it is 10.
            for (SelectionNode* s = selection_; s; s = s->next) pivot_ = std::fmin(pivot_, X(s->point));
            // The factors already put into the keys; 1 means nothing has been scaled yet.
            appliedF_ = appliedG_ = 1;
            gesture_ = Gesture::Scale;
            return;
        }
        default:
            return;
    }
}

// The gesture chosen at the press decides what a move does; buttons and modifiers are not looked
// at again.
void ChannelEditor::MouseMove(int x, int y, std::uint32_t) {
    switch (gesture_) {
        case Gesture::KeyDrag: {
            const float nx = RoundFrame(PointerX(x));
            const float nv = PointerValue(y);
            // A locked axis gives no movement at all, so the key slides along the other one.
            float dx = ChannelFlag(kChannelFrameAxis) ? nx - lastX_ : 0;
            float dy = ChannelFlag(kChannelValueAxis) ? nv - lastValue_ : 0;
            // Updated even when an axis is locked, so switching it on in mid-drag does not release
            // the saved-up distance as a jump.
            lastX_ = nx;
            lastValue_ = nv;
            if (dx == 0 && dy == 0) return;
            // A drag that moves is one Move to undo; a key just added is undone as the Add.
            if (!recorded_ && !adding_) NewChannelUndo(kChannelUndoMove);
            recorded_ = true;
            // Moves the whole selection by the same step, not only the key under the pointer.
            MoveSelectedKeys(dx, dy);
            host_->ShowKeyFields(currentKey_);
            moved_ = true;
            host_->Redraw();
            return;
        }
        case Gesture::Alpha:
        case Gesture::Magnitude: {
            // Only sideways movement counts. Once the drag has moved, column 0 of the offset is
            // applied too, so the starting value can be reached again.
            if (x == startColumn_ && !moved_) return;
            if (!recorded_) NewChannelUndo(kChannelUndoBias);
            recorded_ = moved_ = true;
            const float dx = static_cast<float>(x - startColumn_);
            if (gesture_ == Gesture::Alpha) {
                // One degree per pixel, counted from the start. From 170 a drag of 30 is clamped
                // to 180, and coming back to 5 gives 175 at once.
                SetAlpha(startSetting_ + dx);
            } else {
                // One percent per pixel: from 1.0, a drag of 25 to the right gives 1.25.
                SetMagnitude(startSetting_ + dx * 0.01f);
            }
            return;
        }
        case Gesture::Pan: {
            // Pixels become frames through the scale: 50 pixels at a scale of 10 pan by 5 frames.
            float pan = startPanFrames_ + static_cast<float>(x - startColumn_) / view_.scale;
            if (pan > 0) {
                // The view never shows frames before the first: the drag starts again from here.
                pan = 0;
                // Without the new anchor, a drag pulled too far right would have to travel all the
                // way back before the view moved again.
                startPanFrames_ = 0;
                startColumn_ = x;
            }
            view_.panFrames = pan;
            // Rows count downward, hence start minus current: dragging up raises the pan.
            view_.panValues = startPanValues_ + static_cast<float>(startRow_ - y) / view_.PixelsPerValue();
            host_->ViewChanged();
            return;
        }
        case Gesture::Zoom:
            ZoomDrag(&view_, startColumn_, startRow_, startScale_, startAspect_, x, y);
            host_->ViewChanged();
            return;
        case Gesture::AreaZoom:
            // The old rectangle is handed to the host once more before the corners change, then
            // the new one. MouseUp does the same with the last one.
            host_->Band(startColumn_, startRow_, bandX_, bandY_, false);
            bandX_ = std::max(view_.area.left, std::min(view_.area.right, x));
            bandY_ = std::max(view_.area.top, std::min(view_.area.bottom, y));
            host_->Band(startColumn_, startRow_, bandX_, bandY_, false);
            return;
        case Gesture::Group:
            host_->Band(startColumn_, startRow_, bandX_, bandY_, true);
            bandX_ = x;
            bandY_ = y;
            host_->Band(startColumn_, startRow_, bandX_, bandY_, true);
            return;
        case Gesture::Scale: {
            // The factor is the pointer's distance from the pivot against the distance at the
            // press: pivot 10, start 20 and pointer 25 give 1.5. For values the distance is from
            // 0.
            float f = 1, g = 1;
            // A drag that starts on the pivot frame or on value 0 has nothing to scale by.
            if (ChannelFlag(kChannelFrameAxis) && scaleStartX_ != pivot_)
                f = (PointerX(x) - pivot_) / (scaleStartX_ - pivot_);
            if (ChannelFlag(kChannelValueAxis) && scaleStartY_ != 0) g = PointerValue(y) / scaleStartY_;
            // Frames are never mirrored, so the lower limit is positive. The negated test also
            // catches a result that is not a number.
            if (!(f >= 0.01f)) f = 0.01f;
            // Values may turn over, so the sign is kept: -0.004 becomes -0.01. Neither factor
            // reaches 0, since the next move divides by it and a value scaled to 0 could not be
            // brought back.
            if (!(std::fabs(g) >= 0.01f)) g = g < 0 ? -0.01f : 0.01f;
            if (f == appliedF_ && g == appliedG_) return;
            if (!recorded_) NewChannelUndo(kChannelUndoScale);
            recorded_ = moved_ = true;
            // The keys already hold the earlier factor, so only the change is applied: after 1.5,
            // a total of 1.8 scales by 1.2.
            ScaleSelectedKeys(f / appliedF_, g / appliedG_, pivot_);
            appliedF_ = f;
            appliedG_ = g;
            host_->ShowKeyFields(currentKey_);
            host_->Redraw();
            return;
        }
        case Gesture::None:
            return;
    }
}

void ChannelEditor::MouseUp(int x, int y, std::uint32_t input) {
    // The gesture is taken down before the work starts, so nothing called below finds it still
    // running.
    const Gesture gesture = gesture_;
    gesture_ = Gesture::None;
    switch (gesture) {
        case Gesture::KeyDrag:
            // Recorded at release, so placing a key and dragging it into position count as a
            // single Add.
            if (adding_) NewChannelUndo(kChannelUndoAdd);
            // A click that only picked a key changed nothing, so the source is not told.
            if (adding_ || moved_) host_->NotifySource();
            adding_ = false;
            break;
        case Gesture::Alpha:
        case Gesture::Magnitude:
            if (moved_) host_->NotifySource();
            break;
        case Gesture::Pan:
            // The set receives the new view once, at the end of the pan, not on every move.
            StoreViewInSet();
            break;
        case Gesture::AreaZoom:
            host_->Band(startColumn_, startRow_, bandX_, bandY_, false);
            if (AreaZoom(&view_, startColumn_, startRow_, bandX_, bandY_)) {
                host_->ViewChanged();
                StoreViewInSet();
            }
            break;
        case Gesture::Group:
            host_->Band(startColumn_, startRow_, bandX_, bandY_, true);
            EndHighlight();
            // The second corner is the point of release, and Ctrl is read as it stands then, not
            // as it was at the press.
            SelectKeysInRect(startColumn_, startRow_, x, y, (input & kInputCtrl) != 0);
            host_->Redraw();
            break;
        case Gesture::Scale:
            if (moved_ && (input & kInputLeft) && !(input & kInputShift)) host_->NotifySource();
            break;
        case Gesture::Zoom:
        case Gesture::None:
            break;
    }
    moved_ = false;
    // The tools act once per gesture; only Add-Lock stays.
    if (GetToolMode() != kChannelToolAddLock && GetToolMode() != kChannelToolEdit) BackToEdit();
}

// --- Keys and commands ----------------------------------------------------------------------------

ChannelEditor::KeyResult ChannelEditor::Key(int vk, bool ctrl, bool shift) {
    // The key counts as handled even when the command finds nothing to do. The second meaning of a
    // tool button, such as Add-Lock or a reset, is out of reach here because alternative is false.
    auto run = [this](int id) {
        Command(id, false);
        return KeyResult::Handled;
    };
    // Ctrl gives letters another meaning: Ctrl+Z undoes while Z alone zooms. With Shift added, the
    // keys fall through to the tests below.
    if (ctrl && !shift) {
        switch (vk) {
            case 'A': return run(CMD_CHANNEL_SELECT_ALL);
            case 'C': return run(CMD_CHANNEL_COPY);
            case 'V': return run(CMD_CHANNEL_PASTE);
            case 'X': return run(CMD_CHANNEL_CUT);
            case 'Y': return run(CMD_CHANNEL_REDO);
            case 'Z': return run(CMD_CHANNEL_UNDO);
            case 'H': return run(CMD_CHANNEL_HIDE_OTHERS);
            case kVkSpace: return KeyResult::RedrawThis;
            default: return KeyResult::NotMine;
        }
    }
    // Tested before the modifier check further down, so these also go to the source with Shift
    // held.
    if (vk == kVkAdd || vk == kVkSubtract || vk == kVkPlus || vk == kVkMinus) return KeyResult::ToSource;
    if (vk >= kVkLeft && vk <= kVkDown) {
        // The arrows are kept even without a selection, so they do not go on to another handler.
        if (!selection_) return KeyResult::Handled;
        const int dx = vk == kVkRight ? 1 : vk == kVkLeft ? -1 : 0;
        // One pixel up or down; NudgeSelectedKeys turns it into a value at the present zoom.
        const int dy = vk == kVkUp ? 1 : vk == kVkDown ? -1 : 0;
        NudgeSelectedKeys(dx, dy);
        return KeyResult::Handled;
    }
    if (ctrl || shift) return KeyResult::NotMine;
    switch (vk) {
        // Backspace and D leave the other keys where they are, whereas the Delete key closes the
        // gap.
        case kVkBack:
        case 'D': return run(CMD_CHANNEL_REMOVE);
        case kVkTab: return run(CMD_CHANNEL_GROUP_CONNECTED);
        case kVkReturn: return run(CMD_CHANNEL_DESELECT_ALL);
        case kVkDelete: return run(CMD_CHANNEL_DELETE);
        case kVkEscape: return run(IDC_CHANNEL_EDIT);
        case kVkSpace: return KeyResult::RedrawViews;
        case '1': return run(IDC_CHANNEL_FRAME_AXIS);
        case '2': return run(IDC_CHANNEL_VALUE_AXIS);
        case 'A': return run(IDC_CHANNEL_ADD);
        case 'U': return run(CMD_CHANNEL_UNDO);
        case 'Z': return run(IDC_CHANNEL_ZOOM);
        // Resetting both settings is called directly instead of going through Command.
        case 'F':
            ResetBias();
            return KeyResult::Handled;
        case 'G': return run(IDC_CHANNEL_GROUP);
        case 'K': return run(IDC_CHANNEL_PEAK);
        case 'O': return run(IDC_CHANNEL_SMOOTH);
        case 'M': return run(IDC_CHANNEL_MOVE);
        case 'S': return run(IDC_CHANNEL_SCALE);
        case kVkSemicolon: return run(CMD_CHANNEL_COMPLEMENT_POINT);
        case kVkComma: return run(CMD_CHANNEL_COMPLEMENT_SPLINE);
        case kVkPeriod: return run(CMD_CHANNEL_COMPLEMENT_ALL);
        default: return KeyResult::NotMine;
    }
}

// Returns true for every id it knows, also when the action was refused or had nothing to do; false
// means the id belongs to someone else. The alternative flag picks the second action of the Alpha,
// Magnitude, Add and Zoom buttons.
bool ChannelEditor::Command(int id, bool alternative) {
    // Read before anything changes: passing it to ToolChanged puts the buttons back on the tool
    // that is still active.
    const int mode = GetToolMode();
    // These commands change only the selection and take no arguments, so they share one wrapper
    // that redraws afterwards.
    auto selectionCommand = [this](void (ChannelEditor::*op)()) {
        (this->*op)();
        host_->Redraw();
        return true;
    };
    switch (id) {
        case CMD_CHANNEL_UNDO:
            UndoLast();
            return true;
        case CMD_CHANNEL_REDO:
            RedoLast();
            return true;
        case CMD_CHANNEL_CUT:
            // The result can be ignored, because a refused range has already shown its message.
            Cut();
            return true;
        case CMD_CHANNEL_COPY:
            Copy();
            // Deselecting belongs to the command and not to Copy itself, because Cut needs the
            // selection to survive the copy.
            DeselectAll();
            host_->Redraw();
            return true;
        case CMD_CHANNEL_PASTE:
            Paste();
            return true;
        case CMD_CHANNEL_DELETE:
            Delete();
            return true;
        case CMD_CHANNEL_REMOVE:
            Remove();
            return true;
        case CMD_CHANNEL_COMPLEMENT_POINT: return selectionCommand(&ChannelEditor::ComplementPoint);
        case CMD_CHANNEL_COMPLEMENT_SPLINE: return selectionCommand(&ChannelEditor::ComplementSpline);
        case CMD_CHANNEL_GROUP_CONNECTED: return selectionCommand(&ChannelEditor::GroupConnected);
        case CMD_CHANNEL_COMPLEMENT_ALL: return selectionCommand(&ChannelEditor::ComplementAll);
        case CMD_CHANNEL_DESELECT_ALL: return selectionCommand(&ChannelEditor::DeselectAll);
        case CMD_CHANNEL_SELECT_ALL: return selectionCommand(&ChannelEditor::SelectAll);
        case CMD_CHANNEL_HIDE_OTHERS:
            HideOthers();
            return true;
        case IDC_CHANNEL_FRAME_AXIS:
            // Flips the shared flag that the key and scale drags read on every move, so it takes
            // effect even during a drag.
            SetChannelFlag(kChannelFrameAxis, !ChannelFlag(kChannelFrameAxis));
            host_->AxesChanged();
            return true;
        case IDC_CHANNEL_VALUE_AXIS:
            SetChannelFlag(kChannelValueAxis, !ChannelFlag(kChannelValueAxis));
            host_->AxesChanged();
            return true;
        case IDC_CHANNEL_ALPHA:
        case IDC_CHANNEL_MAGNITUDE: {
            if (!CurrentChannel()) {
                host_->ToolChanged(mode);  // released: nothing to adjust
                return true;
            }
            const bool magnitude = id == IDC_CHANNEL_MAGNITUDE;
            // The plain command enters the tool. The alternative one resets the setting at once
            // and leaves the present tool active.
            if (!alternative) {
                EnterMode(magnitude ? kChannelToolMagnitude : kChannelToolAlpha);
            } else if (magnitude) {
                ResetMagnitude();
                host_->ToolChanged(mode);
            } else {
                ResetAlpha();
                host_->ToolChanged(mode);
            }
            return true;
        }
        case IDC_CHANNEL_EDIT:
            EnterMode(kChannelToolEdit);
            return true;
        case IDC_CHANNEL_ADD:
            if (!CurrentChannel()) {
                host_->ToolChanged(mode);
                return true;
            }
            if (alternative) {
                // Add-Lock starts with no current key and no highlight, and stays on from one
                // added key to the next.
                EndHighlight();
                currentKey_ = nullptr;
                host_->ShowKeyFields(nullptr);
                EnterMode(kChannelToolAddLock);
            } else {
                EnterMode(kChannelToolAdd);
            }
            return true;
        case IDC_CHANNEL_PEAK:
            Peak();
            return true;
        case IDC_CHANNEL_SMOOTH:
            Smooth();
            return true;
        case IDC_CHANNEL_GROUP:
            EnterMode(kChannelToolGroup);
            return true;
        case IDC_CHANNEL_SCALE:
            // With both axes locked the two factors would stay 1 and a drag would do nothing, so
            // the tool is refused with a message. Without a selection it is refused silently.
            if (!selection_) {
                host_->ToolChanged(mode);
            } else if (!ChannelFlag(kChannelFrameAxis) && !ChannelFlag(kChannelValueAxis)) {
                MessageBoxRes(IDS_NO_AXIS_ENABLED, 0);
                host_->ToolChanged(mode);
            } else {
                EnterMode(kChannelToolScale);
            }
            return true;
        case IDC_CHANNEL_ZOOM:
            // The alternative fits the view at once and needs no gesture, so the present tool
            // stays active.
            if (alternative) {
                ZoomToFitView();
                host_->ToolChanged(mode);
            } else {
                EnterMode(kChannelToolZoom);
            }
            return true;
        case IDC_CHANNEL_MOVE:
            EnterMode(kChannelToolMove);
            return true;
        default:
            return false;
    }
}
