// The Attributes panel's property bars as data: which channels of the current item's set
// each field and scroll bar keys, the scroll ranges and formats, the light type buttons and
// the scroll-bar steps; and the six kinds of scene items the panel chooses between.
// The Direction window's panels (choreography/win32/direction_panels.cpp) show them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/util/text_string.h"

struct ChannelSet;
struct Choreography;
struct Path;

// The bar shown for an item kind.
enum PropertyBar : int { kBarCamera = 0, kBarLight, kBarFigure, kBarTarget, kBarNone };

// One row of a bar: a label, an edit field and the scroll bar beside it (consecutive ids);
// the field keys `channelCount` channels from `channel` with one value.
struct PropertyField {
    int labelId, editId, scrollId;
    PropertyBar bar;
    short channel, channelCount;
    float low, high;     // the scroll bar's range
    const char* format;  // how the field shows its value
};

// Every row of the four bars, in bar order.
const std::vector<PropertyField>& PropertyFields();
// The row of an edit field or scroll bar id; null for any other id.
const PropertyField* FindPropertyField(int id);

// The value the field shows: its first channel at the frame.
float PropertyFieldValue(ChannelSet* set, const PropertyField& field, float frame);
// Keys every channel of the field at the frame with the value. False when a key could not
// be set (no memory, a frame out of range): the channels keep what they had.
bool KeyPropertyField(ChannelSet* set, const PropertyField& field, float frame, float value);

// Scroll-bar notification codes (as the system numbers them).
enum : int {
    kScrollLineLeft = 0, kScrollLineRight = 1, kScrollPageLeft = 2, kScrollPageRight = 3,
    kScrollThumbPosition = 4, kScrollThumbTrack = 5, kScrollLeft = 6, kScrollRight = 7, kScrollEnd = 8,
};
// The value a scroll bar moves to from `position` (its thumb for the thumb codes), clamped
// to the field's range; false for the end of scrolling, which sets no value.
bool ScrollPropertyValue(const PropertyField& field, int code, float position, float thumb, float* value);

// The light's "Type" value: 0 Sun, 1 Bulb, 2 Spot, 3 Klieg, 4 more when it casts no shadows.
// The type button a value checks (0 Sun .. 3 Klieg) and whether it casts shadows.
int LightTypeButton(float type);
bool LightCastsShadows(float type);
// The "Type" the buttons give: the checked type button (0-3, -1 none) with the shadow button;
// -1 when no type button is checked (no key is set).
int LightTypeFromButtons(int typeButton, bool shadows);

// True when the figure's three scale channels agree at the frame: the Scale row edits them as one.
bool FigureScaleIsUniform(ChannelSet* figureSet, float frame);

// --- Items of the Attributes panel ------------------------------------------------------

// Camera, Camera Target, Light, Light Target, Figure, Figure Target.
enum SceneItemKind : int {
    kItemCamera = 0, kItemCameraTarget, kItemLight, kItemLightTarget, kItemFigure, kItemFigureTarget,
    kSceneItemKinds
};
PropertyBar BarOfItemKind(int kind);

// The panel's choice, kept beside the scene: the kind and the index in its list.
struct SceneItemChoice {
    int kind = kItemCamera;
    int index = 0;
};
SceneItemChoice& GetSceneItemChoice();

// The sets of the kind's objects in list order (a light target, figure target: only the
// objects that have one).
std::vector<ChannelSet*> ListSceneItems(Choreography* c, int kind);
// Makes the index-th item of the chosen kind current (an index past the end falls back to
// 0); a light or figure becomes the scene's current light or figure. Returns the item's
// set, null when the kind has none.
ChannelSet* SelectSceneItem(Choreography* c, SceneItemChoice* choice, int index);
// The set of the chosen item as the scene stands now; null when there is none.
ChannelSet* ChosenItemSet(Choreography* c, const SceneItemChoice& choice);
// Chooses the item that runs on the path: camera, camera target, light, figure, light
// target, figure target, in that order. False (choice unchanged) when nothing runs on it.
bool ChooseItemOnPath(Choreography* c, const Path* path, SceneItemChoice* choice);

// Renames the current light; its target, when it has one, takes the name with " Target".
void RenameSceneLight(Choreography* c, const String& name);
