/*
 * Writes and reads the background picture settings of six views as lines of text. Writing goes
 * from the block to its entries, and an empty slot still gets a line because position alone tells
 * which view an entry belongs to. Reading takes lines from a callback, so the code never touches
 * the source itself, and hands each picture name to an optional resolver. Both readers build their
 * result in a local value and store it only after the last check has passed.
 */
#include "model/segment/rotoscope_block.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "foundation/util/stored_line.h"
#include "foundation/util/text_string.h"

bool HasAnyRotoscope(const ViewRotoscopes& rotoscopes) {
    for (const Rotoscope& r : rotoscopes)
        if (!r.picture.empty()) return true;
    return false;
}

bool WriteRotoscope(std::FILE* f, const Rotoscope& r) {
    if (r.picture.empty()) return std::fputs("norotoscope\n", f) >= 0;
    // Without a base directory the name is kept as it stands.
    String stored;
    if (!StoredPathForLine(String(r.picture.c_str()), &stored)) return false;
    const std::string name = stored.Text();
    return std::fprintf(f, "%s\n%d %d %g\n", name.c_str(), static_cast<int>(r.placement[0]),
                        static_cast<int>(r.placement[1]), r.scale) >= 0 &&
           std::fprintf(f, "%d %d %d %d %d %hd\n", static_cast<int>(r.frames[0]), static_cast<int>(r.frames[1]),
                        static_cast<int>(r.frames[2]), static_cast<int>(r.frames[3]),
                        static_cast<int>(r.frames[4]), r.mode) >= 0;
}

bool WriteRotoscopeBlock(std::FILE* f, const ViewRotoscopes* rotoscopes) {
    // One used slot is enough to write the full block: with only the third filled, five entries
    // are "norotoscope" and one takes three lines.
    if (!rotoscopes || !HasAnyRotoscope(*rotoscopes)) return std::fputs("NOROTOSCOPES\n", f) >= 0;
    if (std::fputs("ROTOSCOPES\n", f) < 0) return false;
    for (const Rotoscope& r : *rotoscopes)
        if (!WriteRotoscope(f, r)) return false;
    return true;
}

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// The line without leading and trailing blanks.
std::string Trimmed(const std::string& line) {
    // On a line of blanks only, begin reaches end, the second loop does not run and the result is
    // empty.
    std::size_t begin = 0, end = line.size();
    while (begin < end && IsBlank(line[begin])) ++begin;
    while (end > begin && IsBlank(line[end - 1])) --end;
    return line.substr(begin, end - begin);
}

// The whole line is the keyword, in any case: a picture whose name merely starts with it
// stays a picture.
bool IsKeyword(const std::string& line, const char* keyword) {
    return EqualNoCase(Trimmed(line).c_str(), keyword);
}

// count whole numbers from the start of text, each within [lo, hi]; *rest is what follows.
bool ScanBounded(const char* text, long* values, int count, long lo, long hi, const char** rest) {
    const char* p = text;
    for (int i = 0; i < count; ++i) {
        char* end = nullptr;
        // strtol sets errno on overflow but never clears it, so an old ERANGE would reject a good
        // number.
        errno = 0;
        const long v = std::strtol(p, &end, 10);
        // An unmoved end means no digits were found. The ERANGE test matters where long has 32
        // bits: an overflowing number is clamped to a limit that the range check would accept.
        if (end == p || errno == ERANGE || v < lo || v > hi) return false;
        values[i] = v;
        p = end;
    }
    *rest = p;
    return true;
}

constexpr long kInt32Min = std::numeric_limits<std::int32_t>::min();
constexpr long kInt32Max = std::numeric_limits<std::int32_t>::max();

}  // namespace

bool ReadRotoscope(const std::function<bool(std::string*)>& next, Rotoscope* out,
                   const std::function<bool(std::string*)>& resolve,
                   const std::function<bool(std::string*)>& nextPath) {
    std::string line;
    // Only this first line may come through nextPath; the number lines below always use next.
    if (!(nextPath ? nextPath(&line) : next(&line))) return false;
    if (IsKeyword(line, "norotoscope")) {
        *out = Rotoscope();
        return true;
    }
    Rotoscope r;
    // The picture is the line as written, less a stray "\r" from another system's line ends.
    r.picture = line;
    while (!r.picture.empty() && r.picture.back() == '\r') r.picture.pop_back();
    if (Trimmed(r.picture).empty()) return false;
    if (resolve && !resolve(&r.picture)) return false;
    // A picture refused or not found leaves the view without one; its lines are still read.
    const bool dropped = r.picture.empty();

    long placement[2];
    const char* rest = nullptr;
    // For "10 -20 1.5" the scan stores 10 and -20 and leaves rest at " 1.5", where strtof picks up
    // the scale.
    if (!next(&line) || !ScanBounded(line.c_str(), placement, 2, kInt32Min, kInt32Max, &rest)) return false;
    char* end = nullptr;
    r.scale = std::strtof(rest, &end);
    // strtof accepts "inf" and "nan" and returns infinity on overflow, so the finite check is
    // needed as well.
    if (end == rest || !std::isfinite(r.scale)) return false;

    long frames[5], mode;
    // The mode is scanned separately, from where the five frame numbers ended, because it must fit
    // 16 bits: 40000 passes as a frame number but fails as a mode.
    if (!next(&line) || !ScanBounded(line.c_str(), frames, 5, kInt32Min, kInt32Max, &rest) ||
        !ScanBounded(rest, &mode, 1, std::numeric_limits<std::int16_t>::min(),
                     std::numeric_limits<std::int16_t>::max(), &rest))
        return false;
    // The bounds were checked during the scan, so these narrowing casts keep every value.
    for (int i = 0; i < 2; ++i) r.placement[i] = static_cast<std::int32_t>(placement[i]);
    for (int i = 0; i < 5; ++i) r.frames[i] = static_cast<std::int32_t>(frames[i]);
    r.mode = static_cast<std::int16_t>(mode);
    *out = dropped ? Rotoscope() : std::move(r);
    return true;
}

bool ReadRotoscopeBlock(const std::function<bool(std::string*)>& next, ViewRotoscopes* out, bool* present,
                        const std::function<bool(std::string*)>& resolve,
                        const std::function<bool(std::string*)>& nextPath) {
    std::string line;
    if (!next(&line)) return false;
    if (IsKeyword(line, "NOROTOSCOPES")) {
        *present = false;
        return true;
    }
    if (!IsKeyword(line, "ROTOSCOPES")) return false;
    // Entries fill this local array, so a failure in the fourth leaves the caller's slots and
    // *present as they were.
    ViewRotoscopes slots;
    for (Rotoscope& r : slots)
        if (!ReadRotoscope(next, &r, resolve, nextPath)) return false;
    *out = std::move(slots);
    *present = true;
    return true;
}
