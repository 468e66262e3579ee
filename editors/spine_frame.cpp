#include "editors/spine_frame.h"

#include <cstdio>

#include "foundation/util/file_io.h"
#include "foundation/util/load_scope.h"
#include "foundation/util/messages.h"
#include "foundation/util/save_scope.h"
#include "foundation/util/stored_line.h"
#include "model/channel/channel_eval.h"
#include "model/channel/channel_set.h"
#include "model/segment/segment.h"

namespace {

constexpr short kSpineFrameVersion = 1;

float SegmentModelSize(const SegmentMotion* motion) {
    return ModelSizeOf(motion->segment->boundsMin, motion->segment->boundsMax);
}

}  // namespace

bool SpineFramePath(const SegmentMotion* motion, const char* name, String* path) {
    return motion && motion->segment && MotionFramePath(motion->segment->name.c_str(), "Spine", name, path);
}

int WriteSpineFrame(const char* name, SegmentMotion* motion, float frame) {
    String path;
    if (!SpineFramePath(motion, name, &path)) return 0;
    ReplacingFile file;
    std::FILE* f = CreateMotionFile(&file, path, "SPIF", kSpineFrameVersion);
    if (!f) return 0;
    std::fprintf(f, "%g", double(SegmentModelSize(motion)));
    WriteNewline(f);
    for (const SpinePoint* p = motion->spinePoints; p; p = p->next) {
        ChannelSet* set = p->holder ? *p->holder : nullptr;
        // A set of another type is written as a point without keys, so later items keep
        // their places.
        if (!set || set->type != kChannelSetType) {
            std::fputs("0", f);
            WriteNewline(f);
            continue;
        }
        std::fprintf(f, "%d", int(set->type));
        WriteNewline(f);
        for (short c = 0; c < set->count; ++c) std::fprintf(f, "%g ", double(GetChannelValue(set, c, frame)));
        WriteNewline(f);
    }
    return CloseMotionFile(&file);
}

int WriteSpineFrame(const String& name, SegmentMotion* motion, float frame) {
    return WriteSpineFrame(name.Text(), motion, frame);
}

int ReadSpineFrame(const char* name, SegmentMotion* motion, float frame, Action* action) {
    // A frame that ran out of memory says so (the keys set before stay: the window's Undo
    // takes them back).
    LoadScope scope;
    String path;
    if (!SpineFramePath(motion, name, &path)) return 0;
    short version = 0;
    ReadingFile file(path);
    std::FILE* f = OpenMotionFile(&file, "SPIF", kSpineFrameVersion, &version);
    if (!f) return version > kSpineFrameVersion ? kFrameFileNewer : 0;
    char line[kMotionLineSize];
    float stored = 0;
    // The writer never stores a size below 1; anything not above 0 is a broken file.
    bool ok = ReadMotionLine(f, line) && std::sscanf(line, "%f", &stored) == 1 && stored > 0.0f;
    const float ratio = ok ? SegmentModelSize(motion) / stored : 1.0f;
    for (SpinePoint* p = motion->spinePoints; ok && p && ReadMotionLine(f, line); p = p->next) {
        short item = 0;
        if (std::sscanf(line, "%hd", &item) != 1 || item != kChannelSetType) continue;
        float v[kSpineChannelCount];
        if (!ReadMotionLine(f, line)) break;
        if (std::sscanf(line, "%f %f %f %f %f %f %f %f %f", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6],
                        &v[7], &v[8]) != kSpineChannelCount)
            continue;
        for (short c = 0; ok && c < kSpineChannelCount; ++c)
            ok = SetSpineKey(c, p, frame, c < 3 ? v[c] * ratio : v[c], motion, action) != 0;
    }
    // A last line that met the end of the file before its line end was cut there: the keys it
    // would give are no pose of the segment. Said, naming the file.
    if (ok && LastLineCut(f)) {
        if (!file.Refused() && !scope.Failed()) RefuseFile(path, FileFault::kCutShort);
        ok = false;
    }
    // (A read the system failed ended the points as the end would, and failed the read.)
    return ok && !scope.Failed() ? 1 : 0;
}

int ReadSpineFrame(const String& name, SegmentMotion* motion, float frame, Action* action) {
    return ReadSpineFrame(name.Text(), motion, frame, action);
}

int SaveSpineFrame(SegmentMotion* motion, float frame) {
    if (!motion || !motion->segment) return 0;
    // The name is made within the save: a request the pools refuse quietly (window commands arm
    // no recovery point: the name comes back empty or cut) fails it whole, its file takes no
    // name and Low Memory is said as it ends (save_scope.h).
    const SaveScope save;
    String path;
    if (!AskMotionFramePath(motion->segment->name.c_str(), "Spine", 228, ".spf", &path))
        return 1;
    BusyCursor busy;
    const int written = WriteSpineFrame(path.FileNamePart(), motion, frame);
    if (written) save.Done();
    return written;
}
