#include "skeletal/action.h"

#include <algorithm>
#include <new>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "character/base_directory_scope.h"
#include "character/figure.h"
#include "character/figure_edit.h"
#include "foundation/util/code_page.h"
#include "foundation/util/document_names.h"
#include "foundation/util/file_io.h"
#include "foundation/util/file_name_checks.h"
#include "foundation/util/file_stamps.h"
#include "foundation/util/load_scope.h"
#include "foundation/util/memory_pool.h"
#include "foundation/util/messages.h"
#include "foundation/util/pool_faults.h"
#include "foundation/util/reading_file.h"
#include "foundation/util/save_scope.h"
#include "foundation/util/stored_line.h"
#include "foundation/util/stored_path.h"
#include "foundation/util/user_seam.h"
#include "foundation/util/write_approval.h"
#include "model/channel/channel_set.h"
#include "model/segment/segment.h"
#include "skeletal/action_file.h"
#include "skeletal/copy_places.h"
#include "skeletal/cut_keys.h"

namespace {

// "Action on [" figure "] have Changed. Do you want to Save?"
constexpr int kMsgActionChanged = 766;
constexpr int kMsgActionChangedEnd = 767;

ActionLink* g_links = nullptr;
ActionLink* g_retired = nullptr;  // removed while figures still pointed into them

constexpr int kNoNextKey = 32000;

// "The files of the figure and of its attached figures are saved together or not at all."
constexpr int kMsgNoFigureSaved = 13486;

// Visits each attached figure from `first` on, in the order of the save's and the load's walk:
// each figure, its own attached figures, then the next.
template <typename FigurePointer, typename Visit>
void ForEachAttached(FigurePointer first, const Visit& visit) {
    for (FigurePointer a = first; a; a = a->nextAttached) {
        visit(a);
        ForEachAttached(a->firstAttached, visit);
    }
}

// Each copy's record's number, by the action's keys folder and what the copy is (a copy a
// figure's Save As renamed is numbered as it was, in each action of the figure's).
std::unordered_map<std::string, long>& CopyRecordNumbers() {
    static std::unordered_map<std::string, long> numbers;
    return numbers;
}

std::string CopyRecordKey(const String& keysFolder, const std::string& key) {
    return FilePathKey(keysFolder.Text()) + "\n" + key;
}

// <keys folder>\copy<n>.act.
String CopyRecordPath(const String& folder, long n) {
    return JoinPath(folder, String(("copy" + std::to_string(n) + ".act").c_str()));
}

// The record a copy's keys are loaded by, in the action's keys folder (<keys folder>\copy<n>.act):
// one for each copy (what it is, its AttachedCopy::key) for the program's run, short, and
// never another copy's. The one rule that names it: the reading and the save of the copy's keys
// file (AttachedActionFiles::RecordOf) and its segments' muscle and spine keys
// (ActionKeysRecordOf) all take it from here, so whatever changed the tree in between, they
// agree. Asks the system for memory (std::bad_alloc); a name the pool refused comes back empty
// or cut, which the caller tells by FailedPoolRequests.
String CopyKeysRecord(const Action* action, const std::string& key) {
    std::unordered_map<std::string, long>& numbers = CopyRecordNumbers();
    const String folder = ActionKeysFolder(action);
    const std::string numbered = CopyRecordKey(folder, key);
    const auto found = numbers.find(numbered);
    const long n =
        found != numbers.end() ? found->second : numbers.emplace(numbered, long(numbers.size()) + 1).first->second;
    return CopyRecordPath(folder, n);
}

// The record a copy's keys under the action are kept by, where it was ever named (no keys of
// the copy's were loaded or made under the action otherwise): empty for none.
String NamedCopyKeysRecord(const Action* action, const std::string& key) {
    const String folder = ActionKeysFolder(action);
    const auto found = CopyRecordNumbers().find(CopyRecordKey(folder, key));
    return found == CopyRecordNumbers().end() ? String() : CopyRecordPath(folder, found->second);
}

// The actions the program holds for a figure beyond those its segments hold (the scene's).
FigureActionsLister g_figureActions = nullptr;

// Whether every copy has a keys file the system takes as named: a path past the system's limit
// (or otherwise no file of its folder) is refused with its refusal. Asked before anything is
// written. A request the pool refused since the save began (a name may have come back empty)
// ends it without a word: the save's scope says memory ran out.
bool AttachedFilesSound(const AttachedActionFiles& files) {
    for (const AttachedCopy& copy : files.Copies()) {
        const String file = files.FileOf(copy.figure);
        String resolved;
        ResolveFilePath(file + ".act", &resolved);
        if (InFailedSave() || file.IsEmpty()) return false;
        if (const FileNameFault fault = CheckFileName(resolved.Text()); fault != kFileNameSound) {
            ShowFileNameRefusal(fault, resolved);
            return false;
        }
    }
    return true;
}

// The attached figures' part of SaveAction, each copy's keys in its own file. A request the
// pool refused since the save began (quietly: a name may have come back empty) ends it before
// the next file is written or a name is called unsound; the save's scope says memory ran out.
int SaveAttachedActions(const AttachedActionFiles& files, Action* action) {
    for (const AttachedCopy& copy : files.Copies()) {
        const String path = files.FileOf(copy.figure);
        const String record = files.RecordOf(copy.figure);
        if (InFailedSave() || path.IsEmpty()) return 0;
        // The first that fails ends the save: none of its files will take their names.
        if (!WriteAttachedKeysFile(path, copy.figure->rootSegment, action, record)) return 0;
    }
    return 1;
}

// Reads a copy's keys from `file` for the attached figure, kept as the copy's own record
// (`record`). The action's numbers are its own file's: a copy's file only gives keys. (Kept
// without its path, whose copy would ask the pool.) Its record goes with the action's own
// (RemoveActionLink). (A name the pool refused fails the whole load, which takes the record
// back.)
bool ReadCopyKeys(const String& file, const String& record, Figure* attached, Action* action) {
    String path = std::move(action->path);
    const Action numbers = *action;
    action->path = std::move(path);
    const bool read = ReadActionFile(file, attached->rootSegment, action, record) == 1;
    path = std::move(action->path);
    const std::uint16_t flags = action->flags;
    *action = numbers;
    action->path = std::move(path);
    action->flags = flags;
    if (ActionLink* link = read ? FindActionLink(record) : nullptr; link && link->of.IsEmpty())
        link->of = action->path;
    return read;
}

// Whether a copy's keys file stands; a look the system gave no answer to refuses the action's
// read (said, naming the file), never "no keys": the next save would write the copy's keys
// empty over its file.
bool KeysFileThere(const String& file) {
    const FileLook look = LookAtFile(file);
    if (look == FileLook::kNoAnswer) RefuseUnreadableFile(file);
    return look == FileLook::kThere;
}

// Where the copies' keys of an action's file are.
enum class CopiesKept {
    kNowhere,   // no file says where: an action not saved yet
    kByIndex,   // the keys folder's index names each copy's file
    kOlderWay,  // the previous version's places
};

// Each copy reads its keys as its own record's: those loaded already (keys made on it and not
// saved yet are there too), else its file: the one the keys folder's index names for it (or
// the files of the version before the index, by their walk places), or, for an action the
// previous version wrote, the one that version wrote (AttachedActionFiles::OlderFileOf), so no
// other figure's action shares them and the next save writes them to the copy's own file. A
// copy with no skeletal keys of its own has none (never those of a holder's segment of its
// name), and takes the muscle and spine keys loaded under its record; for an older action it
// goes by LoadAction, as that version read it.
void LoadAttachedActions(const AttachedActionFiles& files, Action* action, CopiesKept kept) {
    for (const AttachedCopy& copy : files.Copies()) {
        Figure* a = copy.figure;
        const String record = files.RecordOf(a);
        bool read = false;
        if (a->rootSegment && !record.IsEmpty()) {  // (empty: a name the pool refused; the read fails)
            if (FindActionLink(record)) {
                read = ReadCopyKeys(record, record, a, action);
            } else if (kept == CopiesKept::kOlderWay) {
                const String olderFile = files.OlderFileOf(a);
                read = !olderFile.IsEmpty() && KeysFileThere(olderFile + ".act") &&
                       ReadCopyKeys(olderFile + ".act", record, a, action);
            } else if (kept == CopiesKept::kByIndex) {
                const String own = files.FileOf(a);
                read = !own.IsEmpty() && KeysFileThere(own + ".act") && ReadCopyKeys(own + ".act", record, a, action);
            }
        }
        if (!read) {
            if (kept == CopiesKept::kOlderWay)
                LoadAction(a, action);
            else if (a->rootSegment)
                AttachLoadedAction(a->rootSegment, nullptr, action);
        }
    }
}

template <typename T>
T* NewRecord() {
    void* mem = PoolAlloc(sizeof(T));
    return mem ? new (mem) T() : nullptr;
}

template <typename T>
void DeleteRecord(T* record) {
    record->~T();
    PoolFree(record);
}

// The muscle and spine files the loaded record of an action names, as they were before a
// save: each file written notes what it names as it is written, so a save whose files then
// did not take their names puts the record back, and it names what the file on the disk
// names.
class MotionNamesKept {
public:
    explicit MotionNamesKept(ActionLink* link) : link_(link) {
        for (const ActionMotionFiles* m = link ? link->motionFiles : nullptr; m; m = m->next)
            before_.push_back({m, m->files[0], m->files[1], m->style});
    }
    void PutBack() {
        if (!link_) return;
        for (ActionMotionFiles** at = &link_->motionFiles; *at;) {
            ActionMotionFiles* m = *at;
            const auto kept = std::find_if(before_.begin(), before_.end(), [m](const Kept& k) { return k.record == m; });
            if (kept == before_.end()) {
                // Noted for a segment the record did not name before.
                *at = m->next;
                DeleteRecord(m);
                continue;
            }
            m->files[0] = kept->files[0];
            m->files[1] = kept->files[1];
            m->style = kept->style;
            at = &m->next;
        }
    }

private:
    struct Kept {
        const ActionMotionFiles* record;
        String files[2];
        int style;
    };
    ActionLink* link_;
    std::vector<Kept> before_;
};

void FreeLink(ActionLink* link) {
    for (ActionLinkEntry* e = link->entries; e;) {
        ActionLinkEntry* next = e->next;
        FreeChannelSet(&e->channels, ChannelPoolFree);
        DeleteRecord(e);
        e = next;
    }
    while (ActionMotionFiles* m = link->motionFiles) {
        link->motionFiles = m->next;
        DeleteRecord(m);
    }
    DeleteRecord(link);
}

bool UnlinkFrom(ActionLink** list, ActionLink* link) {
    for (ActionLink** p = list; *p; p = &(*p)->next)
        if (*p == link) {
            *p = link->next;
            link->next = nullptr;
            return true;
        }
    return false;
}

void Unlink(ActionLink* link) { UnlinkFrom(&g_links, link); }

ActionLink* OwnerIn(ActionLink* list, ChannelSet** slot) {
    for (ActionLink* l = list; l; l = l->next)
        for (ActionLinkEntry* e = l->entries; e; e = e->next)
            if (&e->channels == slot) return l;
    return nullptr;
}

void ChangeUsers(ChannelSet** slot, int delta) {
    if (!slot) return;
    if (ActionLink* live = OwnerIn(g_links, slot)) {
        live->users += delta;
    } else if (ActionLink* retired = OwnerIn(g_retired, slot)) {
        retired->users += delta;
        if (retired->users <= 0 && UnlinkFrom(&g_retired, retired)) FreeLink(retired);
    }
}

// Figure folder: the figure file's path without its file name.
String FigureFolder(const Figure* figure) { return figure->path.Directory(); }

// The files the action's file named for a segment of that name, or null.
const ActionMotionFiles* FindMotionFiles(const ActionLink* link, const String& segmentName) {
    const char* wanted = segmentName.FileNamePart();
    for (const ActionMotionFiles* m = link ? link->motionFiles : nullptr; m; m = m->next)
        if (wanted && m->segmentName.FileNamePart() && EqualNoCase(m->segmentName.FileNamePart(), wanted)) return m;
    return nullptr;
}

// A figure that joins an action loaded before takes its segments' muscle and spine keys: the
// keys loaded for a segment of the same name under the action, else the files the action's
// file names for the segment, found from the segment's own folder as the first reading found
// them. (Segments of one folder have files of their own names: another segment's file is
// never read in place of a segment's.) A segment it names none for has none, and so has one
// whose file is refused, on a share the user declined, or not resolved: its file is not
// opened. True when the segment holds muscle or spine keys of the action afterwards.
bool ReadSegmentMotionFiles(Segment* s, ActionLink* link, Action* action) {
    const MotionFileHooks* hooks = GetMotionFileHooks();
    if (!hooks || !action) return false;
    bool read = false;
    const ActionMotionFiles* named = FindMotionFiles(link, String(s->name.c_str()));
    for (int kind = 0; kind < 2; ++kind) {
        String file;
        if (named && !named->files[kind].IsEmpty()) {
            BaseDirectoryScope base(String(s->name.c_str()).Directory());
            std::string taken = named->files[kind].Text();
            const DocumentNameResult result =
                link->motionFileNames.Take(&taken, kMsgMotionFileOnNetwork, named->style);
            if (result == kDocumentNameFile) file = taken.c_str();
        }
        read = hooks->read(s, kind, file, action) == 1 || read;
    }
    return read;
}

void ForEachPosedSegment(Segment* first, void (*visit)(Segment*, void*), void* context) {
    for (Segment* s = first; s; s = s->nextSibling) {
        visit(s, context);
        ForEachPosedSegment(PosedChildren(s), visit, context);
    }
}

void ForEachFigure(Figure* figure, void (*visit)(Figure*, void*), void* context) {
    if (!figure) return;
    visit(figure, context);
    for (Figure* a = figure->firstAttached; a; a = a->nextAttached) ForEachFigure(a, visit, context);
}

// Whole frame of a key's x, truncated toward zero.
int KeyFrameIndex(const ControlPoint* key) { return static_cast<int>(key->vectors[0]); }

const ControlPoint* NextKey(const ControlPoint* key, const ControlPoint* first) {
    const ControlPoint* next = key->next;
    return next == first ? nullptr : next;
}

int LastKeyFrame(const ChannelSet* set) {
    int best = 0;
    if (!set || set->type != kChannelSetType || !set->channels) return 0;
    for (int c = 0; c < set->count; ++c) {
        const ControlPoint* first = set->channels[c].first;
        const ControlPoint* last = first;
        for (const ControlPoint* k = first; k; k = NextKey(k, first)) last = k;
        if (last) {
            int f = static_cast<int>(last->vectors[0] + 1.0f);
            if (f > best) best = f;
        }
    }
    return best;
}

bool TreeHasActionMark(const Segment* first) {
    for (const Segment* s = first; s; s = s->nextSibling)
        if ((s->flags & kActionSegmentMarks) || TreeHasActionMark(PosedChildren(s))) return true;
    return false;
}

void ClearMarks(Segment* s, void*) { s->flags &= static_cast<std::uint16_t>(~kActionSegmentMarks); }

// The same over a tree's own segments (firstChild lists: an attached figure's copy keeps its keys
// in a file of its own): a cut's that the action's file keeps.
bool OwnTreeHasActionMark(const Segment* first) {
    for (const Segment* s = first; s; s = s->nextSibling)
        if ((s->flags & kActionSegmentMarks) || OwnTreeHasActionMark(s->firstChild)) return true;
    return false;
}
void ClearOwnTreeMarks(Segment* first) {
    for (Segment* s = first; s; s = s->nextSibling) {
        ClearMarks(s, nullptr);
        ClearOwnTreeMarks(s->firstChild);
    }
}

}  // namespace

ActionLink* GetActionLinkList() { return g_links; }

ActionLink* NewActionLink(const Action* action) {
    ActionLink* link = NewRecord<ActionLink>();
    if (!link) return nullptr;
    link->path = action->path;
    if (link->path.IsEmpty() && !action->path.IsEmpty()) {  // no memory for the path
        DeleteRecord(link);
        return nullptr;
    }
    link->referenceHeight = action->referenceHeight;
    ActionLink** tail = &g_links;
    while (*tail) tail = &(*tail)->next;
    *tail = link;
    return link;
}

// One file however its name is spelt: Windows names files in either case (folded on whole
// characters: 山 and 屍 differ only in a second byte that is a letter), with either slash
// (a scene read back spells the folders of an action its windows made otherwise). Two
// spellings of one action would be two loaded copies of its keys, each edited and saved
// over the other.
bool SameActionFile(const String& a, const String& b) {
    return SameFilePath(a.Text(), b.Text());
}

ActionLink* FindActionLink(const String& path) {
    for (ActionLink* l = g_links; l; l = l->next)
        if (SameActionFile(l->path, path)) return l;
    return nullptr;
}

ChannelSet** LinkSegmentToAction(Segment* segment, Action* action) {
    if (!segment || !action) return nullptr;
    // A copy's keys are its own from the first: kept by the copy's record, as its keys file
    // read back keeps them, never among the action's own by a segment name two copies share.
    String record;
    if (!ActionKeysRecordOf(segment, action, &record)) return nullptr;
    const bool ofCopy = !SameActionFile(record, action->path);
    ActionLink* link = FindActionLink(record);
    // A record made here goes again on every way out that does not link the segment (memory
    // refused to the entry, quietly or thrown to a recovery point): an empty record of a copy
    // would stand for its keys file at the next read, an empty one of the action for its file.
    struct MadeRecord {
        ActionLink* link = nullptr;
        ~MadeRecord() {
            if (!link) return;
            Unlink(link);
            DeleteRecord(link);
        }
    } made, madeOwn;
    // The action is loaded once any of its keys are, a copy's too (as its muscle and spine keys
    // make it): a window binding the action never saved reads what is loaded of it.
    if (ofCopy && !FindActionLink(action->path)) {
        if (!(madeOwn.link = NewActionLink(action))) return nullptr;
    }
    if (!link) {
        Action key = *action;
        key.path = record;
        // (An action not named yet keys under its empty name, as it always did; a name the
        // copy left empty is memory refused.)
        if ((key.path.IsEmpty() && !record.IsEmpty()) || !(link = NewActionLink(&key))) return nullptr;
        made.link = link;
        // A copy's record goes with the action's own (RemoveActionLink), and the muscle and
        // spine files in its folder are the action's own, never asked about on a share, as
        // those of a copy's file read are not. (Memory refused: nothing made.)
        bool named = true;
        if (ofCopy) {
            link->of = action->path;
            named = !link->of.IsEmpty() && CodeWhenRefused(0, [&] {
                link->motionFileNames.Own(record.Directory().Text());
                return 1;
            });
        }
        if (!named) return nullptr;
    }
    ActionLinkEntry* entry = NewRecord<ActionLinkEntry>();
    if (!entry) return nullptr;
    entry->segmentName = segment->name.c_str();
    ActionLinkEntry** tail = &link->entries;
    while (*tail) tail = &(*tail)->next;
    *tail = entry;
    made.link = nullptr;
    madeOwn.link = nullptr;
    SetSegmentSkeletalSlot(segment, &entry->channels, action);
    return &entry->channels;
}

namespace {

// Takes a record out of the list: freed, or kept aside while segments still point into it.
void RemoveLink(ActionLink* link) {
    Unlink(link);
    if (link->users > 0) {
        link->next = g_retired;
        g_retired = link;
    } else {
        FreeLink(link);
    }
}

}  // namespace

void RemoveActionLink(const String& path) {
    // The records of its attached figures' files first (they name this one).
    for (ActionLink* l = g_links; l;) {
        ActionLink* next = l->next;
        if (!l->of.IsEmpty() && SameActionFile(l->of, path)) RemoveLink(l);
        l = next;
    }
    if (ActionLink* link = FindActionLink(path)) RemoveLink(link);
}

void FreeActionLinkList() {
    // The paste buffer's segments (cut, to be pasted) let go of the keys they hold first: no
    // segment points into a record freed here.
    ClearSegmentActionState(PasteBuffer());
    for (Figure* f = PasteBufferFigures(); f; f = f->nextAttached) ClearFigureActionState(f);
    for (ActionLink** list : {&g_links, &g_retired})
        while (*list) {
            ActionLink* link = *list;
            *list = link->next;
            FreeLink(link);
        }
}

void SetSegmentSkeletalSlot(Segment* segment, ChannelSet** slot, Action* action) {
    if (segment->skeletalSlot != slot) {
        ChannelSet** old = segment->skeletalSlot;
        segment->skeletalSlot = slot;
        ChangeUsers(slot, 1);
        ChangeUsers(old, -1);
    }
    segment->action = action;
}

void SetSegmentTweenSlot(Segment* segment, ChannelSet** slot) {
    if (segment->tweenSlot != slot) {
        ChannelSet** old = segment->tweenSlot;
        segment->tweenSlot = slot;
        ChangeUsers(slot, 1);
        ChangeUsers(old, -1);
    }
    if (!slot) segment->tweening = false;
}

void ClearSegmentActionState(Segment* first) {
    for (Segment* s = first; s; s = s->nextSibling) {
        SetSegmentSkeletalSlot(s, nullptr, nullptr);
        SetSegmentTweenSlot(s, nullptr);
        ClearSegmentActionState(s->firstChild);
    }
}

void ClearFigureTweens(Figure* figure) {
    ForEachFigureSegment(nullptr, figure, 0, nullptr,
                         [](void*, Segment* s, short, void*) { SetSegmentTweenSlot(s, nullptr); });
}

void ClearFigureActionState(Figure* figure) {
    ForEachFigure(
        figure, [](Figure* f, void*) { ClearSegmentActionState(f->rootSegment); }, nullptr);
}

void ReleaseFigureSkeletalChannels(Figure* figure) {
    ForEachFigure(
        figure,
        [](Figure* f, void*) {
            ForEachPosedSegment(
                f->rootSegment,
                [](Segment* s, void*) {
                    if (s->skeletalSlot) ReleaseChannelSet(s->skeletalSlot, ChannelPoolFree);
                },
                nullptr);
        },
        nullptr);
}

Segment* FindSegmentByName(const String& name, Segment* tree) {
    const char* wanted = name.FileNamePart();
    if (!wanted) return nullptr;
    for (Segment* s = tree; s; s = s->nextSibling) {
        const String own(s->name.c_str());
        if (own.FileNamePart() && EqualNoCase(own.FileNamePart(), wanted)) return s;
        if (Segment* found = FindSegmentByName(name, s->firstChild)) return found;
    }
    return nullptr;
}

bool NoteActionMotionFile(ActionLink* link, const String& segmentName, int kind, const String& stored, int style) {
    if (!link || kind < 0 || kind > 1) return false;
    ActionMotionFiles** tail = &link->motionFiles;
    for (; *tail; tail = &(*tail)->next)
        if ((*tail)->segmentName == segmentName) break;
    ActionMotionFiles* m = *tail;
    if (!m) {
        if (!(m = NewRecord<ActionMotionFiles>())) return false;
        m->segmentName = segmentName;
        *tail = m;
    }
    m->files[kind] = stored;
    m->style = style;
    return true;
}

String ActionNamedMotionFile(const Action* action, const Segment* segment, int kind) {
    if (!action || !segment || kind < 0 || kind > 1) return String();
    const ActionMotionFiles* named = FindMotionFiles(FindActionLink(action->path), String(segment->name.c_str()));
    return named ? named->files[kind] : String();
}

void AttachLoadedAction(Segment* tree, ActionLink* link, Action* action) {
    for (Segment* s = tree; s; s = s->nextSibling) {
        // Matched as the file system matches names: a figure opened by a path with other
        // slashes, or in other case, names the very same segment files.
        for (ActionLinkEntry* e = link ? link->entries : nullptr; e; e = e->next)
            if (SameActionFile(e->segmentName, String(s->name.c_str()))) {
                SetSegmentSkeletalSlot(s, &e->channels, action);
                // A segment the action now moves is no longer passing through a tween.
                SetSegmentTweenSlot(s, nullptr);
                break;
            }
        // A segment the action moves by its muscles or spine alone plays the action too, as
        // it does when the action's file is read for it: it is posed at the action's frame.
        // Its keys may be named by the file, or only loaded: made in a window and not saved
        // yet, or saved from a window before the loaded action noted the file.
        if (FindMotionFiles(link, String(s->name.c_str()))) s->action = action;
        if (ReadSegmentMotionFiles(s, link, action)) s->action = action;
        AttachLoadedAction(s->firstChild, link, action);
    }
}

void LoadAction(Figure* figure, Action* action) {
    if (!figure || !figure->rootSegment || !action) return;
    // A read the system failed, an open it refused or a look it gave no answer to refuses the
    // action (said, naming the file): no other place is tried then, as if the file were not
    // there, and nothing is taken for an action that has no keys.
    const LoadScope scope;
    // Whether a file stands at `file` (a folder there is none); a look with no answer refuses
    // the read.
    auto there = [&](const String& file) {
        const FileLook look = LookAtFileToRead(file);
        if (look == FileLook::kNoAnswer) RefuseUnreadableFile(file);
        return look == FileLook::kThere;
    };
    Segment* roots = figure->rootSegment;
    const String path = action->path;
    // Legacy forms by their extension; any case, since Windows names files either way.
    const String ext = path.Extension();
    if (EqualNoCase(ext.Text(), "ske") && there(path) && ReadLegacySkeletalAction(path, roots, action))
        return;
    if (scope.Failed()) return;
    if (EqualNoCase(ext.Text(), "mor") && there(path) && ReadMorphFile(path, roots, action)) return;
    if (scope.Failed()) return;
    // A file at the action's own name is the action's: read, or refused (said, naming it:
    // another kind of file, a newer version's, one cut short), never passed by for another
    // place, which would leave the action empty for the next save to write over the file.
    // (An action loaded already, a never saved one's keys too, and a legacy file its reader
    // read in part are found loaded by this read, as they always were.)
    if (FindActionLink(path) || there(path)) {
        ReadActionFile(path, roots, action);
        return;
    }
    if (scope.Failed()) return;
    const String name = path.FileName();
    String folder = FigureFolder(figure);
    String inFolder = folder;
    inFolder.AppendPathPart("Action");
    inFolder.AppendPathPart(name);
    if (ReadActionFile(inFolder, roots, action) || scope.Failed()) return;
    // Legacy folders: beside the action's own folder, or under the figure's folder.
    const String stem = name.WithoutExtension();
    String above = path.Directory().Directory();
    auto pick = [&](const char* sub, const char* extension) {
        String a = above;
        a.AppendPathPart(sub);
        a.AppendPathPart(stem + extension);
        if (there(a)) return a;
        if (scope.Failed()) return String();
        String b = folder;
        b.AppendPathPart(sub);
        b.AppendPathPart(stem + extension);
        return there(b) ? b : String();
    };
    const String ske = pick("skeletal", ".ske");
    if (scope.Failed()) return;
    if (!ske.IsEmpty()) ReadLegacySkeletalAction(ske, roots, action);
    if (scope.Failed()) return;
    const String mor = pick("morph", ".mor");
    if (!mor.IsEmpty() && !scope.Failed()) ReadMorphFile(mor, roots, action);
}

bool LoadActionsForFigures(Figure* figure, Action* action) {
    LoadScope scope;
    std::vector<const ActionLink*> listed;  // the records there before the read
    std::optional<AttachedActionFiles> files;
    // What the read needs outside the pools is had before anything changes: memory the system
    // refuses here fails the read as the pools' refusal does.
    if (!CodeWhenRefused(0, [&] {
            for (const ActionLink* l = g_links; l; l = l->next) listed.push_back(l);
            files.emplace(action, figure);
            return 1;
        })) {
        NoteLoadRefused();
        return false;
    }
    // The action's numbers as they were (its path, which a read never changes, stays put).
    String path = std::move(action->path);
    const Action numbers = *action;
    action->path = std::move(path);
    // A key, a name or a file that could not be had: nothing of the read stays, so no keys
    // are lost without a word and the next Save never writes what is left over the file.
    auto takeBack = [&] {
        struct Undo {
            Action* action;
        } undo{action};
        ForEachFigureSegment(&undo, figure, 0, nullptr, [](void* context, Segment* s, short, void*) {
            if (s->action != static_cast<Undo*>(context)->action) return;
            SetSegmentSkeletalSlot(s, nullptr, nullptr);
            if (const MotionFileHooks* hooks = GetMotionFileHooks(); hooks && hooks->forget) hooks->forget(s);
        });
        for (ActionLink* l = g_links; l;) {
            ActionLink* next = l->next;
            if (std::find(listed.begin(), listed.end(), l) == listed.end()) RemoveLink(l);
            l = next;
        }
        path = std::move(action->path);
        *action = numbers;
        action->path = std::move(path);
    };
    try {
        const BusyScope busy;
        LoadAction(figure, action);
        // Where the copies' keys are: where the keys folder's index says, where it stands (this
        // version wrote it); else the action's file says (read just now, or before): one that
        // says they are in the keys folder was written by the version before the index, which
        // numbered them by walk places; one that does not, by the previous version, which kept
        // them where it put them.
        CopiesKept kept = CopiesKept::kNowhere;
        if (!files->Copies().empty()) {
            const String indexFile = KeysIndexFile(action);
            KeysIndex index;
            const KeysIndexRead got = ReadKeysIndex(indexFile, &index);
            ActionLink* own = FindActionLink(action->path);
            if (got == KeysIndexRead::kAbsent && own && own->keysFolderMark) {
                // The version before the index wrote it: each copy's file by its walk place, as
                // that version's read found it, named once for the record (the tree as it was
                // read for it first) and kept for the next save's index.
                if (!own->walkPlacesNamed) {
                    KeysIndex walk;
                    if (!files->WalkPlaces(figure, &walk)) {
                        NoteLoadRefused();
                    } else {
                        own->walkPlaces = std::move(walk);
                        own->walkPlacesNamed = true;
                    }
                }
                KeysIndex walk = own->walkPlaces;
                kept = CopiesKept::kByIndex;
                own->copiesFoundByPlace = true;
                if (!files->NameByIndex(&walk, false)) NoteLoadRefused();
            } else if (got == KeysIndexRead::kRead) {
                kept = CopiesKept::kByIndex;
                if (!files->NameByIndex(&index, false)) NoteLoadRefused();
                // (A copy whose identity the index does not name yet is found by its place: an
                // entry of the build before identities, a figure read without its identities.)
                if (own && files->FoundByPlace()) own->copiesFoundByPlace = true;
            } else if (got != KeysIndexRead::kAbsent) {
                // Said before the read is failed: a failed read's boxes go unseen. No copy reads
                // keys another file than its own holds, and no save writes over the index unasked.
                ShowMessage(KeysIndexRefusal(indexFile, got), 7);
                NoteFileUnread(indexFile);
                NoteLoadDamaged();
            } else if (own && own->olderCopies) {
                // Only a file the previous version wrote needs its places, named as its save and
                // its read named them (asking the disk which folders hold a figure of that name).
                kept = CopiesKept::kOlderWay;
                own->copiesFoundByPlace = true;
                files->NameOlderPlaces(figure->firstAttached);
            }
        }
        if (!scope.Failed()) LoadAttachedActions(*files, action, kept);
    } catch (...) {
        // Left part way (memory refused to a line's room or to the note of a damaged file): the
        // blocks read so far go too, or the next read would find the file's record and take
        // the half read action for the whole. The system's refusal fails the read as memory
        // running out; anything else goes on after the take-back.
        takeBack();
        if (RefusalBeingHandled() != MemoryRefusal::kSystem) throw;
        NoteLoadRefused();
        return false;
    }
    if (!scope.Failed()) return true;
    takeBack();
    return false;
}

int SaveAction(Figure* figure, Action* action) {
    if (!figure || !action) return 0;
    // A request the pool refuses quietly (no recovery point armed: a name or a text comes
    // back empty) could make the save write a figure's keys to another file than its own
    // (a copy's keys file named without its number, an action file without its name): from
    // such a refusal on the save asks and writes nothing, moves no file, and says Low Memory as
    // it ends (save_scope.h; the action's own words for it, counted as told, go unseen within
    // the save).
    const SaveScope save;
    AttachedActionFiles files(action, figure);
    // An action whose figure attaches nothing is written as the format gives it, and its keys
    // folder is left as it stands (a copy cut and pasted back finds its keys there again).
    const bool copies = !files.Copies().empty();
    const String indexFile = KeysIndexFile(action);
    KeysIndex index;
    // Read from a file of the version before the index: the files it numbered by walk places
    // are those copies' (ActionLink::walkPlaces), and the index this save writes says so, also
    // where the figure attaches nothing now (a copy cut and pasted back finds its keys again).
    const ActionLink* ownRecord = FindActionLink(action->path);
    const bool walked = ownRecord && ownRecord->walkPlacesNamed && !ownRecord->walkPlaces.entries.empty();
    // An action whose file says its copies' keys are in its keys folder goes on saying so while
    // its figure holds none of them (cut, or saved from another figure of the scene): those
    // files stay its copies', found again once they are back.
    const bool inKeysFolder = copies || (ownRecord && ownRecord->keysFolderMark);
    bool writeIndex = false;
    if (!copies && walked) {
        const FileLook look = LookAtFile(indexFile);
        if (look == FileLook::kNoAnswer) {
            TellActionNotSavedAs(action->path.WithoutExtension() + ".act",
                                 KeysIndexRefusal(indexFile, KeysIndexRead::kUnreadable));
            return 0;
        }
        if (look == FileLook::kNothing) {
            index = ownRecord->walkPlaces;
            writeIndex = true;
        }
    }
    if (copies) {
        // Each copy's file by the index as the disk holds it: a copy it names keeps its file, a
        // new one takes a name it lists for no copy, and entries of copies gone stay.
        const KeysIndexRead got = ReadKeysIndex(indexFile, &index);
        if (got == KeysIndexRead::kAbsent && walked) index = ownRecord->walkPlaces;
        writeIndex = true;
        if (got != KeysIndexRead::kRead && got != KeysIndexRead::kAbsent) {
            TellActionNotSavedAs(action->path.WithoutExtension() + ".act", KeysIndexRefusal(indexFile, got));
            return 0;
        }
        if (!files.NameByIndex(&index, true)) {
            if (save.Failed())
                TellActionSaveLowMemory();
            else if (files.Unlookable())
                TellActionNotSavedAs(action->path.WithoutExtension() + ".act",
                                     KeysIndexRefusal(ActionKeysFolder(action), KeysIndexRead::kUnreadable));
            return 0;
        }
    }
    // A folder where the index goes (read as no index) refuses the save before anything is
    // written, naming it.
    if (writeIndex && !NoFolderAtSavedFile(indexFile)) return 0;
    WriteScope scope;
    AllowActionFolders(&scope, figure, action);
    ReplaceRefusals refused;
    // What the loaded records of the action's file and of its copies' files name.
    std::vector<MotionNamesKept> named{MotionNamesKept(FindActionLink(action->path))};
    for (const AttachedCopy& copy : files.Copies())
        if (ActionLink* link = FindActionLink(files.RecordOf(copy.figure))) named.emplace_back(link);
    // Nothing is asked or written on names made while memory ran out, nor for a copy whose
    // file cannot be had.
    if (save.Failed() || !AttachedFilesSound(files)) {
        if (save.Failed()) TellActionSaveLowMemory();
        return 0;
    }
    // The files of the figure and of every attached figure take their names together, and
    // only once all of them were written: a save that fails part way (an attached figure's
    // file refused its name) changes no file, so the action's path and marks go on saying
    // truly what is on the disk, and the next save writes them all again.
    bool saved;
    String failure;
    {
        // No two segments of the figures name one muscle or spine file.
        ActionSaveMotionNames names;
        ReplaceTogether together;
        // The user kept another program's version of the action's files: the save ends there.
        saved = WriteActionFile(action->path.WithoutExtension(), figure->rootSegment, action, inKeysFolder,
                                CutTreeKeyedIn(figure, action)) &&
                !refused.Any() && SaveAttachedActions(files, action) && (!writeIndex || WriteKeysIndex(indexFile, index));
        // (A commit refused memory part way put every file back.)
        saved = saved && together.Commit();
        failure = together.FailureText();
    }
    if (saved) {
        // The action's file says now what this save wrote in its header.
        if (ActionLink* own = FindActionLink(action->path)) {
            own->olderCopies = !inKeysFolder;
            own->keysFolderMark = inKeysFolder;
            // Its index names each copy by its identity now.
            if (writeIndex) own->copiesFoundByPlace = false;
        }
        save.Done();
        return 1;
    }
    for (MotionNamesKept& n : named) n.PutBack();
    if (save.Failed()) {
        TellActionSaveLowMemory();
        return 0;
    }
    // A file that could not take its name says which and why (a file that could not be
    // written has had its own message).
    if (!failure.IsEmpty()) {
        if (figure->firstAttached) failure = ResString(kMsgNoFigureSaved) + "\n\n" + failure;
        TellActionNotSavedAs(action->path.WithoutExtension() + ".act", failure);
    }
    return 0;
}

namespace {

// ---- Where the previous version kept attached figures' keys (read only) -------------------
// It wrote each copy's keys to <action path less three parts>\<figure file's name>\Action\<action
// name>, numbering later copies of a name (Arm1, Arm2, ...) past names that were taken; those
// folders are other documents' too, so nothing writes there now, but its actions still read.

// A folder's name as the file system compares it (FilePathKey), less one dot at its end, which
// Windows drops from a folder's name in a path ("Arm." is the folder Arm, "Arm.." the folder
// "Arm."; "Arm " keeps its blank). The last character is found on whole characters.
std::string FolderKey(const std::string& name) {
    const char* last = nullptr;
    for (const char* p = name.c_str(); *p; p = NextChar(p)) last = p;
    const bool dot = last && *last == '.';
    return FilePathKey(dot ? name.substr(0, name.size() - 1).c_str() : name.c_str());
}

// <action path less three parts>\<folder>\Action\<action name>, without extension.
String OlderKeysFileIn(const Action* action, const std::string& folder) {
    String path = action->path.Directory().Directory().Directory();
    path.AppendPathPart(String(folder.c_str()));
    path.AppendPathPart("Action");
    path.AppendPathPart(action->path.FileName().WithoutExtension());
    return path;
}

// The names of the attached figures from `first` on and of theirs, as FolderKey gives them.
void AddAttachedNames(const Figure* first, std::unordered_set<std::string>* names) {
    for (const Figure* a = first; a; a = a->nextAttached) {
        names->insert(FolderKey(a->path.FileName().WithoutExtension().Text()));
        AddAttachedNames(a->firstAttached, names);
    }
}

// The folders the previous version gave the attached figures, as its save named them in the
// order of the walk (each figure's file name, a later copy of a name numbered past the names of
// attached figures, the folder of the action's own file where it lies in <name>\Action, devices,
// a file and a folder where a figure of the number's name keeps its file), and as its read found
// them: a numbered copy whose file is not at its name looks for the file that save wrote while
// the disk was otherwise (FindSavedFiles), so a figure saved since at a copy's numbered folder
// (a figure's Save As puts a second copy at Arm1\Arm1.fig) does not hide that copy's keys.
class OlderActionFolderNames {
public:
    OlderActionFolderNames(const Action* action, const Figure* firstAttached,
                           std::unordered_map<const Figure*, std::string>* names)
        : action_(action), above_(action->path.Directory().Directory().Directory()), names_(names) {
        // <action path less three parts>\<this name>\Action: the action's own file's folder,
        // only where the action's file really lies in an Action folder (an action kept
        // elsewhere, Lib\Hero\walk.act, writes nothing of its own in Lib\Action). Compared
        // as the names are, as action files' paths are: in any case.
        const String folder = action->path.Directory();
        const String own = folder.Directory().FileName();
        if (!own.IsEmpty() && FolderKey(folder.FileName().Text()) == FolderKey("Action"))
            ownFolder_ = FolderKey(own.Text());
        AddAttachedNames(firstAttached, &attached_);
        Name(firstAttached);
        FindSavedFiles(firstAttached);
    }

private:
    // A copy that took a number, in the order of the walk.
    struct Numbered {
        const Figure* figure;
        std::string stem;
        int number;
    };

    void Name(const Figure* first) {
        for (const Figure* a = first; a; a = a->nextAttached) {
            (*names_)[a] = NameOf(a);
            Name(a->firstAttached);
        }
    }

    std::string NameOf(const Figure* attached) {
        const String stem = attached->path.FileName().WithoutExtension();
        if (!IsSoundNamePart(stem.Text())) return std::string();
        // Made in std::string: a number the pool refused would give every copy one name.
        std::string name = stem.Text();
        std::string key = FolderKey(name);
        if (given_.count(key) || key == ownFolder_) {
            // Each name's numbers go on from the last one it tried, so many copies stay linear.
            int& n = numbers_[key];
            do {
                name = std::string(stem.Text()) + std::to_string(++n);
                key = FolderKey(name);
            } while (!Free(key, name));
            numbered_.push_back({attached, stem.Text(), n});
        }
        given_.insert(key);
        return name;
    }

    // Whether the save could give the name to a copy whatever the disk holds: no name given
    // out, no attached figure's, not the action's own folder, no device.
    bool FreeOfFigures(const std::string& key, const std::string& name) const {
        if (given_.count(key) || attached_.count(key) || key == ownFolder_) return false;
        // COM1 and LPT1 are devices, not folders.
        return IsSoundNamePart(name.c_str());
    }

    bool Free(const std::string& key, const std::string& name) const {
        if (!FreeOfFigures(key, name)) return false;
        if (blind_) return true;
        // A folder where a figure of that name keeps its file is that figure's: its Action
        // folder holds its own keys (and what opening it alone with the action reads).
        // Nothing of this the save writes, so the load numbers alike, as long as the disk
        // stays so (FindSavedFiles).
        const String folder = JoinPath(above_, String(name.c_str()));
        if (FileExists(folder) && !DirectoryExists(folder)) return false;
        return !FigureKeptIn(folder, name);
    }

    // Whether a figure of the name keeps its file in the folder, and whether the read finds
    // keys in the folder `name`.
    static bool FigureKeptIn(const String& folder, const std::string& name) {
        return FileExists(JoinPath(folder, String((name + ".fig").c_str()))) != 0;
    }
    bool Holds(const std::string& name) const {
        const String file = OlderKeysFileIn(action_, name) + ".act";
        return FindActionLink(file) || FileExists(file);
    }

    // The numbers depend on the disk (a folder that is another figure's is passed by): one
    // changed between the save and the read (a figure saved at a copy's numbered folder since,
    // or one the save passed by taken away) would move a copy's name, its keys left unread.
    // The save numbers the copies of one name in the order of the walk, each after the one
    // before. From the first copy of a name whose file is not at its name on, each copy of
    // that name takes the first file that is there after the one the copy before took: at
    // the name numbered as though no folder were a figure's (one saved at the copy's folder
    // since), else at the next numbers that the save could have given it, passing by those
    // whose folders hold no such file (something stood there then) or, past the copy's own
    // number, a figure of their name, until a number past the copy's own whose folder is not
    // there at all. Never a name the save gives no copy of this name
    // (an attached figure's, another name's numbered copy's, the action's own folder, a
    // device). Each name's search goes on from where the last one stopped: linear.
    void FindSavedFiles(const Figure* firstAttached) {
        struct Search {
            bool moved = false;  // a copy of the name was not at its name
            int last = 0;        // the number the copy before took
            int next = 1;        // the number the search goes on from
        };
        const std::vector<Numbered> numbered = std::move(numbered_);
        std::unordered_map<std::string, std::string> of;  // numbered names given: the name's key
        for (const Numbered& copy : numbered)
            of[FolderKey((*names_)[copy.figure])] = FolderKey(copy.stem);
        // The numbers as though no folder on the disk were a figure's.
        std::unordered_map<const Figure*, std::string> blindNames;
        std::unordered_map<const Figure*, std::string>* const names = names_;
        names_ = &blindNames;
        given_.clear();
        numbers_.clear();
        numbered_.clear();
        blind_ = true;
        Name(firstAttached);
        names_ = names;
        std::unordered_map<const Figure*, int> blind;
        for (const Numbered& copy : numbered_) blind[copy.figure] = copy.number;
        std::unordered_map<std::string, Search> searches;
        for (const Numbered& copy : numbered) {
            const std::string stemKey = FolderKey(copy.stem);
            Search& search = searches[stemKey];
            std::string& name = (*names_)[copy.figure];
            if (!search.moved && Holds(name)) {
                search.last = copy.number;
                search.next = copy.number + 1;
                continue;
            }
            search.moved = true;
            // A name this copy may take: the save gives it to copies of this name.
            const auto mayTake = [&](const std::string& candidate) {
                const std::string key = FolderKey(candidate);
                const auto given = of.find(key);
                if (given != of.end()) return given->second == stemKey;
                return !attached_.count(key) && key != ownFolder_ && IsSoundNamePart(candidate.c_str());
            };
            int found = 0;
            if (const auto b = blind.find(copy.figure); b != blind.end() && b->second > search.last) {
                const std::string candidate = copy.stem + std::to_string(b->second);
                if (mayTake(candidate) && Holds(candidate)) found = b->second;
            }
            for (int& n = search.next; !found; ++n) {
                if (n <= search.last) continue;
                const std::string candidate = copy.stem + std::to_string(n);
                if (!mayTake(candidate)) continue;
                const String folder = JoinPath(above_, String(candidate.c_str()));
                if (!FileExists(folder) && !DirectoryExists(folder)) {
                    // Past its own number the search ends here (the next copy of the name
                    // looks at this number again, against its own).
                    if (n > copy.number) break;
                } else if (Holds(candidate) && !(n > copy.number && FigureKeptIn(folder, candidate))) {
                    // Past its own number a folder where a figure of its name keeps its file
                    // is that figure's: the save never wrote a copy's keys there.
                    found = n;
                }
            }
            if (!found) {
                name = std::string();  // nothing of its own: it goes by the action's own file
                continue;
            }
            search.last = found;
            search.next = std::max(search.next, found + 1);
            name = copy.stem + std::to_string(found);
        }
    }

    const Action* action_;
    const String above_;
    std::unordered_map<const Figure*, std::string>* names_;
    std::string ownFolder_;                         // FolderKey of the action's figure folder
    std::unordered_set<std::string> attached_;      // FolderKey of every attached figure's name
    std::unordered_set<std::string> given_;         // FolderKey of each name given out
    std::unordered_map<std::string, int> numbers_;  // the last number tried, by name
    std::vector<Numbered> numbered_;                // the copies that took a number
    bool blind_ = false;                            // numbering as though no folder were a figure's
};

}  // namespace

String ActionKeysFolder(const Action* action) {
    return action->path.WithoutExtension() + ".keys";
}

AttachedActionFiles::AttachedActionFiles(const Action* action, Figure* figure)
    : action_(action), figure_(figure), copies_(FigureCopies(figure)) {}

bool AttachedActionFiles::NameByIndex(KeysIndex* index, bool fresh) {
    // Named in std::string, each entry made whole before it is looked up: a path the pool
    // refused would name another copy.
    const long long refusedBefore = FailedPoolRequests();
    const String folder = ActionKeysFolder(action_);
    std::vector<KeysIndexEntry> entries(copies_.size());
    for (std::size_t c = 0; c < copies_.size(); ++c) {
        // Where its figure's files hang it (a read without its identities finds it there). (Its
        // stored forms are had unless memory was refused.)
        if (!CopyAsEntry(action_, CopyAsFiled(copies_[c]), &entries[c])) return false;
    }
    const std::vector<CopyEntryMatch> matched = MatchCopyEntries(
        *index, entries, PasteBufferCopyIdentities(), OtherFiguresEntries(action_, *index, figure_));
    // Saved, the index lists the entries of the copies first, in the order of the trees, then
    // the others as they were: where two entries hang at one place, the one a copy there was
    // saved with comes first (MatchCopyEntries takes the first).
    std::vector<KeysIndexEntry> listed;
    std::vector<bool> moved(index->entries.size(), false);
    // The names of the entries, and of the files this save gives (FreshKeysName looks at them).
    KeysIndex given;
    if (fresh) {
        given.entries.resize(index->entries.size());
        for (std::size_t e = 0; e < index->entries.size(); ++e) given.entries[e].name = index->entries[e].name;
    }
    for (std::size_t c = 0; c < copies_.size(); ++c) {
        const Figure* figure = copies_[c].figure;
        KeysIndexEntry& entry = entries[c];
        if (fresh) {
            // Each path the entry keeps must come back whole from its line.
            for (const std::string& line : entry.chain)
                if (!PathFitsLine(String(line.c_str()))) return false;
            if (!PathFitsLine(String(entry.file.c_str()))) return false;
        }
        const CopyEntryMatch& m = matched[c];
        if (m.byPlace) byPlace_ = true;
        if (m.entry >= 0 && (!fresh || m.rewrite)) {
            KeysIndexEntry& found = index->entries[std::size_t(m.entry)];
            names_[figure] = found.name;
            // Saved, the entry names the copy by its identity, and where it is now.
            if (fresh) {
                entry.name = found.name;
                listed.push_back(std::move(entry));
                moved[std::size_t(m.entry)] = true;
            }
            continue;
        }
        if (!fresh) continue;
        // A new copy, or one read by a place others may share: its keys go to a file of its own,
        // named by a number no entry lists (those given in this save included).
        entry.name = FreshKeysName(given, folder);
        if (entry.name.empty()) {
            unlookable_ = true;
            return false;
        }
        names_[figure] = entry.name;
        given.entries.emplace_back();
        given.entries.back().name = entry.name;
        listed.push_back(std::move(entry));
    }
    if (fresh) {
        for (std::size_t e = 0; e < index->entries.size(); ++e)
            if (!moved[e]) listed.push_back(std::move(index->entries[e]));
        index->entries = std::move(listed);
    }
    return FailedPoolRequests() == refusedBefore;
}

void AttachedActionFiles::NameOlderPlaces(const Figure* firstAttached) {
    const OlderActionFolderNames older(action_, firstAttached, &older_);
}

String AttachedActionFiles::FileOf(const Figure* attached) const {
    const auto found = names_.find(attached);
    if (found == names_.end()) return String();
    return JoinPath(ActionKeysFolder(action_), String(found->second.c_str()));
}

String AttachedActionFiles::OlderFileOf(const Figure* attached) const {
    const auto found = older_.find(attached);
    if (found == older_.end() || found->second.empty()) return String();
    return OlderKeysFileIn(action_, found->second);
}

bool AttachedActionFiles::WalkPlaces(const Figure* figure, KeysIndex* index) const {
    index->entries.clear();
    if (!figure) return true;
    std::unordered_map<const Figure*, long> places;
    long place = 0;
    ForEachAttached(figure->firstAttached, [&](const Figure* a) { places.emplace(a, ++place); });
    for (const AttachedCopy& copy : copies_) {
        const auto found = places.find(copy.figure);
        if (found == places.end()) continue;
        KeysIndexEntry entry;
        if (!CopyAsEntry(action_, copy, &entry)) return false;
        entry.name = std::to_string(found->second);
        index->entries.push_back(std::move(entry));
    }
    return true;
}

String AttachedActionFiles::RecordOf(const Figure* attached) const {
    for (const AttachedCopy& copy : copies_)
        if (copy.figure == attached) return CopyKeysRecord(action_, copy.key);
    return String();
}

bool ActionKeysRecordOf(const Segment* segment, const Action* action, String* record) {
    if (!action || !record) return false;
    const Figure* owner = segment ? segment->owner : nullptr;
    // Named in the pools: a request refused quietly would give a name that is not the copy's.
    const long long refusedBefore = FailedPoolRequests();
    // What the copy is, asked of the tree as it stands now (an attach, a cut, a paste, a
    // Revert, a Save As or a figure read again changed it, or nothing did): the figure that
    // plays the action, and a figure its holder's tree does not hold, go by the action's own.
    const int named = CodeWhenRefused(0, [&] {
        AttachedCopy copy;
        *record = owner && FindCopyOf(owner, &copy) ? CopyKeysRecord(action, copy.key) : action->path;
        return 1;
    });
    return named && FailedPoolRequests() == refusedBefore;
}

void SetFigureActionsLister(FigureActionsLister lister) { g_figureActions = lister; }

std::vector<SegmentNamed> FigureSegmentNames(Figure* figure) {
    std::vector<SegmentNamed> names;
    if (!figure) return names;
    ForEachFigureSegment(&names, figure, 0, nullptr, [](void* context, Segment* s, short, void*) {
        static_cast<std::vector<SegmentNamed>*>(context)->push_back({s, s->name});
    });
    return names;
}

std::vector<Action*> ActionsOfFigure(Figure* figure) {
    std::vector<Action*> actions;
    Figure* top = OutermostHolder(figure);
    if (!top) return actions;
    // Those its segments and its copies' hold (a window's, the scene's posing), then the scene's.
    ForEachFigureSegment(&actions, top, 0, nullptr, [](void* context, Segment* s, short, void*) {
        auto* list = static_cast<std::vector<Action*>*>(context);
        if (s->action && std::find(list->begin(), list->end(), s->action) == list->end()) list->push_back(s->action);
    });
    if (g_figureActions) {
        std::vector<Action*> listed;
        g_figureActions(top, &listed);
        for (Action* a : listed)
            if (a && std::find(actions.begin(), actions.end(), a) == actions.end()) actions.push_back(a);
    }
    return actions;
}

void NoteCopiesMoved(Figure* figure) {
    // (Memory refused to the list: the actions the figure's segments hold are marked all the
    // same, walked without it.)
    const int listed = CodeWhenRefused(0, [&] {
        // The copies that hang elsewhere than the figure's files say.
        std::vector<std::string> moved;
        if (Figure* top = OutermostHolder(figure))
            for (const AttachedCopy& copy : FigureCopies(top))
                if (CopyMovedSinceItsFile(copy)) moved.push_back(copy.key);
        for (Action* a : ActionsOfFigure(figure)) {
            const ActionLink* own = FindActionLink(a->path);
            // One that names a moved copy's keys (its file says its copies' keys are in its keys
            // folder, or it holds the copy's keys loaded) is offered for saving.
            bool names = own && (own->copiesFoundByPlace || (!moved.empty() && own->keysFolderMark));
            for (const std::string& key : moved) {
                if (names) break;
                const String record = NamedCopyKeysRecord(a, key);
                names = !record.IsEmpty() && FindActionLink(record);
            }
            if (names) a->flags |= ACTION_CHANGED;
        }
        return 1;
    });
    if (listed) return;
    ForEachFigureSegment(nullptr, OutermostHolder(figure) ? OutermostHolder(figure) : figure, 0, nullptr,
                         [](void*, Segment* s, short, void*) {
                             if (s->action) s->action->flags |= ACTION_CHANGED;
                         });
}

bool CarryRenamedSegments(Figure* figure, const std::vector<SegmentNamed>& before) {
    Figure* top = OutermostHolder(figure);
    if (!top) return true;
    const long long refusedBefore = FailedPoolRequests();
    const MotionFileHooks* hooks = GetMotionFileHooks();
    // Everything is named before anything changes: all the new names are taken from the records
    // as they were (one segment's new name may be another's old one), made whole first, then
    // put in place by moves that ask for no memory.
    std::vector<Action*> marked;
    const int carried = CodeWhenRefused(0, [&] {
        // (Compared without the pools: a figure no action holds carries nothing, and asks them for
        // nothing.)
        std::vector<const SegmentNamed*> renamed;
        for (const SegmentNamed& n : before)
            if (n.segment && !SameFilePath(n.name.c_str(), n.segment->name.c_str())) renamed.push_back(&n);
        if (renamed.empty()) return 1;
        const std::vector<Action*> actions = ActionsOfFigure(top);
        if (actions.empty()) return 1;
        struct Change {
            String* name;
            String to;
        };
        std::vector<Change> changes;
        struct Registry {
            String record;
            std::vector<std::pair<String, String>> renames;
            Action* action;
        };
        std::vector<Registry> registries;
        const auto made = [](const String& text) {
            String copy(text);
            if (copy.Length() != text.Length()) throw std::bad_alloc();
            return copy;
        };
        for (Action* a : actions) {
            // The record each renamed segment's keys under the action are kept by: the action's
            // own file's, or its copy's.
            std::unordered_map<std::string, std::vector<const SegmentNamed*>> byRecord;
            for (const SegmentNamed* n : renamed) {
                String record;
                const Figure* owner = n->segment->owner;
                if (!owner || owner == top || !owner->holder) {
                    record = a->path;
                } else {
                    AttachedCopy copy;
                    if (!FindCopyOf(owner, &copy)) continue;
                    record = NamedCopyKeysRecord(a, copy.key);
                    if (record.IsEmpty()) continue;  // no keys of the copy's under the action
                }
                byRecord[record.Text()].push_back(n);
            }
            bool any = false;
            for (const auto& [recordText, segments] : byRecord) {
                const String record(recordText.c_str());
                if (ActionLink* link = FindActionLink(record)) {
                    for (ActionLinkEntry* e = link->entries; e; e = e->next)
                        for (const SegmentNamed* n : segments)
                            if (SameActionFile(e->segmentName, String(n->name.c_str()))) {
                                changes.push_back({&e->segmentName, made(String(n->segment->name.c_str()))});
                                any = true;
                                break;
                            }
                    for (ActionMotionFiles* m = link->motionFiles; m; m = m->next)
                        for (const SegmentNamed* n : segments)
                            if (SameActionFile(m->segmentName, String(n->name.c_str()))) {
                                changes.push_back({&m->segmentName, made(String(n->segment->name.c_str()))});
                                any = true;
                                break;
                            }
                }
                if (hooks && hooks->rename) {
                    Registry r{made(record), {}, a};
                    for (const SegmentNamed* n : segments)
                        r.renames.emplace_back(made(String(n->name.c_str())), made(String(n->segment->name.c_str())));
                    registries.push_back(std::move(r));
                }
            }
            if (any) marked.push_back(a);
        }
        if (FailedPoolRequests() != refusedBefore) return 0;
        // Those actions count as changed before anything moves: whatever happens after, none is
        // let go unasked with keys its file names under a name the figure has no more.
        for (Action* a : marked) a->flags |= ACTION_CHANGED;
        for (Change& c : changes) std::swap(*c.name, c.to);
        // Muscle and spine keys are renamed once for each record, which several action records
        // of one file share (the scene's and a window's): each of those counts as changed when
        // any keys of the record were renamed, keyed since the file was read or read from it.
        std::vector<bool> renamedKeys(registries.size(), false);
        for (std::size_t i = 0; i < registries.size(); ++i)
            renamedKeys[i] = hooks->rename(registries[i].record, registries[i].renames);
        for (std::size_t i = 0; i < registries.size(); ++i)
            for (std::size_t j = 0; j < registries.size() && renamedKeys[i]; ++j)
                if (SameActionFile(registries[j].record, registries[i].record)) registries[j].action->flags |= ACTION_CHANGED;
        return 1;
    });
    // A copy's place may have changed with the names (the segment it hangs from, its file):
    // an action whose copies' keys files are found by their places is to be saved.
    NoteCopiesMoved(top);
    if (!carried || FailedPoolRequests() != refusedBefore) {
        // (Refused part way: every action holding the figure is offered for saving, as some of
        // their keys may be named as they were.)
        ForEachFigureSegment(nullptr, top, 0, nullptr, [](void*, Segment* s, short, void*) {
            if (s->action) s->action->flags |= ACTION_CHANGED;
        });
        for (Action* a : marked) a->flags |= ACTION_CHANGED;
        return false;
    }
    return true;
}

bool SegmentOfFigureSavedAs(Segment* segment, const std::string& before) {
    Figure* holder = segment ? segment->owner : nullptr;
    if (!holder) return true;
    holder->figureFlags |= kFigureChanged;
    std::vector<SegmentNamed> renamed;
    return CodeWhenRefused(0, [&] {
               renamed.push_back({segment, before});
               return 1;
           }) &&
           CarryRenamedSegments(holder, renamed);
}

void AllowActionFolders(WriteScope* scope, const Figure* figure, const Action* action) {
    if (!scope || !action) return;
    // The action's file and its keys folder beside it, where the attached figures' keys and
    // their muscle and spine files go; the figure's segments' muscle and spine files beside them.
    scope->Allow(action->path.Directory());
    if (figure) scope->Allow(FigureFolder(figure));
}

bool ActionIsUnsaved(Figure* figure, const Action* action) {
    if (action->flags & (ACTION_NEW | ACTION_CHANGED)) return true;
    // A cut waiting to be pasted back whose keys changed since the save keeps the action unsaved.
    if (const Segment* cut = CutTreeKeyedIn(figure, action); cut && OwnTreeHasActionMark(cut)) return true;
    bool marked = false;
    ForEachFigure(
        figure,
        [](Figure* f, void* m) {
            if (TreeHasActionMark(f->rootSegment)) *static_cast<bool*>(m) = true;
        },
        &marked);
    return marked;
}

int SaveActionIfChanged(Figure* figure, Action* action) {
    if (!action) return 1;
    if (!ActionIsUnsaved(figure, action)) return 1;
    const BusyScope busy;
    action->length = GetActionLength(figure);
    ReplaceRefusals refused;
    ActionSaveFailuresTold told;
    const LongPathRefusals pathsRefused;
    const DiskFullWrites full;
    Segment* cut = CutTreeKeyedIn(figure, action);
    if (SaveAction(figure, action)) {
        ForEachFigure(
            figure, [](Figure* f, void*) { ForEachPosedSegment(f->rootSegment, ClearMarks, nullptr); }, nullptr);
        ClearOwnTreeMarks(cut);
        action->flags &= static_cast<std::uint16_t>(~(ACTION_NEW | ACTION_CHANGED));
        return 1;
    }
    // A full disk is said as such, once, naming the file it met.
    if (full.Any()) {
        TellDiskFull(full.File());
        return 0;
    }
    // No to replacing another program's file was the user's own answer, no trouble; a file
    // that could not take its name, or a path refused (a folder where a file goes), has been
    // named with why.
    if (!refused.Any() && !told.Any() && !pathsRefused.Any()) MessageBoxRes(153, 0);
    return 0;
}

bool AskActionFolderFile(const String& folder, int promptId, const String& offered, const char* extension,
                         String* path) {
    std::string typed = offered.Text();
    if (!Seam().RequestText(ResString(promptId).Text(), &typed) || typed.empty()) return false;
    String name = String(typed.c_str()).FileName();
    if (name.IsEmpty()) return false;
    name.StripExtension();
    String file = folder;
    file.AppendPathPart("Action");
    file.AppendPathPart(name + extension);
    if (FileExists(file) && MessageBoxRes(27, 1) != 1) return false;
    *path = file;
    return true;
}

int SaveActionAs(Figure* figure, Action* action) {
    // The name is made within the save: a request the pools refuse quietly (window commands arm
    // no recovery point: the name comes back empty or cut) fails it whole, its file takes no
    // name and Low Memory is said as it ends (save_scope.h).
    const SaveScope save;
    // The file written is always <name>.act, so the action records that very name and the
    // overwrite question asks about the file that would be replaced.
    String path;
    if (!AskActionFolderFile(FigureFolder(figure), 287, action->path.FileName(), ".act", &path))
        return 0;
    action->path = path;
    action->flags |= ACTION_NEW;
    return SaveActionIfChanged(figure, action);
}

String ActionFileFor(const String& chosen) {
    String file = chosen.WithoutExtension();
    return file + ".act";
}

int SaveActionUnder(Figure* figure, Action* action, const String& path) {
    if (!figure || !action || path.IsEmpty()) return 0;
    const String before = action->path;
    const std::uint16_t flags = action->flags;
    action->path = path;
    action->flags |= ACTION_NEW;
    action->length = GetActionLength(figure);
    Segment* cut = CutTreeKeyedIn(figure, action);
    int saved;
    {
        const BusyScope busy;
        saved = SaveAction(figure, action);
    }
    if (!saved) {
        // No file took a new name, the action's nor an attached figure's: the action stays
        // what it was.
        action->path = before;
        action->flags = flags | ACTION_CHANGED;
        return 0;
    }
    ForEachFigure(
        figure, [](Figure* f, void*) { ForEachPosedSegment(f->rootSegment, ClearMarks, nullptr); }, nullptr);
    ClearOwnTreeMarks(cut);
    action->flags &= static_cast<std::uint16_t>(~(ACTION_NEW | ACTION_CHANGED));
    return 1;
}

int ConfirmActionChanged(Figure* figure, Action* action) {
    if (!action || !ActionIsUnsaved(figure, action)) return 1;
    short answer = ShowMessage(ResString(kMsgActionChanged) + figure->path + ResString(kMsgActionChangedEnd), 4);
    if (answer == -1) return 0;
    if (answer == 0) return 1;
    return SaveActionIfChanged(figure, action);
}

std::int16_t GetActionLength(Figure* figure) {
    if (!figure) return 1;
    struct Max {
        int value;
    } own{0};
    ForEachPosedSegment(
        figure->rootSegment,
        [](Segment* s, void* m) {
            int f = LastKeyFrame(SkeletalChannelsOf(s));
            // Muscle and spine keys count too.
            const MotionFileHooks* hooks = GetMotionFileHooks();
            if (hooks && hooks->lastFrame) {
                const int motion = hooks->lastFrame(s);
                if (motion > f) f = motion;
            }
            if (f > static_cast<Max*>(m)->value) static_cast<Max*>(m)->value = f;
        },
        &own);
    int result = own.value < 2 ? 1 : own.value;
    for (Figure* a = figure->firstAttached; a; a = a->nextAttached) {
        int sub = GetActionLength(a);
        if (sub > result) result = sub;
    }
    return static_cast<std::int16_t>(result > 32767 ? 32767 : result);
}

int SetHasKeyAtFrame(const ChannelSet* set, int frame) {
    if (!set || !set->channels) return 0;
    for (int c = 0; c < set->count; ++c) {
        const ControlPoint* first = set->channels[c].first;
        for (const ControlPoint* k = first; k; k = NextKey(k, first)) {
            int x = KeyFrameIndex(k);
            if (x == frame - 1) return 1;
            if (x > frame - 1) break;
        }
    }
    return 0;
}

int FindNextKeyFrame(const ChannelSet* set, int frame) {
    int best = kNoNextKey;
    if (!set || !set->channels) return best;
    for (int c = 0; c < set->count; ++c) {
        const ControlPoint* first = set->channels[c].first;
        for (const ControlPoint* k = first; k; k = NextKey(k, first))
            if (KeyFrameIndex(k) > frame - 1) {
                if (KeyFrameIndex(k) + 1 < best) best = KeyFrameIndex(k) + 1;
                break;
            }
    }
    return best;
}

int FindPrevKeyFrame(const ChannelSet* set, int frame) {
    if (!set || !set->channels || set->count == 0) return -1;
    int best = 1;
    for (int c = 0; c < set->count; ++c) {
        const ControlPoint* first = set->channels[c].first;
        if (!first) continue;
        for (const ControlPoint* k = NextKey(first, first); k; k = NextKey(k, first))
            if (KeyFrameIndex(k) < frame - 1 && KeyFrameIndex(k) + 1 > best) best = KeyFrameIndex(k) + 1;
    }
    return best;
}

int NextKeyFrameOfSegment(const Segment* segment, int frame) {
    const ChannelSet* set = segment ? SkeletalChannelsOf(segment) : nullptr;
    if (!set || set->type != kChannelSetType) return 0;
    int f = FindNextKeyFrame(set, frame);
    return f == kNoNextKey ? 0 : f;
}

int PrevKeyFrameOfSegment(const Segment* segment, int frame) {
    const ChannelSet* set = segment ? SkeletalChannelsOf(segment) : nullptr;
    if (!set || set->type != kChannelSetType) return kNoNextKey;
    int f = FindPrevKeyFrame(set, frame);
    return f == -1 ? kNoNextKey : f;
}

void ReduceCapturedChannels(Segment* first, float tolerance) {
    for (Segment* s = first; s; s = s->nextSibling) {
        ReduceCapturedChannels(s->firstChild, tolerance);
        ReduceChannelKeys(SkeletalChannelsOf(s), tolerance, ChannelPoolFree);
    }
}

void FreeFigureMotionData(Figure* figure) {
    const MotionFileHooks* hooks = GetMotionFileHooks();
    if (!figure || !hooks || !hooks->forget) return;
    ForEachFigure(
        figure,
        [](Figure* f, void*) {
            ForEachPosedSegment(f->rootSegment, [](Segment* s, void*) { GetMotionFileHooks()->forget(s); }, nullptr);
        },
        nullptr);
}
