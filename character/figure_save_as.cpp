#include "character/figure_save_as.h"

#include <cstdio>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <new>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "character/figure_file.h"
#include "character/projection_map.h"
#include "foundation/util/code_page.h"
#include "foundation/util/error_log.h"
#include "foundation/util/file_io.h"
#include "foundation/util/file_name_checks.h"
#include "foundation/util/file_stamps.h"
#include "foundation/util/file_utils.h"
#include "foundation/util/host_files.h"
#include "foundation/util/messages.h"
#include "foundation/util/reading_file.h"
#include "foundation/util/reads_to_copy.h"
#include "foundation/util/save_scope.h"
#include "foundation/util/stored_line.h"
#include "foundation/util/stored_path.h"
#include "foundation/util/write_approval.h"
#include "materials/attribute.h"
#include "materials/material_file.h"
#include "materials/material_list.h"
#include "materials/material_lookup.h"
#include "model/io/material_maps.h"
#include "model/io/model_import.h"
#include "model/io/skin_file.h"
#include "model/patch/color_map.h"
#include "model/patch/decal.h"
#include "model/patch/map_file_paths.h"
#include "model/segment/group_file.h"
#include "model/segment/segment_commands.h"
#include "model/segment/segment_file.h"
#include "model/spline/spline_edit.h"
#include "model/spline/spline_list.h"

namespace {

// "The figure was not saved as [ %s ].", "[ %s ] could not be copied to [ %s ]." and the
// same with the system's words for why ("...: %s"), and the way out of it.
constexpr int kMsgFigureNotSavedAs = 13487;
constexpr int kMsgNotCopied = 13488;
constexpr int kMsgNotCopiedBecause = 13493;
constexpr int kMsgNotCopiedWayOut = 13494;

constexpr std::size_t kMaxBaseLength = 8;
const char kUnnamedBase[] = "segment";
const char* const kModelCompanions[] = {".grp", ".sur", ".col", ".pre"};
// The export forms a save may write beside a model or a figure file.
const char* const kExportForms[] = {".qtm", ".ctm", ".obj"};

// Room for one more record, made before the step it records (a push then asks for nothing);
// grown by doubling, so a save of many files makes room a few times only.
template <typename T>
void RoomForOneMore(std::vector<T>* records) {
    if (records->size() == records->capacity()) records->reserve(records->size() * 2 + 8);
}

using NumberMap = std::unordered_map<std::uint32_t, std::uint32_t>;
using NumberMaps = std::unordered_map<const Segment*, NumberMap>;

void RemapNumbers(std::uint32_t* number, const NumberMap* map) {
    if (!map) return;
    auto it = map->find(*number);
    if (it != map->end()) *number = it->second;
}

// Corner ids of a decal item or a colour entry: the numbers of the points at its corners.
void RemapIds(std::int32_t ids[4], const NumberMap* map) {
    for (int k = 0; k < 4; ++k) {
        auto id = static_cast<std::uint32_t>(ids[k]);
        RemapNumbers(&id, map);
        ids[k] = static_cast<std::int32_t>(id);
    }
}

// The decal items (none on a patch) and colour entries the segment holds.
void RemapMaps(Segment* s, const NumberMap* map) {
    for (Decal* d = s->surfaceMap; d; d = d->next)
        for (DecalPatchItem* item = d->pending; item; item = item->next) RemapIds(item->ids, map);
    for (ColorMapNode* c = s->colorMap; c; c = c->next)
        for (ColorMapEntry& e : c->entries) RemapIds(e.ids, map);
}

// What a Save As changes in memory, kept so that a save that fails leaves the figure as it
// was: its path and flags and those of its attached figures, the segments' names, flags and
// numbers, the projection maps' pictures and the materials swapped for the figure's own
// copies (the originals are held until the save is through). Also the files it made in the
// new folders, at places nothing stood: a save that fails takes them back, so none is left
// for the next try to number its files around.
class SaveAsJournal {
public:
    SaveAsJournal() = default;
    SaveAsJournal(const SaveAsJournal&) = delete;
    SaveAsJournal& operator=(const SaveAsJournal&) = delete;
    // Another object may come to stand at its address.
    ~SaveAsJournal() {
        try {
            ForgetFileStampsOf(this);
        } catch (...) {
        }
    }
    // (A name the pool could not copy would be put back empty: the save fails before it
    // changes what the name was.)
    void NoteFigure(Figure* f) {
        if (Seen(f)) return;
        FigureState state{f, f->path, f->figureFlags};
        if (state.path.Length() != f->path.Length()) throw std::bad_alloc();
        figures_.push_back(std::move(state));
    }
    void NoteSegment(Segment* s) {
        if (Seen(s)) return;
        segments_.push_back({s, s->name, s->flags, s->highestNumber});
    }
    void NoteMap(ProjectionMap* m) {
        MapState state{m, m->image};
        if (state.image.Length() != m->image.Length()) throw std::bad_alloc();
        maps_.push_back(std::move(state));
    }
    void NoteMaterial(AttrRef* ref, MaterialListNode* original) { materials_.push_back({ref, original}); }
    // A file the save is about to make where nothing stands (and only there: a file that
    // stands is somebody's), noted before it is made, so none is made without its note.
    // Its place is named now as the stamps and the host know it, and the room for its record
    // made, so taking it back asks the pools for nothing, also while they refuse every request.
    // A name memory was refused to is not noted: the save has failed then, and makes nothing.
    // A place whose look the system refuses is taken.
    // That nothing stands there is kept as a stamp: a file the program writes there later
    // becomes the name's last stamp, and one that comes from elsewhere after this look does not.
    void NoteMade(const String& path) {
        OwnFilePlace place;
        if (!PlaceOfOwnFile(path, &place)) return;
        // (Looked at without the pools: a look refused memory would take a file there, even
        // one the program wrote before, for a place the save made, and take it back.)
        if (OwnFilePlaceTaken(place)) return;
        RoomForOneMore(&made_);
        KeepFileStamp(path, this);
        made_.push_back(std::move(place));
    }
    NumberMaps& Numbers() { return numbers_; }
    // A model about to be numbered anew: its maps both ways, its old numbers in the order
    // of its points and the room for its record are made before any number changes, and the
    // working copy it holds is kept (the take-back puts it back, bent as it was) while a new
    // one, numbered anew, takes its place. False, the model as it was, when the new copy was
    // refused memory quietly (the save has failed); refused with a recovery point armed, the
    // exception leaves before anything changed.
    bool Renumber(Segment* s);
    // The model's groups are about to be read for the save (a model read only to be posed has
    // not read them): the take-back lets them go again. Noted before they are read.
    void NoteGroupsRead(Segment* s) { groupsRead_.push_back(s); }
    // Every model numbered anew had its skins follow (RemapSkins): the take-back turns them back.
    void NoteSkinsRenumbered() { skinsRenumbered_ = true; }
    // A copy the new figure names that could not be made (the disk full, its source held by
    // another program, its move into place refused): the save fails, and names the first to
    // the user, with the system's code of the step that failed (0: none is known).
    void NoteFailedCopy(const String& source, const String& target, int error) {
        if (copyFailed_) return;
        copyFailed_ = true;
        failedSource_ = source;
        failedTarget_ = target;
        failedError_ = error;
    }
    // A file the save copies or converts could not be read (its reading said so, naming it):
    // the save fails.
    void NoteUnreadSource() {
        if (copyFailed_) return;
        copyFailed_ = true;
        unreadSource_ = true;
    }
    bool CopyFailed() const { return copyFailed_; }
    // Which file, why, and what to do: nothing was saved, so the user frees what held the copy
    // and tries again.
    String FailedCopyText() const {
        // (The file that could not be read was named as its reading failed.)
        if (unreadSource_) return ResString(kMsgNotCopiedWayOut);
        const String which =
            failedError_ != 0
                ? ResStringFormat(kMsgNotCopiedBecause, failedSource_.Text(), failedTarget_.Text(),
                                  SystemErrorText(failedError_).Text())
                : ResStringFormat(kMsgNotCopied, failedSource_.Text(), failedTarget_.Text());
        return which + "\n\n" + ResString(kMsgNotCopiedWayOut);
    }

    // The save went through: the originals the figure no longer uses are let go.
    void Commit() {
        for (const MaterialSwap& m : materials_)
            if (m.original) ReleaseMaterial(m.original->attribute);
        materials_.clear();
        made_.clear();
        // The working copies the models held before their new numbers.
        for (Renumbered& r : renumbered_) FreeAttachedSplines(&r.working);
        renumbered_.clear();
        groupsRead_.clear();
    }
    // Asks for no memory but to put the numbers back (without it they stay as renumbered).
    void RollBack(Figure* figure) noexcept;

private:
    struct FigureState {
        Figure* figure;
        String path;
        std::uint8_t flags;
    };
    struct SegmentState {
        Segment* segment;
        std::string name;
        std::uint16_t flags;
        std::int32_t highest;
    };
    struct MapState {
        ProjectionMap* map;
        String image;
    };
    struct MaterialSwap {
        AttrRef* ref;
        MaterialListNode* original;
    };
    // A model numbered anew, with what puts it back.
    struct Renumbered {
        Segment* segment;
        std::vector<std::uint32_t> numbers;  // its points' old numbers, in the order of its points
        SplineNode* working;                 // the working copy it held
    };
    bool Seen(const void* p) {
        for (const void* q : seen_)
            if (q == p) return true;
        seen_.push_back(p);
        return false;
    }

    std::vector<const void*> seen_;
    std::vector<FigureState> figures_;
    std::vector<SegmentState> segments_;
    std::vector<MapState> maps_;
    std::vector<MaterialSwap> materials_;
    std::vector<OwnFilePlace> made_;
    NumberMaps numbers_;
    // For the take-back: each model's new numbers back to the old, the models numbered anew,
    // the models whose groups were read for the save.
    NumberMaps back_;
    std::vector<Renumbered> renumbered_;
    std::vector<Segment*> groupsRead_;
    bool skinsRenumbered_ = false;
    bool copyFailed_ = false;
    bool unreadSource_ = false;
    String failedSource_, failedTarget_;
    int failedError_ = 0;
};

// The journal of the Save As running; null otherwise (a renumber on its own keeps none).
SaveAsJournal* g_journal = nullptr;

bool HasModelFile(const Segment* s) {
    String ext = String(s->name.c_str()).Extension();
    return !ext.IsEmpty() && !(ext == "prm") && !(ext == "fig");
}

// True once a copy of this save failed: nothing more is copied.
bool CopyFailed() { return g_journal && g_journal->CopyFailed(); }

// What a look at a file the save copies or converts found: nothing, something (a file or a
// folder), or no answer from the system, which refuses the file as one that cannot be read
// (said, naming it) and fails the save (memory refused to the look has failed it already, and
// it says Low Memory: the file is not taken for one that cannot be read then).
enum class SourceLook { kNothing, kThere, kRefused };
SourceLook LookAtSource(const String& path) {
    switch (LookAtFile(path)) {
        case FileLook::kNothing: return SourceLook::kNothing;
        case FileLook::kThere: return SourceLook::kThere;
        case FileLook::kNoAnswer: break;
    }
    if (!InFailedSave()) {
        // (Only copied: the figure that read the file still holds what it read.)
        const ReadsToCopy copying;
        RefuseUnreadableFile(path);
    }
    if (g_journal) g_journal->NoteUnreadSource();
    return SourceLook::kRefused;
}

// Copies source to target unless target is there already or source is missing. False when the
// copy could not be made (noted for the save, which fails: the new figure would name a file
// that is not there, or one outside its folder).
bool CopyIfMissing(const String& source, const String& target) {
    // A source the system gives no answer about is one that cannot be read, never one that is
    // not there: the save fails (a new figure would name a file not copied).
    const SourceLook look = LookAtSource(source);
    if (look == SourceLook::kRefused) return false;
    if (look == SourceLook::kNothing || FileExists(target)) return true;
    if (g_journal) g_journal->NoteMade(target);
    int error = 0;
    if (CopyFileWithStatus(source, target, &error)) return true;
    if (g_journal) g_journal->NoteFailedCopy(source, target, error);
    return false;
}

bool CopyCompanions(const String& oldPath, const String& newPath,
                    std::initializer_list<const char*> extensions) {
    for (const char* ext : extensions)
        if (!CopyIfMissing(oldPath.WithoutExtension() + ext, newPath.WithoutExtension() + ext)) return false;
    return true;
}

// Something stands at the name: a file, or a folder where a file would go.
bool Occupied(const String& path) { return FileExists(path) != 0; }

// True when an export of the file's name stands beside it: one of its export forms, or a map
// such an export bakes ("maps\<name>_opmap_1.tga" and the like, under the start its maps take
// there: ExportMapStem). A model or a figure file put there would write its own export over it.
bool ExportStandsBeside(const String& path) {
    for (const char* ext : kExportForms)
        if (Occupied(path.WithoutExtension() + ext)) return true;
    const String mapFolder = JoinPath(path.Directory(), "maps");
    std::vector<HostListed> maps;
    if (HostListFolder(mapFolder, (ExportMapStem(mapFolder, path.BaseName()) + "_*").Text(), &maps))
        for (const HostListed& map : maps)
            if (!map.folder) return true;
    return false;
}

// True when nothing on the disk takes the place of a file of the save: nothing at its name, at
// its companions' names (`companions`), no export of its name beside it, and its folder's name
// free for a folder. Asks no more once something is found.
template <std::size_t N>
bool DiskPlaceFree(const String& path, const char* const (&companions)[N]) {
    if (Occupied(path)) return false;
    for (const char* companion : companions)
        if (Occupied(path.WithoutExtension() + companion)) return false;
    if (ExportStandsBeside(path)) return false;
    const String folder = path.Directory();
    return !(FileExists(folder) && !DirectoryExists(folder));
}

// The files of the figure's save: its models and its attached figures' files where they are,
// and the places this Save As gave them. A place one of them holds is no place for another
// file of the save, even before the file is on the disk (a model never written yet), and
// neither is a place of the same name with another extension (sword\sword.seg beside
// sword\sword.fig): a model and a figure file each keep their preview and their export forms
// (".pre", ".qtm", ".ctm", ".obj") beside them under their own name.
class OwnFiles {
public:
    void Add(const String& path) {
        if (path.Length()) paths_.push_back(path.Text());
    }
    // True when `path`, or its name with another extension, is one of them other than `own`.
    bool HeldByAnother(const String& path, const String& own) const {
        if (SameFilePath(path.Text(), own.Text())) return false;
        const String stem = path.WithoutExtension();
        for (const std::string& p : paths_) {
            if (SameFilePath(p.c_str(), own.Text())) continue;
            if (SameFilePath(p.c_str(), path.Text()) ||
                SameFilePath(String(p.c_str()).WithoutExtension().Text(), stem.Text()))
                return true;
        }
        return false;
    }

private:
    std::vector<std::string> paths_;
};

bool TreeHasSkinsOrDecals(const Segment* first) {
    for (const Segment* s = first; s; s = s->nextSibling)
        if (s->skins || s->surfaceMap || TreeHasSkinsOrDecals(s->firstChild)) return true;
    return false;
}

void MarkMoved(Figure* figure) {
    if (g_journal) g_journal->NoteFigure(figure);
    figure->figureFlags |= kFigureChanged | kFigureRepose | kFigureAttributesChanged;
    if (TreeHasSkinsOrDecals(figure->rootSegment)) figure->figureFlags |= kFigureSkinsChanged;
}

Segment* FindPlaceholder(Segment* first, const Segment* attachedRoot) {
    for (Segment* s = first; s; s = s->nextSibling) {
        if (s->attachedRoot == attachedRoot) return s;
        if (Segment* found = FindPlaceholder(s->firstChild, attachedRoot)) return found;
    }
    return nullptr;
}

// The files an attached figure keeps beside its figure file under its name.
const char* const kFigureCompanions[] = {".att", ".ski", ".cid", ".pre"};

// Where an attached figure goes in the folder of the figure it is attached to:
// <folder>\<its name>\<its file name>, or, where that place is another's (a file there already,
// at its companions' names or an export of its name beside it, an attached figure of the same
// file name from another folder, a file of the save), a numbered folder and file
// (<name>1\<name>1.fig): a save never writes one attached figure over another, nor over a
// file that stood there (its export form neither).
String AttachedFigurePlace(const Figure* sub, const String& folder, OwnFiles* own,
                           std::vector<std::string>* placed) {
    const String base = sub->path.BaseName(), extension = sub->path.Extension();
    String path;
    for (int n = 0;; ++n) {
        const String name = n == 0 ? base : base + String(n);
        path = JoinPath(JoinPath(folder, name), n == 0 ? sub->path.FileName() : name + "." + extension);
        bool free = true;
        for (const std::string& p : *placed)
            if (SameFilePath(p.c_str(), path.Text())) free = false;
        if (free && !SameFilePath(path.Text(), sub->path.Text()))
            free = !own->HeldByAnother(path, sub->path) && DiskPlaceFree(path, kFigureCompanions);
        if (free || n >= 9999) break;
    }
    placed->push_back(path.Text());
    own->Add(path);
    return path;
}

void MoveAttachedFigures(Figure* figure, OwnFiles* own, std::vector<std::string>* placed) {
    String folder = figure->path.Directory();
    for (Figure* sub = figure->firstAttached; sub; sub = sub->nextAttached) {
        String newPath = AttachedFigurePlace(sub, folder, own, placed);
        if (!CopyCompanions(sub->path, newPath, {".pre"})) return;
        if (g_journal) g_journal->NoteFigure(sub);
        if (Segment* placeholder = FindPlaceholder(figure->rootSegment, sub->rootSegment)) {
            if (g_journal) g_journal->NoteSegment(placeholder);
            placeholder->name = HostPath(newPath).Text();
        }
        sub->path = newPath;
        MarkMoved(sub);
        MoveAttachedFigures(sub, own, placed);
    }
}

// The start of a model's name that fits in `bytes`, cut on whole characters (in code page
// 932 a cut inside a character would leave a lead byte that takes the "\" after it as its
// second byte), without the blanks and dots at its end, which the system drops from a
// folder's name.
String CutName(const String& base, std::size_t bytes) {
    const char* text = base.Text();
    const char* within = text + WholeCharsWithin(text, bytes);
    std::size_t kept = 0;
    for (const char* p = text; p < within; p = NextChar(p))
        if (*p != ' ' && *p != '.') kept = std::size_t(NextChar(p) - text);
    return base.Left(kept);
}

// The names one Save As gave out, so two models whose folders would be one stay apart:
// names that are one once cut, or one to the file system (case folded as it folds it).
class NameTable {
public:
    // `free` says whether a name's place is free on the disk (or the model's own already).
    template <typename Free>
    String Unique(const String& model, Free free) {
        // A name of blanks and dots alone would leave its folder no name.
        const String base = CutName(model, kMaxBaseLength).Length() ? model : String(kUnnamedBase);
        String name = CutName(base, kMaxBaseLength);
        for (int n = 1; (Taken(name) || !free(name)) && n < 99999; ++n) {
            String number(n);
            // A number the pool could not hold would give the same name again, for ever.
            if (number.IsEmpty()) throw std::bad_alloc();
            name = CutName(base, kMaxBaseLength - number.Length()) + number;
        }
        taken_.push_back(name.Text());
        return name;
    }

private:
    bool Taken(const String& name) const {
        for (const std::string& t : taken_)
            if (SameFileName(t.c_str(), name.Text())) return true;
        return false;
    }
    std::vector<std::string> taken_;
};

// The files (materials, pictures) one Save As placed in its figures' folders, so two files
// of one name from two folders keep a copy each (the second's name takes a number) and no
// segment is given another's material or picture. A file already at a place (an earlier
// figure's, the user's own) is never written over nor taken for the copy: the copy takes a
// number too.
class FilePlaces {
public:
    // Where the file `source` goes in `folder`.
    String Place(const String& source, const String& folder) {
        const String fileName = source.FileName();
        String target = JoinPath(folder, fileName);
        for (int n = 1;; ++n) {
            // The file where it is already stays there.
            if (SameFilePath(target.Text(), source.Text())) break;
            const Placed* placed = Find(target);
            if (placed && SameFilePath(placed->source.c_str(), source.Text())) return target;
            if (!placed && (!Occupied(target) || n >= 99999)) break;
            const String number(n);
            if (number.IsEmpty()) throw std::bad_alloc();
            target = JoinPath(folder, fileName.ExtensionPtr()
                                          ? fileName.WithoutExtension() + number + "." + fileName.Extension()
                                          : fileName + number);
        }
        placed_.push_back({target.Text(), source.Text()});
        return target;
    }
    // A file the figure uses where it is already: its place is its own.
    void Reserve(const String& path) {
        if (path.Length()) placed_.push_back({path.Text(), path.Text()});
    }

private:
    struct Placed {
        std::string target, source;
    };
    const Placed* Find(const String& target) const {
        for (const Placed& p : placed_)
            if (SameFilePath(p.target.c_str(), target.Text())) return &p;
        return nullptr;
    }
    std::vector<Placed> placed_;
};

// This figure's own copy of a material file: other figures keep the original.
void RelocateMaterial(AttrRef* ref, const String& folder, FilePlaces* places) {
    Attribute* a = ref->material ? ref->material->attribute : nullptr;
    if (!a || a->GetType() < kAttrBasic || (a->GetType() > 89 && a->GetType() != kAttrWave)) return;
    String target = places->Place(a->name, JoinPath(folder, "Material"));
    if (SameFilePath(a->name.Text(), target.Text())) return;
    if (a->flags & kAttrModified) {
        // Unsaved edits go into the copy; the original keeps its name and its own pending
        // save on every way out (memory refused to the writing leaves by an exception).
        struct Original {
            Attribute* a;
            String name;
            ~Original() {
                a->name = std::move(name);
                a->flags |= kAttrModified;
            }
        };
        bool written;
        int error = 0;
        {
            if (g_journal) g_journal->NoteMade(target);
            // A name the pool could not copy would be put back empty.
            String name(a->name);
            if (name.Length() != a->name.Length()) throw std::bad_alloc();
            Original original{a, std::move(name)};
            a->name = target;
            written = CreateDirectoryPath(target) && WriteMaterialFile(a, &error);
        }
        // The figure's copy that holds the edits could not be written: the save fails, saying
        // why.
        if (!written) {
            if (g_journal) g_journal->NoteFailedCopy(a->name, target, error);
            return;
        }
    } else {
        if (!CopyIfMissing(a->name, target)) return;
        // A material no file holds yet keeps its name.
        if (!FileExists(target)) return;
    }
    AttrRef* fresh = FindOrLoadMaterial(target, nullptr, 1.0f);
    // A copy that does not read again would leave the figure naming the original.
    if (!fresh) {
        if (g_journal) g_journal->NoteFailedCopy(a->name, target, 0);
        return;
    }
    // The original is let go once the save is through (SaveAsJournal::Commit).
    if (g_journal) {
        g_journal->NoteMaterial(ref, ref->material);
    } else {
        ReleaseMaterial(a);
    }
    ref->material = fresh->material;
    fresh->material = nullptr;
    AttrRef* none = fresh;
    FreeAttrRefList(&none);
}

struct RelocateContext {
    NameTable names;
    FilePlaces materials, maps;
    OwnFiles own;
    // A name the save could not give (its line too long) was named to the user: the save
    // fails, and takes back what it made.
    bool refused = false;
    // Renumbered models that stay where they are, in the new folder already.
    std::vector<Segment*> renumberedInPlace;
};

// Whether a decal or colour file stands at `path` for a save to copy or convert: false when
// nothing does or a folder stands there (no such file), and false, the file refused as one
// that cannot be read (said, naming it; the save notes it and fails), when the system gave no
// answer about it.
bool MapCompanionThere(const String& path) {
    return LookAtSource(path) == SourceLook::kThere && !DirectoryExists(path);
}

// Whether a decal or colour file just read by CopyMapFileRenamingPaths (`why`) is one its
// document's reading refuses: what does not read as such a file, its last item cut included,
// by the rule of its readers. Refused, it is said, naming it (RefuseFile).
bool RefusedAsMapFile(const String& file, MapReadResult why) {
    if (why == kMapOk) return false;
    RefuseFile(file, why == kMapTooNew      ? FileFault::kNewer
                     : why == kMapOtherKind ? FileFault::kOtherKind
                                            : FileFault::kCutShort);
    return true;
}

// A decal (".sur") or colour (".col") file copied to a model's new place names the pictures
// and materials it names from there, as the figure's own copies of them: a picture is copied
// into the maps folder beside the model (as a projection map's picture is), a material into
// the figure's Material folder (as the segment's materials are), and the copy names each from
// its own folder, so the new figure's folder moves as a whole. Its lines that name files are
// read whole, however long (ReadPathLine), and the copy's line is made as every stored path's
// is (StoredPathForLine): a name it cannot hold is refused to the user before its file is
// copied, and the save fails, never leaving a line that names another file from the new
// folder. A name the copy cannot give otherwise keeps its line as it was: a file that is not
// there, one on a project the program does not know or on another machine's share (reached
// only once the user agrees, as a reading would ask), or a file of another path style. A file
// that is no decal or colour file of this program's, or one cut short, is refused as a document's
// reading refuses it, naming it, and fails the save.
// A copy that could not be made, of the file or of a picture or material it names (the disk
// full, a move into place refused), fails the save: the file is never left naming the old
// places. With the model's points numbered anew (`numbers`), the copy's decal items and colour
// entries take their corners' new numbers, so each stays on the patch where it was.
// False when the save fails here (ctx->refused, or the journal's failed copy, says why).
bool CopyMapCompanion(const String& source, const String& target, bool pictures, const String& figureFolder,
                      const NumberMap* numbers, RelocateContext* ctx) {
    // The file could not be read, which its reading said, naming it: the save fails.
    const auto refusedRead = [] {
        if (g_journal) g_journal->NoteUnreadSource();
        return false;
    };
    // A look the system gives no answer to is a file that cannot be read, never none; a folder
    // at the name is no decal or colour file.
    if (!MapCompanionThere(source)) return !CopyFailed();
    if (FileExists(target)) return true;
    if (g_journal) g_journal->NoteMade(target);
    const String from = source.Directory(), to = target.Directory();
    bool refused = false, notCopied = false;
    const auto rename = [&](std::string* stored, int style) {
        if (style != kPathStyleNative) return true;
        String path(stored->c_str());
        if (IsOnUnknownLogicalDrive(path)) return true;
        {
            const BaseDirectoryScope base(from);
            if (!ResolveStoredPath(style, &path) || path.IsEmpty()) return true;
        }
        path = HostPath(path);
        if (IsNetworkPath(path.Text()) && !IsInFolderTree(path.Text(), from.Text())) return true;
        if (!FileExists(path) || DirectoryExists(path)) return true;
        const String place = pictures ? ctx->maps.Place(path, JoinPath(to, "maps"))
                                      : ctx->materials.Place(path, JoinPath(figureFolder, "Material"));
        String made;
        {
            const BaseDirectoryScope base(to);
            const LongPathRefusals tooLong;
            if (!StoredPathForLine(place, &made)) {
                // Memory refused to the stored form ends the save as Low Memory.
                if (!tooLong.Any()) throw std::bad_alloc();
                refused = true;
                return false;
            }
        }
        if (!CopyIfMissing(path, place)) {
            notCopied = true;
            return false;
        }
        if (!FileExists(place) || made.IsEmpty()) return true;
        *stored = made.Text();
        return true;
    };
    const auto renumber = [numbers](std::int32_t ids[4]) { RemapIds(ids, numbers); };
    const auto failed = [&](int error) {
        if (g_journal) g_journal->NoteFailedCopy(source, target, error);
        return false;
    };
    // Read as a document is: an open or a read the system fails (the first included, or part
    // way) refuses the file, naming it, and the save fails; never taken for a file that is no
    // decal or colour file of this program's, which would be copied as it is, its corners
    // naming the old numbers and its pictures the old places. The file is only read to be
    // copied: its segment still holds what it read, and its next save asks nothing for it.
    const ReadsToCopy copying;
    ReadingFile in(source);
    if (!in) return in.Refused() ? refusedRead() : failed(LastSystemError());
    if (!CreateDirectoryPath(target)) return failed(0);
    ReplacingFile out;
    if (!out.Open(target)) return failed(InFailedSave() || out.OpenRefusalSaid() ? 0 : LastSystemError());
    MapReadResult why = kMapOk;
    // (A copy that fails for a rename or a write says so below, by `refused`, `notCopied` or
    // the commit's error.)
    CopyMapFileRenamingPaths(in.get(), out.Stream(), rename,
                             numbers ? std::function<void(std::int32_t[4])>(renumber) : nullptr, &why);
    if (in.Refused()) {
        out.Discard();
        return refusedRead();
    }
    if (refused) {
        ctx->refused = true;
        return false;
    }
    // (Said by the picture's or the material's copy.)
    if (notCopied) return false;
    // A file the document's reading would refuse (another kind of file, a newer version's, one
    // that ends before what it holds is whole) is refused as that reading refuses it, naming
    // it, and fails the save: never copied as it is, its corners naming the old numbers.
    if (RefusedAsMapFile(source, why)) {
        out.Discard();
        return refusedRead();
    }
    return out.Commit() || failed(out.Error());
}

// True when a model may go to `target`: it is the model's own file, or neither a file of the
// save nor anything on the disk stands there, at its companions' or export forms' names or
// among the maps its exports bake ("maps\<name>_opmap_1.tga" and the like beside it, under the
// start its maps take there: ExportMapStem), and its folder's name is free for a folder.
bool ModelPlaceFree(const String& target, const String& old, const RelocateContext& ctx) {
    if (SameFilePath(target.Text(), old.Text())) return true;
    return !ctx.own.HeldByAnother(target, old) && DiskPlaceFree(target, kModelCompanions);
}

void RelocateSegment(void* context, Segment* s, short, void*) {
    auto* ctx = static_cast<RelocateContext*>(context);
    Figure* owner = s->owner;
    // After a refusal or a failed copy the save fails: nothing more is copied.
    if (!owner || ctx->refused || CopyFailed()) return;
    if (g_journal) g_journal->NoteSegment(s);
    String folder = owner->path.Directory();
    if (HasModelFile(s)) {
        String old(s->name.c_str());
        // A model opened under a companion's extension ("part.grp", its own group file's name)
        // goes to a name a save takes: its stem with ".seg".
        const std::string taken = NameASaveTakes(s->name);
        const String model(taken.c_str());
        if (model.Length() != taken.size()) throw std::bad_alloc();
        const String extension = model.Extension();
        const auto place = [&](const String& name) {
            return JoinPath(JoinPath(folder, name), name + "." + extension);
        };
        String base = ctx->names.Unique(
            model.BaseName(), [&](const String& name) { return ModelPlaceFree(place(name), old, *ctx); });
        String target = place(base);
        ctx->own.Add(target);
        // The decals and colours follow the model's new numbers, where it has them.
        const NumberMap* numbers = nullptr;
        if (g_journal) {
            const auto renumbered = g_journal->Numbers().find(s);
            if (renumbered != g_journal->Numbers().end()) numbers = &renumbered->second;
        }
        if (SameFilePath(target.Text(), old.Text())) {
            // Its decal and colour files where they stand are written anew with the save.
            if (numbers) ctx->renumberedInPlace.push_back(s);
        } else {
            // The model's files at the new place, copied now or written by the save: nothing
            // stood there (ModelPlaceFree).
            if (g_journal) {
                g_journal->NoteMade(target);
                for (const char* ext : kModelCompanions) g_journal->NoteMade(target.WithoutExtension() + ext);
                for (const char* ext : kExportForms) g_journal->NoteMade(target.WithoutExtension() + ext);
            }
            if (!CopyIfMissing(old, target)) return;
            for (const char* ext : kModelCompanions) {
                const String companion = old.WithoutExtension() + ext;
                // The model file itself is no companion of its own ("part.grp" has no groups).
                if (NamesSegmentFile(s->name, companion.Text())) continue;
                const bool pictures = std::strcmp(ext, ".sur") == 0;
                const bool copied = pictures || std::strcmp(ext, ".col") == 0
                                        ? CopyMapCompanion(companion, target.WithoutExtension() + ext,
                                                           pictures, folder, numbers, ctx)
                                        : CopyIfMissing(companion, target.WithoutExtension() + ext);
                if (!copied) return;
            }
            s->name = HostPath(target).Text();
            // A loaded model is written at its new place at the save, and its groups where it
            // holds them: a model read only to be posed has not read its group file, which
            // was copied there and must not go as if its last group had.
            if (s->record) s->flags |= SEG_MODEL_CHANGED | (s->groups ? SEG_GROUPS_CHANGED : 0);
        }
    } else if (String(s->name.c_str()).Extension().IsEmpty()) {
        // A ghost has no file: its name, which a figure file's reading puts in the figure's
        // folder, goes with the figure.
        s->name = HostPath(JoinPath(folder, String(s->name.c_str()).FileName())).Text();
    }
    for (AttrRef* r = s->attributes; r && !CopyFailed(); r = r->next)
        RelocateMaterial(r, folder, &ctx->materials);
    String modelFolder = String(s->name.c_str()).Directory();
    if (modelFolder.Length() == 0) modelFolder = folder;
    for (ProjectionMap* m = s->projectionMaps; m && !CopyFailed(); m = m->next) {
        String target = ctx->maps.Place(m->image, JoinPath(modelFolder, "maps"));
        if (SameFilePath(target.Text(), m->image.Text())) continue;
        if (!CopyIfMissing(m->image, target)) return;
        // A picture that is not there keeps its name.
        if (!FileExists(target)) continue;
        if (g_journal) g_journal->NoteMap(m);
        m->image = HostPath(target);
    }
}

// A renumbered model that stays where it is keeps its decal and colour files there: their
// corner ids are written anew with its new numbers, with the save's other files (a file the
// segment writes from what it holds is left to it). False when one could not be written
// (said, unless the user chose to keep another program's version).
bool RenumberMapFilesInPlace(const std::vector<Segment*>& segments) {
    for (Segment* s : segments) {
        const auto numbers = g_journal->Numbers().find(s);
        if (numbers == g_journal->Numbers().end()) continue;
        const FileStampOwner document(s);
        for (const auto& [ext, flag] :
             {std::pair<const char*, std::uint16_t>{".sur", SEG_SURFACE_MAP_CHANGED},
              std::pair<const char*, std::uint16_t>{".col", SEG_COLOR_MAP_CHANGED}}) {
            const std::string file = CompanionFileName(s->name, ext);
            const String path(file.c_str());
            if ((s->flags & flag) || NamesSegmentFile(s->name, file)) continue;
            if (!MapCompanionThere(path)) {
                if (CopyFailed()) return false;
                continue;
            }
            // Read as a document is (ReadingFile): a read the system fails, at the first byte
            // or part way, refuses the file, naming it, and fails the save, which would leave
            // the file naming the old numbers. It is the segment's file read anew (kept before
            // it is opened), so what is written back is what it holds now, its corners renumbered.
            // (Its segment, which writes the file from what it holds, asks nothing for it after.)
            KeepFileStamp(path);
            const ReadsToCopy converting;
            ReadingFile in(path);
            const ReplaceRefusals refused;
            const DiskFullWrites full;
            ReplacingFile out;
            const bool opened = in && ApproveReplacing(path) && out.Open(path);
            MapReadResult why = kMapOk;
            const bool mapFile =
                opened && CopyMapFileRenamingPaths(
                              in.get(), out.Stream(), [](std::string*, int) { return true; },
                              [&](std::int32_t ids[4]) { RemapIds(ids, &numbers->second); }, &why);
            // A file its reading would refuse (another kind, a newer version's, cut short) is
            // refused so, naming it: the save fails, and the file stays as it is.
            if (in.Refused() || (opened && RefusedAsMapFile(path, why))) {
                out.Discard();
                g_journal->NoteUnreadSource();
                return false;
            }
            // A copy that stopped part way (a write the system failed) is never moved into
            // place; its commit tells a full disk by the system's own code.
            if (!mapFile) out.Fail();
            if (out.Commit() && mapFile) continue;
            // A full disk is said as such, once for the whole save, naming the file.
            if (full.Any())
                TellDiskFull(full.File());
            else if (!refused.Any())
                MessageBoxRes(kMsgTroubleSavingFigure, 7);
            return false;
        }
    }
    return true;
}

// The files of the figure and of its attached figures that the save will write where nothing
// stands yet: each figure file with its attribute, skin and export files.
void NoteFigureFilesToBe(const Figure* figure) {
    const String stem = figure->path.WithoutExtension();
    for (const String& path : {figure->path, stem + ".att", stem + ".ski", stem + ".cid"}) g_journal->NoteMade(path);
    for (const char* ext : kExportForms) g_journal->NoteMade(stem + ext);
    for (const Figure* sub = figure->firstAttached; sub; sub = sub->nextAttached) NoteFigureFilesToBe(sub);
}

void NoteAttachedFiles(const Figure* figure, OwnFiles* own) {
    for (const Figure* sub = figure->firstAttached; sub; sub = sub->nextAttached) {
        own->Add(sub->path);
        NoteAttachedFiles(sub, own);
    }
}

// The model's points numbered 1, 2, ... in their order (`map`: old number to new), and its
// working copy replaced by `copy`, a copy of the model made before (numbered the same, point
// for point: a copy has the model's shape); its groups, decals and colours follow the new
// numbers (their files follow as they are copied, or, where the model stays, as the save
// writes them), each decal item taken off its patch first. Asks for no memory.
void ApplyNumbers(Segment* s, const NumberMap& map, SplineNode* copy) {
    std::uint32_t n = 0;
    ForEachListPoint(s->record->splines, [&](ControlPoint* cp) { cp->number = ++n; });
    s->highestNumber = std::int32_t(n);
    std::uint32_t m = 0;
    ForEachListPoint(copy, [&](ControlPoint* cp) { cp->number = ++m; });
    // The patches name points of the working copy it held.
    FreePatchArray(s);
    s->workingSplines = copy;
    UpdateSplines(copy);
    s->flags = std::uint16_t((s->flags & ~SEG_POSE_BENT) | SEG_PATCHES_STALE);
    for (GroupRecord* g = s->groups; g; g = g->next)
        for (std::uint32_t& member : g->members) RemapNumbers(&member, &map);
    UnbindPatchMaps(s->surfaceMap, s->patches);
    RemapMaps(s, &map);
    s->flags |= SEG_MODEL_CHANGED | SEG_GROUPS_CHANGED;
}

// A model numbered anew with no Save As standing (its working copy goes).
bool RenumberModel(Segment* s, NumberMap* map) {
    SplineNode* copy = nullptr;
    if (!CopySplines(*s->ModelSplines(), &copy)) return false;
    std::uint32_t n = 0;
    ForEachListPoint(s->record->splines, [&](ControlPoint* cp) { (*map)[cp->number] = ++n; });
    SplineNode* old = s->workingSplines;
    s->workingSplines = nullptr;
    ApplyNumbers(s, *map, copy);
    FreeAttachedSplines(&old);
    return true;
}

bool SaveAsJournal::Renumber(Segment* s) {
    // (A model the walk meets twice is numbered once: its way back is the first one's.)
    if (numbers_.count(s)) return true;
    NumberMap map, back;
    std::vector<std::uint32_t> numbers;
    std::uint32_t n = 0;
    ForEachListPoint(s->record->splines, [&](ControlPoint* cp) {
        numbers.push_back(cp->number);
        map[cp->number] = ++n;
        back[n] = cp->number;
    });
    RoomForOneMore(&renumbered_);
    SplineNode* copy = nullptr;
    if (!CopySplines(*s->ModelSplines(), &copy)) return false;
    // From here on nothing asks for memory but the records' places, whose refusal lets the
    // new copy go before any number changed.
    try {
        numbers_[s] = std::move(map);
        back_[s] = std::move(back);
    } catch (...) {
        numbers_.erase(s);
        FreeAttachedSplines(&copy);
        throw;
    }
    renumbered_.push_back({s, std::move(numbers), s->workingSplines});
    s->workingSplines = nullptr;
    ApplyNumbers(s, numbers_[s], copy);
    return true;
}

int RenumberList(Segment* first, NumberMaps* maps) {
    int ok = 1;
    for (Segment* s = first; s; s = s->nextSibling) {
        if (!RenumberList(PosedChildren(s), maps)) ok = 0;
        if (HasModelFile(s) && !s->record && !LoadModelFile(s, s->name)) {
            ok = 0;
            continue;
        }
        if (!s->record) continue;
        if (g_journal) g_journal->NoteSegment(s);
        // A model read only to be posed has not read its groups: they are read now, so their
        // members follow the new numbers (and are written with them, not lost).
        if (!s->groups && !(s->flags & SEG_GROUPS_CHANGED)) {
            const std::string groupFile = CompanionFileName(s->name, ".grp");
            const String group(groupFile.c_str());
            // A name the pool could not hold would find no file, and the groups would go.
            if (group.Length() != groupFile.size()) throw std::bad_alloc();
            if (g_journal) g_journal->NoteGroupsRead(s);
            if (!NamesSegmentFile(s->name, groupFile) && FileExists(group) && !DirectoryExists(group) &&
                !ReadGroupFile(groupFile, &s->groups)) {
                // A group file that does not read could neither follow new numbers nor be
                // written anew without losing its groups: the model keeps its numbers, which
                // the file's members name, as a model that does not read keeps them, and the
                // file stays as it is (a Save As copies it as it is).
                AppendLog(String("Can't Open Group File: [") + groupFile.c_str() + "]");
                ok = 0;
                continue;
            }
        }
        // A working copy that could not be made leaves the model as it was: refused quietly,
        // the save has failed, and the rest of the figure keeps its numbers too.
        if (g_journal ? !g_journal->Renumber(s) : !RenumberModel(s, &(*maps)[s])) return 0;
    }
    return ok;
}

void RemapSkins(Segment* parent, Segment* first, const std::unordered_map<const Segment*, NumberMap>& maps,
                Figure* figure) {
    for (Segment* s = first; s; s = s->nextSibling) {
        auto own = maps.find(s);
        auto up = parent ? maps.find(parent) : maps.end();
        for (SkinRecord* r = s->skins; r; r = r->next) {
            std::uint32_t a = std::uint32_t(r->first), b = std::uint32_t(r->second);
            RemapNumbers(&a, up == maps.end() ? nullptr : &up->second);
            RemapNumbers(&b, own == maps.end() ? nullptr : &own->second);
            r->first = std::int32_t(a), r->second = std::int32_t(b);
            if (figure) figure->figureFlags |= kFigureSkinsChanged;
        }
        RemapSkins(s, PosedChildren(s), maps, s->owner);
    }
}

void SaveAsJournal::RollBack(Figure* figure) noexcept {
    // The numbers go back first, by what was made for them before they changed (nothing here
    // asks for memory): the skins follow them, and the flags they raise are put back after.
    for (Renumbered& r : renumbered_) {
        Segment* s = r.segment;
        const auto way = back_.find(s);
        const NumberMap* inverse = way == back_.end() ? nullptr : &way->second;
        // Patches the save found name the new numbers, on the new working copy: they go, to be
        // found again on the copy the model held, which comes back as it was.
        FreePatchArray(s);
        FreeAttachedSplines(&s->workingSplines);
        s->workingSplines = r.working;
        r.working = nullptr;
        std::size_t i = 0;
        ForEachListPoint(s->record->splines, [&](ControlPoint* cp) {
            if (i < r.numbers.size()) cp->number = r.numbers[i++];
        });
        RemapMaps(s, inverse);
        for (GroupRecord* g = s->groups; g; g = g->next)
            for (std::uint32_t& member : g->members) RemapNumbers(&member, inverse);
    }
    renumbered_.clear();
    if (skinsRenumbered_) RemapSkins(nullptr, figure->rootSegment, back_, figure);
    skinsRenumbered_ = false;
    // Groups read only for the save go again: the model had not read them.
    for (Segment* s : groupsRead_) FreeGroupList(&s->groups);
    groupsRead_.clear();
    for (const MaterialSwap& m : materials_) {
        if (m.ref->material) ReleaseMaterial(m.ref->material->attribute);
        m.ref->material = m.original;
    }
    materials_.clear();
    // Moved back, not copied: a copy could be refused memory.
    for (MapState& m : maps_) m.map->image = std::move(m.image);
    for (SegmentState& s : segments_) {
        s.segment->name = std::move(s.name);
        s.segment->flags = s.flags;
        s.segment->highestNumber = s.highest;
    }
    for (FigureState& f : figures_) {
        f.figure->path = std::move(f.path);
        f.figure->figureFlags = f.flags;
    }
    SetSegmentOwners(figure);
    // The files this try made, the last first (a picture before the folder's model): only a
    // file that is as the program's own write left it, never one that came at a noted name
    // the save did not write (the user's, while a failure was told) or that was changed since,
    // and never one another program put there that the save asked about: whatever the answer,
    // a question is no write (nor is the save's write over a file the user agreed to give up
    // one to take back: nothing would be left where the other program's file stood).
    // The comparison goes by each name's last stamp (an owner that kept none), and only a
    // look that finds the file as the program wrote it removes it: a place whose stamp could
    // not be kept leaves that file (a later save numbers around it), and the program goes on.
    // Each place was named when it was noted, so nothing here asks the pools for memory: a save
    // whose memory stays exhausted takes back its files all the same (and the folders it made
    // go with its scope, those left empty).
    const FileStampOwner byLastStamp(&made_);
    for (auto made = made_.rbegin(); made != made_.rend(); ++made) {
        try {
            // The stamps the failed try kept there (a model's, written as its own document)
            // go with the file: the next try's copy there is no other program's.
            TakeBackOwnFile(*made);
        } catch (...) {
        }
    }
    made_.clear();
}

}  // namespace

int RenumberSegmentTree(Segment* first) {
    NumberMaps own;
    NumberMaps& maps = g_journal ? g_journal->Numbers() : own;
    maps.clear();
    int ok = RenumberList(first, &maps);
    RemapSkins(nullptr, first, maps, first ? first->owner : nullptr);
    if (g_journal) g_journal->NoteSkinsRenumbered();
    return ok;
}

int SaveFigureAs(Figure* figure, const String& newPath, bool renumber) {
    // A request the pools refuse from here on fails the save: it asks and writes nothing more,
    // its files take no names, and Low Memory is said once the figure is back as it was.
    const SaveScope save;
    // The new folder and the old one (where files left in place are saved) are the user's.
    WriteScope scope(newPath.Directory(), figure->path.Directory());
    SaveAsJournal journal;
    // The journal stands for this save alone, and on every way out that is not a save (memory
    // refused part way leaves by an exception, which the window tells as Low Memory) the figure
    // goes back to what it was.
    struct Standing {
        SaveAsJournal* journal;
        Figure* figure;
        bool settled = false;
        ~Standing() {
            if (!settled) journal->RollBack(figure);
            g_journal = nullptr;
        }
    } standing{&journal, figure};
    g_journal = &journal;
    // The maps the models' QTM and CTM exports bake are named only as they are written: each
    // is noted where nothing stood before it is made, and taken back with the rest.
    struct MapsNoted {
        MapFileWatcher outer = GetMapFileWatcher();
        MapsNoted() {
            SetMapFileWatcher([](const String& path) {
                if (g_journal) g_journal->NoteMade(path);
            });
        }
        ~MapsNoted() { SetMapFileWatcher(outer); }
    } mapsNoted;
    // The files the figure holds where they are keep their places: no other file of the
    // save is put there.
    RelocateContext context;
    ForEachFigureSegment(&context, figure, 0, nullptr, [](void* c, Segment* s, short, void*) {
        auto* ctx = static_cast<RelocateContext*>(c);
        if (HasModelFile(s)) ctx->own.Add(String(s->name.c_str()));
        for (const AttrRef* r = s->attributes; r; r = r->next)
            if (r->material && r->material->attribute) ctx->materials.Reserve(r->material->attribute->name);
        for (const ProjectionMap* m = s->projectionMaps; m; m = m->next) ctx->maps.Reserve(m->image);
    });
    NoteAttachedFiles(figure, &context.own);
    context.own.Add(newPath);
    // A file the new figure names that could not be copied is said; the figure stays as it
    // was, and the files this try made go (Standing). A copy that met a full disk says so as
    // every save does, once, naming the file (`copying`: only the copies have been written).
    const DiskFullWrites copiesFull;
    const auto notCopied = [&](bool copying) {
        if (copying && copiesFull.Any()) {
            TellDiskFull(copiesFull.File());
            return 0;
        }
        ShowMessage(ResStringFormat(kMsgFigureNotSavedAs, newPath.Text()) + "\n\n" + journal.FailedCopyText(),
                    0);
        return 0;
    };
    if (!CopyCompanions(figure->path, newPath, {".pre", ".cap", ".ca2"})) return notCopied(true);
    MarkMoved(figure);
    figure->path = newPath;
    SetSegmentOwners(figure);
    std::vector<std::string> attachedPlaces;
    MoveAttachedFigures(figure, &context.own, &attachedPlaces);
    // The walk reaches the attached figures' segments through their placeholders.
    if (renumber && !journal.CopyFailed()) RenumberSegmentTree(figure->rootSegment);
    ForEachFigureSegment(&context, figure, 0, nullptr, RelocateSegment);
    // A name a copied file could not give has been named to the user; the figure stays as it
    // was, and the files this try made go (Standing).
    if (context.refused) return 0;
    if (journal.CopyFailed()) return notCopied(true);
    // Names made while memory ran out may be cut: nothing is written at them.
    if (save.Failed()) return 0;
    NoteFigureFilesToBe(figure);
    // Every file the save writes or replaces takes its name with the others, and only once all
    // of them were written (and no request was refused meanwhile): a save that fails leaves
    // every file that stood as it was, the figure under its old name, and the files this try
    // copied into the new folders go (Standing).
    const FilesSaved saved = SaveFilesTogether(save, PartOfSave::kNothing, [&] {
        return RenumberMapFilesInPlace(context.renumberedInPlace) && SaveFigure(figure);
    });
    if (!saved.Saved()) {
        // A decal or colour file left in place that could not be read (named as its reading
        // failed): nothing was saved, and what to do.
        if (journal.CopyFailed()) return notCopied(false);
        // A file that could not take its name says which and why (one that could not be
        // written has had its own message).
        if (!saved.failure.IsEmpty())
            ShowMessage(ResStringFormat(kMsgFigureNotSavedAs, newPath.Text()) + "\n\n" + saved.failure, 0);
        return 0;
    }
    standing.settled = true;
    journal.Commit();
    TellFigureFilesSaved(figure);
    return 1;
}

int SaveFigureAsNamed(Figure* figure, const String& folder, const String& typedName, bool renumber) {
    // The save begins with the names made of what was typed (save_scope.h).
    const SaveScope save;
    // The export switches the typed extension chose stay only with a save: one that fails,
    // or is refused memory part way (it leaves by an exception), puts them back.
    struct Switches {
        int qtm = GetExportQtm(), ctm = GetExportCtm(), obj = GetExportObj();
        bool saved = false;
        ~Switches() {
            if (saved) return;
            SetExportQtm(qtm);
            SetExportCtm(ctm);
            SetExportObj(obj);
        }
    } switches;
    String extension = typedName.Extension();
    SetExportQtm(CompareText(extension, "qtm") == 0);
    SetExportCtm(CompareText(extension, "ctm") == 0);
    SetExportObj(CompareText(extension, "obj") == 0);
    String name = typedName.BaseName();
    switches.saved = SaveFigureAs(figure, JoinPath(JoinPath(folder, name), name + ".fig"), renumber) != 0;
    return switches.saved ? 1 : 0;
}
