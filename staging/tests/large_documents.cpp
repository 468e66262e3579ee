/*
 * Builds test documents in code: a lattice goes from the builder into a segment's model and then
 * its working copy, while a crowd scene is a linked list of figures whose positions, keys and
 * scripts are computed from loop indices.
 */
#include "staging/tests/large_documents.h"

#include "model/channel/channel_set.h"
#include "model/patch/tests/model_builder.h"
#include "model/segment/segment_file.h"
#include "model/spline/control_point.h"

void MakeLatticeSegment(Segment* segment, const std::string& path, int n) {
    ModelBuilder b;
    ModelBuilder::Lattice(b, n);
    segment->name = path;
    segment->SetModelRecord(NewEmptyModelRecord());
    *segment->ModelSplines() = b.Release();
    // Comes last because it copies the model, which must already hold the lattice's splines.
    CopyModelToWorking(segment);
}

void MakeCrowdScene(Choreography* scene, const std::string& folder, int figures) {
    CreateDefaultChoreographyObjects(scene);
    scene->length = 200;
    // Points at the slot the next figure goes in, so figures keep index order and the first needs
    // no special case.
    FigureNode** link = &scene->figures;
    for (int i = 0; i < figures; ++i) {
        Path* path = CreatePath(scene);
        ControlPoint* previous = nullptr;
        for (int k = 0; k < 4; ++k) {
            ControlPoint* p = NewControlPoint();
            // x runs -300, -100, 100, 300; z rises only 0.75 along a path, so paths 40 apart never
            // meet.
            p->SetPosition(Vec3(-300.0f + 200.0f * k, 0.0f, 40.0f * i + 0.25f * k));
            p->flags = CP_SMOOTH;
            p->magnitudeIn = p->magnitudeOut = 1.0f;
            if (previous) {
                previous->next = p;
                p->prev = previous;
            } else {
                path->spline = p;
            }
            previous = p;
        }
        auto* node = new FigureNode;
        // Seven names take turns: figure 7 is walker0 again.
        node->path = (folder + "/figures/walker" + std::to_string(i % 7) + ".fig").c_str();
        node->set = NewFigureSet(String("walker.fig"));
        node->set->path = path;
        // Keys fall on frames 1, 11, ... 191, twenty per channel; figure 2, channel 1, frame 11
        // gets 4.07 + 11 + 2 = 17.07.
        for (int frame = 1; frame <= 200; frame += 10)
            for (short channel = 0; channel < 3; ++channel)
                SetChannelKey(node->set, channel, float(frame), 0.37f * frame + 11.0f * channel + i);
        node->tracking = kTrackNormal;
        ScriptEntry** entry = &node->script;
        // The actions run back to back with inclusive ends: 1-40, 41-80, 81-120.
        for (int e = 0; e < 3; ++e) {
            *entry = new ScriptEntry;
            (*entry)->path = (folder + "/actions/step" + std::to_string(e) + ".act").c_str();
            (*entry)->start = 1 + 40 * e;
            (*entry)->end = 40 + 40 * e;
            (*entry)->length = 40;
            (*entry)->actionLength = 40;
            entry = &(*entry)->next;
        }
        *link = node;
        link = &node->next;
    }
}
