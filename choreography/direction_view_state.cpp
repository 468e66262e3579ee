/*
 * Converts Direction window states and view snapshots to text lines and back. The order of the
 * lines, and of the numbers within a line, is the file format, so a writer and its reader must
 * change together. Both readers fill a local record and copy it out only at the end, so a failed
 * read leaves the caller's record untouched. They differ in strictness: a window state with an
 * unusable number is refused whole, while a snapshot record keeps a zoom or aspect of 0 or below
 * for the window to deal with.
 */
#include "choreography/direction_view_state.h"

#include <cmath>
#include <cstdarg>
#include <cstdint>

#include "foundation/math/float_text.h"
#include "foundation/math/number_checks.h"
#include "foundation/math/view_limits.h"
#include "foundation/util/code_page.h"
#include "foundation/util/stored_line.h"

namespace {

// The attribute lets the compiler check the arguments against the format. It needs a declaration
// of its own because GCC does not accept it in this place on a definition.
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* format, ...) {
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return text;
}

std::string PlacementLine(const std::int32_t* p) {
    return Format("%u %u %d %d %d %d %d %d %d %d", unsigned(p[0]), unsigned(p[1]), p[2], p[3], p[4], p[5], p[6], p[7],
                  p[8], p[9]);
}

bool ReadPlacement(const std::string& line, std::int32_t* p) {
    int v[10];
    // All ten numbers must be present. They go through v first, so p is not half filled when the
    // line is short.
    if (std::sscanf(line.c_str(), "%d %d %d %d %d %d %d %d %d %d", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6],
                    &v[7], &v[8], &v[9]) != 10)
        return false;
    for (int i = 0; i < 10; ++i) p[i] = v[i];
    return true;
}

}  // namespace

std::vector<std::string> DirectionViewStateLines(const DirectionViewState& s) {
    std::vector<std::string> lines;
    lines.push_back(PlacementLine(s.placement));
    // Eight values on one line: the frame, the view number as a whole number, then six floats. The
    // reader's sscanf expects this order and this count.
    lines.push_back(ExactFloatText(s.frame) + Format(" %d ", int(s.viewNumber)) +
                    ExactFloatsText({s.zoom, s.panX, s.panY, s.eyeDistance, s.aspect, s.perspective}));
    // The bird's-eye angles are stored last to first (2, 1, 0), unlike the two triples before
    // them. The reader puts them back by the same indices.
    lines.push_back(ExactFloatsText({s.userAngles[0], s.userAngles[1], s.userAngles[2], s.viewVector[0],
                                     s.viewVector[1], s.viewVector[2], s.birdsEyeAngles[2], s.birdsEyeAngles[1],
                                     s.birdsEyeAngles[0]}));
    // One line for each of the nine zooms, which with the three lines above makes the twelve that
    // the reader requires.
    for (float z : s.zooms) lines.push_back(ExactFloatText(z));
    return lines;
}

bool WriteDirectionViewState(std::FILE* file, const DirectionViewState& state, bool withKind) {
    // Each write depends on ok, so after the first failure nothing more is sent to the stream and
    // the result stays false.
    bool ok = !withKind || std::fprintf(file, "%d\n", kDirectionStateKind) > 0;
    for (const std::string& line : DirectionViewStateLines(state)) ok = ok && std::fprintf(file, "%s\n", line.c_str()) > 0;
    return ok;
}

bool ReadDirectionViewState(const std::vector<std::string>& lines, DirectionViewState* out) {
    // Lines beyond the twelfth are ignored, so a longer list is accepted.
    if (lines.size() < 12) return false;
    DirectionViewState s;
    if (!ReadPlacement(lines[0], s.placement)) return false;
    short view = 0;
    if (std::sscanf(lines[1].c_str(), "%f %hd %f %f %f %f %f %f", &s.frame, &view, &s.zoom, &s.panX, &s.panY,
                    &s.eyeDistance, &s.aspect, &s.perspective) != 8)
        return false;
    s.viewNumber = view;
    if (std::sscanf(lines[2].c_str(), "%f %f %f %f %f %f %f %f %f", &s.userAngles[0], &s.userAngles[1],
                    &s.userAngles[2], &s.viewVector[0], &s.viewVector[1], &s.viewVector[2], &s.birdsEyeAngles[2],
                    &s.birdsEyeAngles[1], &s.birdsEyeAngles[0]) != 9)
        return false;
    for (int i = 0; i < 9; ++i)
        if (std::sscanf(lines[3 + i].c_str(), "%f", &s.zooms[i]) != 1) return false;
    const float view6[] = {s.frame, s.zoom, s.panX, s.panY, s.eyeDistance, s.aspect, s.perspective};
    // A view drawn from a number that is no number, or with no zoom or height, would stay
    // blank for good.
    if (view < 0 || view > 8 || !AllFinite(view6, 7) || !AllFinite(s.userAngles, 3) ||
        !AllFinite(s.viewVector, 3) || !AllFinite(s.birdsEyeAngles, 3) || !AllFinite(s.zooms, 9) || !(s.zoom > 0) ||
        !(s.aspect > 0) || !ExtentFitsInt(s.placement[6], s.placement[8]) ||
        !ExtentFitsInt(s.placement[7], s.placement[9]))
        return false;
    // This test runs before the limiting below, so a zoom of 0 or less refuses the whole state and
    // is never adjusted. NaN and infinity were already refused above.
    for (float z : s.zooms)
        if (!(z > 0)) return false;
    // The scene's frame is never before its first.
    if (s.frame < 1.0f) s.frame = 1.0f;
    // Numbers past what a view draws exactly (a zoom of 1e10, a pan of 1e12) open at the
    // nearest the view can show.
    KeepViewNumbersInRange(&s.zoom, &s.panX, &s.panY, &s.aspect);
    LimitViewScales(s.zooms, 9);
    *out = s;
    return true;
}

bool WriteSnapshotBlock(std::FILE* f, const std::vector<SnapshotSet>& snapshots) {
    // The count line is written for an empty list too, as "0", so a reader can tell where the
    // block ends.
    bool ok = std::fprintf(f, "%d\n", int(snapshots.size())) > 0;
    for (const SnapshotSet& set : snapshots) {
        // The snapshot's name is read back a line long; the file names of its records are
        // read whole (the reader's NextPath).
        ok = ok && std::fprintf(f, "%s\n%d\n", NameForLine(set.name).c_str(), int(set.records.size())) > 0;
        // A record takes eight lines: three names, five whole numbers, the placement, the frame
        // with six view floats, nine zooms, and nine angle and vector values.
        for (const SnapshotText& r : set.records) {
            ok = ok && std::fprintf(f, "%s\n%s\n%s\n", FileNameOf(r.segmentName).c_str(),
                                    FileNameOf(r.figureName).c_str(), FileNameOf(r.actionName).c_str()) > 0;
            ok = ok && std::fprintf(f, "%d %d %d %d %d\n", r.kind, r.viewNumber, r.figureIndex, r.segmentIndex,
                                    r.actionIndex) > 0;
            ok = ok && std::fprintf(f, "%s\n", PlacementLine(r.placement).c_str()) > 0;
            const float* v = r.viewFloats;
            ok = ok && std::fprintf(f, "%s\n", ExactFloatsText({r.frame, v[0], v[1], v[2], v[3], v[4], v[5]}).c_str()) > 0;
            // Each zoom is followed by a space and no line end. The newline that closes this line
            // is the one at the start of the next format.
            for (float z : r.zooms) ok = ok && std::fprintf(f, "%s ", ExactFloatText(z).c_str()) > 0;
            ok = ok && std::fprintf(f, "\n%s\n",
                                    ExactFloatsText({r.userAngles[0], r.userAngles[1], r.userAngles[2],
                                                     r.viewVector[0], r.viewVector[1], r.viewVector[2],
                                                     r.birdsEyeAngles[2], r.birdsEyeAngles[1], r.birdsEyeAngles[0]})
                                        .c_str()) > 0;
        }
    }
    return ok;
}

bool ReadSnapshotRecord(const std::vector<std::string>& lines, SnapshotText* out) {
    if (lines.size() < 8) return false;
    SnapshotText r;
    r.segmentName = FileNameOf(lines[0]);
    r.figureName = FileNameOf(lines[1]);
    r.actionName = FileNameOf(lines[2]);
    // The %hd conversions need shorts to write into; the values are widened to the record's ints
    // afterwards.
    short k[5];
    if (std::sscanf(lines[3].c_str(), "%hd %hd %hd %hd %hd", &k[0], &k[1], &k[2], &k[3], &k[4]) != 5) return false;
    r.kind = k[0];
    r.viewNumber = k[1];
    r.figureIndex = k[2];
    r.segmentIndex = k[3];
    r.actionIndex = k[4];
    if (!ReadPlacement(lines[4], r.placement)) return false;
    float* v = r.viewFloats;
    if (std::sscanf(lines[5].c_str(), "%f %f %f %f %f %f %f", &r.frame, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5]) != 7)
        return false;
    float* z = r.zooms;
    // sscanf stops after nine conversions and cannot return more, so further numbers on this line
    // are ignored.
    if (std::sscanf(lines[6].c_str(), "%f %f %f %f %f %f %f %f %f", &z[0], &z[1], &z[2], &z[3], &z[4], &z[5], &z[6],
                    &z[7], &z[8]) < 9)
        return false;
    if (std::sscanf(lines[7].c_str(), "%f %f %f %f %f %f %f %f %f", &r.userAngles[0], &r.userAngles[1],
                    &r.userAngles[2], &r.viewVector[0], &r.viewVector[1], &r.viewVector[2], &r.birdsEyeAngles[2],
                    &r.birdsEyeAngles[1], &r.birdsEyeAngles[0]) != 9)
        return false;
    // The view's zoom, pan and aspect, and the view points' zooms, within the view's range;
    // a zoom or aspect of 0 or below stays, for the window to pass over as none kept.
    float zoom = v[2] > 0 ? v[2] : 1.0f, aspect = v[4] > 0 ? v[4] : 1.0f;
    // The pans are limited in place, but zoom and aspect are passed as copies in which 1 stands
    // for a value not above 0. A stored zoom of -1 therefore has its pans limited as at zoom 1 and
    // is itself still -1 afterwards.
    KeepViewNumbersInRange(&zoom, &v[0], &v[1], &aspect);
    // NaN fails the comparison with 0, so its copy was 1; the isnan test makes that copy, once
    // limited, replace it.
    if (v[2] > 0 || std::isnan(v[2])) v[2] = zoom;
    if (v[4] > 0 || std::isnan(v[4])) v[4] = aspect;
    // Zooms of 0 or below are skipped here as well.
    for (float& z : r.zooms)
        if (z > 0 || std::isnan(z)) z = LimitViewScale(z);
    *out = r;
    return true;
}
