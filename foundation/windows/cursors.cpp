/*
 * Keeps one cursor handle and one cursor name in file state, so the windows' set-cursor handlers
 * can show the last choice again. Choosing by name replaces both, while SetCursorHandle replaces
 * the handle and leaves the name as it was.
 */
#include "foundation/windows/cursors.h"

#include <strings.h>

#include "foundation/windows/app_handles.h"

namespace {
HCURSOR g_kept = nullptr;
bool g_keptOwned = false;  // loaded from the program, so ours to destroy
std::string g_name;
bool g_override = false;

void Release() {
    if (g_kept && g_keptOwned) DestroyCursor(g_kept);
    g_kept = nullptr;
    g_keptOwned = false;
}
}  // namespace

void SetNamedCursor(std::string* previous, const std::string& name) {
    if (previous) *previous = g_name;
    g_name = name;
    Release();
    // The arrow is shown but not kept. g_kept stays null, so ShowOverrideCursor returns false and
    // the set-cursor handlers go on to their default handling.
    if (name.empty() || strcasecmp(name.c_str(), "WakeUp") == 0) {
        SetCursor(LoadCursorA(nullptr, IDC_ARROW));
        return;
    }
    if (strcasecmp(name.c_str(), "Snooze") == 0) {
        g_kept = LoadCursorA(nullptr, IDC_WAIT);  // shared system cursor: never destroyed
    } else {
        g_kept = LoadCursorA(GetInstance(), name.c_str());
        g_keptOwned = false;  // resource cursors are shared too; the system frees them
    }
    SetCursor(g_kept);
}

const std::string& GetCursorName() { return g_name; }

void SetCursorHandle(HCURSOR cursor) {
    Release();
    g_kept = cursor;
    g_keptOwned = false;
    SetCursor(cursor ? cursor : LoadCursorA(nullptr, IDC_ARROW));
}

HCURSOR GetCurrentCursor() { return g_override ? nullptr : g_kept; }
void SetCursorOverride(bool on) { g_override = on; }
void SetCursorShape(HCURSOR cursor) { SetCursor(cursor); }

bool ShowOverrideCursor() {
    HCURSOR cursor = GetCurrentCursor();
    if (!cursor) return false;
    SetCursorShape(cursor);
    return true;
}
