/*
 * Builds small figures in memory and turns their skeletal channels back into plain lists that
 * tests can compare. For capture tests it plays both ends: a host that answers from preset fields
 * and records what it was asked, and datagrams whose stated lengths are true. Segments carry path
 * names under the test's folder, but no model file is read.
 */
#include "skeletal/tests/skeletal_fixtures.h"

#include "model/channel/channel_set.h"
#include "model/segment/segment.h"

Segment* MakeBone(const std::string& path, Vec3 offset, float length) {
    auto* s = new Segment;
    s->name = path;
    s->offset = offset;
    s->boundsMin[0] = -1;
    s->boundsMin[1] = -length;
    s->boundsMin[2] = -1;
    s->boundsMax[0] = 1;
    s->boundsMax[1] = 0;
    s->boundsMax[2] = 1;
    s->modelSize = length;
    return s;
}

HeroFigure::HeroFigure(const TempDir& dir) {
    hip = MakeBone(dir.File("Hero/hip.seg"), Vec3(0, 30, 0), 10);
    thigh = MakeBone(dir.File("Hero/thigh.seg"), Vec3(0, -10, 0), 10);
    shin = MakeBone(dir.File("Hero/shin.seg"), Vec3(0, -10, 0), 10);
    arm = MakeBone(dir.File("Hero/arm.seg"), Vec3(5, 0, 0), 10);
    hip->firstChild = thigh;
    thigh->firstChild = shin;
    // The arm hangs from the hip as the thigh's sibling, so a walk over the thigh's subtree does
    // not reach it.
    thigh->nextSibling = arm;
    figure = new Figure(hip, String(dir.File("Hero/Hero.fig").c_str()));
    for (Segment* s : {hip, thigh, shin, arm}) s->owner = figure;
    action.path = dir.File("Hero/Action/walk.act").c_str();
    action.referenceHeight = 30;
}

HeroFigure::~HeroFigure() { DestroyFigure(figure); }

std::vector<std::pair<float, float>> KeysOf(const Segment* segment, int c) {
    std::vector<std::pair<float, float>> keys;
    const ChannelSet* set = SkeletalChannelsOf(segment);
    if (!set || c >= set->count) return keys;
    const ControlPoint* first = set->channels[c].first;
    // The key list may be a ring or end in null; coming back to the first key ends the walk in
    // both cases. Stored frames count from 0, so a stored 3 is reported as frame 4.
    for (const ControlPoint* k = first; k; k = k->next == first ? nullptr : k->next)
        keys.emplace_back(k->vectors[0] + 1.0f, k->vectors[1]);
    return keys;
}

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
    const std::size_t at = text.find(from);
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

bool CaptureTestHost::ChooseCaptureFile(int titleId, int filterId, const char* extension, std::string* path) {
    dialogs.push_back(titleId);
    dialogs.push_back(filterId);
    extensionAsked = extension;
    *path = file;
    return !file.empty();
}

void CaptureTestHost::ShowCapturedFrame() {
    shownFrames.push_back(frame);
    // A negative stopAfter never ends the capture; with 3, the third shown frame does.
    if (stopAfter >= 0 && static_cast<int>(shownFrames.size()) >= stopAfter) EndCaptureFlag();
}

std::string UltraTrakDatagram(const std::vector<std::string>& records, int recordLength) {
    const int n = static_cast<int>(records.size());
    // The header states the total length, whose own digits count towards it, so lengths are tried
    // until one fits. One 28-character record with its line end makes 30 bytes, giving LEN 57 and
    // HDR 27.
    for (int length = 0; length < 2000; ++length) {
        std::string text = "UT 1 LEN " + std::to_string(length) + " HDR " + std::to_string(length - recordLength * n) +
                           " REC " + std::to_string(recordLength) + "\r\n";
        for (const auto& r : records) text += r + "\r\n";
        if (static_cast<int>(text.size()) == length) return text;
    }
    return "";
}
