#include "model/segment/segment_commands.h"

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <utility>
#include <vector>

#include "foundation/util/code_page.h"
#include "foundation/util/error_log.h"
#include "foundation/util/file_io.h"
#include "foundation/util/file_name_checks.h"
#include "foundation/util/file_stamps.h"
#include "foundation/util/load_scope.h"
#include "foundation/util/reading_file.h"
#include "foundation/util/messages.h"
#include "foundation/util/save_scope.h"
#include "foundation/util/stored_line.h"
#include "foundation/util/stored_path.h"
#include "foundation/util/user_seam.h"
#include "foundation/util/write_approval.h"
#include "model/io/ctm_export.h"
#include "model/io/dxf_export.h"
#include "model/io/export_switches.h"
#include "model/io/import_text.h"
#include "model/io/model_import.h"
#include "model/io/obj_export.h"
#include "model/io/qtm_export.h"
#include "model/io/rib_export.h"
#include "model/patch/color_map_edit.h"
#include "model/patch/color_map_file.h"
#include "model/patch/surface_map_file.h"
#include "model/segment/edit_state.h"
#include "model/segment/group_file.h"
#include "model/segment/point_editing.h"
#include "model/segment/segment_file.h"

namespace {

// "Trouble Saving 3DMF!"; "Cannot Export [" name "]: Unknown File Type."
constexpr int kMsgTroubleSaving3dmf = 760;
constexpr int kMsgCannotExport = 761;
constexpr int kMsgCannotExportEnd = 762;
// "The segment was not saved as [ %s ]."
constexpr int kMsgSegmentNotSavedAs = 13400;
// "A segment cannot be saved as [ %s ]: ..." (a name with a companion's extension).
constexpr int kMsgCompanionExtension = 13460;
// "[ %s ] is the segment file itself, so the decals, colours or groups ... were not saved."
constexpr int kMsgCompanionIsSegmentFile = 13461;
// "These files are there already. Saving the segment as [ %s ] replaces them: %s ..."
constexpr int kMsgFilesExist = 13462;
// The marks of the files a segment's save writes: its groups, model, decals and colours.
constexpr std::uint16_t kSegmentFileMarks =
    SEG_GROUPS_CHANGED | SEG_MODEL_CHANGED | SEG_SURFACE_MAP_CHANGED | SEG_COLOR_MAP_CHANGED;
// "%s (removed: the segment has no groups)"
constexpr int kMsgFileRemoved = 13463;

constexpr std::uint16_t kChangedFlags =
    SEG_GROUPS_CHANGED | SEG_MODEL_CHANGED | SEG_SURFACE_MAP_CHANGED | SEG_COLOR_MAP_CHANGED;

std::string BaseName(const std::string& path) {
    std::string file = FileNameOf(path);
    std::size_t dot = file.find_last_of('.');
    return dot == std::string::npos ? file : file.substr(0, dot);
}

// Whether the segment's file can be read: nothing there is "Trouble Opening Segment", as
// ever; a file the system will not open (another program holds it) is the reader's to refuse,
// naming it (ReadingFile), and a look with no answer is refused so too.
bool SegmentFileThere(const std::string& path) {
    const String name(path.c_str());
    const FileLook look = LookAtFileToRead(name);
    if (look == FileLook::kNoAnswer) RefuseUnreadableFile(name);
    if (look == FileLook::kNothing) MessageBoxRes(kMsgSegmentTroubleOpening, 0);
    return look == FileLook::kThere;
}

// Busy cursor for the lifetime of the object.
struct BusyCursor {
    BusyCursor() { Seam().SetBusy(true); }
    ~BusyCursor() { Seam().SetBusy(false); }
};

// Stored paths in the companions are relative to the segment file's folder.
String FolderOf(const std::string& segmentName) { return String(segmentName.c_str()).Directory(); }

// The folder of a segment's name as String::Directory cuts it (C:\dir\a.seg -> C:\dir,
// Data:a.seg -> Data:), kept in the heap: a folder the pool could not hold would put a new
// name in the current folder.
std::string DirectoryOfName(const std::string& segmentName) {
    const std::size_t separator = LastSeparatorIndex(segmentName);
    if (separator != std::string::npos) return segmentName.substr(0, separator);
    const std::size_t colon = segmentName.rfind(':');  // ":" is never a character's second byte
    return colon == std::string::npos ? std::string() : segmentName.substr(0, colon + 1);
}

// Writes a companion through a ReplacingFile: a failed write leaves the old file as it was.
template <typename Body>
bool WriteReplacing(const std::string& path, Body body) {
    if (!ApproveReplacing(String(path.c_str()))) return false;
    ReplacingFile file;
    if (!file.Open(String(path.c_str()))) return false;
    if (!body(file.Stream())) file.Fail();
    return file.Commit();
}

// Reads one map companion of the segment into *holder when the file is there (a folder at
// its name is none). A failed open or read refuses the file, saying so, and fails the load
// (ReadingFile); so does a file that does not read as the map (another kind of file, a newer
// version's, one cut short: said, naming it, and logged): a map cut short is never taken for
// the segment's, for a save to write over the file.
template <typename Holder, typename Reader>
void ReadCompanion(const Segment* segment, const std::string& path, Holder** holder, Reader reader,
                   const char* logText) {
    // The segment's own stamp (the materials a colour map names are not its files).
    KeepFileStamp(String(path.c_str()), segment);
    const String named(path.c_str());
    ReadingFile file(std::fopen(path.c_str(), "rb"), named);
    if (!file) return;
    MapReadResult why = kMapOk;
    // (The reader takes the file's end as every reader does: a last line cut is refused.)
    if (reader(file.get(), holder, &why)) return;
    // (What a read the system failed or memory that ran out left is theirs to say.)
    if (why == kMapOk || file.Refused() || InFailedLoad()) return;
    AppendLog(String(logText) + path.c_str() + "]");
    RefuseFile(named, why == kMapTooNew      ? FileFault::kNewer
                      : why == kMapOtherKind ? FileFault::kOtherKind
                                             : FileFault::kCutShort);
}

// The companions of a segment file, read aside so that a load hands over all or nothing.
struct Companions {
    bool groupsRead = false;
    GroupRecord* groups = nullptr;
    Decal* surfaceMap = nullptr;
    ColorMapNode* colorMap = nullptr;
    // The materials listed before the read: those a colour map kept by no one took leave again.
    std::vector<MaterialListNode*> listed = ListedMaterials();
    ~Companions() {
        FreeGroupList(&groups);
        FreePatchMapList(&surfaceMap);
        FreeUnkeptColorMap(&colorMap, listed);
    }
};

std::uint16_t CompanionsAtModelName(const std::string& segmentName);

// Reads the companions of the segment's file named by `wanted` (the changed flag of each:
// SEG_GROUPS_CHANGED, SEG_SURFACE_MAP_CHANGED, SEG_COLOR_MAP_CHANGED).
void ReadCompanions(const Segment* segment, std::uint16_t wanted, Companions* read) {
    // A model opened under a companion's name ("part.grp") is that file: no companion of it.
    wanted &= static_cast<std::uint16_t>(~CompanionsAtModelName(segment->name));
    std::string grp = CompanionFileName(segment->name, ".grp");
    // A look with no answer is no missing group file: it refuses the read, saying so. A folder
    // at its name is no group file.
    const FileLook groups =
        (wanted & SEG_GROUPS_CHANGED) ? LookAtFileToRead(String(grp.c_str())) : FileLook::kNothing;
    if (groups == FileLook::kNoAnswer) RefuseUnreadableFile(String(grp.c_str()));
    if (groups == FileLook::kThere) {
        FileStampOwner document(segment);
        read->groupsRead = ReadGroupFile(grp, &read->groups) != 0;
        if (!read->groupsRead) AppendLog(String("Can't Open Group File: [") + grp.c_str() + "]");
    }
    BaseDirectoryScope base(FolderOf(segment->name));
    if (wanted & SEG_SURFACE_MAP_CHANGED)
        ReadCompanion(segment, CompanionFileName(segment->name, ".sur"), &read->surfaceMap, ReadSurfaceMapWhy,
                      "Can't Open Decal File: [");
    if (wanted & SEG_COLOR_MAP_CHANGED)
        ReadCompanion(segment, CompanionFileName(segment->name, ".col"), &read->colorMap, ReadColorMapWhy,
                      "Can't Open Color File: [");
}

// Gives the segment what was read, in place of what it had.
void HandOver(Companions* read, Segment* segment) {
    if (read->groupsRead) {
        FreeGroupList(&segment->groups);
        segment->groups = read->groups;
        read->groups = nullptr;
    }
    if (read->surfaceMap) {
        FreePatchMapList(&segment->surfaceMap);
        segment->surfaceMap = read->surfaceMap;
        read->surfaceMap = nullptr;
    }
    if (read->colorMap) {
        FreeColorMapList(&segment->colorMap);
        segment->colorMap = read->colorMap;
        read->colorMap = nullptr;
    }
    // Colours and decals find their patches at the next search.
    segment->flags |= SEG_PATCHES_STALE;
    segment->companionsUnread = false;
}

// The files of the segment that its flags say SaveSegment writes; another program's version
// of any of them is asked about before the first is written, so No leaves all of them as
// they are (the model and its groups and maps belong together).
// (A companion at the model's own name, `skipped`, is not written and not asked about.)
bool ApproveSegmentFiles(const Segment* segment, std::uint16_t skipped) {
    const std::pair<std::uint16_t, const char*> files[] = {{SEG_MODEL_CHANGED, nullptr},
                                                           {SEG_SURFACE_MAP_CHANGED, ".sur"},
                                                           {SEG_COLOR_MAP_CHANGED, ".col"},
                                                           {SEG_GROUPS_CHANGED, ".grp"}};
    for (const auto& [flag, extension] : files) {
        const std::string file = extension ? CompanionFileName(segment->name, extension) : segment->name;
        if ((segment->flags & flag & ~skipped) && !ApproveReplacing(String(file.c_str()))) return false;
    }
    return true;
}

// A file (not a folder) stands at the name.
bool FileAt(const std::string& path) {
    const String name(path.c_str());
    return FileExists(name) && !DirectoryExists(name);
}

// The companions of a segment file, each with the flag that says SaveSegment writes it.
struct CompanionKind {
    const char* extension;
    std::uint16_t flag;
};
constexpr CompanionKind kCompanionKinds[] = {
    {".sur", SEG_SURFACE_MAP_CHANGED}, {".col", SEG_COLOR_MAP_CHANGED}, {".grp", SEG_GROUPS_CHANGED}};

// The companion flags whose file would be the segment file itself (a segment file named
// "part.grp" and its groups): those files are never written for it.
std::uint16_t CompanionsAtModelName(const std::string& segmentName) {
    std::uint16_t flags = 0;
    for (const CompanionKind& c : kCompanionKinds)
        if (NamesSegmentFile(segmentName, CompanionFileName(segmentName, c.extension))) flags |= c.flag;
    return flags;
}

// A file at a new name that a save there replaces or removes.
struct FileThere {
    std::string path;
    std::uint16_t flag;  // a companion's flag (0: the model file)
    bool removed;
};

// The files a save of a segment under path replaces or removes: the model file, and every
// decal, colour or group file there already, an older segment's or another model's of the
// same name (one left as it is would be read back with this model). A group file goes when
// the segment has no groups; the others are written, empty where the segment has none.
std::vector<FileThere> FilesReplacedAt(const std::string& path, bool hasGroups) {
    std::vector<FileThere> there;
    if (FileAt(path)) there.push_back({path, 0, false});
    for (const CompanionKind& c : kCompanionKinds) {
        const std::string companion = CompanionFileName(path, c.extension);
        if (FileAt(companion)) there.push_back({companion, c.flag, c.flag == SEG_GROUPS_CHANGED && !hasGroups});
    }
    return there;
}

// Asks before a save under path replaces or removes the files there: the model file alone
// with box 27, as ever; with companions among them, one question naming each file. True
// when nothing is there or the user agreed: the files as they are now are the ones replaced,
// so a stamp kept from an earlier document there asks no second question.
bool AgreeToReplace(const std::string& path, const std::vector<FileThere>& there) {
    if (there.empty()) return true;
    short answer;
    if (there.size() == 1 && there[0].flag == 0) {
        answer = MessageBoxRes(kMsgFileExists, 1);
    } else {
        std::string list;
        for (const FileThere& f : there) {
            const std::string name = FileNameOf(f.path);
            list += "    ";
            list += f.removed ? ResStringFormat(kMsgFileRemoved, name.c_str()).Text() : name;
            list += "\n";
        }
        const String text = ResStringFormat(kMsgFilesExist, FileNameOf(path).c_str(), list.c_str());
        answer = Seam().MessageBox(kMsgFilesExist, text.Text(), 1, ResString(kCaptionId).Text());
    }
    if (answer != 1) return false;
    for (const FileThere& f : there) KeepFileStamp(String(f.path.c_str()));
    return true;
}

void DropSelection(Segment* segment) {
    if (EditState* state = segment->editState) {
        ClearSelection(&state->selection);
        state->currentPoint = state->currentPartner = nullptr;
        state->flags &= ~EDIT_CURRENT_SELECTED;
    }
}

}  // namespace

bool TakesCompanionExtension(const std::string& path) {
    const String normal = NormalPath(path.c_str());
    const std::string model = normal.Length() ? normal.Text() : path;
    for (const char* extension : {".sur", ".col", ".grp", ".pre"})
        if (NamesSegmentFile(model, CompanionFileName(model, extension))) return true;
    return false;
}

std::string NameASaveTakes(const std::string& path) {
    if (!TakesCompanionExtension(path)) return path;
    // The stem as the system keeps the name ("part.grp." is "part.grp" on Windows).
    const String normal = NormalPath(path.c_str());
    std::string model = normal.Length() ? normal.Text() : path;
    const std::size_t separator = LastSeparatorIndex(model, true);
    const std::size_t dot = model.find_last_of('.');  // "." is never a character's second byte
    if (dot != std::string::npos && (separator == std::string::npos || dot > separator)) model.resize(dot);
    return model + ".seg";
}

bool SaveNeedsNewName(const Segment* segment) {
    return SegmentHasModelFile(segment) && TakesCompanionExtension(segment->name);
}

std::string CompanionFileName(const std::string& segmentName, const char* extension) {
    std::size_t sep = LastSeparatorIndex(segmentName, true);
    std::size_t dot = segmentName.find_last_of('.');
    bool hasDot = dot != std::string::npos && (sep == std::string::npos || dot > sep);
    return (hasDot ? segmentName.substr(0, dot) : segmentName) + extension;
}

int LoadSegmentModel(Segment* segment) {
    LoadScope scope(kMsgSegmentNeedsMemory);
    BusyCursor busy;
    Seam().ProgressText(std::string(ResString(kMsgLoading).Text()) + FileNameOf(segment->name) +
                        ResString(kMsgLoadingEnd).Text());
    struct ClearStatus {
        ~ClearStatus() { Seam().ProgressText(""); }
    } clearStatus;
    if (Seam().AbortRequested()) return 0;
    if (!SegmentFileThere(segment->name)) return 0;
    // The companions first, aside: memory that runs out anywhere leaves the segment as it was.
    Companions read;
    // A map the segment has already is its own.
    ReadCompanions(segment,
                   SEG_GROUPS_CHANGED | (segment->surfaceMap ? 0 : SEG_SURFACE_MAP_CHANGED) |
                       (segment->colorMap ? 0 : SEG_COLOR_MAP_CHANGED),
                   &read);
    if (scope.Failed()) return 0;
    // The reader shows its own message for a file that does not read.
    if (!LoadModelFile(segment, segment->name)) return 0;
    HandOver(&read, segment);
    return 1;
}

int LoadSegmentCompanions(Segment* segment) {
    if (!segment->companionsUnread) return 1;
    LoadScope scope(kMsgSegmentNeedsMemory);
    // What the segment holds already, or changed since its model was read, is its own (groups
    // a Muscle window read, colours the Material window read): one copy of each, the one in
    // memory.
    std::uint16_t wanted = 0;
    if (!segment->groups && !(segment->flags & SEG_GROUPS_CHANGED)) wanted |= SEG_GROUPS_CHANGED;
    if (!segment->surfaceMap && !(segment->flags & SEG_SURFACE_MAP_CHANGED)) wanted |= SEG_SURFACE_MAP_CHANGED;
    if (!segment->colorMap && !(segment->flags & SEG_COLOR_MAP_CHANGED)) wanted |= SEG_COLOR_MAP_CHANGED;
    Companions read;
    ReadCompanions(segment, wanted, &read);
    if (scope.Failed()) return 0;
    // Patches already found for the pose stay, unless colours or decals came to find them.
    const bool maps = read.surfaceMap || read.colorMap;
    const bool stale = segment->flags & SEG_PATCHES_STALE;
    HandOver(&read, segment);
    if (!maps && !stale) segment->flags &= static_cast<std::uint16_t>(~SEG_PATCHES_STALE);
    return 1;
}

int WriteSurfaceMap(Segment* segment) {
    // Decals of a segment file named "part.sur" would be written over the model.
    if (CompanionsAtModelName(segment->name) & SEG_SURFACE_MAP_CHANGED) return 0;
    BaseDirectoryScope base(FolderOf(segment->name));
    FileStampOwner document(segment);
    // The file is written from the decals' own lists: bound items come home first.
    bool bound = segment->patchCount > 0;
    if (bound) UnbindPatchMaps(segment->surfaceMap, segment->patches);
    bool ok = WriteReplacing(CompanionFileName(segment->name, ".sur"),
                             [&](std::FILE* f) { return WriteSurfaceMapBody(f, segment->surfaceMap); });
    if (bound) BindPatchMaps(segment->surfaceMap, segment->patches, 0);
    if (!ok) return 0;
    segment->flags &= ~SEG_SURFACE_MAP_CHANGED;
    return 1;
}

int WritePatchColors(Segment* segment) {
    if (CompanionsAtModelName(segment->name) & SEG_COLOR_MAP_CHANGED) return 0;
    BaseDirectoryScope base(FolderOf(segment->name));
    FileStampOwner document(segment);
    bool ok = WriteReplacing(CompanionFileName(segment->name, ".col"),
                             [&](std::FILE* f) { return WriteColorMapBody(f, segment->colorMap); });
    if (!ok) return 0;
    segment->flags &= ~SEG_COLOR_MAP_CHANGED;
    return 1;
}

bool SegmentHasModelFile(const Segment* segment) {
    String ext = String(segment->name.c_str()).Extension();
    return !ext.IsEmpty() && ext != "fig" && ext != "prm";
}

int SegmentLinesFit(Segment* segment) {
    if (!SegmentHasModelFile(segment)) return 1;
    const std::uint16_t writes = segment->flags & ~CompanionsAtModelName(segment->name);
    // A folder where one of its companions goes (a folder named as a companion reads as no
    // companion) refuses the save before any file is written, naming it. A group file that
    // would be removed is only a file: a folder there is left as it is.
    for (const CompanionKind& c : kCompanionKinds)
        if ((writes & c.flag) && (c.flag != SEG_GROUPS_CHANGED || segment->groups) &&
            !NoFolderAtSavedFile(String(CompanionFileName(segment->name, c.extension).c_str())))
            return 0;
    if ((writes & SEG_MODEL_CHANGED) && !ModelFileLinesFit(segment, segment->name)) return 0;
    if (!(writes & (SEG_SURFACE_MAP_CHANGED | SEG_COLOR_MAP_CHANGED))) return 1;
    // The decal and colour files' paths, written into a scratch stream against the segment's
    // folder as their writers write them; without one the writers still refuse such a path.
    ScopedFile scratch(OpenScratchFile());
    if (!scratch.get()) return 1;
    const LongPathRefusals refused;
    BaseDirectoryScope base(FolderOf(segment->name));
    if (writes & SEG_SURFACE_MAP_CHANGED) WriteSurfaceMapBody(scratch.get(), segment->surfaceMap);
    if ((writes & SEG_COLOR_MAP_CHANGED) && !refused.Any())
        WriteColorMapBody(scratch.get(), segment->colorMap);
    return refused.Any() ? 0 : 1;
}

namespace {

// The segment's files that changed, each as its own writer writes it, with the ReplaceTogether
// of its save standing; 1 when every one was written.
int WriteSegmentFiles(Segment* segment) {
    // Its files are compared with what this segment read or saved itself.
    FileStampOwner document(segment);
    // A segment file named with a companion's extension ("part.grp", opened so) has that
    // companion at its own name: the model is saved, the companion is not (and says so).
    const std::uint16_t atModelName = segment->flags & CompanionsAtModelName(segment->name);
    // A path a line of one of its files cannot hold (a map of its export form) refuses the
    // save, saying which, before any file is written: the message says nothing was saved.
    if (!SegmentLinesFit(segment)) return 0;
    if (!ApproveSegmentFiles(segment, atModelName)) return 0;
    BusyCursor busy;
    Seam().ProgressText(std::string(ResString(kMsgSavingSegment).Text()) + BaseName(segment->name) +
                        ResString(kMsgLoadingEnd).Text());
    // A full disk fails every file alike: the save says it once (SaveSegment), no file's
    // trouble.
    const DiskFullWrites full;
    const auto trouble = [&full](int message) {
        if (!full.Any()) MessageBoxRes(message, 0);
    };
    bool ok = true;
    if (segment->flags & SEG_MODEL_CHANGED) {
        SplineNode** model = segment->ModelSplines();
        // A path too long for its line (an export form's map) has been named to the user.
        const LongPathRefusals tooLong;
        if (!WriteModelFile(segment, segment->name, model ? *model : nullptr)) {
            if (!tooLong.Any()) trouble(kMsgTroubleSavingSegment);
            ok = false;
        }
    }
    if ((segment->flags & SEG_SURFACE_MAP_CHANGED & ~atModelName) && !WriteSurfaceMap(segment)) {
        trouble(kMsgTroubleSavingDecals);
        ok = false;
    }
    if ((segment->flags & SEG_COLOR_MAP_CHANGED & ~atModelName) && !WritePatchColors(segment)) {
        trouble(kMsgTroubleSavingColor);
        ok = false;
    }
    if ((segment->flags & SEG_GROUPS_CHANGED & ~atModelName) && !WriteGroupFile(segment)) {
        // A group file the user would not have removed or written there: the answer said it.
        if (!WriteDeclined()) trouble(kMsgTroubleSavingGroups);
        ok = false;
    }
    if (atModelName) {
        ShowMessage(ResStringFormat(kMsgCompanionIsSegmentFile, segment->name.c_str()), 0);
        ok = false;
    }
    Seam().ProgressText("");
    return ok ? 1 : 0;
}

// The trouble message of the writer of `file`, one of the segment's files: its decals,
// colours or groups, else the model (its export forms and their maps too).
int TroubleSavingFile(const Segment* segment, const String& file) {
    const struct {
        const char* extension;
        int message;
    } companions[] = {{".sur", kMsgTroubleSavingDecals}, {".col", kMsgTroubleSavingColor}, {".grp", kMsgTroubleSavingGroups}};
    for (const auto& c : companions)
        if (!file.IsEmpty() && NamesSegmentFile(CompanionFileName(segment->name, c.extension), file.Text()))
            return c.message;
    return kMsgTroubleSavingSegment;
}

}  // namespace

int SaveSegment(Segment* segment) {
    // A request the pools refuse quietly (no recovery point armed: a name or a text comes back
    // empty or cut) would have the model, its decals or its groups written at another name or
    // with a path cut: from such a refusal on the save writes nothing, none of its files takes
    // its name, and Low Memory is said as it ends; refused with a recovery point armed, it
    // leaves by the exception with every file as it was. Either way the segment keeps its
    // marks, so the next Save writes every file again.
    const SaveScope save;
    // A placeholder must never be written over the figure file it names. (A name whose
    // extension memory was refused to is no placeholder: the save has failed.)
    if (!SegmentHasModelFile(segment)) return save.Failed() ? 0 : 1;
    MarksKept<std::uint16_t> marks;
    marks.Room(1);
    marks.Keep(&segment->flags, kSegmentFileMarks);
    const DiskFullWrites full;
    // Each file written whole takes its name with the others; one that could not be written
    // (said by its writer) stays to be saved.
    const FilesSaved saved =
        SaveFilesTogether(save, PartOfSave::kWhatWasWritten, [segment] { return WriteSegmentFiles(segment) == 1; });
    if (saved.moved) marks.Settle();
    // A full disk, told once as such: no file moved.
    if (full.Any())
        TellDiskFull(full.File());
    // A file written that could not take its name: its writer's trouble, which file and why
    // (nothing moved).
    else if (!saved.failure.IsEmpty())
        MessageBoxResWith(TroubleSavingFile(segment, saved.failedTarget), saved.failure, 0);
    return saved.Saved() ? 1 : 0;
}

namespace {
SegmentSavedAsNotice g_savedAs = nullptr;
}  // namespace

void SetSegmentSavedAsNotice(SegmentSavedAsNotice notice) { g_savedAs = notice; }

int SaveSegmentAs(Segment* segment, const std::function<bool(const std::string&)>& nameUsed) {
    // A request the pool refuses quietly (no recovery point armed: a name or a text comes
    // back empty) could make the save look at, ask about or write another place than the one
    // named: from such a refusal on the save asks and writes nothing, moves no file, and says
    // Low Memory as it ends (save_scope.h).
    const SaveScope save;
    FileStampOwner document(segment);
    // A model opened under a companion's extension ("part.grp") is offered a name the save
    // takes: its stem with ".seg".
    std::string name = FileNameOf(NameASaveTakes(segment->name));
    std::string prompt = ResString(kMsgNewSegmentName).Text();
    std::string directory = DirectoryOfName(segment->name);
    // The new name is joined the way the old path is (native test builds use "/").
    std::size_t cut = LastSeparatorIndex(segment->name);
    char separator = cut == std::string::npos ? '\\' : segment->name[cut];
    std::string path;
    for (;;) {
        if (!Seam().RequestText(prompt, &name) || name.empty()) return 0;
        std::string file = name.find('.') == std::string::npos ? name + ".seg" : name;
        path = directory.empty() ? file : directory + separator + file;
        if (nameUsed && nameUsed(path)) {
            MessageBoxRes(kMsgSegmentNameUsed, 0);
            continue;
        }
        // The model would be its own decal, colour or group file (a save there would write
        // them over it, or remove it with an old group file), or its own preview picture.
        if (TakesCompanionExtension(path)) {
            ShowMessage(ResStringFormat(kMsgCompanionExtension, FileNameOf(path).c_str()), 0);
            // Asked again with a name it takes.
            name = FileNameOf(NameASaveTakes(path));
            continue;
        }
        break;
    }
    // The name may have come back cut: no question names it.
    if (save.Failed()) return 0;
    // A decal, colour or group file there that this segment has nothing of, an older
    // segment's or another model's of the same name, would bring its decals, colours or
    // groups back at the next load: it is written empty (a group file is removed) with the
    // rest, once the user agreed to every file the save replaces or removes.
    const std::vector<FileThere> there = FilesReplacedAt(path, segment->groups != nullptr);
    if (!AgreeToReplace(path, there)) return 0;
    const std::uint16_t held = (segment->surfaceMap ? SEG_SURFACE_MAP_CHANGED : 0) |
                               (segment->colorMap ? SEG_COLOR_MAP_CHANGED : 0) |
                               (segment->groups ? SEG_GROUPS_CHANGED : 0);
    // The model file and its companions take the new name together, and only when every
    // one of them was written: a save that fails part way leaves no file under the new name
    // (an older file there stays as it was), and the segment keeps its old name and marks,
    // so the window's caption and the next Save go on naming the old file. So on every way
    // out that is not a save, memory refused part way (it leaves by an exception) included.
    struct OldNameUnlessSaved {
        Segment* segment;
        std::string name;
        std::uint16_t flags;
        bool saved = false;
        ~OldNameUnlessSaved() {
            if (saved) return;
            segment->name.swap(name);  // asks for no memory
            segment->flags = flags;
        }
    } old{segment, segment->name, segment->flags};
    segment->name = path;
    segment->flags |= SEG_MODEL_CHANGED | held;
    for (const FileThere& f : there) segment->flags |= f.flag;
    const FilesSaved saved =
        SaveFilesTogether(save, PartOfSave::kNothing, [segment] { return SaveSegment(segment) == 1; });
    if (!saved.Saved()) {
        // A file that could not take its name says which and why (a file that could not be
        // written has had its own message).
        if (!saved.failure.IsEmpty())
            ShowMessage(ResStringFormat(kMsgSegmentNotSavedAs, path.c_str()) + "\n\n" + saved.failure, 0);
        return 0;
    }
    old.saved = true;
    if (g_savedAs && !SameFilePath(old.name.c_str(), segment->name.c_str())) g_savedAs(segment, old.name);
    return 1;
}

int ConfirmSegmentChanged(Segment* segment) {
    if (!(segment->flags & kChangedFlags)) return 1;
    String text = ResString(kMsgSegmentChangedStart) + BaseName(segment->name).c_str() + ResString(kMsgSegmentChangedEnd);
    short answer = ShowMessage(text, 4);
    // A failed save keeps the window open. A model named with a companion's extension is
    // saved under a name the save takes, asked for as Save As asks (Cancel keeps it open).
    if (answer == 1) return SaveNeedsNewName(segment) ? SaveSegmentAs(segment) : SaveSegment(segment);
    if (answer == 0) {
        segment->flags &= ~kChangedFlags;
        return 1;
    }
    return 0;
}

int RevertSegment(Segment* segment) {
    BusyCursor busy;
    LoadScope scope(kMsgSegmentNeedsMemory);
    if (!SegmentFileThere(segment->name)) return 0;
    Companions read;
    ReadCompanions(segment, SEG_GROUPS_CHANGED | SEG_SURFACE_MAP_CHANGED | SEG_COLOR_MAP_CHANGED, &read);
    if (scope.Failed()) return 0;
    // The selection names points of the lists about to go.
    DropSelection(segment);
    if (!LoadModelFile(segment, segment->name)) return 0;
    FreePatchArray(segment);
    FreePatchMapList(&segment->surfaceMap);
    FreeColorMapList(&segment->colorMap);
    FreeGroupList(&segment->groups);
    HandOver(&read, segment);
    segment->flags &= ~kChangedFlags;
    return 1;
}

int SaveSelectedSegment(Segment* segment, const std::string& figureDirectory) {
    EditState* state = segment->editState;
    if (!state || !state->selection || (state->flags & EDIT_CURRENT_SELECTED)) {
        MessageBoxRes(kMsgNoneSelected, 0);
        return 0;
    }
    // The files written are the segment's part, compared as the segment's own.
    FileStampOwner document(segment);
    SplineNode* copies = nullptr;
    CopyPairs pairs;
    if (!CopySelectedSplines(&copies, &state->selection, &pairs)) return 0;
    for (SelectionNode* n = state->selection; n; n = n->next) {
        n->point->flags |= CP_SELECTED;
        if (n->partner) n->partner->flags |= CP_SELECTED;
    }
    struct Owned {
        SplineNode* list;
        ~Owned() { FreeAttachedSplines(&list); }
    } owned{copies};

    std::string name = "untitled.seg";
    do {
        if (!Seam().RequestText(ResString(kMsgNewSegmentName).Text(), &name)) return 0;
    } while (name.empty());
    std::string stem = name.substr(0, name.rfind('.'));
    char separator = figureDirectory.find('/') != std::string::npos ? '/' : '\\';
    std::string folder = figureDirectory.empty() ? stem : figureDirectory + separator + stem;
    std::string path = folder + separator + stem + ".seg";
    // The part has no groups; its decal and colour files are written where it has any, and
    // where another segment's or model's are there already (emptied), as a Save As does.
    const std::vector<FileThere> there = FilesReplacedAt(path, false);
    if (!AgreeToReplace(path, there)) return 0;
    std::uint16_t replaced = 0;
    for (const FileThere& f : there) replaced |= f.flag;

    if (const float* pivot = segment->Pivot()) OffsetSplines(owned.list, Vec3(pivot[0], pivot[1], pivot[2]));
    // The model and its companions take their names together, once each was written.
    bool ok = true;
    String failure;
    {
        ReplaceTogether together;
        std::uint16_t modelFlag = segment->flags & SEG_MODEL_CHANGED;
        std::int32_t highest = segment->highestNumber;
        int written;
        {
            // The part's export form (the QTM, CTM or OBJ switch on) is of the part's own
            // patches, not the whole segment's: it is written once they are found, below.
            struct PartFormLater {
                PartFormLater() { SetModelExportForm(nullptr); }
                ~PartFormLater() { SetModelExportForm(WriteModelExportForm, ExportFormLinesFit); }
            } later;
            written = WriteModelFile(segment, path, owned.list);
        }
        segment->flags = static_cast<std::uint16_t>((segment->flags & ~SEG_MODEL_CHANGED) | modelFlag);
        segment->highestNumber = highest;
        if (!written) {
            MessageBoxRes(kMsgTroubleSavingSegment, 0);
            return 0;
        }

        // The maps of the patches the copies still span, found by a search over the copies.
        bool bound = segment->patchCount > 0;
        if (bound) UnbindPatchMaps(segment->surfaceMap, segment->patches);
        {
            Segment part;
            part.name = path;
            part.workingSplines = owned.list;
            owned.list = nullptr;
            ok = CopyDecalList(segment->surfaceMap, &part.surfaceMap);
            CopyColorMapList(segment->colorMap, &part.colorMap);
            part.flags |= SEG_PATCHES_STALE;
            // (A search the user stopped writes nothing.)
            ok = ok && FindSegmentPatches(&part, 0);
            if (ok) {
                float bmin[3], bmax[3];
                ComputeMeshBounds(part.workingSplines, bmin, bmax, false);
                const LongPathRefusals tooLong;
                if (!WriteModelExportForm(&part, path, bmin, bmax)) {
                    if (!tooLong.Any()) MessageBoxRes(kMsgTroubleSavingSegment, 0);
                    ok = false;
                }
            }
            if (ok) {
                DropUnboundDecals(&part.surfaceMap);
                PruneColorMap(&part.colorMap);
                if ((part.surfaceMap || (replaced & SEG_SURFACE_MAP_CHANGED)) && !WriteSurfaceMap(&part)) {
                    MessageBoxRes(kMsgTroubleSavingDecals, 0);
                    ok = false;
                }
                if ((part.colorMap || (replaced & SEG_COLOR_MAP_CHANGED)) && !WritePatchColors(&part)) {
                    MessageBoxRes(kMsgTroubleSavingColor, 0);
                    ok = false;
                }
                if ((replaced & SEG_GROUPS_CHANGED) && !WriteGroupFile(&part)) {
                    if (!WriteDeclined()) MessageBoxRes(kMsgTroubleSavingGroups, 0);
                    ok = false;
                }
            }
            // Committed while the part stands: the stamps its files leave go with it, and
            // none is left to whatever comes to stand at its address.
            ok = ok && together.Commit();
            failure = together.FailureText();
        }
        if (bound) BindPatchMaps(segment->surfaceMap, segment->patches, 0);
    }
    if (!failure.IsEmpty()) ShowMessage(ResStringFormat(kMsgSegmentNotSavedAs, path.c_str()) + "\n\n" + failure, 0);
    return ok ? 1 : 0;
}

int ImportSegment(Segment* segment, const std::string& path) {
    if (path.empty()) return 0;
    LoadScope scope;  // from the path's own copy on
    BusyCursor busy;
    // The import shows message 43 itself and leaves the model as it was on failure.
    const String file(path.c_str());
    return scope.Failed() ? 0 : ImportIntoSegment(segment, file);
}

int ExportSegment(Segment* segment, const std::string& path) {
    if (path.empty()) return 0;
    String name(path.c_str());
    // Windows names ignore case: "MODEL.DXF" is a DXF file too.
    std::string extension = name.Extension().Text();
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    using Exporter = int (*)(Segment*, const String&);
    static const struct {
        const char* extension;
        Exporter exporter;
    } kExporters[] = {{"dxf", ExportSegmentDxf},
                      {"rib", ExportSegmentRib},
                      {"obj", ExportSegmentObj},
                      {"qtm", ExportSegmentQtm},
                      {"ctm", static_cast<Exporter>(ExportCtm)}};
    for (const auto& e : kExporters) {
        if (extension != e.extension) continue;
        BusyCursor busy;
        return e.exporter(segment, name);
    }
    // There is no 3DMF writer: a name typed with ".3mf" is refused with its own message.
    if (extension == "3mf")
        MessageBoxRes(kMsgTroubleSaving3dmf, 0);
    else
        ShowMessage(ResString(kMsgCannotExport) + name.FileName() + ResString(kMsgCannotExportEnd), 0);
    return 0;
}
