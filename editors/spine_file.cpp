#include "editors/spine_file.h"

#include <cstdio>

#include "foundation/util/file_io.h"
#include "foundation/util/stored_line.h"
#include "foundation/util/file_stamps.h"
#include "foundation/util/load_scope.h"
#include "foundation/util/messages.h"
#include "model/channel/channel_record.h"
#include "model/channel/channel_set.h"
#include "model/segment/segment.h"
#include "model/spline/control_point.h"
#include "skeletal/action.h"

namespace {

constexpr short kSpineFileVersion = 2;

// Version 1 kept Z the other way and its rotations in another order.
void ConvertVersion1(ChannelSet* set) {
    NegateChannelKeys(set, 2);
    Channel* ch = set->channels;
    const Channel oldX = ch[6], oldY = ch[7], oldZ = ch[8];
    ch[6] = oldZ;
    ch[7] = oldX;
    ch[8] = oldY;
    for (int c = 6; c < 9; ++c) ch[c].cursor = nullptr;
    NegateChannelKeys(set, 8);
}

bool ReadNodes(std::FILE* f, short version, SpineSegmentEntry* entry) {
    char line[kMotionLineSize];
    SpineChannelNode** tail = &entry->nodes;
    // The nodes end where the file does, where an editor's end begins (blank lines, blanks, a
    // Ctrl-Z) or at a line that is no node's, not read; a last line cut makes the file no
    // whole spine file (EndOfRecords).
    for (int guard = 0; guard < 1000000; ++guard) {
        const RecordsEnd end = EndOfRecords(f, LastLine::kCouldBeCut);
        if (end != RecordsEnd::kMore) return end == RecordsEnd::kEnd;
        short item = 0;
        if (!ReadMotionLine(f, line)) return false;
        if (std::sscanf(line, "%hd", &item) != 1) return true;
        SpineChannelNode* node = NewMotionRecord<SpineChannelNode>();
        if (!node) return false;
        *tail = node;
        tail = &node->next;
        if (item != kChannelSetType) continue;
        // A record that cannot be read, or that is not a spine point's nine channels (the
        // spine defaults and every spine frame have nine), leaves its point without keys.
        if (!ReadChannelSet(f, &node->set, nullptr, nullptr, ChannelPoolAlloc) ||
            node->set->count != kSpineChannelCount) {
            FreeChannelSet(&node->set, ChannelPoolFree);
            continue;
        }
        node->set->type = kChannelSetType;
        node->set->defaults = GetSpineDefaults();
        if (version < 2) ConvertVersion1(node->set);
    }
    return true;
}

void WriteNewlineText(std::FILE* f, const char* text) {
    std::fputs(text, f);
    WriteNewline(f);
}

}  // namespace

int ReadSpineFile(const String& path, SegmentMotion* motion, Action* action) {
    if (!motion || !motion->segment || !motion->segment->ModelSplines() || !*motion->segment->ModelSplines())
        return 0;
    LoadScope scope;
    motion->readAction = action;
    String record;
    if (!MotionKeysRecord(motion->segment, action, &record)) return 0;
    if (SpineSegmentEntry* e =
            FindSpineSegmentEntry(FindSpineActionEntry(record), motion->segment->name.c_str()))
        return BindSpineEntry(motion, e);
    if (path.IsEmpty()) return 0;  // only the keys already loaded were asked for
    short version = 0;
    KeepFileStamp(path);
    ReadingFile file(path);
    std::FILE* f = OpenMotionFile(&file, "SPIN", kSpineFileVersion, &version, &path);
    if (!f) return 0;
    char line[kMotionLineSize];
    short length = 0;
    long ignored = 0, first = 0;
    float size = 0;
    bool ok = ReadMotionLine(f, line) && std::sscanf(line, "%ld", &ignored) == 1;
    ok = ok && ReadMotionLine(f, line) && std::sscanf(line, "%hd", &length) == 1;
    ok = ok && ReadMotionLine(f, line) && std::sscanf(line, "%f", &size) == 1;
    ok = ok && ReadMotionLine(f, line) && std::sscanf(line, "%ld", &first) == 1;
    // Read aside: the cache sees the entry only once the file read and the spine bound.
    SpineSegmentEntry* entry = ok ? NewMotionRecord<SpineSegmentEntry>() : nullptr;
    if (entry) {
        entry->segmentName = motion->segment->name.c_str();
        entry->firstPointNumber = std::int32_t(first);
        ok = ReadNodes(f, version, entry);
    }
    // Lines that do not read are a file cut short, said (and the next save asks). (A read the
    // system failed ended the nodes as the end would, and failed the read.)
    if (!ok && !scope.Failed()) RefuseCutMotionFile(&file, path);
    file.Close();
    if (!entry) return 0;
    // A record that could not be read for memory would leave its point without keys.
    if (!ok || scope.Failed()) {
        FreeSpineSegmentEntries(&entry);
        return 0;
    }
    if (!BindSpineEntry(motion, entry) || !AdoptSpineSegmentEntry(motion, action, entry)) {
        FreeSegmentSpine(motion);
        FreeSpineSegmentEntries(&entry);
        return 0;
    }
    return 1;
}

int WriteSpineFile(const String& path, std::int32_t firstPointNumber, const SpinePoint* chain,
                   std::int16_t actionLength, const float boxMin[3], const float boxMax[3]) {
    if (!ApproveReplacing(path)) return 0;
    ReplacingFile file;
    std::FILE* f = CreateMotionFile(&file, path, "SPIN", kSpineFileVersion);
    if (!f) return 0;
    WriteNewlineText(f, "0");
    std::fprintf(f, "%hd", actionLength);
    WriteNewline(f);
    std::fprintf(f, "%f", double(ModelSizeOf(boxMin, boxMax)));
    WriteNewline(f);
    std::fprintf(f, "%ld", long(firstPointNumber));
    WriteNewline(f);
    for (const SpinePoint* p = chain; p; p = p->next) {
        const ChannelSet* set = p->holder ? *p->holder : nullptr;
        if (set && set->type == kChannelSetType && LastKeyFrameOfSet(set) != 0) {
            WriteNewlineText(f, "2");
            WriteChannelSet(f, set);
        } else {
            WriteNewlineText(f, "0");
        }
    }
    return CloseMotionFile(&file);
}
