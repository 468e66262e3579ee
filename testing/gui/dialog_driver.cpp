/*
 * Plays a list of steps against modal dialogs from a timer callback. DriveDialogs puts the steps,
 * a zeroed position and a zeroed tick count into file-level variables, starts a thread timer and
 * calls the body; the modal loops inside the body dispatch the timer's messages to Tick, which
 * hands the expected dialog to the next action. Since that state is shared, one script runs at a
 * time.
 */
#include "testing/gui/dialog_driver.h"

#include <gtest/gtest.h>

#include "foundation/windows/dialog_controls.h"

namespace {

std::vector<DialogStep> g_steps;
std::size_t g_next = 0;
int g_ticks = 0;

struct DialogSearch {
    const std::string* caption;
    HWND found;
};

BOOL CALLBACK MatchCaption(HWND hwnd, LPARAM data) {
    auto* search = reinterpret_cast<DialogSearch*>(data);
    char text[128] = {};
    GetWindowTextA(hwnd, text, sizeof text);
    if (IsWindowVisible(hwnd) && *search->caption == text) {
        search->found = hwnd;
        return FALSE;
    }
    return TRUE;
}

void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD) {
    // The count covers the whole script, not one step: at 10 ms a tick, 400 ticks are nominally 4
    // seconds.
    if (++g_ticks > 400) {  // a script that lost its way: close whatever is up
        for (const DialogStep& s : g_steps) {
            if (HWND d = FindDialog(s.caption)) PostMessageA(d, WM_COMMAND, IDCANCEL, 0);
        }
        return;
    }
    if (g_next >= g_steps.size()) return;
    HWND dialog = FindDialog(g_steps[g_next].caption);
    if (!dialog) return;
    // The position moves on before the action runs, because an action may open another dialog
    // whose modal loop lets Tick in again.
    g_steps[g_next++].action(dialog);
}

}  // namespace

HWND FindDialog(const std::string& caption) {
    DialogSearch search{&caption, nullptr};
    EnumThreadWindows(GetCurrentThreadId(), MatchCaption, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

void DriveDialogs(std::vector<DialogStep> steps, const std::function<void()>& body) {
    g_steps = std::move(steps);
    g_next = 0;
    g_ticks = 0;
    const UINT_PTR timer = SetTimer(nullptr, 0, 10, Tick);
    body();
    KillTimer(nullptr, timer);
    EXPECT_EQ(g_next, g_steps.size()) << "not every step ran";
}

void DialogCommand(HWND dialog, int id, int code) {
    SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, code), reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}

std::string DialogText(HWND dialog, int id) {
    std::string text;
    GetEditBoxString(dialog, id, &text);
    return text;
}

namespace {

std::vector<std::string> Items(HWND dialog, int id, UINT count, UINT text) {
    std::vector<std::string> items;
    // A list that answers with an error gives -1, so the loop does not run.
    const int n = static_cast<int>(SendDlgItemMessageA(dialog, id, count, 0, 0));
    for (int i = 0; i < n; ++i) {
        char buffer[256] = {};
        SendDlgItemMessageA(dialog, id, text, i, reinterpret_cast<LPARAM>(buffer));
        items.push_back(buffer);
    }
    return items;
}

}  // namespace

std::vector<std::string> DialogListItems(HWND dialog, int id) {
    return Items(dialog, id, LB_GETCOUNT, LB_GETTEXT);
}

std::vector<std::string> DialogComboItems(HWND dialog, int id) {
    return Items(dialog, id, CB_GETCOUNT, CB_GETLBTEXT);
}
