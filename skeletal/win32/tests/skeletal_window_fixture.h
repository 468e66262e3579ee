// The Skeletal windows' tests stand on one set-up: the Edit tool, every figure axis free, the
// tools and info panels shown, the Character and Skeletal window kinds installed; and after
// each test every window gone and the loaded actions let go.
#pragma once

#include "character/figure.h"
#include "character/win32/figure_window.h"
#include "character/win32/scene_figures.h"
#include "foundation/frame/frame_bars.h"
#include "foundation/windows/input_state.h"
#include "modelling/win32/tests/view_window_fixture.h"
#include "skeletal/action.h"
#include "skeletal/win32/skeletal_scene.h"
#include "testing/gui/test_windows.h"

class SkeletalWindowsFixture : public ViewWindowTest {
protected:
    void SetUp() override {
        SetToolMode(kFigureToolEdit);
        SetInputStateWord(0);
        g_figureAxisMask = 0xFFF;
        for (FramePanel p : {kToolsPanel, kInfoPanel}) SetPanelFlag(p, 1);
        InstallCharacterWindows();
        InstallSkeletalWindows();
    }
    void TearDown() override {
        DestroyAllRegistered();
        Pump();
        FreeActionLinkList();
        SetInputStateWord(0);
    }
};
