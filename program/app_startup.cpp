#include "program/app_startup.h"

#include "editors/channel/win32/channel_prefs_dialog.h"
#include "foundation/frame/frame_commands.h"
#include "foundation/frame/file_dialogs.h"
#include "foundation/frame/frame_bars.h"
#include "program/frame_window.h"
#include "foundation/frame/program_settings.h"
#include "program/startup_settings.h"
#include "foundation/frame/window_layout.h"
#include "foundation/gassist/graphics_assist.h"
#include "foundation/gassist/graphics_assist_dialog.h"
#include "foundation/util/code_page.h"
#include "foundation/util/logical_drives.h"
#include "foundation/util/memory_pool.h"
#include "foundation/util/messages.h"
#include "foundation/util/program_folder.h"
#include "foundation/windows/app_handles.h"
#include "foundation/windows/command_text.h"
#include "foundation/windows/custom_controls.h"
#include "foundation/windows/input_state.h"
#include "foundation/windows/profile.h"
#include "foundation/windows/resource_text.h"
#include "foundation/windows/system_helpers.h"
#include "foundation/windows/win32_seam.h"
#include "foundation/windows/window_procs.h"
#include "materials/noise.h"
#include "materials/win32/material_panel.h"
#include "staging/posed_scene.h"
#include "render/render_scene.h"
#include "render/wave_sources.h"
#include "render/win32/render_window.h"
#include "foundation/views/view_window.h"
#include "imaging/image_cache.h"
#include "imaging/win32/abort_poll_win32.h"
#include "imaging/win32/movie_reader.h"
#include "imaging/win32/movie_window.h"
#include "resources/program_strings.h"
#include "resources/resource_ids.h"

namespace {

constexpr int kMsgStartFileUnheld = 13512;

bool Register(HINSTANCE instance, const char* name, WNDPROC procedure, UINT style, const char* icon, HBRUSH background) {
    WNDCLASSA wc{};
    wc.style = style;
    wc.lpfnWndProc = procedure;
    wc.hInstance = instance;
    wc.hIcon = icon ? LoadIconA(instance, icon) : nullptr;
    wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    wc.hbrBackground = background;
    wc.lpszClassName = name;
    return RegisterClassA(&wc) != 0;
}

HBRUSH SystemBrush(int color) { return reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(color + 1)); }

}  // namespace

bool RegisterWindowClasses(HINSTANCE instance) {
    FormatClassNames(instance);
    const UINT redraw = CS_VREDRAW | CS_HREDRAW | CS_OWNDC;
    const UINT document = redraw | CS_SAVEBITS | CS_BYTEALIGNWINDOW;
    auto black = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    if (!Register(instance, GetFrameClassName(), FrameWndProc, redraw, "IconVeldmark", SystemBrush(COLOR_APPWORKSPACE)) ||
        !Register(instance, GetDirectClassName(), MdiChildWindowProc, document, "IconDirect", black) ||
        !Register(instance, GetCharactClassName(), MdiChildWindowProc, document, "IconCharact", black) ||
        !Register(instance, GetSculptClassName(), MdiChildWindowProc, document, "IconSculpt", black) ||
        !Register(instance, GetActionClassName(), MdiChildWindowProc, document, "IconAction", black) ||
        !Register(instance, GetMaterialClassName(), MdiChildWindowProc, document, "IconMaterial", black) ||
        !Register(instance, GetWndClassName(), WindowProc, document, nullptr, SystemBrush(COLOR_BTNFACE)) ||
        !Register(instance, GetRenderClassName(), RenderWndProc, CS_OWNDC | CS_SAVEBITS | CS_BYTEALIGNWINDOW, nullptr,
                  black) ||
        !Register(instance, GetDrawButtonClassName(), DrawButtonWndProc, redraw, nullptr, nullptr) ||
        !Register(instance, GetMeterClassName(), MeterWndProc, redraw, nullptr, SystemBrush(COLOR_BTNFACE)))
        return false;
    // The MDI client: the system's class record under the program's name and procedure.
    WNDCLASSA client{};
    if (!GetClassInfoA(nullptr, "MDICLIENT", &client)) return false;
    SetMdiClientDefaultProc(client.lpfnWndProc);
    client.hInstance = instance;
    client.lpfnWndProc = MdiClientProc;
    client.lpszClassName = GetMdiClientClassName();
    return RegisterClassA(&client) != 0;
}

bool UsesDialogFont(LANGID systemLanguage) { return (systemLanguage & 0xFF) != LANG_JAPANESE; }

HFONT CreateDialogFontFor(LANGID systemLanguage) {
    if (!UsesDialogFont(systemLanguage)) return nullptr;
    return CreateFontA(-12, 0, 0, 0, 0, FALSE, FALSE, FALSE, 0, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                       DEFAULT_QUALITY, VARIABLE_PITCH | FF_SWISS, "MS Sans Serif");
}

HWND CreateFrameWindow(HMENU menu) {
    const std::string caption = ResourceText(IDS_PROGRAM_TITLE).substr(0, 256);
    HWND frame = CreateWindowExA(0, GetFrameClassName(), caption.c_str(), WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN,
                                 CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, nullptr, menu,
                                 GetInstance(), nullptr);
    if (!frame) return nullptr;
    SetFrameWindow(frame);
    SetMdiClientWindow(GetWindow(frame, GW_CHILD));
    return frame;
}

namespace {

// Shift and Ctrl as the keyboard had them when a key message was posted. The windows keep
// them from their own key-down and key-up messages, and a key released while a dialog or
// a menu had the keyboard never reaches them: Ctrl+S, the save dialog, then A would still
// count as Ctrl+A.
void TakeModifierKeys(const MSG& msg) {
    if (msg.message != WM_KEYDOWN && msg.message != WM_SYSKEYDOWN) return;
    std::uint32_t state = GetInputStateWord() & ~static_cast<std::uint32_t>(kInputShift | kInputCtrl);
    if (GetKeyState(VK_SHIFT) < 0) state |= kInputShift;
    if (GetKeyState(VK_CONTROL) < 0) state |= kInputCtrl;
    SetInputStateWord(state);
}

}  // namespace

bool TranslateProgramMessage(MSG* msg) {
    TakeModifierKeys(*msg);
    // A movie window's keys are its own (Ctrl+F4 there closes no document window).
    if (IsMovieWindowMessage(*msg)) return false;
    if (GetMdiClientWindow() && TranslateMDISysAccel(GetMdiClientWindow(), msg)) return true;
    // The active document window's own keys come first (Ctrl+S saves a Sculpture window's
    // segment, and the choreography everywhere else).
    if (Window* active = GetActiveChildWindow()) {
        if (active->OwnAccelerators() && TranslateAcceleratorA(GetFrameWindow(), active->OwnAccelerators(), msg))
            return true;
    }
    return GetAccelerators() && TranslateAcceleratorA(GetFrameWindow(), GetAccelerators(), msg);
}

void InstallPlatformServices() {
    InstallAviReader();
    // While the Material window's preview runs (the abort watch on) a click or command
    // stops a trace under way and Escape ends the preview; while the render window is open
    // its messages are served and Escape (or its close box) stops the run.
    InstallWin32AbortPolling(GetMaterialPanelHwnd, GetRenderWindow);
    // Before the pools give up on an allocation the renderer releases its scratch memory:
    // the picture cache's rows and the tessellations of the frame being traced.
    SetMemoryReleaseHook(ResetRenderState);
    // The renderer's parts of the other modes: the quadrics of primitive segments, the wave
    // turbulence of the textures, the meter of a render run.
    InstallPrimitiveBuilders();
    InstallWaveTurbulence();
    SetRenderMeterHook(SetStatusMeter);
    // A view's guide-marker positions and rubber-band sizes go to the StatusBar's meter.
    SetViewStatusHook([](const std::string& text) { SetStatusMeter(text, -1); });
}

std::string FileNamedAtStart(const std::wstring& arguments) {
    std::string text;
    if (CodePageName(arguments.c_str(), &text)) return CommandLineFileName(text);
    std::wstring shown = arguments;
    if (shown.size() >= 2 && shown.front() == L'"' && shown.back() == L'"') shown = shown.substr(1, shown.size() - 2);
    ShowMessage(ResStringFormat(kMsgStartFileUnheld, ShownSystemName(shown).c_str()), 7);
    return std::string();
}

int RunProgram(HINSTANCE instance, const std::wstring& arguments) {
    SetInstance(instance);
    RegisterProgramStrings();  // engine code without the resources reads the same texts
    Win32Seam seam;
    UserSeam* previousSeam = InstallSeam(&seam);
    SetDirectoryChooser(ChooseDirectory);  // an unknown project gets the Select-a-Directory dialog
    SetFileLocator(LocateFileDialog);      // a moved file is looked for with the open dialog
    auto finish = [&](int code) {
        SetDirectoryChooser(nullptr);
        SetFileLocator(nullptr);
        InstallSeam(previousSeam);
        return code;
    };

    // Bare file names (project list, drivers) resolve in the program's folder.
    EnterProgramFolder();

    if (!RegisterWindowClasses(instance)) return finish(0);
    SetAccelerators(LoadAcceleratorsA(instance, "INITACCEL"));
    Ctl3dRegister(instance);
    Ctl3dAutoSubclass(instance);
    LoadLogicalDrives();
    LoadMemoryLimit();
    InstallPlatformServices();
    if (!InitNoiseTables()) return finish(0);

    StartGraphicsAssist();
    LoadSettings();
    if (GetDirectionServices().loadSettings) GetDirectionServices().loadSettings();
    LoadChannelSettings();

    HMENU menu = LoadMenuA(instance, "MenuInit");
    CreateProgramPalette();
    SetDialogFont(CreateDialogFontFor(GetSystemDefaultLangID()));

    HWND frame = CreateFrameWindow(menu);
    if (!frame) {
        DeleteProgramPalette();
        if (GetDialogFont()) DeleteObject(GetDialogFont());
        Ctl3dUnregister(instance);
        return finish(0);
    }
    CreateStatusBar();
    CreateDefaultTopBar();
    // Without a stored frame placement the frame comes up maximised.
    if (!LoadWindowState()) ShowWindow(frame, SW_MAXIMIZE);
    UpdateWindow(frame);
    if (GetDirectionServices().openAtStart) GetDirectionServices().openAtStart(FileNamedAtStart(arguments));
    OpenSavedFloatingPanels();

    MSG msg{};
    bool settled = false;
    for (;;) {
        // Under Wine's X11 desktop the X server's answers to the frame's first showing (its
        // map, focus and stacking) are read only when the queue is next looked at; after a
        // long first paint (a scene's figures loaded) they come after the start-up panels
        // were raised and stack the frame over them. Once they are through (the queue has
        // gone empty for the first time) the panels go on top again.
        if (!settled && !PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE)) {
            settled = true;
            RaiseFramePanels();
        }
        if (GetMessageA(&msg, nullptr, 0, 0) <= 0) break;
        if (TranslateProgramMessage(&msg)) continue;
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }

    ShutdownGraphicsAssist();
    ClearLogicalDrives();
    DeleteProgramPalette();
    if (GetDialogFont()) DeleteObject(GetDialogFont());
    SetDialogFont(nullptr);
    Ctl3dUnregister(instance);
    return finish(static_cast<int>(msg.wParam));
}
