// Every window's state lines in a choreography file, and the view snapshots, read back to the
// lines they were written as: a scene saved twice is the same file. A reader limits a view's
// pan against its zoom; the numbers it keeps must come back exactly from what is written.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "character/character_view_state.h"
#include "choreography/direction_view_state.h"
#include "editors/muscle_view_state.h"
#include "foundation/math/float_text.h"
#include "foundation/math/view_limits.h"
#include "modelling/sculpt_view_state.h"
#include "skeletal/skeletal_view_state.h"
#include "testing/temp_dir.h"

namespace {

// The lines after a written kind line.
std::vector<std::string> AfterKind(const std::string& text) {
    std::vector<std::string> lines = SplitLines(text);
    if (!lines.empty()) lines.erase(lines.begin());
    return lines;
}

std::string Joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    return text;
}

// One window kind's state: its lines from a view's zoom, pans and aspect, and the lines the
// state they read as is written as ("" when they do not read).
struct Kind {
    const char* name;
    std::function<std::vector<std::string>()> lines;
    std::function<std::string(const std::vector<std::string>&)> readAndWrite;
};

const std::vector<std::string> kAngles = {"30 -15 45 0 100 0 29 0 31", "0.5", "1.5", "2.5", "3.5", "4.5",
                                          "5.5", "6.5", "7.5", "8.5"};

std::vector<std::string> Twelve(const std::string& first, const std::string& view) {
    std::vector<std::string> lines = {first, view};
    lines.insert(lines.end(), kAngles.begin(), kAngles.end());
    return lines;
}

// A view line: `before` the zoom, then zoom, pan x and pan y, `between`, the aspect, `after`.
std::string ViewLine(const char* before, float zoom, float panX, float panY, const char* between, float aspect,
                     const char* after) {
    char text[256];
    std::snprintf(text, sizeof text, "%s%.9g %.9g %.9g %s%.9g%s", before, zoom, panX, panY, between, aspect, after);
    return text;
}

std::vector<Kind> Kinds(float zoom, float panX, float panY, float aspect) {
    std::vector<Kind> kinds;
    kinds.push_back({"Character",
                     [=]() {
                         return Twelve("2 0 1 -1 -1 -4 -23 10 20 410 320",
                                       ViewLine("6 ", zoom, panX, panY, "-600 ", aspect, " -600"));
                     },
                     [](const std::vector<std::string>& lines) {
                         CharacterViewState s;
                         if (!ReadCharacterViewState(lines, &s)) return std::string();
                         return StreamText([&](std::FILE* f) { WriteCharacterViewState(f, s); });
                     }});
    kinds.push_back({"Skeletal",
                     [=]() {
                         return Twelve("2 1 0 1 -1 -1 -4 -23 10 20 410 320",
                                       ViewLine("12.5 6 ", zoom, panX, panY, "-600 ", aspect, " -600"));
                     },
                     [](const std::vector<std::string>& lines) {
                         SkeletalViewState s;
                         if (!ReadSkeletalViewState(lines, &s)) return std::string();
                         return StreamText([&](std::FILE* f) { WriteSkeletalViewState(f, s); });
                     }});
    kinds.push_back({"Sculpture",
                     [=]() {
                         return Twelve("2 1 0 1 -1 -1 -4 -23 10 20 410 320",
                                       ViewLine("5 ", zoom, panX, panY, "0 ", aspect, " 300"));
                     },
                     [](const std::vector<std::string>& lines) {
                         SculptViewState s;
                         bool read = false;
                         const std::string text = Joined(lines);
                         if (std::FILE* f = std::tmpfile()) {
                             std::fputs(text.c_str(), f);
                             std::rewind(f);
                             read = ReadSculptViewState(f, &s);
                             std::fclose(f);
                         }
                         if (!read) return std::string();
                         return StreamText([&](std::FILE* f) { WriteSculptViewState(f, s); });
                     }});
    for (int kind : {kMuscleStateKind, kSpineStateKind})
        kinds.push_back({kind == kMuscleStateKind ? "Muscle" : "Spine",
                         [=]() {
                             return Twelve("2 1 3 0 1 -1 -1 -4 -23 10 20 410 320",
                                           ViewLine("7.25 5 ", zoom, panX, panY, "0 ", aspect, " 300"));
                         },
                         [kind](const std::vector<std::string>& lines) {
                             MuscleViewState s;
                             if (!ReadMuscleViewState(lines, &s)) return std::string();
                             return StreamText([&](std::FILE* f) { WriteMuscleViewState(f, s, kind); });
                         }});
    kinds.push_back({"Direction",
                     [=]() {
                         return Twelve("0 3 -1 -1 -4 -23 10 20 610 420",
                                       ViewLine("12.5 6 ", zoom, panX, panY, "-600 ", aspect, " -600"));
                     },
                     [](const std::vector<std::string>& lines) {
                         DirectionViewState s;
                         if (!ReadDirectionViewState(lines, &s)) return std::string();
                         return StreamText([&](std::FILE* f) { WriteDirectionViewState(f, s); });
                     }});
    kinds.push_back({"Snapshot",
                     [=]() {
                         char view[256];
                         std::snprintf(view, sizeof view, "12.5 %.9g %.9g %.9g 0 %.9g -600", panX, panY, zoom, aspect);
                         return std::vector<std::string>{"arm.seg", "man.fig",      "walk.act",
                                                         "5 6 2 1 0", "0 1 -1 -1 -4 -23 10 20 410 320",
                                                         view,        "1 2 3 4 5 6 7 8 9", kAngles[0]};
                     },
                     [](const std::vector<std::string>& lines) {
                         SnapshotText r;
                         if (!ReadSnapshotRecord(lines, &r)) return std::string();
                         const std::string text =
                             StreamText([&](std::FILE* f) { WriteSnapshotBlock(f, {{"view", {r}}}); });
                         // The record's lines, after the count, the set's name and its count.
                         std::vector<std::string> all = SplitLines(text);
                         all.erase(all.begin(), all.begin() + 3);
                         return Joined(all);
                     }});
    return kinds;
}

// Read, written, read again and written again: the same lines. The kind line a window
// writes first is not read back.
void ExpectSecondSaveTheSame(const Kind& kind, const std::vector<std::string>& input, const std::string& what) {
    const std::string first = kind.readAndWrite(input);
    ASSERT_FALSE(first.empty()) << kind.name << " " << what;
    const bool kindLine = std::string(kind.name) != "Snapshot";
    EXPECT_EQ(kind.readAndWrite(kindLine ? AfterKind(first) : SplitLines(first)), first) << kind.name << " " << what;
}

TEST(ViewStateRoundTrip, TheFuzzedStatesSaveTheSameTwice) {
    // Found by the fuzz targets of the Character and Skeletal windows' states: the pan was
    // limited against a zoom written to six digits, and moved a unit on the second save.
    const std::vector<std::string> character = {"2 0 1-1 0-4 3 5 0 4 4", "6 2.888888 62.25 785899 0 10-0",
                                                "6 1 3 0 0 0 2 0 3", "05", "51", "2", "35", "4", "5", "6",
                                                "5", "8"};
    const std::vector<std::string> skeletal = {"0 1 0 1 1 -0 -8 -3 0 20 0 20",
                                               "25 7 .1084489762988931 3. 684489762988931 3. 6 1 03. 6 1 0",
                                               "30 0 30 0 0 0 30 0 3O", "1", "1", "1", "1", "5", "1", "1", "1",
                                               "1"};
    const std::vector<Kind> kinds = Kinds(1, 0, 0, 1);
    ExpectSecondSaveTheSame(kinds[0], character, "fuzzed");
    ExpectSecondSaveTheSame(kinds[1], skeletal, "fuzzed");
}

TEST(ViewStateRoundTrip, ViewsAtAndPastTheirLimitsSaveTheSameTwice) {
    std::mt19937 random(20261215);
    std::uniform_real_distribution<float> unit(0, 1);
    const float zooms[] = {kMinViewScale, kMaxViewScale, kMinViewScale * 0.5f, kMaxViewScale * 3};
    const float aspects[] = {kMinViewAspect, kMaxViewAspect, 1};
    for (int round = 0; round < 400; ++round) {
        // A zoom at a limit, past one, or anywhere between (spread over its decades).
        const float zoom = round % 5 < 4 ? (round % 2 ? std::pow(10.0f, unit(random) * 7 - 3) : zooms[round % 4])
                                         : std::pow(10.0f, unit(random) * 7 - 3);
        const float aspect = round % 3 == 0 ? aspects[round / 3 % 3] : std::pow(10.0f, unit(random) * 4 - 2);
        // The pans at the reach of that zoom (the reader's own limit), a little past it, far
        // past it, or anywhere inside.
        float limitedZoom = zoom, reachX = 1e30f, reachY = -1e30f, limitedAspect = aspect;
        KeepViewNumbersInRange(&limitedZoom, &reachX, &reachY, &limitedAspect);
        float panX = reachX, panY = reachY;
        switch (round % 4) {
            case 1: panX *= 1.0001f, panY *= 1.0001f; break;
            case 2: panX = 1e12f, panY = -1e12f; break;
            case 3: panX *= unit(random), panY *= unit(random); break;
            default: break;
        }
        char what[160];
        std::snprintf(what, sizeof what, "zoom %.9g pan %.9g %.9g aspect %.9g", zoom, panX, panY, aspect);
        for (const Kind& kind : Kinds(zoom, panX, panY, aspect)) ExpectSecondSaveTheSame(kind, kind.lines(), what);
    }
}

TEST(ViewStateRoundTrip, NumbersSixDigitsHoldAreWrittenAsBefore) {
    // A file written before keeps its look: what "%g" wrote exactly is written as it was.
    for (float v : {0.0f, 1.0f, -600.0f, 0.25f, 145188.0f, 12.25f, 1e-3f, 1e4f})
        EXPECT_EQ(ExactFloatText(v), StreamText([&](std::FILE* f) { std::fprintf(f, "%g", v); })) << v;
    // Others take the digits they need, and no more than a float's nine.
    for (float v : {2.888888f, 145187.6f, 0.1f * 3, 6.44589e6f + 1}) {
        const std::string text = ExactFloatText(v);
        float back = 0;
        EXPECT_EQ(std::sscanf(text.c_str(), "%f", &back), 1);
        EXPECT_EQ(back, v) << text;
        EXPECT_LE(text.size(), 15u) << text;
    }
}

}  // namespace
