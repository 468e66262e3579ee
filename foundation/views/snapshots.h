// Snapshots of the window layout: named records of every open view window (kind,
// placement, view, zooms and angles) that the user stores and later recalls, from the
// "DlgSnapShot" dialog or, for the first nine, with Ctrl+1 to Ctrl+9. Each window kind
// saves its own state (ViewWindow::SaveWindowState) and re-creates a window from it (the
// restorer it installs); this module keeps the list and drives them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/windows/win32.h"

class ViewWindow;

// One window of a saved layout; the same record serves every window kind.
struct SnapshotRecord {
    std::int16_t kind = 0;
    std::int16_t viewNumber = 0;
    // Which figure, segment and action the window shows (-1 / 0 where the kind has none),
    // with their file names.
    std::int16_t figureIndex = -1, segmentIndex = 0, actionIndex = 0;
    std::string figureName, segmentName, actionName;
    // A document the window opened on its own, outside the choreography (a segment file).
    std::string documentPath;
    // Flags, show command, minimized x and y, maximized x and y, normal left, top, right, bottom.
    std::int32_t placement[10] = {};
    float currentFrame = 1.0f;
    // Pan x, pan y, scale, perspective distance, aspect, eye distance.
    float viewFloats[6] = {0, 0, 1, 0, 1, 0};
    float zooms[9] = {1, 1, 1, 1, 1, 1, 1, 1, 1};
    float userAngles[3] = {}, birdsEyeAngles[3] = {}, viewVector[3] = {};
    // 0x02: the window that was active, shown again on top.
    std::uint32_t options = 0;
};
constexpr std::uint32_t kSnapshotActiveWindow = 0x02;

struct SnapShot {
    std::string name;
    std::vector<SnapshotRecord> records;
};

// The program's snapshots, in the order they were added.
const std::vector<SnapShot>& SnapShotList();
// Appends a snapshot of every open view window; 0 when memory ran out (nothing added).
int AddSnapShot(const std::string& name);
void RemoveSnapShot(int index);
// Drops every snapshot (a new choreography).
void FreeSnapShotList();
// The snapshots an opened choreography brought, in place of the list.
void SetSnapShotList(std::vector<SnapShot> snapshots);
// The snapshot at a 0-based index, or null past the end.
const SnapShot* FindSnapShot(int index);
// Closes the view windows (the only Direction window stays unless the snapshot brings one)
// and opens the snapshot's windows where they stood. The documents of windows that go
// are offered for saving first; a Cancel there leaves every window as it was (0). A
// window that cannot be made again shows "Trouble Recalling SnapShot." and ends the
// recall (0). 1 when recalled.
int RecallSnapShot(const SnapShot& snapshot);
// Ctrl+1 ... Ctrl+9: recalls snapshot `index` (0-8); 0 when there is none.
int RecallSnapShotByKey(int index);
// Asks the frame to recall snapshot `index` once the current message is done (the recall
// closes the window that asked).
void PostSnapShotRecall(int index);
// The frame's message for a posted recall (wParam: the index).
constexpr UINT kRecallSnapshotMessage = WM_APP + 0x51;

// How a window kind comes back from a record: the new window, or null when it could not be made.
using SnapshotRestorer = ViewWindow* (*)(const SnapshotRecord& record);
void SetSnapshotRestorer(int kind, SnapshotRestorer restorer);
// Told before a recall closes the windows (begin true) and after it made the new ones (or
// gave up): a kind keeps the documents the snapshot needs open in between, and offers to
// save the others; false from `begin` (the user cancelled) ends the recall untouched.
using SnapshotRecallHook = bool (*)(const SnapShot& snapshot, bool begin);
void AddSnapshotRecallHook(SnapshotRecallHook hook);

// The window placement as the record keeps it, and back.
void PlacementToRecord(HWND window, SnapshotRecord* record);
void PlacementFromRecord(const SnapshotRecord& record, WINDOWPLACEMENT* placement);
// Where a restorer creates the record's window (the system's default place when the record
// has none), and the record's placement applied to the window once it exists.
struct CreationPlace {
    int x, y, width, height, show;
};
CreationPlace RecordCreationPlace(const SnapshotRecord& record);
void ApplyRecordPlacement(HWND window, const SnapshotRecord& record);
