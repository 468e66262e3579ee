/*
 * Keeps one motion record per segment, in a map keyed by the segment's address, and hands action
 * files a table of functions that query, write, read and rename the muscle and spine data in those
 * records. SegmentMotionOf is the one place a record is made; of the table's functions only
 * reading asks for that, so the others leave segments without motion as they were. In that table
 * kind 0 means muscle and any other kind spine. Action files reach the table only after
 * InstallMotionFileHooks has run.
 */
#include "editors/motion_files.h"

#include <map>
#include <memory>

#include "editors/muscle_file.h"
#include "editors/muscle_keys.h"
#include "editors/spine.h"
#include "editors/spine_file.h"
#include "model/segment/segment.h"
#include "model/spline/control_point.h"
#include "model/spline/spline_list.h"
#include "skeletal/action.h"
#include "skeletal/action_file.h"

namespace {

// Never destroyed: segments may still go (and drop their records here) while the program
// ends.
std::map<Segment*, std::unique_ptr<SegmentMotion>>& Records() {
    static auto* records = new std::map<Segment*, std::unique_ptr<SegmentMotion>>;
    return *records;
}

bool HasMotion(Segment* segment, int kind) {
    SegmentMotion* m = SegmentMotionOf(segment, false);
    if (!m) return false;
    // Links alone are not motion: the registry entry behind them must hold keys, just as spine
    // points count below only when they have keys.
    if (kind == 0) return m->muscleLinks && m->muscleLinks->keys->entries;
    return SpineHasKeys(m->spinePoints) != 0;
}

int WriteMotion(Segment* segment, int kind, const String& path, Action* action) {
    SegmentMotion* m = SegmentMotionOf(segment, false);
    if (!m) return 0;
    if (kind == 0)
        return m->muscleLinks
                   ? WriteMuscleFile(path, m->muscleLinks->keys->entries, action ? action->length : 0,
                                     segment->boundsMin, segment->boundsMax)
                   : 0;
    // The spine file is given its spline as the number of the spline's first control point, or 0
    // where there is no spline or it is empty.
    const std::int32_t first =
        (m->spineSpline && m->spineSpline->first) ? std::int32_t(m->spineSpline->first->number) : 0;
    return WriteSpineFile(path, first, m->spinePoints, action ? action->length : 0, segment->boundsMin,
                          segment->boundsMax);
}

int ReadMotion(Segment* segment, int kind, const String& path, Action* action) {
    SegmentMotion* m = SegmentMotionOf(segment, true);
    if (!m) return 0;
    return kind == 0 ? ReadMuscleFile(path, m, action) : ReadSpineFile(path, m, action);
}

int LastMotionFrame(Segment* segment) {
    const SegmentMotion* m = SegmentMotionOf(segment, false);
    if (!m) return 0;
    const int muscle = GetMuscleKeysLastFrame(m), spine = GetSpineKeysLastFrame(m);
    return muscle > spine ? muscle : spine;
}

bool RenameMotion(const String& record, const std::vector<std::pair<String, String>>& renames) {
    // Both renames run before the results are joined: with the calls written inside the ||, a
    // muscle rename that succeeded would skip the spine keys.
    const bool muscle = RenameMuscleSegmentKeys(record, renames);
    const bool spine = RenameSpineSegmentEntries(record, renames);
    return muscle || spine;
}

bool MotionOfAction(const Segment* segment, const Action* action) {
    const SegmentMotion* m = SegmentMotionOf(const_cast<Segment*>(segment), false);
    if (!m || !action) return false;
    for (const MuscleLink* l = m->muscleLinks; l; l = l->next)
        if (l->action == action) return true;
    return m->spinePoints && m->readAction == action;
}

const MotionFileHooks kHooks = {HasMotion,           WriteMotion, ReadMotion, LastMotionFrame, ForgetSegmentMotion,
                                RenameMotion,        MotionOfAction};

}  // namespace

// The pointer stays good while other records come and go, since the map holds each record by
// pointer, and dangles once this segment is forgotten.
SegmentMotion* SegmentMotionOf(Segment* segment, bool create) {
    if (!segment) return nullptr;
    auto& records = Records();
    auto it = records.find(segment);
    if (it != records.end()) return it->second.get();
    if (!create) return nullptr;
    auto record = std::make_unique<SegmentMotion>(segment);
    SegmentMotion* m = record.get();
    // A record is keyed by the segment's address: it goes with the segment, wherever the
    // segment goes (a scene closed or replaced, a figure removed, a window's copy let go),
    // so that no segment made later at that address takes it over.
    SetSegmentRecordsRelease(ForgetSegmentMotion);
    records.emplace(segment, std::move(record));
    return m;
}

void ForgetSegmentMotion(Segment* segment) {
    Records().erase(segment);
}
void ForgetAllSegmentMotion() {
    Records().clear();
}

void InstallMotionFileHooks() {
    SetMotionFileHooks(&kHooks);
}
