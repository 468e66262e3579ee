// Shared pieces of the muscle and spine data: the motion record hung on a segment, pool
// records, name matching, the model size and the header line of their text files.
#pragma once

#include <cstdint>
#include <cstdio>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

#include "foundation/util/file_io.h"
#include "foundation/util/memory_pool.h"
#include "foundation/util/reading_file.h"
#include "foundation/util/text_string.h"
#include "foundation/util/user_seam.h"

class Segment;
struct Action;
struct ChannelSet;
struct ControlPoint;
struct MuscleLink;
struct SpinePoint;
struct SpineSegmentEntry;
struct SplineNode;

// The muscle and spine data of one segment inside an action: the muscle links into the
// registry, the spine spline with its chain of spine points, and the spine cache entry the
// points are bound to. The links and points are owned here; the keys belong to the
// registry and the cache.
struct SegmentMotion {
    SegmentMotion() = default;
    explicit SegmentMotion(Segment* s) : segment(s) {}
    ~SegmentMotion();
    SegmentMotion(const SegmentMotion&) = delete;
    SegmentMotion& operator=(const SegmentMotion&) = delete;

    Segment* segment = nullptr;
    MuscleLink* muscleLinks = nullptr;
    SplineNode* spineSpline = nullptr;        // node of the rest spline list, or null
    SpinePoint* spinePoints = nullptr;        // chain in spline order
    SpineSegmentEntry* spineEntry = nullptr;  // cache entry the points are bound to (one user)
    Action* readAction = nullptr;             // the action the spine was last read for
    bool deformed = false;                    // set when the spine bent the posed model
    unsigned bends = 0;                       // times the posed model was made again from the model
};

// Message shown for a file written by a newer program.
constexpr int kNewerSoftwareMessage = 204;
// Message shown for a typed frame name that would leave its folder.
constexpr int kFrameNameRefusedMessage = 882;
// Longest line the readers take.
constexpr int kMotionLineSize = 256;

template <typename T>
T* NewMotionRecord() {
    void* mem = PoolAlloc(sizeof(T));
    return mem ? new (mem) T() : nullptr;
}

template <typename T>
void DeleteMotionRecord(T* record) {
    if (!record) return;
    record->~T();
    PoolFree(record);
}

// The record the segment's muscle and spine keys under the action are registered by
// (ActionKeysRecordOf: an attached figure's copy's keys file, else the action's own file).
// False for no action, and when memory ran out naming it.
bool MotionKeysRecord(const Segment* segment, const Action* action, String* record);

// A segment given muscle or spine keys of an action plays the action, as one whose keys the
// action's file gave it does (AttachLoadedAction): a change of its figure (a rename that moves
// its keys) reaches the action, however long ago the keys were made. A segment that plays
// another action already keeps it.
void PlayAction(Segment* segment, Action* action);
// File-name part of a segment path (after the last backslash, slash or colon).
String SegmentFilePart(const char* path);
// Two segment names name the same segment when their file-name parts are equal ignoring
// case. ("arm" and "forearm" are different segments.)
bool SameSegmentName(const char* a, const char* b);
// Renames the segments of the keys held for an action record: every per-segment entry
// (`segments`, each with its `segmentName`) of each action entry from `first` (a list by
// `next`) that `isRecord(entry)` takes, whose name a rename's first names, takes its second.
// The entries are found by the names as they were, then renamed at once, so a rename's new
// name is never taken for another's old one. False where no entry was renamed, and where
// memory ran out for a name (then nothing is renamed).
template <class ActionEntry, class IsRecord>
bool RenameSegmentsOfKeys(ActionEntry* first, IsRecord&& isRecord,
                          const std::vector<std::pair<String, String>>& renames) {
    using SegmentEntry = std::remove_pointer_t<decltype(first->segments)>;
    std::vector<std::pair<SegmentEntry*, String>> found;
    for (ActionEntry* a = first; a; a = a->next) {
        if (!isRecord(*a)) continue;
        for (SegmentEntry* e = a->segments; e; e = e->next)
            for (const auto& [from, to] : renames)
                if (SameSegmentName(e->segmentName.Text(), from.Text())) {
                    String name(to);
                    if (name.Length() != to.Length()) return false;
                    found.emplace_back(e, std::move(name));
                    break;
                }
    }
    for (auto& [entry, name] : found) std::swap(entry->segmentName, name);
    return !found.empty();
}
// Distance between the box corners, at least 1.
float ModelSizeOf(const float boxMin[3], const float boxMax[3]);
// The largest whole frame holding a key over all channels of a set; 0 for no keys.
int LastKeyFrameOfSet(const ChannelSet* set);

// Negates the value of every key of channel c and recomputes its tangents (older files
// kept some axes the other way).
void NegateChannelKeys(ChannelSet* set, short c);

// Header line "MAGC v a b c d e": 1 when it scans to 7 fields and starts with the four
// letters of magic; *version and *format (the third field) are set. 0 otherwise.
int ScanMotionHeader(const char* line, const char* magic, short* version, short* format);
// Reads one line; false at the end of the file.
bool ReadMotionLine(std::FILE* f, char* line);

// The muscle and spine files and frames begin with a line "<magic> <version> 0 1 0 0 0".
// Makes the file's folder, opens *file on path (written beside it until CloseMotionFile) and
// writes that line: the file's stream, or null when the folder or the file cannot be made.
std::FILE* CreateMotionFile(ReplacingFile* file, const String& path, const char* magic, short version);
// Reads that line of a file opened for reading (*file, which closes it on every way out): the
// file at its next line with *version set, or null (the file closed) for a missing file,
// another first line, or a version above `newest` (message 204 shown then, and *version holds
// it). An open or a read the system failed, at any line, refuses the file, saying so, and
// fails the read (ReadingFile). With `document` (the path of an action's muscle or spine file,
// which the action's save writes again) a file that stands there and begins otherwise, or a
// newer version's, is refused as such, naming it (RefuseFile): never taken for a segment
// without keys for that save to write over.
std::FILE* OpenMotionFile(ReadingFile* file, const char* magic, short newest, short* version,
                          const String* document = nullptr);
// The rest of an action's muscle or spine file `document` did not read (what it read after
// its header came short, not for memory): refused, said, naming it (RefuseFile).
void RefuseCutMotionFile(ReadingFile* file, const String& document);
// Closes a file written and puts it in place: 1 when every write, the close and the move
// went well; else 0, and the older file at path is as it was.
int CloseMotionFile(ReplacingFile* file);

// <folder of the segment>\<folder>\<name>; false for an empty name or one that would leave
// the folder (a path separator, a drive colon or "..").
bool MotionFramePath(const char* segmentName, const char* folder, const char* name, String* path);
// Asks for a frame name (prompt promptId), cuts it at its last dot, adds extension and
// asks before overwriting (message 27). False when cancelled or the name is not usable
// (message 882).
bool AskMotionFramePath(const char* segmentName, const char* folder, int promptId, const char* extension,
                        String* path);

// Busy cursor while it lives: the seam's one scope for busy spells.
using BusyCursor = BusyScope;
