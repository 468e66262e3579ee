/*
 * Creates, looks up, edits and frees the objects a scene holds: the camera and its target, lights,
 * paths and a tree of figures, kept as linked lists that hang off a Choreography. Channel sets,
 * key nodes and current-object fields point into those lists without owning what they point at, so
 * a removal first unlinks the object, then clears the pointers to it, and frees it last. Creating
 * a light or path appends it to its list, and what it displaces or names depends on what is
 * already there. The scene's length is derived from scripts and keys and then pulls the render
 * range along. Dialogs are raised directly from several of the editing functions, while the figure
 * hooks and the occupied-path question are supplied by callers.
 */
#include "choreography/choreography.h"

#include "choreography/choreography_views.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <new>

#include "character/figure.h"
#include "choreography/dynamics.h"
#include "foundation/util/code_page.h"
#include "foundation/util/messages.h"
#include "foundation/util/stored_line.h"
#include "model/channel/channel_eval.h"
#include "model/segment/segment.h"
#include "model/spline/control_point.h"
#include "skeletal/action.h"

namespace {

// "Remove Light [" name "]?"
constexpr int kMsgRemoveLight = 758;
constexpr int kMsgRemoveLightEnd = 759;
constexpr int kMsgTroubleCreatingLight = 201;

// Each row is in the order of the channel names returned further down, so a channel added or moved
// there must be added or moved here too. Light entry 4, for example, is Intensity with 100, and
// camera entry 11 is Stereo Spacing with 10.
const float kCameraDefaults[kCameraChannels] = {0, 100, 0, 0, 0, 0, 0, 0, 0, 0, 0, 10};
const float kLightDefaults[kLightChannels] = {0, 191, 191, 191, 100, 0, 0, 1, 100};
const float kFigureDefaults[kFigureChannels] = {0, 100, 100, 100, 0, 0, 0};

std::vector<String> MakeNames(std::initializer_list<const char*> names) {
    std::vector<String> out;
    for (const char* n : names) out.emplace_back(n);
    return out;
}

// The last key frame of every channel of a set (key x + 1); floor when none is later.
float LatestKey(const ChannelSet* set, float floor) {
    if (!set) return floor;
    for (int i = 0; i < set->count; ++i) {
        const ControlPoint* key = set->channels[i].first;
        const ControlPoint* last = nullptr;
        // A looped channel links back on itself, so the walk stops at the key flagged as the
        // loop's end; the guard bounds it should no key carry the flag.
        for (int guard = 0; key && guard < 1000000; ++guard) {
            last = key;
            if (key->flags & CP_LOOP_END) break;
            key = key->next;
        }
        // A key at x 30 counts as 31 and raises a floor of 30, while one at x 29 counts as 30 and
        // leaves it alone.
        if (last && last->vectors[0] + 1.0f > floor) floor = last->vectors[0] + 1.0f;
    }
    return floor;
}

// Entries of one track play one after another and are summed, while tracks run side by side and
// only the longest counts: tracks of 10 + 20 and of 25 frames give 30. The floor is handed through
// each step and into the attached figures, so the result is the latest end in the whole tree.
float LatestInFigures(const FigureNode* f, float floor) {
    for (; f; f = f->next) {
        int longest = 0;
        for (const ScriptEntry* track = f->script; track; track = track->nextTrack) {
            int total = 0;
            for (const ScriptEntry* e = track; e; e = e->next) total += e->Span();
            if (total > longest) longest = total;
        }
        if (float(longest) > floor) floor = float(longest);
        floor = LatestKey(f->set, floor);
        if (f->dynamics) floor = LatestKey(f->dynamics->motion, floor);
        floor = LatestInFigures(f->firstAttached, floor);
    }
    return floor;
}

// The path passed as except is skipped, so a path never clashes with its own name. The comparison
// is by exact bytes, so names differing only in case count as different.
bool PathNameUsed(const Path* list, const Path* except, const char* name) {
    for (const Path* p = list; p; p = p->next)
        if (p != except && std::strcmp(p->name.Text(), name) == 0) return true;
    return false;
}

// Deletes the key nodes whose point lies on the path's spline. It finds them by walking that
// spline, so it has to run before the spline is freed; the points themselves are left to
// FreeSpline.
void DropPointKeys(KeyNode** head, const Path* path) {
    for (KeyNode** link = head; *link;) {
        bool onPath = false;
        for (const ControlPoint* cp = path->spline; cp; cp = SplineWalkNext(cp))
            if (cp == (*link)->point) { onPath = true; break; }
        if (onPath) {
            KeyNode* dead = *link;
            *link = dead->next;
            delete dead;
        } else {
            // The link moves on only past a node that stays; after a deletion it already leads to
            // the following node, which must be tested as well.
            link = &(*link)->next;
        }
    }
}

// A set and its target can ride different paths, so each is compared on its own.
void ClearPathFromSet(ChannelSet* set, const Path* path) {
    if (!set) return;
    if (set->path == path) set->path = nullptr;
    if (set->target && set->target->path == path) set->target->path = nullptr;
}

void ForgetPathInFigures(FigureNode* f, const Path* path) {
    for (; f; f = f->next) {
        ClearPathFromSet(f->set, path);
        DropPointKeys(&f->keys, path);
        DropPointKeys(&f->targetKeys, path);
        ForgetPathInFigures(f->firstAttached, path);
    }
}

bool SetOnPath(const ChannelSet* set, const Path* path) { return set && set->path == path; }

bool FigureTreeOnPath(const FigureNode* f, const Path* path) {
    for (; f; f = f->next) {
        if (f->set && (SetOnPath(f->set, path) || SetOnPath(f->set->target, path))) return true;
        if (FigureTreeOnPath(f->firstAttached, path)) return true;
    }
    return false;
}

// Numbers the tree with a figure first, then the figures attached to it, then its next sibling.
// With B attached to A and C after A, the indexes are A 0, B 1, C 2. The counter is shared by the
// whole recursion, and -1 means the node is not in the tree.
int FigureIndex(const FigureNode* f, const FigureNode* node, int* counter) {
    for (; f; f = f->next) {
        if (f == node) return *counter;
        ++*counter;
        int found = FigureIndex(f->firstAttached, node, counter);
        if (found >= 0) return found;
    }
    return -1;
}

// Must visit in the same order as FigureIndex, or an index taken from one would lead to a
// different figure in the other.
FigureNode* FigureByIndex(FigureNode* f, int index, int* counter) {
    for (; f; f = f->next) {
        if (*counter == index) return f;
        ++*counter;
        if (FigureNode* found = FigureByIndex(f->firstAttached, index, counter)) return found;
    }
    return nullptr;
}

// Takes the node out at whatever depth it hangs, keeping its own attached figures with it. Its
// next is cleared so that it no longer leads into the siblings it left.
bool UnlinkFigure(FigureNode** link, FigureNode* node) {
    for (; *link; link = &(*link)->next) {
        if (*link == node) {
            *link = node->next;
            node->next = nullptr;
            return true;
        }
        if (UnlinkFigure(&(*link)->firstAttached, node)) return true;
    }
    return false;
}

}  // namespace

// One scene shared by the whole program, constructed at the first call.
Choreography& GetChoreography() {
    static Choreography choreography;
    return choreography;
}

bool RetimeChoreography(Choreography* c, int newRate) {
    // A rate outside this range is refused before anything changes: it is a divisor below and has
    // to fit the 16-bit field. The length is capped at 32767 for the same reason.
    if (newRate < 1 || newRate > 32767) return false;
    if (newRate == c->frameRate) return true;
    const float factor = static_cast<float>(c->frameRate) / static_cast<float>(newRate);
    c->frameRate = static_cast<std::int16_t>(newRate);
    c->secondsPerFrame = 1.0f / static_cast<float>(newRate);
    c->renderStart *= factor;
    c->renderEnd *= factor;
    const float length = static_cast<float>(c->length) * factor;
    c->length = static_cast<std::int16_t>(length > 32767.0f ? 32767.0f : length);
    return true;
}

void TakeRenderFormatFromOutputName(Choreography* c) {
    std::string& name = c->outputFile;
    const std::size_t dot = name.find_last_of('.');
    // A dot counts only after the last separator, so a dotted folder name such as "shots.v2/scene"
    // yields no extension and falls through to TGA.
    const std::size_t slash = LastSeparatorIndex(name, true);
    std::string ext = dot != std::string::npos && (slash == std::string::npos || dot > slash) ? name.substr(dot + 1) : "";
    for (char& ch : ext) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    if (ext == "avi" || ext == "mov") {
        // The stored name is changed along with the format: "clip.mov" becomes "clip.avi". Only
        // the lower-cased copy is tested, so "CLIP.MOV" is handled alike.
        if (ext == "mov") name = name.substr(0, dot + 1) + "avi";
        c->renderFormat = kFormatAvi;
    } else if (ext == "dxf") {
        c->renderFormat = kFormatDxf;
    } else if (ext == "qtm") {
        c->renderFormat = kFormatQtm;
    } else if (ext == "obj" || ext == "mot") {
        c->renderFormat = kFormatMot;  // the motion sequence (older scenes name it ".obj")
    } else if (ext == "pct") {
        c->renderFormat = kFormatPict;
    } else {
        c->renderFormat = kFormatTga;
    }
}

// The format is both read and written: whatever has no case of its own is set to TGA, so the
// caller's format and the returned extension agree. The folder is joined as it is and must already
// end in a separator.
std::string NewRenderOutputName(const std::string& folder, const std::string& sceneName, std::int16_t* format) {
    const char* extension = ".tga";
    switch (*format) {
        case kFormatDxf: extension = ".dxf"; break;
        // Movies are written as AVI here (see TakeRenderFormatFromOutputName).
        case kFormatQt:
        case kFormatAvi: extension = ".avi"; *format = kFormatAvi; break;
        case kFormatPict: extension = ".pct"; break;
        default: *format = kFormatTga; break;
    }
    return folder + sceneName + extension;
}

const float* GetDefaultCameraChannels() { return kCameraDefaults; }
const float* GetDefaultLightChannels() { return kLightDefaults; }
const float* GetDefaultFigureChannels() { return kFigureDefaults; }

const std::vector<String>& GetCameraChannelNames() {
    static const std::vector<String> names =
        MakeNames({"Ease", "Focal Length", "Depth Of Field", "Roll", "Pan", "Tilt", "Red Background",
                   "Green Background", "Blue Background", "Fog Distance", "Global Ambiance", "Stereo Spacing"});
    return names;
}

const std::vector<String>& GetLightChannelNames() {
    static const std::vector<String> names = MakeNames(
        {"Ease", "Red", "Green", "Blue", "Intensity", "Width", "Distance", "Type", "Focal Length"});
    return names;
}

const std::vector<String>& GetPathChannelNames() {
    static const std::vector<String> names =
        MakeNames({"Ease", "X Scale", "Y Scale", "Z Scale", "Roll", "Tilt", "Swivel"});
    return names;
}

// Reserves 7 bytes for " Target" when the name is cut to one line of the scene file, so a long
// name loses its own tail and never the suffix.
String TargetSetName(const String& name) {
    static const char kTarget[] = " Target";
    return String((NameForLine(name.Text(), sizeof kTarget - 1) + kTarget).c_str());
}

ChannelSet* NewCameraSet(const String& name) {
    return NewChannelSet(name, kCameraChannels, kKindCamera, kCameraDefaults);
}
ChannelSet* NewTargetSet(const String& name) {
    return NewChannelSet(name, 1, kKindTarget, GetDefaultChannelValues());
}
ChannelSet* NewLightSet(const String& name) {
    return NewChannelSet(name, kLightChannels, kKindLight, kLightDefaults);
}
ChannelSet* NewFigureSet(const String& name) {
    return NewChannelSet(name, kFigureChannels, kKindFigure, kFigureDefaults);
}

// Fills in only what is absent, so it can be called on a scene that already has objects. It
// returns 0 as soon as an allocation fails, leaving in the scene whatever was made before that.
int CreateDefaultChoreographyObjects(Choreography* c) {
    if (!c->camera && !(c->camera = NewCameraSet(String("Camera")))) return 0;
    if (!c->lights) {
        SceneLight* light = new (std::nothrow) SceneLight;
        if (!light) return 0;
        // The light is linked into the scene only once it has its set, so a failure here leaves no
        // half-built light behind.
        if (!(light->set = NewLightSet(String("Light")))) {
            delete light;
            return 0;
        }
        c->lights = light;
        c->currentLight = light;
    }
    if (!c->cameraTarget && !(c->cameraTarget = NewTargetSet(String("Target")))) return 0;
    if (c->frameRate < 1) c->frameRate = 30;
    c->secondsPerFrame = 1.0f / float(c->frameRate);
    return 1;
}

// Copies the output settings only; the frame rate, render range, length and scene objects of the
// destination stay as they were.
void CopyRenderSettings(const Choreography& from, Choreography* to) {
    to->outputFile = from.outputFile;
    to->renderFormat = from.renderFormat;
    to->renderMode = from.renderMode;
    to->renderFlags = from.renderFlags;
    to->antiAlias = from.antiAlias;
    to->renderOptions = from.renderOptions;
    to->renderThreads = from.renderThreads;
    to->sizePreset = from.sizePreset;
    to->outputWidth = from.outputWidth;
    to->outputHeight = from.outputHeight;
    to->pixelAspect = from.pixelAspect;
    to->frameStep = from.frameStep;
}

// Ends with the caller's head pointer null, so the list can be used again at once.
void FreeKeyList(KeyNode** head) {
    while (*head) {
        KeyNode* dead = *head;
        *head = dead->next;
        delete dead;
    }
}

void FreeScript(ScriptEntry* first) {
    while (first) {
        // The track's first entry is also the node that holds the link to the next track, so that
        // link is read before the entries are deleted. Each entry owns its action, which goes with
        // it.
        ScriptEntry* nextTrack = first->nextTrack;
        for (ScriptEntry* e = first; e;) {
            ScriptEntry* next = e->next;
            delete e->action;
            delete e;
            e = next;
        }
        first = nextTrack;
    }
}

void FreeDynamics(DynamicsBlock* block) {
    if (!block) return;
    FreeChannelSet(&block->motion, ChannelPoolFree);
    delete block;
}

void ReleaseNodeFigure(FigureNode* node) {
    if (!node->figure) return;
    // The segments let go of the script's actions before the actions can go.
    ClearFigureActionState(node->figure);
    // A borrowed figure belongs to someone else and is only let go of, though its action state has
    // been cleared like that of an owned one.
    if (!node->borrowsFigure) DestroyFigure(node->figure);
    node->figure = nullptr;
    node->borrowsFigure = false;
    node->current = nullptr;
    for (ScriptEntry* track = node->script; track; track = track->nextTrack) track->inForce = nullptr;
}

// Frees the node with everything attached to it and returns its next sibling, which lets
// FreeFigureList step along the list. The figure must be released before FreeScript, because its
// segments may still refer to the script's actions. The node is not unlinked here, so a caller
// removing one figure calls UnlinkFigure first.
FigureNode* FreeFigureNode(FigureNode* figure) {
    FigureNode* next = figure->next;
    FreeFigureList(figure->firstAttached);
    ReleaseNodeFigure(figure);
    FreeChannelSet(&figure->set, ChannelPoolFree);
    FreeScript(figure->script);
    FreeKeyList(&figure->keys);
    FreeKeyList(&figure->targetKeys);
    FreeDynamics(figure->dynamics);
    delete figure;
    return next;
}

void FreeFigureList(FigureNode* first) {
    while (first) first = FreeFigureNode(first);
}

// Does not unlink the light; callers take it out of the list themselves.
static void FreeLightNode(SceneLight* light) {
    FreeChannelSet(&light->set, ChannelPoolFree);
    FreeKeyList(&light->keys);
    FreeKeyList(&light->targetKeys);
    delete light;
}

// Empties the scene but keeps the Choreography and its settings. Each freed list head and each
// current pointer ends up null, so new objects can be created in it afterwards or the call
// repeated.
void FreeChoreographyObjects(Choreography* c) {
    c->windowStates.clear();
    c->snapshots.clear();
    FreeFigureList(c->figures);
    c->figures = nullptr;
    FreeChannelSet(&c->camera, ChannelPoolFree);
    FreeChannelSet(&c->cameraTarget, ChannelPoolFree);
    while (c->lights) {
        SceneLight* next = c->lights->next;
        FreeLightNode(c->lights);
        c->lights = next;
    }
    while (c->paths) {
        Path* next = c->paths->next;
        FreeSpline(c->paths->spline);
        delete c->paths;
        c->paths = next;
    }
    FreeKeyList(&c->cameraKeys);
    FreeKeyList(&c->cameraTargetKeys);
    delete c->views;
    c->views = nullptr;
    c->currentPath = nullptr;
    c->currentLight = nullptr;
    c->currentFigure = nullptr;
}

// The search starts at 30, so a scene without scripts or keys is 30 frames long and no scene is
// shorter. Each later step can only raise the value.
float GetChoreographyLength(const Choreography* c) {
    float latest = LatestInFigures(c->figures, 30.0f);
    latest = LatestKey(c->camera, latest);
    latest = LatestKey(c->cameraTarget, latest);
    for (const SceneLight* l = c->lights; l; l = l->next) latest = LatestKey(l->set, latest);
    return latest;
}

// --- Paths -------------------------------------------------------------------------------

void MakeUniquePathName(Path* list, Path* path) {
    // Takes the first free name of path0, path1, path2 and so on, which reuses numbers left by
    // removed paths. Since the path itself is not counted, one that is already called path0 may
    // get that name back.
    char name[32];
    for (int n = 0;; ++n) {
        std::snprintf(name, sizeof name, "path%d", n);
        if (!PathNameUsed(list, path, name)) break;
    }
    path->name = name;
}

// The new path goes to the end of the list, so the order of the others is kept. It is neither made
// current nor marked as a change; the caller does that.
Path* CreatePath(Choreography* c) {
    Path* path = new (std::nothrow) Path{nullptr, nullptr, String()};
    if (!path) return nullptr;
    MakeUniquePathName(c->paths, path);
    Path** link = &c->paths;
    while (*link) link = &(*link)->next;
    *link = path;
    return path;
}

// Pass a null last only for a path without points, since the path's first point is simply
// overwritten in that case.
void AppendPathPoint(Path* path, ControlPoint* last, ControlPoint* cp) {
    if (last) {
        last->next = cp;
        cp->prev = last;
    } else {
        path->spline = cp;
    }
}

// Returns the current path when it is free. When something rides it, the answer decides: 0 gives
// up, 2 goes on to make a new path, and other answers share the occupied one. Without a question
// to ask, an occupied path counts as a refusal.
Path* ChoosePathForObject(Choreography* c, const Vec3& origin, const std::function<int()>& askOccupied) {
    if (c->currentPath && !IsPathOccupied(c, c->currentPath)) return c->currentPath;
    if (c->currentPath) {
        const int answer = askOccupied ? askOccupied() : 0;
        if (answer == 0) return nullptr;
        if (answer != 2) return c->currentPath;
    }
    Path* path = CreatePath(c);
    if (!path) return nullptr;
    ControlPoint* cp = NewControlPoint();
    if (!cp) {
        // CreatePath has already linked the path, so it is taken out through RemovePath and not
        // just deleted.
        RemovePath(c, path);
        return nullptr;
    }
    cp->flags = CP_SMOOTH;
    cp->magnitudeIn = cp->magnitudeOut = 1.0f;
    cp->SetPosition(origin);
    path->spline = cp;
    c->currentPath = path;
    MarkChoreographyChanged(c);
    return path;
}

// A path keeps its own name when it is given it again: only other paths count as taken. A
// name another path bears gets "0"s appended until it is its own; the scene file keeps it on
// a line of its own, so the name made is cut to that line first, between characters (a
// longer one would read back as the other path's, and the lights on either path would find
// the first).
int RenamePath(Path* list, Path* path, const String& name) {
    const std::string given = NameForLine(name.Text());
    std::string text = given;
    bool changed = false;
    // The zeros go on the name as given, not on the previous attempt: with "walk" and "walk0"
    // taken, the result is "walk00". The second argument of NameForLine makes room for them, so
    // the full name still fits the line.
    for (std::size_t zeros = 1; PathNameUsed(list, path, text.c_str()); ++zeros) {
        changed = true;
        if (zeros > kLineTextBytes) {
            // Every such name is taken (paths named with nothing but "0"s): a numbered one.
            MakeUniquePathName(list, path);
            text = path->name.Text();
            break;
        }
        text = NameForLine(given, zeros) + std::string(zeros, '0');
    }
    path->name = text.c_str();
    // Only a clash with another path is reported and returned as 1; a name that was merely cut to
    // fit the line returns 0.
    if (changed) MessageBoxRes(206, 0);
    return changed ? 1 : 0;
}

// A path counts as occupied when the camera, a light, a figure at any depth or the target of one
// of them rides it. Key nodes on its points do not count, and a null path is free.
bool IsPathOccupied(const Choreography* c, const Path* path) {
    if (!path) return false;
    if (SetOnPath(c->camera, path) || SetOnPath(c->cameraTarget, path)) return true;
    for (const SceneLight* l = c->lights; l; l = l->next)
        if (l->set && (SetOnPath(l->set, path) || SetOnPath(l->set->target, path))) return true;
    return FigureTreeOnPath(c->figures, path);
}

// Unlinks the path, then clears every set, target, key list and current pointer that refers to it,
// and frees it last. The spline must outlive the DropPointKeys calls, which compare key points
// against it. A path that is not in the scene's list is left untouched.
void RemovePath(Choreography* c, Path* path) {
    Path** link = &c->paths;
    while (*link && *link != path) link = &(*link)->next;
    if (!*link) return;
    *link = path->next;
    ClearPathFromSet(c->camera, path);
    ClearPathFromSet(c->cameraTarget, path);
    DropPointKeys(&c->cameraKeys, path);
    DropPointKeys(&c->cameraTargetKeys, path);
    for (SceneLight* l = c->lights; l; l = l->next) {
        ClearPathFromSet(l->set, path);
        DropPointKeys(&l->keys, path);
        DropPointKeys(&l->targetKeys, path);
    }
    ForgetPathInFigures(c->figures, path);
    if (c->currentPath == path) c->currentPath = nullptr;
    FreeSpline(path->spline);
    delete path;
}

// --- Lights ------------------------------------------------------------------------------

bool IsFixedLightName(const String& name) {
    const char* dot = std::strrchr(name.Text(), '.');
    return dot && String(dot + 1) == "LIT";
}

// The light gets its set before the list is touched, so a failed allocation leaves the existing
// lights as they were. A null return means out of memory.
SceneLight* CreateLight(Choreography* c, const String& name) {
    SceneLight* light = new (std::nothrow) SceneLight;
    if (!light) return nullptr;
    if (!(light->set = NewLightSet(name))) {
        delete light;
        return nullptr;
    }
    // The default light of a new scene gives way to the first light the user adds; the
    // current light must not keep pointing at it.
    SceneLight* first = c->lights;
    // Only a sole light that rides no path and has no fixed name is replaced. RemoveLight then
    // leaves the current light null if it was that one, and the new light becomes current below.
    if (first && !first->next && first->set && !first->set->path && !IsFixedLightName(first->set->name))
        RemoveLight(c, first);
    SceneLight** link = &c->lights;
    while (*link) link = &(*link)->next;
    *link = light;
    if (!c->currentLight) c->currentLight = light;
    return light;
}

// A null result has two meanings, told apart by failed: false for a segment that is not a light,
// true when its light could not be created. Otherwise the light found or made is claimed for the
// segment and moved to its placement.
SceneLight* PlaceSegmentLight(Choreography* c, const Segment* segment, const Transform& placement, bool* failed) {
    if (failed) *failed = false;
    // Asked for every segment at every pose: the name's last four letters say it first.
    const std::string& name = segment->name;
    const std::size_t n = name.size();
    if (n < 4 || name[n - 4] != '.' || std::tolower(static_cast<unsigned char>(name[n - 3])) != 'l' ||
        std::tolower(static_cast<unsigned char>(name[n - 2])) != 'i' ||
        std::tolower(static_cast<unsigned char>(name[n - 1])) != 't')
        return nullptr;
    const String model(name.c_str());
    const String file = model.FileName();
    SceneLight* light = nullptr;
    // A light claimed by another segment is passed over, so two segments that share one model file
    // get a light each: the first claims one, the second takes an unclaimed light of that name or
    // has one created.
    for (SceneLight* l = c->lights; l && !light; l = l->next)
        if (l->set && IsFixedLightName(l->set->name) && l->set->name.FileName() == file &&
            (!l->segment || l->segment == segment))
            light = l;
    if (!light && !(light = CreateLight(c, file))) {
        if (failed) *failed = true;
        return nullptr;
    }
    light->segment = segment;
    light->position = placement.t;
    // The lamp shines along its model's -z axis; the light's evaluation sets how far its
    // aim lies (as far as the scene's aim point is from it).
    Transform turn = placement;
    // Dropping the translation turns the axis as a pure direction; the position is added back once
    // it has been normalized.
    turn.t = Vec3();
    Vec3 axis(0, 0, -1);
    TransformPoint(turn, &axis);
    // A placement scaled to nothing leaves no direction to normalize, so the unturned axis is used
    // and the aim never coincides with the position.
    if (axis.Normalize() == 0) axis = Vec3(0, 0, -1);
    light->aim = light->position + axis;
    return light;
}

// Drops the claims but keeps the lights, so the next PlaceSegmentLight calls can match them again
// by name.
void ReleaseSegmentLights(Choreography* c) {
    for (SceneLight* l = c->lights; l; l = l->next) l->segment = nullptr;
}

void RemoveLight(Choreography* c, SceneLight* light) {
    SceneLight** link = &c->lights;
    while (*link && *link != light) link = &(*link)->next;
    if (!*link) return;
    *link = light->next;
    // Falls back to the first remaining light, or to null when the list is now empty. A light that
    // is not in the list never gets this far and is not freed.
    if (c->currentLight == light) c->currentLight = c->lights;
    FreeLightNode(light);
}

// Returns 1 only when a light was removed. The last light is refused with a message, so this
// command cannot leave the scene unlit.
int ConfirmRemoveLight(Choreography* c) {
    if (!c->lights || !c->currentLight) return 0;
    if (!c->lights->next) {
        MessageBoxRes(211, 0);
        return 0;
    }
    const ChannelSet* set = c->currentLight->set;
    String text = ResString(kMsgRemoveLight) + (set ? set->name : String("")) + ResString(kMsgRemoveLightEnd);
    if (ShowMessage(text, 3) != 1) return 0;
    RemoveLight(c, c->currentLight);
    c->currentLight = c->lights;
    MarkChoreographyChanged(c);
    return 1;
}

SceneLight* AddLightToPath(Choreography* c, Path* path) {
    SceneLight* light = CreateLight(c, String("LIGHT"));
    if (!light) {
        MessageBoxRes(kMsgTroubleCreatingLight, 0);
        return nullptr;
    }
    light->set->path = path;
    c->currentLight = light;
    MarkChoreographyChanged(c);
    return light;
}

// An index past the end leaves the current light as it was; zero or a negative index selects the
// first.
void SelectLightByIndex(Choreography* c, short index) {
    SceneLight* light = c->lights;
    for (short i = 0; light && i < index; ++i) light = light->next;
    if (light) c->currentLight = light;
}

// --- Figures -----------------------------------------------------------------------------

int GetFigureIndex(const FigureNode* root, const FigureNode* node) {
    int counter = 0;
    return FigureIndex(root, node, &counter);
}

FigureNode* GetFigureByIndex(FigureNode* root, int index) {
    if (index < 0) return nullptr;
    int counter = 0;
    return FigureByIndex(root, index, &counter);
}

// Counts the same nodes that FigureIndex numbers, so valid indexes run from 0 to this count minus
// 1.
int CountFigureNodes(const FigureNode* root) {
    int n = 0;
    for (const FigureNode* f = root; f; f = f->next) n += 1 + CountFigureNodes(f->firstAttached);
    return n;
}

void ApplyFigureCommand(FigureNode* figure, int command) {
    const std::uint8_t mode = figure->drawMode & 0x7F;
    // Choosing the mode already in force returns to 0, and another choice replaces it: from 3,
    // Curved gives 0 and Vector gives 1. The whole byte is written, so the bit masked off above
    // does not survive.
    auto toggle = [&](std::uint8_t m) { figure->drawMode = (mode == m) ? 0 : m; };
    switch (command) {
    // Hiding overwrites the draw mode, so showing the figure again brings back mode 0, not the
    // mode it had before.
    case kCmdFigureHide: figure->drawMode = (figure->drawMode & kDrawHidden) ? 0 : kDrawHidden; break;
    case kCmdFigureBound: toggle(2); break;
    case kCmdFigureVector: toggle(1); break;
    case kCmdFigureCurved: toggle(3); break;
    case kCmdFigureMode5: toggle(5); break;
    case kCmdTrackNormal: figure->tracking = kTrackNormal; break;
    case kCmdTrackBend: figure->tracking = kTrackBend; break;
    case kCmdTrackTarget: figure->tracking = kTrackTarget; break;
    case kCmdTrackNone: figure->tracking = kTrackNone; break;
    default: break;
    }
}

// Each node toggles from its own mode, so figures that differed beforehand can still differ
// afterwards. Each is flagged to be posed again.
void ApplyFigureCommandToTree(FigureNode* figure, int command) {
    ApplyFigureCommand(figure, command);
    for (FigureNode* a = figure->firstAttached; a; a = a->next) ApplyFigureCommandToTree(a, command);
    figure->state |= kStateRepose;
}

namespace {
FigureDropQuestion g_figureDropQuestion = nullptr;
FigureRemovedHook g_figureRemoved = nullptr;
}  // namespace

// Both hooks are global and optional: RemoveFigure tests them for null, so passing null switches
// one off.
void SetFigureDropQuestion(FigureDropQuestion question) { g_figureDropQuestion = question; }
void SetFigureRemovedHook(FigureRemovedHook hook) { g_figureRemoved = hook; }

namespace {

// The file names of every segment of a figure and of the figures attached to it.
void CollectSegmentNames(const Segment* first, std::vector<String>* names) {
    for (const Segment* s = first; s; s = s->nextSibling) {
        names->push_back(String(s->name.c_str()).FileName());
        CollectSegmentNames(PosedChildren(s), names);
    }
}

bool IsFixedLight(const SceneLight* light) { return light->set && IsFixedLightName(light->set->name); }

}  // namespace

// Returns 0 with the scene unchanged when there is no current figure, it is not in the scene, or
// either question is declined. Once unlinked, the figure stays alive until the collision lists and
// its lights have been dealt with, as both steps still read it.
int RemoveFigure(Choreography* c) {
    FigureNode* figure = c->currentFigure;
    if (!figure) {
        MessageBoxRes(245, 0);
        return 0;
    }
    // Only a figure of the scene is removed, and nothing is touched before it is found.
    if (GetFigureIndex(c->figures, figure) < 0) return 0;
    if (ShowMessage(figure->path + "\n" + ResString(248), 4) != 1) return 0;
    if (g_figureDropQuestion && !g_figureDropQuestion(figure)) return 0;
    if (!UnlinkFigure(&c->figures, figure)) return 0;
    // No block may keep colliding with a figure that is gone, nor with one attached to it.
    struct Forget {
        Choreography* c;
        void Tree(const FigureNode* f) {
            ForgetListedCharacter(c->figures, f);
            for (const FigureNode* a = f->firstAttached; a; a = a->next) Tree(a);
        }
    } forget{c};
    forget.Tree(figure);
    // The fixed lights its segments carried (".LIT" lights named after them) go with it;
    // other lights stay whatever they are called, and the scene keeps at least one light.
    std::vector<String> names;
    // The names are copied while the segments exist, since freeing the node may destroy them. A
    // node without a loaded figure gives no names, so no lights go with it.
    if (figure->figure) CollectSegmentNames(figure->figure->rootSegment, &names);
    for (SceneLight* light = c->lights; light;) {
        // Read before the light may be freed by RemoveLight.
        SceneLight* next = light->next;
        bool carried = false;
        for (const String& n : names)
            if (IsFixedLight(light) && light->set->name.FileName() == n) carried = true;
        if (carried && c->lights->next) RemoveLight(c, light);
        light = next;
    }
    FreeFigureNode(figure);
    c->currentFigure = nullptr;
    // The selection passes to the first top-level figure riding the current path; attached figures
    // are not searched. Without such a figure or a current path it stays null.
    for (FigureNode* f = c->figures; f && c->currentPath; f = f->next)
        if (f->set && f->set->path == c->currentPath) {
            c->currentFigure = f;
            break;
        }
    // Only once nothing of the scene points at the freed node.
    if (g_figureRemoved) g_figureRemoved();
    MarkChoreographyChanged(c);
    return 1;
}

// Calling this again returns the existing target, so its path and keys are kept. Null comes back
// for a figure without a set.
ChannelSet* AddFigureTarget(FigureNode* figure) {
    if (!figure || !figure->set) return nullptr;
    if (figure->set->target) return figure->set->target;
    // A figure's target is a target like the others: one Ease channel.
    figure->set->target = NewTargetSet(TargetSetName(figure->path.BaseName()));
    return figure->set->target;
}

ChannelSet* AddLightTarget(SceneLight* light) {
    if (!light || !light->set) return nullptr;
    if (light->set->target) return light->set->target;
    light->set->target = NewTargetSet(TargetSetName(light->set->name));
    return light->set->target;
}

std::int16_t ChoreographyLengthFrames(const Choreography* c) {
    const float latest = GetChoreographyLength(c);
    // The length is kept in 16 bits: a scene keyed past that is cut there, never wrapped.
    return std::int16_t(latest > 32767.0f ? 32767.0f : latest);
}

// The old length is noted first because the render end is compared with it after the new one is
// stored. With length and render end both 100 and keys now reaching 140, both become 140; a render
// end of 50 stays at 50.
void UpdateChoreographyLength(Choreography* c, std::int16_t least) {
    const float before = float(c->length);
    std::int16_t length = ChoreographyLengthFrames(c);
    // A scene made longer than the keys need (DIRECTION "DefaultFrames") keeps that length:
    // shortened at its first edit, everything riding a path without Ease keys would run faster.
    if (length < least) length = least;
    c->length = length;
    // A range that rendered the whole scene renders the whole of it still.
    if (c->renderEnd == before) c->renderEnd = float(length);
    // A shortened scene can bring the end below the start; the range then shrinks to the start
    // frame and is never reversed.
    if (c->renderEnd < c->renderStart) c->renderEnd = c->renderStart;
}
