#include "skeletal/skeletal_frame.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "character/base_directory_scope.h"
#include "character/figure.h"
#include "foundation/util/file_io.h"
#include "foundation/util/load_scope.h"
#include "foundation/util/memory_pool.h"
#include "foundation/util/messages.h"
#include "foundation/util/reading_file.h"
#include "foundation/util/save_scope.h"
#include "foundation/util/stored_line.h"
#include "foundation/util/stored_path.h"
#include "foundation/util/user_seam.h"
#include "model/channel/channel_eval.h"
#include "model/channel/channel_set.h"
#include "model/io/import_text.h"
#include "model/segment/segment.h"
#include "skeletal/action.h"
#include "skeletal/key_frames.h"
#include "skeletal/skeletal_channels.h"

namespace {

constexpr int kFrameVersion = 1;

String FigureFolderOf(const Segment* top) {
    if (top->owner && !top->owner->path.IsEmpty()) return top->owner->path.Directory();
    return String(top->name.c_str()).Directory();
}

// Diagonal of the segment's bounding box, at least 1.
float SegmentSize(const Segment* s) {
    const Vec3 d(s->boundsMax[0] - s->boundsMin[0], s->boundsMax[1] - s->boundsMin[1],
                 s->boundsMax[2] - s->boundsMin[2]);
    const float size = float(std::sqrt(DotProduct(d, d)));
    return size >= 1.0f ? size : 1.0f;
}

// False when the segment's path cannot be kept on its line (said already).
bool WriteSegment(std::FILE* f, Segment* s, float frame) {
    String stored;
    if (!StoredPathForLine(String(s->name.c_str()), &stored)) return false;
    std::fputs(stored.Text(), f);
    WriteNewline(f);
    std::fputs("2", f);
    WriteNewline(f);
    ChannelSet* set = SkeletalChannelsOf(s);
    if (set && set->type == kChannelSetType) {
        for (int c = 0; c < kSkeletalChannelCount; ++c)
            std::fprintf(f, "%g ", GetChannelValue(set, static_cast<short>(c), frame));
    } else {
        const Vec3 d = DirectionFromAngles(s->orientation.x, s->orientation.y);
        std::fprintf(f, "0 0 0 100 100 100 %g %g %g %g", d.x, d.y, d.z, s->orientation.z);
    }
    WriteNewline(f);
    return true;
}

// Children before their parent; the list's siblings after.
bool WriteList(std::FILE* f, Segment* first, float frame) {
    for (Segment* s = first; s; s = s->nextSibling)
        if (!WriteList(f, PosedChildren(s), frame) || !WriteSegment(f, s, frame)) return false;
    return true;
}

// Sets the top segment's siblings aside while it lives, so names are looked up in its tree
// only; they come back on every way out.
class SiblingsAside {
public:
    explicit SiblingsAside(Segment* top) : top_(top), saved_(top->nextSibling) { top->nextSibling = nullptr; }
    ~SiblingsAside() { top_->nextSibling = saved_; }
    SiblingsAside(const SiblingsAside&) = delete;
    SiblingsAside& operator=(const SiblingsAside&) = delete;

private:
    Segment* top_;
    Segment* saved_;
};


// What a segment's skeletal set held at a frame (and at frame 1, where a first key brings the
// rest values) before a frame file keyed it.
struct KeysBefore {
    Segment* segment;
    bool keyedAt[2][kSkeletalChannelCount];  // at the frame, at frame 1
    float values[kSkeletalChannelCount];      // at the frame, where keyed
};

KeysBefore KeysBeforeFrame(Segment* s, float frame) {
    KeysBefore b{s, {}, {}};
    ChannelSet* set = SkeletalChannelsOf(s);
    for (int c = 0; c < kSkeletalChannelCount; ++c) {
        const short i = static_cast<short>(c);
        b.keyedAt[0][c] = set && c < set->count && HasKeyAtFrame(set, i, static_cast<short>(frame));
        b.keyedAt[1][c] = set && c < set->count && HasKeyAtFrame(set, i, 1);
        if (b.keyedAt[0][c]) b.values[c] = GetChannelValue(set, i, frame);
    }
    return b;
}

// The segment's keys at the frame (and at frame 1) as they were; nothing here asks for memory.
void PutKeysBack(const KeysBefore& b, float frame) {
    ChannelSet* set = SkeletalChannelsOf(b.segment);
    if (!set) return;
    for (int c = 0; c < kSkeletalChannelCount && c < set->count; ++c) {
        if (b.keyedAt[0][c])
            SetChannelKey(set, static_cast<short>(c), frame, b.values[c]);
        else
            DeleteChannelKeyAtFrame(set, c, static_cast<int>(frame), ChannelPoolFree);
        if (!b.keyedAt[1][c]) DeleteChannelKeyAtFrame(set, c, 1, ChannelPoolFree);
    }
}

}  // namespace

int SaveSkeletalFrame(Segment* top, float frame) {
    if (!top) return 0;
    // The name is made within the save: a request the pools refuse quietly (window commands arm
    // no recovery point: the name comes back empty or cut) fails it whole, its file takes no
    // name and Low Memory is said as it ends (save_scope.h).
    const SaveScope save;
    String path;
    if (!AskActionFolderFile(FigureFolderOf(top), 163, String(""), ".skf", &path)) return 1;
    const BusyScope busy;
    const int written = WriteSkeletalFrameFile(path, top, frame);
    if (written) save.Done();
    return written;
}

int WriteSkeletalFrameFile(const String& path, Segment* top, float frame) {
    if (!top || !CreateDirectoryPath(path)) return 0;
    ReplacingFile file;
    if (!file.Open(path)) return 0;
    std::FILE* f = file.Stream();
    BaseDirectoryScope base(FigureFolderOf(top));
    std::fprintf(f, "SKEF %d %hd %hd %hd %hd %hd", kFrameVersion, 0, 1, 0, 0, 0);
    WriteNewline(f);
    std::fputs("0", f);
    WriteNewline(f);
    std::fprintf(f, "%g", SegmentSize(top));
    WriteNewline(f);
    if (!WriteList(f, PosedChildren(top), frame) || !WriteSegment(f, top, frame)) file.Fail();
    return file.Commit() ? 1 : 0;
}

namespace {

// The frame's records read from f after its header, and keyed: 1 when read, 0 when not
// (nothing keyed), kFrameFileNewer for a file of a later version. *before gets each keyed
// segment's keys as they were.
int ReadFrameKeys(std::FILE* f, const String& path, Segment* top, float frame, Action* action,
                  const LoadScope& scope, std::vector<KeysBefore>* before) {
    char line[kLineSize];
    char magic[8] = {0};
    short version = 0, counts[5] = {0, 0, 0, 0, 0};
    long ignored = 0;
    float savedSize = 0;
    int result = 0;
    if (!ReadLine(line, kLineSize, f) ||
        std::sscanf(line, "%4s %hd %hd %hd %hd %hd %hd", magic, &version, &counts[0], &counts[1], &counts[2],
                    &counts[3], &counts[4]) != 7 ||
        std::strcmp(magic, "SKEF") != 0 || version < 1)
        return 0;
    if (version > kFrameVersion) {
        MessageBoxRes(204, 0);
        return kFrameFileNewer;
    }
    if (!ReadLine(line, kLineSize, f) || std::sscanf(line, "%ld", &ignored) != 1 ||
        !ReadLine(line, kLineSize, f) || std::sscanf(line, "%f", &savedSize) != 1)
        return 0;
    // A size of zero or less (a damaged file) is taken as 1 rather than divided by.
    if (!(savedSize > 0.0f) || !std::isfinite(savedSize)) savedSize = 1.0f;
    float k = SegmentSize(top) / savedSize;
    // So is a size so small that no scale comes of it.
    if (!std::isfinite(k)) k = SegmentSize(top);
    result = 1;
    // The whole file is read before a key is set: a name that could not be had would key
    // another segment or none.
    struct Record {
        Segment* segment;
        float values[kSkeletalChannelCount];
    };
    std::vector<Record> records;
    {
        SiblingsAside aside(top);
        // Each record begins with its segment's path, read whole. A line too long for any
        // path refuses the whole file (and so fails the read: nothing is keyed).
        // The records end where the file does, or where an editor's end begins (blank lines,
        // blanks, a Ctrl-Z); a record begun is read whole, or the file is refused, naming it,
        // and nothing is keyed: a frame cut short is no pose of the figure.
        std::string named;
        bool cut = false;
        for (;;) {
            const RecordsEnd end = EndOfRecords(f, LastLine::kCouldBeCut);
            if (end != RecordsEnd::kMore) {
                cut = end == RecordsEnd::kCutShort;
                break;
            }
            cut = true;
            const PathLine got = ReadPathLine(f, &named);
            if (RefusesFile(got)) RefuseDamagedFile(path, got);
            if (got != PathLine::kRead) break;
            String name(named.c_str());
            // (A path that cannot be resolved names no segment of the figure.)
            Segment* s = ResolveStoredPath(counts[1], &name) ? FindSegmentByName(name, top) : nullptr;
            short kind = 0;
            if (!ReadLine(line, kLineSize, f) || std::sscanf(line, "%hd", &kind) != 1) break;
            cut = false;
            if (kind != 2) continue;
            cut = true;
            float v[kSkeletalChannelCount];
            if (!ReadLine(line, kLineSize, f) ||
                std::sscanf(line, "%f %f %f %f %f %f %f %f %f %f", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6],
                            &v[7], &v[8], &v[9]) != kSkeletalChannelCount)
                break;
            // A value that is no number refuses the file as a short line does: a key of it
            // would leave the segment nowhere.
            if (!std::all_of(v, v + kSkeletalChannelCount, [](float x) { return std::isfinite(x); })) break;
            cut = false;
            if (!s) continue;  // a segment the figure lacks: its three lines are read past
            for (int c = 0; c < 3; ++c) v[c] *= k;
            Record r{s, {}};
            std::copy(v, v + kSkeletalChannelCount, r.values);
            records.push_back(r);
        }
        if (cut && !scope.Failed() && !ReadFailed(f)) RefuseFile(path, FileFault::kCutShort);
    }
    // A read the system failed, on any line, ended the loop as the file's end would, and has
    // refused the file (ReadingFile): nothing is keyed.
    if (scope.Failed()) return 0;
    // Keyed segment by segment; when memory runs out on the way the keys set so far go
    // again, so the action is as it was.
    before->reserve(records.size());
    for (const Record& r : records) {
        Segment* s = r.segment;
        before->push_back(KeysBeforeFrame(s, frame));
        const Vec3 rest = DirectionFromAngles(s->orientation.x, s->orientation.y);
        const float restValues[kSkeletalChannelCount] = {0,      0,      0,      100, 100, 100,
                                                         rest.x, rest.y, rest.z, s->orientation.z};
        bool ok = true;
        for (int c = 0; c < kSkeletalChannelCount && ok; ++c)
            ok = SetSkeletalChannelKey(c, s, frame, r.values[c], restValues[c], action) == 1;
        if (scope.Failed()) {
            for (auto b = before->rbegin(); b != before->rend(); ++b) PutKeysBack(*b, frame);
            result = 0;
            break;
        }
        if (!ok) break;
    }
    return result;
}

}  // namespace

int ReadSkeletalFrameFile(const String& path, Segment* top, float frame, Action* action) {
    if (!top) return 0;
    LoadScope scope;
    // The keys as they were before each segment was keyed, put back when the read fails.
    std::vector<KeysBefore> before;
    // Memory refused on any way out (a name, a line's room, a record, the note of a damaged
    // file) closes the file and keys nothing: a file left open is one the program's own next
    // save of it cannot replace on Windows. The system's refusal fails the read as memory
    // running out.
    try {
        BaseDirectoryScope base(FigureFolderOf(top));
        // A failed open or read refuses the file, saying so (ReadingFile).
        ReadingFile file(path);
        if (!file.get()) return 0;
        return ReadFrameKeys(file.get(), path, top, frame, action, scope, &before);
    } catch (...) {
        for (auto b = before.rbegin(); b != before.rend(); ++b) PutKeysBack(*b, frame);
        if (RefusalBeingHandled() != MemoryRefusal::kSystem) throw;
        NoteLoadRefused();
        return 0;
    }
}
