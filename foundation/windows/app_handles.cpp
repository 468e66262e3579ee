/*
 * Holds the program's shared handles and window class names in file-level variables, so that code
 * anywhere can reach them through plain functions. Setters store what they are given and getters
 * hand it back; nothing here creates or frees a handle, or guards against two threads at once. The
 * class names depend on one call of FormatClassNames, before which their getters return empty
 * strings.
 */
#include "foundation/windows/app_handles.h"

#include <cstdio>

namespace {

HINSTANCE g_instance = nullptr;
HWND g_frame = nullptr;
HWND g_mdiClient = nullptr;
WNDPROC g_mdiClientProc = nullptr;
HFONT g_dialogFont = nullptr;
HACCEL g_accelerators = nullptr;

// The longest result is "MdiMaterialClass" (16 characters) with "-2147483648" (11) and the
// terminator: 28 bytes, within the 32 of each buffer.
struct ClassNames {
    char frame[32], direct[32], charact[32], sculpt[32], action[32], material[32], wnd[32], render[32],
        drawButton[32], meter[32], mdiClient[32];
} g_names;

}  // namespace

// Until an instance is set, the handle of the process's executable stands in, so callers get a
// usable one.
HINSTANCE GetInstance() { return g_instance ? g_instance : GetModuleHandleA(nullptr); }
void SetInstance(HINSTANCE instance) { g_instance = instance; }
HWND GetFrameWindow() { return g_frame; }
void SetFrameWindow(HWND frame) { g_frame = frame; }
HWND GetMdiClientWindow() { return g_mdiClient; }
void SetMdiClientWindow(HWND client) { g_mdiClient = client; }
WNDPROC GetMdiClientDefaultProc() { return g_mdiClientProc; }
void SetMdiClientDefaultProc(WNDPROC proc) { g_mdiClientProc = proc; }
// May be null: the control-fitting code then falls back to a stock font.
HFONT GetDialogFont() { return g_dialogFont; }
void SetDialogFont(HFONT font) { g_dialogFont = font; }
HACCEL GetAccelerators() { return g_accelerators; }
void SetAccelerators(HACCEL accelerators) { g_accelerators = accelerators; }

std::int32_t InstanceNumber(HINSTANCE instance) {
    // The unsigned step drops the upper half of a 64-bit handle: 0x7FF6A0000000 becomes
    // 0xA0000000, which as a signed number is -1610612736.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(instance)));
}

// Writes into the same buffers each time, so a later call with another instance would change the
// text behind pointers already handed out.
void FormatClassNames(HINSTANCE instance) {
    const int n = InstanceNumber(instance);
    std::snprintf(g_names.frame, sizeof g_names.frame, "MdiFrameClass%d", n);
    std::snprintf(g_names.direct, sizeof g_names.direct, "MdiDirectClass%d", n);
    std::snprintf(g_names.charact, sizeof g_names.charact, "MdiCharactClass%d", n);
    std::snprintf(g_names.sculpt, sizeof g_names.sculpt, "MdiSculptClass%d", n);
    std::snprintf(g_names.action, sizeof g_names.action, "MdiActionClass%d", n);
    std::snprintf(g_names.material, sizeof g_names.material, "MdiMaterialClass%d", n);
    std::snprintf(g_names.wnd, sizeof g_names.wnd, "WndClass%d", n);
    std::snprintf(g_names.render, sizeof g_names.render, "RenderClass%d", n);
    std::snprintf(g_names.drawButton, sizeof g_names.drawButton, "DrawButtonClass%d", n);
    std::snprintf(g_names.meter, sizeof g_names.meter, "MeterClass%d", n);
    std::snprintf(g_names.mdiClient, sizeof g_names.mdiClient, "MdiClientClass%d", n);
}

const char* GetFrameClassName() { return g_names.frame; }
const char* GetDirectClassName() { return g_names.direct; }
const char* GetCharactClassName() { return g_names.charact; }
const char* GetSculptClassName() { return g_names.sculpt; }
const char* GetActionClassName() { return g_names.action; }
const char* GetMaterialClassName() { return g_names.material; }
const char* GetWndClassName() { return g_names.wnd; }
const char* GetRenderClassName() { return g_names.render; }
const char* GetDrawButtonClassName() { return g_names.drawButton; }
const char* GetMeterClassName() { return g_names.meter; }
const char* GetMdiClientClassName() { return g_names.mdiClient; }
