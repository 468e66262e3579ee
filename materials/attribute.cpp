/*
 * Evaluates a tree of material nodes into one surface record. A node with children evaluates the
 * first two that are not turbulence into scratch records, then mixes them group by group with the
 * weight from its Pattern. The leaves end the recursion: one turns animated channels into stored
 * fields when its frame is set and copies the flagged ones out, the other hands over fixed values.
 * Stored fields are only as fresh as the last SetFrame, so an evaluation first brings an
 * out-of-date node to the active frame. Flags in each record tell which groups hold a value, and a
 * parent owns its child chain.
 */
#include "materials/attribute.h"

#include <algorithm>
#include <cmath>

#include "foundation/util/messages.h"
#include "materials/line_input.h"
#include "materials/material_list.h"
#include "materials/procedural_attributes.h"

namespace {
float DefaultActiveFrame() { return 1.0f; }
float (*g_activeFrame)() = DefaultActiveFrame;
}  // namespace

float GetActiveFrame() { return g_activeFrame(); }
// Passing null brings back the built-in source, so the pointer can be called without a check.
void SetActiveFrameSource(float (*source)()) { g_activeFrame = source ? source : DefaultActiveFrame; }

String AttributeText(int id, const char* fallback) {
    String text;
    // An entry that exists but is empty also gives the fallback.
    if (LoadResStringS(id, &text) && text.Length() > 0) return text;
    return String(fallback);
}

Attribute::~Attribute() {
    // Children are freed iteratively along the chain; each frees its own children.
    Attribute* child = firstChild;
    firstChild = nullptr;
    while (child) {
        Attribute* next = child->nextSibling;
        child->nextSibling = nullptr;
        delete child;
        child = next;
    }
    FreeParameters(&parameters);
}

// A node's destructor frees its children but not its siblings, so a chain of roots needs this
// walk. The next pointer is read before its node is deleted; a null root does nothing.
void DestroyMaterial(Attribute* root) {
    while (root) {
        Attribute* next = root->nextSibling;
        root->nextSibling = nullptr;
        delete root;
        root = next;
    }
}

// Overrides of SetFrame end here. The call on each child is virtual, so the new frame reaches the
// whole subtree, turbulence children included.
void Attribute::FinishSetFrame(float f) {
    frame = f;
    flags &= ~kAttrOutOfDate;
    for (Attribute* c = firstChild; c; c = c->nextSibling) c->SetFrame(f);
}

void Attribute::SetFrame(float f) { FinishSetFrame(f); }

float Attribute::Param(int channel, float f, bool* hasKeys) const {
    return ParameterValue(parameters, channel, f, hasKeys);
}

// A zero weight makes the blend take child B alone.
float Attribute::Pattern(const Vec3&, float, float) { return 0.0f; }

Attribute* Attribute::ChildA() const {
    for (Attribute* c = firstChild; c; c = c->nextSibling)
        if (c->GetType() != kAttrTurbulence) return c;
    return nullptr;
}

// The search starts after child A, so a turbulence child may stand anywhere in the chain without
// shifting the two roles.
Attribute* Attribute::ChildB() const {
    Attribute* a = ChildA();
    if (!a) return nullptr;
    for (Attribute* c = a->nextSibling; c; c = c->nextSibling)
        if (c->GetType() != kAttrTurbulence) return c;
    return nullptr;
}

TurbulenceAttribute* Attribute::FindTurbulence() const {
    for (Attribute* c = firstChild; c; c = c->nextSibling)
        if (c->GetType() == kAttrTurbulence) return static_cast<TurbulenceAttribute*>(c);
    return nullptr;
}

void Attribute::AppendChild(Attribute* child) {
    // Walking the address of the link rather than the node lets an empty chain and a filled one be
    // handled alike.
    Attribute** slot = &firstChild;
    while (*slot) slot = &(*slot)->nextSibling;
    *slot = child;
    // The child may bring siblings of its own; the whole chain is appended and each of its nodes
    // gets this parent.
    for (; child; child = child->nextSibling) child->parent = this;
}

namespace {

// One blended field group: a value copied to `count` floats of out.
void BlendGroup(uint16_t bit, const SurfaceAttrValues& a, const SurfaceAttrValues& b, float t, float w,
                SurfaceAttrValues& out, float aValue, float bValue, float* field, int count) {
    // When just one child holds the group, the other share comes from what out already had. With
    // refraction 1.5 in A, nothing in B, weight 0.25 and the default 1.0 in out, the result is 1.5
    // * 0.25 + 1.0 * 0.75 = 1.125. When neither holds it, out keeps both its value and its flag.
    bool hasA = (a.flags & bit) != 0, hasB = (b.flags & bit) != 0;
    if (!hasA && !hasB) return;
    float v;
    if (hasA && hasB)
        v = aValue * t + bValue * w;
    else if (hasA)
        v = aValue * t + field[0] * w;
    else
        v = bValue * w + field[0] * t;
    for (int i = 0; i < count; ++i) field[i] = v;
    out.flags |= bit;
}

}  // namespace

// The children write to their own records, so out keeps its earlier contents until the blend reads
// them. A missing child leaves its record without flags and so counts as having no value.
int Attribute::Evaluate(const Vec3& point, float context, SurfaceAttrValues& out, float sampleSize) {
    SurfaceAttrValues a, b;
    if (IsOutOfDate()) SetFrame(GetActiveFrame());
    if (Attribute* childA = ChildA()) {
        childA->Evaluate(point, context, a, sampleSize);
        if (Attribute* childB = ChildB()) childB->Evaluate(point, context, b, sampleSize);
    }
    float t = std::fabs(Pattern(point, context, sampleSize));
    if (t > 1.0f) t = 1.0f;
    if (!(t >= 0.0f)) t = 0.0f;  // a NaN weight selects child B
    float w = 1.0f - t;
    BlendGroup(kSurfRed, a, b, t, w, out, a.red, b.red, &out.red, 1);
    BlendGroup(kSurfGreen, a, b, t, w, out, a.green, b.green, &out.green, 1);
    BlendGroup(kSurfBlue, a, b, t, w, out, a.blue, b.blue, &out.blue, 1);
    // The three floats of these groups hold the same value, so the first stands for them in the
    // blend and the result is written to all three.
    BlendGroup(kSurfTransparency, a, b, t, w, out, a.transparency[0], b.transparency[0], out.transparency, 3);
    BlendGroup(kSurfAmbiance, a, b, t, w, out, a.ambiance[0], b.ambiance[0], out.ambiance, 3);
    BlendGroup(kSurfReflectivity, a, b, t, w, out, a.reflectivity[0], b.reflectivity[0], out.reflectivity, 3);
    BlendGroup(kSurfRefraction, a, b, t, w, out, a.refraction, b.refraction, &out.refraction, 1);
    BlendGroup(kSurfRoughness, a, b, t, w, out, a.roughness, b.roughness, &out.roughness, 1);
    BlendGroup(kSurfSpecular, a, b, t, w, out, a.specularSize, b.specularSize, &out.specularSize, 1);
    // Size and intensity share one flag. The second call still works because the flags tested are
    // those of a and b, which the first call does not change.
    BlendGroup(kSurfSpecular, a, b, t, w, out, a.specularIntensity, b.specularIntensity, &out.specularIntensity, 1);
    return 1;
}

bool Attribute::Write(FILE* stream) {
    return std::fprintf(stream, "%hd\n0\n", GetType()) > 0 && parameters && WriteParameters(stream, parameters);
}

// The old parameters are freed before the new ones are read, so a failed read does not bring them
// back. Class defaults, where there are any, are applied after the channels are in.
bool Attribute::Read(FILE* stream, int headerValue, unsigned short) {
    FreeParameters(&parameters);
    if (!ReadParameters(stream, &parameters, headerValue)) return false;
    const float* defaults = GetDefaults();
    if (defaults) SetParameterDefaults(parameters, defaults);
    return true;
}

void Attribute::DrawSwatch(int, int, int, int, SwatchCanvas&) {}

uint32_t SwatchColor(const SurfaceAttrValues& v) {
    auto byte = [](float c) -> uint32_t {
        // The negated test also sends NaN to 0, which must not reach the integer cast. The
        // fraction is cut off: 0.5 gives 127.5 and is stored as 127.
        float s = c * 255.0f;
        if (!(s > 0.0f)) return 0;
        if (s > 255.0f) return 255;
        return static_cast<uint32_t>(s);
    };
    return byte(v.red) | (byte(v.green) << 8) | (byte(v.blue) << 16);
}

// Pixel coordinates serve directly as the surface point, so the same node shows another part of
// its pattern when the rectangle moves. Right and bottom are exclusive.
void Attribute::DrawEvaluatedSwatch(int left, int top, int right, int bottom, SwatchCanvas& canvas) {
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x) {
            SurfaceAttrValues v;
            Evaluate(Vec3(static_cast<float>(x), static_cast<float>(y), 0.0f), 0.0f, v, 1.0f);
            canvas.SetPixel(x, y, SwatchColor(v));
        }
}

// ---- BasicAttribute

namespace {

const float kBasicDefaults[11] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};

// The limits apply after scaling, in field units: a roughness channel of 500 becomes 500 * 0.002 =
// 1, the top of its range.
struct BasicChannel {
    int channel;
    float scale;
    float low, high;
};
// In evaluation order.
const BasicChannel kBasicChannels[11] = {
    {0, 0.003921569f, 0, 1}, {1, 0.003921569f, 0, 1}, {2, 0.003921569f, 0, 1}, {5, 0.01f, 0, 1},
    {8, 0.01f, -1, 1},       {9, 0.01f, -1, 1},       {6, 0.002f, 0, 1},       {3, 0.01f, 0, 1},
    {4, 0.01f, 0, 1},        {7, 0.01f, 0, 1},        {10, 0.01f, 0, 1},
};

// The table is not sorted by channel number, so it has to be searched rather than indexed.
float BasicScale(int channel) {
    for (const BasicChannel& c : kBasicChannels)
        if (c.channel == channel) return c.scale;
    return 1.0f;
}

}  // namespace

// A refraction channel of 50 gives 50 * 0.01 + 1 = 1.5. Nothing is clamped here, unlike in
// SetFrame.
float BasicChannelToField(int channel, float value) {
    float field = value * BasicScale(channel);
    return channel == 10 ? field + 1.0f : field;
}

// The 1 must come off before the division: 1.5 becomes 0.5 and then 50.
float BasicFieldToChannel(int channel, float field) {
    if (channel == 10) field -= 1.0f;
    return field / BasicScale(channel);
}

// With flag false the value is stored and the flag bits stay as they are. Channels 3 and 4 set the
// same bit.
void SetBasicField(SurfaceAttrValues& v, int channel, float value, bool flag) {
    auto set3 = [&](float* f, uint16_t bit) {
        f[0] = f[1] = f[2] = value;
        if (flag) v.flags |= bit;
    };
    auto set1 = [&](float& f, uint16_t bit) {
        f = value;
        if (flag) v.flags |= bit;
    };
    switch (channel) {
        case 0: set1(v.red, kSurfRed); break;
        case 1: set1(v.green, kSurfGreen); break;
        case 2: set1(v.blue, kSurfBlue); break;
        case 3: set1(v.specularSize, kSurfSpecular); break;
        case 4: set1(v.specularIntensity, kSurfSpecular); break;
        case 5: set3(v.ambiance, kSurfAmbiance); break;
        case 6: set1(v.roughness, kSurfRoughness); break;
        case 7: set3(v.reflectivity, kSurfReflectivity); break;
        case 8: set3(v.transparency, kSurfTransparency); break;
        case 9: set1(v.edgeThreshold, kSurfEdgeThreshold); break;
        case 10: set1(v.refraction, kSurfRefraction); break;
        default: break;
    }
}

float GetBasicField(const SurfaceAttrValues& v, int channel) {
    switch (channel) {
        case 0: return v.red;
        case 1: return v.green;
        case 2: return v.blue;
        case 3: return v.specularSize;
        case 4: return v.specularIntensity;
        case 5: return v.ambiance[0];
        case 6: return v.roughness;
        case 7: return v.reflectivity[0];
        case 8: return v.transparency[0];
        case 9: return v.edgeThreshold;
        case 10: return v.refraction;
        default: return 0.0f;
    }
}

BasicAttribute* BasicAttribute::CreatePlain(const String& name) {
    BasicAttribute* node = PoolNew<BasicAttribute>();
    if (!node) return nullptr;
    node->name = name;
    node->parameters = NewParameters("ATTRIBUTE", 11, 9, kBasicDefaults);
    // The node is deleted when its parameters cannot be made, so a caller gets either a complete
    // node or null.
    if (!node->parameters) {
        delete node;
        return nullptr;
    }
    return node;
}

String BasicAttribute::GetName() const { return AttributeText(325, "Attribute"); }
const float* BasicAttribute::GetDefaults() const { return kBasicDefaults; }

void BasicAttribute::SetFrame(float f) {
    frame = f;
    flags &= ~kAttrOutOfDate;
    for (const BasicChannel& c : kBasicChannels) {
        bool keyed = false;
        float value = Param(c.channel, f, &keyed) * c.scale;
        // Without keys the scaled value is kept as it is, unflagged (refraction too).
        if (keyed) {
            // Clamping comes before the 1 is added, so keyed refraction ends between 1 and 2: a
            // channel of 150 scales to 1.5, is cut to 1 and is stored as 2.
            value = std::min(std::max(value, c.low), c.high);
            if (c.channel == 10) value += 1.0f;
        }
        SetBasicField(values, c.channel, value, keyed);
    }
    FinishSetFrame(f);
}

int BasicAttribute::Evaluate(const Vec3&, float, SurfaceAttrValues& out, float) {
    if (IsOutOfDate()) SetFrame(GetActiveFrame());
    const SurfaceAttrValues& v = values;
    // One keyed colour channel is enough to pass on all three, the unkeyed ones with their plain
    // scaled values.
    if (v.flags & kSurfColor) {
        out.red = v.red;
        out.green = v.green;
        out.blue = v.blue;
        out.flags |= kSurfColor;
    }
    // Groups without a flag are skipped, so whatever out held for them survives.
    auto copy3 = [&](uint16_t bit, const float* from, float* to) {
        if (!(v.flags & bit)) return;
        std::copy(from, from + 3, to);
        out.flags |= bit;
    };
    copy3(kSurfTransparency, v.transparency, out.transparency);
    copy3(kSurfAmbiance, v.ambiance, out.ambiance);
    copy3(kSurfReflectivity, v.reflectivity, out.reflectivity);
    auto copy1 = [&](uint16_t bit, float from, float& to) {
        if (!(v.flags & bit)) return;
        to = from;
        out.flags |= bit;
    };
    copy1(kSurfEdgeThreshold, v.edgeThreshold, out.edgeThreshold);
    copy1(kSurfRefraction, v.refraction, out.refraction);
    copy1(kSurfRoughness, v.roughness, out.roughness);
    if (v.flags & kSurfSpecular) {
        out.specularSize = v.specularSize;
        out.specularIntensity = v.specularIntensity;
        out.flags |= kSurfSpecular;
    }
    return 1;
}

bool BasicAttribute::Read(FILE* stream, int headerValue, unsigned short version) {
    if (version >= 2) return Attribute::Read(stream, headerValue, version);
    // Older files keep nine channels: Red, Green, Blue, Ambiance, Transparency,
    // Roughness, Specular Size, Reflectivity, Refraction.
    static const int kFromStored[9] = {0, 1, 2, 5, 8, 6, 3, 7, 10};
    ParamSet* stored = nullptr;
    if (!ReadParameters(stream, &stored, headerValue)) return false;
    // The old record is read into a separate set and checked first, so a failure up to here leaves
    // the node's present parameters alone.
    if (ParameterCount(stored) != 9) {
        FreeParameters(&stored);
        return false;
    }
    FreeParameters(&parameters);
    parameters = NewParameters("ATTRIBUTE", 11, 9, kBasicDefaults);
    if (!parameters) {
        FreeParameters(&stored);
        return false;
    }
    // Stored channel 3, Ambiance, goes to channel 5, for example. Channels 4 and 9 have no stored
    // counterpart and keep what the new set gave them.
    for (int i = 0; i < 9; ++i) MoveParameterKeys(stored, i, parameters, kFromStored[i]);
    FreeParameters(&stored);
    return true;
}

// Reads the channels at the canvas frame instead of the stored values, so painting does not move
// the node to another frame. Colour channels already run from 0 to 255 and need no scaling.
void BasicAttribute::DrawSwatch(int left, int top, int right, int bottom, SwatchCanvas& canvas) {
    auto channel = [&](int c) -> uint32_t {
        float v = Param(c, canvas.Frame());
        if (!(v > 0.0f)) return 0;
        if (v > 255.0f) return 255;
        return static_cast<uint32_t>(v);
    };
    canvas.FillRect(left, top, right, bottom, channel(0) | (channel(1) << 8) | (channel(2) << 16));
}

// ---- BaseAttribute

String BaseAttribute::GetName() const { return AttributeText(722, "Base Attribute"); }

// Replaces the whole record, flags included, where the animated leaf writes only its flagged
// groups.
int BaseAttribute::Evaluate(const Vec3&, float, SurfaceAttrValues& out, float) {
    out = values;
    return 1;
}

void BaseAttribute::DrawSwatch(int left, int top, int right, int bottom, SwatchCanvas& canvas) {
    canvas.FillRect(left, top, right, bottom, SwatchColor(values));
}
