#include "choreography/scene_posing.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <new>

#include "character/figure.h"
#include "character/figure_file.h"
#include "character/pose.h"
#include "choreography/dynamics.h"
#include "choreography/scene_evaluation.h"
#include "foundation/util/file_io.h"
#include "foundation/util/messages.h"
#include "foundation/util/user_seam.h"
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

// An attached figure that the carrier's own file hangs under one of its segments.
Figure* FindAttachedFigure(Figure* carrier, const String& path) {
    for (Figure* a = carrier ? carrier->firstAttached : nullptr; a; a = a->nextAttached) {
        if (a->path == path || a->path.FileName() == path.FileName()) return a;
        if (Figure* deeper = FindAttachedFigure(a, path)) return deeper;
    }
    return nullptr;
}

int LoadTree(FigureNode* first, FigureNode* carrier, bool report) {
    int missing = 0;
    for (FigureNode* node = first; node; node = node->next) {
        if (!EnsureNodeFigure(node, carrier)) {
            ++missing;
            if (report) ShowMessage(ResString(kMsgTroubleOpeningFigure) + "\n" + FigureFileOf(node), 0);
            continue;  // its attached figures hang from a figure that is not there
        }
        missing += LoadTree(node->firstAttached, node, report);
    }
    return missing;
}

// What the script loader needs while a figure's script comes to a frame.
struct LoadContext {
    Figure* figure;
    bool cleared = false;
};

// Loads the action of an entry that came into force, for the figure and its attached
// figures. The first load of a run lets go of what the segments held.
void LoadEntryAction(void* context, FigureNode*, ScriptEntry* entry) {
    auto* load = static_cast<LoadContext*>(context);
    if (!load->cleared) {
        ClearFigureActionState(load->figure);
        load->cleared = true;
    }
    if ((entry->flags & kEntryTween) || entry->path.IsEmpty()) return;  // a tween has no file
    if (!entry->action) {
        entry->action = new (std::nothrow) Action;
        if (!entry->action) return;
        entry->action->path = entry->path;
    }
    BusyScope busy;
    LoadingText text(entry->path);
    LoadActionsForFigures(load->figure, entry->action);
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

bool ShowsSegments(const FigureNode* node) {
    const int mode = node->drawMode & 0x7F;
    return mode == 0 || mode == 1 || mode == 3;
}

}  // namespace

Figure* EnsureNodeFigure(FigureNode* node, FigureNode* carrier) {
    if (node->figure) return node->figure;
    const String path = FigureFileOf(node);
    if (carrier && carrier->figure) {
        if (Figure* attached = FindAttachedFigure(carrier->figure, path)) {
            node->figure = attached;
            node->borrowsFigure = true;
            node->state |= kStateRepose | kStatePlacement;
            return attached;
        }
    }
    LoadingText text(path);
    Figure* figure = LoadFigure(path);
    if (!figure) return nullptr;
    node->figure = figure;
    node->borrowsFigure = false;
    node->state |= kStateRepose | kStatePlacement;
    // The script's actions are loaded afresh for this figure.
    node->current = nullptr;
    for (ScriptEntry* track = node->script; track; track = track->nextTrack) track->inForce = nullptr;
    return figure;
}

std::vector<std::string> ListProjectFigures(const String& choreographyPath) {
    String folder(choreographyPath);
    folder.StripFileName();
    std::vector<std::string> found;
    const std::string prefix = !folder.IsEmpty() ? std::string(folder.Text()) + "\\" : std::string();
    std::error_code ec;
    const std::filesystem::path host(!folder.IsEmpty() ? HostPath(folder).Text() : ".");
    for (std::filesystem::directory_iterator dir(host, ec), end; !ec && dir != end; dir.increment(ec)) {
        if (!dir->is_directory(ec)) continue;
        std::error_code inner;
        const std::string sub = dir->path().filename().string();
        for (std::filesystem::directory_iterator f(dir->path(), inner); !inner && f != end; f.increment(inner)) {
            if (!f->is_regular_file(inner)) continue;
            const String name(f->path().filename().string().c_str());
            std::string extension = name.Extension().Text();
            for (char& ch : extension) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
            if (extension == "fig") found.push_back(prefix + sub + "\\" + name.Text());
        }
    }
    std::stable_sort(found.begin(), found.end(), [](const std::string& a, const std::string& b) {
        return std::string(String(a.c_str()).BaseName().Text()) < std::string(String(b.c_str()).BaseName().Text());
    });
    return found;
}

FigureNode* LoadFigureIntoChoreography(Choreography* c, const String& path) {
    auto* node = new (std::nothrow) FigureNode;
    if (!node) return nullptr;
    node->path = path;
    node->path = FigureFileOf(node);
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

int LoadChoreographyFigures(Choreography* c, bool report) { return LoadTree(c->figures, nullptr, report); }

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
        LoadContext load{figure};
        if (ApplyScriptAtFrame(node, frame, LoadEntryAction, &load)) {
            // A script that lost its entries loads nothing: the old actions go all the same.
            if (!load.cleared) ClearFigureActionState(figure);
            repose = true;
        }
        if (repose && (ShowsSegments(node) || request.rendering)) {
            if (Seam().AbortRequested()) return kPoseStopped;
            if (!UpdateSegmentBounds(figure->rootSegment)) return kPoseNoModel;
        }
        figure->actionScale = GetActionScale(node);
        for (ScriptEntry* track = node->script; track; track = track->nextTrack) {
            ScriptEntry* e = track->inForce;
            if (e && (e->flags & kEntryStride) && e->stride != 0 && e->localFrame >= 1.0f)
                e->actionFrame = GetStrideActionFrame(c, node, e, frame, figure->actionScale, e->localFrame);
        }
        AssignActionFrames(figure->rootSegment, node);
        node->state &= std::uint8_t(~kStateRepose);
        // Attached figures hang under their carrier's segments: they are placed with it.
        if (!topLevel || hidden) continue;
        Transform place;
        Vec3 scale;
        ComputeFigurePlacement(parent, c, node, frame, &place, &scale, request.rendering);
        PoseFigureAtFrame(nullptr, place, scale, figure->rootSegment, 0.0f, true);
        node->state &= std::uint8_t(~kStatePlacement);
        if (request.visit) {
            const int code = ForEachPosedSegment(figure->rootSegment,
                                                 [&](Segment* s) { return request.visit(node, s); });
            if (code) return code;
        }
    }
    return 0;
}
