// What the tests of the Sculpture window under Wine share: a fixture segment copied into a
// temporary folder and opened in its window, the pixel of a front-view point worked out from
// the view's pan, zoom and centre, mouse messages and commands sent to the window, and every
// window closed afterwards without asking to save.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "foundation/frame/program_settings.h"
#include "testing/gui/test_windows.h"
#include "foundation/math/view_transform.h"
#include "foundation/windows/input_state.h"
#include "model/spline/spline_list.h"
#include "modelling/win32/sculpture_window.h"
#include "modelling/win32/tests/view_window_fixture.h"
#include "testing/temp_dir.h"

class SculptureFixture : public ViewWindowTest {
protected:
    void SetUp() override {
        GetSculptureSettings().flags = 0x04;  // structural undo on
        SetToolMode(kToolEdit);
    }
    void TearDown() override {
        // Nothing is left to save: the windows close without asking.
        for (WindowNode* n = *WindowListHead(); n; n = n->next)
            if (n->window->Kind() == kKindSculpture)
                if (Segment* s = static_cast<SculptureWindow*>(n->window)->Document()) s->flags = 0;
        DestroyAllRegistered();
        Pump();
    }

    // Copies a fixture into the temporary folder and opens it.
    SculptureWindow* Open(const std::string& fixture) {
        path_ = dir_.File(fixture);
        EXPECT_TRUE(WriteFileBytes(path_, ReadFileBytes(std::string(KX_TEST_DATA) + "/" + fixture)));
        if (!OpenSegmentWindow(path_)) return nullptr;
        return static_cast<SculptureWindow*>(FindWindowOfKind(kKindSculpture));
    }

    static std::vector<Vec3> Positions(SplineNode* list) {
        std::vector<Vec3> out;
        ForEachListPoint(list, [&](ControlPoint* cp) { out.push_back(cp->Position()); });
        return out;
    }

    TempDir dir_;
    std::string path_;
};
