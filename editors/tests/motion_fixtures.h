// Small segments built in memory for the muscle and spine tests.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "character/figure.h"
#include "editors/motion_records.h"
#include "model/channel/channel_set.h"
#include "model/segment/segment.h"
#include "model/spline/control_point.h"
#include "skeletal/action.h"
#include "testing/recording_seam.h"
#include "testing/temp_dir.h"

// A segment "<dir>/arm.seg" with two splines:
//   spline 1: points 1, 2, 3 at x = 0, 10, 20 on the X axis (the spine in the spine tests);
//   spline 2: point 4 at (10, 5, 0), then point 5 attached to point 2 at (10, 0, 0).
// Point 1 is smooth, the others peaked; every magnitude is 1 and every angle 0. The posed
// copy mirrors the model.
struct MotionSegment {
    MotionSegment(const std::string& path, float scale = 1.0f);
    ~MotionSegment();
    MotionSegment(const MotionSegment&) = delete;
    MotionSegment& operator=(const MotionSegment&) = delete;

    ControlPoint* Base(unsigned number);
    ControlPoint* Posed(unsigned number);
    // Copies the model into the posed copy again (what callers do before posing).
    void ResetPose();

    Segment segment;
    SegmentMotion motion{&segment};
};

// Gives the segment MotionSegment's model (scaled), its posed copy not made.
void BuildMotionModel(Segment* segment, float scale);
// A segment of that model on the heap, posed as the model, for a figure written and read whole
// (DestroyFigure frees it).
Segment* NewMotionModelSegment(const std::string& path);

// Empties the muscle registry, the spine cache and the action list around a test.
struct MotionRegistries {
    MotionRegistries();
    ~MotionRegistries();
};

// (frame, value) of every key of channel c; none for a channel the set does not have.
inline std::vector<std::pair<float, float>> KeysOf(const ChannelSet* set, int c) {
    std::vector<std::pair<float, float>> keys;
    if (!set || c < 0 || c >= set->count) return keys;
    for (const ControlPoint* k = set->channels[c].first; k && keys.size() < 1000; k = k->next) {
        keys.emplace_back(k->vectors[0] + 1, k->vectors[1]);
        if (k->next == set->channels[c].first) break;
    }
    return keys;
}

// A file a reader must refuse, and whether it is refused as one of a newer version (message 204).
struct BadFileCase {
    const char* what;
    std::string bytes;
    bool newer;
};
// What every muscle and spine file reader refuses in a file that begins "<magic> <version>
// 0 1 0 0 0" and goes on with `rest`: a newer version, another magic word, a first line cut
// short, an empty file.
std::vector<BadFileCase> BadHeaderCases(const std::string& magic, short version, const std::string& rest);
// What an action's muscle or spine file `path` that does not read says (the only box shown):
// a newer version's, "Requires Newer Software"; another kind of file (the header cases
// above), message 13540; one cut short or damaged, 13541; each naming the file.
void ExpectRefusedSayingWhy(const std::vector<RecordingSeam::Box>& boxes, const BadFileCase& c,
                            const std::string& path);

// A test action stored at <dir>/Action/walk.act.
std::unique_ptr<Action> MakeAction(const TempDir& dir);

// A fixture file of the editors' tests/data folder.
inline std::string Data(const char* name) { return std::string(KX_TEST_DATA) + "/" + name; }

// Clean registries, a recording seam, a folder with the test action and the segment "arm".
class MotionTest : public ::testing::Test {
protected:
    MotionRegistries registries;
    RecordingSeam seam;
    TempDir dir;
    std::unique_ptr<Action> action = MakeAction(dir);
    MotionSegment arm{dir.File("arm.seg")};
};

// Hangs `copy` under `parent`, a segment of `holder`, as the Character window attaches a figure
// file: a placeholder named by the copy's file holds its root, and the holder lists the copy.
// Both are let go of as it goes.
class HungCopy {
public:
    HungCopy(Figure* holder, Segment* parent, Figure* copy);
    ~HungCopy();
    HungCopy(const HungCopy&) = delete;
    HungCopy& operator=(const HungCopy&) = delete;

private:
    Figure* holder_;
    Segment* parent_;
    Figure* copy_;
    Segment placeholder_;
};
