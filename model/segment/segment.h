// The model side of a Segment: its splines (the model record's list as stored in the
// segment file, and the working copy that drawing, patches and rendering use), named
// groups of control points, the bounding box, and the patch array rebuilt after edits.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/math/transform.h"
#include "foundation/math/vec3.h"
#include "model/patch/color_map.h"
#include "model/patch/decal.h"
#include "model/patch/patch.h"
#include "model/spline/spline_list.h"

struct EditState;
class Figure;
class Segment;
struct AttrRef;
struct ChannelSet;
struct ProjectionMap;
struct SkinRecord;
struct Action;
struct HandleLink;

// Segment flags.
enum : std::uint16_t {
    SEG_GROUPS_CHANGED = 0x01,
    SEG_MODEL_CHANGED = 0x08,
    SEG_SURFACE_MAP_CHANGED = 0x10,
    SEG_COLOR_MAP_CHANGED = 0x20,
    SEG_PATCHES_STALE = 0x80,
    SEG_ALIGN_NORMALS = 0x100,  // the patches' normals want an alignment run (see AlignNormals)
    SEG_POSE_BENT = 0x200       // the working copy holds the model as the last pose bent it
};

// A segment's draw mode: the style in the low seven bits, the hidden bit above them.
enum : std::uint8_t { kStyleVector = 1, kStyleBound = 2, kStyleCurved = 3, kStyleShaded = 5, kSegmentHidden = 0x80 };

// One loaded model. A record is owned by the segments that share it and released when
// the last of them goes.
struct ModelRecord {
    std::string name;
    SplineNode* splines = nullptr;
    std::uint16_t shareCount = 0;
    float pivot[3] = {0, 0, 0};
    ModelRecord* next = nullptr;
};

// A new record appended to the global list; null when memory runs out.
ModelRecord* NewModelRecord();
// A new record with empty name, no splines, share count 1 and pivot (0, 0, 0).
ModelRecord* NewEmptyModelRecord();
// Lowers the share count; the last release unlinks the record, frees its splines and it.
void ReleaseModelRecord(ModelRecord* record);
// Frees every record of the global list (their splines included).
void ClearModelRecords();
// Number of records in the global list.
int CountModelRecords();

// A named group of control points, kept by number so it survives rebuilt spline lists.
struct GroupRecord {
    GroupRecord* next = nullptr;
    std::string name;
    float value[3] = {0, 0, 0};
    std::vector<std::uint32_t> members;
};

// Hears of each segment as it is destroyed, so that whoever keeps a plain pointer to it (a
// window, the materials it shows, an Undo record, a handle network) lets go at once, whatever
// freed it: the paste buffer letting go of a cut, a Revert reading the figure again, Delete.
// Any number listen, each from its making to its end (on the window thread, where segments are
// destroyed). The destructor tells them, and so does whoever frees what a segment refers to
// before that (its materials), so a listener may hear of one segment twice. A listener hearing
// must not make or end listeners.
class SegmentGoneListener {
public:
    SegmentGoneListener();
    virtual ~SegmentGoneListener();
    SegmentGoneListener(const SegmentGoneListener&) = delete;
    SegmentGoneListener& operator=(const SegmentGoneListener&) = delete;

    virtual void SegmentGone(const Segment* segment) = 0;

private:
    friend void NotifySegmentGone(const Segment* segment);
    SegmentGoneListener* previous_ = nullptr;
    SegmentGoneListener* next_ = nullptr;
};
// A listener that calls `heard` with `context`.
class SegmentGoneCall : public SegmentGoneListener {
public:
    SegmentGoneCall(void (*heard)(void* context, const Segment* segment), void* context)
        : heard_(heard), context_(context) {}
    void SegmentGone(const Segment* segment) override { heard_(context_, segment); }

private:
    void (*heard_)(void*, const Segment*);
    void* context_;
};
void NotifySegmentGone(const Segment* segment);

// Records kept elsewhere by a segment's address (its muscle and spine data) are dropped by
// this as the segment is destroyed, before anything of it is freed: a segment made later at
// the same address must not take them over. One keeper; null for none.
using SegmentRecordsRelease = void (*)(Segment* segment);
void SetSegmentRecordsRelease(SegmentRecordsRelease release);

class Segment {
public:
    Segment();
    ~Segment();
    Segment(const Segment&) = delete;
    Segment& operator=(const Segment&) = delete;

    // Render-object kind of a segment.
    int GetKind() const { return 20; }

    // The model splines (the record's list); null slot when the segment has no record.
    SplineNode** ModelSplines() { return record ? &record->splines : nullptr; }
    float* Pivot() { return record ? record->pivot : nullptr; }
    // Takes (shares) a record; the previous one is released.
    void SetModelRecord(ModelRecord* r);

    EditState* editState = nullptr;
    std::string name;  // path of the segment file
    float boundsMin[3] = {0, 0, 0};
    float boundsMax[3] = {0, 0, 0};
    float modelSize = 1.0f;
    ModelRecord* record = nullptr;
    SplineNode* workingSplines = nullptr;
    Decal* surfaceMap = nullptr;
    std::vector<std::uint8_t> typedItems;  // kind codes of the segment's typed items
    ColorMapNode* colorMap = nullptr;
    std::uint16_t flags = 0;
    GroupRecord* groups = nullptr;
    std::int32_t highestNumber = 0;
    PatchArray patches;
    int patchCount = 0;
    int finderRuns = 0;  // how often the patch finder ran for this segment
    // The model came into memory without its decal, colour and group files (read to pose its
    // figure): a window that edits the segment reads them first (LoadSegmentCompanions).
    bool companionsUnread = false;

    // ---- Place in a figure (the figure code owns these links and lists) ----
    Segment* firstChild = nullptr;
    Segment* nextSibling = nullptr;
    Segment* attachedRoot = nullptr;  // root list of a figure attached here, or null
    // A placeholder (a segment that names a figure file, attached here): the identity its holder
    // gave the copy it stands for when it was attached, kept for life (through renames, Save As,
    // Delete, cut and paste) and stored with the holder's figure file; 0 for any other segment.
    // Unique beyond the figure and the run (NewUniqueIdentity).
    std::uint64_t copyIdentity = 0;
    Figure* owner = nullptr;
    std::uint8_t drawMode = 2;       // low 7 bits the style (1 vector, 2 bound, 3 curved, 5); 0x80 hidden
    std::uint8_t fileFlag = 0;       // 0x01 cutter, 0x08 not in reflections, 0x40 has skin joints
    // The Info panel's Options bits, kept with the attributes (".att"): 0x10 receives no
    // shadows, 0x20 casts no shadow, 0x40 shown as the background, 0x80 shaded no further.
    std::uint8_t attributeByte = 0;
    Vec3 offset;
    Vec3 scale{1, 1, 1};
    Vec3 orientation;  // latitude, longitude, roll (degrees)
    Vec3 cogRotation;  // degrees
    Transform cogTransform;
    float limits[4] = {0, 360, 0, 180};  // longitude min, max; latitude min, max (degrees)
    // Pose values written by channel evaluation, and the transforms of the last pose.
    Vec3 poseTranslate;
    Vec3 poseScale{1, 1, 1};
    Vec3 poseAngles;
    Vec3 posePosition;
    Transform childFrame;       // parent frame of the children
    Transform modelTransform;   // model space to world space
    Transform inverseFrame;     // world space back to the model's unscaled frame
    ChannelSet* skeletalChannels = nullptr;  // not owned (the action keeps it)
    // The action whose skeletal channels the segment holds, and the slot of its set
    // inside that action's link entry (the set may still be null). Not owned.
    Action* action = nullptr;
    ChannelSet** skeletalSlot = nullptr;
    HandleLink* handleLink = nullptr;  // the Skeletal window's bone handles, or null
    float actionDefaultFrame = 1.0f;         // frame used when posing at frame 0
    // While its figure passes through a tween the segment is posed between the action it
    // leaves (its set in that action's link entry, null when that action does not move it,
    // shown at tweenFrame) and the action in its skeletal slot, tweenWeight of the way.
    bool tweening = false;
    ChannelSet** tweenSlot = nullptr;  // not owned; counted as a user of its action record
    float tweenFrame = 1.0f;
    float tweenWeight = 0.0f;
    AttrRef* attributes = nullptr;           // materials of the segment
    ProjectionMap* projectionMaps = nullptr;
    SkinRecord* skins = nullptr;
};

// The skeletal channels a segment is posed by: the set in its action slot when it has
// one, else the set placed directly.
inline ChannelSet* SkeletalChannelsOf(const Segment* s) {
    return s->skeletalSlot ? *s->skeletalSlot : s->skeletalChannels;
}
// Deletes a segment made with new (the render pool's release of a render object).
void RenderObjectDelete(Segment* segment);

// Makes a working copy of the model splines (replacing the old one) and marks the patches
// stale; false when memory runs out (the old copy is kept).
bool CopyModelToWorking(Segment* segment);

// Box of the positions of all points (each spline up to its loop end), hidden points
// skipped when asked; the default box -10..10 when no point counted.
void ComputeMeshBounds(SplineNode* splines, float min[3], float max[3], bool skipHidden);
// Sets the default box (-10..10 on all axes).
void InitDefaultBounds();

// Frees the segment's patch array (decal items go back to their decals first).
void FreePatchArray(Segment* segment);
// Rebuilds the patch array when it is stale or missing. 1 when the segment has its
// patches (or no splines), 0 when the user stopped it.
int FindSegmentPatches(Segment* segment, int mode);

// Gives the segment's patches one orientation (AlignPatchOrientation) while the segment
// asks for it (SEG_ALIGN_NORMALS), with "Aligning Normals: <name>" in the status line.
// Escape stops the run between regions and leaves the request standing; the next run
// carries on with the patches not yet done. True when the patches are aligned.
bool AlignNormals(Segment* segment);

// Group of the given points (by number), appended to the list.
int NewGroupRecord(const std::vector<ControlPoint*>& points, const std::string& name, GroupRecord** list,
                   const float value[3]);
void FreeGroupList(GroupRecord** list);
