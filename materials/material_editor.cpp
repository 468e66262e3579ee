/*
 * Drives the parameter editor of a material node from one table of fields, each tying an edit box
 * and perhaps a slider to a channel. A node's type code picks a layout, the layout names field
 * groups, and the groups give the fields to show or to look up by control id. Shown values go from
 * the node through FieldValue to the panel; edits come back by control id and end in
 * StoreFieldValue. Those two functions hide the difference between nodes with keyed channels, read
 * and written at a frame, and fixed-value nodes, which have no keys.
 */
#include "materials/material_editor.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "materials/attribute.h"
#include "materials/procedural_attributes.h"
#include "resources/material_ids.h"

namespace {

using G = EditorGroup;
using F = FieldFormat;

// Every field of the editor, group by group in layout order.
const EditorField kFields[] = {
    {IDC_MAT_RED_LABEL, IDC_MAT_RED, 0, 0, 0, 255, F::Whole, G::Color},
    {IDC_MAT_GREEN_LABEL, IDC_MAT_GREEN, 0, 1, 0, 255, F::Whole, G::Color},
    {IDC_MAT_BLUE_LABEL, IDC_MAT_BLUE, 0, 2, 0, 255, F::Whole, G::Color},

    {IDC_MAT_AMBIANCE_LABEL, IDC_MAT_AMBIANCE, IDC_MAT_AMBIANCE_BAR, 5, 0, 100, F::Hundredths, G::Surface},
    {IDC_MAT_SPEC_SIZE_LABEL, IDC_MAT_SPEC_SIZE, IDC_MAT_SPEC_SIZE_BAR, 3, 0, 100, F::Hundredths, G::Surface},
    {IDC_MAT_SPEC_INTENSITY_LABEL, IDC_MAT_SPEC_INTENSITY, IDC_MAT_SPEC_INTENSITY_BAR, 4, 0, 100, F::Hundredths,
     G::Surface},
    {IDC_MAT_ROUGHNESS_LABEL, IDC_MAT_ROUGHNESS, IDC_MAT_ROUGHNESS_BAR, 6, 0, 100, F::Hundredths, G::Surface},
    {IDC_MAT_REFLECTIVITY_LABEL, IDC_MAT_REFLECTIVITY, IDC_MAT_REFLECTIVITY_BAR, 7, 0, 100, F::Hundredths, G::Surface},
    {IDC_MAT_TRANSPARENCY_LABEL, IDC_MAT_TRANSPARENCY, IDC_MAT_TRANSPARENCY_BAR, 8, 0, 100, F::Hundredths,
     G::Surface},
    {IDC_MAT_REFRACTION_LABEL, IDC_MAT_REFRACTION, IDC_MAT_REFRACTION_BAR, 10, 0, 100, F::Hundredths, G::Surface},

    {IDC_MAT_X_TRANSLATE_LABEL, IDC_MAT_X_TRANSLATE, IDC_MAT_X_TRANSLATE_BAR, 0, -1000, 1000, F::Hundredths,
     G::Placement},
    {IDC_MAT_Y_TRANSLATE_LABEL, IDC_MAT_Y_TRANSLATE, IDC_MAT_Y_TRANSLATE_BAR, 1, -1000, 1000, F::Hundredths,
     G::Placement},
    {IDC_MAT_Z_TRANSLATE_LABEL, IDC_MAT_Z_TRANSLATE, IDC_MAT_Z_TRANSLATE_BAR, 2, -1000, 1000, F::Hundredths,
     G::Placement},
    {IDC_MAT_X_SCALE_LABEL, IDC_MAT_X_SCALE, IDC_MAT_X_SCALE_BAR, 3, 0, 1000, F::Hundredths, G::Placement},
    {IDC_MAT_Y_SCALE_LABEL, IDC_MAT_Y_SCALE, IDC_MAT_Y_SCALE_BAR, 4, 0, 1000, F::Hundredths, G::Placement},
    {IDC_MAT_Z_SCALE_LABEL, IDC_MAT_Z_SCALE, IDC_MAT_Z_SCALE_BAR, 5, 0, 1000, F::Hundredths, G::Placement},

    {IDC_MAT_CHECKER_BLUR_LABEL, IDC_MAT_CHECKER_BLUR, IDC_MAT_CHECKER_BLUR_BAR, 6, 0, 100, F::Hundredths,
     G::Checker},

    {IDC_MAT_SPHERE_BLUR_LABEL, IDC_MAT_SPHERE_BLUR, IDC_MAT_SPHERE_BLUR_BAR, 6, 0, 100, F::Hundredths, G::Spherical},
    {IDC_MAT_RADIUS1_LABEL, IDC_MAT_RADIUS1, IDC_MAT_RADIUS1_BAR, 7, 0, 1000, F::Hundredths, G::Spherical},
    {IDC_MAT_RADIUS2_LABEL, IDC_MAT_RADIUS2, IDC_MAT_RADIUS2_BAR, 8, 0, 1000, F::Hundredths, G::Spherical},

    {IDC_MAT_TURB_AMPLITUDE_LABEL, IDC_MAT_TURB_AMPLITUDE, IDC_MAT_TURB_AMPLITUDE_BAR, 6, 0, 1000, F::Hundredths,
     G::Turbulence},

    {IDC_MAT_START_X_LABEL, IDC_MAT_START_X, IDC_MAT_START_X_BAR, 0, -1000, 1000, F::Hundredths, G::Gradient},
    {IDC_MAT_START_Y_LABEL, IDC_MAT_START_Y, IDC_MAT_START_Y_BAR, 1, -1000, 1000, F::Hundredths, G::Gradient},
    {IDC_MAT_START_Z_LABEL, IDC_MAT_START_Z, IDC_MAT_START_Z_BAR, 2, -1000, 1000, F::Hundredths, G::Gradient},
    {IDC_MAT_END_X_LABEL, IDC_MAT_END_X, IDC_MAT_END_X_BAR, 3, -1000, 1000, F::Hundredths, G::Gradient},
    {IDC_MAT_END_Y_LABEL, IDC_MAT_END_Y, IDC_MAT_END_Y_BAR, 4, -1000, 1000, F::Hundredths, G::Gradient},
    {IDC_MAT_END_Z_LABEL, IDC_MAT_END_Z, IDC_MAT_END_Z_BAR, 5, -1000, 1000, F::Hundredths, G::Gradient},
    {IDC_MAT_EDGE_LABEL, IDC_MAT_EDGE, IDC_MAT_EDGE_BAR, 6, -100, 100, F::Hundredths, G::Gradient},

    // The wave's channels follow the node: 3 is the amplitude, 4 the wave length, as the
    // renderer and the Channel window read them.
    {IDC_MAT_CENTER_X_LABEL, IDC_MAT_CENTER_X, 0, 0, 0, 0, F::Tenths, G::Wave},
    {IDC_MAT_CENTER_Y_LABEL, IDC_MAT_CENTER_Y, 0, 1, 0, 0, F::Tenths, G::Wave},
    {IDC_MAT_CENTER_Z_LABEL, IDC_MAT_CENTER_Z, 0, 2, 0, 0, F::Tenths, G::Wave},
    {IDC_MAT_WAVE_AMPLITUDE_LABEL, IDC_MAT_WAVE_AMPLITUDE, IDC_MAT_WAVE_AMPLITUDE_BAR, 3, 0, 100, F::Hundredths,
     G::Wave},
    {IDC_MAT_WAVE_LENGTH_LABEL, IDC_MAT_WAVE_LENGTH, IDC_MAT_WAVE_LENGTH_BAR, 4, 0, 100, F::Hundredths, G::Wave},
    {IDC_MAT_DAMPING_LABEL, IDC_MAT_DAMPING, IDC_MAT_DAMPING_BAR, 5, 0, 100, F::Hundredths, G::Wave},
    {IDC_MAT_PROPAGATE_LABEL, IDC_MAT_PROPAGATE, IDC_MAT_PROPAGATE_BAR, 6, 0, 100, F::Hundredths, G::Wave},
    {IDC_MAT_CYCLE_LABEL, IDC_MAT_CYCLE, IDC_MAT_CYCLE_BAR, 7, 0, 100, F::Hundredths, G::Wave},

    {IDC_MAT_LIFE_LABEL, IDC_MAT_LIFE, IDC_MAT_LIFE_BAR, 0, 0, 100, F::Hundredths, G::Blobby},
    {IDC_MAT_RATE_LABEL, IDC_MAT_RATE, 0, 1, 0, 0, F::Hundredths, G::Blobby},
    {IDC_MAT_VELOCITY_LABEL, IDC_MAT_VELOCITY, 0, 2, 0, 0, F::Hundredths, G::Blobby},
    {IDC_MAT_FORCE_X_LABEL, IDC_MAT_FORCE_X, 0, 3, 0, 0, F::Hundredths, G::Blobby},
    {IDC_MAT_FORCE_Y_LABEL, IDC_MAT_FORCE_Y, 0, 4, 0, 0, F::Hundredths, G::Blobby},
    {IDC_MAT_FORCE_Z_LABEL, IDC_MAT_FORCE_Z, 0, 5, 0, 0, F::Hundredths, G::Blobby},
    {IDC_MAT_FRICTION_LABEL, IDC_MAT_FRICTION, 0, 6, 0, 0, F::Hundredths, G::Blobby},
    {IDC_MAT_VISCOSITY_LABEL, IDC_MAT_VISCOSITY, IDC_MAT_VISCOSITY_BAR, 7, 0, 100, F::Hundredths, G::Blobby},
    {IDC_MAT_BIRTH_LABEL, IDC_MAT_BIRTH, 0, 8, 0, 0, F::Hundredths, G::Blobby},
    {IDC_MAT_TOLERANCE_LABEL, IDC_MAT_TOLERANCE, 0, 9, 0, 0, F::Hundredths, G::Blobby},
    {IDC_MAT_DEATH_LABEL, IDC_MAT_DEATH, 0, 10, 0, 0, F::Hundredths, G::Blobby},
    {IDC_MAT_BLOBBINESS_LABEL, IDC_MAT_BLOBBINESS, IDC_MAT_BLOBBINESS_BAR, 11, 0, 100, F::Hundredths, G::Blobby},
};

// What the editor looks like for one type code: the client height it needs and the groups it
// shows.
struct RowLayout {
    short type;
    int height;
    std::vector<EditorGroup> groups;
};

// kAttrBasic and kAttrBase share one layout, since they differ in how values are stored and not in
// which fields they have. A type code missing here gets no fields and the default height.
const std::vector<RowLayout>& Layouts() {
    static const std::vector<RowLayout> layouts = {
        {kAttrBasic, 473, {G::Color, G::Surface}},
        {kAttrBase, 473, {G::Color, G::Surface}},
        {kRowPlainColor, 219, {G::Color}},
        {kAttrNoise, 395, {G::Placement}},
        {kAttrChecker, 432, {G::Placement, G::Checker}},
        {kAttrTurbulence, 432, {G::Placement, G::Turbulence}},
        {kAttrGradient, 432, {G::Gradient}},
        {kAttrWave, 463, {G::Wave}},
        {kAttrBlobby, 497, {G::Blobby}},
        {kAttrSpherical, 506, {G::Placement, G::Spherical}},
    };
    return layouts;
}

// The pointer leads into the static list and stays valid; null means the type has no layout.
const RowLayout* LayoutOf(short type) {
    for (const RowLayout& l : Layouts())
        if (l.type == type) return &l;
    return nullptr;
}

// Callers cast to BaseAttribute on the strength of this test, so it must hold for that class
// alone.
bool IsFixedValueNode(const Attribute* node) { return node->GetType() == kAttrBase; }

// The field's value as the editor shows it: the channel at the frame, or a fixed-value
// node's stored field in the channel's unit.
float FieldValue(Attribute* node, const EditorField& f, float frame) {
    // The frame plays no part for a fixed-value node: its value is the same at every frame.
    if (IsFixedValueNode(node))
        return BasicFieldToChannel(f.channel, GetBasicField(static_cast<BaseAttribute*>(node)->values, f.channel));
    return ParameterValue(node->parameters, f.channel, frame);
}

// Stores a value in the field's unit: a key of its channel at the frame, or the fixed field.
bool StoreFieldValue(Attribute* node, const EditorField& f, float value, float frame) {
    // A fixed value is converted from the channel's unit back to the field's own, the reverse of
    // what FieldValue does.
    if (IsFixedValueNode(node)) {
        auto* base = static_cast<BaseAttribute*>(node);
        SetBasicField(base->values, f.channel, BasicChannelToField(f.channel, value), false);
        return true;
    }
    // When the key cannot be set the node is not marked out of date, and the caller hears of the
    // failure.
    if (!SetParameterKey(node->parameters, f.channel, frame, value)) return false;
    node->flags |= kAttrOutOfDate;
    return true;
}

// Fills the fields of every group in the node's layout at the panel's current frame; a type
// without a layout leaves the panel untouched.
void ShowGroups(Attribute* node, ParameterPanel& panel) {
    const RowLayout* layout = LayoutOf(node->GetType());
    if (!layout) return;
    for (EditorGroup g : layout->groups)
        for (const EditorField* f : GroupFields(g)) ShowFieldValue(panel, *f, FieldValue(node, *f, panel.Frame()));
}

// The method buttons follow the sign of the transparency; refraction applies only while
// the surface is transparent by at least a whole percent.
void ShowTransparency(float transparency, ParameterPanel& panel) {
    // Zero counts as the plus method.
    panel.SetChecked(IDC_MAT_METHOD_PLUS, !(transparency < 0));
    panel.SetChecked(IDC_MAT_METHOD_MINUS, transparency < 0);
    // The slider shows the size without the sign: -30 puts it at 30 with the minus button checked.
    // ShowFieldValue has already set this slider from the signed value, so this call has to come
    // after ShowGroups.
    panel.SetSliderPosition(IDC_MAT_TRANSPARENCY_BAR, static_cast<int>(std::trunc(std::fabs(transparency))));
    // Truncation works toward zero on both sides: 0.9 and -0.9 leave refraction disabled, 1 and -1
    // enable it.
    const bool refracts = std::trunc(transparency) != 0;
    for (int id : {IDC_MAT_REFRACTION_LABEL, IDC_MAT_REFRACTION, IDC_MAT_REFRACTION_BAR}) panel.Enable(id, refracts);
}

// The fallback to the first table entry only keeps the reference valid. Callers ask for channels 0
// to 2 of Color and 8 of Surface, which the table holds.
const EditorField& FieldOfChannel(EditorGroup group, int channel) {
    for (const EditorField* f : GroupFields(group))
        if (f->channel == channel) return *f;
    return kFields[0];
}

// Guards the functions that use Color and Surface channels by number. On other types the same
// numbers mean something else: channel 0 of a checker is its X translate, not red.
bool HasColor(const Attribute* node) { return node->GetType() == kAttrBasic || node->GetType() == kAttrBase; }

// Clamps before converting, because casting a float outside the target's range is undefined. The
// negated test also sends NaN to 0. Fractions are dropped: 254.9 gives 254.
uint32_t Byte255(float v) {
    if (!(v > 0.0f)) return 0;
    if (v > 255.0f) return 255;
    return static_cast<uint32_t>(v);
}

}  // namespace

std::vector<EditorGroup> EditorGroupsFor(short typeCode) {
    const RowLayout* layout = LayoutOf(typeCode);
    return layout ? layout->groups : std::vector<EditorGroup>();
}

// The fallback height serves rows that have no parameter fields to show.
int EditorClientHeight(short typeCode) {
    const RowLayout* layout = LayoutOf(typeCode);
    return layout ? layout->height : 171;
}

// Keeps the table's order. The pointers lead into the static table, so callers may hold on to
// them.
std::vector<const EditorField*> GroupFields(EditorGroup group) {
    std::vector<const EditorField*> fields;
    for (const EditorField& f : kFields)
        if (f.group == group) fields.push_back(&f);
    return fields;
}

// Matches either control of a field, so a caller that cares which one it was must compare the id
// again. Only the groups of this type are searched, so a control belonging to another layout finds
// nothing.
const EditorField* FindEditorField(short typeCode, int id) {
    // A field without a slider stores 0 there; without this test an id of 0 would match the first
    // such field.
    if (id <= 0) return nullptr;
    for (EditorGroup g : EditorGroupsFor(typeCode))
        for (const EditorField* f : GroupFields(g))
            if (f->edit == id || f->slider == id) return f;
    return nullptr;
}

// Works out the value a scroll message asks for. Steps start from the current position, while the
// thumb codes take the thumb and ignore it. The result is held within the limits: a page right
// from 95 with a high of 100 gives 105, then 100. An unlisted code just returns the clamped
// position.
float SliderValue(int position, int code, int thumb, int low, int high) {
    float v = static_cast<float>(position);
    switch (code) {
        case kScrollLineLeft: v -= 1.0f; break;
        case kScrollLineRight: v += 1.0f; break;
        case kScrollPageLeft: v -= 10.0f; break;
        case kScrollPageRight: v += 10.0f; break;
        case kScrollThumbPosition:
        case kScrollThumbTrack: v = static_cast<float>(thumb); break;
        case kScrollLeft: v = static_cast<float>(low); break;
        case kScrollRight: v = static_cast<float>(high); break;
        default: break;
    }
    return std::min(std::max(v, static_cast<float>(low)), static_cast<float>(high));
}

void ShowFieldValue(ParameterPanel& panel, const EditorField& f, float value) {
    char text[64];
    switch (f.format) {
        case FieldFormat::Whole: {
            // A colour kept as 0..1 comes back a hair under its whole number (77 as 76.99999).
            const float whole = std::floor(value + 0.001f);
            // The limits are applied before the cast, since a float beyond the range of short has
            // no defined conversion.
            std::snprintf(text, sizeof text, "%hd", static_cast<short>(std::max(-32768.0f, std::min(whole, 32767.0f))));
            break;
        }
        case FieldFormat::Tenths: std::snprintf(text, sizeof text, "%.1f", value); break;
        default: std::snprintf(text, sizeof text, "%.2f", value); break;
    }
    panel.SetEditText(f.edit, text);
    // An infinite or NaN value leaves the slider where it was, as it has no whole position.
    if (f.slider && std::isfinite(value)) {
        // The same hair as above: a stored 16 read back as 15.99999 is position 16.
        const float whole = std::trunc(value + (value < 0 ? -0.001f : 0.001f));
        // The wide clamp keeps the cast to int defined for huge values.
        panel.SetSliderPosition(f.slider, static_cast<int>(std::min(std::max(whole, -1e6f), 1e6f)));
    }
}

// Takes components from 0 to 1 and shows them as 0 to 255, so 0.5 becomes 127.5 and reads "127".
void ShowColorValues(ParameterPanel& panel, const float rgb[3]) {
    for (int c = 0; c < 3; ++c) ShowFieldValue(panel, FieldOfChannel(EditorGroup::Color, c), rgb[c] * 255.0f);
}

// Accepts only the id of an edit box; a slider's id is found by the lookup but refused here. The
// value is stored as given, because the field's low and high are applied to sliders only.
bool ApplyEditorEdit(Attribute* node, int id, float value, float frame) {
    const EditorField* f = node ? FindEditorField(node->GetType(), id) : nullptr;
    if (!f || f->edit != id) return false;
    return StoreFieldValue(node, *f, value, frame);
}

// Turns a scroll message into a stored value. `shown` is written only when the value was stored,
// so the caller can leave the edit box alone after a false.
bool ApplyEditorSlider(Attribute* node, int id, int code, int thumb, int position, bool minusMethod, float frame,
                       float* shown) {
    const EditorField* f = node ? FindEditorField(node->GetType(), id) : nullptr;
    // The end-of-scroll code brings no new position, so nothing is stored for it.
    if (!f || f->slider != id || code == kScrollEnd) return false;
    // Surface sliders run from 0 to 100 and cannot give a negative, so the minus method is applied
    // afterwards: thumb 30 is stored as -30. The group is tested along with the channel because
    // channel 8 is also the second radius of a spherical node and the birth size of a blobby one.
    float value = SliderValue(position, code, thumb, f->low, f->high);
    // The slider stores the channel's own unit, as the edit box does; only the sign of the
    // transparency comes from the method buttons.
    if (f->channel == 8 && f->group == EditorGroup::Surface && minusMethod) value = -value;
    if (!StoreFieldValue(node, *f, value, frame)) return false;
    if (shown) *shown = value;
    return true;
}

// Flips the sign of the transparency to match the chosen method and keeps its size: 40 with minus
// becomes -40. The answer tells whether the minus method applies, not whether anything changed;
// plus therefore returns false even when the sign was flipped.
bool ApplyTransparencyMethod(Attribute* node, bool minus, float frame) {
    if (!node || !HasColor(node)) return false;
    const EditorField& f = FieldOfChannel(EditorGroup::Surface, 8);
    const float value = FieldValue(node, f, frame);
    // Zero has no sign to carry the method, so the choice cannot be kept and minus is refused.
    if (value == 0.0f) return false;
    if ((value < 0) != minus) StoreFieldValue(node, f, -value, frame);
    return minus;
}

// Each call inverts one switch, so the caller must send it once per click. An id that is not one
// of the three returns before the node is marked out of date.
bool ToggleBlobbySwitch(Attribute* node, int id) {
    if (!node || node->GetType() != kAttrBlobby) return false;
    auto* blobby = static_cast<BlobbyAttribute*>(node);
    switch (id) {
        case IDC_MAT_BLOB_TO_BLOB: blobby->switches ^= kBlobToBlob; break;
        case IDC_MAT_BLOB_TO_OBJECT: blobby->switches ^= kBlobToObject; break;
        case IDC_MAT_DIES_ON_IMPACT: blobby->switches ^= kBlobDiesOnImpact; break;
        default: return false;
    }
    blobby->flags |= kAttrOutOfDate;
    return true;
}

// Leaves rgb untouched when the node is null or has no colour of its own.
bool NodeColor255(Attribute* node, float frame, float rgb[3]) {
    if (!node || !HasColor(node)) return false;
    for (int c = 0; c < 3; ++c) rgb[c] = FieldValue(node, FieldOfChannel(EditorGroup::Color, c), frame);
    return true;
}

bool SetNodeColor255(Attribute* node, float frame, const float rgb[3]) {
    if (!node || !HasColor(node)) return false;
    bool ok = true;
    // The store stands before `&& ok` so that a failure on one component does not skip the
    // remaining ones.
    for (int c = 0; c < 3; ++c) ok = StoreFieldValue(node, FieldOfChannel(EditorGroup::Color, c), rgb[c], frame) && ok;
    return ok;
}

// Gives one row number per pixel column for drawing the wave, with rows counted downward from 0.
// The result is empty when there is nothing to draw: no wave node, no area, or a wave length below
// one pixel.
std::vector<int> WaveProfile(Attribute* wave, float frame, int width, int height) {
    std::vector<int> ys;
    if (!wave || wave->GetType() != kAttrWave || width <= 0 || height <= 0) return ys;
    const float amplitude = std::min(std::max(ParameterValue(wave->parameters, 3, frame), 0.0f), 100.0f);
    const float length = ParameterValue(wave->parameters, 4, frame);
    const float damping = std::min(std::max(ParameterValue(wave->parameters, 5, frame), 0.0f), 100.0f) * 0.01f;
    const float cycle = ParameterValue(wave->parameters, 7, frame);
    // Written as a negated comparison so that NaN is turned away too, before the length is used as
    // a divisor.
    if (!(length >= 1.0f)) return ys;
    // The phase moves one whole wave every `cycle` frames.
    const float phase = cycle > 0.0f ? 6.2831853f * std::fmod(frame, cycle) / cycle : 0.0f;
    // In a height of 41 the middle is row 20, and full amplitude reaches 19 rows, from row 1 to
    // row 39, leaving one row free at each edge.
    const float middle = (height - 1) * 0.5f;
    const float reach = amplitude * 0.01f * (middle - 1.0f);
    ys.reserve(static_cast<std::size_t>(width));
    for (int x = 0; x < width; ++x) {
        // Damping shrinks the wave evenly from left to right: at 100 percent the column halfway
        // across has half the reach of the first.
        const float decay = 1.0f - damping * static_cast<float>(x) / static_cast<float>(width);
        // Subtracting puts crests above the middle, since rows grow downward. Subtracting the
        // phase moves the wave to the right as frames pass: with a cycle of 20, frame 25 is a
        // quarter wave along.
        const float y = middle - reach * decay * std::cos(6.2831853f * static_cast<float>(x) / length - phase);
        // Rounding and very small heights could fall outside the area; the clamp keeps each row
        // within 0 to height - 1.
        ys.push_back(std::min(std::max(static_cast<int>(std::lround(y)), 0), height - 1));
    }
    return ys;
}

// ---- The nodes' own editors

void Attribute::FillParameterPanel(ParameterPanel& panel) { ShowGroups(this, panel); }

// A node class has no swatch unless it overrides this.
void Attribute::DrawPanelSwatch(int, int, int, int, SwatchCanvas&) {}

// The transparency controls come last because they replace the signed slider position set by
// ShowGroups.
void BasicAttribute::FillParameterPanel(ParameterPanel& panel) {
    ShowGroups(this, panel);
    ShowTransparency(Param(8, panel.Frame()), panel);
}

void BasicAttribute::DrawPanelSwatch(int left, int top, int right, int bottom, SwatchCanvas& canvas) {
    const float f = canvas.Frame();
    // Red goes in the low byte, then green, then blue: 0, 160, 255 packs to 0xFFA000.
    canvas.FillRect(left, top, right, bottom, Byte255(Param(0, f)) | (Byte255(Param(1, f)) << 8) | (Byte255(Param(2, f)) << 16));
}

void BaseAttribute::FillParameterPanel(ParameterPanel& panel) {
    ShowGroups(this, panel);
    // The stored field is in its own unit, so it is converted to the channel's before its sign and
    // whole percent are judged.
    ShowTransparency(BasicFieldToChannel(8, values.transparency[0]), panel);
}

// The colour comes straight from the fixed values, so the canvas frame is not consulted.
void BaseAttribute::DrawPanelSwatch(int left, int top, int right, int bottom, SwatchCanvas& canvas) {
    canvas.FillRect(left, top, right, bottom, SwatchColor(values));
}

// The three switches are flags of the node and not channels, so the field table does not cover
// them and they are set here.
void BlobbyAttribute::FillParameterPanel(ParameterPanel& panel) {
    ShowGroups(this, panel);
    panel.SetChecked(IDC_MAT_BLOB_TO_BLOB, CollidesWithBlobs() != 0);
    panel.SetChecked(IDC_MAT_BLOB_TO_OBJECT, CollidesWithObjects() != 0);
    panel.SetChecked(IDC_MAT_DIES_ON_IMPACT, DiesOnImpact() != 0);
    // Dying on impact needs collisions with objects.
    panel.Enable(IDC_MAT_DIES_ON_IMPACT, CollidesWithObjects() != 0);
}
