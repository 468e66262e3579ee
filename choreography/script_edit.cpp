/*
 * Edits the script of a figure node and answers questions about it: adding, copying, removing and
 * retiming actions, turning entries into list rows and back, and tracking which action files have
 * unsaved changes. A script is a list of lists: entries of one track follow `next`, and the first
 * entry of a track carries `nextTrack` to the overload below it. Edits that link or remove entries
 * must keep that pointer on whichever entry is first, then reset the evaluation so the figure is
 * posed again. Questions about unsaved key changes go through a shared set of optional hooks.
 */
#include "choreography/script_edit.h"

#include <algorithm>
#include <cctype>
#include <new>

#include "choreography/choreography_file.h"
#include "choreography/dynamics.h"
#include "choreography/scene_evaluation.h"
#include "foundation/util/code_page.h"
#include "foundation/util/file_io.h"
#include "foundation/util/file_utils.h"
#include "skeletal/action.h"

namespace {

// Shared by the whole program. A hook may be unset, so its presence is tested before it is called.
ScriptChangeHooks g_hooks;

std::string Lower(std::string text) {
    // The cast matters: tolower is undefined for negative values, which a signed char gives for
    // letters beyond ASCII.
    for (char& ch : text) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return text;
}

// The link that points at a track's first action: the script head or the previous track's
// overload link.
ScriptEntry** TrackLinkOf(FigureNode* figure, const ScriptEntry* action, ScriptEntry** previous) {
    *previous = nullptr;
    for (ScriptEntry** link = &figure->script; *link; link = &(*link)->nextTrack) {
        ScriptEntry* before = nullptr;
        for (ScriptEntry* e = *link; e; before = e, e = e->next) {
            if (e == action) {
                *previous = before;
                return link;
            }
        }
    }
    // Not in this figure's script. UnlinkAndFree then leaves the entry alone and frees nothing.
    return nullptr;
}

// Unlinks an action from its track and frees it. A loaded action may still be what the
// figure's segments point at: they let go of it first.
void UnlinkAndFree(FigureNode* figure, ScriptEntry* action) {
    ScriptEntry* previous = nullptr;
    ScriptEntry** link = TrackLinkOf(figure, action, &previous);
    if (!link) return;
    // An entry inside a track is simply bypassed. A first entry with a successor hands it
    // `nextTrack`, or the overloads below would be lost. A first entry standing alone takes its
    // whole track away, so the link moves on to the next track. Pointers such as `current` and
    // `inForce` are not touched here; RemoveAction resets them afterwards.
    if (previous) {
        previous->next = action->next;
    } else if (action->next) {
        action->next->nextTrack = action->nextTrack;
        *link = action->next;
    } else {
        *link = action->nextTrack;
    }
    if (action->action && figure->figure) ClearFigureActionState(figure->figure);
    delete action->action;
    delete action;
}

bool IsTween(const ScriptEntry* e) { return e && (e->flags & kEntryTween); }

}  // namespace

int GetTrackTime(const ScriptEntry* track) {
    int time = 0;
    for (const ScriptEntry* e = track; e; e = e->next) time += e->Span();
    return time;
}

// Tracks run side by side, so the longest one decides: tracks of 30 + 20 and of 40 frames give 50,
// not 90. An empty script gives 0.
int GetScriptTotal(const ScriptEntry* script) {
    int total = 0;
    for (const ScriptEntry* t = script; t; t = t->nextTrack) total = std::max(total, GetTrackTime(t));
    return total;
}

// One row per entry, indented three blanks per overload level, with a tab before the span. Every
// track but the first is preceded by an overload row. FindActionByRow and FindRowOfAction count
// rows the same way, so the three must change together.
std::vector<std::string> ScriptListRows(const ScriptEntry* script) {
    std::vector<std::string> rows;
    int index = 0;
    for (const ScriptEntry* t = script; t; t = t->nextTrack, ++index) {
        if (index > 0) rows.push_back(kOverloadRow);
        for (const ScriptEntry* e = t; e; e = e->next) {
            const String name = IsTween(e) ? String(kTweenName) : e->path.FileName();
            rows.push_back(std::string(std::size_t(3 * index), ' ') + name.Text() + "\t" +
                           std::to_string(e->Span()));
        }
    }
    return rows;
}

// With two actions on the first track and one on an overload, rows 0 and 1 are the first two, row
// 2 is the overload row and gives null, and row 3 is the overload's action. A row out of range
// gives null too.
ScriptEntry* FindActionByRow(ScriptEntry* script, int row) {
    int r = 0;
    for (ScriptEntry* t = script; t; t = t->nextTrack) {
        if (t != script && r++ == row) return nullptr;  // the overload row
        for (ScriptEntry* e = t; e; e = e->next)
            if (r++ == row) return e;
    }
    return nullptr;
}

int FindRowOfAction(const ScriptEntry* script, const ScriptEntry* action) {
    int r = 0;
    for (const ScriptEntry* t = script; t; t = t->nextTrack) {
        if (t != script) ++r;
        for (const ScriptEntry* e = t; e; e = e->next, ++r)
            if (e == action) return r;
    }
    return -1;
}

std::vector<ActionFileChoice> ListFigureActionFiles(const String& figurePath) {
    const String folder = figurePath.Directory();
    const char* const kinds[][2] = {{"action", "act"}, {"skeletal", "ske"}, {"morph", "mor"}};
    std::vector<ActionFileChoice> found;
    // The search needs a real folder name, but the paths returned are built from `folder`, so a
    // figure path without a folder yields relative paths.
    const String searched = !folder.IsEmpty() ? folder : String(".");
    FileFinder dir, file;
    for (int end = dir.First(searched); !end; end = dir.Next()) {
        if (!dir.IsDirectory()) continue;
        const std::string sub = dir.Name().Text();
        for (const auto& kind : kinds) {
            if (Lower(sub) != kind[0]) continue;
            String inside(searched);
            inside.AppendPathPart(String(sub.c_str()));
            for (int last = file.First(inside); !last; last = file.Next()) {
                if (file.IsDirectory()) continue;
                const std::string name = file.Name().Text();
                // Each folder accepts just its own extension, in any case: a "mor" file lying in
                // the "action" folder is not listed.
                if (Lower(String(name.c_str()).Extension().Text()) != kind[1]) continue;
                String path(folder);
                path.AppendPathPart(String(sub.c_str()));
                path.AppendPathPart(String(name.c_str()));
                found.push_back({name, path.Text()});
            }
        }
    }
    // Files of the same name from different folders keep the order in which they were found.
    std::stable_sort(found.begin(), found.end(), [](const ActionFileChoice& a, const ActionFileChoice& b) {
        return CompareNoCaseChars(a.name.c_str(), b.name.c_str()) < 0;
    });
    return found;
}

// Only the header is read here, for the frame count and stride. The entry belongs to the caller
// until it is linked into a script. Null when the header cannot be read or memory runs out.
ScriptEntry* NewActionFromFile(const String& path) {
    std::int16_t frames = 0;
    float stride = 0;
    // The extension decides the reader: a morph file never reads as an action.
    const bool morph = Lower(path.Extension().Text()) == "mor";
    if (!(morph ? ReadMorphFileHeader(path, &frames, &stride) : ReadActionFileHeader(path, &frames, &stride)))
        return nullptr;
    auto* e = new (std::nothrow) ScriptEntry;
    if (!e) return nullptr;
    // A count below 1 would give an empty range, as frames are numbered from 1.
    if (frames < 1) frames = 1;
    e->path = path;
    e->wait = 0;
    e->hold = 0;
    e->start = 1;
    e->end = e->length = e->actionLength = frames;
    e->stride = stride;
    // The flag also keeps FollowRange from changing the length when the range is edited.
    if (stride != 0) e->flags |= kEntryStride;
    return e;
}

ScriptEntry* NewEmptyAction(const String& path) {
    auto* e = new (std::nothrow) ScriptEntry;
    if (!e) return nullptr;
    e->path = path;
    e->start = e->end = e->length = e->actionLength = 1;
    e->flags = kEntryNew;
    return e;
}

// Without a selection the action becomes the first of the script. It must not be linked anywhere
// yet, since its `next` is overwritten.
void LinkActionAfter(FigureNode* figure, ScriptEntry* selected, ScriptEntry* action) {
    if (selected) {
        action->next = selected->next;
        selected->next = action;
    } else {
        // The new head of the script carries the overload tracks on.
        action->next = figure->script;
        if (figure->script) {
            action->nextTrack = figure->script->nextTrack;
            figure->script->nextTrack = nullptr;
        }
        figure->script = action;
    }
    ResetScriptEvaluation(figure);
}

void LinkOverloadTrack(FigureNode* figure, ScriptEntry* action) {
    // Stops at the empty link after the last track, which is the script head itself when there is
    // no script yet.
    ScriptEntry** link = &figure->script;
    while (*link) link = &(*link)->nextTrack;
    *link = action;
    ResetScriptEvaluation(figure);
}

// A tween needs a real action on both sides, so it can go neither last in a track nor next to
// another tween.
bool CanAddTween(const ScriptEntry* selected) {
    return selected && !IsTween(selected) && selected->next && !IsTween(selected->next);
}

ScriptEntry* AddTween(FigureNode* figure, ScriptEntry* selected) {
    if (!CanAddTween(selected)) return nullptr;
    auto* tween = new (std::nothrow) ScriptEntry;
    if (!tween) return nullptr;
    tween->path = String(kTweenName);
    tween->flags = kEntryTween;
    tween->start = tween->end = tween->length = tween->actionLength = 1;
    LinkActionAfter(figure, selected, tween);
    return tween;
}

ScriptEntry* DuplicateAction(FigureNode* figure, ScriptEntry* action) {
    auto* copy = new (std::nothrow) ScriptEntry;
    if (!copy) return nullptr;
    copy->path = action->path;
    copy->wait = action->wait;
    copy->start = action->start;
    copy->end = action->end;
    copy->length = action->length;
    copy->actionLength = action->actionLength;
    copy->hold = action->hold;
    copy->stride = action->stride;
    // The new and changed marks stay behind, and so does the loaded action: each entry deletes its
    // own in UnlinkAndFree, so sharing it would free it twice.
    copy->flags = action->flags & (kEntryOverlap | kEntryStride | kEntryTween);
    LinkActionAfter(figure, action, copy);
    return copy;
}

bool RemoveStrayTween(FigureNode* figure) {
    for (ScriptEntry* t = figure->script; t; t = t->nextTrack) {
        for (ScriptEntry* e = t; e; e = e->next) {
            if (!IsTween(e)) continue;
            // First of a track (the script's first or an overload's), last of one, or beside
            // another tween: nothing on one side to blend.
            if (e == t || !e->next || IsTween(e->next)) {
                // Return at once, as `e` and perhaps `t` are freed. One removal is enough after
                // RemoveAction: taking B out of A, tween, B, tween, C leaves two tweens together,
                // and dropping the first leaves a valid one between A and C.
                UnlinkAndFree(figure, e);
                return true;
            }
        }
    }
    return false;
}

void RemoveAction(FigureNode* figure, ScriptEntry* action) {
    UnlinkAndFree(figure, action);
    RemoveStrayTween(figure);
    ResetScriptEvaluation(figure);
}

void ResetScriptEvaluation(FigureNode* figure) {
    // `inForce` is kept on the first entry of a track, so clearing those covers the script. They
    // might otherwise point at a freed entry.
    for (ScriptEntry* t = figure->script; t; t = t->nextTrack) t->inForce = nullptr;
    figure->current = nullptr;
    figure->state |= kStateRepose;
}

namespace {
// While Length plays the whole range one frame per frame it follows the range.
void FollowRange(ScriptEntry* e, bool wasWhole) {
    // Example: range 1 to 30 with length 30, start moved to 11, gives length 20. With length 15
    // the action was already stretched, so 15 stays. The length never drops below 1, even when
    // start passes end.
    if (wasWhole && !(e->flags & kEntryStride)) e->length = std::int16_t(std::max(1, e->end - e->start + 1));
}
bool PlaysWholeRange(const ScriptEntry* e) { return e->length == e->end - e->start + 1; }
// Keeps a value within the 16-bit fields, where a plain cast could wrap to a negative number.
std::int16_t Frames(int value) { return std::int16_t(std::clamp(value, -32767, 32767)); }
}  // namespace

int SetActionStart(ScriptEntry* e, int start) {
    // Must be asked before the range changes, because afterwards the old length no longer matches.
    // SetActionEnd does the same.
    const bool whole = PlaysWholeRange(e);
    e->start = Frames(std::max(1, start));
    FollowRange(e, whole);
    return e->start;
}

int SetActionEnd(ScriptEntry* e, int end) {
    const bool whole = PlaysWholeRange(e);
    // The end cannot pass the last frame of the action: 55 on a 40-frame action becomes 40. An
    // action length of 0 sets no limit.
    if (e->actionLength > 0 && end > e->actionLength) end = e->actionLength;
    e->end = Frames(std::max(1, end));
    FollowRange(e, whole);
    return e->end;
}

int SetActionWait(ScriptEntry* e, int wait) { return e->wait = Frames(std::max(0, wait)); }
int SetActionLength(ScriptEntry* e, int length) { return e->length = Frames(std::max(1, length)); }
int SetActionHold(ScriptEntry* e, int hold) { return e->hold = Frames(std::max(0, hold)); }

float StretchPercentFor(int oldLength, int newLength) {
    return oldLength > 0 ? float(newLength) * 100.0f / float(oldLength) : 100.0f;
}

// The fraction is cut off, not rounded: 45 frames at 150 percent is 67.5 and gives 67.
int StretchedLength(int oldLength, float percent) { return int(float(oldLength) * percent / 100.0f); }

bool StretchChoreographyByPercent(Choreography* c, float percent) {
    // Written this way round so that a NaN is refused along with zero and negative values.
    if (!(percent > 0)) return false;
    // Worked out from the length before the stretch, and stored only once the stretch has
    // succeeded.
    const int newLength = StretchedLength(c->length, percent);
    if (!StretchChoreography(c, percent / 100.0f)) return false;
    c->length = Frames(std::max(1, newLength));
    MarkChoreographyChanged(c);
    return true;
}

void SetScriptChangeHooks(const ScriptChangeHooks& hooks) { g_hooks = hooks; }

bool ScriptHasChanges(FigureNode* figure) {
    // When set, the hook's answer replaces the flags altogether.
    if (g_hooks.hasChanges) return g_hooks.hasChanges(figure);
    for (const ScriptEntry* t = figure->script; t; t = t->nextTrack)
        for (const ScriptEntry* e = t; e; e = e->next)
            if (e->flags & (kEntryNew | kEntryChanged)) return true;
    return false;
}

int SaveChangedActions(FigureNode* figure) {
    if (g_hooks.saveChanged) return g_hooks.saveChanged(figure);
    return 1;  // nothing but the Skeletal windows changes an action's keys
}

void ClearScriptChanges(FigureNode* figure) {
    // Unlike the two functions above, the hook does not replace the work here: the entries' flags
    // are cleared in either case.
    if (g_hooks.clearChanges) g_hooks.clearChanges(figure);
    for (ScriptEntry* t = figure->script; t; t = t->nextTrack)
        for (ScriptEntry* e = t; e; e = e->next) e->flags &= std::uint16_t(~(kEntryNew | kEntryChanged));
}

namespace {
int SaveTree(FigureNode* first) {
    int ok = 1;
    for (FigureNode* f = first; f; f = f->next) {
        // A failure is remembered but does not stop the walk, so the remaining figures and their
        // attached figures still get saved.
        if (ScriptHasChanges(f) && !SaveChangedActions(f)) ok = 0;
        if (!SaveTree(f->firstAttached)) ok = 0;
    }
    return ok;
}
}  // namespace

int SaveSceneChangedActions(Choreography* c) { return SaveTree(c->figures); }

namespace {
bool TreeChanged(FigureNode* first) {
    // Calls the hook without testing it; SceneActionsChanged does so before coming here.
    for (FigureNode* f = first; f; f = f->next)
        if (g_hooks.hasChanges(f) || TreeChanged(f->firstAttached)) return true;
    return false;
}
}  // namespace

bool SceneActionsChanged(const Choreography* c) {
    // Without the windows nothing edits an action's keys.
    return g_hooks.hasChanges && c && TreeChanged(c->figures);
}

void DiscardChangedActions() {
    if (g_hooks.discardAll) g_hooks.discardAll();
}
