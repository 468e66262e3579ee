#include "choreography/scene_posing.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <new>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "character/figure.h"
#include "character/figure_file.h"
#include "character/pose.h"
#include "choreography/dynamics.h"
#include "choreography/scene_evaluation.h"
#include "foundation/util/code_page.h"
#include "foundation/util/file_io.h"
#include "foundation/util/file_utils.h"
#include "foundation/util/load_scope.h"
#include "foundation/util/messages.h"
#include "foundation/util/user_seam.h"
#include "model/io/skin_file.h"
#include "skeletal/action.h"

namespace {

constexpr int kMsgLoading = 292;     // "Loading ["
constexpr int kMsgLoadingEnd = 293;  // "]"

// "Loading [name]" in the status line while it lives.
class LoadingText {
public:
    explicit LoadingText(const String& path) {
        Seam().ProgressText((ResString(kMsgLoading) + path.FileName() + ResString(kMsgLoadingEnd)).Text());
    }
    ~LoadingText() { Seam().ProgressText(""); }
    LoadingText(const LoadingText&) = delete;
    LoadingText& operator=(const LoadingText&) = delete;
};

// The figure file of a node: its path with the extension ".fig".
String FigureFileOf(const FigureNode* node) {
    String path = node->path;
    if (!(path.Extension() == "fig")) path = path.WithoutExtension() + ".fig";
    return path;
}

// The attached figures a carrier's figure holds (its own attached figures and theirs, in the
// order the tree gives them: a figure, then those attached to it, then the next), found for
// a node of the carrier as the file system names files:
//  - by the node's path: the first figure of that path, over the whole tree, so that two
//    attached figures of one file name from two folders are each the one their paths name;
//  - failing that, by file name: the first figure of that file name that no other node
//    under the carrier holds or names by its path (two nodes whose paths name neither, a
//    scene's figures saved from other folders, are two figures, not the first twice);
//  - failing that, the first figure of that file name.
// Made once for all the nodes under a carrier and kept current as they get their figures,
// every question is a look-up: a walk of the whole tree per node, and of every node per
// figure of the file name, took K^2 steps and more for K attached figures.
class AttachedFigures {
public:
    explicit AttachedFigures(const FigureNode* carrier) {
        std::vector<Figure*> pending;
        for (Figure* a = carrier->figure->firstAttached; a; a = a->nextAttached) pending.push_back(a);
        std::reverse(pending.begin(), pending.end());
        while (!pending.empty()) {
            Figure* a = pending.back();
            pending.pop_back();
            Add(a);
            const std::size_t deeper = pending.size();
            for (Figure* b = a->firstAttached; b; b = b->nextAttached) pending.push_back(b);
            std::reverse(pending.begin() + std::ptrdiff_t(deeper), pending.end());
        }
        // Who holds or names what: every node under the carrier.
        std::vector<const FigureNode*> nodes;
        for (const FigureNode* n = carrier->firstAttached; n; n = n->next) nodes.push_back(n);
        while (!nodes.empty()) {
            const FigureNode* n = nodes.back();
            nodes.pop_back();
            if (n->figure) {
                auto held = figures_.find(n->figure);
                if (held != figures_.end()) ++held->second.holders;
            } else {
                ++named_[FilePathKey(FigureFileOf(n).Text())];
            }
            for (const FigureNode* m = n->firstAttached; m; m = m->next) nodes.push_back(m);
        }
        for (auto& [figure, entry] : figures_)
            if (!Claimed(entry)) free_[entry.nameList].insert(entry.position);
    }

    // The figure the node (without one yet, under the carrier) borrows, or null.
    Figure* Find(const String& path) const {
        const std::string key = FilePathKey(path.Text());
        auto byPath = byPath_.find(key);
        if (byPath != byPath_.end()) return byPath->second;
        // No figure has the node's own path, so its naming claims none of those below.
        auto byName = byName_.find(FilePathKey(path.FileNamePart()));
        if (byName == byName_.end()) return nullptr;
        const std::size_t list = byName->second;
        return free_[list].empty() ? lists_[list].front() : lists_[list][*free_[list].begin()];
    }

    // A node under the carrier that had no figure holds `figure` now.
    void Took(const FigureNode* node, const Figure* figure) {
        const std::string key = FilePathKey(FigureFileOf(node).Text());
        auto named = named_.find(key);
        if (named != named_.end() && --named->second == 0) {
            named_.erase(named);
            auto same = withPath_.find(key);
            if (same != withPath_.end())
                for (const Figure* a : same->second) {
                    const Entry& entry = figures_.at(a);
                    if (!Claimed(entry)) free_[entry.nameList].insert(entry.position);
                }
        }
        auto held = figures_.find(figure);
        if (held != figures_.end() && held->second.holders++ == 0)
            free_[held->second.nameList].erase(held->second.position);
    }

private:
    struct Entry {
        std::string pathKey;
        std::size_t nameList = 0;  // of the figures of its file name
        std::size_t position = 0;  // in that list
        int holders = 0;           // nodes under the carrier that hold it
    };

    void Add(Figure* a) {
        if (figures_.count(a)) return;  // a figure the tree holds twice counts once
        Entry entry;
        entry.pathKey = FilePathKey(a->path.Text());
        const auto list = byName_.emplace(FilePathKey(a->path.FileNamePart()), lists_.size());
        if (list.second) {
            lists_.emplace_back();
            free_.emplace_back();
        }
        entry.nameList = list.first->second;
        entry.position = lists_[entry.nameList].size();
        lists_[entry.nameList].push_back(a);
        figures_.emplace(a, entry);
        byPath_.emplace(entry.pathKey, a);
        withPath_[entry.pathKey].push_back(a);
    }

    bool Claimed(const Entry& entry) const { return entry.holders > 0 || named_.count(entry.pathKey) > 0; }

    std::unordered_map<const Figure*, Entry> figures_;
    std::unordered_map<std::string, Figure*> byPath_;                       // the first of each path
    std::unordered_map<std::string, std::vector<const Figure*>> withPath_;  // every figure of each path
    std::unordered_map<std::string, std::size_t> byName_;  // each file name's list of figures
    std::vector<std::vector<Figure*>> lists_;              // in the tree's order
    std::vector<std::set<std::size_t>> free_;              // the positions in each list that no node claims
    std::unordered_map<std::string, int> named_;           // nodes without a figure that name each path
};

Figure* NodeFigure(FigureNode* node, const AttachedFigures* attached,
                   const std::vector<AttachedFigures*>& open);

// Gives the nodes from `first` (under `carrier`, or at the top of the scene) and the nodes
// attached to them their figures. `open` holds the carriers' look-ups of every level above:
// a node that gets a figure is under each of them.
int LoadTree(FigureNode* first, FigureNode* carrier, bool report, std::vector<AttachedFigures*>* open) {
    std::optional<AttachedFigures> attached;
    if (first && carrier && carrier->figure) attached.emplace(carrier);
    struct Level {
        std::vector<AttachedFigures*>* open;
        bool pushed;
        ~Level() {
            if (pushed) open->pop_back();
        }
    } level{open, attached.has_value()};
    if (attached) open->push_back(&*attached);
    int missing = 0;
    for (FigureNode* node = first; node; node = node->next) {
        if (!NodeFigure(node, attached ? &*attached : nullptr, *open)) {
            ++missing;
            if (report) ShowMessage(ResString(kMsgTroubleOpeningFigure) + "\n" + FigureFileOf(node), 0);
            continue;  // its attached figures hang from a figure that is not there
        }
        missing += LoadTree(node->firstAttached, node, report, open);
    }
    return missing;
}

// The segments let go of the actions they played: their skeletal keys, and the muscle and
// spine keys of those actions.
void LetGoOfActions(Figure* figure) {
    ClearFigureActionState(figure);
    FreeFigureMotionData(figure);
}

// What the script loader needs while a figure's script comes to a frame.
struct LoadContext {
    Figure* figure;
    bool cleared = false;
};

bool IsTweenEntry(const ScriptEntry* e) { return e && (e->flags & kEntryTween); }

// Every segment of a figure and of the figures attached to it.
std::vector<Segment*> FigureSegments(Figure* figure) {
    std::vector<Segment*> all;
    ForEachFigureSegment(&all, figure, 0, nullptr, [](void* list, Segment* s, short, void*) {
        static_cast<std::vector<Segment*>*>(list)->push_back(s);
    });
    return all;
}

// The entry before `entry` on the track that starts at `track`; null for its first.
ScriptEntry* EntryBefore(ScriptEntry* track, const ScriptEntry* entry) {
    for (ScriptEntry* e = track; e; e = e->next)
        if (e->next == entry) return e;
    return nullptr;
}

// The actions a tween passes between: the entries before and after it on its track, when
// both play an action file.
bool TweenNeighbours(ScriptEntry* track, ScriptEntry* tween, ScriptEntry** from, ScriptEntry** to) {
    *from = EntryBefore(track, tween);
    *to = tween->next;
    return *from && *to && !IsTweenEntry(*from) && !IsTweenEntry(*to) && !(*from)->path.IsEmpty() &&
           !(*to)->path.IsEmpty();
}

// The action an entry plays, made for it on first use; null when memory runs out.
Action* EntryAction(ScriptEntry* entry) {
    if (!entry->action) {
        entry->action = new (std::nothrow) Action;
        if (!entry->action) return nullptr;
        entry->action->path = entry->path;
    }
    return entry->action;
}

void LoadPlainEntry(Figure* figure, ScriptEntry* entry) {
    Action* action = EntryAction(entry);
    if (!action) return;
    BusyScope busy;
    LoadingText text(entry->path);
    // (What this entry moves is its own now, no longer part of an earlier track's tween.)
    LoadActionsForFigures(figure, action);
}

// A tween in force: both actions it passes between are loaded; every segment either of them
// moves is posed between the leaving action's last pose and the entering action's first,
// and keeps the entering action in its slot. Segments neither moves keep what earlier
// tracks gave them.
void LoadTweenEntry(Figure* figure, ScriptEntry* track, ScriptEntry* tween) {
    ScriptEntry *from, *to;
    if (!TweenNeighbours(track, tween, &from, &to)) return;
    Action* leaving = EntryAction(from);
    Action* entering = EntryAction(to);
    if (!leaving || !entering) return;
    const std::vector<Segment*> segments = FigureSegments(figure);
    LoadPlainEntry(figure, from);
    std::vector<ChannelSet**> left(segments.size(), nullptr);
    for (size_t i = 0; i < segments.size(); ++i) {
        if (segments[i]->action != leaving) continue;
        left[i] = segments[i]->skeletalSlot;
        // Held as a tween slot while the entering action loads, so its record stays.
        SetSegmentTweenSlot(segments[i], left[i]);
    }
    LoadPlainEntry(figure, to);
    for (size_t i = 0; i < segments.size(); ++i) {
        Segment* s = segments[i];
        if (s->action == leaving) {
            // Only the leaving action moves it: it comes to rest over the tween.
            SetSegmentSkeletalSlot(s, nullptr, entering);
        } else if (s->action != entering) {
            continue;
        }
        SetSegmentTweenSlot(s, left[i]);
        s->tweening = true;
    }
}

// Loads the action of an entry that came into force, for the figure and its attached
// figures. The first load of a run lets go of what the segments held.
void LoadEntryAction(void* context, FigureNode* node, ScriptEntry* entry) {
    auto* load = static_cast<LoadContext*>(context);
    if (!load->cleared) {
        LetGoOfActions(load->figure);
        load->cleared = true;
    }
    if (IsTweenEntry(entry)) {
        for (ScriptEntry* track = node->script; track; track = track->nextTrack)
            if (track == entry || EntryBefore(track, entry)) {
                LoadTweenEntry(load->figure, track, entry);
                break;
            }
        return;
    }
    if (entry->path.IsEmpty()) return;
    LoadPlainEntry(load->figure, entry);
}

// How far through a tween the figure is at a frame within it (1 to its length): the frame
// before the tween shows the leaving pose, the frame after it the entering one.
float TweenWeight(const ScriptEntry* tween, float local) {
    const int frames = tween->length > 0 ? tween->length : 1;  // (a file may say 0)
    const float w = local / float(frames + 1);
    return w < 0 ? 0.0f : w > 1 ? 1.0f : w;
}

// Each tween in force sets the weight and frames of the segments it blends: the leaving
// action at the frame it ended on, the entering one at its first.
void WeighTweens(FigureNode* node) {
    for (ScriptEntry* track = node->script; track; track = track->nextTrack) {
        ScriptEntry* tween = track->inForce;
        ScriptEntry *from, *to;
        if (!IsTweenEntry(tween) || !TweenNeighbours(track, tween, &from, &to) || !to->action) continue;
        to->actionFrame = EntryActionFrame(to, 0.0f);
        const float leavingFrame = EntryActionFrame(from, float(from->Span()));
        const float weight = TweenWeight(tween, tween->localFrame);
        for (Segment* s : FigureSegments(node->figure))
            if (s->tweening && s->action == to->action) {
                s->tweenFrame = leavingFrame;
                s->tweenWeight = weight;
            }
    }
}

// Every segment plays its action at the frame of the entry that loaded that action.
void AssignActionFrames(Segment* first, const FigureNode* node) {
    ForEachPosedSegment(first, [node](Segment* s) {
        s->actionDefaultFrame = 1.0f;
        if (!s->action) return 0;
        for (const ScriptEntry* track = node->script; track; track = track->nextTrack)
            for (const ScriptEntry* e = track; e; e = e->next)
                if (e->action == s->action) {
                    s->actionDefaultFrame = e->actionFrame;
                    return 0;
                }
        return 0;
    });
}

// Every draw mode of a shown figure draws its segments from their models: vectors and
// curves their splines, Bound each segment's box, which its model measures.
bool ShowsSegments(const FigureNode* node) { return !(node->drawMode & kDrawHidden); }

}  // namespace

namespace {

// The node's figure: borrowed from the carrier's attached figures (`attached`, its
// look-up), or read from its file. Each look-up of `open` learns what the node took.
Figure* NodeFigure(FigureNode* node, const AttachedFigures* attached,
                   const std::vector<AttachedFigures*>& open) {
    if (node->figure) return node->figure;
    const String path = FigureFileOf(node);
    if (attached) {
        if (Figure* borrowed = attached->Find(path)) {
            node->figure = borrowed;
            node->borrowsFigure = true;
            node->state |= kStateRepose | kStatePlacement;
            for (AttachedFigures* level : open) level->Took(node, borrowed);
            return borrowed;
        }
    }
    // A file refused once (said, naming it) is not read at every drawing of the views, each
    // of which would say so again: a box at each repaint, the box's going bringing the next.
    if (node->state & kStateUnreadable) return nullptr;
    LoadingText text(path);
    const LoadScope scope;
    Figure* figure = LoadFigure(path);
    if (!figure) {
        // (Memory refused is tried again: it may be had at the next drawing.)
        if (scope.Refused()) node->state |= kStateUnreadable;
        return nullptr;
    }
    // The node owns the figure before the look-ups learn of it (which may be refused memory).
    node->figure = figure;
    node->borrowsFigure = false;
    node->state |= kStateRepose | kStatePlacement;
    for (AttachedFigures* level : open) level->Took(node, figure);
    // The script's actions are loaded afresh for this figure.
    node->current = nullptr;
    for (ScriptEntry* track = node->script; track; track = track->nextTrack) track->inForce = nullptr;
    return figure;
}

}  // namespace

Figure* EnsureNodeFigure(FigureNode* node, FigureNode* carrier) {
    if (node->figure) return node->figure;
    if (carrier && carrier->figure) {
        const AttachedFigures attached(carrier);
        return NodeFigure(node, &attached, {});
    }
    return NodeFigure(node, nullptr, {});
}

std::vector<std::string> ListProjectFigures(const String& choreographyPath) {
    String folder(choreographyPath);
    folder.StripFileName();
    std::vector<std::string> found;
    const std::string prefix = !folder.IsEmpty() ? std::string(folder.Text()) + "\\" : std::string();
    const String searched = !folder.IsEmpty() ? folder : String(".");
    FileFinder dir, file;
    for (int end = dir.First(searched); !end; end = dir.Next()) {
        const String sub = dir.Name();
        if (!dir.IsDirectory() || sub == "." || sub == "..") continue;
        String inside(searched);
        inside.AppendPathPart(sub);
        for (int last = file.First(inside); !last; last = file.Next()) {
            if (file.IsDirectory()) continue;
            const String name = file.Name();
            std::string extension = name.Extension().Text();
            for (char& ch : extension) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
            if (extension == "fig") found.push_back(prefix + sub.Text() + "\\" + name.Text());
        }
    }
    std::stable_sort(found.begin(), found.end(), [](const std::string& a, const std::string& b) {
        return std::string(String(a.c_str()).BaseName().Text()) < std::string(String(b.c_str()).BaseName().Text());
    });
    return found;
}

NewFigureName NewFigureFilePath(const String& choreographyPath, const std::string& typed, String* path) {
    const std::size_t first = typed.find_first_not_of(" \t");
    if (first == std::string::npos) return kNewFigureNameEmpty;
    const std::string name = typed.substr(first, typed.find_last_not_of(" \t") + 1 - first);
    // Whole characters: the second byte of ソ is "\", of ポ "|".
    if (FirstCharOf(name.c_str(), "\\/:*?\"<>|")) return kNewFigureNameRefused;
    for (unsigned char ch : name)
        if (ch < 32) return kNewFigureNameRefused;
    if (name.front() == '.' || name.back() == '.') return kNewFigureNameRefused;
    const String base = String(name.c_str()).WithoutExtension();
    String file = choreographyPath.Directory();
    file.AppendPathPart(base);
    file.AppendPathPart(base + ".fig");
    *path = file;
    return kNewFigureNameGood;
}

namespace {

// A new node at the end of the figure list, made current; its figure comes from `ready`
// (an empty figure being made) or else from its file. Null, with the list as it was, when
// the figure cannot be had.
FigureNode* AppendFigureNode(Choreography* c, const String& path, Figure* ready) {
    auto* node = new (std::nothrow) FigureNode;
    if (!node) {
        DestroyFigure(ready);
        return nullptr;
    }
    node->path = path;
    node->path = FigureFileOf(node);
    if (ready) {
        ready->path = node->path;
        node->figure = ready;
        node->state |= kStateRepose | kStatePlacement;
    }
    BusyScope busy;
    if (!EnsureNodeFigure(node) || !EnsureFigureChannelSets(node)) {
        FreeFigureNode(node);
        return nullptr;
    }
    FigureNode** link = &c->figures;
    while (*link) link = &(*link)->next;
    *link = node;
    c->currentFigure = node;
    MarkChoreographyChanged(c);
    return node;
}

}  // namespace

FigureNode* LoadFigureIntoChoreography(Choreography* c, const String& path) {
    return AppendFigureNode(c, path, nullptr);
}

FigureNode* AddEmptyFigureToChoreography(Choreography* c, const String& path) {
    // Its path becomes the node's figure file as the node is made.
    Figure* figure = NewEmptyFigure(path);
    return figure ? AppendFigureNode(c, path, figure) : nullptr;
}

bool IsNewEmptyFigure(const FigureNode* node) {
    return node && node->figure && !node->borrowsFigure && !node->figure->rootSegment &&
           (node->figure->figureFlags & kFigureChanged);
}

namespace {

bool NamesOneOf(const String& path, const std::vector<String>& files) {
    const String own = HostPath(path);
    for (const String& f : files)
        if (SamePath(own.Text(), HostPath(f).Text())) return true;
    return false;
}

// The figure, or one attached to it at any depth, comes from one of the files.
bool FigureFromFiles(const Figure* figure, const std::vector<String>& files) {
    if (NamesOneOf(figure->path, files)) return true;
    for (const Figure* a = figure->firstAttached; a; a = a->nextAttached)
        if (FigureFromFiles(a, files)) return true;
    return false;
}

// The node's figure or one of its attached nodes' comes from one of the files.
bool NodeFromFiles(const FigureNode* node, const std::vector<String>& files) {
    if (NamesOneOf(FigureFileOf(node), files) || (node->figure && FigureFromFiles(node->figure, files))) return true;
    for (const FigureNode* a = node->firstAttached; a; a = a->next)
        if (NodeFromFiles(a, files)) return true;
    return false;
}

// The node or one of its attached nodes plays the action file in its script.
bool NodePlaysAction(const FigureNode* node, const String& actionPath) {
    for (const ScriptEntry* track = node->script; track; track = track->nextTrack)
        for (const ScriptEntry* e = track; e; e = e->next)
            if (SameActionFile(e->path, actionPath)) return true;
    for (const FigureNode* a = node->firstAttached; a; a = a->next)
        if (NodePlaysAction(a, actionPath)) return true;
    return false;
}

// Its attached nodes first: they may borrow their figures from its figure.
void ForgetNodeFigures(FigureNode* node) {
    for (FigureNode* a = node->firstAttached; a; a = a->next) ForgetNodeFigures(a);
    ReleaseNodeFigure(node);
    node->state |= kStateRepose | kStatePlacement;
    node->state &= std::uint8_t(~kStateUnreadable);
}

}  // namespace

namespace {
// Every top-level node the test picks lets go of its figures; the number of them.
template <typename Picked>
int ForgetPickedNodes(Choreography* c, Picked picked) {
    int forgotten = 0;
    for (FigureNode* node = c->figures; node; node = node->next)
        if (picked(node)) {
            ForgetNodeFigures(node);
            ++forgotten;
        }
    return forgotten;
}
}  // namespace

int ForgetSceneFigureCopies(Choreography* c, const std::vector<String>& files) {
    return ForgetPickedNodes(c, [&](const FigureNode* node) { return NodeFromFiles(node, files); });
}

int ForgetSceneActionCopies(Choreography* c, const String& actionPath) {
    return ForgetPickedNodes(c, [&](const FigureNode* node) { return NodePlaysAction(node, actionPath); });
}

int LoadChoreographyFigures(Choreography* c, bool report) {
    std::vector<AttachedFigures*> open;
    return LoadTree(c->figures, nullptr, report, &open);
}

int EnsureFigureChannelSets(FigureNode* first) {
    for (FigureNode* node = first; node; node = node->next) {
        if (!node->set && !(node->set = NewFigureSet(node->path.FileName()))) return 0;
        if (!EnsureFigureChannelSets(node->firstAttached)) return 0;
    }
    return 1;
}

float GetActionScale(const FigureNode* node) {
    const Segment* root = node->figure ? node->figure->rootSegment : nullptr;
    if (!root || !root->action) return 1.0f;
    const float own = root->offset.y, made = root->action->referenceHeight;
    if (own == 0 || made == 0) return 1.0f;
    return own / made;
}

int ForEachPosedSegment(Segment* first, const std::function<int(Segment*)>& visit) {
    for (Segment* s = first; s; s = s->nextSibling) {
        if (int code = visit(s)) return code;
        if (int code = ForEachPosedSegment(PosedChildren(s), visit)) return code;
    }
    return 0;
}

int ApplyActionsAtFrame(const Transform& parent, FigureNode* first, bool topLevel, Choreography* c,
                        const SceneFrameRequest& request) {
    const float frame = request.frame;
    // The lamps of this pose take their lights afresh.
    if (topLevel && c) ReleaseSegmentLights(c);
    for (FigureNode* node = first; node; node = node->next) {
        if (node->firstAttached) {
            SceneFrameRequest attached = request;
            attached.visit = nullptr;
            if (int code = ApplyActionsAtFrame(Transform(), node->firstAttached, false, c, attached)) return code;
        }
        Figure* figure = node->figure;
        if (!figure) continue;
        const bool hidden = (node->drawMode & kDrawHidden) != 0;
        bool repose = request.force || (node->state & kStateRepose);
        if (repose && !hidden) node->state |= kStatePlacement;
        // A view that does not show the segments (a hidden figure) leaves their models unread:
        // the figure stays marked, so that the next pose that shows or renders it reads them.
        // A draw mode never takes a figure out of the rendered picture. The models come before
        // the actions: a spine binds to its segment's model as its action is read.
        const bool brought = ShowsSegments(node) || request.rendering;
        if (repose && brought) {
            if (Seam().AbortRequested()) return kPoseStopped;
            if (!UpdateSegmentBounds(figure->rootSegment)) return kPoseNoModel;
        }
        LoadContext load{figure};
        if (ApplyScriptAtFrame(node, frame, LoadEntryAction, &load)) {
            // A script that lost its entries loads nothing: the old actions go all the same.
            if (!load.cleared) LetGoOfActions(figure);
            repose = true;
        }
        figure->actionScale = GetActionScale(node);
        for (ScriptEntry* track = node->script; track; track = track->nextTrack) {
            ScriptEntry* e = track->inForce;
            if (e && (e->flags & kEntryStride) && e->stride != 0 && e->localFrame >= 1.0f)
                e->actionFrame = GetStrideActionFrame(c, node, e, frame, figure->actionScale, e->localFrame);
        }
        WeighTweens(node);
        AssignActionFrames(figure->rootSegment, node);
        if (repose && !brought)
            node->state |= kStateRepose;
        else
            node->state &= std::uint8_t(~kStateRepose);
        // Attached figures hang under their carrier's segments: they are placed with it.
        if (!topLevel || hidden) continue;
        Transform place;
        Vec3 scale;
        ComputeFigurePlacement(parent, c, node, frame, &place, &scale, request.rendering);
        PoseFigureAtFrame(nullptr, place, scale, figure->rootSegment, 0.0f, true, request.deform);
        node->state &= std::uint8_t(~kStatePlacement);
        // Its lamp segments bring their lights where the pose puts them.
        if (c) {
            const int lit = ForEachPosedSegment(figure->rootSegment, [&](Segment* s) {
                bool failed = false;
                PlaceSegmentLight(c, s, s->modelTransform, &failed);
                return failed ? static_cast<int>(kPoseNoModel) : 0;
            });
            if (lit) return lit;
        }
        if (request.visit) {
            const int code = ForEachPosedSegment(figure->rootSegment,
                                                 [&](Segment* s) { return request.visit(node, s); });
            if (code) return code;
        }
    }
    return 0;
}
