/*
 * Copies a window's zooms and angles into the caller's snapshot record.
 */
#include "modelling/win32/view_snapshot.h"

void SaveViewZoomsAndAngles(const EditWindow& window, SnapshotRecord* record) {
    for (int i = 0; i < kViewPointCount; ++i) record->zooms[i] = window.ViewScaleOf(i);
    // Must follow the loop, which would otherwise overwrite the live scale.
    record->zooms[window.View().viewNumber] = window.View().scale;
    const Vec3& angles = window.TurnAngles();
    const Vec3& saved = window.SavedTurnAngles();
    for (int i = 0; i < 3; ++i) {
        record->userAngles[i] = angles[i];
        record->birdsEyeAngles[i] = saved[i];
    }
}
