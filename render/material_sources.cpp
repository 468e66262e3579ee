/*
 * Evaluates material references and fetches what they depend on at a given frame. The list
 * functions walk linked references and skip those without an attribute; EvaluateAttributeList
 * passes over the wave kind, which WaveDisplacement sums instead. Sequence pictures and blob
 * materials go through state that threads share, the image cache and the blob object's attribute,
 * so each of the two paths holds its own lock. BringMaterialUpToDate has to run before threads
 * evaluate a material.
 */
#include "render/material_sources.h"

#include <algorithm>
#include <mutex>

#include "foundation/windows/sequence_frame.h"
#include "imaging/image_cache.h"
#include "materials/material_list.h"
#include "materials/procedural_attributes.h"
#include "materials/procedural_textures.h"
#include "render/blobby.h"
#include "render/wave_sources.h"

namespace {

constexpr std::uint16_t kSinglePicture = 65535;
constexpr short kWaveTexture = 4;

const Attribute* AttributeOf(const AttrRef* ref) {
    return ref && ref->material ? ref->material->attribute : nullptr;
}

}  // namespace

// An empty list, or one whose references all lack an attribute, also counts as holding only
// defaults.
bool OnlyEmptyDefaults(const AttrRef* list) {
    for (const AttrRef* r = list; r; r = r->next) {
        const Attribute* a = AttributeOf(r);
        if (!a) continue;
        // The type is checked before the cast below, which is valid for the base kind only.
        if (a->GetType() != kAttrBase || !(a->name == "default")) return false;
        const SurfaceAttrValues& v = static_cast<const BaseAttribute*>(a)->values;
        if (v.flags != 0 || v.red != 0 || v.green != 0 || v.blue != 0) return false;
    }
    return true;
}

void EvaluateAttributeList(const AttrRef* list, const Vec3& worldPoint, const Vec3& mapPoint, float context,
                           SurfaceAttrValues* out) {
    for (const AttrRef* ref = list; ref; ref = ref->next) {
        Attribute* a = ref->material ? ref->material->attribute : nullptr;
        if (!a) continue;
        short type = a->GetType();
        if (type == kAttrBlobby || type == kAttrWave) continue;
        if (type == kAttrBase) {
            a->Evaluate(mapPoint, context, *out, 0);
            continue;
        }
        Vec3 p = (ref->word & 1) ? worldPoint : mapPoint;
        // A weight of 0 counts as 1, which also keeps the division below defined. A weight of 2
        // turns the point (4, 0, 0) into (2, 0, 0), so a pattern comes out twice as large.
        float weight = ref->weight != 0 ? ref->weight : 1.0f;
        a->Evaluate(p * (1.0f / weight), context, *out, 0);
    }
}

Vec3 WaveDisplacement(const AttrRef* list, const Vec3& mapPoint, float frame) {
    Vec3 sum;
    for (const AttrRef* ref = list; ref; ref = ref->next) {
        const Attribute* a = AttributeOf(ref);
        if (!a) continue;
        if (a->GetType() == kAttrWave) {
            const auto* w = static_cast<const WaveAttribute*>(a);
            if (!w->wave) continue;
            WaveSource s;
            s.centre = w->wave->centre;
            s.wavelength = w->wave->waveLength;
            s.amplitude = w->wave->amplitude;
            s.decay = w->wave->damping;
            s.phase = w->wave->propagate;
            s.period = w->wave->cycle;
            Vec3 d;
            WaveAt(s, mapPoint, &d, frame);
            sum += d;
        } else if (a->GetType() == kWaveTexture) {
            for (const TextureKey& key : static_cast<const ProceduralTexture*>(a)->keys) {
                Vec3 d;
                WaveAt(WaveSourceFromKey(key.data()), mapPoint, &d, frame);
                sum += d;
            }
        }
    }
    return sum;
}

const Image* SequencePicture(const std::string& file, const Image* shown, int frame,
                             const std::int16_t sequence[6]) {
    // Clamped before it is narrowed: a plain cast would wrap frame 40000 to -25536, while this
    // gives 32767.
    short f = static_cast<short>(std::clamp(frame, -32768, 32767));
    std::uint16_t n = GetSequenceFrameOf(f, sequence);
    if (shown && !shown->rows.empty() && (shown->frame == kSinglePicture || shown->frame == n)) return shown;
    // Before the sequence starts it shows its first picture. The image cache is one for
    // every thread of the trace.
    int wanted = n == kSinglePicture ? sequence[1] : n;
    static std::mutex cacheLock;
    std::lock_guard<std::mutex> lock(cacheLock);
    Image* loaded = GetImage(file, wanted, 0);
    if (!loaded || loaded->rows.empty()) return nullptr;
    return loaded;
}

// The frame is not known here, so a picture of a sequence counts even if it proves to be the one
// wanted.
bool SequenceMayLoad(const Image& shown) {
    return shown.rows.empty() || shown.frame != kSinglePicture;
}

void BringMaterialUpToDate(Attribute* root) {
    if (!root) return;
    // Children are visited whether or not their parent was out of date.
    if (root->IsOutOfDate()) root->SetFrame(GetActiveFrame());
    for (Attribute* a = root->firstChild; a; a = a->nextSibling) BringMaterialUpToDate(a);
}

void EvaluateBlobMaterial(const BlobPiece& blob, const Vec3& point, float /*frame*/, SurfaceAttrValues* out) {
    const BlobbyObject* owner = blob.owner;
    *out = owner ? owner->material : SurfaceAttrValues();
    if (!owner || !owner->blobAttribute) return;
    // With birth time 2, clock time 2.5 and 30 frames per time unit the age is 15 and the blob's
    // frame 16. A blob without a clock, or not yet born, stays at frame 1.
    float age = owner->clock ? (owner->clock->time - blob.birthTime) * owner->frameRate : 0.0f;
    float own = std::max(1.0f, 1.0f + age);
    Attribute* a = owner->blobAttribute;
    // The material is set to each blob's own age before it is evaluated: the threads of a
    // trace take turns with it.
    static std::mutex blobLock;
    std::lock_guard<std::mutex> lock(blobLock);
    // The lock is held through Evaluate, since another blob of the same object would set a
    // different frame in between.
    if (a->frame != own) a->SetFrame(own);
    *out = SurfaceAttrValues();
    a->Evaluate(point, 1.0f, *out, 0);
}
