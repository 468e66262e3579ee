/*
 * Turns one sample of sensor readings into skeletal keys in two stages that meet on the figure's
 * handle links. ConvertCaptureSample goes through the map entries and leaves handle positions,
 * flags and goals on the links; it sets no keys. RecordPoseKeys then walks the segment tree from
 * the root down, keys what each link asks for and uses up those requests. ApplyCapturedFrame runs
 * that walk and then the extra work for anchored chains, so conversion has to come first. Goals
 * live in pool memory owned by their link, and the session's anchorUsed flag carries the anchor
 * request from conversion to the apply step.
 */
#include "skeletal/capture_pose.h"

#include <cmath>
#include <new>

#include "character/figure.h"
#include "character/pose.h"
#include "foundation/util/memory_pool.h"
#include "foundation/util/user_seam.h"
#include "model/segment/segment.h"
#include "skeletal/capture.h"
#include "skeletal/capture_map.h"
#include "skeletal/forward_kinematics.h"
#include "skeletal/handles.h"
#include "skeletal/inverse_kinematics.h"
#include "skeletal/skeletal_channels.h"

namespace {

constexpr double kDegreesToRadians = 0.0174532924;
constexpr int kAnchorPasses = 3;

// Several map lines may drive one segment, so they share a single goal: the first request
// allocates it with flags at zero and later ones add to it. The link owns it until KeySegment or
// ClearCaptureGoals frees it.
CaptureGoal* GoalOf(HandleLink* link) {
    if (!link->captureGoal) {
        void* memory = PoolAlloc(sizeof(CaptureGoal));
        if (!memory) return nullptr;
        link->captureGoal = new (memory) CaptureGoal{};
    }
    return link->captureGoal;
}

// standardScale must not be zero. With a scale of 2, a sensor at (10, 0, 4) lands at (5, 0, 2).
Vec3 ScaledPosition(const CaptureSession* session, const Vec3& p) {
    return p * (1.0f / session->standardScale);
}

Vec3 SensorPosition(const CaptureSession* session, const CaptureMapEntry& e, const CaptureSensor* sensors) {
    return ScaledPosition(session, sensors[e.sensor].position);
}

// The mean of the entry's two sensors.
Vec3 MeanPosition(const CaptureSession* session, const CaptureMapEntry& e, const CaptureSensor* sensors) {
    return ScaledPosition(session, (sensors[e.sensor].position + sensors[e.secondSensor].position) * 0.5f);
}

// The quaternion is used at whatever length it arrives, so the matrix can carry a scale. That is
// harmless to the goals: directions are normalized before keying and roll is taken from an angle.
// An all-zero quaternion gives a zero direction, for which KeySegment sets no Orient keys.
Matrix3 SensorRotation(const CaptureSensor& sensor) {
    Matrix3 r;
    QuaternionToMatrix(&r, sensor.quaternion[0], sensor.quaternion[1], sensor.quaternion[2],
                       sensor.quaternion[3]);
    return r;
}

Vec3 BoneAxis(const CaptureMapEntry& e) {
    return Vec3(e.reverseFlag ? -1.0f : 1.0f, 0, 0);
}

// The flag makes KeySegment take the bone's direction from end minus start, ahead of any direction
// goal. If no entry sets the start handle, its existing position is used.
void SetEndFromSensor(HandleLink* link, const Vec3& position) {
    link->end->position = position;
    link->flags |= LINK_FROM_SENSORS;
}

void SetPivotFromSensor(HandleLink* link, const Vec3& position) {
    link->start->position = position;
    link->flags |= LINK_FROM_SENSORS;
}

// Kept as a goal rather than written to the handle, because the move can be measured only once the
// walk knows where the pivot lies under its parent's new keys.
bool SetTranslationGoal(HandleLink* link, const Vec3& position) {
    CaptureGoal* goal = GoalOf(link);
    if (!goal) return false;
    goal->translation = position;
    goal->flags |= GOAL_TRANSLATION;
    return true;
}

// Roll from the line between two sensors, first to second. Their positions go in unscaled.
// goal->direction is whatever an entry nearer the head of the list has set, or zero if none has.
bool SetRollFromSensors(HandleLink* link, const CaptureMapEntry& e, const CaptureSensor* sensors) {
    CaptureGoal* goal = GoalOf(link);
    if (!goal) return false;
    goal->flags |= GOAL_ROLL;
    goal->rollVector = goal->direction + (sensors[e.secondSensor].position - sensors[e.sensor].position);
    goal->rollValue = e.value;
    return true;
}

// Direction (and roll) goal from a sensor's rotation: the bone lies along the sensor's x
// axis, its -z side faces the sensor's z axis.
bool SetRotationGoal(HandleLink* link, const CaptureMapEntry& e, const Matrix3& r, const Vec3& direction) {
    CaptureGoal* goal = GoalOf(link);
    if (!goal) return false;
    goal->direction = direction;
    goal->flags |= GOAL_DIRECTION;
    if (e.rollFlag) {
        goal->rollVector = r * Vec3(0, 0, 1);
        goal->rollValue = e.value;
        goal->flags |= GOAL_ROLL;
    }
    return true;
}

// The rotation serves twice: it turns the bone axis into the direction and, when the entry's
// rollFlag is set, also supplies the roll vector.
bool SetQuaternionGoal(HandleLink* link, const CaptureMapEntry& e, const CaptureSensor* sensors) {
    const Matrix3 r = SensorRotation(sensors[e.sensor]);
    return SetRotationGoal(link, e, r, r * BoneAxis(e));
}

bool SetEulerGoal(HandleLink* link, const CaptureMapEntry& e, const CaptureSensor* sensors) {
    const float* a = sensors[e.sensor].euler;
    Matrix3 r;
    EulerToMatrix(&r, a[0], a[1], a[2]);
    // A rotation is linear, so the two negations cancel and the direction equals r * BoneAxis(e),
    // as in the quaternion case.
    return SetRotationGoal(link, e, r, VectorNegate(r * VectorNegate(BoneAxis(e))));
}

// Averages the bone axes of two sensors, not their quaternions. Axes along x and y give (0.5, 0.5,
// 0), which KeySegment later normalizes; opposite axes cancel to zero and yield no Orient keys.
// The entry's roll fields are not read here.
bool SetQuaternionPairGoal(HandleLink* link, const CaptureMapEntry& e, const CaptureSensor* sensors) {
    CaptureGoal* goal = GoalOf(link);
    if (!goal) return false;
    const Vec3 axis = BoneAxis(e);
    goal->direction =
        (SensorRotation(sensors[e.sensor]) * axis + SensorRotation(sensors[e.secondSensor]) * axis) * 0.5f;
    goal->flags |= GOAL_DIRECTION;
    return true;
}

// The pivot is held where the sensor is while the chains below follow it.
bool SetAnchorGoal(CaptureSession* session, HandleLink* link, const CaptureMapEntry& e,
                   const CaptureSensor* sensors) {
    // LINK_FROM_SENSORS is not raised here, so this entry's direction comes from the quaternion
    // goal and not from the handles. KeySegment and ClearCaptureGoals leave these handle and link
    // flags as they are.
    link->start->flags |= HANDLE_ANCHORED;
    link->end->flags |= HANDLE_ANCHORED;
    link->flags |= LINK_RIGID;
    if (Segment* top = link->end->chainTop; top && top->handleLink)
        top->handleLink->flags |= LINK_ANCHORED_BELOW;
    link->start->position = SensorPosition(session, e, sensors);
    session->anchorUsed = true;
    return SetQuaternionGoal(link, e, sensors);
}

bool Finite(const Vec3& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// A world vector in the frame whose rotation is frame's.
Vec3 IntoFrame(const Transform& frame, Vec3 v) {
    // The transpose undoes a rotation only, so the frame must carry no scale; KeyList passes scale
    // separately for this reason.
    Transform back;
    TransposeTransform(frame, &back);
    TransformPoint(back, &v);
    return v;
}

struct KeyWalk {
    CaptureSession* session;
    float frame;
    float actionScale;
};

// Passes on failure as false, which every caller returns at once, ending the whole walk.
bool Key(const KeyWalk& w, Segment* s, int channel, float value, float rest) {
    return SetSkeletalChannelKey(channel, s, w.frame, value, rest, w.session->action) != 0;
}

// Keys what the sample asks of one segment; *keyed tells whether its pose changed.
bool KeySegment(const KeyWalk& w, Segment* s, HandleLink* link, const Transform& P, const Vec3& Sp,
                const Vec3& pivot, bool* keyed) {
    CaptureGoal* goal = link->captureGoal;
    Transform frame;
    // Orient is relative to the parent's frame turned by the segment's cogTransform, whereas
    // Translate below is measured in P alone.
    MultiplyTransforms(P, s->cogTransform, &frame);
    bool aimed = false;
    Vec3 d;
    if (link->flags & LINK_FROM_SENSORS) {
        d = link->end->position - link->start->position;
        aimed = true;
    } else if (goal && (goal->flags & GOAL_DIRECTION)) {
        d = goal->direction;
        aimed = true;
    }
    if (aimed) {
        d = IntoFrame(frame, d);
        // A bone of no length (or of sensor garbage) has no direction to key.
        if (d.Normalize() > 0 && Finite(d)) {
            // Flipped after normalizing, so the length test is unaffected. The Orient channels
            // hold the unit direction times 100: (0.6, 0.8, 0) is keyed as 60, 80, 0.
            if (link->flags & LINK_NEGATE) d = VectorNegate(d);
            const float* rest = GetSkeletalDefaults();
            for (int i = 0; i < 3; ++i)
                if (!Key(w, s, SKEL_X_ORIENT + i, d[i] * 100.0f, rest[SKEL_X_ORIENT + i])) return false;
            *keyed = true;
        }
    }
    if (goal && (goal->flags & GOAL_ROLL)) {
        // The roll turns the segment's -z about its bone: measured in the segment's frame
        // with its (new) direction and no roll.
        Transform unrolled;
        // Evaluated for the poseAngles it leaves on the segment, which must include the Orient
        // keys just set; the transform itself is overwritten by the next line.
        EvaluateSegmentPose(s, w.frame, &unrolled);
        MakeTransformYXY(&unrolled, ZeroVector, Vec3(s->poseAngles.x, s->poseAngles.y, 0));
        Transform segmentFrame;
        MultiplyTransforms(frame, unrolled, &segmentFrame);
        const Vec3 r = IntoFrame(segmentFrame, goal->rollVector);
        // Only x and z count, so any part of the vector along y has no effect. A vector along -z
        // gives 0 degrees and one along -x gives 90; a rollValue of 10 makes that 100.
        const float roll = static_cast<float>(Atan2Degrees(-r.x, -r.z)) + goal->rollValue;
        if (std::isfinite(roll)) {
            if (!Key(w, s, SKEL_ROLL, roll, GetSkeletalDefaults()[SKEL_ROLL])) return false;
            *keyed = true;
        }
    }
    if (goal && (goal->flags & GOAL_TRANSLATION)) {
        // The displacement to the goal in the parent's frame, in translate units.
        Vec3 move = IntoFrame(P, goal->translation - pivot);
        // Divides by the parent's scale times the action's scale. A move of 6 along x with Sp.x 2
        // and actionScale 1.5 is 2 units, added to the current translate value. A zero on any axis
        // skips the translation altogether.
        const Vec3 units = Sp * w.actionScale;
        if (units.x != 0 && units.y != 0 && units.z != 0 && Finite(move)) {
            move = Vec3(move.x / units.x, move.y / units.y, move.z / units.z);
            for (int i = 0; i < 3; ++i)
                if (!Key(w, s, SKEL_X_TRANSLATE + i, s->poseTranslate[i] + move[i], 0)) return false;
            *keyed = true;
        }
    }
    // The requests are used up here, so the next sample starts from nothing. An early return above
    // leaves them on the link for ClearCaptureGoals.
    PoolFree(link->captureGoal);
    link->captureGoal = nullptr;
    link->flags &= static_cast<std::uint16_t>(~LINK_FROM_SENSORS);
    return true;
}

// Depth first, parents before children, since a child's goals are world values that must be
// measured in its parent's final frame. A segment without a handle link gets no keys, but its
// children are still visited. C.t is the pivot as posed before this segment's keys.
bool KeyList(const KeyWalk& w, Segment* parent, Segment* first, const Transform& P, const Vec3& Sp) {
    for (Segment* s = first; s; s = s->nextSibling) {
        Transform L, M, C;
        Vec3 scale;
        EvaluateSegmentPose(s, w.frame, &L);
        ComposeSegmentFrame(parent, s, P, Sp, L, w.actionScale, &M, &C, &scale);
        if (HandleLink* link = s->handleLink) {
            bool keyed = false;
            if (!KeySegment(w, s, link, P, Sp, C.t, &keyed)) return false;
            if (keyed) {
                // The segments below hang in the frame the new keys give.
                EvaluateSegmentPose(s, w.frame, &L);
                ComposeSegmentFrame(parent, s, P, Sp, L, w.actionScale, &M, &C, &scale);
            }
        }
        if (!KeyList(w, s, PosedChildren(s), C, scale)) return false;
    }
    return true;
}

}  // namespace

// With a = 90 and b = c = 0 the rows come out as (0, 1, 0), (-1, 0, 0), (0, 0, 1), up to rounding.
void EulerToMatrix(Matrix3* out, float a, float b, float c) {
    const double ra = a * kDegreesToRadians, rb = b * kDegreesToRadians, rc = c * kDegreesToRadians;
    const double ca = std::cos(ra), sa = std::sin(ra), cb = std::cos(rb), sb = std::sin(rb),
                 cc = std::cos(rc), sc = std::sin(rc);
    auto row = [](double x, double y, double z) { return Vec3(float(x), float(y), float(z)); };
    out->row[0] = row(ca * cb, ca * sb * sc + sa * cc, sa * sc - ca * sb * cc);
    out->row[1] = row(-sa * cb, ca * cc - sa * sb * sc, sa * sb * cc + ca * sc);
    out->row[2] = row(sb, -cb * sc, cb * cc);
}

// The result is the rotation times the squared length of the quaternion. For (1, 1, 0, 0) the rows
// are (2, 0, 0), (0, 0, -2), (0, 2, 0): a quarter turn about x, doubled.
void QuaternionToMatrix(Matrix3* out, float q0, float q1, float q2, float q3) {
    const double a = q0, b = q1, c = q2, d = q3;
    auto row = [](double x, double y, double z) { return Vec3(float(x), float(y), float(z)); };
    out->row[0] = row(a * a + b * b - c * c - d * d, 2 * (b * c - a * d), 2 * (b * d + a * c));
    out->row[1] = row(2 * (b * c + a * d), a * a - b * b + c * c - d * d, 2 * (c * d - a * b));
    out->row[2] = row(2 * (b * d - a * c), 2 * (c * d + a * b), a * a - b * b - c * c + d * d);
}

// Entries apply in list order and a later one overwrites the same position or goal field. As the
// list is newest first, the line nearer the top of the map file wins. Sensor indexes are used
// unchecked, so they must fit the array.
int ConvertCaptureSample(CaptureSession* session, CaptureMapEntry* list, const CaptureSensor* sensors) {
    for (CaptureMapEntry* e = list; e; e = e->next) {
        HandleLink* link = e->segment ? e->segment->handleLink : nullptr;
        // A segment outside the handle network (a second root) has nothing to drive.
        if (!link || !link->start || !link->end) continue;
        bool done = true;
        switch (e->kind) {
            case CAPTURE_END_POSITION:
                SetEndFromSensor(link, SensorPosition(session, *e, sensors));
                break;
            case CAPTURE_END_POSITION2:
                SetEndFromSensor(link, MeanPosition(session, *e, sensors));
                break;
            case CAPTURE_PIVOT_POSITION:
                SetPivotFromSensor(link, SensorPosition(session, *e, sensors));
                break;
            case CAPTURE_PIVOT_POSITION2:
                SetPivotFromSensor(link, MeanPosition(session, *e, sensors));
                break;
            case CAPTURE_TRANSLATE:
                done = SetTranslationGoal(link, SensorPosition(session, *e, sensors));
                break;
            case CAPTURE_TRANSLATE2:
                done = SetTranslationGoal(link, MeanPosition(session, *e, sensors));
                break;
            case CAPTURE_ROLL_DATA2:
                done = SetRollFromSensors(link, *e, sensors);
                break;
            case CAPTURE_QUATERNION:
                done = SetQuaternionGoal(link, *e, sensors);
                break;
            case CAPTURE_EULER:
                done = SetEulerGoal(link, *e, sensors);
                break;
            case CAPTURE_QUATERNION2:
                done = SetQuaternionPairGoal(link, *e, sensors);
                break;
            case CAPTURE_QUATERNION_ANCHOR:
                done = SetAnchorGoal(session, link, *e, sensors);
                break;
            // An unlisted kind ends the conversion just as a failed allocation does; what earlier
            // entries set stays on the links.
            default:
                done = false;
        }
        if (!done) return 0;
    }
    return 1;
}

// Having no figure counts as success. The root has no parent, so it starts from a default
// transform and unit scale.
int RecordPoseKeys(CaptureSession* session) {
    Figure* figure = session->figure;
    if (!figure) return 1;
    const KeyWalk w{session, session->frame, figure->actionScale};
    return KeyList(w, nullptr, figure->rootSegment, Transform(), UnitVector) ? 1 : 0;
}

int ApplyCapturedFrame(CaptureSession* session) {
    if (!RecordPoseKeys(session)) return 0;
    if (session->anchorUsed && session->handles && session->figure) {
        // The keys must already be set: the handles are posed from them once, and the passes then
        // work on those handles.
        ComputeSkeletonPose(session->handles, session->figure, session->frame, POSE_DRAG);
        for (int pass = 0; pass < kAnchorPasses; ++pass)
            ApplyAnchoredHandles(session->handles, session->figure, session->figure->rootSegment,
                                 session->frame, session->action, 1, session->enforceConstraints);
    }
    // Cleared so that a later sample without an anchor entry skips the passes. A failed walk
    // returns before this point and leaves it set.
    session->anchorUsed = false;
    if (session->host) session->host->ShowCapturedFrame();
    if (Seam().AbortRequested()) EndCaptureFlag();
    return 1;
}

// Catches goals the walk never consumed, such as those past a failed key. Nulling the pointer
// matters, because GoalOf would otherwise hand out freed memory.
void ClearCaptureGoals(CaptureSession* session) {
    if (!session->handles) return;
    for (HandleLink* l = session->handles->links; l; l = l->next) {
        PoolFree(l->captureGoal);
        l->captureGoal = nullptr;
        l->flags &= static_cast<std::uint16_t>(~LINK_FROM_SENSORS);
    }
}
