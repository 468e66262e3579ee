#include "foundation/windows/win32_seam.h"

#include <cstring>
#include <string>

#include "foundation/util/poll_clock.h"
#include "foundation/windows/app_handles.h"
#include "foundation/windows/cursors.h"
#include "foundation/windows/dialog_controls.h"
#include "foundation/windows/resource_text.h"
#include "foundation/windows/system_helpers.h"
#include "foundation/windows/window.h"
#include "foundation/windows/window_registry.h"
#include "resources/resource_ids.h"

UINT MessageBoxStyle(int kind) {
    switch (kind) {
        case 1: return MB_OKCANCEL | MB_ICONQUESTION;
        case 2: return MB_RETRYCANCEL | MB_ICONQUESTION;
        case 3: return MB_YESNO | MB_ICONQUESTION;
        case 4:
        case 6: return MB_YESNOCANCEL | MB_ICONQUESTION;
        case 5: return MB_ABORTRETRYIGNORE | MB_ICONQUESTION;
        case 7: return MB_OK | MB_ICONEXCLAMATION;
        default: return MB_OK | MB_ICONINFORMATION;
    }
}

UINT MessageBoxSound(int kind) {
    if (kind == 0) return MB_OK;
    if (kind == 7) return MB_ICONEXCLAMATION;
    return MB_ICONQUESTION;
}

short MapMessageBoxResult(int result) {
    switch (result) {
        case IDOK:
        case IDYES:
        case IDRETRY: return 1;
        case IDIGNORE: return 2;
        case IDNO:
        case IDABORT: return 0;
        default: return -1;
    }
}

short Win32Seam::MessageBox(int, const std::string& text, int kind, const std::string& caption) {
    MessageBeep(MessageBoxSound(kind));
    CancelMouseDrag();
    // A box shown from a dialog of the program (a Make Default that cannot keep a path) is
    // that dialog's: when the box goes the dialog is in front again, taking the input, and a
    // frame the dialog kept disabled stays so. (A box of the frame's would leave the frame in
    // front of the dialog, which the user could no longer reach.)
    HWND frame = GetFrameWindow();
    const bool frameEnabled = !frame || IsWindowEnabled(frame);
    HWND owner = frame;
    if (HWND active = GetActiveWindow(); active && active != frame) {
        char name[16] = "";
        GetClassNameA(active, name, sizeof name);
        if (std::strcmp(name, "#32770") == 0) owner = active;
    }
    DisableAllWindows();
    const int result = MessageBoxA(owner, text.c_str(), caption.c_str(), MessageBoxStyle(kind) | MB_TASKMODAL);
    EnableAllWindows();
    if (owner != frame && IsWindow(owner)) {
        if (!frameEnabled) EnableWindow(frame, FALSE);
        SetActiveWindow(owner);
    }
    return MapMessageBoxResult(result);
}

bool Win32Seam::LoadText(int id, std::string* text) {
    char buffer[1024];
    const int n = LoadStringA(GetInstance(), static_cast<UINT>(id), buffer, sizeof buffer);
    if (n <= 0) return LookupBuiltinString(id, text);
    text->assign(buffer, static_cast<std::size_t>(n));
    return true;
}

void Win32Seam::SetBusy(bool busy) {
    // Busy spells nest (a render run's frames each pose the scene, and posing is busy too):
    // the cursors change at the outermost only, so an inner spell's end does not show the
    // arrow while the run goes on, and a run's frames do not remake every window's cursor
    // (under Wine a few milliseconds a frame). An end with no spell open still shows the
    // arrow.
    static int depth = 0;
    if (busy && depth++ > 0) return;
    if (!busy && depth > 0 && --depth > 0) return;
    SetNamedCursor(nullptr, busy ? "Snooze" : "WakeUp");
    SetWindowsCursor(0, busy ? "Snooze" : "WakeUp");
}

bool Win32Seam::AbortRequested() {
    // Asked by long loops on every step: the queue only every few hundredths of a second.
    static PollClock clock;
    return clock.Due() && PollEscapeKey() != 0;
}

void Win32Seam::ProgressText(const std::string& text) {
    if (Window* bar = FindWindowOfKind(kKindStatusBar)) SetEditBoxText(bar->Handle(), kStatusTextField, text);
}

// Until the program's file dialogs exist, folders and moved files are asked for as text.
namespace {
bool RequestDirectory(const std::string& title, std::string* directory) { return RequestString(title, directory) != 0; }
DirectoryChooser g_directoryChooser = RequestDirectory;
}  // namespace

void SetDirectoryChooser(DirectoryChooser chooser) { g_directoryChooser = chooser ? chooser : RequestDirectory; }

bool Win32Seam::SelectDirectory(const std::string& title, std::string* directory) {
    return g_directoryChooser(title, directory);
}

namespace {
bool RequestFileAsText(const std::string& prompt, const std::string& name, std::string* path) {
    std::string text = name;
    if (!RequestString(prompt, &text)) return false;
    *path = text;
    return true;
}
FileLocator g_fileLocator = RequestFileAsText;
}  // namespace

void SetFileLocator(FileLocator locator) { g_fileLocator = locator ? locator : RequestFileAsText; }

bool Win32Seam::LocateFile(const std::string& prompt, const std::string& name, std::string* path) {
    return g_fileLocator(prompt, name, path);
}

bool Win32Seam::RequestText(const std::string& prompt, std::string* text) { return RequestString(prompt, text) != 0; }

// ---- The text request dialog ----------------------------------------------------------------

namespace {
std::string g_prompt;
// The text offered and given back whole: the box takes 256 characters, and a Japanese
// character may take two bytes.
std::string g_text;

INT_PTR CALLBACK StringRequestProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
        case WM_INITDIALOG:
            SetWindowTextA(dialog, ResourceText(IDS_PROGRAM_TITLE).c_str());
            SetDlgItemTextA(dialog, IDC_REQUEST_PROMPT, g_prompt.c_str());
            SetDlgItemTextA(dialog, IDC_REQUEST_TEXT, g_text.c_str());
            SendDlgItemMessageA(dialog, IDC_REQUEST_TEXT, EM_LIMITTEXT, 256, 0);
            CenterWindow(dialog);
            DisableAllWindows();
            return TRUE;
        case WM_COMMAND:
            if (LOWORD(wParam) == IDOK) {
                g_text = WindowText(GetDlgItem(dialog, IDC_REQUEST_TEXT));
                EndDialog(dialog, 1);
                return TRUE;
            }
            if (LOWORD(wParam) == IDCANCEL) {
                EndDialog(dialog, 0);
                return TRUE;
            }
            break;
        case WM_DESTROY:
            EnableAllWindows();
            break;
        default:
            break;
    }
    return FALSE;
}
}  // namespace

int RequestString(const std::string& prompt, std::string* text) {
    CancelMouseDrag();
    g_prompt = prompt;
    g_text = *text;
    const INT_PTR result = DialogBoxParamA(GetInstance(), "DlgStringRequest", GetFrameWindow(), StringRequestProc, 0);
    if (result == 1) *text = g_text;
    return result == 1 ? 1 : 0;
}

int RequestStringRes(int promptId, std::string* text) { return RequestString(ResourceText(promptId), text); }

int RequestFloatRes(int promptId, float* value) {
    char offered[64];
    std::snprintf(offered, sizeof offered, "%g", static_cast<double>(*value));
    std::string text = offered;
    if (!RequestStringRes(promptId, &text)) return 0;
    float read = 0;
    if (std::sscanf(text.c_str(), "%f", &read) == 1) *value = read;
    return 1;
}
