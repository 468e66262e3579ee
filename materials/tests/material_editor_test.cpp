// The Material window's editor as data: which fields each node shows, what a typed value
// and a slider movement store (the refraction's one unit on both paths, the sign of the
// transparency, the wave's amplitude and length channels), what the panel shows, the
// swatch button's colour and the wave profile.
#include <cmath>
#include <map>
#include <string>

#include "materials/material_editor.h"
#include "materials/tests/material_test_util.h"
#include "resources/material_ids.h"

namespace {

using MaterialEditorTest = MaterialTest;

// What the editor wrote, by control id.
class RecordingPanel : public ParameterPanel {
public:
    explicit RecordingPanel(float frame = 1.0f) : frame_(frame) {}
    void SetEditText(int id, const char* text) override { texts[id] = text; }
    void SetSliderPosition(int id, int position) override { sliders[id] = position; }
    void SetChecked(int id, bool checked) override { checks[id] = checked; }
    void Enable(int id, bool enabled) override { enabled_[id] = enabled; }
    float Frame() const override { return frame_; }
    bool Enabled(int id) const {
        auto it = enabled_.find(id);
        return it == enabled_.end() || it->second;
    }

    std::map<int, std::string> texts;
    std::map<int, int> sliders;
    std::map<int, bool> checks;

private:
    std::map<int, bool> enabled_;
    float frame_;
};

float Channel(Attribute* a, int channel, float frame) { return ParameterValue(a->parameters, channel, frame); }

TEST_F(MaterialEditorTest, EveryNodeTypeShowsItsGroupsAtItsHeight) {
    const struct {
        short type;
        int height;
        int fields;
    } cases[] = {
        {kAttrBasic, 473, 10}, {kAttrBase, 473, 10},      {kRowPlainColor, 219, 3}, {kAttrNoise, 395, 6},
        {kAttrChecker, 432, 7}, {kAttrTurbulence, 432, 7}, {kAttrGradient, 432, 7},  {kAttrWave, 463, 8},
        {kAttrBlobby, 497, 12}, {kAttrSpherical, 506, 9},  {10, 171, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(EditorClientHeight(c.type), c.height) << c.type;
        int fields = 0;
        for (EditorGroup g : EditorGroupsFor(c.type)) {
            for (const EditorField* f : GroupFields(g)) {
                ++fields;
                // Each edit and slider of the row's groups leads back to its field.
                EXPECT_EQ(FindEditorField(c.type, f->edit), f) << c.type << " " << f->edit;
                if (f->slider) {
                    EXPECT_EQ(FindEditorField(c.type, f->slider), f) << c.type << " " << f->slider;
                }
            }
        }
        EXPECT_EQ(fields, c.fields) << c.type;
    }
    // A control of another node's editor is not this node's.
    EXPECT_EQ(FindEditorField(kAttrNoise, IDC_MAT_CHECKER_BLUR), nullptr);
    EXPECT_EQ(FindEditorField(kAttrBasic, IDC_MAT_X_TRANSLATE), nullptr);
}

TEST_F(MaterialEditorTest, SliderStepsAndEndsStayInTheRange) {
    const struct {
        int position, code, thumb;
        float expected;
    } cases[] = {
        {10, kScrollLineLeft, 0, 9},     {10, kScrollLineRight, 0, 11},   {10, kScrollPageLeft, 0, 0},
        {95, kScrollPageRight, 0, 100},  {10, kScrollThumbTrack, 42, 42}, {10, kScrollThumbPosition, 77, 77},
        {10, kScrollLeft, 0, 0},         {10, kScrollRight, 0, 100},      {0, kScrollLineLeft, 0, 0},
        {10, kScrollThumbTrack, 500, 100}, {10, kScrollEnd, 0, 10},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SliderValue(c.position, c.code, c.thumb, 0, 100), c.expected) << c.position << " " << c.code;
    EXPECT_EQ(SliderValue(-995, kScrollPageLeft, 0, -1000, 1000), -1000);
}

TEST_F(MaterialEditorTest, RefractionKeepsOneUnitOnTheSliderAndInTheBox) {
    BasicAttribute* a = MakeColor(10, 20, 30);
    float shown = 0;
    // The bar at 50 and 50 typed in the box store the same key and the same index: 1.5.
    ASSERT_TRUE(ApplyEditorSlider(a, IDC_MAT_REFRACTION_BAR, kScrollThumbPosition, 50, 0, false, 1, &shown));
    EXPECT_EQ(shown, 50.0f);
    EXPECT_EQ(Channel(a, 10, 1), 50.0f);
    a->SetFrame(1);
    EXPECT_FLOAT_EQ(a->values.refraction, 1.5f);
    ASSERT_TRUE(ApplyEditorEdit(a, IDC_MAT_REFRACTION, 50, 1));
    a->SetFrame(1);
    EXPECT_FLOAT_EQ(a->values.refraction, 1.5f);
    RecordingPanel panel;
    a->FillParameterPanel(panel);
    EXPECT_EQ(panel.texts[IDC_MAT_REFRACTION], "50.00");
    EXPECT_EQ(panel.sliders[IDC_MAT_REFRACTION_BAR], 50);

    // A node of fixed values stores the index directly, from either path alike.
    BaseAttribute fixed;
    ASSERT_TRUE(ApplyEditorSlider(&fixed, IDC_MAT_REFRACTION_BAR, kScrollThumbPosition, 50, 0, false, 1, &shown));
    EXPECT_FLOAT_EQ(fixed.values.refraction, 1.5f);
    ASSERT_TRUE(ApplyEditorEdit(&fixed, IDC_MAT_REFRACTION, 20, 1));
    EXPECT_FLOAT_EQ(fixed.values.refraction, 1.2f);
    RecordingPanel fixedPanel;
    fixed.FillParameterPanel(fixedPanel);
    EXPECT_EQ(fixedPanel.texts[IDC_MAT_REFRACTION], "20.00");
    delete a;
}

TEST_F(MaterialEditorTest, TypedValuesAreKeptAsTypedAndSlidersClamp) {
    BasicAttribute* a = MakeColor(0, 0, 0);
    // Typing 300 in Ambiance stores 300 at the frame; the bar gives at most 100.
    ASSERT_TRUE(ApplyEditorEdit(a, IDC_MAT_AMBIANCE, 300, 4));
    EXPECT_EQ(Channel(a, 5, 4), 300.0f);
    float shown = 0;
    ASSERT_TRUE(ApplyEditorSlider(a, IDC_MAT_AMBIANCE_BAR, kScrollPageRight, 0, 95, false, 4, &shown));
    EXPECT_EQ(shown, 100.0f);
    EXPECT_EQ(Channel(a, 5, 4), 100.0f);
    // The end of scrolling stores nothing.
    EXPECT_FALSE(ApplyEditorSlider(a, IDC_MAT_AMBIANCE_BAR, kScrollEnd, 0, 3, false, 4, &shown));
    EXPECT_EQ(Channel(a, 5, 4), 100.0f);
    // A control the node does not show changes nothing.
    EXPECT_FALSE(ApplyEditorEdit(a, IDC_MAT_X_TRANSLATE, 5, 4));
    EXPECT_FALSE(ApplyEditorSlider(a, IDC_MAT_AMBIANCE, kScrollLineRight, 0, 3, false, 4, &shown));
    delete a;
}

TEST_F(MaterialEditorTest, TransparencyCarriesItsMethodAsItsSign) {
    BasicAttribute* a = MakeColor(0, 0, 0);
    RecordingPanel panel;
    // A transparency of 0 cannot be negative: the plus button comes back.
    EXPECT_FALSE(ApplyTransparencyMethod(a, true, 1));
    a->FillParameterPanel(panel);
    EXPECT_TRUE(panel.checks[IDC_MAT_METHOD_PLUS]);
    EXPECT_FALSE(panel.Enabled(IDC_MAT_REFRACTION));
    float shown = 0;
    ASSERT_TRUE(ApplyEditorSlider(a, IDC_MAT_TRANSPARENCY_BAR, kScrollThumbTrack, 30, 0, true, 1, &shown));
    EXPECT_EQ(Channel(a, 8, 1), -30.0f);
    EXPECT_TRUE(ApplyTransparencyMethod(a, true, 1));
    EXPECT_EQ(Channel(a, 8, 1), -30.0f);
    EXPECT_FALSE(ApplyTransparencyMethod(a, false, 1));
    EXPECT_EQ(Channel(a, 8, 1), 30.0f);
    EXPECT_TRUE(ApplyTransparencyMethod(a, true, 1));
    a->FillParameterPanel(panel);
    EXPECT_TRUE(panel.checks[IDC_MAT_METHOD_MINUS]);
    EXPECT_FALSE(panel.checks[IDC_MAT_METHOD_PLUS]);
    EXPECT_EQ(panel.sliders[IDC_MAT_TRANSPARENCY_BAR], 30);
    EXPECT_TRUE(panel.Enabled(IDC_MAT_REFRACTION_BAR));
    // Under one whole percent the surface does not refract.
    ASSERT_TRUE(ApplyEditorEdit(a, IDC_MAT_TRANSPARENCY, 0.5f, 1));
    a->FillParameterPanel(panel);
    EXPECT_FALSE(panel.Enabled(IDC_MAT_REFRACTION));
    delete a;
}

TEST_F(MaterialEditorTest, WaveEditsAmplitudeOnChannelThreeAndLengthOnFour) {
    auto* wave = MakeNode<WaveAttribute>(kAttrWave);
    ASSERT_TRUE(ApplyEditorEdit(wave, IDC_MAT_WAVE_AMPLITUDE, 7, 1));
    float shown = 0;
    ASSERT_TRUE(ApplyEditorSlider(wave, IDC_MAT_WAVE_LENGTH_BAR, kScrollThumbTrack, 33, 0, false, 1, &shown));
    wave->SetFrame(1);
    EXPECT_EQ(wave->wave->amplitude, 7.0f);
    EXPECT_EQ(wave->wave->waveLength, 33.0f);
    ASSERT_TRUE(ApplyEditorEdit(wave, IDC_MAT_CENTER_Y, 2.26f, 1));
    RecordingPanel panel;
    wave->FillParameterPanel(panel);
    EXPECT_EQ(panel.texts[IDC_MAT_CENTER_Y], "2.3");  // tenths
    EXPECT_EQ(panel.texts[IDC_MAT_WAVE_AMPLITUDE], "7.00");
    EXPECT_EQ(panel.sliders[IDC_MAT_WAVE_LENGTH_BAR], 33);
    EXPECT_EQ(panel.texts[IDC_MAT_CYCLE], "10.00");  // the class default
    delete wave;
}

TEST_F(MaterialEditorTest, PanelShowsColourAsWholeNumbersAndKeysAtTheFrame) {
    BasicAttribute* a = MakeColor(255.9f, 12, 300);
    SetParameterKey(a->parameters, 6, 10, 40);  // roughness 40 from frame 10
    RecordingPanel at1(1), at10(10);
    a->FillParameterPanel(at1);
    a->FillParameterPanel(at10);
    EXPECT_EQ(at1.texts[IDC_MAT_RED], "255");
    EXPECT_EQ(at1.texts[IDC_MAT_BLUE], "300");
    EXPECT_EQ(at10.texts[IDC_MAT_ROUGHNESS], "40.00");
    EXPECT_EQ(at10.sliders[IDC_MAT_ROUGHNESS_BAR], 40);
    // The swatch button clamps each channel to 0..255.
    struct OneFill : SwatchCanvas {
        uint32_t colour = 1;
        void FillRect(int, int, int, int, uint32_t c) override { colour = c; }
        void SetPixel(int, int, uint32_t) override {}
    } canvas;
    a->DrawPanelSwatch(0, 0, 10, 10, canvas);
    EXPECT_EQ(canvas.colour, 0xFF0CFFu);
    BaseAttribute fixed;
    fixed.values.red = 0.5f;
    fixed.values.blue = 2.0f;
    fixed.DrawPanelSwatch(0, 0, 10, 10, canvas);
    EXPECT_EQ(canvas.colour, 0xFF007Fu);
    canvas.colour = 1;
    Attribute* noise = MakeNode(kAttrNoise);
    noise->DrawPanelSwatch(0, 0, 10, 10, canvas);  // no colour of its own
    EXPECT_EQ(canvas.colour, 1u);
    // The colour chooser's colour goes back as keys at the frame.
    float rgb[3];
    ASSERT_TRUE(NodeColor255(a, 1, rgb));
    EXPECT_EQ(rgb[2], 300.0f);
    const float chosen[3] = {1, 2, 3};
    ASSERT_TRUE(SetNodeColor255(a, 5, chosen));
    EXPECT_EQ(Channel(a, 0, 5), 1.0f);
    EXPECT_EQ(Channel(a, 2, 5), 3.0f);
    EXPECT_FALSE(NodeColor255(noise, 1, rgb));
    delete noise;
    delete a;
}

TEST_F(MaterialEditorTest, BlobbySwitchesAndTheirPanel) {
    auto* blobby = MakeNode<BlobbyAttribute>(kAttrBlobby);
    RecordingPanel panel;
    blobby->FillParameterPanel(panel);
    EXPECT_FALSE(panel.Enabled(IDC_MAT_DIES_ON_IMPACT));
    EXPECT_EQ(panel.texts[IDC_MAT_FORCE_Y], "-100.00");
    EXPECT_EQ(panel.sliders[IDC_MAT_BLOBBINESS_BAR], 40);
    ASSERT_TRUE(ToggleBlobbySwitch(blobby, IDC_MAT_BLOB_TO_OBJECT));
    ASSERT_TRUE(ToggleBlobbySwitch(blobby, IDC_MAT_DIES_ON_IMPACT));
    EXPECT_FALSE(ToggleBlobbySwitch(blobby, IDC_MAT_RATE));
    blobby->FillParameterPanel(panel);
    EXPECT_TRUE(panel.Enabled(IDC_MAT_DIES_ON_IMPACT));
    EXPECT_TRUE(panel.checks[IDC_MAT_BLOB_TO_OBJECT]);
    EXPECT_FALSE(panel.checks[IDC_MAT_BLOB_TO_BLOB]);
    EXPECT_EQ(blobby->switches, kBlobToObject | kBlobDiesOnImpact);
    delete blobby;
}

TEST_F(MaterialEditorTest, WaveProfileFollowsLengthAndStaysInTheControl) {
    auto* wave = MakeNode<WaveAttribute>(kAttrWave, {{3, 100}, {4, 20}, {5, 0}, {7, 0}});
    std::vector<int> ys = WaveProfile(wave, 1, 210, 60);
    ASSERT_EQ(ys.size(), 210u);
    // Full amplitude: the top near x = 0, the bottom half a wave on, the top again a wave on.
    EXPECT_LE(ys[0], 2);
    EXPECT_GE(ys[10], 57);
    EXPECT_LE(ys[20], 2);
    for (int y : ys) {
        EXPECT_GE(y, 0);
        EXPECT_LE(y, 59);
    }
    SetParameterKey(wave->parameters, 4, 1, 0.5f);
    EXPECT_TRUE(WaveProfile(wave, 1, 210, 60).empty());
    delete wave;
}

}  // namespace
