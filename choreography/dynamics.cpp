/*
 * Keeps a figure's dynamics block: the frame ranges in which its body is simulated and the channel
 * set with the resulting motion. A negative range start means that the range waits for a
 * collision, and an end of kRangeInfinite means that it runs to the end of the scene; nearly all
 * the range code branches on these two. DynamicsPlacement first asks DynamicsActiveAt whether the
 * simulation governs a frame and only then reads the channels. Edits go through
 * MarkChoreographyChanged, which marks the simulated motion as out of date. PathMotionAt works
 * from the figure's computed placements and not from the block.
 */
#include "choreography/dynamics.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>

#include "foundation/math/matrix3.h"
#include "foundation/math/quaternion.h"
#include "choreography/scene_evaluation.h"
#include "foundation/util/messages.h"
#include "model/channel/channel_eval.h"

namespace {

constexpr int kTextImpact = 14060, kTextEnd = 14061;

// The string table's text, or the English one where there is no table.
std::string Text(int id, const char* fallback) {
    const String text = ResString(id);
    return text.IsEmpty() ? std::string(fallback) : std::string(text.Text());
}

bool IsImpact(float start) {
    return start < 0;
}

// A set whose channels hold no keys counts as no motion, the same as a null set.
bool HasKeys(const ChannelSet* set) {
    if (!set) return false;
    for (int i = 0; i < set->count; ++i)
        if (set->channels[i].first) return true;
    return false;
}

// The first keyed frame of the motion after its frame-1 key: where a range that waited
// for its first collision began to be simulated.
float FirstSimulatedFrame(const ChannelSet* motion) {
    const ControlPoint* key = motion->channels[kMotionY].first;
    // Without a key the range gets a start that no frame passes, so it is never active.
    if (!key) return kRangeInfinite;
    // Key frames are stored counting from 0, so the key of frame 1 has the value 0. With keys at 0
    // and 11 the result is 12; with the key at 0 alone it is 1.
    if (key->next && key->vectors[0] == 0.0f) key = key->next;
    return key->vectors[0] + 1.0f;
}

}  // namespace

const float* GetDefaultMotionChannels() {
    return GetDefaultChannelValues();
}

ChannelSet* NewMotionSet(const String& name) {
    return NewChannelSet(name, kMotionChannels, kKindDynamics, GetDefaultMotionChannels());
}

DynamicsBlock* CreateDynamics(FigureNode* figure) {
    // A second call returns the block already there, with its ranges and motion.
    if (figure->dynamics) return figure->dynamics;
    DynamicsBlock* block = new (std::nothrow) DynamicsBlock;
    if (!block) return nullptr;
    figure->dynamics = block;
    return block;
}

void RemoveDynamics(FigureNode* figure) {
    FreeDynamics(figure->dynamics);
    // CreateDynamics and the queries test this pointer, so it must not keep pointing at the freed
    // block.
    figure->dynamics = nullptr;
}

void SetDynamicsMass(DynamicsBlock* block, float mass) {
    // A mass that is zero, negative, infinite or NaN is kept as an inverse of 0, and
    // GetDynamicsMass reports that as 0. A mass of 4 is kept as 0.25.
    block->inverseMass = (mass > 0 && std::isfinite(mass)) ? 1.0f / mass : 0.0f;
}

float GetDynamicsMass(const DynamicsBlock* block) {
    return block->inverseMass != 0 ? 1.0f / block->inverseMass : 0.0f;
}

// Inserts a range after the given index, or first for -1, and returns its index, or -1 when there
// is no room. With one range from 1 to infinity and a length of 30, that range is ended at 30 and
// the new one runs from 31 to infinity.
int AddFrameRange(DynamicsBlock* block, int after, float length) {
    auto& ranges = block->ranges;
    // For an empty list this gives -1, so the new range becomes the first and runs from frame 1 to
    // infinity.
    if (after >= static_cast<int>(ranges.size())) after = static_cast<int>(ranges.size()) - 1;
    if (after < -1) after = -1;
    FrameRange r{1.0f, kRangeInfinite};
    if (after >= 0) {
        FrameRange& previous = ranges[static_cast<std::size_t>(after)];
        if (previous.end >= kRangeInfinite) {
            // 1e10 + 1 is 1e10 in a float: the new range would start where it ends.
            const float from = IsImpact(previous.start) ? 1.0f : previous.start;
            // The earlier range keeps at least one frame of length even when it starts past the
            // scene's end: a start of 40 with a length of 30 gives an end of 41.
            previous.end = std::max(from + 1.0f, length);
        }
        r.start = previous.end + 1.0f;
    }
    const std::size_t next = static_cast<std::size_t>(after + 1);
    if (next < ranges.size()) {
        const float nextStart = ranges[next].start;
        // A following range that waits for a collision has no known start frame, so the gap before
        // it cannot be measured.
        if (IsImpact(nextStart)) return -1;
        r.end = nextStart - 1.0f;
        // A range needs an end at least one above its start. Between an end of 10 and a start of
        // 12 only 11 to 11 would fit, which is refused; a start of 13 leaves 11 to 12.
        if (r.end < r.start + 1.0f) return -1;
    }
    // Inserting can move the vector's storage, so references to ranges taken before this call are
    // no longer valid.
    ranges.insert(ranges.begin() + static_cast<std::ptrdiff_t>(next), r);
    return static_cast<int>(next);
}

void DeleteFrameRange(DynamicsBlock* block, int index) {
    auto& ranges = block->ranges;
    if (index < 0 || index >= static_cast<int>(ranges.size())) return;
    ranges.erase(ranges.begin() + index);
    // A block without ranges is written without its motion: drop it now rather than on save.
    if (ranges.empty()) FreeChannelSet(&block->motion, ChannelPoolFree);
}

float ClampRangeStart(const DynamicsBlock* block, int index, float start) {
    const auto& ranges = block->ranges;
    if (index < 0 || index >= static_cast<int>(ranges.size()) || IsImpact(start)) return start;
    const FrameRange& r = ranges[static_cast<std::size_t>(index)];
    // The limits are applied in turn and a later one wins: the range's own end, the previous
    // range's end, then frame 1. For a range from 11 to 20 after one ending at 10, a start of 25
    // becomes 19 and a start of 5 becomes 11.
    if (r.end < kRangeInfinite && start > r.end - 1.0f) start = r.end - 1.0f;
    if (index > 0) {
        const float previousEnd = ranges[static_cast<std::size_t>(index - 1)].end;
        if (start < previousEnd + 1.0f) start = previousEnd + 1.0f;
    }
    return std::max(start, 1.0f);
}

float ClampRangeEnd(const DynamicsBlock* block, int index, float end) {
    const auto& ranges = block->ranges;
    if (index < 0 || index >= static_cast<int>(ranges.size()) || end >= kRangeInfinite) return end;
    const FrameRange& r = ranges[static_cast<std::size_t>(index)];
    // Here the range's own start is applied first and the next range's start has the last word.
    // For a range starting at 11 with the next at 31, an end of 5 becomes 12 and an end of 40
    // becomes 30.
    if (!IsImpact(r.start) && end < r.start + 1.0f) end = r.start + 1.0f;
    if (index + 1 < static_cast<int>(ranges.size())) {
        const float nextStart = ranges[static_cast<std::size_t>(index + 1)].start;
        if (!IsImpact(nextStart) && end > nextStart - 1.0f) end = nextStart - 1.0f;
    }
    return end;
}

std::string FormatDynamicsTime(float value, float length) {
    char text[64];
    if (value >= kRangeInfinite) {
        // The text brings the opening bracket and the format closes it, giving "End (30)" for a
        // length of 30.
        std::snprintf(text, sizeof text, "%s%g)", Text(kTextEnd, "End (").c_str(), length);
        return text;
    }
    if (value < 0) return Text(kTextImpact, "Impact");
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

bool DynamicsActiveAt(const DynamicsBlock* block, float frame) {
    if (!block) return false;
    for (const FrameRange& r : block->ranges) {
        float start = r.start;
        if (IsImpact(start)) {
            if (!HasKeys(block->motion)) continue;
            // One is taken off because the test below excludes the start: with a first simulated
            // frame of 12 the start is 11, and frame 12 is active.
            start = FirstSimulatedFrame(block->motion) - 1.0f;
        }
        // The start is exclusive and the end inclusive: a range from 10 to 20 covers the frames
        // after 10 up to and including 20.
        if (start < frame && r.end >= frame) return true;
    }
    // Hold Position: the body stays where its last range left it.
    if ((block->flags & kDynamicsHoldPosition) && HasKeys(block->motion) && !block->ranges.empty()) {
        float lastEnd = 0;
        bool any = false;
        for (const FrameRange& r : block->ranges) {
            if (IsImpact(r.start) && !HasKeys(block->motion)) continue;
            // The greatest end counts, so a gap between two ranges is not held. With ranges 1 to
            // 20 and 40 to 50, frame 30 is inactive and frame 51 is held.
            lastEnd = std::max(lastEnd, r.end);
            any = true;
        }
        return any && frame > lastEnd;
    }
    return false;
}

float DynamicsLastFrame(const DynamicsBlock* block, float length) {
    float last = 0;
    if (!block) return last;
    for (const FrameRange& r : block->ranges) last = std::max(last, r.end >= kRangeInfinite ? length : r.end);
    return last;
}

bool DynamicsPlacement(const DynamicsBlock* block, float frame, Transform* out) {
    // The keys are tested separately because a range with a fixed start is active even before any
    // motion exists. On false, *out is untouched.
    if (!block || !HasKeys(block->motion) || !DynamicsActiveAt(block, frame)) return false;
    ChannelSet* m = block->motion;
    Vec3 axis(GetChannelValue(m, kMotionAxisX, frame), GetChannelValue(m, kMotionAxisY, frame),
              GetChannelValue(m, kMotionAxisZ, frame));
    const float angle = static_cast<float>(GetChannelValue(m, kMotionAngle, frame) * DegreesToRadians);
    Transform t;
    // With no axis or no angle there is nothing to turn, and t keeps its initial rotation.
    if (axis.Normalize() > 0 && angle != 0) {
        const Matrix3 r(Quaternion(angle, axis));
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) t.m[i][j] = r.row[i][j];
    }
    t.t = Vec3(GetChannelValue(m, kMotionX, frame), GetChannelValue(m, kMotionY, frame),
               GetChannelValue(m, kMotionZ, frame));
    *out = t;
    return true;
}

void ForgetListedCharacter(FigureNode* root, const FigureNode* gone) {
    for (FigureNode* f = root; f; f = f->next) {
        if (f->dynamics) {
            // The removed figure is compared by address only and never read through. Taking it out
            // of each list keeps the blocks from holding a pointer to a figure that is gone.
            auto& listed = f->dynamics->listed;
            listed.erase(std::remove(listed.begin(), listed.end(), gone), listed.end());
        }
        ForgetListedCharacter(f->firstAttached, gone);
    }
}

namespace {
bool AnyRanges(const FigureNode* f) {
    for (; f; f = f->next)
        if ((f->dynamics && !f->dynamics->ranges.empty()) || AnyRanges(f->firstAttached)) return true;
    return false;
}
}  // namespace

bool ChoreographyHasDynamics(const Choreography* c) {
    return AnyRanges(c->figures);
}

void MarkChoreographyChanged(Choreography* c) {
    c->changed = true;
    // The flag is cleared only when some figure, attached ones included, has a range; otherwise it
    // keeps its value.
    if (ChoreographyHasDynamics(c)) c->dynamicsUpToDate = false;
}

bool PathMotionAt(const Choreography* c, const FigureNode* figure, float frame, Vec3* velocity, Vec3* spin) {
    if (!figure->set) return false;
    // Movement is measured over the frame leading up to this one, except at frame 1 or before,
    // where the following frame is used: frame 10 compares 9 with 10, frame 1 compares 1 with 2.
    const float from = frame > 1 ? frame - 1 : frame, to = frame > 1 ? frame : frame + 1;
    Transform a, b;
    Vec3 scale;
    ComputeFigurePlacement(c, figure, from, &a, &scale);
    ComputeFigurePlacement(c, figure, to, &b, &scale);
    // Turns change per frame into change per second, with 30 standing in for a rate not above 0. A
    // move of 5 units in a frame at 30 frames a second is a velocity of 150.
    const float rate = c->frameRate > 0 ? static_cast<float>(c->frameRate) : 30.0f;
    *velocity = (b.t - a.t) * rate;
    auto rows = [](const Transform& t) {
        return Matrix3(Vec3(t.m[0][0], t.m[0][1], t.m[0][2]), Vec3(t.m[1][0], t.m[1][1], t.m[1][2]),
                       Vec3(t.m[2][0], t.m[2][1], t.m[2][2]));
    };
    // The transpose of a rotation is its inverse, so the product leaves only the turn made between
    // the two placements.
    Quaternion turn(rows(b) * rows(a).Transposed());
    const float n = std::sqrt(turn.Norm());
    *spin = Vec3();
    if (n > 0) {
        turn = turn / n;
        // A quaternion and its negative are the same rotation. Choosing the one with w not below 0
        // gives the shorter way round, so a turn of 350 degrees is taken as 10 degrees the other
        // way.
        if (turn.w < 0) turn = turn * -1.0f;
        const float angle = turn.Angle();
        Vec3 axis;
        turn.Axis(&axis);
        // For a tiny angle the axis is mostly rounding error, so the spin stays zero. Otherwise
        // its direction is the axis and its length the angle per second.
        if (angle > 1e-7f && axis.Normalize() > 0) *spin = axis * (angle * rate);
    }
    return true;
}
