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
#include "foundation/util/stored_path.h"
#include "foundation/util/user_seam.h"
#include "foundation/util/write_approval.h"
#include "model/channel/channel_set.h"
#include "model/segment/segment.h"
#include "skeletal/action_file.h"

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

// NameActionCopies, but the system's refusal of memory goes on as thrown. False when a pool
// request was refused (quietly: a figure's name may have come back empty, and a copy would
// take another's name or none); the figures' names are as they were then.
bool NoteCopyNames(Figure* figure) {
    if (!figure) return true;
    const long long refusedBefore = FailedPoolRequests();
    std::vector<std::pair<Figure*, std::string>> names;
    {
        const Action none;  // the names do not depend on the action
        const AttachedActionFiles files(&none, figure->firstAttached);
        ForEachAttached(figure->firstAttached, [&](Figure* a) { names.emplace_back(a, files.CopyName(a)); });
    }
    if (FailedPoolRequests() != refusedBefore) return false;
    figure->actionCopy.clear();
    for (auto& [a, name] : names) a->actionCopy.swap(name);
    return true;
}

// Whether every attached figure from `first` on (and theirs) has a keys file the system takes
// as named: a path past the system's limit (or otherwise no file of its folder) is refused with
// its refusal. Asked before anything is written. A request the pool refused since the save began
// (a name may have come back empty) ends it without a word: the save's scope says memory ran out.
bool AttachedFilesSound(const Figure* first, const AttachedActionFiles& files) {
    for (const Figure* a = first; a; a = a->nextAttached) {
        const String file = files.FileOf(a);
        String resolved;
        ResolveFilePath(file + ".act", &resolved);
        if (InFailedSave()) return false;
        if (const FileNameFault fault = CheckFileName(resolved.Text()); fault != kFileNameSound) {
            ShowFileNameRefusal(fault, resolved);
            return false;
        }
        if (!AttachedFilesSound(a->firstAttached, files)) return false;
    }
    return true;
}

// The attached figures' part of SaveAction, each copy's keys in its own file. A request the
// pool refused since the save began (quietly: a name may have come back empty) ends it before
// the next file is written or a name is called unsound; the save's scope says memory ran out.
int SaveAttachedActions(Figure* firstAttached, Action* action, const AttachedActionFiles& files) {
    for (Figure* a = firstAttached; a; a = a->nextAttached) {
        const String path = files.FileOf(a);
        if (InFailedSave()) return 0;
        // The first that fails ends the save: none of its files will take their names.
        if (!WriteAttachedKeysFile(path, a->rootSegment, action) ||
            !SaveAttachedActions(a->firstAttached, action, files))
            return 0;
    }
    return 1;
}

// Reads a copy's keys from `file` for the attached figure, kept as its own keys file's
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

// Each copy reads its keys as its own keys file's: those loaded already, else the file. The
// action's own file says where that file is, in its header: one this version wrote keeps them
// in the action's keys folder, and nowhere else is looked at; one the previous version wrote
// (`older`) kept them where that version put them (AttachedActionFiles::OlderFileOf), read from
// there, so no other figure's action shares them and the next save writes them to the copy's
// own file. A copy with no keys there (attached since, its keys made and not saved yet) takes
// those the action's own record holds for its segments; for an older action it goes by
// LoadAction, as that version read it.
void LoadAttachedActions(Figure* firstAttached, Action* action, const AttachedActionFiles& files,
                         bool older) {
    for (Figure* a = firstAttached; a; a = a->nextAttached) {
        const String own = files.FileOf(a);
        const String file = own + ".act";
        const String olderFile = older ? files.OlderFileOf(a) : String();
        bool read = false;
        if (a->rootSegment && !own.IsEmpty()) {  // (empty: a name the pool refused; the read fails)
            if (FindActionLink(file))
                read = ReadCopyKeys(file, file, a, action);
            else if (older)
                read = !olderFile.IsEmpty() && FileExists(olderFile + ".act") &&
                       ReadCopyKeys(olderFile + ".act", file, a, action);
            else if (FileExists(file))
                read = ReadCopyKeys(file, file, a, action);
        }
        if (!read) {
            if (older)
                LoadAction(a, action);
            else if (a->rootSegment && FindActionLink(action->path))
                ReadActionFile(action->path, a->rootSegment, action);
        }
        LoadAttachedActions(a->firstAttached, action, files, older);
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
    ActionLink* link = FindActionLink(action->path);
    const bool made = link == nullptr;
    if (made && !(link = NewActionLink(action))) return nullptr;
    ActionLinkEntry* entry = NewRecord<ActionLinkEntry>();
    if (!entry) {
        if (made) {
            Unlink(link);
            DeleteRecord(link);
        }
        return nullptr;
    }
    entry->segmentName = segment->name.c_str();
    ActionLinkEntry** tail = &link->entries;
    while (*tail) tail = &(*tail)->next;
    *tail = entry;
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
    // Whether something stands at `file`; a look with no answer refuses the read.
    auto there = [&](const String& file) {
        const FileLook look = LookAtFile(file);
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
    if (scope.Failed() || ReadActionFile(path, roots, action) || scope.Failed()) return;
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
            files.emplace(action, figure->firstAttached);
            // Each copy's segments keep their muscle and spine keys by its name.
            return NoteCopyNames(figure) ? 1 : 0;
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
        // Where the copies' keys are is the action's file's to say (read just now, or before).
        const ActionLink* own = FindActionLink(action->path);
        const bool older = own && own->olderCopies;
        // Only a file the previous version wrote needs its places, named as its save named
        // them (asking the disk which folders hold a figure of that name).
        if (older) files->NameOlderPlaces(figure->firstAttached);
        LoadAttachedActions(figure->firstAttached, action, *files, older);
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
    const AttachedActionFiles files(action, figure->firstAttached);
    WriteScope scope;
    AllowActionFolders(&scope, figure, action);
    ReplaceRefusals refused;
    // What the loaded records of the action's file and of its copies' files name.
    std::vector<MotionNamesKept> named{MotionNamesKept(FindActionLink(action->path))};
    ForEachAttached(figure->firstAttached, [&](const Figure* a) {
        const String file = files.FileOf(a);
        if (ActionLink* link = file.IsEmpty() ? nullptr : FindActionLink(file + ".act"))
            named.emplace_back(link);
    });
    // Nothing is asked or written on names made while memory ran out, nor for a copy whose
    // file cannot be had.
    if (save.Failed() || !AttachedFilesSound(figure->firstAttached, files)) {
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
        saved = WriteActionFile(action->path.WithoutExtension(), figure->rootSegment, action) &&
                !refused.Any() && SaveAttachedActions(figure->firstAttached, action, files);
        // (A commit refused memory part way put every file back.)
        saved = saved && together.Commit();
        failure = together.FailureText();
    }
    if (saved) {
        // The action's file now keeps its copies' keys in its keys folder, as this save wrote.
        if (ActionLink* own = FindActionLink(action->path)) own->olderCopies = false;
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

int SaveSubFigureActions(Figure* firstAttached, Action* action) {
    const SaveScope save;
    AttachedActionFiles files(action, firstAttached);
    if (!SaveAttachedActions(firstAttached, action, files)) return 0;
    save.Done();
    return 1;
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

// The folders the previous version's save gave the attached figures, in the order of the walk:
// each figure's file name, a later copy of a name numbered past the names of attached figures,
// the folder of the action's own file (where it lies in <name>\Action), devices, a file and a
// folder where a figure of the number's name keeps its file.
class OlderActionFolderNames {
public:
    OlderActionFolderNames(const Action* action, const Figure* firstAttached,
                           std::unordered_map<const Figure*, std::string>* names)
        : above_(action->path.Directory().Directory().Directory()), names_(names) {
        const String folder = action->path.Directory();
        const String own = folder.Directory().FileName();
        if (!own.IsEmpty() && FolderKey(folder.FileName().Text()) == FolderKey("Action"))
            ownFolder_ = FolderKey(own.Text());
        AddAttachedNames(firstAttached, &attached_);
        Name(firstAttached);
    }

private:
    void Name(const Figure* first) {
        for (const Figure* a = first; a; a = a->nextAttached) {
            (*names_)[a] = NameOf(a);
            Name(a->firstAttached);
        }
    }

    std::string NameOf(const Figure* attached) {
        const String stem = attached->path.FileName().WithoutExtension();
        if (!IsSoundNamePart(stem.Text())) return std::string();
        std::string name = stem.Text();
        std::string key = FolderKey(name);
        if (given_.count(key) || key == ownFolder_) {
            // Each name's numbers go on from the last one it tried, so many copies stay linear.
            int& n = numbers_[key];
            do {
                name = std::string(stem.Text()) + std::to_string(++n);
                key = FolderKey(name);
            } while (!Free(key, name));
        }
        given_.insert(key);
        return name;
    }

    bool Free(const std::string& key, const std::string& name) const {
        if (given_.count(key) || attached_.count(key) || key == ownFolder_ || !IsSoundNamePart(name.c_str()))
            return false;
        const String folder = JoinPath(above_, String(name.c_str()));
        if (FileExists(folder) && !DirectoryExists(folder)) return false;
        return !FileExists(JoinPath(folder, String((name + ".fig").c_str())));
    }

    const String above_;
    std::unordered_map<const Figure*, std::string>* names_;
    std::string ownFolder_;                         // FolderKey of the action's figure folder
    std::unordered_set<std::string> attached_;      // FolderKey of every attached figure's name
    std::unordered_set<std::string> given_;         // FolderKey of each name given out
    std::unordered_map<std::string, int> numbers_;  // the last number tried, by name
};

}  // namespace

String ActionKeysFolder(const Action* action) {
    return action->path.WithoutExtension() + ".keys";
}

AttachedActionFiles::AttachedActionFiles(const Action* action, const Figure* firstAttached)
    : action_(action) {
    int position = 0;
    Name(firstAttached, &position);
}

void AttachedActionFiles::NameOlderPlaces(const Figure* firstAttached) {
    const OlderActionFolderNames older(action_, firstAttached, &older_);
}

void AttachedActionFiles::Name(const Figure* first, int* position) {
    for (const Figure* a = first; a; a = a->nextAttached) {
        // Made in std::string: a number the pool refused would give copies one name. Digits
        // alone: no name of a figure file, none that a figure's Save As gives, changes it, and
        // "<n>.act" is never the copy folder "<m>" of another.
        names_[a] = std::to_string(++*position);
        Name(a->firstAttached, position);
    }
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

const std::string& AttachedActionFiles::CopyName(const Figure* attached) const {
    static const std::string none;
    const auto found = names_.find(attached);
    return found == names_.end() ? none : found->second;
}

bool NameActionCopies(Figure* figure) {
    return CodeWhenRefused(0, [&] { return NoteCopyNames(figure) ? 1 : 0; }) != 0;
}

bool ActionKeysRecordOf(const Segment* segment, const Action* action, String* record) {
    if (!action || !record) return false;
    const Figure* copy = segment ? segment->owner : nullptr;
    // Named in the pools: a request refused quietly would give a name that is not the copy's.
    const long long refusedBefore = FailedPoolRequests();
    if (copy && !copy->actionCopy.empty())
        *record = JoinPath(ActionKeysFolder(action), String(copy->actionCopy.c_str())) + ".act";
    else
        *record = action->path;
    return FailedPoolRequests() == refusedBefore;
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
    if (SaveAction(figure, action)) {
        ForEachFigure(
            figure, [](Figure* f, void*) { ForEachPosedSegment(f->rootSegment, ClearMarks, nullptr); }, nullptr);
        action->flags &= static_cast<std::uint16_t>(~(ACTION_NEW | ACTION_CHANGED));
        return 1;
    }
    // No to replacing another program's file was the user's own answer, no trouble; a file
    // that could not take its name has been named with why.
    if (!refused.Any() && !told.Any()) MessageBoxRes(153, 0);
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
