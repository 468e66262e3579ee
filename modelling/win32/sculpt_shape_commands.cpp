// The Sculpture window's shape makers and decal modes: the lathe and its settings, text
// from a font, the flattened view, the Decal List, and placing the current decal by eye in
// glue mode (8) and size mode (23) until it is glued onto the patches under it.
#include <cstdio>
#include <string>

#include "foundation/frame/font_settings.h"
#include "foundation/frame/frame_bars.h"
#include "foundation/frame/program_settings.h"
#include "foundation/math/view_transform.h"
#include "foundation/util/messages.h"
#include "foundation/util/user_seam.h"
#include "foundation/windows/app_handles.h"
#include "foundation/windows/dialog_controls.h"
#include "foundation/windows/input_state.h"
#include "foundation/windows/sequence_frame.h"
#include "foundation/windows/window_registry.h"
#include "imaging/image_cache.h"
#include "model/patch/decal.h"
#include "model/segment/edit_state.h"
#include "model/segment/point_editing.h"
#include "modelling/win32/decal_list_dialog.h"
#include "modelling/win32/decal_overlay.h"
#include "modelling/flatten.h"
#include "modelling/win32/glyph_outlines.h"
#include "modelling/lathe.h"
#include "modelling/win32/lathe_dialog.h"
#include "modelling/patch_pick.h"
#include "modelling/win32/sculpture_window.h"
#include "modelling/win32/text_font_dialog.h"
#include "resources/resource_ids.h"
#include "resources/shape_ids.h"

namespace {

// The decal the program's one sprite was built for.
const Decal* g_spriteDecal = nullptr;

// Returns the user's answer. The decal commands pass kind 3 to ask a question and go on to the
// Decal List only when the answer is 1.
short Box(int id, int kind = 0) { return MessageBoxRes(id, kind, GetFrameWindow(), IDS_PROGRAM_TITLE); }

bool RightOrShift() { return (GetInputStateWord() & (kInputRight | kInputShift)) != 0; }

// Null stands for a missing segment, a missing edit state and an empty choice alike, so callers
// need only the one test.
Decal* CurrentDecalOf(Segment* segment) {
    return segment && segment->editState ? segment->editState->currentDecal : nullptr;
}

// The sprite is built for one window and one decal at a time.
bool SpriteReadyFor(HWND window, const Decal* decal) {
    // The decal is compared by address, so the sprite has to be released before another decal can
    // come to live at that address. A sprite made for another window fails the test too, and the
    // caller then loads it again.
    return decal && g_spriteDecal == decal && TheDecalOverlay().Loaded() && TheDecalOverlay().Window() == window;
}

// The Sculpture windows' busy cursor while a decal is glued, and the tool's cursor after it
// however the gluing leaves (memory refused to it leaves by an exception).
class GlueSpell {
public:
    // Only the pointer is kept, so the cursor name must outlive the spell; the callers pass string
    // literals.
    explicit GlueSpell(const char* after) : after_(after) { SetWindowsCursor(kKindSculpture, "Snooze"); }
    ~GlueSpell() { SetWindowsCursor(kKindSculpture, after_); }
    // A copy would set the cursor back a second time, and early, when it was destroyed.
    GlueSpell(const GlueSpell&) = delete;
    GlueSpell& operator=(const GlueSpell&) = delete;

private:
    const char* after_;
};

}  // namespace

void SculptureWindow::UpdateShapeCommands() {
    const bool flattened = segment_ && segment_->editState && (segment_->editState->flags & EDIT_FLATTENED);
    HMENU menu = GetMenu(GetFrameWindow());
    // GetMenuState gives -1 when the item is not in the menu, and then there is nothing to rename.
    if (menu && GetMenuState(menu, kCmdFlattenSegment, MF_BYCOMMAND) != static_cast<UINT>(-1))
        ModifyMenuA(menu, kCmdFlattenSegment, MF_BYCOMMAND | MF_STRING, kCmdFlattenSegment,
                    ResString(flattened ? kMsgUnflattenSegment : kMsgFlattenSegment).Text());
}

// --- Lathe and text --------------------------------------------------------------------------

void SculptureWindow::LatheCommand() {
    if (RightOrShift()) {
        DialogBoxRes(GetFrameWindow(), LatheSettingsDlgProc, "DlgLatheSettings");
    } else if (!CurrentPointOf(segment_)) {
        Box(kMsgNoPointSelected);
    } else if (RecordEdit(kUndoStructure, IDS_UNDO_LATHE)) {
        // The undo record is taken before the splines change. If the lathe fails, that record
        // describes no change and is dropped below, so Undo does not gain a step that does
        // nothing.
        if (LatheSelected(segment_, GetSculptureSettings().latheCrossSections) == kLatheDone) {
            SetModified(1);
            RedrawAll(0);
            RefreshSelectionInfo();
        } else {
            DropEdit(GetUndoStack() ? GetUndoStack()->UndoTop() : nullptr);
            Box(IDS_LOW_MEMORY);
        }
    }
    // The lathe is a one-shot command, so the settings dialog, the refusal and the lathe itself
    // all end here and leave no tool active.
    ExitEditMode();
}

void SculptureWindow::TextCommand() {
    if (ChooseTextFont(GetFrameWindow()) == 1 && EnsureEditState(segment_)) {
        SaveFontSettings();
        LoadFontSettings();
        if (RecordEdit(kUndoStructure, IDS_UNDO_TEXT)) {
            BuildTextSplines(segment_, GetTextFont(), GetTextFont().lastText);
            SetModified(1);
            RedrawAll(0);
        }
    }
    // The button is cleared after a cancelled dialog as well, because text never becomes a mouse
    // mode that would keep it pressed.
    if (HWND tools = GetPanelWindow(kToolsPanel)) CheckDlgButtonOff(tools, kCmdToolText);
    ExitEditMode();
}

void SculptureWindow::FlattenCommand() {
    if (!EnsureEditState(segment_)) return;
    EditState* state = segment_->editState;
    if (state->flags & EDIT_FLATTENED) {
        state->flags &= ~EDIT_FLATTENED;
    } else {
        // The selection is dropped only on the way into the flattened view; going back leaves
        // whatever is selected then.
        DeselectAll(state);
        state->flags |= EDIT_FLATTENED;
    }
    RedrawAll(0);
    // The menu item's wording is taken from the flag, so this has to follow the change above.
    UpdateShapeCommands();
    ExitEditMode();
}

// --- The Decal List and the decal modes --------------------------------------------------------

void SculptureWindow::RunDecalList() {
    if (!EnsureEditState(segment_)) return;
    DecalListTarget target;
    target.segment = segment_;
    // The dialog gets the address of the current decal, not its value, so a choice made there is
    // at once the one that CurrentDecalOf returns. The target and its callbacks live on this stack
    // frame and must not be used after the dialog returns.
    target.current = &segment_->editState->currentDecal;
    target.release = [this] { ReleaseDecalSprite(); };
    target.glueSelected = [this](Decal* decal) { return GlueToSelectedPatches(decal); };
    RunDecalListDialog(GetFrameWindow(), target);
    FillTopBar();
    UpdateRevertItem();
}

void SculptureWindow::DecalListCommand() {
    // A decal mode is left before the list opens, since the list can change or release the decal
    // whose sprite follows the mouse.
    const int mode = GetToolMode();
    if (mode == kToolGlue || mode == kToolSizeDecal) {
        TheDecalOverlay().Erase();
        SetToolMode(kToolEdit);
        ExitEditMode();
    }
    RunDecalList();
}

// Sprite, owner and mask go together. MakeGlueMask compares only sizes, so a mask left behind
// could be taken for that of another decal with the same dimensions.
void SculptureWindow::ReleaseDecalSprite() {
    TheDecalOverlay().Free();
    g_spriteDecal = nullptr;
    glueMask_ = DecalMask{};
}

// Fetches the picture's pixels if they are not all in memory, builds the overlay for this window,
// then resets the nudge and the mask. On failure nothing of the old sprite is kept, so
// SpriteReadyFor stays false.
bool SculptureWindow::LoadDecalSprite() {
    Decal* decal = CurrentDecalOf(segment_);
    if (!decal) return false;
    Image* image = decal->image;
    bool made;
    {
        // The inner block ends the busy state before the trouble box can open.
        const BusyScope busy;
        // The picture's pixels, of the frame its timing shows at the window's frame.
        if (image && (image->rows.empty() || !HasAllRows(*image))) {
            // A frame of 65535 is not asked for as such: frame 0 is loaded in its place.
            const int frame = GetSequenceFrameOf(static_cast<short>(GetCurrentFrame()), decal->settings);
            image = GetImage(image->fileName, frame == 65535 ? 0 : frame, 0);
            // A failed load leaves the decal with the image it had; only the local pointer becomes
            // null, which makes the overlay step fail.
            if (image) decal->image = image;
        }
        made = image && TheDecalOverlay().Make(hwnd_, *image, (decal->flags & 0x01) != 0);
    }
    if (!made) {
        ReleaseDecalSprite();
        Box(IDS_TROUBLE_CREATING_DECAL, 7);
        return false;
    }
    g_spriteDecal = decal;
    decalNudgeX_ = decalNudgeY_ = 0;
    PlaceDecalFirstTime(decal, image->width, image->height);
    glueMask_ = DecalMask{};
    return true;
}

bool SculptureWindow::MakeGlueMask() {
    const Decal* decal = CurrentDecalOf(segment_);
    if (!decal) return false;
    // The mask is kept as long as it matches the decal's size on the screen. A 100 by 50 mask
    // serves a 100 by 50 decal at once, but after a resize to 110 by 55 it is built again.
    if (glueMask_.width == decal->screenWidth && glueMask_.height == decal->screenHeight && !glueMask_.bits.empty())
        return true;
    if (TheDecalOverlay().MakeMask(decal->screenWidth, decal->screenHeight, &glueMask_)) return true;
    glueMask_ = DecalMask{};
    Box(IDS_TROUBLE_CREATING_MASK, 7);
    return false;
}

void SculptureWindow::GlueModeCommand() {
    if (!EnsureEditState(segment_)) return;
    // When glue mode is already on, the sprite and mask checks are skipped and the mode is simply
    // entered again.
    if (GetToolMode() != kToolGlue) {
        if (!CurrentDecalOf(segment_)) {
            // Choosing a decal in the list does not start gluing by itself; the command ends here
            // and has to be given again.
            if (Box(IDS_NO_DECAL_SELECTED, 3) == 1) RunDecalList();
            ExitEditMode();
            return;
        }
        if (!SpriteReadyFor(hwnd_, CurrentDecalOf(segment_)) && !LoadDecalSprite()) {
            ExitEditMode();
            return;
        }
        // The mask comes after the sprite, because LoadDecalSprite throws away the mask.
        if (!MakeGlueMask()) {
            ExitEditMode();
            return;
        }
    }
    EnterMode(kCmdToolGlue, "Glue", kToolGlue);
}

void SculptureWindow::SizeDecalCommand() {
    if (!EnsureEditState(segment_)) return;
    Decal* decal = CurrentDecalOf(segment_);
    if (!decal) {
        if (Box(IDS_NO_DECAL_SELECTED, 3) == 1) RunDecalList();
        ExitEditMode();
        return;
    }
    if (RightOrShift()) {
        // Back to the picture's own size, then on to glue it.
        if (decal->image) SetDecalScale(decal, 1.0f, decal->image->width, decal->image->height);
        glueMask_ = DecalMask{};
        // Leaving glue mode first matters: GlueModeCommand prepares the sprite and mask only when
        // it is not already in that mode, and the mask was just emptied.
        SetToolMode(kToolEdit);
        GlueModeCommand();
        return;
    }
    if (!SpriteReadyFor(hwnd_, decal) && !LoadDecalSprite()) {
        ExitEditMode();
        return;
    }
    EnterMode(kCmdToolSizeDecal, "ScaleDecal", kToolSizeDecal);
    // The sprite and its figures appear right away instead of waiting for the first mouse move.
    DrawDecalAtMouse();
    ShowDecalStatus();
}

// Drawing and gluing both take the corner from here, so the decal lands where it was seen. With
// the mouse at x 200, a width of 64 and a nudge of 3, the left edge is 200 - 32 + 3 = 171.
void SculptureWindow::DecalCorner(const Decal& decal, int* x, int* y) const {
    *x = mouseX_ - decal.screenWidth / 2 + decalNudgeX_;
    *y = mouseY_ - decal.screenHeight / 2 + decalNudgeY_;
}

void SculptureWindow::DrawDecalAtMouse() {
    const Decal* decal = CurrentDecalOf(segment_);
    if (!decal || !SpriteReadyFor(hwnd_, decal)) return;
    int x, y;
    DecalCorner(*decal, &x, &y);
    TheDecalOverlay().Draw(hwnd_, x, y, decal->screenWidth, decal->screenHeight);
}

void SculptureWindow::ShowDecalStatus() {
    const Decal* decal = CurrentDecalOf(segment_);
    char text[96];
    // The position shown is the decal's middle, nudge included, and a scale of 0.5 reads as 50.
    // The format text from the resources must take two integers and then a floating-point value.
    std::snprintf(text, sizeof text, ResString(IDS_DECAL_STATUS_FORMAT).Text(), mouseX_ + decalNudgeX_,
                  mouseY_ + decalNudgeY_, decal ? decal->scale * 100.0f : 0.0f);
    SetStatusText(text);
}

void SculptureWindow::DecalMove(int mode) {
    // There is one overlay for all the windows, so a move in a window that does not own it takes
    // the sprite off the screen.
    if (TheDecalOverlay().Window() != hwnd_) {
        TheDecalOverlay().Erase();
        return;
    }
    ShowDecalStatus();
    Decal* decal = CurrentDecalOf(segment_);
    if (!decal) return;
    if (mode == kToolSizeDecal && decalDragging_ && decal->image) {
        // While sizing, the sprite is drawn about the middle stored by DecalDown, not about the
        // mouse, whose x now sets the scale.
        SetDecalScale(decal, decalDrag_.Follow(mouseX_), decal->image->width, decal->image->height);
        TheDecalOverlay().Draw(hwnd_, decalMiddleX_ - decal->screenWidth / 2, decalMiddleY_ - decal->screenHeight / 2,
                               decal->screenWidth, decal->screenHeight);
        return;
    }
    // With a button held outside a size drag the sprite is not drawn again, so after a glue click
    // it stays off until the release.
    if (!buttonHeld_) DrawDecalAtMouse();
}

void SculptureWindow::DecalDown(int mode) {
    Decal* decal = CurrentDecalOf(segment_);
    if (!decal) return;
    if (mode == kToolGlue) {
        GlueDecalAtMouse();
        return;
    }
    // The size drag: the scale follows the mouse's x about a fixed middle.
    glueMask_ = DecalMask{};
    decalDrag_.Begin(decal->scale, mouseX_);
    // The nudge is part of the middle, so the sprite does not jump when the drag starts.
    decalMiddleX_ = mouseX_ + decalNudgeX_;
    decalMiddleY_ = mouseY_ + decalNudgeY_;
    decalDragging_ = true;
    ShowDecalStatus();
}

void SculptureWindow::DecalUp(int mode) {
    if (mode != kToolSizeDecal) return;
    decalDragging_ = false;
    TheDecalOverlay().Erase();
    // The decal keeps its new size where it was: the mouse is its middle from now on.
    decalNudgeX_ = decalMiddleX_ - mouseX_;
    // Example: a middle at y 200 and a release at y 230 give a nudge of -30, and DecalCorner then
    // centres the decal on 230 - 30 = 200 again.
    decalNudgeY_ = decalMiddleY_ - mouseY_;
    // With the right button or Shift the window stays in size mode, ready for another drag.
    if (GetInputStateWord() & (kInputRight | kInputShift)) return;
    // With the left button, on to gluing: glue mode stays after this release.
    if (MakeGlueMask()) {
        EnterMode(kCmdToolGlue, "Glue", kToolGlue);
        glueFollows_ = true;
    }
}

// Returns true when the key was used up here, false when the caller may still handle it.
bool SculptureWindow::DecalKey(int key) {
    const int mode = GetToolMode();
    if (mode != kToolGlue && mode != kToolSizeDecal) return false;
    Decal* decal = CurrentDecalOf(segment_);
    if (!decal) return false;
    // Sizing gives way to gluing at a key.
    if (mode == kToolSizeDecal && key != VK_RETURN) EnterMode(kCmdToolGlue, "Glue", kToolGlue);
    switch (key) {
        case VK_RETURN:
            // Enter glues at the present place and leaves the mode, even if no mask could be made.
            if (MakeGlueMask()) GlueDecalAtMouse();
            ExitEditMode();
            return true;
        case VK_ADD:
        case VK_OEM_PLUS:
        case VK_SUBTRACT:
        case VK_OEM_MINUS:
            if (decal->image)
                ResizeDecalBy(decal, key == VK_ADD || key == VK_OEM_PLUS ? 1 : -1, decal->image->width,
                              decal->image->height);
            glueMask_ = DecalMask{};
            // The resize has made the old mask wrong. If this build fails the user is told, and
            // GlueDecalAtMouse tries again before gluing.
            MakeGlueMask();
            break;
        case VK_LEFT:
            // The arrow keys move the decal one pixel against the mouse, which itself stays put.
            // The offset lasts through later mouse moves until a sprite is loaded or a size drag
            // ends.
            --decalNudgeX_;
            break;
        case VK_RIGHT:
            ++decalNudgeX_;
            break;
        case VK_UP:
            --decalNudgeY_;
            break;
        case VK_DOWN:
            ++decalNudgeY_;
            break;
        // An unlisted key pressed in size mode has already switched to glue mode by now, though it
        // is reported as not used.
        default:
            return false;
    }
    DrawDecalAtMouse();
    ShowDecalStatus();
    return true;
}

void SculptureWindow::GlueDecalAtMouse() {
    Decal* decal = CurrentDecalOf(segment_);
    // The scale must be above zero because its inverse is passed to the gluing below: a scale of
    // 0.5 gives 2.
    if (!decal || decal->scale <= 0 || !MakeGlueMask()) return;
    TheDecalOverlay().Erase();
    int glued;
    {
        const GlueSpell spell("Glue");
        // The patches must be up to date before the raster is built, since the raster and the
        // gluing both work on this same array and count.
        FindSegmentPatches(segment_, 1);
        // Which patch the view shows at each pixel, seen as the view draws it.
        PatchPickRaster raster;
        raster.Build(segment_->patches, segment_->patchCount, PatchProjection(), view_.centerX, view_.centerY,
                     view_.left, view_.top, view_.right, view_.bottom);
        const GlueView glue = CurrentGlueView();
        int x, y;
        DecalCorner(*decal, &x, &y);
        glued = GlueDecalInView(
            glue, static_cast<float>(x), static_cast<float>(y), glueMask_, segment_->patches,
            segment_->patchCount, [&](int px, int py) { return raster.PatchAt(px, py); }, 1.0f / decal->scale,
            decal);
        // Every item goes back through the binding, so the patches hold them in their order.
        UnbindPatchMaps(segment_->surfaceMap, segment_->patches);
        BindPatchMaps(segment_->surfaceMap, segment_->patches);
        // The flag marks the surface map as changed and is set before the revert item is
        // refreshed.
        segment_->flags |= SEG_SURFACE_MAP_CHANGED;
        UpdateRevertItem();
    }
    // A negative result means memory ran out. The box waits until the block has closed, so the
    // tool's cursor is back before the user is asked to read it.
    if (glued < 0) Box(IDS_LOW_MEMORY);
}

// Copies the view's pan, scale, aspect, centre and edges with its transform, so that both ways of
// gluing project the patches just as this window shows them.
GlueView SculptureWindow::CurrentGlueView() const {
    GlueView glue;
    glue.transform = viewTransform_;
    glue.panX = view_.panX;
    glue.panY = view_.panY;
    glue.scale = view_.scale;
    glue.aspect = view_.aspect;
    glue.centerX = view_.centerX;
    glue.centerY = view_.centerY;
    glue.left = view_.left;
    glue.top = view_.top;
    glue.right = view_.right;
    glue.bottom = view_.bottom;
    return glue;
}

int SculptureWindow::GlueToSelectedPatches(Decal* decal) {
    // A missing segment, decal or picture, or a picture without size, gives -1 before the cursor
    // or the bindings are touched.
    if (!segment_ || !decal || !decal->image || decal->image->width == 0 || decal->image->height <= 0) return -1;
    const GlueSpell spell("WakeUp");
    const int glued =
        GlueDecalToSelectedPatches(segment_, decal, CurrentGlueView(), decal->image->width, decal->image->height);
    // Every item goes back through the binding, so the patches hold them in their order.
    UnbindPatchMaps(segment_->surfaceMap, segment_->patches);
    BindPatchMaps(segment_->surfaceMap, segment_->patches);
    // The maps are bound again whatever the result, but the change flag and the redraw follow only
    // when at least one patch took the decal.
    if (glued > 0) {
        segment_->flags |= SEG_SURFACE_MAP_CHANGED;
        UpdateRevertItem();
        RedrawAll(0);
    }
    return glued;
}
