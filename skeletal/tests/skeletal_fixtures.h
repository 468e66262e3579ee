// Small figures built in memory for the skeletal tests, and helpers to read keys.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "character/figure.h"
#include "skeletal/action.h"
#include "skeletal/capture.h"
#include "testing/temp_dir.h"

// A figure "Hero" of four segments in a temporary folder:
//   hip (root) -> thigh (straight below) -> shin (straight below); hip -> arm (sideways).
// Bones are 10 units long, pointing along -Y.
struct HeroFigure {
    explicit HeroFigure(const TempDir& dir);
    ~HeroFigure();
    HeroFigure(const HeroFigure&) = delete;
    HeroFigure& operator=(const HeroFigure&) = delete;

    Figure* figure = nullptr;
    Segment* hip = nullptr;
    Segment* thigh = nullptr;
    Segment* shin = nullptr;
    Segment* arm = nullptr;
    Action action;
};

// Makes a segment named path with a bone of the given length along -Y.
Segment* MakeBone(const std::string& path, Vec3 offset, float length);

// (frame, value) of every key of channel c of the segment's skeletal set.
std::vector<std::pair<float, float>> KeysOf(const Segment* segment, int c);

// Replaces the first occurrence of from by to.
std::string Replaced(std::string text, const std::string& from, const std::string& to);

// The Skeletal window as a capture sees it: its frame, the file the user picks and the
// frames shown; it can end the capture after a number of shown frames, as a key would.
class CaptureTestHost : public CaptureHost {
public:
    float frame = 1.0f;
    std::string file;  // "" cancels the dialog
    std::vector<int> dialogs;  // title and filter ids of each dialog
    std::string extensionAsked;
    std::vector<float> shownFrames;
    int stopAfter = -1;
    int redraws = 0;

    float CurrentFrame() override { return frame; }
    void SetCurrentFrame(float f) override { frame = f; }
    bool ChooseCaptureFile(int titleId, int filterId, const char* extension, std::string* path) override;
    void ShowCapturedFrame() override;
    void Redraw() override { ++redraws; }
};

// A datagram of the capture server: its header "UT 1 LEN <total> HDR <header> REC
// <record>" declares its length right, and its records are recordLength bytes long.
std::string UltraTrakDatagram(const std::vector<std::string>& records, int recordLength = 30);
