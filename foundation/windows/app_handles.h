// The process-wide handles set at start-up and read everywhere: the instance, the frame
// and its MDI client, the dialog font, the accelerator table and the registered window
// class names (each carries the instance number, so two instances never share one).
#pragma once

#include <cstdint>

#include "foundation/windows/win32.h"

HINSTANCE GetInstance();
void SetInstance(HINSTANCE instance);
HWND GetFrameWindow();
void SetFrameWindow(HWND frame);
HWND GetMdiClientWindow();
void SetMdiClientWindow(HWND client);
WNDPROC GetMdiClientDefaultProc();
void SetMdiClientDefaultProc(WNDPROC proc);
HFONT GetDialogFont();
void SetDialogFont(HFONT font);
HACCEL GetAccelerators();
void SetAccelerators(HACCEL accelerators);

// Posted to the frame: it raises the open panels above itself again (RaiseFramePanels),
// once whatever restacked its windows under Wine's desktop is over.
constexpr UINT kRaisePanelsMessage = WM_APP + 0x52;

// A well-defined 32-bit number for an instance handle (its low 32 bits as signed).
std::int32_t InstanceNumber(HINSTANCE instance);

// Formats the eleven class names for this instance (done once at start-up).
void FormatClassNames(HINSTANCE instance);

const char* GetFrameClassName();
const char* GetDirectClassName();
const char* GetCharactClassName();
const char* GetSculptClassName();
const char* GetActionClassName();
const char* GetMaterialClassName();
const char* GetWndClassName();
const char* GetRenderClassName();
const char* GetDrawButtonClassName();
const char* GetMeterClassName();
const char* GetMdiClientClassName();
