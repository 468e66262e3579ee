#include "samples/lamp_sample.h"

#include <initializer_list>

#include "character/figure.h"
#include "character/figure_file.h"
#include "choreography/choreography.h"
#include "choreography/choreography_file.h"
#include "choreography/scene_posing.h"
#include "choreography/script_edit.h"
#include "materials/attribute.h"
#include "materials/material_lookup.h"
#include "model/channel/channel_set.h"
#include "model/channel/path.h"
#include "model/segment/segment.h"
#include "model/spline/cubic_segment.h"
#include "modelling/lathe.h"
#include "modelling/sculpt_edit.h"
#include "skeletal/action.h"
#include "skeletal/skeletal_channels.h"

namespace {

// The scene's frames: the lamp hops twice along its path in them.
constexpr int kFrames = 30;
// Cross sections of every lathed part: round enough to read as round at the camera's distance.
constexpr int kLatheSections = 8;
// How far the shade hangs tipped forward from straight down, in degrees.
constexpr float kShadeTilt = 60;
// The longitude every bend of the lamp is made in: its shade faces along its path.
constexpr float kFacing = 180;

std::string Join(const std::string& folder, const char* name) { return folder + "/" + name; }

// A segment for the model file at `path`, empty, drawn as curves, as File > New Segment begins.
Segment* NewModelSegment(const std::string& path) {
    auto* s = new Segment;
    s->name = path;
    s->drawMode = kStyleCurved;
    s->SetModelRecord(NewEmptyModelRecord());
    if (!s->record || !EnsureEditState(s)) {
        delete s;
        return nullptr;
    }
    return s;
}

// An open spline drawn with the Add tool: a press at the first place dragged to the second,
// then a click at each further place, each continuing the spline from the point before.
bool DrawSpline(Segment* s, std::initializer_list<Vec3> places) {
    const Vec3* p = places.begin();
    if (places.size() < 2 || !AddPointAt(s, p[0], nullptr, nullptr)) return false;
    MoveSelectionBy(s, p[1] - p[0]);
    for (std::size_t i = 2; i < places.size(); ++i)
        if (!AddPointAt(s, p[i], CurrentPointOf(s), CurrentPartnerOf(s))) return false;
    return true;
}

// A part turned on the lathe from a profile drawn in the front view (x the radius, y the
// height): the profile's last point is the current one when L is pressed.
Segment* LathedPart(const std::string& path, std::initializer_list<Vec3> profile) {
    Segment* s = NewModelSegment(path);
    if (!s) return nullptr;
    if (!DrawSpline(s, profile) || LatheSelected(s, kLatheSections) != kLatheDone) {
        delete s;
        return nullptr;
    }
    ClearSculptSelection(s);
    s->flags |= SEG_MODEL_CHANGED;
    return s;
}

// The room: a row of five points along the top of the back wall, extruded down to the floor
// and then forward three times, so that sixteen flat patches make a wall and an 800 x 450
// floor before it, which ends before the camera (a spline passing behind the camera would
// be drawn across its view).
Segment* RoomPart(const std::string& path) {
    Segment* s = NewModelSegment(path);
    if (!s) return nullptr;
    bool ok = DrawSpline(s, {Vec3(-400, 250, -250), Vec3(-200, 250, -250), Vec3(0, 250, -250), Vec3(200, 250, -250),
                             Vec3(400, 250, -250)});
    SelectAllPoints(s);
    // The copies become the selection: each extrusion starts from the row made before.
    const Vec3 steps[] = {Vec3(0, -250, 0), Vec3(0, 0, 150), Vec3(0, 0, 150), Vec3(0, 0, 150)};
    for (const Vec3& step : steps) {
        ok = ok && ExtrudeSelection(s) == 1;
        MoveSelectionBy(s, step);
    }
    ClearSculptSelection(s);
    if (!ok) {
        delete s;
        return nullptr;
    }
    s->flags |= SEG_MODEL_CHANGED;
    return s;
}

// The segment's surface: one fixed-value material of its own, as the Material window keeps
// a segment's colour (red, green, blue 0..1).
bool Paint(Segment* s, float red, float green, float blue, float specularSize, float ambiance = 0) {
    SurfaceAttrValues v;
    v.red = red;
    v.green = green;
    v.blue = blue;
    v.specularSize = specularSize;
    for (float& a : v.ambiance) a = ambiance;
    s->attributes = FindOrLoadMaterial(String("default"), &v, 1.0f);
    return s->attributes != nullptr;
}

}  // namespace

const std::vector<std::string>& LampSampleFiles() {
    static const std::vector<std::string> files = {
        "lamp.cho",       "lamp/lamp.fig",  "lamp/lamp.att",   "lamp/base.seg",
        "lamp/arm.seg",   "lamp/shade.seg", "lamp/action/hop.act", "room/room.fig",
        "room/room.att",  "room/room.seg"};
    return files;
}

namespace {

// A path of the scene through the places, smooth, named as the Info panel would rename it.
Path* AddScenePath(Choreography* c, const char* name, std::initializer_list<Vec3> places) {
    Path* path = CreatePath(c);
    if (!path) return nullptr;
    ControlPoint* last = nullptr;
    for (const Vec3& p : places) {
        ControlPoint* cp = NewControlPoint();
        if (!cp) return nullptr;
        cp->flags = CP_SMOOTH;
        cp->magnitudeIn = cp->magnitudeOut = 1.0f;
        cp->SetPosition(p);
        AppendPathPoint(path, last, cp);
        last = cp;
    }
    for (ControlPoint* cp = path->spline; cp; cp = SplineWalkNext(cp)) ComputeTangents(cp);
    RenamePath(c->paths, path, String(name));
    return path;
}

// A light on a path of its own, its colour (0..255) and intensity keyed at frame 1 as its
// property bar keys them.
bool AddSceneLight(Choreography* c, const char* name, const Vec3& at, float red, float green, float blue,
                   float intensity) {
    SceneLight* light = CreateLight(c, String(name));
    Path* path = light ? AddScenePath(c, name, {at}) : nullptr;
    if (!path) return false;
    light->set->path = path;
    return SetChannelKey(light->set, kLightRed, 1, red) && SetChannelKey(light->set, kLightGreen, 1, green) &&
           SetChannelKey(light->set, kLightBlue, 1, blue) &&
           SetChannelKey(light->set, kLightIntensity, 1, intensity);
}

// The lamp's parts placed on one another, painted, and written with the figure.
Figure* WriteLampFigure(const std::string& dir) {
    // Profiles in the front view: x the radius, y the height above the part's origin.
    Segment* base = LathedPart(dir + "/base.seg", {Vec3(26, 0, 0), Vec3(26, 4, 0), Vec3(18, 8, 0), Vec3(3, 10, 0)});
    if (!base) return nullptr;
    auto* figure = new Figure(base, String((dir + "/lamp.fig").c_str()));
    Segment* arm = LathedPart(dir + "/arm.seg", {Vec3(3, 0, 0), Vec3(3, 22, 0), Vec3(3, 44, 0)});
    Segment* shade = LathedPart(dir + "/shade.seg", {Vec3(2, 4, 0), Vec3(6, 0, 0), Vec3(13, -10, 0), Vec3(16, -18, 0)});
    if (!arm || !shade) {
        delete arm;
        delete shade;
        DestroyFigure(figure);
        return nullptr;
    }
    // The bulb is the ray tracer's own sphere: a segment of that name has no file.
    auto* bulb = new Segment;
    bulb->name = "sphere.prm";
    bulb->drawMode = kStyleCurved;
    AppendChildSegment(base, arm);
    AppendChildSegment(arm, shade);
    AppendChildSegment(shade, bulb);
    SetSegmentOwners(figure);
    // The arm stands on the base's top, the shade hangs from the arm's top tipped forward,
    // the bulb sits inside the shade.
    arm->offset = Vec3(0, 10, 0);
    shade->offset = Vec3(0, 44, 0);
    shade->orientation = Vec3(kShadeTilt, kFacing, 0);
    bulb->offset = Vec3(0, -7, 0);
    bulb->scale = Vec3(0.35f, 0.35f, 0.35f);
    const bool painted = Paint(base, 0.18f, 0.2f, 0.26f, 0.3f) && Paint(arm, 0.7f, 0.72f, 0.75f, 0.5f) &&
                         Paint(shade, 0.85f, 0.2f, 0.12f, 0.4f) && Paint(bulb, 1.0f, 0.92f, 0.55f, 0, 1.0f);
    figure->figureFlags |= kFigureChanged | kFigureAttributesChanged;
    if (!painted || WriteFigureFile(figure) != 1) {
        DestroyFigure(figure);
        return nullptr;
    }
    return figure;
}

// The room: one segment, written with its figure.
bool WriteRoomFigure(const std::string& dir) {
    Segment* room = RoomPart(dir + "/room.seg");
    if (!room) return false;
    auto* figure = new Figure(room, String((dir + "/room.fig").c_str()));
    SetSegmentOwners(figure);
    figure->figureFlags |= kFigureChanged | kFigureAttributesChanged;
    const bool ok = Paint(room, 0.72f, 0.62f, 0.45f, 0.1f) && WriteFigureFile(figure) == 1;
    DestroyFigure(figure);
    return ok;
}

// The hop: keys set as the Skeletal window sets them. Two hops of 12 frames and a rest: the
// lamp crouches (the arm leans back, the shade looks down), springs up 30 units leaning
// forward with the shade raised, and lands.
bool WriteHopAction(Figure* lamp, const std::string& path) {
    Segment* base = lamp->rootSegment;
    Segment* arm = base->firstChild;
    Segment* shade = arm->firstChild;
    Action action;
    const float upright[2] = {0, kFacing}, tipped[2] = {kShadeTilt, kFacing};
    struct Key {
        float frame, lift, lean, nod;
    };
    // The arm leans back for a positive lean; the shade looks up for a positive nod.
    static const Key kKeys[] = {{1, 0, 0, 0},    {4, 0, 14, -15},  {8, 30, -10, 20}, {12, 0, 6, -8},
                                {16, 0, 14, -15}, {20, 30, -10, 20}, {24, 0, 6, -8}, {30, 0, 0, 0}};
    bool ok = true;
    for (const Key& k : kKeys) {
        ok = ok && SetSkeletalChannelKey(SKEL_Y_TRANSLATE, base, k.frame, k.lift, 0, &action) &&
             SetSegmentOrientKeys(arm, k.frame, kFacing, k.lean, upright, &action) &&
             SetSegmentOrientKeys(shade, k.frame, kFacing, kShadeTilt + k.nod, tipped, &action);
    }
    return ok && SaveActionUnder(lamp, &action, String(path.c_str())) == 1;
}

}  // namespace

bool MakeLampSample(const std::string& folder) {
    const std::string lampDir = folder + "/lamp", roomDir = folder + "/room";
    Figure* lamp = WriteLampFigure(lampDir);
    if (!lamp) return false;
    const std::string hop = lampDir + "/action/hop.act";
    bool ok = WriteHopAction(lamp, hop);
    DestroyFigure(lamp);
    FreeActionLinkList();
    ok = ok && WriteRoomFigure(roomDir);
    if (!ok) return false;

    Choreography c;
    ok = CreateDefaultChoreographyObjects(&c) == 1;
    c.length = kFrames;
    c.renderStart = 1;
    c.renderEnd = kFrames;
    c.outputFile = folder + "/frames/lamp0000.tga";
    TakeRenderFormatFromOutputName(&c);
    // The camera stands before the room, above the floor and a little to the right, aimed at
    // a target just above the floor's middle. (Off the middle, none of its rays runs along a
    // seam of the room's patches.)
    Path* camera = ok ? AddScenePath(&c, "camera", {Vec3(40, 120, 270)}) : nullptr;
    Path* target = camera ? AddScenePath(&c, "target", {Vec3(0, 25, -10)}) : nullptr;
    ok = target != nullptr;
    if (ok) {
        c.camera->path = camera;
        c.cameraTarget->path = target;
    }
    // A warm key light above the camera's left, a cool fill on its right, a rim light behind.
    ok = ok && AddSceneLight(&c, "key", Vec3(-120, 300, 200), 255, 240, 220, 100) &&
         AddSceneLight(&c, "fill", Vec3(220, 120, 160), 150, 170, 220, 50) &&
         AddSceneLight(&c, "rim", Vec3(60, 220, -200), 255, 255, 255, 60);
    // The room stands where its figure was made; the lamp hops along a gentle curve across
    // its floor.
    FigureNode* room = ok ? LoadFigureIntoChoreography(&c, String((roomDir + "/room.fig").c_str())) : nullptr;
    Path* roomPath = room ? AddScenePath(&c, "room", {Vec3(0, 0, 0)}) : nullptr;
    FigureNode* node = roomPath ? LoadFigureIntoChoreography(&c, String((lampDir + "/lamp.fig").c_str())) : nullptr;
    Path* hopPath = node ? AddScenePath(&c, "hop", {Vec3(-100, 0, 30), Vec3(-30, 0, -10), Vec3(40, 0, 15),
                                                    Vec3(100, 0, -20)})
                         : nullptr;
    ScriptEntry* entry = hopPath ? NewActionFromFile(String(hop.c_str())) : nullptr;
    ok = entry != nullptr;
    if (ok) {
        room->set->path = roomPath;
        room->drawMode = kDrawCurved;
        room->tracking = kTrackNone;
        node->set->path = hopPath;
        node->drawMode = kDrawCurved;
        node->tracking = kTrackNormal;
        LinkActionAfter(node, nullptr, entry);
        ok = SaveChoreography(&c, String(Join(folder, kLampSceneFile).c_str())) == 1;
    }
    FreeChoreographyObjects(&c);
    FreeActionLinkList();
    return ok;
}
