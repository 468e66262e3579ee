/*
 * Keeps the list of saved window layouts and rebuilds the windows from one of them. AddSnapShot
 * lets each open layout window fill a record; RecallSnapShot closes those windows and hands each
 * record to the restorer installed for its kind, between the begin and end calls of the recall
 * hooks. Restorers must be installed before a recall, because records of a kind without one are
 * skipped. The list, restorers and hooks are globals used without a lock. The placement helpers
 * share one order of the ten integers in a record, so a change to it touches them all.
 */
#include "foundation/views/snapshots.h"

#include <map>
#include <new>
#include <utility>

#include "foundation/util/code_page.h"
#include "foundation/util/file_io.h"
#include "foundation/util/memory_pool.h"
#include "foundation/util/messages.h"
#include "foundation/views/view_window.h"
#include "foundation/windows/app_handles.h"
#include "foundation/windows/window_registry.h"

namespace {

constexpr int kMsgTroubleRecalling = 512;  // "Trouble Recalling SnapShot."

std::vector<SnapShot> g_snapshots;
std::map<int, SnapshotRestorer> g_restorers;
std::vector<SnapshotRecallHook> g_recallHooks;

// Depends on the numeric order of the kind constants: every value from kKindDirection to
// kKindSpine counts as a layout kind.
bool IsLayoutKind(std::uint16_t kind) { return kind >= kKindDirection && kind <= kKindSpine; }

// The open view windows of the layout kinds, in the order of the window list.
std::vector<ViewWindow*> LayoutWindows() {
    std::vector<ViewWindow*> windows;
    for (WindowNode* n = *WindowListHead(); n; n = n->next) {
        // The cast gives null for windows in the list that are not view windows, and those are
        // passed over.
        auto* view = dynamic_cast<ViewWindow*>(n->window);
        if (view && view->Handle() && IsLayoutKind(view->Kind())) windows.push_back(view);
    }
    return windows;
}

}  // namespace

const std::vector<SnapShot>& SnapShotList() { return g_snapshots; }

// A second call for the same kind replaces the first; a null restorer makes a recall skip that
// kind.
void SetSnapshotRestorer(int kind, SnapshotRestorer restorer) { g_restorers[kind] = restorer; }

void AddSnapshotRecallHook(SnapshotRecallHook hook) {
    for (SnapshotRecallHook h : g_recallHooks) {
        // A hook added twice is kept once, so a recall does not call it twice.
        if (h == hook) return;
    }
    g_recallHooks.push_back(hook);
}

void PlacementToRecord(HWND window, SnapshotRecord* record) {
    WINDOWPLACEMENT wp{};
    // GetWindowPlacement needs the length set beforehand. If the call fails, the record keeps the
    // placement it had, which is all zeros in a new record.
    wp.length = sizeof wp;
    if (!window || !GetWindowPlacement(window, &wp)) return;
    const std::int32_t values[10] = {static_cast<std::int32_t>(wp.flags), static_cast<std::int32_t>(wp.showCmd),
                                     wp.ptMinPosition.x,        wp.ptMinPosition.y,
                                     wp.ptMaxPosition.x,        wp.ptMaxPosition.y,
                                     wp.rcNormalPosition.left,  wp.rcNormalPosition.top,
                                     wp.rcNormalPosition.right, wp.rcNormalPosition.bottom};
    for (int i = 0; i < 10; ++i) record->placement[i] = values[i];
}

void PlacementFromRecord(const SnapshotRecord& record, WINDOWPLACEMENT* wp) {
    const std::int32_t* p = record.placement;
    *wp = WINDOWPLACEMENT{};
    wp->length = sizeof *wp;
    wp->flags = static_cast<UINT>(p[0]);
    wp->showCmd = static_cast<UINT>(p[1]);
    wp->ptMinPosition = POINT{p[2], p[3]};
    wp->ptMaxPosition = POINT{p[4], p[5]};
    wp->rcNormalPosition = RECT{p[6], p[7], p[8], p[9]};
}

CreationPlace RecordCreationPlace(const SnapshotRecord& record) {
    const std::int32_t* p = record.placement;
    // A normal rectangle without width or height, such as the zeros of a record never filled,
    // counts as no placement.
    if (p[8] <= p[6] || p[9] <= p[7]) return CreationPlace{CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, SW_SHOWNORMAL};
    const int show = p[1] == SW_SHOWMAXIMIZED ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL;
    // The record holds edges but creation wants a size: left 10 and right 310 give a width of 300.
    return CreationPlace{p[6], p[7], p[8] - p[6], p[9] - p[7], show};
}

void ApplyRecordPlacement(HWND window, const SnapshotRecord& record) {
    const std::int32_t* p = record.placement;
    if (!window || p[8] <= p[6] || p[9] <= p[7]) return;
    WINDOWPLACEMENT wp;
    PlacementFromRecord(record, &wp);
    // A window is never brought back minimized.
    if (wp.showCmd != SW_SHOWMAXIMIZED) wp.showCmd = SW_SHOWNORMAL;
    SetWindowPlacement(window, &wp);
}

int AddSnapShot(const std::string& name) {
    try {
        SnapShot snapshot;
        // The scene file keeps the name on a line of its own, of at most kLineSize - 1 bytes:
        // cut there between characters, it reads back as it was given.
        snapshot.name = name.substr(0, WholeCharsWithin(name.c_str(), kLineSize - 1));
        const HWND active = GetActiveChildHwnd();
        for (ViewWindow* w : LayoutWindows()) {
            SnapshotRecord record;
            record.kind = static_cast<std::int16_t>(w->Kind());
            w->SaveWindowState(&record);
            // The bit is added after SaveWindowState, so it joins whatever options the window
            // stored and cannot be overwritten by them.
            if (w->Handle() == active) record.options |= kSnapshotActiveWindow;
            snapshot.records.push_back(record);
        }
        // The list is touched only once the snapshot is complete, so a failure in the loop leaves
        // it as it was.
        g_snapshots.push_back(std::move(snapshot));
    } catch (...) {
        if (RefusalBeingHandled() == MemoryRefusal::kNone) throw;
        return 0;
    }
    return 1;
}

void RemoveSnapShot(int index) {
    // An index out of range is ignored. Later snapshots move down by one, so indexes and
    // FindSnapShot pointers held from before no longer fit.
    if (index >= 0 && index < static_cast<int>(g_snapshots.size())) g_snapshots.erase(g_snapshots.begin() + index);
}

void FreeSnapShotList() { g_snapshots.clear(); }

void SetSnapShotList(std::vector<SnapShot> snapshots) { g_snapshots = std::move(snapshots); }

const SnapShot* FindSnapShot(int index) {
    if (index < 0 || index >= static_cast<int>(g_snapshots.size())) return nullptr;
    // The pointer leads into the list itself and holds only until the list is next changed.
    return &g_snapshots[static_cast<std::size_t>(index)];
}

int RecallSnapShot(const SnapShot& original) {
    // The list may change while windows close and open: work on a copy.
    const SnapShot snapshot = original;
    // Looks up the active child anew at each use, because the window active before the recall may
    // be gone after it.
    auto panelsOf = [] { return dynamic_cast<ViewWindow*>(GetActiveChildWindow()); };
    if (ViewWindow* active = panelsOf()) active->DestroyPanels();
    // Ends as the number of hooks that agreed. If the second of three refuses, it is 1, and only
    // the first hook gets its end call; the one that refused gets none.
    std::size_t begun = 0;
    for (; begun < g_recallHooks.size(); ++begun) {
        if (!g_recallHooks[begun](snapshot, true)) break;
    }
    auto endHooks = [&](std::size_t count) {
        for (std::size_t i = 0; i < count; ++i) g_recallHooks[i](snapshot, false);
    };
    if (begun < g_recallHooks.size()) {
        // Cancelled while offering to save: everything stays as it was.
        endHooks(begun);
        if (ViewWindow* active = panelsOf()) active->CreatePanels();
        return 0;
    }

    // The only Direction window stays open until the snapshot brings Direction windows of
    // its own: the program always keeps one.
    const std::vector<ViewWindow*> open = LayoutWindows();
    ViewWindow* keptDirection = nullptr;
    int directions = 0;
    for (ViewWindow* w : open) {
        if (w->Kind() == kKindDirection) {
            ++directions;
            keptDirection = w;
        }
    }
    // Exactly one Direction window is worth keeping. With several, the loop has noted the last
    // one, which is dropped here so that they all close.
    if (directions != 1) keptDirection = nullptr;
    // Walks the vector gathered beforehand, because closing windows while following the window
    // list's own links could break the walk.
    for (ViewWindow* w : open) {
        if (w != keptDirection) DestroyMdiChild(w->Handle());
    }

    int result = 1;
    bool madeDirection = false;
    HWND show = nullptr;
    for (const SnapshotRecord& record : snapshot.records) {
        auto found = g_restorers.find(record.kind);
        if (found == g_restorers.end() || !found->second) continue;  // a kind that cannot come back
        ViewWindow* made = found->second(record);
        if (!made) {
            MessageBoxRes(kMsgTroubleRecalling, 7);
            result = 0;
            // Stops at the first window that fails but still runs the steps below, so the hooks
            // get their end call and the panels come back. Windows already made stay open.
            break;
        }
        if (record.kind == kKindDirection) madeDirection = true;
        // Only the handle is noted here; activation waits until the other windows exist, so that
        // none made later ends up on top. If several records carry the bit, the last one wins.
        if (record.options & kSnapshotActiveWindow) show = made->Handle();
    }
    // Closed only now that a replacement exists. If no Direction window was made, the old one
    // stays.
    if (keptDirection && madeDirection) DestroyMdiChild(keptDirection->Handle());
    if (show && IsWindow(show)) SendMessageA(GetMdiClientWindow(), WM_MDIACTIVATE, reinterpret_cast<WPARAM>(show), 0);
    endHooks(g_recallHooks.size());
    if (ViewWindow* active = panelsOf()) active->CreatePanels();
    return result;
}

int RecallSnapShotByKey(int index) {
    const SnapShot* snapshot = FindSnapShot(index);
    if (!snapshot) return 0;
    // The reference leads into the list, which is fine because RecallSnapShot copies the snapshot
    // before it closes anything.
    return RecallSnapShot(*snapshot);
}

void PostSnapShotRecall(int index) {
    PostMessageA(GetFrameWindow(), kRecallSnapshotMessage, static_cast<WPARAM>(index), 0);
}
