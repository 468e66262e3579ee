#include "editors/muscle_frame.h"

#include <cstdio>

#include "foundation/util/file_io.h"
#include "foundation/util/stored_line.h"
#include "foundation/util/load_scope.h"
#include "foundation/util/messages.h"
#include "foundation/util/save_scope.h"
#include "model/channel/channel_eval.h"
#include "model/channel/channel_set.h"
#include "model/segment/segment.h"
#include "model/spline/control_point.h"
#include "model/spline/spline_list.h"

namespace {

constexpr short kMuscleFrameVersion = 2;

void WriteZeroLine(std::FILE* f, long number) {
    std::fprintf(f, "%d %ld 0 0 0", 3, number);
    WriteNewline(f);
}

const MusclePair* FindPair(const MusclePair* pairs, std::int32_t number) {
    for (const MusclePair* p = pairs; p; p = p->next)
        if (p->point && p->point->number == std::uint32_t(number)) return p;
    return nullptr;
}

bool ChannelHasKeys(const ChannelSet* set, short i) {
    return set && set->channels && set->channels[i].first;
}

// One version-2 line; false fails the read.
bool ReadFrameLine(const char* line, SegmentMotion* motion, float frame, Action* action) {
    short kind = 0;
    long number = 0;
    if (std::sscanf(line, "%hd %ld", &kind, &number) != 2) return false;
    ControlPoint* cp = FindCpByNumber(motion->segment->workingSplines, std::uint32_t(number));
    if (!cp || !(cp->flags & CP_SELECTED)) return true;
    // The point's own entry decides what is neutral (another point's keys say nothing).
    const MuscleEntry* ref = FindMuscleEntry(motion, std::int32_t(cp->number));
    if (kind == MUSCLE_BIAS_ONLY) {
        // Every entry has its bias set: a point that also moves (kind 3) keeps its tangents
        // too, as its frame line of kind 2 recorded them.
        float v[6];
        if (std::sscanf(line, "%hd %ld %f %f %f %f %f %f", &kind, &number, &v[0], &v[1], &v[2], &v[3], &v[4],
                        &v[5]) != 8)
            return false;
        for (short i = 0; i < 6; ++i) {
            const bool magnitude = (i == 2 || i == 5);
            const bool neutral = magnitude ? v[i] == 100.0f : v[i] == 0.0f;
            if (neutral && (!ref || !ChannelHasKeys(ref->bias, i))) continue;
            if (!SetBiasKey(motion, i, cp, magnitude ? v[i] * 100.0f : v[i], frame, magnitude ? 100.0f : 0.0f,
                            action))
                return false;
        }
    } else if (kind == MUSCLE_BIAS_TRANSLATE) {
        if (ref && ref->kind != MUSCLE_BIAS_TRANSLATE) return true;
        float v[3];
        if (std::sscanf(line, "%hd %ld %f %f %f", &kind, &number, &v[0], &v[1], &v[2]) != 5) return false;
        for (short i = 0; i < 3; ++i) {
            if (v[i] == 0.0f && (!ref || !ChannelHasKeys(ref->translate, i))) continue;
            if (!SetTranslateKey(motion, i, cp, v[i], frame, 0.0f, action)) return false;
        }
    }
    return true;
}

bool ReadVersion1Line(const char* line, SegmentMotion* motion, float frame, Action* action) {
    short kind = 0, channel = 0;
    long number = 0;
    float value = 0;
    if (std::sscanf(line, "%hd %hd %ld %f", &kind, &channel, &number, &value) != 4) return false;
    SplineNode** model = motion->segment->ModelSplines();
    ControlPoint* cp = model ? FindCpByNumber(*model, std::uint32_t(number)) : nullptr;
    if (!cp) return false;
    if (kind == MUSCLE_BIAS_ONLY) {
        const bool magnitude = (channel == 2 || channel == 5);
        return SetBiasKey(motion, channel, cp, magnitude ? value * 100.0f : value, frame,
                          magnitude ? 100.0f : 0.0f, action) != 0;
    }
    if (kind == MUSCLE_BIAS_TRANSLATE)
        return SetTranslateKey(motion, channel, cp, value, frame, 0.0f, action) != 0;
    return true;
}

}  // namespace

bool MuscleFramePath(const SegmentMotion* motion, const char* name, String* path) {
    return motion && motion->segment && MotionFramePath(motion->segment->name.c_str(), "Muscle", name, path);
}

int WriteMuscleFrameFile(const char* name, SegmentMotion* motion, const MusclePair* pairs, float frame) {
    String path;
    if (!MuscleFramePath(motion, name, &path)) return 0;
    ReplacingFile file;
    std::FILE* f = CreateMotionFile(&file, path, "MUSF", kMuscleFrameVersion);
    if (!f) return 0;
    std::fputs("0", f);
    WriteNewline(f);
    if (!motion->muscleLinks) {
        for (const MusclePair* p = pairs; p; p = p->next)
            if (p->point) WriteZeroLine(f, long(p->point->number));
    } else {
        for (const MuscleEntry* e = motion->muscleLinks->keys->entries; e; e = e->next) {
            const MusclePair* pair = FindPair(pairs, e->number);
            if (!pair) {
                WriteZeroLine(f, long(e->number));
                continue;
            }
            if (e->kind == MUSCLE_BIAS_TRANSLATE && e->translate && e->translate->type == kChannelSetType) {
                std::fprintf(f, "%d %ld %g %g %g", 3, long(AttachChainHead(pair->point)->number),
                             double(GetChannelValue(e->translate, 0, frame)),
                             double(GetChannelValue(e->translate, 1, frame)),
                             double(GetChannelValue(e->translate, 2, frame)));
                WriteNewline(f);
            }
            if (e->bias && e->bias->type == kChannelSetType && pair->settings) {
                const ControlPoint* s = pair->settings;
                std::fprintf(f, "%d %ld %g %g %g %g %g %g", 2, long(pair->point->number), double(s->alphaIn),
                             double(s->gammaIn), double(s->magnitudeIn), double(s->alphaOut),
                             double(s->gammaOut), double(s->magnitudeOut));
                WriteNewline(f);
            }
        }
    }
    return CloseMotionFile(&file);
}

int WriteMuscleFrameFile(const String& name, SegmentMotion* motion, const MusclePair* pairs, float frame) {
    return WriteMuscleFrameFile(name.Text(), motion, pairs, frame);
}

int ReadMuscleFrameFile(const char* name, SegmentMotion* motion, float frame, Action* action) {
    // A frame that ran out of memory says so (the keys set before stay: the window's Undo
    // takes them back).
    LoadScope scope;
    BusyCursor busy;
    String path;
    if (!MuscleFramePath(motion, name, &path)) return 0;
    short version = 0;
    ReadingFile file(path);
    std::FILE* f = OpenMotionFile(&file, "MUSF", kMuscleFrameVersion, &version);
    if (!f) return version > kMuscleFrameVersion ? kFrameFileNewer : 0;
    char line[kMotionLineSize];
    long ignored = 0;
    bool ok = ReadMotionLine(f, line) && std::sscanf(line, "%ld", &ignored) == 1;
    // Its lines up to the end of the file, or to what an editor leaves after them (blank
    // lines, blanks, a Ctrl-Z); a last line cut there is no frame's.
    RecordsEnd end = RecordsEnd::kMore;
    while (ok && (end = EndOfRecords(f, LastLine::kCouldBeCut)) == RecordsEnd::kMore && ReadMotionLine(f, line))
        ok = (version == 1) ? ReadVersion1Line(line, motion, frame, action)
                            : ReadFrameLine(line, motion, frame, action);
    if (end == RecordsEnd::kCutShort) {
        // Said, naming it: a frame cut short is no pose of the segment.
        if (!file.Refused() && !scope.Failed()) RefuseFile(path, FileFault::kCutShort);
        ok = false;
    }
    // (A read the system failed ended the loop as the end would, and failed the read.)
    return ok && !scope.Failed() ? 1 : 0;
}

int ReadMuscleFrameFile(const String& name, SegmentMotion* motion, float frame, Action* action) {
    return ReadMuscleFrameFile(name.Text(), motion, frame, action);
}

int SaveMuscleFrame(SegmentMotion* motion, const MusclePair* pairs, float frame) {
    if (!motion || !motion->segment) return 0;
    // The name is made within the save: a request the pools refuse quietly (window commands arm
    // no recovery point: the name comes back empty or cut) fails it whole, its file takes no
    // name and Low Memory is said as it ends (save_scope.h).
    const SaveScope save;
    String path;
    if (!AskMotionFramePath(motion->segment->name.c_str(), "Muscle", 101, ".muf", &path))
        return 1;
    BusyCursor busy;
    const int written = WriteMuscleFrameFile(path.FileNamePart(), motion, pairs, frame);
    if (written) save.Done();
    return written;
}
