// Small figures built in memory for the skeletal tests, and helpers to read keys.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "character/figure.h"
#include "skeletal/action.h"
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
