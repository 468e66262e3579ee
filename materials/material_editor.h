// The Material window's editor of one node, as data: which groups of fields a row shows,
// which channel each edit box and slider edits with its range, and how a typed value or a
// slider movement turns into a key of that channel (or into a fixed value). The window
// draws the controls; everything that decides a value lives here.
#pragma once

#include <cstdint>
#include <vector>

class Attribute;

// Type code of a row that shows a plain patch colour (no node).
constexpr short kRowPlainColor = 11;

enum class EditorGroup : std::uint8_t {
    Color,
    Surface,
    Placement,
    Checker,
    Spherical,
    Turbulence,
    Gradient,
    Wave,
    Blobby,
};

// How an edit box shows its value.
enum class FieldFormat : std::uint8_t { Hundredths, Whole, Tenths };

// One value of the editor: its label, edit box and slider (0 when it has none), the
// channel it edits, the slider's range and how the edit box shows the value.
struct EditorField {
    std::uint16_t label, edit, slider;
    std::int8_t channel;
    std::int16_t low, high;
    FieldFormat format;
    EditorGroup group;
};

// The groups a row of that type code shows, in order (none for the heading or an unknown
// code).
std::vector<EditorGroup> EditorGroupsFor(short typeCode);
// The window's client height while that row is selected (171: only the upper half).
int EditorClientHeight(short typeCode);
// Every field of one group, in the order the window lays them out.
std::vector<const EditorField*> GroupFields(EditorGroup group);
// The field of a row's type whose edit box or slider has that id, or null.
const EditorField* FindEditorField(short typeCode, int controlId);

// The scroll codes a slider reports.
enum ScrollCode : int {
    kScrollLineLeft = 0,
    kScrollLineRight = 1,
    kScrollPageLeft = 2,
    kScrollPageRight = 3,
    kScrollThumbPosition = 4,
    kScrollThumbTrack = 5,
    kScrollLeft = 6,
    kScrollRight = 7,
    kScrollEnd = 8,
};

// The value a slider at `position` moves to for a scroll code: one step per line, ten per
// page, the thumb where it was dropped, the ends of the range; clamped to low..high.
float SliderValue(int position, int code, int thumb, int low, int high);

// Where the editor writes what it shows: the window's controls, or a test's record.
class ParameterPanel {
public:
    virtual ~ParameterPanel() = default;
    virtual void SetEditText(int id, const char* text) = 0;
    virtual void SetSliderPosition(int id, int position) = 0;
    virtual void SetChecked(int id, bool checked) = 0;
    virtual void Enable(int id, bool enabled) = 0;
    // The Material window's frame, at which values are shown and keyed.
    virtual float Frame() const = 0;
};

// Writes a field's value into its edit box (in the field's format) and, when it has a
// slider, the slider's position (the whole part of the value).
void ShowFieldValue(ParameterPanel& panel, const EditorField& field, float value);
// A plain colour (red, green, blue 0..1) in the R, G and B boxes as whole 0..255 numbers.
void ShowColorValues(ParameterPanel& panel, const float rgb[3]);

// A number typed into an edit box of the node's editor: a key of the field's channel at
// the frame, with the value as typed (a fixed-value node takes it into its stored values
// in the same unit the channel would). False when the node has no such field.
bool ApplyEditorEdit(Attribute* node, int controlId, float value, float frame);
// A slider of the node's editor moved: stores the new value (Transparency negated while
// the minus method is on) and answers it in *shown. False when the node has no such slider
// or the code is the end of scrolling (which stores nothing).
bool ApplyEditorSlider(Attribute* node, int controlId, int code, int thumb, int position, bool minusMethod,
                       float frame, float* shown);
// The transparency method buttons: minus makes a positive transparency negative, plus a
// negative one positive. A transparency of 0 stays positive: answers false then, so the
// plus button shows again.
bool ApplyTransparencyMethod(Attribute* node, bool minus, float frame);
// The Blobby switches: flips the bit of toggle 11221, 11222 or 11223; false for any other.
bool ToggleBlobbySwitch(Attribute* node, int controlId);

// The colour the "Set" button offers in the colour chooser, components 0..255 as they are
// (a node's red, green and blue channels, or a fixed-value node's colour x 255); false for
// a node without a colour.
bool NodeColor255(Attribute* node, float frame, float rgb[3]);
// The colour chosen: keys of the red, green and blue channels at the frame, or the fixed
// colour / 255. False for a node without a colour.
bool SetNodeColor255(Attribute* node, float frame, const float rgb[3]);

// Heights of the wave profile, one per column of a control `width` x `height` pixels (0 at
// the top): a cosine of the column over the wave length, shifted by the wave's phase at
// the frame and damped along the control; empty when the wave length is below 1.
std::vector<int> WaveProfile(Attribute* wave, float frame, int width, int height);
