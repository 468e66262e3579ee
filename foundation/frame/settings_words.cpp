/*
 * Turns the texts of a settings source into flag words, numbers and directions, and a light
 * direction back into its word. The readers hand the source a default text with each key, so an
 * absent key passes through the same comparison or scan as a stored one. The flag words of
 * QUICKRENDER must match exactly, while the light word and the other sections ignore case. Nothing
 * is remembered between calls; the caller passes the result of ReadGlobalSettings on to
 * SubdivisionDetail.
 */
#include "foundation/frame/settings_words.h"

#include <strings.h>

#include <climits>
#include <cmath>
#include <cstdio>

bool IsAnyCase(const std::string& text, const char* word) { return strcasecmp(text.c_str(), word) == 0; }

// sscanf writes to `value` only when the text begins with a number, so "abc" leaves the fallback
// standing, while "12 rows" gives 12 because what follows the digits is ignored.
short ScanShort(const std::string& text, short fallback) {
    short value = fallback;
    std::sscanf(text.c_str(), "%hd", &value);
    return value;
}

float ScanFloat(const std::string& text, float fallback) {
    float value = fallback;
    std::sscanf(text.c_str(), "%g", &value);
    // A number too large for a float, or "nan", is no setting: the default stands.
    return std::isfinite(value) ? value : fallback;
}

namespace {

std::string Get(const SettingsSource& source, const char* section, const char* key, const char* def) {
    return source(section, key, def);
}

bool Is(const std::string& text, const char* word) { return text == word; }


// CENTER has no entry here; LightFromWord supplies its direction when the search finds nothing.
struct LightEntry {
    const char* word;
    Vec3 direction;
};
// The literal constants, not normalised.
const LightEntry kLights[] = {
    {"TOPLEFT", {-0.577f, 0.577f, 0.577f}},     {"TOP", {0.0f, 0.707f, 0.707f}},
    {"TOPRIGHT", {0.577f, 0.577f, 0.577f}},     {"LEFT", {-0.707f, 0.0f, 0.707f}},
    {"RIGHT", {0.707f, 0.0f, 0.707f}},          {"BOTTOMLEFT", {-0.577f, -0.577f, 0.577f}},
    {"BOTTOM", {0.0f, -0.707f, 0.707f}},        {"BOTTOMRIGHT", {0.577f, -0.577f, 0.577f}},
};

}  // namespace

std::uint32_t ReadQuickRenderFlags(const SettingsSource& s) {
    std::uint32_t flags = 0;
    // Exactly one of the two renderer bits is set: any word other than RAYTRACE, a misspelt one
    // included, means the z-buffer. The shading bits on the next line follow the same pattern,
    // with PHONG as the fallback.
    flags |= Is(Get(s, "QUICKRENDER", "RenderMode", "ZBUFFER"), "RAYTRACE") ? kQuickRayTrace : kQuickZBuffer;
    flags |= Is(Get(s, "QUICKRENDER", "ZBufferMode", "PHONG"), "FLAT") ? kQuickFlat : kQuickPhong;
    if (Is(Get(s, "QUICKRENDER", "Shadows", "OFF"), "ON")) flags |= kQuickShadows;
    if (Is(Get(s, "QUICKRENDER", "Reflections", "OFF"), "ON")) flags |= kQuickReflections;
    // One text can equal at most one of the three words, so at most one ray-trace bit is set; NONE
    // or an unknown word sets none.
    const std::string ray = Get(s, "QUICKRENDER", "RayTraceAntiAliasMode", "NONE");
    if (Is(ray, "LOW")) flags |= kQuickRayLow;
    if (Is(ray, "HIGH")) flags |= kQuickRayHigh;
    if (Is(ray, "REFINE")) flags |= kQuickRayRefine;
    const std::string z = Get(s, "QUICKRENDER", "ZBufferAntiAliasMode", "NONE");
    if (Is(z, "LOW")) flags |= kQuickZLow;
    if (Is(z, "BLUR")) flags |= kQuickZBlur;
    // Decals are on when the key is absent, but a stored word other than an exact ON turns them
    // off.
    if (Is(Get(s, "QUICKRENDER", "ShowDecals", "ON"), "ON")) flags |= kQuickDecals;
    if (Is(Get(s, "QUICKRENDER", "QuickLock", "OFF"), "ON")) flags |= kQuickLock;
    return flags;
}

Vec3 LightFromWord(const std::string& word) {
    for (const LightEntry& e : kLights) {
        if (IsAnyCase(word, e.word)) return e.direction;
    }
    // Reached by CENTER and by every unknown word: light straight along z.
    return {0.0f, 0.0f, 1.0f};
}

Vec3 ReadDefaultLight(const SettingsSource& s) {
    return LightFromWord(Get(s, "QUICKRENDER", "DefaultLightSource", "CENTER"));
}

// Only the signs count, not the lengths or z: (-0.577, 0.577, 0.577) gives column 0 and row 0,
// "TOPLEFT", and x 0.1 with y 0 already gives "RIGHT". Positive y is the top row. The result
// points to static text, so the caller must not free it.
const char* LightWord(const Vec3& d) {
    const int col = d.x < 0 ? 0 : (d.x > 0 ? 2 : 1);
    const int row = d.y > 0 ? 0 : (d.y < 0 ? 2 : 1);
    static const char* const kWords[3][3] = {
        {"TOPLEFT", "TOP", "TOPRIGHT"}, {"LEFT", "CENTER", "RIGHT"}, {"BOTTOMLEFT", "BOTTOM", "BOTTOMRIGHT"}};
    return kWords[row][col];
}

SculptureSettings ReadSculptureSettings(const SettingsSource& s) {
    SculptureSettings out;
    out.latheCrossSections = ScanShort(Get(s, "SCULPTURE", "LatheCrossSections", "8"), 8);
    if (IsAnyCase(Get(s, "SCULPTURE", "Grid", "OFF"), "ON")) out.flags |= 0x01;
    out.gridSpacing = ScanShort(Get(s, "SCULPTURE", "GridSpacing", "20"), 20);
    // Every grid rule divides by the spacing: a spacing of no width is none at all.
    if (out.gridSpacing < 1) out.gridSpacing = 20;
    if (IsAnyCase(Get(s, "SCULPTURE", "SnapMouse", "OFF"), "ON")) out.flags |= 0x02;
    if (IsAnyCase(Get(s, "SCULPTURE", "Undo", "ON"), "ON")) out.flags |= 0x04;
    return out;
}

// A bit that has a key needs both the word YES and the matching ability. Bits 0x40 and 0x10 have
// no key and follow the ability alone.
std::uint16_t ReadGraphicsAssistFlags(const SettingsSource& s, const GraphicsAssistAbility& a) {
    std::uint16_t flags = 0;
    auto yes = [&](const char* key) { return IsAnyCase(Get(s, "GRAPHICSASSIST", key, "NO"), "YES"); };
    if (yes("UseGAssist") && a.driverType != 0) flags |= 0x01;
    if (a.clipsChildren) flags |= 0x40;
    if (a.transform) flags |= 0x10;
    if (yes("Use3DLine") && a.lines3d) flags |= 0x02;
    if (yes("UseSpline") && a.splines) flags |= 0x04;
    if (yes("UsePatch") && a.patches) flags |= 0x08;
    // Bits 0x20 and 0x10 never stand together. With every word YES and every ability present,
    // flags arrive here as 0x5F and leave as 0x6F.
    if (yes("UsePolygon") && a.polygons) {
        flags = static_cast<std::uint16_t>((flags | 0x20) & ~0x10);
    } else {
        flags = static_cast<std::uint16_t>(flags & ~0x20);
        if (a.transform) flags |= 0x10;
    }
    return flags;
}

GlobalSettings ReadGlobalSettings(const SettingsSource& s) {
    GlobalSettings g;
    g.frameRate = ScanShort(Get(s, "GLOBAL", "FrameRate", "30"), 30);
    if (g.frameRate < 1) g.frameRate = 30;  // a rate below 1 cannot time anything
    g.perspectiveBirdsEye = IsAnyCase(Get(s, "GLOBAL", "PerspectiveBirdsEye", "OFF"), "ON");
    g.showMarkers = IsAnyCase(Get(s, "GLOBAL", "ShowMarkers", "ON"), "ON");
    g.errorLog = IsAnyCase(Get(s, "GLOBAL", "ErrorLog", "OFF"), "ON");
    // Negative multipliers are kept on purpose: SubdivisionDetail turns them into tolerances below
    // 1.
    g.multiplier = ScanShort(Get(s, "GLOBAL", "SubDivisionMultiplier", "0"), 0);
    g.subdivisions = ScanShort(Get(s, "GLOBAL", "SubDivisions", "4"), 4);
    g.variable = IsAnyCase(Get(s, "GLOBAL", "VariableSubDivision", "OFF"), "ON");
    return g;
}

void SubdivisionDetail(const GlobalSettings& g, float previousTolerance, std::int16_t* detail, float* tolerance) {
    *tolerance = previousTolerance;
    // The multiplier maps to a tolerance that is always above 0: 2 gives 3.0, 0 gives 1.0, and -3
    // gives 1 / 4 = 0.25. The sums are done in int, so the extremes of a 16-bit multiplier do not
    // overflow.
    if (g.variable) {
        *detail = -10;
        *tolerance = g.multiplier >= 0 ? static_cast<float>(g.multiplier + 1)
                                       : 1.0f / static_cast<float>(1 - g.multiplier);
        return;
    }
    // The detail is the power of two of the count: 4 is 2^2, 16 is 2^4, 64 is 2^6. A count not
    // listed, even 8, gives 0.
    switch (g.subdivisions) {
        case 4: *detail = 2; break;
        case 16: *detail = 4; break;
        case 64: *detail = 6; break;
        default: *detail = 0; break;
    }
}

