#include "skeletal/win32/capture_command.h"

#include <cctype>
#include <string>

#include "choreography/choreography.h"
#include "foundation/frame/file_dialogs.h"
#include "skeletal/win32/ultratrak_link.h"

namespace {

bool IsKeyMessage(UINT message) {
    return message == WM_KEYDOWN || message == WM_SYSKEYDOWN || message == WM_CHAR;
}

// The Skeletal window as the capture sees it.
class WindowCaptureHost : public CaptureHost {
public:
    WindowCaptureHost(const CaptureWindowTarget& target, const CaptureSettings& settings)
        : target_(target), settings_(settings) {}

    float CurrentFrame() override { return target_.currentFrame ? target_.currentFrame() : 1.0f; }
    void SetCurrentFrame(float frame) override {
        if (target_.setCurrentFrame) target_.setCurrentFrame(frame);
    }
    bool ChooseCaptureFile(int titleId, int filterId, const char* extension, std::string* path) override {
        std::string kind, chosenExtension = extension;
        for (const char* c = extension; *c; ++c)
            kind += static_cast<char>(std::toupper(static_cast<unsigned char>(*c)));
        path->clear();
        return OpenFileDialog(target_.window, titleId, filterId, path, &chosenExtension, kind) == 1;
    }
    void ShowCapturedFrame() override {
        // With the model shown but not in real time, the window is drawn once at the end.
        if (!settings_.displayModel || settings_.realTime) Redraw();
        TakeOneMessage();
    }
    void Redraw() override {
        if (target_.redraw) target_.redraw();
        if (target_.window) UpdateWindow(target_.window);
    }

private:
    // One waiting message: a key in the window, or Escape anywhere, ends the capture;
    // anything else goes where it was sent, so the program stays alive meanwhile.
    void TakeOneMessage() {
        MSG msg;
        if (!PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) return;
        if (msg.message == WM_QUIT) {
            PostQuitMessage(static_cast<int>(msg.wParam));
            EndCaptureFlag();
            return;
        }
        const bool inWindow =
            target_.window && (msg.hwnd == target_.window || IsChild(target_.window, msg.hwnd));
        if (IsKeyMessage(msg.message) && (inWindow || msg.wParam == VK_ESCAPE)) {
            EndCaptureFlag();
            return;
        }
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }

    const CaptureWindowTarget& target_;
    const CaptureSettings& settings_;
};

using Command = int (*)(CaptureSession*);

// The window's settings with the UltraTrak keys as the settings file has them now and
// the choreography's frame rate.
CaptureSettings SettingsOf(const CaptureWindowTarget& target) {
    CaptureSettings settings = target.settings;
    const CaptureSettings stored = LoadCaptureSettings(static_cast<float>(GetChoreography().frameRate));
    settings.ultraTrakPort = stored.ultraTrakPort;
    settings.ultraTrakAddress = stored.ultraTrakAddress;
    settings.ultraTrakServerPort = stored.ultraTrakServerPort;
    settings.frameRate = stored.frameRate;
    return settings;
}

int RunCommand(const CaptureWindowTarget& target, Command command) {
    CaptureSession session;
    session.figure = target.figure;
    session.action = target.action;
    session.handles = target.handles;
    session.enforceConstraints = target.enforceConstraints;
    session.settings = SettingsOf(target);
    WindowCaptureHost host(target, session.settings);
    session.host = &host;
    WinsockCaptureLink link;
    session.transport = &link;
    return command(&session);
}

}  // namespace

int CaptureSequenceFromWindow(const CaptureWindowTarget& target) {
    return RunCommand(target, CaptureMotion);
}

int CaptureFrameFromWindow(const CaptureWindowTarget& target) {
    return RunCommand(target, CaptureSingleFrame);
}

bool EndCaptureByKey() {
    if (!IsCapturing()) return false;
    EndCaptureFlag();
    return true;
}
