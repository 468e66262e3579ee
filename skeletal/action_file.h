// Action files: ".act" ("ACTI" 3, written and read; versions 1 and 2 read), and the older
// skeletal ".ske" ("ACTI" 1-6) and morph ".mor" ("MORP" 1-6) files, read only.
#pragma once

#include <utility>
#include <vector>

#include "foundation/util/text_string.h"

class Segment;
struct Action;

// Writes <path>.act (path comes without extension) for the segment trees of rootSegments.
// 1 when written; 0 without segments or when the file or its folder cannot be made. A file
// that was written but could not take its name (read-only, held open by another program, a
// move the system refused) is named in a message of its own, with why and whether every
// file is as it was or where an older file is kept (ActionSaveFailuresTold).
// Its header's fourth count is 1 with copiesInKeysFolder (the figure attaches figures, whose
// copies' keys the save writes to the action's keys folder), else the format's 0.
// The blocks of `cutTree` (a cut waiting in the paste buffer whose keys are the action's:
// CutTreeKeyedIn) follow those of the figure's trees.
int WriteActionFile(const String& path, Segment* rootSegments, Action* action, bool copiesInKeysFolder = false,
                    Segment* cutTree = nullptr);
// The keys file <path>.act of an attached figure's copy (AttachedActionFiles): as
// WriteActionFile, but its stored paths are relative to its own folder, as a reading of it
// takes them, and its segments' muscle and spine files go in the copy's own folder, <path>\muscle
// and <path>\spine, named for the action: beside the segment, where they used to go, another
// figure attaching the same figure file keeps its own under an action of the same name. The
// loaded record `record` (the copy's, ActionKeysRecordOf) is told what the file now names.
int WriteAttachedKeysFile(const String& path, Segment* rootSegments, Action* action, const String& record);

// The muscle and spine files one save of an action names, for as long as this stands (the
// outermost one counts): a segment whose file would have a name another segment's file of
// the save has (an attached figure's model in the folder of the figure's own, two models of
// one name in one folder) gets a name of its own, <action name>-<segment name>, then with a
// number. WriteActionFile opens one when none stands.
class ActionSaveMotionNames {
public:
    ActionSaveMotionNames();
    ~ActionSaveMotionNames();
    ActionSaveMotionNames(const ActionSaveMotionNames&) = delete;
    ActionSaveMotionNames& operator=(const ActionSaveMotionNames&) = delete;

private:
    bool outermost_;
};

// Says that the action was not saved as `file` (its .act), followed by `why` (which file could
// not take its name and why), and counts it for ActionSaveFailuresTold.
void TellActionNotSavedAs(const String& file, const String& why);

// Says that memory ran out during an action's save ("Low Memory"), and counts it for
// ActionSaveFailuresTold.
void TellActionSaveLowMemory();

// Whether an action save failed while this stands with a message of its own saying which
// file and why, or that memory ran out: the caller then shows no second, vaguer one.
class ActionSaveFailuresTold {
public:
    ActionSaveFailuresTold();
    bool Any() const;

private:
    unsigned long before_;
};

// Reads an action file into the segments. 1 on success (also when the path was loaded
// before: the segments then share its sets and the file is not opened); 0 when the file
// cannot be opened, is not an action file, is too new (message 204) or its header is
// incomplete; nothing is changed then. With recordAs the keys are loaded as that file's (an
// attached figure's copy read from where an older version wrote its keys is kept under its own
// keys file, which a save writes and other figures' actions never read), and the muscle and
// spine files in that file's folder are the action's own (never asked about on a share).
// The record notes whether the header says the action keeps its copies' keys in its keys
// folder, as a file this version writes for a figure that attaches figures says
// (ActionLink::olderCopies).
int ReadActionFile(const String& path, Segment* rootSegments, Action* action,
                   const String& recordAs = String());
int ReadLegacySkeletalAction(const String& path, Segment* rootSegments, Action* action);
int ReadMorphFile(const String& path, Segment* rootSegments, Action* action);
// The muscle (kind 0) or spine (kind 1) file an action named actionName keeps for `segment`
// of the trees of rootSegments: <segment folder>/muscle|spine/<action name>.mus|.spi; where a
// segment before it (pre-order) in the same folder has such keys, that name is the earlier
// one's and this segment's file also names the segment, <action name>-<segment name>, with a
// number after it where the file system takes that as an earlier segment's file (leg.seg and
// leg.obj; LEG.obj too on Windows).
String ActionMotionFileName(Segment* rootSegments, const Segment* segment, const String& actionName, int kind);

// Muscle and spine files of a segment, handled by the muscle and spine editors once they
// install these. Without them every block names none ("nomuscle", "nospine") and reading
// passes over the lines.
struct MotionFileHooks {
    // True when the segment has muscle entries (kind 0) or spine keys (kind 1).
    bool (*has)(Segment* segment, int kind);
    // Writes the segment's file of that kind at path through a ReplacingFile (so the
    // action's save puts it in place together with the action file); 1 or 0.
    int (*write)(Segment* segment, int kind, const String& path, Action* action);
    // Gives the segment its keys of that kind under the action: those already loaded for a
    // segment of its name, else the file at the resolved path (an empty path: none); 1 or 0.
    int (*read)(Segment* segment, int kind, const String& path, Action* action);
    // The last frame of the segment's muscle and spine keys; 0 when it has none.
    int (*lastFrame)(Segment* segment);
    // Lets go of the segment's muscle and spine data (the loaded keys stay shared).
    void (*forget)(Segment* segment);
    // The muscle and spine keys loaded under `record` (an action's file, or a copy's keys file)
    // for segments of the first names of `renames` are those of the second names from now on,
    // all at once (one's new name may be another's old one); true when any were. Null: none.
    bool (*rename)(const String& record, const std::vector<std::pair<String, String>>& renames);
    // True when the segment's muscle or spine keys it holds are the action's. Null: none are.
    bool (*of)(const Segment* segment, const Action* action) = nullptr;
};
// The hooks installed, or null.
const MotionFileHooks* GetMotionFileHooks();
// Installs hooks (null removes them).
void SetMotionFileHooks(const MotionFileHooks* hooks);
