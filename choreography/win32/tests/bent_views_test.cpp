// The windows that pose a figure show it bent by its action's muscle keys and spine, under
// Wine's null driver, on the bender scene (staging/tests/bender_scene.h): at frame 10 the
// Direction window's front view draws the same pixels as it does for the reference scene,
// whose segment files hold the bent models; at frame 1 the keys rest and the pictures
// differ. A Skeletal window on the figure's action opens and draws at that frame. Switched
// back to its Character window, the figure is drawn at rest again.
#include "choreography/win32/direction_window.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "character/win32/character_window.h"
#include "character/win32/scene_figures.h"
#include "choreography/win32/tests/direction_scene_test.h"
#include "foundation/windows/window_registry.h"
#include "skeletal/win32/skeletal_scene.h"
#include "skeletal/win32/skeletal_window.h"
#include "staging/tests/bender_scene.h"

namespace {

const std::string kBender = std::string(KX_TEST_DATA) + "/../../../render/tests/data/bender";

// A window's view on the screen (its device context), row by row.
std::vector<std::uint32_t> Pixels(DocumentWindow* w) {
    const ViewGeometry& v = w->View();
    std::vector<std::uint32_t> out;
    for (int y = v.top; y <= v.bottom; ++y)
        for (int x = v.left; x <= v.right; ++x) out.push_back(GetPixel(w->DeviceContext(), x, y) & 0xFFFFFF);
    return out;
}

class BentViews : public DirectionSceneTest {
protected:
    void SetUp() override {
        InstallCharacterWindows();
        InstallSkeletalWindows();
        bender::CopyScene(kBender, dir.File("keyed"), false);
        bender::CopyScene(kBender, dir.File("reference"), true);
        ASSERT_TRUE(bender::KeyAction(dir.File("keyed")));
    }

    struct Views {
        std::vector<std::uint32_t> direction, skeletal, character;
    };
    // The scene opened in a Direction window at the frame, its front view; a Skeletal window
    // on its figure's action at the frame, its front view at a scale of 1 about (0, 40); then
    // the Character window on the figure in the same view. Every window closed afterwards.
    void Look(const std::string& scene, float frame, Views* out) {
        ASSERT_EQ(OpenDirectionWindow(dir.File(scene + "/bender.cho")), 0);
        DirectionWindow* d = FindDirectionWindow();
        ASSERT_NE(d, nullptr);
        SendMessageA(d->Handle(), WM_KEYDOWN, VK_NUMPAD2, 0);
        d->SetCurrentFrame(frame);
        ASSERT_EQ(d->Redraw(0), 1);
        out->direction = Pixels(d);

        Figure* figure = SceneFigure(0);
        ASSERT_NE(figure, nullptr);
        Action* action = SceneActionForPath(figure, String(dir.File(scene + "/bender/action/bend.act").c_str()));
        ASSERT_NE(action, nullptr);
        ASSERT_EQ(OpenSkeletalWindow(figure, action), 0);
        auto* s = static_cast<SkeletalWindow*>(FindWindowOfKind(kKindSkeletal));
        ASSERT_NE(s, nullptr);
        auto front = [](FigureWindow* w) {
            w->SetFigureViewPoint(0);
            w->View().scale = 1.0f;
            w->View().panX = 0;
            w->View().panY = -40;
        };
        front(s);
        s->GoToFrame(frame);
        s->RefreshFigureView();
        ASSERT_EQ(s->Redraw(0), 1);
        out->skeletal = Pixels(s);

        ASSERT_EQ(OpenCharacterWindow(figure), 0);
        auto* ch = static_cast<FigureWindow*>(FindWindowOfKind(kKindCharacter));
        ASSERT_NE(ch, nullptr);
        front(ch);
        ch->RefreshFigureView();
        ASSERT_EQ(ch->Redraw(0), 1);
        out->character = Pixels(ch);
        c.changed = false;
        CloseDocumentWindows();
    }
};

TEST_F(BentViews, TheDirectionViewShowsTheBentModels) {
    Views bent, reference, rest;
    Look("keyed", 10, &bent);
    Look("reference", 10, &reference);
    Look("keyed", 1, &rest);
    ASSERT_FALSE(bent.direction.empty());
    ASSERT_FALSE(bent.skeletal.empty());
    EXPECT_EQ(bent.direction, reference.direction);
    EXPECT_NE(rest.direction, reference.direction);
    // The Character window poses the figure at rest: its own models, unbent.
    EXPECT_EQ(bent.character, rest.character);
    EXPECT_NE(bent.character, reference.character);
    EXPECT_TRUE(seam.boxes.empty()) << seam.BoxIds().front();
}

}  // namespace
