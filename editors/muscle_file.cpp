#include "editors/muscle_file.h"

#include <cstdio>

#include "foundation/util/file_io.h"
#include "foundation/util/stored_line.h"
#include "foundation/util/file_stamps.h"
#include "foundation/util/load_scope.h"
#include "foundation/util/messages.h"
#include "model/channel/channel_record.h"
#include "model/channel/channel_set.h"
#include "model/segment/segment.h"

namespace {

constexpr short kMuscleFileVersion = 3;

void WriteSetItem(std::FILE* f, const ChannelSet* set) {
    if (set && set->type == kChannelSetType) {
        std::fprintf(f, "%hd", short(set->type));
        WriteNewline(f);
        WriteChannelSet(f, set);
    } else {
        std::fputs("0", f);
        WriteNewline(f);
    }
}

// Reads one "%hd" item and, for 2, the set that follows. False on a bad item or set, or a
// set of more channels than its kind has defaults for.
bool ReadSetItem(std::FILE* f, char* line, ChannelSet** slot, const float* defaults, int channels, bool negateZ) {
    short type = 0;
    if (!ReadMotionLine(f, line) || std::sscanf(line, "%hd", &type) != 1) return false;
    if (type != kChannelSetType) return true;
    ChannelSet* set = nullptr;
    if (!ReadChannelSet(f, &set, nullptr, nullptr, ChannelPoolAlloc) || set->count > channels) {
        FreeChannelSet(&set, ChannelPoolFree);
        return false;
    }
    set->type = kChannelSetType;
    set->defaults = defaults;
    *slot = set;
    // Older files kept Z pointing the other way.
    if (negateZ) NegateChannelKeys(set, 2);
    return true;
}

bool ReadEntries(std::FILE* f, short version, MuscleSegmentKeys* keys) {
    char line[kMotionLineSize];
    long ignoredLong = 0;
    short ignoredShort = 0, count = 0;
    float ignoredFloat = 0;
    if (!ReadMotionLine(f, line) || std::sscanf(line, "%ld", &ignoredLong) != 1) return false;
    if (!ReadMotionLine(f, line) || std::sscanf(line, "%hd", &ignoredShort) != 1) return false;
    if (!ReadMotionLine(f, line) || std::sscanf(line, "%f", &ignoredFloat) != 1) return false;
    if (!ReadMotionLine(f, line) || std::sscanf(line, "%hd", &count) != 1 || count < 0) return false;
    MuscleEntry** tail = &keys->entries;
    for (short i = 0; i < count; ++i) {
        short kind = 0;
        long number = 0;
        if (!ReadMotionLine(f, line) || std::sscanf(line, "%hd", &kind) != 1) return false;
        if (kind != MUSCLE_BIAS_ONLY && kind != MUSCLE_BIAS_TRANSLATE) return false;
        if (!ReadMotionLine(f, line) || std::sscanf(line, "%ld", &number) != 1) return false;
        MuscleEntry* e = NewMotionRecord<MuscleEntry>();
        if (!e) return false;
        e->kind = std::uint8_t(kind);
        e->number = std::int32_t(number);
        *tail = e;
        tail = &e->next;
        if (!ReadSetItem(f, line, &e->bias, GetBiasDefaults(), kBiasChannelCount, false)) return false;
        if (kind == MUSCLE_BIAS_TRANSLATE &&
            !ReadSetItem(f, line, &e->translate, GetMuscleDefaults(), kTranslateChannelCount, version < 3))
            return false;
    }
    return true;
}

}  // namespace

int ReadMuscleFile(const String& path, SegmentMotion* motion, Action* action) {
    if (!motion || !motion->segment) return 0;
    LoadScope scope;
    if (ShareMuscleKeys(motion, action)) return 1;
    if (path.IsEmpty()) return 0;  // only the keys already loaded were asked for
    short version = 0;
    KeepFileStamp(path);
    ReadingFile file(path);
    std::FILE* f = OpenMotionFile(&file, "MUSC", kMuscleFileVersion, &version, &path);
    if (!f) return 0;
    // Read aside: the registry sees the keys only once the whole file has read.
    MuscleSegmentKeys* keys = NewMotionRecord<MuscleSegmentKeys>();
    if (!keys) return 0;
    keys->segmentName = motion->segment->name.c_str();
    // An entry or a key that could not be had would be lost from the keys saved next; entries
    // that do not read are a file cut short, said (and the next save asks).
    // After the entries it counts, its last line, a number, without its line end was cut there
    // (EndOfCountedRecords).
    const bool read =
        ReadEntries(f, version, keys) && EndOfCountedRecords(f, LastLine::kCouldBeCut) == RecordsEnd::kEnd;
    if (!read) RefuseCutMotionFile(&file, path);
    if (!read || scope.Failed() || !AdoptMuscleKeys(motion, action, keys)) {
        FreeMuscleChannels(&keys->entries);
        DeleteMotionRecord(keys);
        return 0;
    }
    return 1;
}

int WriteMuscleFile(const String& path, const MuscleEntry* entries, std::int16_t actionValue,
                    const float boxMin[3], const float boxMax[3]) {
    if (!ApproveReplacing(path)) return 0;
    ReplacingFile file;
    std::FILE* f = CreateMotionFile(&file, path, "MUSC", kMuscleFileVersion);
    if (!f) return 0;
    short count = 0;
    for (const MuscleEntry* e = entries; e; e = e->next) ++count;
    std::fputs("0", f);
    WriteNewline(f);
    std::fprintf(f, "%hd", actionValue);
    WriteNewline(f);
    std::fprintf(f, "%f", double(ModelSizeOf(boxMin, boxMax)));
    WriteNewline(f);
    std::fprintf(f, "%hd", count);
    WriteNewline(f);
    for (const MuscleEntry* e = entries; e; e = e->next) {
        std::fprintf(f, "%hd", short(e->kind));
        WriteNewline(f);
        std::fprintf(f, "%ld", long(e->number));
        WriteNewline(f);
        if (e->kind == MUSCLE_BIAS_ONLY || e->kind == MUSCLE_BIAS_TRANSLATE) WriteSetItem(f, e->bias);
        if (e->kind == MUSCLE_BIAS_TRANSLATE) WriteSetItem(f, e->translate);
    }
    return CloseMotionFile(&file);
}
