/*
 * Runs the modal dialog that edits the dynamics of a choreography's top-level figures, and the
 * chooser that picks a figure for a collide list. PrepareDynamicsDialog sets up the shared state g
 * before the dialog procedure starts, and the handlers find the current block and range through
 * it. A handler typically changes the block, marks the choreography changed and calls Refill,
 * which writes the controls again from the block. Typed text is taken when its edit loses the
 * focus, and again before a figure change, a range change or closing. Edits go straight into the
 * scene, so Cancel keeps them; result 2 starts the simulation.
 */
#include "choreography/win32/dynamics_dialog.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "choreography/dynamics.h"
#include "choreography/win32/figure_chooser.h"
#include "foundation/util/code_page.h"
#include "foundation/util/messages.h"
#include "foundation/util/user_seam.h"
#include "foundation/windows/app_handles.h"
#include "foundation/windows/dialog_controls.h"
#include "foundation/windows/profile.h"
#include "foundation/windows/window.h"
#include "foundation/windows/window_registry.h"
#include "staging/dynamics_scene.h"
#include "resources/dynamics_ids.h"
#include "resources/material_ids.h"
#include "resources/resource_ids.h"

namespace {

// The mass field shows the mass in units of 100000.
constexpr float kMassUnit = 100000.0f;
// Used when the profile has no DefaultRestingVel, and kept when the stored text does not begin
// with a number, since sscanf then leaves the value alone.
constexpr float kDefaultRestingVelocity = 125.0f;
constexpr int kMsgNoFigures = 519;  // "No Figures!"

// State of the one open dialog. range and listed are indexes into the current block's vectors, -1
// for none; they lose their meaning when the figure changes.
struct DialogState {
    Choreography* c = nullptr;
    float frame = 1;
    FigureNode* figure = nullptr;
    int range = -1;
    int listed = -1;
    bool advanced = false;
    // Set while Refill writes the controls. DynamicsDlgProc ignores WM_COMMAND meanwhile, so
    // notifications raised by the filling are not taken for the user's edits.
    bool filling = false;
    // The window's size as first created, measured in Init before Layout narrows it.
    int fullWidth = 0, fullHeight = 0;
    // In frames; also the end a range is offered when At End is switched off.
    float length = 30;
    std::map<int, std::string> shown;  // what each edit was filled with
    // The block Add Range made in this dialog and the values it began with: only such a
    // block, untouched, goes with its last range; any other keeps what the user set.
    const DynamicsBlock* made = nullptr;
    struct {
        float inverseMass = 0, bounce = 0, resting = 0;
    } madeValues;
};
DialogState g;

// Enabled once the block has a range.
const int kObjectControls[] = {IDC_DYN_MASS,          IDC_DYN_MASS_LABEL,      IDC_DYN_RESTING,
                               IDC_DYN_RESTING_LABEL, IDC_DYN_SPIN,            IDC_DYN_SPIN_LABEL,
                               IDC_DYN_COLLIDE_ALL,   IDC_DYN_COLLIDE_DYNAMIC, IDC_DYN_COLLIDE_STATIC,
                               IDC_DYN_COLLIDE_LISTED, IDC_DYN_COLLIDE_GROUP,  IDC_DYN_PATH_VELOCITY,
                               IDC_DYN_HOLD,          IDC_DYN_START_LABEL,     IDC_DYN_END_LABEL,
                               IDC_DYN_LISTED,        IDC_DYN_ON_IMPACT,       IDC_DYN_AT_END};
// These need a range too, and are disabled while the velocity comes from the path.
const int kVelocityControls[] = {IDC_DYN_DIR_X,          IDC_DYN_DIR_Y,          IDC_DYN_DIR_Z,
                                 IDC_DYN_SPEED,          IDC_DYN_AXIS_X,         IDC_DYN_AXIS_Y,
                                 IDC_DYN_AXIS_Z,         IDC_DYN_SPIN_SPEED,     IDC_DYN_VELOCITY_GROUP,
                                 IDC_DYN_DIRECTION_LABEL, IDC_DYN_SPEED_LABEL,   IDC_DYN_AXIS_LABEL,
                                 IDC_DYN_SPIN_SPEED_LABEL, IDC_DYN_UNITS_LABEL,  IDC_DYN_DEGREES_LABEL,
                                 IDC_DYN_IMPACT_VELOCITY};

// Keeps six significant digits: 1234567 becomes "1.23457e+06", a form ReadNumber can read back.
std::string Number(float v) {
    char text[64];
    std::snprintf(text, sizeof text, "%g", v);
    return text;
}

std::string FigureName(const FigureNode* f) {
    return FileNameOf(f->path.Text());
}

// The loop walks siblings and the recursion goes down into attachments, so a carrier comes before
// the figures it carries, which get a depth one greater.
void PreOrder(FigureNode* f, int depth, std::vector<std::pair<FigureNode*, int>>* out) {
    for (; f; f = f->next) {
        out->push_back({f, depth});
        PreOrder(f->firstAttached, depth + 1, out);
    }
}

// Searches a sibling list and everything attached below it. Callers pass a figure's firstAttached,
// so the figure itself is not matched; an empty list gives false.
bool Carries(const FigureNode* attached, const FigureNode* figure) {
    for (; attached; attached = attached->next)
        if (attached == figure || Carries(attached->firstAttached, figure)) return true;
    return false;
}

std::string Text(int id) {
    return ResString(id).Text();
}

void Help() {
    if (!ShowHelpContext(IDS_HELP_FILE, HELP_DYNAMICS)) MessageBoxRes(IDS_HELP_NOT_FOUND, 0, nullptr, IDS_PROGRAM_TITLE);
}

DynamicsBlock* Block() {
    return g.figure ? g.figure->dynamics : nullptr;
}

// Checks the index on every call, so a stale g.range gives null. The pointer goes into the vector
// and must not be kept across adding or deleting a range.
FrameRange* Range() {
    DynamicsBlock* b = Block();
    if (!b || g.range < 0 || g.range >= static_cast<int>(b->ranges.size())) return nullptr;
    return &b->ranges[static_cast<std::size_t>(g.range)];
}

// Remembers the text as well as showing it. ReadNumber skips an edit whose text still equals this
// one, so a third shown as 0.333333 is not written back over the exact value.
void Show(HWND d, int id, const std::string& text) {
    SetEditBoxText(d, id, text);
    g.shown[id] = text;
}

void Changed() {
    MarkChoreographyChanged(g.c);
}

// ---- Filling ----

void Enable(HWND d) {
    DynamicsBlock* b = Block();
    // A block can outlive its last range when the user set something in it; its controls are then
    // disabled as if there were no block.
    const bool object = b && !b->ranges.empty();
    for (int id : kObjectControls) EnableDlgControl(d, id, object);
    const bool typed = object && !(b->flags & kDynamicsPathVelocity);
    for (int id : kVelocityControls) EnableDlgControl(d, id, typed);
    EnableDlgControl(d, IDC_DYN_ADD_LISTED, object && b->collideMode == kCollideListed);
    EnableDlgControl(d, IDC_DYN_DELETE_LISTED, object && b->collideMode == kCollideListed && g.listed >= 0);
    const FrameRange* r = Range();
    // A scene without figures has nothing to give dynamics to.
    EnableDlgControl(d, IDC_DYN_ADD_RANGE, g.figure != nullptr);
    EnableDlgControl(d, IDC_DYN_SIMULATE, g.c->figures != nullptr);
    // Bounce needs no block, because typing one makes the block (see ApplyValue).
    EnableDlgControl(d, IDC_DYN_BOUNCE, g.figure != nullptr);
    EnableDlgControl(d, IDC_DYN_BOUNCE_LABEL, g.figure != nullptr);
    EnableDlgControl(d, IDC_DYN_DELETE_RANGE, r != nullptr);
    // A start below 0 means on impact, and an end at kRangeInfinite or above means at the end.
    // Neither is a time to type, so the matching edit is disabled.
    EnableDlgControl(d, IDC_DYN_START, r && r->start >= 1);
    EnableDlgControl(d, IDC_DYN_END, r && r->end < kRangeInfinite);
    // Must come after the loop over kObjectControls, which holds this id and the next one: both
    // need a selected range, not merely a block with ranges.
    EnableDlgControl(d, IDC_DYN_ON_IMPACT, r != nullptr);
    EnableDlgControl(d, IDC_DYN_AT_END, r != nullptr);
}

void FillRange(HWND d) {
    const FrameRange* r = Range();
    Show(d, IDC_DYN_START, r ? FormatDynamicsTime(r->start, g.length) : "");
    Show(d, IDC_DYN_END, r ? FormatDynamicsTime(r->end, g.length) : "");
    SetDlgButtonCheck(d, IDC_DYN_ON_IMPACT, r && r->start < 0);
    SetDlgButtonCheck(d, IDC_DYN_AT_END, r && r->end >= kRangeInfinite);
}

void FillRanges(HWND d) {
    ListBoxResetContent(d, IDC_DYN_RANGES);
    if (DynamicsBlock* b = Block())
        for (const FrameRange& r : b->ranges)
            ListBoxAddString(d, IDC_DYN_RANGES,
                             FormatDynamicsTime(r.start, g.length) + "\t" + FormatDynamicsTime(r.end, g.length));
    // An index that fits no range falls back to the first one, so a block with ranges has one
    // selected after filling.
    if (!Range()) g.range = Block() && !Block()->ranges.empty() ? 0 : -1;
    ListBoxSetCurSel(d, IDC_DYN_RANGES, g.range);
    FillRange(d);
}

void FillListed(HWND d) {
    ListBoxResetContent(d, IDC_DYN_LISTED);
    DynamicsBlock* b = Block();
    if (b)
        for (const FigureNode* f : b->listed) ListBoxAddString(d, IDC_DYN_LISTED, FigureName(f));
    // Drops a selection that lies past the end of this block's list.
    if (!b || g.listed >= static_cast<int>(b->listed.size())) g.listed = -1;
    ListBoxSetCurSel(d, IDC_DYN_LISTED, g.listed);
}

// Without a block the mass and resting fields are blank, the bounce is the scene's, and the other
// fields show a default block's values.
void FillObject(HWND d) {
    static const DynamicsBlock kFresh;
    const DynamicsBlock* b = Block() ? Block() : &kFresh;
    const bool has = Block() != nullptr;
    Show(d, IDC_DYN_MASS, has ? Number(GetDynamicsMass(b) / kMassUnit) : "");
    // A block keeps its bounce as a fraction and the scene as a percentage: 0.5 in the block and
    // 50 in the scene both show "50".
    Show(d, IDC_DYN_BOUNCE, has ? Number(b->bounce * 100.0f) : Number(g.c->bounce));
    Show(d, IDC_DYN_RESTING, has ? Number(b->restingVelocity) : "");
    Show(d, IDC_DYN_SPIN, Number(b->spin));
    Show(d, IDC_DYN_DIR_X, Number(b->velocityDirection.x));
    Show(d, IDC_DYN_DIR_Y, Number(b->velocityDirection.y));
    Show(d, IDC_DYN_DIR_Z, Number(b->velocityDirection.z));
    Show(d, IDC_DYN_SPEED, Number(b->speed));
    Show(d, IDC_DYN_AXIS_X, Number(b->spinAxis.x));
    Show(d, IDC_DYN_AXIS_Y, Number(b->spinAxis.y));
    Show(d, IDC_DYN_AXIS_Z, Number(b->spinAxis.z));
    Show(d, IDC_DYN_SPIN_SPEED, Number(b->spinSpeed));
    SetDlgButtonCheck(d, IDC_DYN_PATH_VELOCITY, (b->flags & kDynamicsPathVelocity) != 0);
    SetDlgButtonCheck(d, IDC_DYN_IMPACT_VELOCITY, (b->flags & kDynamicsImpactVelocity) != 0);
    SetDlgButtonCheck(d, IDC_DYN_HOLD, (b->flags & kDynamicsHoldPosition) != 0);
    // The radio ids must be consecutive and in the order of the collide modes; DynamicsDlgProc
    // subtracts the same base to get the mode back.
    CheckRadioGroup(d, IDC_DYN_COLLIDE_ALL, IDC_DYN_COLLIDE_LISTED, IDC_DYN_COLLIDE_ALL + b->collideMode);
    FillListed(d);
}

void Refill(HWND d) {
    // FillRanges and FillObject settle g.range and g.listed, which Enable reads, so Enable comes
    // last.
    g.filling = true;
    FillRanges(d);
    FillObject(d);
    Enable(d);
    g.filling = false;
}

// Only the scene's top-level figures are simulated (a figure attached to another rides
// with its carrier), so only they are offered.
void FillFigures(HWND d) {
    // Entry n must be the n-th top-level figure, because DynamicsDlgProc walks the list by the
    // chosen index.
    ComboBoxResetContent(d, IDC_DYN_FIGURE);
    int selected = -1, i = 0;
    for (const FigureNode* f = g.c->figures; f; f = f->next, ++i) {
        ComboBoxAddString(d, IDC_DYN_FIGURE, FigureName(f));
        if (f == g.figure) selected = i;
    }
    ComboBoxSetCurSel(d, IDC_DYN_FIGURE, selected);
}

// ---- Layout ----

void Layout(HWND d) {
    // Worked out from the measured full width, not the present one, so repeated toggling does not
    // shrink the window further: 800 gives 400, then 800 again.
    const int width = g.advanced ? g.fullWidth : g.fullWidth / 2;
    SetWindowPos(d, nullptr, 0, 0, width, g.fullHeight, SWP_NOZORDER | SWP_NOMOVE | SWP_NOACTIVATE);
    CenterWindow(d);
    SetDlgItemTextA(d, IDC_DYN_ADVANCED, Text(g.advanced ? IDS_DYN_STANDARD : IDS_DYN_ADVANCED).c_str());
}

// ---- Edits ----

// What Add Range gives a figure's new block: its mass from its size at the frame, the
// scene's bounce and the settings' resting velocity.
struct NewBlockValues {
    float inverseMass = 0, bounce = 0, resting = kDefaultRestingVelocity;
};

// The mass is the volume of the axis-aligned box around the shape's points: 100 by 200 by 50 gives
// 1000000, which the mass field shows as 10. A figure that cannot be posed, has no points or is
// flat along an axis gets mass 0.
NewBlockValues ValuesForNewBlock() {
    float mass = 0;
    {
        PosedSceneWorld world(g.c);
        BodyShape shape;
        if (world.PoseAt(g.frame) == 0 && world.ShapeOf(g.figure, &shape) && !shape.points.empty()) {
            Vec3 lo = shape.points[0], hi = shape.points[0];
            for (const Vec3& p : shape.points)
                for (int k = 0; k < 3; ++k) {
                    lo[k] = std::min(lo[k], p[k]);
                    hi[k] = std::max(hi[k], p[k]);
                }
            mass = (hi.x - lo.x) * (hi.y - lo.y) * (hi.z - lo.z);
        }
    }
    // A temporary block turns the mass into the stored inverse, by the same function that takes a
    // typed mass.
    DynamicsBlock probe;
    SetDynamicsMass(&probe, mass);
    NewBlockValues v;
    v.inverseMass = probe.inverseMass;
    v.bounce = g.c->bounce * 0.01f;
    std::string text;
    if (GetProfileString("DYNAMICS", "DefaultRestingVel", Number(kDefaultRestingVelocity), &text))
        std::sscanf(text.c_str(), "%f", &v.resting);
    return v;
}

// The block the figure needs for its first range.
DynamicsBlock* MakeBlock() {
    // An existing block is returned as it stands, so its values are not reset by a further range
    // or a typed bounce.
    if (Block()) return Block();
    DynamicsBlock* b = CreateDynamics(g.figure);
    if (!b) return nullptr;
    const NewBlockValues v = ValuesForNewBlock();
    b->inverseMass = v.inverseMass;
    b->bounce = v.bounce;
    b->restingVelocity = v.resting;
    // One block is remembered, the latest made; UntouchedBlock works out fresh values for any
    // other.
    g.made = b;
    g.madeValues.inverseMass = v.inverseMass;
    g.madeValues.bounce = v.bounce;
    g.madeValues.resting = v.resting;
    return b;
}

bool ReadNumber(HWND d, int id, float* value) {
    std::string text;
    GetEditBoxString(d, id, &text);
    // Unchanged text is left alone, even where it is blank or not a number.
    if (g.shown.count(id) && g.shown[id] == text) return false;  // unchanged
    char* end = nullptr;
    const float v = std::strtof(text.c_str(), &end);
    // Text with no leading number is refused, and so are infinity and NaN; "12 x" reads as 12.
    if (end == text.c_str() || !std::isfinite(v)) {
        Show(d, id, g.shown[id]);  // not a number: what was there comes back
        return false;
    }
    *value = v;
    return true;
}

bool ApplyValue(int id, float v);

// The typed text of one edit taken into the block; false when nothing changed (a value
// that cannot be taken shows what was there again).
bool ApplyEdit(HWND d, int id) {
    float v;
    if (!ReadNumber(d, id, &v)) return false;
    if (ApplyValue(id, v)) return true;
    Show(d, id, g.shown[id]);
    return false;
}

// False means nothing was stored and the choreography was not marked changed; ApplyEdit then
// restores the old text.
bool ApplyValue(int id, float v) {
    // Handled before the test for a block, since a bounce may create one: 40 typed for a figure
    // without dynamics makes a block with bounce 0.4 and no range.
    if (id == IDC_DYN_BOUNCE) {
        if (!g.figure || !MakeBlock()) return false;
        Block()->bounce = v * 0.01f;
        Changed();
        return true;
    }
    DynamicsBlock* b = Block();
    if (!b) return false;
    FrameRange* r = Range();
    switch (id) {
        case IDC_DYN_START:
            if (!r || r->start < 0) return false;
            // The clamp may store another value than the one typed; the callers' Refill shows what
            // was kept.
            r->start = ClampRangeStart(b, g.range, v);
            break;
        case IDC_DYN_END:
            if (!r || r->end >= kRangeInfinite) return false;
            r->end = ClampRangeEnd(b, g.range, v);
            break;
        case IDC_DYN_MASS:
            // 0 makes the body immovable; a negative mass means nothing and is refused.
            if (v < 0) return false;
            // A typed 2.5 is stored as the mass 250000.
            SetDynamicsMass(b, v * kMassUnit);
            break;
        case IDC_DYN_RESTING:
            b->restingVelocity = v;
            // The typed value also becomes the default for blocks made later, in this dialog or
            // another session.
            WriteProfileString("DYNAMICS", "DefaultRestingVel", Number(v));
            break;
        case IDC_DYN_SPIN: b->spin = v; break;
        case IDC_DYN_DIR_X: b->velocityDirection.x = v; break;
        case IDC_DYN_DIR_Y: b->velocityDirection.y = v; break;
        case IDC_DYN_DIR_Z: b->velocityDirection.z = v; break;
        case IDC_DYN_SPEED: b->speed = v; break;
        case IDC_DYN_AXIS_X: b->spinAxis.x = v; break;
        case IDC_DYN_AXIS_Y: b->spinAxis.y = v; break;
        case IDC_DYN_AXIS_Z: b->spinAxis.z = v; break;
        case IDC_DYN_SPIN_SPEED: b->spinSpeed = v; break;
        default: return false;
    }
    Changed();
    return true;
}

const int kEdits[] = {IDC_DYN_START,  IDC_DYN_END,    IDC_DYN_MASS,   IDC_DYN_BOUNCE,    IDC_DYN_RESTING,
                      IDC_DYN_SPIN,   IDC_DYN_DIR_X,  IDC_DYN_DIR_Y,  IDC_DYN_DIR_Z,     IDC_DYN_SPEED,
                      IDC_DYN_AXIS_X, IDC_DYN_AXIS_Y, IDC_DYN_AXIS_Z, IDC_DYN_SPIN_SPEED};

void ApplyAllEdits(HWND d) {
    bool any = false;
    // ApplyEdit stands first so that it runs for every edit; with the operands swapped, the loop
    // would stop applying after the first change.
    for (int id : kEdits) any = ApplyEdit(d, id) || any;
    // Refilling waits until the loop is done, because it overwrites the edits and would lose text
    // not yet taken.
    if (any) Refill(d);
}

// A block that is back to what Add Range makes goes with its last range; a mass, a bounce
// or a resting velocity the user typed keeps it, with everything else the user set. (A
// mass read from a file may differ from its figure's size in the last digit.)
bool UntouchedBlock(const DynamicsBlock* b) {
    if (!(b->ranges.empty() && b->listed.empty() && b->flags == kDynamicsPathVelocity &&
          b->collideMode == kCollideAll && b->speed == 0 && b->spinSpeed == 0 && b->velocityDirection == Vec3() &&
          b->spinAxis == Vec3() && b->spin == 100.0f && !b->motion))
        return false;
    NewBlockValues v;
    // A typed resting velocity is also written to the profile, so a block made here is compared
    // with the values it began with. If it began at 125 and 80 was typed, comparing with the
    // profile's new 80 would call it untouched.
    if (b == g.made) {
        v.inverseMass = g.madeValues.inverseMass;
        v.bounce = g.madeValues.bounce;
        v.resting = g.madeValues.resting;
    } else {
        // These values are worked out for g.figure at g.frame, so b must be the current figure's
        // block.
        v = ValuesForNewBlock();
    }
    // The tolerance is relative, as inverse masses are tiny: for 1e-6 it allows 1e-11. An inverse
    // of 0 matches nothing but 0.
    const bool sameMass = std::fabs(b->inverseMass - v.inverseMass) <= 1e-5f * std::fabs(v.inverseMass);
    return sameMass && std::fabs(b->bounce - v.bounce) <= 1e-6f && b->restingVelocity == v.resting;
}

void AddRange(HWND d) {
    if (!g.figure) return;
    DynamicsBlock* b = MakeBlock();
    if (!b) return;  // no memory: the figure stays without dynamics
    const int index = AddFrameRange(b, g.range, g.length);
    // A negative index means no range to select, so the selection stays.
    if (index >= 0) g.range = index;
    Changed();
    Refill(d);
}

void DeleteRange(HWND d) {
    DynamicsBlock* b = Block();
    if (!b || !Range()) return;
    DeleteFrameRange(b, g.range);
    // The index now names the range that followed the deleted one. After deleting the last of
    // three it steps from 2 to 1, and after the sole range it becomes -1.
    if (g.range >= static_cast<int>(b->ranges.size())) g.range = static_cast<int>(b->ranges.size()) - 1;
    if (UntouchedBlock(b)) {
        RemoveDynamics(g.figure);
        // Cleared so that a later block at the same address is not mistaken for this one.
        g.made = nullptr;
    }
    Changed();
    Refill(d);
}

void ToggleImpact(HWND d) {
    FrameRange* r = Range();
    if (!r) return;
    if (r->start < 0) {
        // Switching On Impact off asks for frame 1, within what the clamp allows for this range.
        r->start = ClampRangeStart(Block(), g.range, 1.0f);
    } else {
        r->start = kRangeOnImpact;
    }
    Changed();
    Refill(d);
}

void ToggleAtEnd(HWND d) {
    FrameRange* r = Range();
    if (!r) return;
    // Switching At End off asks for the choreography's length as the end, again clamped.
    r->end = r->end >= kRangeInfinite ? ClampRangeEnd(Block(), g.range, g.length) : kRangeInfinite;
    Changed();
    Refill(d);
}

void TogglePathVelocity(HWND d) {
    DynamicsBlock* b = Block();
    if (!b) return;
    if (b->flags & kDynamicsPathVelocity) {
        // The typed velocity starts from the motion the path gives at the range's start.
        const FrameRange* r = Range();
        // An on-impact start has no frame of its own, so the dialog's frame is used.
        const float at = r && r->start >= 1 ? r->start : g.frame;
        Vec3 velocity, spin;
        // When the path gives no motion, the velocity and spin already in the block stay.
        if (PathMotionAt(g.c, g.figure, at, &velocity, &spin)) {
            // Normalize returns the length and leaves the unit vector behind, so it has to run
            // before the direction is copied: (3, 0, 4) gives speed 5 and direction (0.6, 0, 0.8).
            b->speed = velocity.Normalize();
            b->velocityDirection = velocity;
            // Radians to degrees: a spin of length pi/2 is stored as 90.
            b->spinSpeed = static_cast<float>(spin.Normalize() / DegreesToRadians);
            b->spinAxis = spin;
        }
    }
    b->flags ^= kDynamicsPathVelocity;
    Changed();
    Refill(d);
}

void ToggleFlag(HWND d, std::int32_t flag) {
    DynamicsBlock* b = Block();
    if (!b) return;
    b->flags ^= flag;
    Changed();
    Refill(d);
}

void SetCollideMode(HWND d, int mode) {
    DynamicsBlock* b = Block();
    if (!b) return;
    b->collideMode = mode;
    Changed();
    Refill(d);
}

void AddListed(HWND d) {
    DynamicsBlock* b = Block();
    if (!b) return;
    FigureNode* chosen = ChooseCollideCharacter(d, g.c, g.figure);
    // A cancelled choice or a figure already listed changes nothing, so the list holds no
    // duplicates from here.
    if (!chosen || std::find(b->listed.begin(), b->listed.end(), chosen) != b->listed.end()) return;
    b->listed.push_back(chosen);
    g.listed = static_cast<int>(b->listed.size()) - 1;
    Changed();
    Refill(d);
}

void DeleteListed(HWND d) {
    DynamicsBlock* b = Block();
    if (!b || g.listed < 0 || g.listed >= static_cast<int>(b->listed.size())) return;
    b->listed.erase(b->listed.begin() + g.listed);
    // With nothing selected, Enable turns the Delete button off until another entry is picked.
    g.listed = -1;
    Changed();
    Refill(d);
}

void ToggleAdvanced(HWND d) {
    g.advanced = !g.advanced;
    WriteProfileString("DYNAMICS", "Advanced", g.advanced ? "ON" : "OFF");
    Layout(d);
}

void Init(HWND d) {
    // Paired with EnableAllWindows at WM_DESTROY.
    DisableAllWindows();
    RECT r;
    GetWindowRect(d, &r);
    g.fullWidth = r.right - r.left;
    g.fullHeight = r.bottom - r.top;
    std::string advanced;
    GetProfileString("DYNAMICS", "Advanced", "OFF", &advanced);
    // Any stored text other than exactly "OFF" opens the advanced layout.
    g.advanced = advanced != "OFF";
    const int stops[] = {60};
    ListBoxSetTabStops(d, IDC_DYN_RANGES, 1, stops);
    FillFigures(d);
    Refill(d);
    Layout(d);
}

void Close(HWND d, int result) {
    // Enter and Escape close the dialog without moving the focus, so text still in an edit must be
    // taken here, before EndDialog.
    ApplyAllEdits(d);
    EndDialog(d, result);
}

}  // namespace

void PrepareDynamicsDialog(Choreography* c, float frame) {
    // A fresh state drops the indexes, shown texts and block pointer of an earlier run.
    g = DialogState();
    g.c = c;
    g.frame = frame;
    // The current figure, or the top-level figure that carries it; else the first one.
    g.figure = c->figures;
    // If the current figure is a hat attached to a man, the man is chosen. Without a current
    // figure the loop does not run and the first figure stays.
    for (FigureNode* f = c->figures; f && c->currentFigure; f = f->next)
        if (f == c->currentFigure || Carries(f->firstAttached, c->currentFigure)) g.figure = f;
    g.length = std::max(GetChoreographyLength(c), static_cast<float>(c->length));
}

INT_PTR CALLBACK DynamicsDlgProc(HWND d, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
        case WM_INITDIALOG:
            Init(d);
            return 1;
        case WM_DESTROY:
            EnableAllWindows();
            return 0;
        case WM_CLOSE:
            Close(d, 1);
            return 1;
        case WM_COMMAND: break;
        default: return 0;
    }
    const int id = LOWORD(wParam), code = HIWORD(wParam);
    if (g.filling) return 0;
    switch (id) {
        case IDOK: Close(d, 1); break;
        case IDCANCEL: Close(d, 1); break;
        case IDC_DYN_SIMULATE: Close(d, 2); break;
        case IDC_DYN_HELP: Help(); break;
        case IDC_DYN_FIGURE:
            if (code == CBN_SELCHANGE) {
                // Pending text belongs to the old figure and must go into its block before
                // g.figure changes.
                ApplyAllEdits(d);
                FigureNode* f = g.c->figures;
                for (int i = ComboBoxGetCurSel(d, IDC_DYN_FIGURE); f && i > 0; --i) f = f->next;
                if (f && ComboBoxGetCurSel(d, IDC_DYN_FIGURE) >= 0) g.figure = f;
                // The indexes referred to the old figure's block; Refill then selects the new
                // one's first range, if it has one.
                g.range = g.listed = -1;
                Refill(d);
            }
            break;
        case IDC_DYN_RANGES:
            if (code == LBN_SELCHANGE) {
                ApplyAllEdits(d);
                g.range = ListBoxGetCurSel(d, IDC_DYN_RANGES);
                Refill(d);
            }
            break;
        case IDC_DYN_LISTED:
            if (code == LBN_SELCHANGE) {
                g.listed = ListBoxGetCurSel(d, IDC_DYN_LISTED);
                // The listed selection affects nothing but the buttons, so a full Refill is not
                // needed.
                Enable(d);
            }
            break;
        case IDC_DYN_ADD_RANGE: AddRange(d); break;
        case IDC_DYN_DELETE_RANGE: DeleteRange(d); break;
        case IDC_DYN_ON_IMPACT: ToggleImpact(d); break;
        case IDC_DYN_AT_END: ToggleAtEnd(d); break;
        case IDC_DYN_PATH_VELOCITY: TogglePathVelocity(d); break;
        case IDC_DYN_IMPACT_VELOCITY: ToggleFlag(d, kDynamicsImpactVelocity); break;
        case IDC_DYN_HOLD: ToggleFlag(d, kDynamicsHoldPosition); break;
        case IDC_DYN_COLLIDE_ALL:
        case IDC_DYN_COLLIDE_DYNAMIC:
        case IDC_DYN_COLLIDE_STATIC:
        case IDC_DYN_COLLIDE_LISTED: SetCollideMode(d, id - IDC_DYN_COLLIDE_ALL); break;
        case IDC_DYN_ADD_LISTED: AddListed(d); break;
        case IDC_DYN_DELETE_LISTED: DeleteListed(d); break;
        case IDC_DYN_ADVANCED: ToggleAdvanced(d); break;
        default:
            // Clicking a button moves the focus first, so the typed value is in the block before
            // the button's handler runs. A refused value has already been put back and needs no
            // Refill.
            if (code == EN_KILLFOCUS && ApplyEdit(d, id)) Refill(d);
            break;
    }
    return 1;
}

// Returns 1 when the simulation was run and 0 otherwise; 0 does not mean the scene is unchanged,
// since edits made before closing stay.
int OpenDynamicsDialog(HWND parent, Choreography* c, float frame) {
    if (!c->figures) {
        MessageBoxRes(kMsgNoFigures, 0);
        return 0;
    }
    PrepareDynamicsDialog(c, frame);
    if (DialogBoxRes(parent, DynamicsDlgProc, "DLGDYNAMICS") != 2) return 0;
    SimulateSceneDynamics(c);
    return 1;
}

// ---- Chooser ----

FigureNode* ChooseCollideCharacter(HWND parent, Choreography* c, const FigureNode* except) {
    std::vector<std::pair<FigureNode*, int>> all;
    // Attached figures are offered too, unlike in the dialog's own figure list. Leaving out
    // `except` does not leave out the figures attached to it.
    PreOrder(c->figures, 0, &all);
    std::vector<FigureNode*> choices;
    for (auto& [f, depth] : all)
        if (f != except) choices.push_back(f);
    // Figures with the same name keep their scene order. The comparison is case-sensitive, so
    // "Zoe" comes before "anna".
    std::stable_sort(choices.begin(), choices.end(),
                     [](const FigureNode* a, const FigureNode* b) { return FigureName(a) < FigureName(b); });
    FigureChooser chooser;
    chooser.caption = Text(IDS_DYN_COLLIDE_CAPTION);
    chooser.label = Text(IDS_DYN_AVAILABLE);
    chooser.helpContext = HELP_DYNAMICS;
    // Entries are added in the order of `choices`, so the index ChooseFigure returns can be used
    // on `choices` directly.
    for (FigureNode* f : choices) chooser.choices.push_back({FigureName(f), f->path.Text()});
    const int chosen = ChooseFigure(parent, chooser);
    if (chosen < 0) return nullptr;
    return choices[static_cast<std::size_t>(chosen)];
}
