#include "skeletal/action_file.h"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "character/base_directory_scope.h"
#include "character/figure.h"
#include "foundation/util/code_page.h"
#include "foundation/util/document_names.h"
#include "foundation/util/file_io.h"
#include "foundation/util/file_stamps.h"
#include "foundation/util/load_scope.h"
#include "foundation/util/memory_pool.h"
#include "foundation/util/messages.h"
#include "foundation/util/reading_file.h"
#include "foundation/util/stored_line.h"
#include "foundation/util/stored_path.h"
#include "model/channel/channel_eval.h"
#include "model/channel/channel_record.h"
#include "model/channel/channel_set.h"
#include "model/io/import_text.h"
#include "model/segment/segment.h"
#include "skeletal/action.h"
#include "skeletal/skeletal_channels.h"

namespace {

// "The action was not saved as [ %s ]."
constexpr int kMsgActionNotSavedAs = 13409;
constexpr int kActionVersion = 3;
// The fourth count of the header line of an action file whose figure attaches figures: the
// action keeps its attached figures' copies' keys in its keys folder, each copy's file named by
// the folder's index (copy_keys_index.h). The format's 0 stands there otherwise, as earlier
// versions wrote it; readers, theirs too, go by the second count alone.
constexpr short kCopiesInKeysFolder = 1;
constexpr int kLegacyVersion = 6;

// Failures of action saves that said themselves which file and why (ActionSaveFailuresTold).
std::atomic<unsigned long> g_failuresTold{0};

bool NextLine(std::FILE* f, char* line) { return ReadLine(line, kLineSize, f) != nullptr; }

// The header of every file of this family: magic, version and five counts.
struct Header {
    char magic[8] = {0};
    short version = 0;
    short counts[5] = {0, 0, 0, 0, 0};
    int Style() const { return counts[1]; }
};

// True when the header line was read as the kind's (`magic`, versions 1 to maxVersion). A file
// that stands at the name and begins otherwise, or that a newer version wrote, is refused,
// saying which (RefuseFile; a read the system failed has said so already): it is never "no
// action here" for a caller to look for the action elsewhere and a later save to write over
// it unasked.
bool ReadHeader(ReadingFile* file, const String& path, const char* magic, int maxVersion, Header* h) {
    char line[kLineSize];
    if (!NextLine(file->get(), line) ||
        std::sscanf(line, "%4s %hd %hd %hd %hd %hd %hd", h->magic, &h->version, &h->counts[0], &h->counts[1],
                    &h->counts[2], &h->counts[3], &h->counts[4]) != 7 ||
        std::strcmp(h->magic, magic) != 0 || h->version < 1) {
        if (!file->Refused()) RefuseFile(path, FileFault::kOtherKind);
        return false;
    }
    if (h->version > maxVersion) {
        RefuseFile(path, FileFault::kNewer);
        return false;
    }
    return true;
}

// The lines after the header did not read: the file is cut short (said, naming it), unless a
// read the system failed refused it already. 0, the reader's answer.
int RefuseCutHeader(ReadingFile* file, const String& path) {
    if (!file->Refused()) RefuseFile(path, FileFault::kCutShort);
    return 0;
}

void ForEachKey(ChannelSet* set, int channel, void (*visit)(ControlPoint*, float), float factor) {
    if (channel >= set->count) return;
    ControlPoint* first = set->channels[channel].first;
    for (ControlPoint* k = first; k;) {
        visit(k, factor);
        k = k->next == first ? nullptr : k->next;
    }
}

void ScaleKeyValues(ChannelSet* set, int channel, float factor) {
    if (channel >= set->count) return;
    ForEachKey(set, channel, [](ControlPoint* k, float f) { k->vectors[1] *= f; }, factor);
    UpdateChannelTangents(set, static_cast<short>(channel));
}

bool SetIsEmpty(const ChannelSet* set) {
    if (!set || set->type != kChannelSetType || !set->channels || set->count == 0) return true;
    for (int c = 0; c < set->count; ++c)
        if (set->channels[c].first) return false;
    return true;
}

// Reads one channel-set block; the set is null on failure (nothing is left allocated).
ChannelSet* ReadSet(std::FILE* f) {
    ChannelSet* set = nullptr;
    if (!ReadChannelSet(f, &set, nullptr, nullptr, ChannelPoolAlloc)) {
        FreeChannelSet(&set, ChannelPoolFree);
        return nullptr;
    }
    set->type = kChannelSetType;
    return set;
}

ActionLinkEntry* AddEntry(ActionLink* link, Segment* segment, ChannelSet* set, Action* action) {
    void* mem = PoolAlloc(sizeof(ActionLinkEntry));
    if (!mem) return nullptr;
    ActionLinkEntry* entry = new (mem) ActionLinkEntry();
    entry->segmentName = segment->name.c_str();
    entry->channels = set;
    ActionLinkEntry** tail = &link->entries;
    while (*tail) tail = &(*tail)->next;
    *tail = entry;
    SetSegmentSkeletalSlot(segment, &entry->channels, action);
    set->defaults = GetSkeletalDefaults();
    return entry;
}

// Resolves a stored model path (into *resolved) and finds its segment; false when the path
// cannot be resolved.
bool FindBlockSegment(const char* line, int style, Segment* roots, Segment** found, String* resolved = nullptr) {
    String p(line);
    if (!ResolveStoredPath(style, &p)) return false;
    *found = FindSegmentByName(p, roots);
    if (resolved) *resolved = p;
    return true;
}

// Muscle and spine lines of a block: kept for files that name them; their data is read by
// the muscle and spine editors, so here a missing line is all that ends the reading (and a
// line too long for any path, which refuses the file).
PathLine SkipMotionLine(std::FILE* f) {
    std::string line;
    return ReadPathLine(f, &line);
}

// The two muscle and spine lines of a morph block read past: kRead, or what ended them.
PathLine SkipMotionLines(std::FILE* f) {
    const PathLine muscle = SkipMotionLine(f);
    return muscle == PathLine::kRead ? SkipMotionLine(f) : muscle;
}

const MotionFileHooks* g_motionHooks = nullptr;

// True when a muscle or spine line is the word that names no file ("nomuscle", "nospine"),
// blanks around it aside. A line that merely holds the word is a file's path: an action
// named "nospine" keeps its spine in spine\nospine.spi.
bool IsNoFileLine(const char* line, const char* word) {
    while (*line == ' ' || *line == '\t') ++line;
    const std::size_t n = std::strlen(word);
    if (std::strncmp(line, word, n) != 0) return false;
    for (line += n; *line == ' ' || *line == '\t'; ++line) {
    }
    return *line == 0;
}

// The muscle (kind 0) and spine (kind 1) lines of the block of `blockName`. Each file named
// is noted in the loaded action's record; with the editors' hooks it is read for the
// segment, its path relative to the segment's folder, once the link's names took it as
// every file a document names is taken. One refused (the user told), on a share the user
// declined or whose path cannot be resolved is not opened: the segment has what a file that
// is not there leaves it, the keys already loaded for it, and the rest of the action is read.
// kRead when the lines were read (*last: whether the spine line was its word, read whole);
// kEnd when a line is missing (the block is cut short) or memory was refused to a name;
// kTooLong or kUnreadable for a line too long for any path or a failed read, which refuses the file.
PathLine ReadMotionLines(std::FILE* f, Segment* segment, const String& blockName, int style, Action* action,
                         ActionLink* link, LastLine* last) {
    for (int kind = 0; kind < 2; ++kind) {
        // The file's path, read whole.
        std::string line;
        if (const PathLine got = ReadPathLine(f, &line); got != PathLine::kRead) return got;
        const bool none = IsNoFileLine(line.c_str(), kind == 0 ? "nomuscle" : "nospine");
        *last = none ? LastLine::kClosing : LastLine::kCouldBeCut;
        if (none) continue;
        // (Without memory for the note a joining figure finds no file for the segment.)
        NoteActionMotionFile(link, blockName, kind, String(line.c_str()), style);
        if (!g_motionHooks || !segment) continue;
        BaseDirectoryScope base(String(segment->name.c_str()).Directory());
        std::string file = line;
        const DocumentNameResult taken = link->motionFileNames.Take(&file, kMsgMotionFileOnNetwork, style);
        if (taken == kDocumentNameNoMemory) return PathLine::kEnd;
        if (taken == kDocumentNameUnresolved) continue;
        g_motionHooks->read(segment, kind, String(file.c_str()), action);
    }
    return PathLine::kRead;
}

// Factor of the reference height of older files: root base Y offset over the figure's
// size; 1 when either is missing or zero.
float LegacyHeightFactor(Segment* roots, bool withScale) {
    if (!roots) return 1.0f;
    float divisor = roots->modelSize;
    if (withScale) divisor *= roots->scale.y;
    if (!(std::fabs(divisor) > 0.0f) || !std::isfinite(divisor)) return 1.0f;
    float f = roots->offset.y / divisor;
    return std::isfinite(f) && f != 0.0f ? f : 1.0f;
}

void PreOrder(Segment* first, void (*visit)(Segment*, void*), void* context) {
    for (Segment* s = first; s; s = s->nextSibling) {
        visit(s, context);
        PreOrder(s->firstChild, visit, context);
    }
}

struct BlockWriter {
    std::FILE* f;
    Action* action;
    String name;  // the action's name: the written file's name without extension
    Segment* roots;
    // Where the segments' muscle and spine files go (<folder>\muscle, <folder>\spine): empty
    // beside each segment; an attached figure's copy's own folder in the action's keys folder.
    String motionFolder;
    // Muscle and spine files are written beside their places and put in place only once
    // every file of the action was written (the save's ReplaceTogether), so a failed save
    // keeps the old files.
    bool failed = false;
    // What the file names, noted in the loaded action once the save is complete: (block,
    // kind, stored path, empty for none).
    String block;
    struct Named {
        String block;
        int kind;
        String stored;
    };
    std::vector<Named> named;
};

// The file names an action gives the keyed segments of one folder before `segment` (pre-order,
// from first), as FileNameKey keys: the first takes the action's bare name, each later one
// the action's name and its own (NamedInFolder); `reached` once the walk has come to `segment`.
// Folders are compared as the file system takes them: "Modèles" and "MODÈLES" are one folder
// on Windows, where the two segments' files must not share a name.
struct FolderNames {
    const Segment* segment;
    const String& folder;
    const String& actionName;
    int kind;
    const char* extension;
    bool reached = false;
    std::unordered_set<std::string> taken;
};

// The file name in its folder of a segment keyed there: <action>.<ext> for the folder's
// first, else <action>-<segment>.<ext>, numbered (<action>-<segment>2, 3, ...) while the
// file system takes it as one already given: leg.seg and leg.obj, or leg.seg and LEG.obj on
// Windows, would name one file, and one segment's keys would be written over the other's.
// (Made in std::string: a text the pool refuses would make every number one name.)
std::string NamedInFolder(const Segment* s, FolderNames* names) {
    const std::string action = names->actionName.Text();
    if (names->taken.empty()) return action + names->extension;
    const std::string stem = action + "-" + String(s->name.c_str()).BaseName().Text();
    std::string name = stem + names->extension;
    for (int n = 2; names->taken.count(FileNameKey(name.c_str())); ++n)
        name = stem + std::to_string(n) + names->extension;
    return name;
}

void WalkFolderNames(Segment* first, FolderNames* names) {
    for (Segment* s = first; s && !names->reached; s = s->nextSibling) {
        if (s == names->segment) {
            names->reached = true;
            return;
        }
        if (g_motionHooks && g_motionHooks->has(s, names->kind) &&
            SameFilePath(String(s->name.c_str()).Directory().Text(), names->folder.Text()))
            names->taken.insert(FileNameKey(NamedInFolder(s, names).c_str()));
        WalkFolderNames(s->firstChild, names);
    }
}

// The muscle and spine files the save standing has named (ActionSaveMotionNames).
thread_local std::vector<std::string>* g_saveMotionNames = nullptr;

// `file`, or where another segment's file of the save has that name, the segment's own:
// <action name>-<segment name>, then with a number, beside it. Noted as the save's.
String MotionFileOfItsOwn(const String& file, const Segment* s, const String& actionName, int kind) {
    if (!g_saveMotionNames) return file;
    const auto taken = [](const String& name) {
        for (const std::string& t : *g_saveMotionNames)
            if (SameFilePath(t.c_str(), name.Text())) return true;
        return false;
    };
    String own = file;
    const String folder = file.Directory(), stem = actionName + "-" + String(s->name.c_str()).BaseName();
    const char* extension = kind == 0 ? ".mus" : ".spi";
    for (int n = 1; taken(own) && n < 100000; ++n) {
        own = folder;
        own.AppendPathPart(n == 1 ? stem + extension : stem + String(n) + extension);
    }
    g_saveMotionNames->push_back(own.Text());
    return own;
}

// The muscle or spine line: "nomuscle"/"nospine", or the stored path (relative to the
// segment's folder) of the segment's file (ActionMotionFileName), written there. A path its
// line cannot hold (said already) fails the save before that file is written.
void WriteMotionLine(BlockWriter& w, Segment* s, int kind) {
    if (w.failed) return;
    if (!g_motionHooks || !g_motionHooks->has(s, kind)) {
        std::fputs(kind == 0 ? "nomuscle" : "nospine", w.f);
        WriteNewline(w.f);
        w.named.push_back({w.block, kind, String()});
        return;
    }
    BaseDirectoryScope base(String(s->name.c_str()).Directory());
    String file = ActionMotionFileName(w.roots, s, w.name, kind);
    if (!w.motionFolder.IsEmpty()) {
        // Another figure attaching the same figure file keeps its own file beside the segment.
        String own = w.motionFolder;
        own.AppendPathPart(kind == 0 ? "muscle" : "spine");
        own.AppendPathPart(file.FileName());
        file = own;
    }
    file = MotionFileOfItsOwn(file, s, w.name, kind);
    String stored;
    if (!StoredPathForLine(file, &stored)) {
        w.failed = true;
        return;
    }
    std::fputs(stored.Text(), w.f);
    WriteNewline(w.f);
    w.named.push_back({w.block, kind, stored});
    if (g_motionHooks->write(s, kind, file, w.action) != 1) w.failed = true;
}

void WriteBlock(Segment* s, void* context) {
    BlockWriter& w = *static_cast<BlockWriter*>(context);
    if (w.failed) return;  // the save fails: nothing more is written
    std::FILE* f = w.f;
    ChannelSet* set = SkeletalChannelsOf(s);
    const bool muscle = g_motionHooks && g_motionHooks->has(s, 0);
    const bool spine = g_motionHooks && g_motionHooks->has(s, 1);
    if (SetIsEmpty(set) && !muscle && !spine) return;
    String stored;
    if (!StoredPathForLine(String(s->name.c_str()), &stored)) {
        w.failed = true;
        return;
    }
    std::fputs(stored.Text(), f);
    WriteNewline(f);
    w.block = stored;
    if (SetIsEmpty(set)) {
        std::fputs("noskeletal", f);
        WriteNewline(f);
    } else {
        std::fprintf(f, "%hd", static_cast<short>(kChannelSetType));
        WriteNewline(f);
        WriteChannelSet(f, set);
    }
    WriteMotionLine(w, s, 0);
    WriteMotionLine(w, s, 1);
}

// Converts a set of the old layout (latitude 6, roll 7, longitude 8) to the direction
// form. Null when memory runs out; the old set is freed in every case.
ChannelSet* ConvertOldLayout(ChannelSet* old) {
    ChannelSet* set = NewChannelSet(old->name, kSkeletalChannelCount, kSkeletalSetKind, GetSkeletalDefaults());
    if (set && old->count >= 9) {
        for (int c = 0; c < 6; ++c) {
            set->channels[c] = old->channels[c];
            old->channels[c] = Channel{nullptr, nullptr, old->channels[c].flags};
        }
        set->channels[SKEL_ROLL] = old->channels[7];
        old->channels[7] = Channel{nullptr, nullptr, 0};
        const ControlPoint* first = old->channels[6].first;
        for (const ControlPoint* k = first; k; k = k->next == first ? nullptr : k->next) {
            const float frame = k->vectors[0] + 1.0f;
            const double lat = GetChannelValue(old, 6, frame) * DegreesToRadians;
            const double lon = GetChannelValue(old, 8, frame) * DegreesToRadians;
            // Old files turn about Z the other way, as their stride positions do.
            if (!SetChannelKey(set, SKEL_X_ORIENT, frame, float(-std::sin(lat) * std::sin(lon) * 100.0)) ||
                !SetChannelKey(set, SKEL_Y_ORIENT, frame, float(-std::cos(lat) * 100.0)) ||
                !SetChannelKey(set, SKEL_Z_ORIENT, frame, float(std::sin(lat) * std::cos(lon) * 100.0))) {
                FreeChannelSet(&set, ChannelPoolFree);
                break;
            }
        }
    } else if (set) {
        FreeChannelSet(&set, ChannelPoolFree);
    }
    FreeChannelSet(&old, ChannelPoolFree);
    return set;
}

// Reads the stride and reference-height lines shared by the legacy files. False when a
// line is missing.
bool ReadLegacyStride(std::FILE* f, const Header& h, Action* a, bool withHeight) {
    char line[kLineSize];
    if (!NextLine(f, line) || !NextLine(f, line)) return false;  // ignored; length
    short length = 0;
    if (std::sscanf(line, "%hd", &length) != 1) return false;
    Action copy = *a;
    copy.length = length;
    if (h.version >= 5) {
        if (!NextLine(f, line)) return false;
        Vec3& s = copy.strideStart;
        Vec3& e = copy.strideEnd;
        if (h.version == 5) {
            if (std::sscanf(line, "%f %f %f %f %f %f %f", &s.x, &s.y, &s.z, &e.x, &e.y, &e.z, &copy.strideLength) != 7)
                return false;
        } else if (std::sscanf(line, "%f %f %f %f %f %f %f %hd %hd", &s.x, &s.y, &s.z, &e.x, &e.y, &e.z,
                               &copy.strideLength, &copy.strideStartFrame, &copy.strideEndFrame) != 9) {
            return false;
        }
        s.z = -s.z;
        e.z = -e.z;
    }
    if (withHeight) {
        if (!NextLine(f, line) || std::sscanf(line, "%f", &copy.referenceHeight) != 1) return false;
    }
    *a = copy;
    return true;
}

}  // namespace

namespace {

// The action file <path>.act, its stored paths relative to `base`, its segments' muscle and
// spine files beside them or in motionFolder (BlockWriter), named for the action `name`. The
// loaded record of the file is told what the file now names: the action's own (the action's
// path) or, for an attached figure's copy, that of its keys file.
int WriteKeysFile(const String& path, Segment* rootSegments, Action* action, const String& name,
                  const String& base, const String& motionFolder, const String& record, short copiesMark,
                  Segment* cutTree = nullptr) {
    if (!rootSegments || !action) return 0;
    const String file = path + ".act";
    if (!CreateDirectoryPath(file)) return 0;
    // The action file and its muscle and spine files take their places together, and only
    // when every one of them was written.
    ActionSaveMotionNames names;
    ReplaceTogether together;
    ReplacingFile out;
    // Another program's version of the action file, or of one of its muscle and spine files
    // (each asked about as it is written), stays unless the user says to replace it: No
    // keeps every file of the action as it is.
    if (!ApproveReplacing(file) || !out.Open(file)) return 0;
    std::FILE* f = out.Stream();
    BaseDirectoryScope baseDirectory(base);
    std::fprintf(f, "ACTI %d %hd %hd %hd %hd %hd", kActionVersion, 0, 1, 0, copiesMark, 0);
    WriteNewline(f);
    std::fprintf(f, "%ld", 0L);
    WriteNewline(f);
    std::fprintf(f, "%hd", action->length);
    WriteNewline(f);
    std::fprintf(f, "%s %hd %hd",
                 FloatTexts({action->strideStart.x, action->strideStart.y, action->strideStart.z, action->strideEnd.x,
                             action->strideEnd.y, action->strideEnd.z, action->strideLength})
                     .c_str(),
                 action->strideStartFrame, action->strideEndFrame);
    WriteNewline(f);
    std::fputs(FloatText(action->referenceHeight).c_str(), f);
    WriteNewline(f);
    BlockWriter writer{f, action, name, rootSegments, motionFolder, false, String(), {}};
    PreOrder(rootSegments, WriteBlock, &writer);
    // A cut waiting to be pasted back keeps its keys in the file.
    if (cutTree) PreOrder(cutTree, WriteBlock, &writer);
    if (writer.failed) out.Fail();
    bool ok = out.Commit();
    ok = ok && together.Commit();
    // Written, but a file could not take its name: which and why (a file that could not be
    // written is its writer's to report).
    if (!ok && together.Fault() != ReplaceFault::kNone) TellActionNotSavedAs(file, together.FailureText());
    // The loaded record names what its file now names, as a reading of the file would (a
    // figure joining the action, and Save Muscle, go by it). Written paths are of style 1.
    if (ok)
        if (ActionLink* link = FindActionLink(record))
            for (const BlockWriter::Named& n : writer.named) NoteActionMotionFile(link, n.block, n.kind, n.stored, 1);
    return ok ? 1 : 0;
}

}  // namespace

int WriteActionFile(const String& path, Segment* rootSegments, Action* action, bool copiesInKeysFolder,
                    Segment* cutTree) {
    if (!action) return 0;
    // Stored paths are relative to the folder of the action's own file (an older version's
    // attached figure's file lay as deep: <action path less three parts>\<figure>\Action).
    return WriteKeysFile(path, rootSegments, action, path.FileName(), action->path.Directory(), String(),
                         action->path, copiesInKeysFolder ? kCopiesInKeysFolder : 0, cutTree);
}

int WriteAttachedKeysFile(const String& path, Segment* rootSegments, Action* action, const String& record) {
    if (!action) return 0;
    // Relative to its own folder, as a reading of it takes them; named for the action. Its
    // header is the format's own: where copies' keys lie is the action's file's to say.
    return WriteKeysFile(path, rootSegments, action, action->path.FileName().WithoutExtension(),
                         path.Directory(), path, record, 0);
}

ActionSaveMotionNames::ActionSaveMotionNames() : outermost_(g_saveMotionNames == nullptr) {
    if (outermost_) g_saveMotionNames = new std::vector<std::string>;
}

ActionSaveMotionNames::~ActionSaveMotionNames() {
    if (!outermost_) return;
    delete g_saveMotionNames;
    g_saveMotionNames = nullptr;
}

void TellActionNotSavedAs(const String& file, const String& why) {
    ShowMessage(ResStringFormat(kMsgActionNotSavedAs, file.Text()) + "\n\n" + why, 0);
    ++g_failuresTold;
}

void TellActionSaveLowMemory() {
    MessageBoxRes(kLowMemoryMessageId, 0);
    ++g_failuresTold;
}

ActionSaveFailuresTold::ActionSaveFailuresTold() : before_(g_failuresTold.load()) {}

bool ActionSaveFailuresTold::Any() const { return g_failuresTold.load() != before_; }

String ActionMotionFileName(Segment* rootSegments, const Segment* segment, const String& actionName, int kind) {
    const String folder = String(segment->name.c_str()).Directory();
    FolderNames names{segment, folder, actionName, kind, kind == 0 ? ".mus" : ".spi", false, {}};
    WalkFolderNames(rootSegments, &names);
    String file = folder;
    file.AppendPathPart(kind == 0 ? "muscle" : "spine");
    file.AppendPathPart(String(NamedInFolder(segment, &names).c_str()));
    return file;
}

int ReadActionFile(const String& path, Segment* rootSegments, Action* action, const String& recordAs) {
    if (!rootSegments || !action) return 0;
    const String& record = recordAs.IsEmpty() ? path : recordAs;
    if (ActionLink* link = FindActionLink(record)) {
        AttachLoadedAction(rootSegments, link, action);
        // As a reading of the file leaves it: the first segment plays the action.
        rootSegments->action = action;
        action->referenceHeight = link->referenceHeight;
        return 1;
    }
    BaseDirectoryScope base(path.Directory());
    KeepFileStamp(path);
    // A read the system fails (the first included, where a small file is read whole) or an
    // open it refuses has refused the file, said so and failed the load (ReadingFile): it is
    // never "not an action file" for the caller to look elsewhere.
    ReadingFile file(path);
    std::FILE* f = file.get();
    if (!f) return 0;
    Header h;
    if (!ReadHeader(&file, path, "ACTI", kActionVersion, &h)) return 0;
    // The header is read whole before anything changes, so a bad file leaves the action
    // and the list of loaded actions as they were.
    char line[kLineSize];
    Action header = *action;
    long ignored = 0;
    if (!NextLine(f, line) || std::sscanf(line, "%ld", &ignored) != 1) return RefuseCutHeader(&file, path);
    if (!NextLine(f, line) || std::sscanf(line, "%hd", &header.length) != 1)
        return RefuseCutHeader(&file, path);
    Vec3& s = header.strideStart;
    Vec3& e = header.strideEnd;
    if (!NextLine(f, line) ||
        std::sscanf(line, "%f %f %f %f %f %f %f %hd %hd", &s.x, &s.y, &s.z, &e.x, &e.y, &e.z, &header.strideLength,
                    &header.strideStartFrame, &header.strideEndFrame) != 9)
        return RefuseCutHeader(&file, path);
    if (!NextLine(f, line) || std::sscanf(line, "%f", &header.referenceHeight) != 1)
        return RefuseCutHeader(&file, path);
    if (h.version < 3) {
        s.z = -s.z;
        e.z = -e.z;
        header.referenceHeight *= LegacyHeightFactor(rootSegments, true);
    }
    Action key = *action;
    key.path = record;
    ActionLink* link = NewActionLink(&key);
    if (!link) return 0;
    link->olderCopies = h.counts[3] != kCopiesInKeysFolder;
    link->keysFolderMark = !link->olderCopies;
    // A copy's muscle and spine files lie in its keys file's folder, the action's own: on a
    // share they are not asked about, as those beside the segments are not.
    // (Memory the system refused to that fails the read.)
    if (!recordAs.IsEmpty() && !CodeWhenRefused(0, [&] {
            link->motionFileNames.Own(record.Directory().Text());
            return 1;
        }))
        NoteLoadRefused();
    header.path = action->path;
    *action = header;
    // What ended the reading of the blocks: the end of the file (or an editor's end after
    // the last block: blank lines, blanks, a Ctrl-Z), a block cut short or one that does not
    // read (the file is refused, naming it: the keys before it are not the action, and a save
    // would write it without the rest), or a line too long for any path, which refuses the
    // file too.
    PathLine ended = PathLine::kEnd;
    bool cut = false;
    LastLine last = LastLine::kCouldBeCut;  // the reference height
    for (;;) {
        const RecordsEnd end = EndOfRecords(f, last);
        if (end != RecordsEnd::kMore) {
            cut = end == RecordsEnd::kCutShort;
            break;
        }
        // Begun, a block is read whole or the file is refused.
        cut = true;
        // The block's segment, its model's path read whole.
        std::string model;
        if ((ended = ReadPathLine(f, &model)) != PathLine::kRead) break;
        ended = PathLine::kEnd;
        Segment* segment = nullptr;
        String blockName;
        // (A path that cannot be resolved names no segment of the figure: its keys are read past.)
        if (!FindBlockSegment(model.c_str(), h.Style(), rootSegments, &segment, &blockName)) {
            segment = nullptr;
            blockName = model.c_str();
        }
        if (!NextLine(f, line)) break;
        if (!std::strstr(line, "noskeletal")) {
            short kind = 0;
            if (std::sscanf(line, "%hd", &kind) != 1) break;
            if (kind == kChannelSetType) {
                ChannelSet* set = ReadSet(f);
                if (!set) break;
                if (!segment || set->count != kSkeletalChannelCount) {
                    // A segment the figure does not have: its keys are read past.
                    const bool malformed = segment && set->count != kSkeletalChannelCount;
                    FreeChannelSet(&set, ChannelPoolFree);
                    if (malformed) break;
                } else {
                    if (h.version == 1)
                        for (int c = SKEL_X_ORIENT; c <= SKEL_Z_ORIENT; ++c) ScaleKeyValues(set, c, 100.0f);
                    if (h.version < 3) {
                        ScaleKeyValues(set, SKEL_Z_TRANSLATE, -1.0f);
                        ScaleKeyValues(set, SKEL_Z_ORIENT, -1.0f);
                    }
                    if (!AddEntry(link, segment, set, action)) {
                        FreeChannelSet(&set, ChannelPoolFree);
                        break;
                    }
                }
            }
        }
        if (segment) segment->action = action;
        if ((ended = ReadMotionLines(f, segment, blockName, h.Style(), action, link, &last)) != PathLine::kRead)
            break;
        cut = false;
    }
    ended = EndOfReading(f, ended);
    // What the blocks before it attached goes with the failed load (LoadActionsForFigures
    // takes back what a failed read left), and no save writes over the file unasked.
    if (RefusesFile(ended)) {
        RefuseDamagedFile(path, ended);
        return 0;
    }
    if (cut) {
        // (Memory refused on the way is the load's to say, and a read the system failed the
        // file's.)
        if (!file.Refused() && !InFailedLoad()) RefuseFile(path, FileFault::kCutShort);
        return 0;
    }
    rootSegments->action = action;
    link->referenceHeight = action->referenceHeight;
    return 1;
}

int ReadLegacySkeletalAction(const String& path, Segment* rootSegments, Action* action) {
    if (!rootSegments || !action) return 0;
    if (ActionLink* link = FindActionLink(path)) {
        AttachLoadedAction(rootSegments, link, action);
        return 1;
    }
    BaseDirectoryScope base(path.Directory().Directory());
    ReadingFile file(path);
    std::FILE* f = file.get();
    if (!f) return 0;
    Header h;
    if (!ReadHeader(&file, path, "ACTI", kLegacyVersion, &h)) return 0;
    Action header = *action;
    if (!ReadLegacyStride(f, h, &header, true)) return RefuseCutHeader(&file, path);
    header.referenceHeight *= LegacyHeightFactor(rootSegments, false);
    Action key = *action;
    key.path = path;
    ActionLink* link = NewActionLink(&key);
    if (!link) return 0;
    link->olderCopies = true;
    header.path = action->path;
    *action = header;
    // Versions 1 and 2 name no segments: one kind line per segment in pre-order.
    std::vector<Segment*> order;
    const bool byOrder = h.version <= 2;
    if (byOrder)
        PreOrder(
            rootSegments, [](Segment* s, void* o) { static_cast<std::vector<Segment*>*>(o)->push_back(s); },
            &order);
    char line[kLineSize];
    // A block begun is read whole, or the file is refused (naming it): the keys before it are
    // not the action. The blocks end where the file does, or where an editor's end begins.
    bool cut = false;
    for (int index = 0;; ++index) {
        Segment* segment = nullptr;
        if (byOrder && index >= static_cast<int>(order.size())) break;
        const RecordsEnd end = EndOfRecords(f, LastLine::kCouldBeCut);
        if (end != RecordsEnd::kMore) {
            cut = end == RecordsEnd::kCutShort;
            break;
        }
        cut = true;
        if (byOrder) {
            segment = order[static_cast<std::size_t>(index)];
        } else {
            std::string model;
            const PathLine got = ReadPathLine(f, &model);
            if (RefusesFile(got)) {
                RefuseDamagedFile(path, got);
                return 0;
            }
            if (got != PathLine::kRead) break;
            // (A path that cannot be resolved names no segment: its keys are read past.)
            if (!FindBlockSegment(model.c_str(), h.Style(), rootSegments, &segment)) segment = nullptr;
        }
        // (A read the system failed here is no end of the blocks: see below.)
        if (!NextLine(f, line)) break;
        short kind = 0;
        if (std::sscanf(line, "%hd", &kind) != 1) break;
        if (kind != kChannelSetType) {
            cut = false;
            continue;
        }
        ChannelSet* set = ReadSet(f);
        if (!set) break;
        if (!segment) {
            FreeChannelSet(&set, ChannelPoolFree);
            cut = false;
            continue;
        }
        if (h.version == 6) {
            if (set->count != kSkeletalChannelCount) {
                FreeChannelSet(&set, ChannelPoolFree);
                break;
            }
            for (int c = SKEL_X_ORIENT; c <= SKEL_Z_ORIENT; ++c) ScaleKeyValues(set, c, 100.0f);
        } else {
            set = ConvertOldLayout(set);
            if (!set) break;
        }
        if (!AddEntry(link, segment, set, action)) {
            FreeChannelSet(&set, ChannelPoolFree);
            break;
        }
        cut = false;
    }
    // A read the system failed part way refused the file (said, and the load fails): the keys
    // read before it are not the action, and go with the failed load. So do those before a
    // block cut short or damaged, the file refused, naming it (memory refused on the way is
    // the load's to say).
    if (file.Refused()) return 0;
    if (cut) {
        if (!InFailedLoad()) RefuseFile(path, FileFault::kCutShort);
        return 0;
    }
    rootSegments->action = action;
    link->referenceHeight = action->referenceHeight;
    return 1;
}

int ReadMorphFile(const String& path, Segment* rootSegments, Action* action) {
    if (!rootSegments || !action) return 0;
    BaseDirectoryScope base(path.Directory().Directory());
    ReadingFile file(path);
    std::FILE* f = file.get();
    if (!f) return 0;
    Header h;
    if (!ReadHeader(&file, path, "MORP", kLegacyVersion, &h)) return 0;
    Action header = *action;
    if (!ReadLegacyStride(f, h, &header, false)) return RefuseCutHeader(&file, path);
    header.path = action->path;
    *action = header;
    // The muscle and spine data these files name belong to the muscle and spine editors;
    // the lines are read past block by block.
    std::string line;
    PathLine ended = PathLine::kRead;
    if (h.version >= 4) {
        while ((ended = ReadPathLine(f, &line)) == PathLine::kRead) {
            Segment* segment = nullptr;
            if (!FindBlockSegment(line.c_str(), h.Style(), rootSegments, &segment)) break;
            if (!segment) continue;  // a line naming no segment is skipped by itself
            if ((ended = SkipMotionLines(f)) != PathLine::kRead) break;
        }
    } else {
        while ((ended = SkipMotionLines(f)) == PathLine::kRead) {
        }
    }
    ended = EndOfReading(f, ended);
    if (RefusesFile(ended)) {
        RefuseDamagedFile(path, ended);
        return 0;
    }
    return 1;
}

void SetMotionFileHooks(const MotionFileHooks* hooks) { g_motionHooks = hooks; }
const MotionFileHooks* GetMotionFileHooks() { return g_motionHooks; }
