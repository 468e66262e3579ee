/*
 * Turns the window's layout into a flat list of control descriptors. BuildMaterialControls runs
 * the layout functions and row loops through one shared Builder, which appends each descriptor
 * together with the editor group current at that moment, so the two vectors stay in step index for
 * index. Slider rows take their ids from the editor's field table, while the other controls have
 * ids and coordinates written out here. Several groups occupy the same area, and
 * EditorGroupControls picks out the ids of one group by its tag. The next pointers are set last,
 * once the vector has stopped growing.
 */
#include "materials/win32/material_controls.h"

#include "foundation/windows/app_handles.h"
#include "resources/material_ids.h"

namespace {

// Slider rows are 37 pixels apart: the label, and below it the edit box and the bar.
constexpr int kRowPitch = 37;
constexpr int kEditorTop = 170;
// The colour group's box covers y 170 to 212, so the surface rows start right under it and the two
// groups can show together.
constexpr int kSurfaceTop = 212;
// Below the six placement rows come the rows of the pattern itself.
constexpr int kPatternTop = kEditorTop + 6 * kRowPitch;
// Three pixels below the wave profile button, which spans y 213 to 273.
constexpr int kWaveRowsTop = 276;

// Appends to a MaterialControls that it does not own, which must outlive it.
class Builder {
public:
    explicit Builder(MaterialControls* out) : out_(out) {}

    // Every other helper ends up here. Ids and coordinates arrive as int and are narrowed to the
    // descriptor's 16-bit fields, so an id must not exceed 65535 and a coordinate must fit a
    // signed 16-bit value.
    void Add(const char* className, int id, int x, int y, int w, int h, std::uint32_t style = 0,
             std::uint16_t caption = kNoCaption, std::uint16_t picture = 0, std::uint16_t flags = 0) {
        ControlDescriptor d{};
        d.className = className;
        d.id = static_cast<std::uint16_t>(id);
        d.picture = picture;
        d.flags = flags;
        d.x = static_cast<std::int16_t>(x);
        d.y = static_cast<std::int16_t>(y);
        d.width = static_cast<std::int16_t>(w);
        d.height = static_cast<std::int16_t>(h);
        d.caption = caption;
        d.style = style;
        out_->descriptors.push_back(d);
        // Must go with the push above: EditorGroupControls reads both vectors with one index.
        out_->groups.push_back(group_);
    }
    // A static text captioned with the string of its own id.
    void Text(int id, int x, int y, int w, int h = 15) { Add("STATIC", id, x, y, w, h, SS_LEFT, Caption(id)); }
    void Edit(int id, int x, int y, int w, int h = 20) { Add("EDIT", id, x, y, w, h, kStyleTabStop); }
    // The picture comes before the position here but after the caption in Add, and all of them are
    // integers, so a swapped argument would still compile.
    void Button(int id, int picture, int x, int y, int w, int h, std::uint32_t style, std::uint16_t flags = 0) {
        Add(GetDrawButtonClassName(), id, x, y, w, h, style, kNoCaption, static_cast<std::uint16_t>(picture), flags);
    }
    void GroupBox(int id, int x, int y, int w, int h) { Add("BUTTON", id, x, y, w, h, BS_GROUPBOX, Caption(id)); }
    // A slider row at y: label, edit box and bar (a narrower bar leaves room on its right).
    void SliderRow(const EditorField& f, int y, int barWidth = 163) {
        // The label takes 15 pixels and the boxes below it 20, so a row ends at y + 35 and leaves
        // 2 pixels before the next one at y + 37.
        Text(f.label, 4, y, 180);
        Edit(f.edit, 4, y + 15, 43);
        Add("SCROLLBAR", f.slider, 50, y + 15, barWidth, 20, SBS_HORZ);
    }
    // The rows of a group's fields from y, in the table's order.
    void SliderRows(EditorGroup g, int y) {
        for (const EditorField* f : GroupFields(g)) {
            // The group is tested as well as the channel, so a field numbered 8 in another group
            // still gets a plain row. The short bar ends at 50 + 118 = 168, just before the
            // buttons at 172; a full one would run to 213, underneath them.
            if (f->channel == 8 && g == EditorGroup::Surface) {
                // Transparency: the Method buttons sit to the right of a shorter bar.
                SliderRow(*f, y, 118);
                Text(IDC_MAT_METHOD_LABEL, 172, y, 42);
                Button(IDC_MAT_METHOD_PLUS, BMP_METHOD_PLUS, 172, y + 15, 20, 20, kStyleRadio | kStyleGroup);
                Button(IDC_MAT_METHOD_MINUS, BMP_METHOD_MINUS, 194, y + 15, 20, 20, kStyleRadio);
            } else {
                SliderRow(*f, y);
            }
            y += kRowPitch;
        }
    }
    // Stays in force for every later Add until the next call, so it has to come before a group's
    // first control.
    void InGroup(EditorGroup g) { group_ = g; }

private:
    static std::uint16_t Caption(int id) { return static_cast<std::uint16_t>(id); }
    MaterialControls* out_;
    // Empty until the first InGroup, which is how the upper half's controls end up belonging to no
    // group.
    std::optional<EditorGroup> group_;
};

// Finds a field by its edit box id, for layouts that place rows one by one. An id that is not in
// the group yields the group's first field, so the group must have at least one. The reference is
// to the field itself, not to the list that GroupFields returns.
const EditorField& Field(EditorGroup g, int edit) {
    for (const EditorField* f : GroupFields(g))
        if (f->edit == edit) return *f;
    return *GroupFields(g).front();
}

void UpperHalf(Builder& b) {
    b.Text(IDC_MAT_FIGURE_LABEL, 3, 1, 90);
    // For a drop-down combo box the height includes the opened list, so 150 does not collide with
    // the list box at y 43.
    b.Add("COMBOBOX", IDC_MAT_FIGURE, 3, 17, 90, 150, CBS_DROPDOWNLIST | WS_VSCROLL);
    b.Text(IDC_MAT_SEGMENT_LABEL, 99, 1, 115);
    b.Add("COMBOBOX", IDC_MAT_SEGMENT, 99, 17, 115, 150, CBS_DROPDOWNLIST | WS_VSCROLL);
    // LBS_NOINTEGRALHEIGHT keeps the box at exactly 92 pixels; without it Windows would shrink it
    // to a whole number of rows.
    b.Add("LISTBOX", IDC_MAT_LIST, 4, 43, 119, 92, LBS_OWNERDRAWFIXED | LBS_NOTIFY | WS_VSCROLL | LBS_NOINTEGRALHEIGHT);
    b.Button(IDC_MAT_PREVIOUS_FRAME, BMP_PREVIOUS_FRAME, 127, 45, 14, 16, kStyleCheck);
    b.Edit(IDC_MAT_FRAME, 144, 43, 51);
    b.Button(IDC_MAT_NEXT_FRAME, BMP_NEXT_FRAME, 198, 45, 14, 16, kStyleCheck);
    b.Text(IDC_MAT_TYPE_LABEL, 126, 64, 87);
    b.Add("COMBOBOX", IDC_MAT_TYPE, 127, 80, 87, 150, CBS_DROPDOWNLIST | WS_VSCROLL);
    b.Text(IDC_MAT_SCALE_LABEL, 126, 101, 35);
    b.Edit(IDC_MAT_SCALE, 127, 116, 60);
    b.Button(IDC_MAT_GLOBAL_AXIS, BMP_GLOBAL_AXIS, 191, 115, 22, 23, kStyleToggle);
    b.Button(IDC_MAT_SAVE, BMP_SAVE_MATERIAL, 14, 139, 32, 27, kStyleCheck);
    b.Button(IDC_MAT_PICKER, BMP_PICKER, 48, 139, 32, 27, kStyleToggle, kToolButton);
    b.Button(IDC_MAT_PREVIEW, BMP_PREVIEW, 82, 139, 32, 27, kStyleToggle, kToolButton);
    b.Button(IDC_MAT_CHANNELS, BMP_CHANNELS, 116, 139, 32, 27, kStyleCheck);
    b.Button(IDC_MAT_TURBULENCE, BMP_TURBULENCE, 150, 139, 32, 27, kStyleCheck);
    b.Button(IDC_MAT_ADD, BMP_ADD_ENTRY, 184, 140, 24, 12, kStyleCheck);
    // It covers y 168 to 170 and so ends exactly where kEditorTop places the first group.
    b.Button(IDC_MAT_REMOVE, BMP_REMOVE_ENTRY, 184, 153, 24, 12, kStyleCheck);
    // The etched line above the editor groups.
    b.Button(65535, 0, 2, 168, 212, 2, kStyleSunken);
}

void ColorGroup(Builder& b) {
    b.InGroup(EditorGroup::Color);
    b.GroupBox(IDC_MAT_COLOR_GROUP, 2, 170, 214, 42);
    b.Add("BUTTON", IDC_MAT_SWATCH, 10, 184, 28, 22, BS_OWNERDRAW);
    // Add gives no caption by default, so the id is passed a second time as the caption string.
    b.Add("BUTTON", IDC_MAT_SET_COLOR, 42, 185, 34, 20, BS_PUSHBUTTON, IDC_MAT_SET_COLOR);
    b.Text(IDC_MAT_RED_LABEL, 82, 188, 10);
    b.Edit(IDC_MAT_RED, 92, 185, 28);
    b.Text(IDC_MAT_GREEN_LABEL, 124, 188, 10);
    b.Edit(IDC_MAT_GREEN, 134, 185, 28);
    b.Text(IDC_MAT_BLUE_LABEL, 166, 188, 10);
    b.Edit(IDC_MAT_BLUE, 176, 185, 30);
}

void WaveGroup(Builder& b) {
    b.InGroup(EditorGroup::Wave);
    b.GroupBox(IDC_MAT_CENTER_GROUP, 2, 170, 214, 40);
    const int xs[] = {8, 72, 136};
    const int labels[] = {IDC_MAT_CENTER_X_LABEL, IDC_MAT_CENTER_Y_LABEL, IDC_MAT_CENTER_Z_LABEL};
    const int edits[] = {IDC_MAT_CENTER_X, IDC_MAT_CENTER_Y, IDC_MAT_CENTER_Z};
    // Each label and box takes 56 pixels of a 64-pixel step: the first label is at 8, its box runs
    // from 20 to 64, and the next label starts at 72.
    for (int i = 0; i < 3; ++i) {
        b.Text(labels[i], xs[i], 188, 10);
        b.Edit(edits[i], xs[i] + 12, 185, 44);
    }
    b.Add("BUTTON", IDC_MAT_WAVE_PROFILE, 4, 213, 210, 60, BS_OWNERDRAW);
    int y = kWaveRowsTop;
    for (const EditorField* f : GroupFields(EditorGroup::Wave)) {
        // A field without a slider id gets no row, and y stays where it is, so the slider rows
        // follow one another without gaps at 276, 313 and so on.
        if (!f->slider) continue;
        b.SliderRow(*f, y);
        y += kRowPitch;
    }
}

// A labelled edit box inside a group box, with an optional unit after it.
void Small(Builder& b, int label, int labelWidth, int edit, int editWidth, int x, int y, int unit = 0) {
    // The texts sit 3 pixels lower than the edit box's top edge, to line up with what is typed
    // inside it.
    b.Text(label, x, y + 3, labelWidth);
    b.Edit(edit, x + labelWidth, y, editWidth);
    // The unit starts 2 pixels after the box. For the rate, x 6 with widths 34 and 50 puts the box
    // at 40 to 90 and the unit at 92. A unit id of 0 means none.
    if (unit) b.Text(unit, x + labelWidth + editWidth + 2, y + 3, 14);
}

// Slider rows alternate with group boxes, so the y values are worked out by hand rather than by
// SliderRows. The first row at 170 takes 37 pixels, the box at 207 ends at 247, the next starts at
// 249, and so on down to the last row at 437. Changing one height means moving everything below
// it.
void BlobbyGroup(Builder& b) {
    const EditorGroup g = EditorGroup::Blobby;
    b.InGroup(g);
    b.SliderRow(Field(g, IDC_MAT_LIFE), 170);
    b.GroupBox(IDC_MAT_EMISSION_GROUP, 2, 207, 214, 40);
    Small(b, IDC_MAT_RATE_LABEL, 34, IDC_MAT_RATE, 50, 6, 221, IDC_MAT_RATE_UNIT);
    Small(b, IDC_MAT_VELOCITY_LABEL, 40, IDC_MAT_VELOCITY, 36, 112, 221, IDC_MAT_VELOCITY_UNIT);
    b.GroupBox(IDC_MAT_FORCE_GROUP, 2, 249, 214, 40);
    Small(b, IDC_MAT_FORCE_X_LABEL, 12, IDC_MAT_FORCE_X, 44, 8, 263);
    Small(b, IDC_MAT_FORCE_Y_LABEL, 12, IDC_MAT_FORCE_Y, 44, 72, 263);
    Small(b, IDC_MAT_FORCE_Z_LABEL, 12, IDC_MAT_FORCE_Z, 44, 136, 263);
    b.GroupBox(IDC_MAT_COLLISIONS_GROUP, 2, 291, 214, 42);
    Small(b, IDC_MAT_FRICTION_LABEL, 44, IDC_MAT_FRICTION, 36, 6, 306, IDC_MAT_FRICTION_UNIT);
    b.Button(IDC_MAT_BLOB_TO_BLOB, BMP_BLOB_TO_BLOB, 122, 304, 22, 23, kStyleToggle);
    b.Button(IDC_MAT_BLOB_TO_OBJECT, BMP_BLOB_TO_OBJECT, 148, 304, 22, 23, kStyleToggle);
    b.Button(IDC_MAT_DIES_ON_IMPACT, BMP_DIES_ON_IMPACT, 174, 304, 22, 23, kStyleToggle);
    b.SliderRow(Field(g, IDC_MAT_VISCOSITY), 335);
    b.GroupBox(IDC_MAT_SIZE_GROUP, 2, 372, 214, 62);
    Small(b, IDC_MAT_BIRTH_LABEL, 42, IDC_MAT_BIRTH, 40, 6, 386, IDC_MAT_BIRTH_UNIT);
    Small(b, IDC_MAT_TOLERANCE_LABEL, 50, IDC_MAT_TOLERANCE, 36, 106, 386, IDC_MAT_TOLERANCE_UNIT);
    Small(b, IDC_MAT_DEATH_LABEL, 42, IDC_MAT_DEATH, 40, 6, 408, IDC_MAT_DEATH_UNIT);
    b.SliderRow(Field(g, IDC_MAT_BLOBBINESS), 437);
}

}  // namespace

void BuildMaterialControls(MaterialControls* controls) {
    // Clearing both vectors lets the same object be built again without doubling its controls or
    // shifting the group tags.
    controls->descriptors.clear();
    controls->groups.clear();
    controls->descriptors.reserve(260);
    Builder b(controls);
    UpperHalf(b);
    ColorGroup(b);
    b.InGroup(EditorGroup::Surface);
    b.SliderRows(EditorGroup::Surface, kSurfaceTop);
    b.InGroup(EditorGroup::Placement);
    b.SliderRows(EditorGroup::Placement, kEditorTop);
    // Checker, Spherical and Turbulence all start at 170 + 6 * 37 = 392, directly below the
    // placement rows. They lie on top of one another, so only one of the three can be legible at a
    // time.
    b.InGroup(EditorGroup::Checker);
    b.SliderRows(EditorGroup::Checker, kPatternTop);
    b.InGroup(EditorGroup::Spherical);
    b.SliderRows(EditorGroup::Spherical, kPatternTop);
    b.InGroup(EditorGroup::Turbulence);
    b.SliderRows(EditorGroup::Turbulence, kPatternTop);
    b.InGroup(EditorGroup::Gradient);
    // Gradient starts at y 170, in the place of the placement rows, so it has to be shown without
    // them.
    b.SliderRows(EditorGroup::Gradient, kEditorTop);
    WaveGroup(b);
    BlobbyGroup(b);
    std::vector<ControlDescriptor>& d = controls->descriptors;
    // Linking must wait for the last Add, because a growing vector may move its elements and leave
    // earlier pointers dangling. For the same reason, a copy of the finished struct would still
    // point into the original's descriptors.
    for (std::size_t i = 0; i + 1 < d.size(); ++i) d[i].next = &d[i + 1];
    d.back().next = nullptr;
}

std::vector<int> EditorGroupControls(const MaterialControls& controls, EditorGroup group) {
    std::vector<int> ids;
    // Controls without a group are skipped whatever group is asked for, so the upper half is never
    // in the result. The ids come in the order of building.
    for (std::size_t i = 0; i < controls.descriptors.size(); ++i)
        if (controls.groups[i] && *controls.groups[i] == group) ids.push_back(controls.descriptors[i].id);
    return ids;
}
