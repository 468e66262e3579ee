/*
 * Poses a tree of segments at a frame. A walk goes down sibling lists and posed children, turns
 * each segment's channels into a translation, scale and rotation, and combines them with the frame
 * and scale handed down by the parent. The results are stored in the segment itself, so a parent
 * must be posed before its children. The full posing and the search for one segment's placement
 * share that walk, and hooks held in one global can add to a pose, place a segment or bend its
 * model. Separate helpers load models, refresh their bounds and joints, and limit angles.
 */
#include "character/pose.h"

#include <cmath>

#include "character/figure.h"
#include "character/skin_joints.h"
#include "foundation/math/matrix3.h"
#include "foundation/math/quaternion.h"
#include "model/channel/channel_eval.h"
#include "model/io/model_import.h"
#include "model/segment/segment_file.h"

namespace {

constexpr double kRadiansToDegrees = 57.29578;

MotionPosing g_motionPosing;

// Builds the product in a local, so out may be the same object as a or b, as in the chained
// products of PoseList. Only the 3x3 part is computed.
void MultiplyRotations(const Transform& a, const Transform& b, Transform* out) {
    Transform r;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            r.m[i][j] = float(double(a.m[i][0]) * b.m[0][j] + double(a.m[i][1]) * b.m[1][j] +
                              double(a.m[i][2]) * b.m[2][j]);
    // The translation already in out survives, so callers set it themselves before or after.
    r.t = out->t;
    *out = r;
}

// The turn a of the way from `from` to `to` along the shorter arc between them, so that a
// tween from 170 to -170 degrees passes 180, not 0.
void BlendRotations(const Transform& from, const Transform& to, float a, Transform* out) {
    auto quaternionOf = [](const Transform& t) {
        return Quaternion(Matrix3(Vec3(t.m[0][0], t.m[0][1], t.m[0][2]), Vec3(t.m[1][0], t.m[1][1], t.m[1][2]),
                                  Vec3(t.m[2][0], t.m[2][1], t.m[2][2])));
    };
    Quaternion p = quaternionOf(from), q = quaternionOf(to);
    double dot = DotProduct(p.v, q.v) + double(p.w) * q.w;
    // A quaternion and its negative are the same turn, and a negative dot means the long way
    // round. From 170 to -170 degrees about one axis the dot is cos 170 = -0.985; negated, theta
    // is 10 degrees, half of the 20 degree arc.
    if (dot < 0) {
        q = q * -1.0f;
        dot = -dot;
    }
    double wp = 1.0 - a, wq = a;
    if (dot < 0.9995) {  // near one another the straight blend is as good and stays finite
        const double theta = std::acos(dot > 1.0 ? 1.0 : dot), sine = std::sin(theta);
        wp = std::sin((1.0 - a) * theta) / sine;
        wq = std::sin(a * theta) / sine;
    }
    Quaternion r = p * float(wp) + q * float(wq);
    const double length = std::sqrt(DotProduct(r.v, r.v) + double(r.w) * r.w);
    if (length > 0) r = r * float(1.0 / length);
    const Matrix3 m(r);
    for (int i = 0; i < 3; ++i) {
        out->m[i][0] = m.row[i].x;
        out->m[i][1] = m.row[i].y;
        out->m[i][2] = m.row[i].z;
    }
}

// A segment in a tween: the pose of the action it leaves (at its last frame) blended with
// the pose just evaluated from the action it enters. A leaving action that does not move
// the segment counts as its rest pose.
void BlendTweenPose(Segment* s, Vec3* translate, Vec3* scale, Vec3* angles, Transform* R) {
    // Starts from the rest orientation because evaluation replaces only the keyed angles of an
    // ordinary action.
    Vec3 t0, s0, a0 = s->orientation;
    Transform R0;
    EvaluateSegmentChannels(&t0, &s0, &a0, s->tweenSlot ? *s->tweenSlot : nullptr, &R0, s->tweenFrame);
    // Weight 0 gives the leaving pose and 1 the entering one; values outside that range are held
    // at the ends.
    const float a = s->tweenWeight < 0 ? 0.0f : s->tweenWeight > 1 ? 1.0f : s->tweenWeight;
    *translate = t0 + (*translate - t0) * a;
    *scale = s0 + (*scale - s0) * a;
    *angles = a0 + (*angles - a0) * a;
    // The angles above are mixed number by number, but the segment's transforms are built from
    // this matrix, which follows the arc.
    BlendRotations(R0, *R, a, R);
    R->t = *translate;
}

// A search carried through the recursion; once done is set, the sibling loops at every depth stop.
struct PoseWalk {
    const Segment* wanted = nullptr;
    SegmentPose* found = nullptr;
    bool done = false;
};

// P and sp are the parent's unscaled frame and its accumulated scale. They travel apart so that a
// parent's scale stretches offsets and models without skewing the turns below it.
void PoseList(const Segment* parent, const Transform& P, const Vec3& sp, Segment* first, float frame,
              bool animating, bool deform, PoseWalk* walk) {
    for (Segment* s = first; s && !(walk && walk->done); s = s->nextSibling) {
        Transform R;
        Vec3 t;
        Vec3 poseScale(1, 1, 1);
        // Frame 0 stands for the frame the segment's own action is at.
        const float f = frame == 0.0f ? s->actionDefaultFrame : frame;
        if (animating) {
            s->poseAngles = s->orientation;
            EvaluateSegmentChannels(&s->poseTranslate, &s->poseScale, &s->poseAngles, SkeletalChannelsOf(s), &R,
                                    f);
            if (s->tweening) BlendTweenPose(s, &s->poseTranslate, &s->poseScale, &s->poseAngles, &R);
            // Applied after the tween blend, and to the translation only.
            float actionScale = s->owner ? s->owner->actionScale : 1.0f;
            s->poseTranslate = s->poseTranslate * actionScale;
            t = s->poseTranslate;
            poseScale = s->poseScale;
        } else {
            MakeTransformYXY(&R, ZeroVector, s->orientation);
            s->poseTranslate = ZeroVector;
            s->poseScale = UnitVector;
            s->poseAngles = s->orientation;
        }
        // The rotation, translation and scale are already copied into locals here, so a hook that
        // rewrites the segment's pose fields does not alter them.
        if (animating && g_motionPosing.evaluate) g_motionPosing.evaluate(s, f);
        Transform Ci;
        // The transpose serves as the inverse, which holds only while cogTransform is a pure
        // rotation.
        TransposeTransform(s->cogTransform, &Ci);
        // Goes in as the animated translation and comes back as the segment's placed origin.
        Vec3 p = t;
        Transform B;
        Vec3 placedScale = sp;
        ComputeSegmentMatrix(parent, s, sp, P, &B, &p, animating, &placedScale);
        // Scales multiply down the tree axis by axis: a parent at 2 and a channel at 50 percent
        // give 2 x 0.5 = 1 for a segment whose own scale is 1.
        Vec3 scale = VectorMultiply(VectorMultiply(poseScale, placedScale), s->scale);
        // Records the placement before the segment's own rotation R is applied.
        if (walk && s == walk->wanted) {
            walk->found->parent = parent;
            walk->found->parentFrame = P;
            walk->found->parentScale = sp;
            walk->found->position = p;
            walk->found->transform = B;
            walk->done = true;
        }

        Transform F = B;
        MultiplyRotations(B, R, &F);
        F.t = p;
        // The model matrix is B x R x scale x C^T. With no rotation and unit scale, the C inside B
        // cancels against C^T and the model keeps its parent's axes.
        Transform scaled = R;
        ScaleTransformColumns(scale, &scaled);
        Transform W = B;
        MultiplyRotations(B, scaled, &W);
        MultiplyRotations(W, Ci, &W);
        W.t = p;
        // The way back: C x R^T x B^T with its rows divided by the scale.
        Transform Rt, Bt, inverse;
        TransposeTransform(R, &Rt);
        TransposeTransform(B, &Bt);
        MultiplyRotations(s->cogTransform, Rt, &inverse);
        MultiplyRotations(inverse, Bt, &inverse);
        inverse.t = ZeroVector;
        UnscaleTransformRows(scale, &inverse);
        s->posePosition = p;
        s->childFrame = F;
        s->modelTransform = W;
        s->inverseFrame = inverse;
        if (parent && s->skins) {
            // The way back from the figure into the model: C D^-1 R^T B^T, the scale undone
            // between the turns (a flat axis stays flat).
            Transform back = Bt;
            MultiplyRotations(Rt, Bt, &back);
            for (int i = 0; i < 3; ++i) {
                const float unscale = scale[i] == 0.0f ? 0.0f : 1.0f / scale[i];
                for (int j = 0; j < 3; ++j) back.m[i][j] *= unscale;
            }
            MultiplyRotations(s->cogTransform, back, &back);
            // Reads the parent's modelTransform, which the walk stored before descending to this
            // child.
            StitchSkinJoints(const_cast<Segment*>(parent), parent->modelTransform, s, back, p);
        }
        // The posed model starts from the model as the skin left it.
        if (deform && g_motionPosing.bend) g_motionPosing.bend(s, f, animating);
        // Passes on the original frame, not f, so that with frame 0 each child picks its own
        // action's frame.
        PoseList(s, F, scale, PosedChildren(s), frame, animating, deform, walk);
    }
}

}  // namespace

// The zero test matters because callers pass negated values: atan2(-0.0, -0.0) would give -180
// degrees instead of 0.
double Atan2Degrees(double y, double x) {
    return (y == 0.0 && x == 0.0) ? 0.0 : std::atan2(y, x) * kRadiansToDegrees;
}

// The angles are input as well as output: the caller's values stand wherever no key replaces them.
// Scale channels hold percent, so 100 becomes 1.0. Without a valid set the result is the rest
// pose.
int EvaluateSegmentChannels(Vec3* translate, Vec3* scale, Vec3* angles, ChannelSet* set, Transform* out,
                            float frame) {
    *translate = ZeroVector;
    *scale = UnitVector;
    if (!set || set->type != kChannelSetType) {
        MakeTransformYXY(out, *translate, *angles);
        return 1;
    }
    for (int i = 0; i < 3; ++i) {
        (*translate)[i] = GetChannelValue(set, short(i), frame);
        (*scale)[i] = GetChannelValue(set, short(3 + i), frame) * 0.01f;
    }
    std::int32_t keyed = 0;
    if (set->kind == kDirectionChannelKind) {
        float roll = GetChannelValueKeyed(set, 9, frame, &keyed);
        if (keyed) angles->z = roll;
        double x = GetChannelValue(set, 6, frame), y = GetChannelValue(set, 7, frame),
               z = GetChannelValue(set, 8, frame);
        // Channels 6 to 8 are a direction here, not angles. (0, -1, 0) gives x = 0 and y = 0,
        // while (0, 0, -1) gives x = 90 and y = 0.
        angles->y = float(Atan2Degrees(-x, -z));
        angles->x = float(Atan2Degrees(std::sqrt(x * x + z * z), -y));
        MakeTransformYXY(out, *translate, *angles);
        return 1;
    }
    float v = GetChannelValueKeyed(set, 7, frame, &keyed);
    if (keyed) angles->z = v;
    v = GetChannelValueKeyed(set, 8, frame, &keyed);
    if (keyed) angles->y = v;
    v = GetChannelValueKeyed(set, 6, frame, &keyed);
    if (keyed) angles->x = v;
    MakeTransformXZY(out, *translate, *angles);
    return 1;
}

void SetMotionPosing(const MotionPosing& posing) { g_motionPosing = posing; }

// On entry position holds the translation. The offset is added, the sum is scaled by the parent
// and then moved into its frame: offset -100 at scale 2 lands 200 below the parent's origin.
void ComputeSegmentMatrix(const Segment* parent, const Segment* segment, const Vec3& parentScale,
                          const Transform& parentTransform, Transform* out, Vec3* position, bool animating,
                          Vec3* outScale) {
    Vec3 offset = segment->offset;
    Transform turn;
    Vec3 spineScale(1, 1, 1);
    const bool onSpine = animating && parent && g_motionPosing.place &&
                         g_motionPosing.place(parent, segment, &offset, &turn, &spineScale);
    *position = VectorMultiply(*position + offset, parentScale);
    TransformPoint(parentTransform, position);
    if (onSpine) {
        // Only the rotation of the hook's turn is used; its placement comes through offset.
        turn.t = Vec3();
        Transform carried;
        MultiplyTransforms(parentTransform, turn, &carried);
        MultiplyTransforms(carried, segment->cogTransform, out);
    } else {
        MultiplyTransforms(parentTransform, segment->cogTransform, out);
    }
    if (outScale) *outScale = onSpine ? VectorMultiply(parentScale, spineScale) : parentScale;
}

// A non-null parent must already be posed, since skin joints read its stored modelTransform.
void PoseFigureAtFrame(const Segment* parent, const Transform& parentFrame, const Vec3& parentScale,
                       Segment* first, float frame, bool animating, bool deform) {
    PoseList(parent, parentFrame, parentScale, first, frame, animating, deform, nullptr);
}

// Besides filling out, this rewrites the stored pose of the segments it visits, up to and
// including the wanted one. Bending is skipped. When it returns false, out is untouched.
bool FindSegmentPose(Segment* first, const Segment* wanted, float frame, bool animating, SegmentPose* out) {
    PoseWalk walk;
    walk.wanted = wanted;
    walk.found = out;
    PoseList(nullptr, Transform(), UnitVector, first, frame, animating, false, &walk);
    return walk.done;
}

namespace {
int UpdateBoundsBelow(Segment* parent, Segment* first);
}  // namespace

int UpdateSegmentBounds(Segment* first) { return UpdateBoundsBelow(nullptr, first); }

namespace {
// A failure lowers the result to 0 but the walk continues, so the remaining segments are still
// updated.
int UpdateBoundsBelow(Segment* parent, Segment* first) {
    int ok = 1;
    for (Segment* s = first; s; s = s->nextSibling) {
        String name(s->name.c_str());
        String ext = name.Extension();
        bool hasFile = !ext.IsEmpty() && !(ext == "prm") && !(ext == "fig");
        // A model that did not read is not asked for again at every pose.
        if (hasFile && !s->record && !(s->flags & kSegmentUnreadable) && !LoadModelFile(s, s->name)) {
            // The flag also means that a failed load lowers the result only once; later calls pass
            // over it.
            s->flags |= kSegmentUnreadable;
            ok = 0;
        }
        if (s->record && s->record->splines) {
            ComputeMeshBounds(s->record->splines, s->boundsMin, s->boundsMax, false);
            double d = 0;
            for (int i = 0; i < 3; ++i)
                d += double(s->boundsMax[i] - s->boundsMin[i]) * (s->boundsMax[i] - s->boundsMin[i]);
            // The diagonal of the box, never below 1: a flat 40 by 30 box gives 50.
            s->modelSize = std::sqrt(d) < 1.0 ? 1.0f : float(std::sqrt(d));
        }
        // Joints wait for both models (a placeholder has none: nothing joins it).
        if (s->skins && parent && !BuildSkinJoints(parent, s)) ok = 0;
        // Children come after this segment's own load, because their joints need its model too.
        if (!UpdateBoundsBelow(s, PosedChildren(s))) ok = 0;
    }
    return ok;
}
}  // namespace

// Limits 0 and 1 bound y, 2 and 3 bound x, and z is left free. With x limits of 0 and 180, an x of
// 200 becomes 180.
void ClampToSegmentLimits(const Segment* segment, Vec3* angles) {
    auto clamp = [](float v, float lo, float hi) { return v < lo ? lo : v > hi ? hi : v; };
    angles->x = clamp(angles->x, segment->limits[2], segment->limits[3]);
    angles->y = clamp(angles->y, segment->limits[0], segment->limits[1]);
}
