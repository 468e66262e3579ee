// The open scene: its timing and render header, its paths, camera, camera target, lights
// and the figures placed on paths with their action scripts; the default objects a new
// scene starts with, the release of everything it owns, and the object commands
// (length, lights, path names, figure tool commands).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "choreography/direction_view_state.h"
#include "foundation/math/transform.h"
#include "foundation/math/vec3.h"
#include "foundation/util/text_string.h"
#include "model/channel/channel_set.h"
#include "model/channel/path.h"
#include "render/render_flags.h"

struct ChoreographyViews;
class Figure;
class Segment;
struct Action;



// Channel-set kinds of scene objects.
enum : std::uint8_t { kKindFigure = 1, kKindCamera = 2, kKindTarget = 3, kKindLight = 4 };
constexpr int kCameraChannels = 12;
constexpr int kLightChannels = 9;
constexpr int kFigureChannels = 7;

// Figure channels.
enum : short { kFigEase = 0, kFigXScale, kFigYScale, kFigZScale, kFigRoll, kFigTilt, kFigSwivel };
// Light channels.
enum : short { kLightEase = 0, kLightRed, kLightGreen, kLightBlue, kLightIntensity, kLightWidth,
               kLightDistance, kLightType, kLightFocal };

// A fixed frame of an object on its path: the object passes `point` at `frame`.
struct KeyNode {
    ControlPoint* point;
    float frame;
    KeyNode* next;
};

// Script entry flags.
enum : std::uint16_t {
    kEntryOverlap = 0x01,  // the last action frame equals the first: one frame less is played
    kEntryLoaded = 0x02,   // loaded for the current evaluation
    kEntryTween = 0x04,
    kEntryStride = 0x08,   // the action frame follows the distance travelled
    kEntryNew = 0x10,
    kEntryChanged = 0x20,
};

// The name a tween entry carries in place of an action file.
constexpr const char* kTweenName = " -TWEEN-";

// One scheduled action of a figure. A track is a chain of entries laid end to end from
// frame 0; the first entry of each track links the next track.
struct ScriptEntry {
    ScriptEntry* next = nullptr;       // next entry of the same track
    ScriptEntry* nextTrack = nullptr;  // on a track's first entry: the next track's first entry
    ScriptEntry* inForce = nullptr;    // on a track's first entry: its entry in force last time
    String path;                       // the action file
    std::int16_t wait = 0, start = 1, end = 1, length = 1, hold = 0;
    std::int16_t actionLength = 0;     // frames of the action file (0 when unknown)
    std::uint16_t flags = 0;
    float stride = 0;                  // stride length of the action file
    float actionFrame = 1.0f;          // working value of the last evaluation
    float localFrame = 0;              // the frame within the entry after its wait, last evaluated
    Action* action = nullptr;          // the action loaded for it (owned), or null

    int Span() const { return wait + length + hold; }
};

struct FrameRange {
    float start, end;  // -1e10: at the first impact; 1e10: at the end of the scene
};

struct FigureNode;

// The rigid-body settings of a figure as its scene stores them.
struct DynamicsBlock {
    float inverseMass = 0;  // 0: immovable
    float bounce = 0;       // fraction
    float restingVelocity = 0;
    float spin = 100.0f;
    std::int32_t flags = 1;  // 0x01 use path velocity
    Vec3 velocityDirection;
    float speed = 0;
    Vec3 spinAxis;
    float spinSpeed = 0;
    std::int32_t collideMode = 0;         // 3: listed figures only
    std::vector<FigureNode*> listed;      // the figures it collides with in mode 3 (not owned)
    std::vector<FrameRange> ranges;
    ChannelSet* motion = nullptr;         // simulated keys, or null
};

// Figure draw-mode byte and state bits.
enum : std::uint8_t {
    kDrawCurved = 3,  // the one mode whose views draw the splines as curves
    kDrawHidden = 0x80,
    kStateRepose = 0x10,     // pose again before the next drawing
    kStatePlacement = 0x20,  // its placement changed: the bend along its path is prepared again
    // Its figure's file was refused as damaged or unreadable, and the user was told: it is not
    // read again at every drawing, only once the scene lets go of its figures.
    kStateUnreadable = 0x40,
};
// Tracking modes.
enum : std::uint8_t { kTrackNormal = 1, kTrackNone = 2, kTrackBend = 3, kTrackTarget = 4 };

// A figure node: a figure placed in the scene with its figure file, its own channels, its
// script and the figures attached to it.
struct FigureNode {
    String path;                    // the ".fig" file
    ChannelSet* set = nullptr;      // kind 1, seven channels; its target rides set->target
    std::uint8_t drawMode = 0;      // low seven bits the mode, kDrawHidden
    std::uint8_t tracking = kTrackNormal;
    std::uint8_t state = kStateRepose;
    ScriptEntry* script = nullptr;  // first entry of the first track
    ScriptEntry* current = nullptr; // the first track's entry in force at the last evaluation
    KeyNode* keys = nullptr;        // fixed frames of the figure and of its target
    KeyNode* targetKeys = nullptr;
    DynamicsBlock* dynamics = nullptr;
    FigureNode* next = nullptr;
    FigureNode* firstAttached = nullptr;
    // The figure read from the file (owned), or null while it is not read; an attached
    // figure read with its carrier's file is the carrier's and only borrowed here.
    Figure* figure = nullptr;
    bool borrowsFigure = false;
};

// A light of the scene with its channels, and what its last evaluation gave; the renderer
// makes its own Light of it for each frame.
struct SceneLight {
    SceneLight* next = nullptr;
    ChannelSet* set = nullptr;  // kind 4; its target rides set->target
    KeyNode* keys = nullptr;
    KeyNode* targetKeys = nullptr;
    // Evaluated.
    Vec3 position, aim;
    float angles[2] = {0, 0};  // orientation in degrees
    int type = 0;
    float cone = 0;
    Vec3 colour;               // 0..1
    float lens = 0;
    float rangeSquared = 0;
    // A fixed light (".LIT"): the segment it stands at in the pose being made (null before
    // one takes it); not stored.
    const Segment* segment = nullptr;
};

// One open window's state in a choreography file: its kind line, then the kind's twelve
// lines, kept as text until the scene is in place and the window can be made again.
struct WindowStateText {
    int kind = 0;
    std::vector<std::string> lines;
};
// Lines after the kind line of every window state.
constexpr int kWindowStateLines = 12;

struct Choreography {
    // Header.
    String filePath;
    String cameraPicture;         // the camera view rotoscope's picture, as last read
    std::string outputFile;       // the render output, resolved
    float drawnFrame = 0;
    float renderStart = 1.0f;
    float renderEnd = 30.0f;
    float frameStep = 1.0f;
    float blobbyTime = 0;
    float secondsPerFrame = 1.0f / 30.0f;
    std::int16_t length = 30;     // frames
    std::int16_t frameRate = 30;
    std::int16_t sizePreset = 2;  // 0 custom, 1-6 presets, 10 selection
    std::int16_t outputWidth = 320;
    std::int16_t outputHeight = 240;
    float pixelAspect = 1.0f;
    std::uint32_t renderFlags = kRenderPhong | kRenderDecals;
    std::uint8_t renderMode = 1;     // 8 ray trace, 4 z-buffer, 1 wireframe
    std::uint8_t projection = 0;     // of the frame being drawn
    std::uint8_t antiAlias = 0;      // low nibble ray trace, high nibble z-buffer
    std::uint8_t renderOptions = 0;  // 0x01 alpha buffer
    std::int16_t renderThreads = 0;  // threads that ray trace a frame; 0: one a core
    std::uint8_t exportFlags = 0;    // 0x08 a motion export records frames, 0x10 as matrices
    std::int16_t blobbyFrame = 0;
    std::int16_t renderFormat = kFormatAvi;
    bool changed = false;

    // Objects (owned; released by FreeChoreographyObjects).
    Path* paths = nullptr;
    ChannelSet* camera = nullptr;
    ChannelSet* cameraTarget = nullptr;
    SceneLight* lights = nullptr;
    FigureNode* figures = nullptr;
    KeyNode* cameraKeys = nullptr;
    KeyNode* cameraTargetKeys = nullptr;

    // Rotoscopes and guide markers of the Direction views (owned; null for none).
    ChoreographyViews* views = nullptr;
    std::int32_t displayFlags = 0;  // the Direction window's display flags

    // Dynamics settings.
    float gravity = 100.0f;
    float bounce = 50.0f;
    float reduceDynamics = 5.0f;
    float viscosity = 0.1f * 1e8f;  // kept multiplied by 1e8
    std::int16_t timeSamples = 4;
    // False once the scene changed after its figures' dynamics were last simulated (or read):
    // their keys may no longer follow from it.
    bool dynamicsUpToDate = true;

    // The window states of the file last opened, for the program to open those windows again
    // (it empties the list when it has).
    std::vector<WindowStateText> windowStates;
    // The view snapshots the file carries (the program's snapshot list, as saved).
    std::vector<SnapshotSet> snapshots;

    // What the Add commands act on. (The point picked on it is the path edit state's.)
    Path* currentPath = nullptr;
    SceneLight* currentLight = nullptr;
    FigureNode* currentFigure = nullptr;
};

// The one open choreography.
Choreography& GetChoreography();

// What an opened scene renders, by its output name's extension: "avi" and "mov" a movie
// (a ".mov" name becomes ".avi"), "dxf" DXF frames, "qtm" a QTM file, "mot" (or "obj", as
// older scenes name it) a MOT file, "pct" PICT, anything else Targa frames. Sets the
// record's render format (and output name).
void TakeRenderFormatFromOutputName(Choreography* c);
// The render output a new scene named `sceneName` starts with, in `folder`, for the render
// format: DXF frames ".dxf", a movie ".avi" (a QuickTime format ".mov" becomes AVI), PICT
// ".pct", Targa ".tga" for any other format, which then becomes Targa.
std::string NewRenderOutputName(const std::string& folder, const std::string& sceneName, std::int16_t* format);

// Re-times the choreography for a new frame rate: frames scale by old / new and the length
// is truncated. A rate below 1 is refused (false, nothing changes): a rate of 0 would
// divide by zero and a negative one give a negative length.
bool RetimeChoreography(Choreography* choreography, int newRate);

// Default channel values while a channel has no keys.
const float* GetDefaultCameraChannels();  // 12
const float* GetDefaultLightChannels();   // 9
const float* GetDefaultFigureChannels();  // 7
// Channel names of each kind, in channel order.
const std::vector<String>& GetCameraChannelNames();
const std::vector<String>& GetLightChannelNames();
const std::vector<String>& GetPathChannelNames();  // the seven figure channels

// New sets of each kind (pool A); null when memory runs out.
ChannelSet* NewCameraSet(const String& name);
ChannelSet* NewTargetSet(const String& name);
// The name of the target of the object named `name`: "<name> Target", the name cut so the
// whole fits the line a document keeps it on.
String TargetSetName(const String& name);
ChannelSet* NewLightSet(const String& name);
ChannelSet* NewFigureSet(const String& name);

// Creates what a new scene lacks: the camera, one light (made current) and the camera
// target. 1, or 0 when memory runs out (what was made stays).
int CreateDefaultChoreographyObjects(Choreography* c);

// Carries the render settings (output name and format, modes, flags, anti-aliasing, output
// size, frame step) from one record into another. They are the user's, read at start-up and
// set in Render Settings, so a scene that is emptied for a new one keeps them.
void CopyRenderSettings(const Choreography& from, Choreography* to);

// Releases every object of the scene (figures with their scripts and dynamics, camera,
// target, lights, paths, key lists, markers) and clears the heads and current objects.
void FreeChoreographyObjects(Choreography* c);
// Releases one figure node (not its next figure, but its attached figures) and returns
// its next figure.
FigureNode* FreeFigureNode(FigureNode* figure);
void FreeFigureList(FigureNode* first);
// Lets go of the figure read for a node (the node's actions loaded afresh for the next one).
void ReleaseNodeFigure(FigureNode* node);
void FreeScript(ScriptEntry* first);
void FreeKeyList(KeyNode** head);
void FreeDynamics(DynamicsBlock* block);

// The latest frame used by the scene, at least 30: script spans, the last key of every
// channel of figures (and their motion sets), camera, target and lights.
float GetChoreographyLength(const Choreography* c);

// --- Paths -------------------------------------------------------------------------------

// A new path with the first free name "path<n>", appended to the list; null without memory.
Path* CreatePath(Choreography* c);
// Hangs `cp` on the path's spline after `last`, or as its first point when `last` is null.
void AppendPathPoint(Path* path, ControlPoint* last, ControlPoint* cp);
// Gives the path the first name "path<n>", counting from 0, that no other path bears.
void MakeUniquePathName(Path* list, Path* path);
// Gives the path the name; while another path bears it a "0" is appended. 1 when the name
// had to be changed (the caller shows "Duplicate Path Name"), else 0.
int RenamePath(Path* list, Path* path, const String& name);
// Unlinks the path and frees it with its spline; objects that sat on it sit on none, and
// the fixed frames at its points are dropped.
void RemovePath(Choreography* c, Path* path);
// True when the camera, its target, a light or light target, a figure or figure target
// sits on the path.
bool IsPathOccupied(const Choreography* c, const Path* path);
// The path a new object goes on. With no current path, a new path of one point at `origin`
// becomes current; on an occupied current path `askOccupied` decides: 0 cancels (null), 2
// makes a new path as above, any other answer keeps the current path. Null also when
// memory runs out.
Path* ChoosePathForObject(Choreography* c, const Vec3& origin, const std::function<int()>& askOccupied);

// --- Lights ------------------------------------------------------------------------------

// True for a name with the extension "LIT": a light the scene keeps fixed where its segment is.
bool IsFixedLightName(const String& name);

// A segment whose model name has the extension "LIT" (any case) is a lamp: it brings its
// own light. The light of the segment: the first fixed light named after the segment's file
// name that no other segment of this pose has taken (a new one, named so, when there is
// none), taken by the segment and placed where `placement` (model to scene) puts the
// segment's origin, aimed along its -z axis. Null for a segment that is no lamp, or when
// memory runs out (*failed set then).
SceneLight* PlaceSegmentLight(Choreography* c, const Segment* segment, const Transform& placement,
                              bool* failed = nullptr);
// Every fixed light let go of its segment, before a pose of the scene hands them out again.
void ReleaseSegmentLights(Choreography* c);

// A new light with a set of that name, appended. A scene's default light (on no path, not
// a fixed ".LIT" light) is dropped first. Null when memory runs out.
SceneLight* CreateLight(Choreography* c, const String& name);
// Unlinks the light and frees it with its sets and key lists.
void RemoveLight(Choreography* c, SceneLight* light);
// Remove Light: refused with "This Is The Only Light" for the only light; otherwise asks and
// removes the current light. 1 when removed.
int ConfirmRemoveLight(Choreography* c);
void SelectLightByIndex(Choreography* c, short index);
// Add Light: a light named "LIGHT" on the path becomes the current light (the default light
// of a new scene gives way to it) and the scene is changed; "Trouble Creating Light" and
// null when memory runs out.
SceneLight* AddLightToPath(Choreography* c, Path* path);

// --- Figures -----------------------------------------------------------------------------

// Pre-order over the figure tree (a figure, its attached figures, then the next figure).
int GetFigureIndex(const FigureNode* root, const FigureNode* node);  // -1 when absent
FigureNode* GetFigureByIndex(FigureNode* root, int index);
int CountFigureNodes(const FigureNode* root);

// Figure tool commands.
enum : int {
    kCmdFigureHide = 10890, kCmdFigureBound, kCmdFigureVector, kCmdFigureCurved, kCmdFigureMode5,
    kCmdTrackNormal, kCmdTrackBend, kCmdTrackTarget, kCmdTrackNone
};
void ApplyFigureCommand(FigureNode* figure, int command);
// The command on a figure and every figure attached below it.
void ApplyFigureCommandToTree(FigureNode* figure, int command);
// Remove Figure: asks (the figure's file and "Remove This Figure?"), then unlinks and frees
// the current figure with the fixed (".LIT") lights named after its segments; the scene
// keeps at least one light. 1 when removed.
int RemoveFigure(Choreography* c);
// Asked by Remove Figure after its question, before the figure goes: the program offers to
// save the figure's changes (0 keeps the figure) and lets go of what it kept of it.
using FigureDropQuestion = int (*)(FigureNode* figure);
void SetFigureDropQuestion(FigureDropQuestion question);
// Told by Remove Figure once the figure's node is freed: the program drops what it read for it.
using FigureRemovedHook = void (*)();
void SetFigureRemovedHook(FigureRemovedHook hook);
// The target of a figure (kind 3, one Ease channel, "<figure name> Target"), made when it
// has none; null when the figure has no set or memory runs out.
ChannelSet* AddFigureTarget(FigureNode* figure);
// The target of a light ("<light name> Target"), made when it has none; null likewise.
ChannelSet* AddLightTarget(SceneLight* light);
// GetChoreographyLength as the whole frames the scene's length keeps (at most 32767).
std::int16_t ChoreographyLengthFrames(const Choreography* c);
// After an edit: the scene becomes as long as the latest frame it uses (ChoreographyLengthFrames),
// never shorter than `least` frames, the length a new scene is given; a render range that ran
// to the old end runs to the new one.
void UpdateChoreographyLength(Choreography* c, std::int16_t least);
