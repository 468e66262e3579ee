/*
 * Turns settings text into flag words, numbers and structures, and some of those values back into
 * words. The readers fetch text through a SettingsSource and pass the default along, so they work
 * the same on the real file and on a test's table. Mode and switch words in QUICKRENDER and RENDER
 * must match in exact case, while light names, output formats and the SCULPTURE, GRAPHICSASSIST
 * and GLOBAL words match in any case. Numbers pass through two scanners with fallbacks, and the
 * readers then mend values that would stall a loop or divide by zero.
 */
#include "foundation/app/settings_words.h"

#include <strings.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>

#include "render/scan_loops.h"

namespace {

std::string Get(const SettingsSource& source, const char* section, const char* key, const char* def) {
    return source(section, key, def);
}

// Exact match: "raytrace" is not "RAYTRACE" here, and the caller then takes its other choice.
bool Is(const std::string& text, const char* word) { return text == word; }
bool IsAnyCase(const std::string& text, const char* word) { return strcasecmp(text.c_str(), word) == 0; }

// sscanf leaves the value untouched when the text does not start with a number, so "many" gives
// the fallback while "12 units" gives 12. Zero and negative numbers pass through; callers must
// limit them.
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

// The columns are word, stored number, width, height and pixel aspect. Order matters:
// ReadRenderSettings takes entry 1, LORES, as its fallback by index.
const SizePreset kPresets[] = {
    {"MINI", 1, 80, 60, 1.0f},     {"LORES", 2, 320, 240, 1.0f}, {"TARGA", 3, 512, 486, 1.266f},
    {"HIRES", 4, 640, 480, 1.0f},  {"D1", 5, 720, 486, 0.909f},  {"FILM", 6, 1440, 972, 0.909f},
};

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

// Each two-way mode sets exactly one of its two bits, with any unrecognised word taking the
// default side. The anti-alias words set at most one bit per renderer; NONE or an unknown word
// sets none.
std::uint32_t ReadQuickRenderFlags(const SettingsSource& s) {
    std::uint32_t flags = 0;
    flags |= Is(Get(s, "QUICKRENDER", "RenderMode", "ZBUFFER"), "RAYTRACE") ? kQuickRayTrace : kQuickZBuffer;
    flags |= Is(Get(s, "QUICKRENDER", "ZBufferMode", "PHONG"), "FLAT") ? kQuickFlat : kQuickPhong;
    if (Is(Get(s, "QUICKRENDER", "Shadows", "OFF"), "ON")) flags |= kQuickShadows;
    if (Is(Get(s, "QUICKRENDER", "Reflections", "OFF"), "ON")) flags |= kQuickReflections;
    const std::string ray = Get(s, "QUICKRENDER", "RayTraceAntiAliasMode", "NONE");
    if (Is(ray, "LOW")) flags |= kQuickRayLow;
    if (Is(ray, "HIGH")) flags |= kQuickRayHigh;
    if (Is(ray, "REFINE")) flags |= kQuickRayRefine;
    const std::string z = Get(s, "QUICKRENDER", "ZBufferAntiAliasMode", "NONE");
    if (Is(z, "LOW")) flags |= kQuickZLow;
    if (Is(z, "BLUR")) flags |= kQuickZBlur;
    if (Is(Get(s, "QUICKRENDER", "ShowDecals", "ON"), "ON")) flags |= kQuickDecals;
    if (Is(Get(s, "QUICKRENDER", "QuickLock", "OFF"), "ON")) flags |= kQuickLock;
    return flags;
}

// CENTER has no table entry: it reaches the final return like any unknown word, so both give a
// light straight along z.
Vec3 LightFromWord(const std::string& word) {
    for (const LightEntry& e : kLights) {
        if (IsAnyCase(word, e.word)) return e.direction;
    }
    return {0.0f, 0.0f, 1.0f};
}

Vec3 ReadDefaultLight(const SettingsSource& s) {
    return LightFromWord(Get(s, "QUICKRENDER", "DefaultLightSource", "CENTER"));
}

// Only the signs of x and y choose the word, and z is ignored. For example (-0.707, 0, 0.707)
// gives column 0 and row 1, "LEFT". A direction that is not in the table is therefore named by its
// nearest sign pattern, and reading the word back gives the table's direction instead.
const char* LightWord(const Vec3& d) {
    const int col = d.x < 0 ? 0 : (d.x > 0 ? 2 : 1);
    const int row = d.y > 0 ? 0 : (d.y < 0 ? 2 : 1);
    static const char* const kWords[3][3] = {
        {"TOPLEFT", "TOP", "TOPRIGHT"}, {"LEFT", "CENTER", "RIGHT"}, {"BOTTOMLEFT", "BOTTOM", "BOTTOMRIGHT"}};
    return kWords[row][col];
}

// Returns a pointer into the constant table, valid for the whole run, or null for a number without
// a preset, such as 0 for a custom size.
const SizePreset* FindSizePreset(int number) {
    for (const SizePreset& p : kPresets) {
        if (p.number == number) return &p;
    }
    return nullptr;
}

const char* SizePresetWord(int number) {
    const SizePreset* p = FindSizePreset(number);
    return p ? p->word : "CUSTOM";
}

const char* RenderFormatWord(int format) {
    switch (format) {
        case kFormatTga: return "TGA";
        case kFormatDxf: return "DXF";
        case kFormatQtm: return "QTM";
        case kFormatQt: return "QT";
        case kFormatPict: return "PICT";
        default: return "AVI";  // AVI, and the MOT sequence
    }
}

// Overwrites the render fields of an existing choreography, which must not be null. The resolver
// is passed in so that path lookup stays out of the parsing.
void ReadRenderSettings(const SettingsSource& s, const std::function<std::string(const std::string&)>& resolve,
                        Choreography* c) {
    c->outputFile = resolve(Get(s, "RENDER", "Filename", "Anim:preview.avi"));
    const std::string mode = Get(s, "RENDER", "RenderMode", "WIREFRAME");
    c->renderMode = Is(mode, "RAYTRACE") ? 8 : (Is(mode, "ZBUFFER") ? 4 : 1);
    // This assignment discards the earlier flags, so it must come before the lines that OR further
    // bits in.
    c->renderFlags = Is(Get(s, "RENDER", "ZBufferMode", "PHONG"), "FLAT") ? kRenderFlat : kRenderPhong;
    if (Is(Get(s, "RENDER", "Shadows", "OFF"), "ON")) c->renderFlags |= kRenderShadows;
    if (Is(Get(s, "RENDER", "Reflections", "OFF"), "ON")) c->renderFlags |= kRenderReflections;
    if (Is(Get(s, "RENDER", "ShowDecals", "ON"), "ON")) c->renderFlags |= kRenderDecals;
    if (Is(Get(s, "RENDER", "ShowFrameNumber", "OFF"), "ON")) c->renderFlags |= kRenderFrameNumber;
    if (Is(Get(s, "RENDER", "AlphaBuffer", "OFF"), "ON")) c->renderOptions |= 0x01;
    // Threads that ray trace a frame: 0 (missing or not a number above 0) means one a core.
    const short threads = ScanShort(Get(s, "RENDER", "Threads", "0"), 0);
    c->renderThreads = threads < 1 ? 0 : std::min<short>(threads, kMaxRenderThreads);
    const std::string ray = Get(s, "RENDER", "RayTraceAntiAliasMode", "NONE");
    const int rayLevel = Is(ray, "LOW") ? 1 : (Is(ray, "HIGH") ? 2 : 0);
    // Both anti-alias levels share one byte: ray tracing in the low four bits, the z-buffer in the
    // high four. Each step masks out only its own half, so HIGH with BLUR ends as 0x22.
    c->antiAlias = static_cast<std::uint8_t>((c->antiAlias & 0xF0) | rayLevel);
    const std::string z = Get(s, "RENDER", "ZBufferAntiAliasMode", "NONE");
    const int zLevel = Is(z, "LOW") ? 1 : (Is(z, "BLUR") ? 2 : 0);
    c->antiAlias = static_cast<std::uint8_t>((c->antiAlias & 0x0F) | (zLevel << 4));

    const std::string preset = Get(s, "RENDER", "OutputSizePreset", "LORES");
    // Width, height and aspect keys are consulted only for CUSTOM; a named preset supplies all
    // three itself. Values too small to use become 1 pixel or an aspect of 0.001, which keeps the
    // size and the ratio above zero.
    if (Is(preset, "CUSTOM")) {
        c->sizePreset = 0;
        const short w = ScanShort(Get(s, "RENDER", "OutputWidth", "0"), 0);
        const short h = ScanShort(Get(s, "RENDER", "OutputHeight", "0"), 0);
        const float aspect = ScanFloat(Get(s, "RENDER", "OutputAspectRatio", "0"), 0.0f);
        c->outputWidth = w < 2 ? 1 : w;
        c->outputHeight = h < 2 ? 1 : h;
        c->pixelAspect = aspect < 0.001f ? 0.001f : aspect;
    } else {
        const SizePreset* p = &kPresets[1];  // LORES, also for an unknown word
        for (const SizePreset& candidate : kPresets) {
            if (Is(preset, candidate.word)) p = &candidate;
        }
        c->sizePreset = p->number;
        c->outputWidth = p->width;
        c->outputHeight = p->height;
        c->pixelAspect = p->aspect;
    }
    // Must follow the preset choice, because it replaces only the stored number. With HIRES the
    // size stays 640 by 480 while the preset becomes 10.
    if (Is(Get(s, "RENDER", "OutputMode", "SPECIFIC"), "SELECTION")) c->sizePreset = 10;
    const short rate = ScanShort(Get(s, "RENDER", "FrameRate", "30"), 30);
    c->frameRate = rate < 1 ? 1 : rate;  // a rate of 0 or less would stall every frame loop
    const float step = ScanFloat(Get(s, "RENDER", "Step", "1"), 1.0f);
    c->frameStep = step > 0.0f ? step : 1.0f;  // a step of 0 or less would never advance

    const std::string format = Get(s, "RENDER", "RenderFormat", "AVI");
    c->renderFormat = kFormatAvi;
    const struct {
        const char* word;
        std::int16_t format;
    } kFormats[] = {{"DXF", kFormatDxf}, {"TGA", kFormatTga}, {"QTM", kFormatQtm}, {"QT", kFormatQt},
                    {"PICT", kFormatPict}};
    // The words are distinct, so at most one matches; anything else, including "MOT", keeps the
    // AVI set above.
    for (const auto& f : kFormats) {
        if (IsAnyCase(format, f.word)) c->renderFormat = f.format;
    }
    const std::string stereo = Get(s, "RENDER", "StereoMode", "MONO");
    // At most one eye bit can be set, since one text cannot equal both words; MONO leaves both
    // clear.
    c->renderFlags &= ~(kRenderRightEye | kRenderLeftEye);
    if (Is(stereo, "RIGHTEYE")) c->renderFlags |= kRenderRightEye;
    if (Is(stereo, "LEFTEYE")) c->renderFlags |= kRenderLeftEye;
}

// Builds on the structure's own initial flags and ORs in grid (0x01), snap (0x02) and undo (0x04).
// Undo defaults to ON, so a file without the section gives 0x04.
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

// Combines what the user asks for with what the driver can do. Child clipping (0x40) and transform
// (0x10) follow the ability alone, whereas the other bits also need their key set to YES.
std::uint16_t ReadGraphicsAssistFlags(const SettingsSource& s, const GraphicsAssistAbility& a) {
    std::uint16_t flags = 0;
    auto yes = [&](const char* key) { return IsAnyCase(Get(s, "GRAPHICSASSIST", key, "NO"), "YES"); };
    if (yes("UseGAssist") && a.driverType != 0) flags |= 0x01;
    if (a.clipsChildren) flags |= 0x40;
    if (a.transform) flags |= 0x10;
    if (yes("Use3DLine") && a.lines3d) flags |= 0x02;
    if (yes("UseSpline") && a.splines) flags |= 0x04;
    if (yes("UsePatch") && a.patches) flags |= 0x08;
    // Polygons (0x20) and transform (0x10) exclude each other. With every ability and every key at
    // YES the flags are 0x5F before this test and 0x6F after it.
    if (yes("UsePolygon") && a.polygons) {
        flags = static_cast<std::uint16_t>((flags | 0x20) & ~0x10);
    } else {
        flags = static_cast<std::uint16_t>(flags & ~0x20);
        if (a.transform) flags |= 0x10;
    }
    return flags;
}

// Unlike the RENDER rate, which is raised to 1, a global frame rate below 1 goes back to 30. The
// subdivision numbers are not limited here; SubdivisionDetail copes with unlisted counts.
GlobalSettings ReadGlobalSettings(const SettingsSource& s) {
    GlobalSettings g;
    g.frameRate = ScanShort(Get(s, "GLOBAL", "FrameRate", "30"), 30);
    if (g.frameRate < 1) g.frameRate = 30;  // a rate below 1 cannot time anything
    g.perspectiveBirdsEye = IsAnyCase(Get(s, "GLOBAL", "PerspectiveBirdsEye", "OFF"), "ON");
    g.showMarkers = IsAnyCase(Get(s, "GLOBAL", "ShowMarkers", "ON"), "ON");
    g.errorLog = IsAnyCase(Get(s, "GLOBAL", "ErrorLog", "OFF"), "ON");
    g.multiplier = ScanShort(Get(s, "GLOBAL", "SubDivisionMultiplier", "0"), 0);
    g.subdivisions = ScanShort(Get(s, "GLOBAL", "SubDivisions", "4"), 4);
    g.variable = IsAnyCase(Get(s, "GLOBAL", "VariableSubDivision", "OFF"), "ON");
    return g;
}

// Both outputs are written on every path, so neither pointer may be null. With fixed subdivisions
// the caller's previous tolerance is handed back unchanged.
void SubdivisionDetail(const GlobalSettings& g, float previousTolerance, std::int16_t* detail, float* tolerance) {
    *tolerance = previousTolerance;
    // Variable subdivision is marked by a detail of -10, and the multiplier sets the tolerance on
    // either side of 1: 2 gives 3.0, 0 gives 1.0 and -3 gives 1 / 4 = 0.25. The divisor is at
    // least 2, so it cannot be zero.
    if (g.variable) {
        *detail = -10;
        *tolerance = g.multiplier >= 0 ? static_cast<float>(g.multiplier + 1)
                                       : 1.0f / static_cast<float>(1 - g.multiplier);
        return;
    }
    // The detail is the power of two behind the count: 16 is 2 to the 4th, so 4. Other counts,
    // even powers of two such as 8, give 0.
    switch (g.subdivisions) {
        case 4: *detail = 2; break;
        case 16: *detail = 4; break;
        case 64: *detail = 6; break;
        default: *detail = 0; break;
    }
}

// Any negative input collapses to -1 instead of being scaled.
long long KilobytesToBytes(long long kilobytes) {
    if (kilobytes < 0) return -1;
    // The limit is tested by division before multiplying, because signed overflow is undefined;
    // larger amounts are held at LLONG_MAX.
    if (kilobytes > LLONG_MAX / 1024) return LLONG_MAX;
    return kilobytes * 1024;
}
