// Fuzz target of motion capture on the tests' figure, as the Skeletal window's Capture
// Sequence runs it: the input is its capture map (KX_FUZZ_ROLE "ca2", with a Polhemus
// file, or "ca3", with an Acti file), its capture file ("dat" or "akt", with a map that
// uses every kind of line) or what the UltraTrak server sends ("udp": datagrams split at
// form feeds, each also read by the datagram parser directly). The keys must stay usable
// numbers; the figure is posed and the action saved again.
#include <cmath>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "character/figure.h"
#include "model/channel/channel_set.h"
#include "model/segment/segment.h"
#include "skeletal/action.h"
#include "skeletal/action_file.h"
#include "skeletal/capture.h"
#include "skeletal/capture_map.h"
#include "skeletal/capture_sources.h"
#include "testing/fuzz/fuzz_figures.h"
#include "testing/fuzz/fuzz_harness.h"

namespace {

const std::string kRole = KX_FUZZ_ROLE;

class FuzzHost : public CaptureHost {
public:
    std::string file;
    float frame = 3;
    int shown = 0;
    float CurrentFrame() override { return frame; }
    void SetCurrentFrame(float f) override { frame = f; }
    bool ChooseCaptureFile(int, int, const char*, std::string* path) override {
        *path = file;
        return true;
    }
    void ShowCapturedFrame() override {
        // A key in the window ends a live capture.
        if (++shown >= 64) EndCaptureFlag();
    }
    void Redraw() override {}
};

// The server's datagrams, one after the other, then silence.
class FuzzLink : public CaptureTransport {
public:
    std::deque<std::string> datagrams;
    bool Open(int, const std::string&, int) override { return true; }
    int Send(const char* text) override { return static_cast<int>(std::strlen(text)); }
    int Receive(char* buffer, int size, int) override {
        if (datagrams.empty()) return -1;
        const std::string d = datagrams.front();
        datagrams.pop_front();
        if (static_cast<int>(d.size()) > size) return -1;
        d.copy(buffer, d.size());
        return static_cast<int>(d.size());
    }
    void Close() override {}
};

double g_clock = 0;
double SteppingClock() {
    return g_clock += 40;
}

std::vector<std::string> Datagrams(const std::uint8_t* data, std::size_t size) {
    std::vector<std::string> parts(1);
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == '\f')
            parts.emplace_back();
        else
            parts.back() += static_cast<char>(data[i]);
    }
    return parts;
}

void ExpectUsableKeys(Segment* first) {
    for (Segment* s = first; s; s = s->nextSibling) {
        if (const ChannelSet* set = SkeletalChannelsOf(s)) {
            for (int c = 0; c < set->count; ++c) {
                const ControlPoint* k = set->channels[c].first;
                for (int n = 0; k && n < 100000;
                     ++n, k = k->next == set->channels[c].first ? nullptr : k->next) {
                    fuzz::Expect(std::isfinite(k->vectors[1]), "captured keys are numbers");
                    fuzz::Expect(k->vectors[0] >= 0 && k->vectors[0] <= kLastFrame,
                                 "captured keys lie on frames");
                }
            }
        }
        ExpectUsableKeys(PosedChildren(s));
    }
}

void Body(const std::uint8_t* data, std::size_t size) {
    // The map and capture files the targets of the others take as they are.
    static const bool prepared = [] {
        for (const char* name : {"hero.ca2", "hero.ca3", "hero.dat", "hero.akt"})
            fuzz::CopyFile(fuzz::Fixture(std::string("skeletal/fuzz/seeds/") + name), fuzz::InFolder(name));
        return true;
    }();
    (void)prepared;
    Figure* figure = fuzz::OpenFigure(fuzz::FixtureFigurePath());
    if (!figure) return;
    const bool acti = kRole == "ca3" || kRole == "akt";
    const std::string map = fuzz::InFolder(acti ? "Hero/Hero.ca3" : "Hero/Hero.ca2");
    if (kRole == "ca2" || kRole == "ca3")
        fuzz::WriteInput(data, size, acti ? "Hero/Hero.ca3" : "Hero/Hero.ca2");
    else
        fuzz::CopyFile(fuzz::InFolder(acti ? "hero.ca3" : "hero.ca2"), map);
    FuzzHost host;
    if (kRole == "dat" || kRole == "akt")
        host.file = fuzz::WriteInput(data, size, "capture." + kRole);
    else
        host.file = fuzz::InFolder(acti ? "hero.akt" : "hero.dat");
    FuzzLink link;
    Action action;
    action.path = fuzz::InFolder("Hero/Action/capture.act").c_str();
    CaptureSession session;
    session.figure = figure;
    session.action = &action;
    session.host = &host;
    session.transport = &link;
    session.clockMilliseconds = SteppingClock;
    session.settings.driver = kRole == "udp" ? "UltraTrak" : acti ? "ActiFile" : "PolhemusFile";
    session.settings.displayModel = false;
    session.settings.reduce = 2;
    if (kRole == "udp") {
        TrackerSensors tracker;
        for (const std::string& d : Datagrams(data, size)) {
            std::vector<char> text(d.begin(), d.end());
            text.push_back(0);
            const int parsed = ParseUltraTrakDatagram(text.data(), &tracker.input);
            fuzz::Expect(parsed == 1 || parsed == 2, "a datagram is a sample or none");
            link.datagrams.push_back(d);
        }
    }
    CaptureSequenceCommand(&session);
    fuzz::Expect(!IsCapturing(), "the capture is over");
    ExpectUsableKeys(figure->rootSegment);
    fuzz::PoseFigure(figure, &action);
    WriteActionFile(String(fuzz::InFolder("Hero/Action/captured").c_str()), figure->rootSegment, &action);
    fuzz::CloseFigure(figure);
}

}  // namespace

KX_FUZZ_TARGET(Body)
