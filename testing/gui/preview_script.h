// Steps taken inside the Material window's preview while it runs (the preview holds the
// program until it ends, so a test cannot act between its traces from outside): a thread
// timer whose ticks take the next step once the view has been traced since the last step
// (the seam saw a trace begin and end, and none is under way), that is while the preview
// waits for input. Every step but the last must therefore edit something the view shows;
// the last usually ends the preview (Escape). Should the preview still run a while after
// the last step, Escape is posted so that a failing test cannot hang.
#pragma once

#include <functional>
#include <utility>
#include <vector>

#include "foundation/windows/win32.h"
#include "materials/win32/material_panel.h"
#include "testing/recording_seam.h"

class PreviewScript {
public:
    PreviewScript(RecordingSeam& seam, std::vector<std::function<void()>> steps) : seam_(seam), steps_(std::move(steps)) {
        current_ = this;
        timer_ = SetTimer(nullptr, 0, 30, Tick);
    }
    ~PreviewScript() {
        KillTimer(nullptr, timer_);
        current_ = nullptr;
    }
    PreviewScript(const PreviewScript&) = delete;
    PreviewScript& operator=(const PreviewScript&) = delete;

    std::size_t StepsTaken() const { return next_; }
    // True when the preview outlived the steps and was ended by the script.
    bool Overran() const { return overran_; }

    // Escape as the keyboard gives it, to the window with the focus (the Material window).
    static void PostEscape() {
        HWND to = GetFocus() ? GetFocus() : GetMaterialPanelHwnd();
        PostMessageA(to, WM_KEYDOWN, VK_ESCAPE, 0);
    }

private:
    static void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD) {
        PreviewScript* self = current_;
        if (!self || !IsMaterialPreviewRunning()) return;
        const bool traced = self->seam_.busyDepth == 0 && self->seam_.busyCalls > self->callsAtStep_;
        if (self->next_ < self->steps_.size()) {
            if (!traced) return;
            self->callsAtStep_ = self->seam_.busyCalls;
            // Taken before the step runs: a step may draw, which lets further ticks through.
            const std::size_t step = self->next_++;
            self->steps_[step]();
        } else if (++self->idle_ == 20) {
            self->overran_ = true;
            PostEscape();
        }
    }

    static inline PreviewScript* current_ = nullptr;
    RecordingSeam& seam_;
    std::vector<std::function<void()>> steps_;
    std::size_t next_ = 0;
    int callsAtStep_ = 0;
    int idle_ = 0;
    bool overran_ = false;
    UINT_PTR timer_ = 0;
};
