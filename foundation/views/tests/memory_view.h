// A view that draws into a memory bitmap instead of a window, and a test fixture with one,
// for the tests of view drawing.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/windows/memory_bitmap.h"
#include "foundation/views/view_window.h"
#include "foundation/windows/input_state.h"

inline std::vector<std::string>& StatusTexts() {
    static std::vector<std::string> texts;
    return texts;
}

// A view drawing into a 32-bit memory bitmap instead of a window.
class MemoryView : public ViewWindow {
public:
    MemoryView(int width, int height) : bitmap_(width, height) {
        dc_ = bitmap_.Dc();
        for (int i = 0; i < width * height; ++i) bitmap_.Bits()[i] = 0x00102030u + static_cast<std::uint32_t>(i * 7919);
        SetViewRect(&view_, kRulerStrip, kRulerStrip, width - 1, height - 1);
    }
    ~MemoryView() override {
        FreeMarkerList(CameraMarkerList());
    }
    // The view no longer draws (its bitmap goes with it).
    void Release() { dc_ = nullptr; }
    std::vector<std::uint32_t> Pixels() const { return bitmap_.Pixels(); }
    std::uint32_t Pixel(int x, int y) const { return bitmap_.Pixel(x, y); }
    GuideMarker** GetMarkerList(int view) override { return DocumentMarkerList(&markers_, view); }
    void ShowStatusText(const std::string& text) override { StatusTexts().push_back(text); }
    int Redraw(int mode) override {
        redraws.push_back(mode);
        return 1;
    }
    MarkerBlock markers_;
    std::vector<int> redraws;

private:
    MemoryBitmap bitmap_;
};

class MemoryViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetShowMarkers(true);
        SetInputStateWord(0);
        StatusTexts().clear();
        view_ = new MemoryView(64, 48);
        view_->View().scale = 2;
        view_->View().aspect = 1;
        MakeViewTransformCurrent(nullptr);
    }
    void TearDown() override {
        view_->Release();
        delete view_;
        SetInputStateWord(0);
    }
    MemoryView* view_ = nullptr;
};
