#include "staging/blobby_advance.h"

#include <algorithm>
#include <cmath>

#include "foundation/util/user_seam.h"
#include "materials/material_list.h"
#include "materials/noise.h"
#include "model/segment/segment.h"
#include "render/blobby.h"
#include "staging/posed_scene.h"

namespace {

// The whole frames of simulation the frame needs: frame 1 is the start.
int StepsTo(float frame) {
    const float steps = frame - 1.0f;
    if (!(steps > 0)) return 0;
    return static_cast<int>(std::ceil(steps - 1e-4f));
}

// A blobby surface without a material of its own for its blobs shows a light grey.
void PlainGrey(SurfaceAttrValues* v) {
    v->red = v->green = v->blue = 0.8f;
}

bool AnyBlobbyMaterial() {
    for (const MaterialListNode* n = GetMaterialList(); n; n = n->next)
        if (n->attribute && n->attribute->GetType() == kAttrBlobby) return true;
    return false;
}

}  // namespace

int BindBlobbyEmitters(PosedScene* scene) {
    for (BlobbyObject* o = GetBlobbyList(); o; o = o->nextObject) o->emitter = nullptr;
    int bound = 0;
    for (const PosedSegment& posed : scene->Segments()) {
        if (!posed.segment || !posed.node) continue;
        for (const AttrRef* r = posed.segment->attributes; r; r = r->next) {
            Attribute* a = r->material ? r->material->attribute : nullptr;
            if (!a || a->GetType() != kAttrBlobby) continue;
            auto* blobby = static_cast<BlobbyAttribute*>(a);
            BlobbyObject* object = BlobbyObjectOf(blobby);
            if (!object) continue;
            object->emitter = &posed.node->patches;
            object->SyncFromAttribute(*blobby);
            blobby->BindBlobMaterial();
            object->blobAttribute = blobby->blobAttribute;
            if (!object->blobAttribute) PlainGrey(&object->material);
            ++bound;
        }
    }
    return bound;
}

int AdvanceBlobbiesToFrame(Choreography* c, PosedScene* scene, float frame) {
    const float secondsPerFrame = c->frameRate > 0 ? 1.0f / static_cast<float>(c->frameRate) : c->secondsPerFrame;
    BlobbyObject::Clock* clock = GetBlobbyListTag();
    const int target = StepsTo(frame);
    // Whole steps only, counted rather than summed, so a frame reached step by step and
    // one reached at once are the same time.
    int done = static_cast<int>(std::lround(c->blobbyTime / secondsPerFrame));
    bool active = false;
    bool posed = false;
    while (done < target) {
        const float f = static_cast<float>(done) + 1.0f;  // the frame of the current time
        // The figures at f, and with them their materials, which make the objects; once the
        // figures are read, a scene without a Blobby material only moves its clock.
        if (!posed || AnyBlobbyMaterial()) {
            if (int code = scene->PoseAtFrame(c, f)) return code;
            BindBlobbyEmitters(scene);
            posed = true;
        } else {
            UpdateMaterialsForFrame(f);
        }
        if (!active)
            for (BlobbyObject* o = GetBlobbyList(); o; o = o->nextObject)
                if (o->firstBlob || o->rate != 0) active = true;
        ++done;
        c->blobbyTime = static_cast<float>(done) * secondsPerFrame;
        clock->time = c->blobbyTime;
        clock->step = secondsPerFrame;
        if (active) {
            for (BlobbyObject* o = GetBlobbyList(); o; o = o->nextObject) {
                o->frameRate = static_cast<float>(c->frameRate > 0 ? c->frameRate : 30);
                SeedRandom(static_cast<std::uint32_t>(f));
                o->Step();
            }
        }
        ResetRenderScene();
    }
    for (BlobbyObject* o = GetBlobbyList(); o; o = o->nextObject) o->emitter = nullptr;  // the copies go
    c->blobbyFrame = static_cast<std::int16_t>(std::min(frame, 32767.0f));
    return 0;
}

int UpdateBlobbyObjectsAtFrame(Choreography* c, PosedScene* scene, float frame, bool force) {
    const BusyScope busy;
    auto restart = [&] {
        ClearAllBlobs();
        c->blobbyTime = 0;
        GetBlobbyListTag()->time = 0;
    };
    if (force || c->blobbyFrame < 0 || frame < static_cast<float>(c->blobbyFrame)) restart();
    const int madeBefore = BlobbyObjectsMade();
    const bool fromStart = c->blobbyTime == 0;
    int code = AdvanceBlobbiesToFrame(c, scene, frame);
    // An object that came into being on the way (its figure read only now) missed the steps
    // before: everything runs again from the start.
    if (code == 0 && !fromStart && BlobbyObjectsMade() != madeBefore) {
        restart();
        code = AdvanceBlobbiesToFrame(c, scene, frame);
    }
    return code;
}
