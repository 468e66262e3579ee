#include "model/segment/segment_commands.h"

#include <cctype>
#include <cstdio>
#include <utility>
#include <vector>

#include "foundation/util/code_page.h"
#include "foundation/util/error_log.h"
#include "foundation/util/file_io.h"
#include "foundation/util/file_stamps.h"
#include "foundation/util/load_scope.h"
#include "foundation/util/messages.h"
#include "foundation/util/stored_path.h"
#include "foundation/util/user_seam.h"
#include "foundation/util/write_approval.h"
#include "model/io/ctm_export.h"
#include "model/io/dxf_export.h"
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

constexpr std::uint16_t kChangedFlags =
    SEG_GROUPS_CHANGED | SEG_MODEL_CHANGED | SEG_SURFACE_MAP_CHANGED | SEG_COLOR_MAP_CHANGED;

std::string BaseName(const std::string& path) {
    std::string file = FileNameOf(path);
    std::size_t dot = file.find_last_of('.');
    return dot == std::string::npos ? file : file.substr(0, dot);
}

bool CanOpen(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f) std::fclose(f);
    return f != nullptr;
}

// Busy cursor for the lifetime of the object.
struct BusyCursor {
    BusyCursor() { Seam().SetBusy(true); }
    ~BusyCursor() { Seam().SetBusy(false); }
};

// Stored paths in the companions are relative to the segment file's folder.
String FolderOf(const std::string& segmentName) { return String(segmentName.c_str()).Directory(); }

// Writes a companion through a ReplacingFile: a failed write leaves the old file as it was.
template <typename Body>
bool WriteReplacing(const std::string& path, Body body) {
    if (!ApproveReplacing(String(path.c_str()))) return false;
    ReplacingFile file;
    if (!file.Open(String(path.c_str()))) return false;
    if (!body(file.Stream())) file.Fail();
    return file.Commit();
}

// Reads one map companion of the segment into *holder when the file is there; a file that
// does not read is logged and leaves *holder as it was.
template <typename Holder, typename Reader>
void ReadCompanion(const Segment* segment, const std::string& path, Holder** holder, Reader reader,
                   const char* logText) {
    // The segment's own stamp (the materials a colour map names are not its files).
    KeepFileStamp(String(path.c_str()), segment);
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return;
    if (!reader(f, holder)) AppendLog(String(logText) + path.c_str() + "]");
    std::fclose(f);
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

// Reads the companions of the segment's file; a map the segment has already is not read.
void ReadCompanions(const Segment* segment, bool keepMaps, Companions* read) {
    std::string grp = CompanionFileName(segment->name, ".grp");
    if (CanOpen(grp)) {
        FileStampOwner document(segment);
        read->groupsRead = ReadGroupFile(grp, &read->groups) != 0;
        if (!read->groupsRead) AppendLog(String("Can't Open Group File: [") + grp.c_str() + "]");
    }
    BaseDirectoryScope base(FolderOf(segment->name));
    if (!keepMaps || !segment->surfaceMap)
        ReadCompanion(segment, CompanionFileName(segment->name, ".sur"), &read->surfaceMap, ReadSurfaceMap,
                      "Can't Open Decal File: [");
    if (!keepMaps || !segment->colorMap)
        ReadCompanion(segment, CompanionFileName(segment->name, ".col"), &read->colorMap, ReadColorMap,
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
}

// The files of the segment that its flags say SaveSegment writes; another program's version
// of any of them is asked about before the first is written, so No leaves all of them as
// they are (the model and its groups and maps belong together).
bool ApproveSegmentFiles(const Segment* segment) {
    const std::pair<std::uint16_t, const char*> files[] = {{SEG_MODEL_CHANGED, nullptr},
                                                           {SEG_SURFACE_MAP_CHANGED, ".sur"},
                                                           {SEG_COLOR_MAP_CHANGED, ".col"},
                                                           {SEG_GROUPS_CHANGED, ".grp"}};
    for (const auto& [flag, extension] : files) {
        const std::string file = extension ? CompanionFileName(segment->name, extension) : segment->name;
        if ((segment->flags & flag) && !ApproveReplacing(String(file.c_str()))) return false;
    }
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
    if (!CanOpen(segment->name)) {
        MessageBoxRes(kMsgSegmentTroubleOpening, 0);
        return 0;
    }
    // The companions first, aside: memory that runs out anywhere leaves the segment as it was.
    Companions read;
    ReadCompanions(segment, true, &read);
    if (scope.Failed()) return 0;
    // The reader shows its own message for a file that does not read.
    if (!LoadModelFile(segment, segment->name)) return 0;
    HandOver(&read, segment);
    return 1;
}

int WriteSurfaceMap(Segment* segment) {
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

int SaveSegment(Segment* segment) {
    // A placeholder must never be written over the figure file it names.
    if (!SegmentHasModelFile(segment)) return 1;
    // Its files are compared with what this segment read or saved itself.
    FileStampOwner document(segment);
    if (!ApproveSegmentFiles(segment)) return 0;
    BusyCursor busy;
    Seam().ProgressText(std::string(ResString(kMsgSavingSegment).Text()) + BaseName(segment->name) +
                        ResString(kMsgLoadingEnd).Text());
    bool ok = true;
    if (segment->flags & SEG_MODEL_CHANGED) {
        SplineNode** model = segment->ModelSplines();
        if (!WriteModelFile(segment, segment->name, model ? *model : nullptr)) {
            MessageBoxRes(kMsgTroubleSavingSegment, 0);
            ok = false;
        }
    }
    if ((segment->flags & SEG_SURFACE_MAP_CHANGED) && !WriteSurfaceMap(segment)) {
        MessageBoxRes(kMsgTroubleSavingDecals, 0);
        ok = false;
    }
    if ((segment->flags & SEG_COLOR_MAP_CHANGED) && !WritePatchColors(segment)) {
        MessageBoxRes(kMsgTroubleSavingColor, 0);
        ok = false;
    }
    if ((segment->flags & SEG_GROUPS_CHANGED) && !WriteGroupFile(segment)) {
        // A group file the user would not have removed or written there: the answer said it.
        if (!WriteDeclined()) MessageBoxRes(kMsgTroubleSavingGroups, 0);
        ok = false;
    }
    Seam().ProgressText("");
    return ok ? 1 : 0;
}

int SaveSegmentAs(Segment* segment, const std::function<bool(const std::string&)>& nameUsed) {
    FileStampOwner document(segment);
    std::string name = FileNameOf(segment->name);
    std::string prompt = ResString(kMsgNewSegmentName).Text();
    std::string directory = String(segment->name.c_str()).Directory().Text();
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
        break;
    }
    if (CanOpen(path)) {
        if (MessageBoxRes(kMsgFileExists, 1) != 1) return 0;
        // The user agreed to replace the files at that name as they are now: a stamp kept
        // from an earlier document there asks no second question.
        KeepFileStamp(String(path.c_str()));
        for (const char* extension : {".sur", ".col", ".grp"})
            KeepFileStamp(String(CompanionFileName(path, extension).c_str()));
    }
    const std::string oldName = segment->name;
    const std::uint16_t oldFlags = segment->flags;
    segment->name = path;
    segment->flags |= SEG_MODEL_CHANGED;
    // A companion of the segment replaced there that this one has nothing of would bring its
    // decals, colours or groups back at the next load: it is written empty (a group file is
    // removed) with the rest.
    const struct {
        const char* extension;
        bool held;
        std::uint16_t flag;
    } companions[] = {{".sur", segment->surfaceMap != nullptr, SEG_SURFACE_MAP_CHANGED},
                      {".col", segment->colorMap != nullptr, SEG_COLOR_MAP_CHANGED},
                      {".grp", segment->groups != nullptr, SEG_GROUPS_CHANGED}};
    for (const auto& c : companions) {
        const String there(CompanionFileName(path, c.extension).c_str());
        if (c.held || (FileExists(there) && !DirectoryExists(there))) segment->flags |= c.flag;
    }
    // The model file and its companions take the new name together, and only when every
    // one of them was written: a save that fails part way leaves no file under the new name
    // (an older file there stays as it was), and the segment keeps its old name and marks,
    // so the window's caption and the next Save go on naming the old file.
    bool saved;
    String failure;
    {
        ReplaceTogether together;
        saved = SaveSegment(segment) == 1;
        saved = saved && together.Commit();
        failure = together.FailureText();
    }
    if (!saved) {
        segment->name = oldName;
        segment->flags = oldFlags;
        // A file that could not take its name says which and why (a file that could not be
        // written has had its own message).
        if (!failure.IsEmpty()) ShowMessage(ResStringFormat(kMsgSegmentNotSavedAs, path.c_str()) + "\n\n" + failure, 0);
        return 0;
    }
    return 1;
}

int ConfirmSegmentChanged(Segment* segment) {
    if (!(segment->flags & kChangedFlags)) return 1;
    String text = ResString(kMsgSegmentChangedStart) + BaseName(segment->name).c_str() + ResString(kMsgSegmentChangedEnd);
    short answer = ShowMessage(text, 4);
    if (answer == 1) return SaveSegment(segment);  // a failed save keeps the window open
    if (answer == 0) {
        segment->flags &= ~kChangedFlags;
        return 1;
    }
    return 0;
}

int RevertSegment(Segment* segment) {
    BusyCursor busy;
    if (!CanOpen(segment->name)) {
        MessageBoxRes(kMsgSegmentTroubleOpening, 0);
        return 0;
    }
    LoadScope scope(kMsgSegmentNeedsMemory);
    Companions read;
    ReadCompanions(segment, false, &read);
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
    if (CanOpen(path)) {
        if (MessageBoxRes(kMsgFileExists, 1) != 1) return 0;
        // The user agreed to replace the files at that name as they are now: a stamp kept
        // from an earlier document there asks no second question.
        KeepFileStamp(String(path.c_str()));
        for (const char* extension : {".sur", ".col", ".grp"})
            KeepFileStamp(String(CompanionFileName(path, extension).c_str()));
    }

    if (const float* pivot = segment->Pivot()) OffsetSplines(owned.list, Vec3(pivot[0], pivot[1], pivot[2]));
    std::uint16_t modelFlag = segment->flags & SEG_MODEL_CHANGED;
    std::int32_t highest = segment->highestNumber;
    int written = WriteModelFile(segment, path, owned.list);
    segment->flags = static_cast<std::uint16_t>((segment->flags & ~SEG_MODEL_CHANGED) | modelFlag);
    segment->highestNumber = highest;
    if (!written) {
        MessageBoxRes(kMsgTroubleSavingSegment, 0);
        return 0;
    }

    // The maps of the patches the copies still span, found by a search over the copies.
    bool bound = segment->patchCount > 0;
    if (bound) UnbindPatchMaps(segment->surfaceMap, segment->patches);
    bool ok = true;
    {
        Segment part;
        part.name = path;
        part.workingSplines = owned.list;
        owned.list = nullptr;
        ok = CopyDecalList(segment->surfaceMap, &part.surfaceMap);
        CopyColorMapList(segment->colorMap, &part.colorMap);
        part.flags |= SEG_PATCHES_STALE;
        if (ok && FindSegmentPatches(&part, 0)) {
            DropUnboundDecals(&part.surfaceMap);
            PruneColorMap(&part.colorMap);
            if (part.surfaceMap && !WriteSurfaceMap(&part)) {
                MessageBoxRes(kMsgTroubleSavingDecals, 0);
                ok = false;
            }
            if (part.colorMap && !WritePatchColors(&part)) {
                MessageBoxRes(kMsgTroubleSavingColor, 0);
                ok = false;
            }
        }
    }
    if (bound) BindPatchMaps(segment->surfaceMap, segment->patches, 0);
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
