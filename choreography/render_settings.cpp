/*
 * Turns the words of the RENDER section into the choreography's numbers and flag bits, and gives
 * the words for size presets and formats. Each setting is asked for with a default, and unusable
 * numbers are replaced or clamped so that later code gets a positive rate, step and size. Some
 * fields are built in steps, so the order of the assignments matters.
 */
#include "choreography/render_settings.h"

#include <algorithm>

#include "render/scan_loops.h"

namespace {

// The case must match: "on" is not "ON" and leaves a switch off.
bool Is(const std::string& text, const char* word) { return text == word; }

// The reader falls back on the second entry by its position, so LORES must stay there.
const SizePreset kPresets[] = {
    {"MINI", 1, 80, 60, 1.0f},     {"LORES", 2, 320, 240, 1.0f}, {"TARGA", 3, 512, 486, 1.266f},
    {"HIRES", 4, 640, 480, 1.0f},  {"D1", 5, 720, 486, 0.909f},  {"FILM", 6, 1440, 972, 0.909f},
};

}  // namespace

const SizePreset* FindSizePreset(int number) {
    for (const SizePreset& p : kPresets) {
        if (p.number == number) return &p;
    }
    return nullptr;
}

const char* SizePresetWord(int number) {
    // Numbers without an entry, such as 0 for a custom size or 10 for a selection, all give
    // "CUSTOM".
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

void ReadRenderSettings(const SettingsSource& s, const std::function<std::string(const std::string&)>& resolve,
                        Choreography* c) {
    c->outputFile = resolve(s("RENDER", "Filename", kDefaultRenderFile));
    const std::string mode = s("RENDER", "RenderMode", "WIREFRAME");
    c->renderMode = Is(mode, "RAYTRACE") ? 8 : (Is(mode, "ZBUFFER") ? 4 : 1);
    // A plain assignment that drops the old flags, so it has to come before the lines that add
    // bits.
    c->renderFlags = Is(s("RENDER", "ZBufferMode", "PHONG"), "FLAT") ? kRenderFlat : kRenderPhong;
    if (Is(s("RENDER", "Shadows", "OFF"), "ON")) c->renderFlags |= kRenderShadows;
    if (Is(s("RENDER", "Reflections", "OFF"), "ON")) c->renderFlags |= kRenderReflections;
    if (Is(s("RENDER", "ShowDecals", "ON"), "ON")) c->renderFlags |= kRenderDecals;
    if (Is(s("RENDER", "ShowFrameNumber", "OFF"), "ON")) c->renderFlags |= kRenderFrameNumber;
    if (Is(s("RENDER", "AlphaBuffer", "OFF"), "ON")) c->renderOptions |= 0x01;
    // Threads that ray trace a frame: 0 (missing or not a number above 0) means one a core.
    const short threads = ScanShort(s("RENDER", "Threads", "0"), 0);
    // 0 is kept as a mark that RenderThreads resolves when it is asked, not as a count.
    c->renderThreads = threads < 1 ? 0 : std::min<short>(threads, kMaxRenderThreads);
    const std::string ray = s("RENDER", "RayTraceAntiAliasMode", "NONE");
    const int rayLevel = Is(ray, "LOW") ? 1 : (Is(ray, "HIGH") ? 2 : 0);
    // The low four bits hold the ray trace level and the high four the Z-buffer level; each
    // assignment keeps the other half. Ray trace HIGH with Z-buffer LOW gives 0x12.
    c->antiAlias = static_cast<std::uint8_t>((c->antiAlias & 0xF0) | rayLevel);
    const std::string z = s("RENDER", "ZBufferAntiAliasMode", "NONE");
    const int zLevel = Is(z, "LOW") ? 1 : (Is(z, "BLUR") ? 2 : 0);
    c->antiAlias = static_cast<std::uint8_t>((c->antiAlias & 0x0F) | (zLevel << 4));

    const std::string preset = s("RENDER", "OutputSizePreset", "LORES");
    if (Is(preset, "CUSTOM")) {
        c->sizePreset = 0;
        const short w = ScanShort(s("RENDER", "OutputWidth", "0"), 0);
        const short h = ScanShort(s("RENDER", "OutputHeight", "0"), 0);
        const float aspect = ScanFloat(s("RENDER", "OutputAspectRatio", "0"), 0.0f);
        // Zero and negative sizes become 1, so a custom size without stored numbers is 1 by 1.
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
    // Replaces only the preset number and so must follow the size block: D1 with SELECTION gives
    // 10 but keeps 720 by 486.
    if (Is(s("RENDER", "OutputMode", "SPECIFIC"), "SELECTION")) c->sizePreset = 10;
    const short rate = ScanShort(s("RENDER", "FrameRate", "30"), 30);
    c->frameRate = rate < 1 ? 1 : rate;  // a rate of 0 or less would stall every frame loop
    const float step = ScanFloat(s("RENDER", "Step", "1"), 1.0f);
    // Written as "greater than 0" so that NaN, which fails the comparison, also becomes 1.
    c->frameStep = step > 0.0f ? step : 1.0f;  // a step of 0 or less would never advance

    const std::string format = s("RENDER", "RenderFormat", "AVI");
    // Stands when no word in the table matches.
    c->renderFormat = kFormatAvi;
    const struct {
        const char* word;
        std::int16_t format;
    } kFormats[] = {{"DXF", kFormatDxf}, {"TGA", kFormatTga}, {"QTM", kFormatQtm}, {"QT", kFormatQt},
                    {"PICT", kFormatPict}};
    for (const auto& f : kFormats) {
        if (IsAnyCase(format, f.word)) c->renderFormat = f.format;
    }
    const std::string stereo = s("RENDER", "StereoMode", "MONO");
    // Both eye bits are cleared first, so MONO or an unknown word leaves neither set.
    c->renderFlags &= ~(kRenderRightEye | kRenderLeftEye);
    if (Is(stereo, "RIGHTEYE")) c->renderFlags |= kRenderRightEye;
    if (Is(stereo, "LEFTEYE")) c->renderFlags |= kRenderLeftEye;
}
