/*
 * Records motion as keyed channels in memory and writes them out when the recording ends.
 * OpenMotFile comes first, then the header, then for each frame NextRealtimeFrame followed by one
 * WriteRealtimeChannel per segment, and at last FinishRealtimeFile or AbandonRealtimeFile. The
 * keys gather in g_mot, while the file is the one stream that the OBJ exporter holds, so the two
 * exports cannot run side by side. A failure while recording sticks in g_mot and makes the finish
 * discard the file.
 */
#include "model/io/mot_export.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "model/channel/channel_record.h"
#include "model/channel/channel_set.h"
#include "model/io/export_file.h"
#include "model/io/obj_export.h"

namespace {

// The identity transform: the channels' values while they have no keys.
const float kIdentity[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};

struct MotItem {
    // Copies of an item share this set and no destructor frees it: FreeItems must run before the
    // vector is cleared or replaced.
    ChannelSet* set = nullptr;
    float low[12], high[12];
    MotSegmentInfo info;
};

struct MotState {
    int frame = 0;
    std::size_t reported = 0;
    bool failed = false;
    std::vector<MotItem> items;
} g_mot;

void FreeItems() {
    for (MotItem& item : g_mot.items) FreeChannelSet(&item.set, ChannelPoolFree);
    g_mot.items.clear();
}

}  // namespace

int OpenMotFile(const String& name) {
    SetMotionFlag(true);
    int ok = OpenMotFrameFile(name, 0);
    SetMotionFlag(false);
    FreeItems();
    g_mot = MotState{};
    if (!ok) ReportExportFailure(kTroubleSavingMotionId);
    return ok;
}

void WriteActionHeaderEx(float length, const String& actionPath, float strideLength) {
    std::FILE* f = ObjExportStream();
    if (!f) return;
    // A length past what an int holds (a step tiny beside the range) is written as the most it can.
    const double frames = static_cast<double>(length) - 1.0;
    // Stays 0 when the length is not a number or lies below the range of an int, as both tests
    // then fail. A length of 30.7 gives 29.7 and is written as 29.
    int lengthLine = 0;
    if (frames >= 2147483647.0) {
        lengthLine = 2147483647;
    } else if (frames > -2147483648.0) {
        lengthLine = static_cast<int>(frames);
    }
    std::fprintf(f, "ACTION NAME %s\nACTION LENGTH %d\nACTION STRIDE LENGTH %f\n", actionPath.Text(), lengthLine,
                 strideLength);
    std::fprintf(f, "ACTION SPEED RANGE 0 0\nACTION FPS RANGE 0 0\n");
}

void NextRealtimeFrame() {
    g_mot.reported = 0;
    ++g_mot.frame;
}

int WriteRealtimeChannel(const float values[12], const MotSegmentInfo& segment) {
    if (g_mot.failed || g_mot.frame < 1) return 0;
    const std::size_t n = g_mot.reported;
    if (g_mot.frame == 1) {
        MotItem item;
        item.set = NewChannelSet(String("REALTIME CHANNEL"), 12, 18, kIdentity);
        if (!item.set) {
            g_mot.failed = true;
            return 0;
        }
        std::copy(values, values + 12, item.low);
        std::copy(values, values + 12, item.high);
        // Pushed before its first key is set, so that a failing SetChannelKey leaves the set where
        // FreeItems finds it.
        g_mot.items.push_back(item);
    } else if (n >= g_mot.items.size()) {
        // A segment that frame 1 did not report has no channels to take its values.
        g_mot.failed = true;
        return 0;
    }
    MotItem& item = g_mot.items[n];
    for (short k = 0; k < 12; ++k) {
        item.low[k] = std::min(item.low[k], values[k]);
        item.high[k] = std::max(item.high[k], values[k]);
        if (!SetChannelKey(item.set, k, static_cast<float>(g_mot.frame), values[k])) {
            g_mot.failed = true;
            return 0;
        }
    }
    item.info = segment;
    g_mot.reported = n + 1;
    return 1;
}

void AbandonRealtimeFile() {
    FreeItems();
    g_mot = MotState{};
    DiscardObj();
}

int FinishRealtimeFile() {
    std::FILE* f = ObjExportStream();
    bool ok = f && !g_mot.failed;
    for (MotItem& item : g_mot.items) {
        if (!ok) break;
        // The tolerance follows each channel's own spread: values from -10 to 30 allow 2, a
        // channel that kept one value allows 0.
        for (short k = 0; k < 12; ++k) ReduceKeys(item.set, k, 0.05f * (item.high[k] - item.low[k]), ChannelPoolFree);
        // Spaces separate the fields of this line, so the name must hold none: "left arm" with a
        // sibling and no child becomes "left_arm 1 0".
        std::string name = item.info.name.empty() ? std::string("_") : item.info.name;
        std::replace(name.begin(), name.end(), ' ', '_');
        std::fprintf(f, "%s %d %d\n", name.c_str(), item.info.hasNextSibling ? 1 : 0, item.info.hasFirstChild ? 1 : 0);
        ok = WriteChannelSet(f, item.set) == 1;
    }
    FreeItems();
    g_mot.frame = 0;
    g_mot.reported = 0;
    g_mot.failed = false;
    if (!ok) {
        DiscardObj();
        ReportExportFailure(kTroubleSavingMotionId);
        return 0;
    }
    if (!CommitObjStream()) {
        ReportExportFailure(kTroubleSavingMotionId);
        return 0;
    }
    return 1;
}
