// The property bars as data: every field keys its channels at the frame and nowhere else,
// the scroll bars step and clamp, the light type buttons, the figure scale, and the items
// the Attributes panel chooses between.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "choreography/property_bars.h"
#include "choreography/tests/scene_helpers.h"
#include "model/channel/channel_eval.h"

namespace {

// Gives the channel set a bar edits, taking the first light or the first figure. Both lists must
// hold an object, or the call goes through a null pointer; every other bar falls to the camera's
// target.
ChannelSet* SetOfBar(Choreography* c, PropertyBar bar) {
    switch (bar) {
        case kBarCamera: return c->camera;
        case kBarLight: return c->lights->set;
        case kBarFigure: return c->figures->set;
        default: return c->cameraTarget;
    }
}

TEST(PropertyBars, EachFieldKeysItsChannelsAtTheFrameOnly) {
    // Each row ties an edit field to its bar and to the full list of channels it may key. Field
    // 10904 is the one with several: it writes a single value to channels 1, 2 and 3.
    const struct {
        int editId;
        PropertyBar bar;
        std::vector<short> channels;
    } rows[] = {
        {10901, kBarFigure, {0}},   {10904, kBarFigure, {1, 2, 3}}, {10913, kBarFigure, {4}},
        {10916, kBarFigure, {5}},   {10919, kBarFigure, {6}},       {10831, kBarLight, {1}},
        {10834, kBarLight, {2}},    {10837, kBarLight, {3}},        {10851, kBarLight, {4}},
        {10843, kBarLight, {5}},    {10840, kBarLight, {6}},        {10846, kBarLight, {8}},
        {10931, kBarTarget, {0}},   {10861, kBarCamera, {0}},       {10864, kBarCamera, {1}},
        {10867, kBarCamera, {2}},   {10870, kBarCamera, {3}},       {10873, kBarCamera, {4}},
        {10876, kBarCamera, {5}},   {10879, kBarCamera, {11}},      {10885, kBarCamera, {9}},
        {10888, kBarCamera, {10}},
    };
    for (const auto& row : rows) {
        // A new scene for each row, so that a key set by an earlier field cannot be taken for one
        // set by this field.
        Choreography c;
        SceneGuard guard{&c};
        ASSERT_EQ(CreateDefaultChoreographyObjects(&c), 1);
        // The figure bar needs a figure to edit, and the default objects alone are not relied on
        // for one.
        AddFigure(&c.figures, "robot.fig");
        const PropertyField* field = FindPropertyField(row.editId);
        ASSERT_NE(field, nullptr) << row.editId;
        EXPECT_EQ(field->bar, row.bar) << row.editId;
        // Either id, of the edit field or of its scroll bar, must lead to the very same table
        // entry, so the pointers are compared.
        EXPECT_EQ(FindPropertyField(field->scrollId), field) << "the scroll bar beside " << row.editId;
        ChannelSet* set = SetOfBar(&c, row.bar);
        // Read before the key is set, to be compared with frame 1 afterwards.
        const float before = GetChannelValue(set, row.channels[0], 1.0f);
        ASSERT_TRUE(KeyPropertyField(set, *field, 10.0f, 42.5f));
        // Goes through all channels of the set, not just the listed ones, so a key that lands on a
        // wrong channel is found as well.
        for (short ch = 0; ch < set->count; ++ch) {
            const bool keyed = std::find(row.channels.begin(), row.channels.end(), ch) != row.channels.end();
            EXPECT_EQ(HasKeyAtFrame(set, ch, 10), keyed) << row.editId << " channel " << ch;
            if (keyed) {
                EXPECT_EQ(GetChannelValue(set, ch, 10.0f), 42.5f) << row.editId;
            }
        }
        // Frame 1 keeps the value it had: the key animates from frame 10 on.
        EXPECT_EQ(GetChannelValue(set, row.channels[0], 1.0f), before) << row.editId;
        // Reading goes through the field as writing did. For 10904 one number stands for three
        // channels.
        EXPECT_EQ(PropertyFieldValue(set, *field, 10.0f), 42.5f);
    }
    // Ids of no field key nothing: the item combos, a label, the swatch, the light name.
    for (int id : {10820, 10821, 10860, 10849, 10823, 10818, 10819, 0})
        EXPECT_EQ(FindPropertyField(id), nullptr) << id;
}

TEST(PropertyBars, BadValuesAndFramesSetNoKey) {
    Choreography c;
    SceneGuard guard{&c};
    ASSERT_EQ(CreateDefaultChoreographyObjects(&c), 1);
    // A valid camera field, used with a valid set, frame and value except for the one argument
    // each call spoils: a value that is not a number, a frame too far out, or no set at all.
    const PropertyField& focal = *FindPropertyField(10864);
    EXPECT_FALSE(KeyPropertyField(c.camera, focal, 10.0f, std::nanf("")));
    EXPECT_FALSE(KeyPropertyField(c.camera, focal, 40000.0f, 5.0f));
    EXPECT_FALSE(KeyPropertyField(nullptr, focal, 10.0f, 5.0f));
    // A light's set is too short for a camera row: refused, not written past its channels.
    EXPECT_FALSE(KeyPropertyField(c.lights->set, *FindPropertyField(10879), 10.0f, 5.0f));
    // Looks for any key at any frame, so a refusal that came only after something had been written
    // would fail here. The camera must still be without keys after the calls above.
    for (short ch = 0; ch < c.camera->count; ++ch) EXPECT_EQ(c.camera->channels[ch].first, nullptr);
}

TEST(PropertyBars, ScrollBarsStepAndClamp) {
    const PropertyField& red = *FindPropertyField(10832);        // 0..255
    const PropertyField& aperture = *FindPropertyField(10868);   // 2..32
    // The thumb position counts only in the two thumb rows; the others pass 0 for it. A line is a
    // step of 1 and a page a step of 10, and the result is then held to the field's range: 250 +
    // 10 = 260 becomes 255 for red, and 5 - 10 = -5 becomes 2 for the aperture.
    const struct {
        const PropertyField* field;
        int code;
        float position, thumb;
        bool sets;
        float value;
    } rows[] = {
        {&red, kScrollLineLeft, 100, 0, true, 99},       {&red, kScrollLineRight, 100, 0, true, 101},
        {&red, kScrollPageLeft, 100, 0, true, 90},       {&red, kScrollPageRight, 100, 0, true, 110},
        {&red, kScrollThumbTrack, 100, 37, true, 37},    {&red, kScrollThumbPosition, 100, 200, true, 200},
        {&red, kScrollLeft, 100, 0, true, 0},            {&red, kScrollRight, 100, 0, true, 255},
        {&red, kScrollPageRight, 250, 0, true, 255},     {&red, kScrollLineLeft, 0, 0, true, 0},
        {&red, kScrollEnd, 100, 0, false, 0},            {&aperture, kScrollPageLeft, 5, 0, true, 2},
        {&aperture, kScrollLeft, 20, 0, true, 2},        {&aperture, kScrollThumbTrack, 20, 99, true, 32},
    };
    for (const auto& row : rows) {
        // Outside the range of both fields, so a call that reports success without writing a value
        // cannot pass.
        float value = -1;
        EXPECT_EQ(ScrollPropertyValue(*row.field, row.code, row.position, row.thumb, &value), row.sets)
            << row.field->scrollId << " code " << row.code;
        // The end of a scroll sets nothing, so the value in its row is only a filler and is not
        // compared.
        if (row.sets) {
            EXPECT_EQ(value, row.value) << row.field->scrollId << " code " << row.code;
        }
    }
}

TEST(PropertyBars, LightTypeButtons) {
    // Types 0 to 3 cast shadows, and 4 to 7 are the same four buttons without them: 6 - 4 = 2.
    // Numbers outside go to the nearest button, -1 to button 0 and 8 to button 3.
    const struct {
        float type;
        int button;
        bool shadows;
    } shown[] = {{-1, 0, true}, {0, 0, true},  {1, 1, true},  {2, 2, true},  {3, 3, true},
                 {4, 0, false}, {5, 1, false}, {6, 2, false}, {7, 3, false}, {8, 3, false}};
    for (const auto& row : shown) {
        EXPECT_EQ(LightTypeButton(row.type), row.button) << row.type;
        EXPECT_EQ(LightCastsShadows(row.type), row.shadows) << row.type;
    }
    // Spot without shadows (6): pressing the shadow button gives Spot with shadows (2).
    EXPECT_EQ(LightTypeFromButtons(LightTypeButton(6), true), 2);
    // The way back adds 4 when shadows are off, so button 0 becomes type 4. With no button
    // pressed, -1 is passed through as it is.
    EXPECT_EQ(LightTypeFromButtons(0, false), 4);
    EXPECT_EQ(LightTypeFromButtons(3, true), 3);
    EXPECT_EQ(LightTypeFromButtons(-1, true), -1);
}

TEST(PropertyBars, ScaleIsOneFieldOnlyWhileTheAxesAgree) {
    Choreography c;
    SceneGuard guard{&c};
    FigureNode* f = AddFigure(&c.figures, "robot.fig");
    // With no keys set the three axes still agree.
    EXPECT_TRUE(FigureScaleIsUniform(f->set, 1.0f));
    ASSERT_TRUE(KeyPropertyField(f->set, *FindPropertyField(10904), 5.0f, 150.0f));
    EXPECT_TRUE(FigureScaleIsUniform(f->set, 5.0f));
    // Keys one axis by itself. The other two have no key of 80 at frame 8, so one field can no
    // longer stand for all three.
    ASSERT_EQ(SetChannelKey(f->set, kFigYScale, 8.0f, 80.0f), 1);
    EXPECT_FALSE(FigureScaleIsUniform(f->set, 8.0f));
    EXPECT_FALSE(FigureScaleIsUniform(nullptr, 1.0f));
}

TEST(PropertyBars, FixedLightsAreNamedLit) {
    // The extension is compared as file names are, in either case.
    for (const char* name : {"lamp.LIT", "a.b.LIT", "lamp.lit"}) EXPECT_TRUE(IsFixedLightName(String(name))) << name;
    // A bare LIT has no dot and so no extension, and LITE only begins with the right letters. In
    // the accepted a.b.LIT it is the part after the last dot that counts.
    for (const char* name : {"LIGHT", "LIT", "lamp.LITE", "lamp.", ""}) EXPECT_FALSE(IsFixedLightName(String(name))) << name;
}

TEST(SceneItems, ListsChoosesAndRenames) {
    Choreography c;
    SceneGuard guard{&c};
    ASSERT_EQ(CreateDefaultChoreographyObjects(&c), 1);
    Path* a = AddPath(&c, {Vec3(0, 0, 0), Vec3(100, 0, 0)});
    Path* b = AddPath(&c, {Vec3(0, 0, 50), Vec3(100, 0, 50)});
    SceneLight* first = AddLightToPath(&c, a);
    SceneLight* second = AddLightToPath(&c, b);
    ASSERT_NE(AddLightTarget(second), nullptr);
    FigureNode* robot = AddFigure(&c.figures, "robot.fig");
    FigureNode* walker = AddFigure(&c.figures, "walker.fig");
    // The walker and the second light now share path b, which the choice by path below depends on.
    walker->set->path = b;

    EXPECT_EQ(ListSceneItems(&c, kItemCamera).size(), 1u);
    // Items come in scene order, and the default light made at the start is not listed as a third
    // one.
    EXPECT_EQ(ListSceneItems(&c, kItemLight), (std::vector<ChannelSet*>{first->set, second->set}));
    // Only lights that have a target appear, so an index counts within its own kind: the second
    // light's target is item 0 here.
    EXPECT_EQ(ListSceneItems(&c, kItemLightTarget), (std::vector<ChannelSet*>{second->set->target}));
    EXPECT_EQ(ListSceneItems(&c, kItemFigureTarget).size(), 0u);

    // Choosing the second light makes it the scene's current light; past the end falls back
    // to the first.
    SceneItemChoice choice{kItemLight, 0};
    EXPECT_EQ(SelectSceneItem(&c, &choice, 1), second->set);
    EXPECT_EQ(c.currentLight, second);
    // The fallback also corrects the stored index and the scene's current light, so all three
    // agree on the first light.
    EXPECT_EQ(SelectSceneItem(&c, &choice, 5), first->set);
    EXPECT_EQ(choice.index, 0);
    EXPECT_EQ(c.currentLight, first);
    choice = {kItemFigure, 0};
    EXPECT_EQ(SelectSceneItem(&c, &choice, 1), walker->set);
    EXPECT_EQ(c.currentFigure, walker);
    choice = {kItemFigureTarget, 0};
    // With an empty list there is no first item to fall back to, and the answer is null.
    EXPECT_EQ(SelectSceneItem(&c, &choice, 0), nullptr);
    EXPECT_EQ(ChosenItemSet(&c, choice), nullptr);
    EXPECT_EQ(BarOfItemKind(kItemFigureTarget), kBarTarget);
    EXPECT_EQ(BarOfItemKind(kItemCamera), kBarCamera);

    // On path b the light comes before the figure; the camera before both once it is there.
    ASSERT_TRUE(ChooseItemOnPath(&c, b, &choice));
    EXPECT_EQ(choice.kind, kItemLight);
    // The index is the light's place among all lights, not among the items on this path.
    EXPECT_EQ(choice.index, 1);
    c.camera->path = b;
    ASSERT_TRUE(ChooseItemOnPath(&c, b, &choice));
    EXPECT_EQ(choice.kind, kItemCamera);
    Path* empty = AddPath(&c, {Vec3(9, 9, 9)});
    // When nothing is on the path, the choice is left as it was, which the next check confirms.
    EXPECT_FALSE(ChooseItemOnPath(&c, empty, &choice));
    EXPECT_EQ(choice.kind, kItemCamera);
    (void)robot;

    // Renaming takes no light as an argument but acts on the current one, so it is set here. The
    // light's target is renamed along with it, to the new name followed by Target.
    c.currentLight = second;
    RenameSceneLight(&c, String("Key"));
    EXPECT_EQ(second->set->name, "Key");
    EXPECT_EQ(second->set->target->name, "Key Target");
}

}  // namespace
