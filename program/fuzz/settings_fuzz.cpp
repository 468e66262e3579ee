// Fuzz target of the settings file "KX3D.ini": the input is read as the program reads the
// file, its sections and keys found as the program finds them, and every settings word
// is read as the program reads it at start. What the program then takes from the words
// must be usable (a frame rate, step, size and pixel aspect the render loops can run on),
// and the words are written back.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "choreography/direction_settings.h"
#include "editors/channel/channel_prefs.h"
#include "choreography/choreography.h"
#include "choreography/render_settings.h"
#include "foundation/frame/settings_words.h"
#include "foundation/frame/text_font.h"
#include "foundation/util/memory_pool.h"
#include "foundation/util/profile_text.h"
#include "foundation/util/stored_path.h"
#include "skeletal/capture.h"
#include "testing/fuzz/fuzz_harness.h"

namespace {

void Body(const std::uint8_t* data, std::size_t size) {
    // The file read as the program reads KX3D.ini, and its keys found as the program finds them.
    std::string text;
    if (!ReadProfileFile(fuzz::WriteInput(data, size, "KX3D.ini"), &text)) return;
    const SettingsSource source = [&text](const std::string& section, const std::string& key,
                                          const std::string& def) {
        std::string value;
        return ProfileValue(text, section, key, &value) ? value : def;
    };
    float kilobytes = -1.0f;
    std::sscanf(source("MEMORY", "MaxMemory", "-1").c_str(), "%f", &kilobytes);
    fuzz::Expect(MemoryLimitFromKilobytes(kilobytes) >= 0, "the memory limit is not negative");

    (void)ReadQuickRenderFlags(source);
    const Vec3 light = ReadDefaultLight(source);
    Choreography c;
    ReadRenderSettings(
        source,
        [](const std::string& stored) {
            String path(stored.c_str());
            ResolveStoredPath(0, &path);
            return std::string(path.Text());
        },
        &c);
    fuzz::Expect(c.frameRate >= 1, "the render frame rate is at least 1");
    fuzz::Expect(std::isfinite(c.frameStep) && c.frameStep > 0, "the render step is a number above 0");
    fuzz::Expect(c.outputWidth >= 1 && c.outputHeight >= 1, "the output size is at least 1 x 1");
    fuzz::Expect(std::isfinite(c.pixelAspect) && c.pixelAspect >= 0.001f, "the pixel aspect is a number of 0.001 or more");
    const SculptureSettings sculpture = ReadSculptureSettings(source);
    for (bool on : {false, true}) {
        const GraphicsAssistAbility ability{on ? 1 : 0, on, on, on, on, on, on};
        (void)ReadGraphicsAssistFlags(source, ability);
    }
    const GlobalSettings global = ReadGlobalSettings(source);
    fuzz::Expect(global.frameRate >= 1, "the global frame rate is at least 1");
    std::int16_t detail = 0;
    float tolerance = 1.0f;
    SubdivisionDetail(global, 1.0f, &detail, &tolerance);
    fuzz::Expect(std::isfinite(tolerance) && tolerance > 0, "the subdivision tolerance is a number above 0");

    // The words written back, as the settings dialogs' "Make Default" writes them.
    if (std::FILE* out = fuzz::ScratchStream()) {
        std::fprintf(out, "[QUICKRENDER]\nDefaultLightSource=%s\n[RENDER]\nOutputSizePreset=%s\nRenderFormat=%s\n",
                     LightWord(light), SizePresetWord(c.sizePreset), RenderFormatWord(c.renderFormat));
        std::fprintf(out, "OutputAspectRatio=%g\nStep=%g\n[SCULPTURE]\nGrid=%s\nGridSpacing=%d\n", c.pixelAspect,
                     c.frameStep, OnOff(sculpture.flags & 0x01), sculpture.gridSpacing);
        std::fprintf(out, "[GLOBAL]\nShowMarkers=%s\nErrorLog=%s\n", OnOff(global.showMarkers), OnOff(global.errorLog));
        std::fclose(out);
    }
    // The Channel windows' settings, and what Make Default writes of them.
    const ChannelSettings channel = ReadChannelSettings(
        [&source](const char* key, const char* def) { return source("CHANNEL", key, def); });
    fuzz::Expect((channel.switches & ~kChannelDisplaySwitches) == 0, "only the display switches are read");
    for (const auto& line : ChannelSettingLines(channel.undoLevels, channel.undoLevels < 0, channel.switches))
        fuzz::Expect(!line.second.empty(), "every CHANNEL key is written with a value");
    // The Skeletal windows' capture keys.
    const CaptureSettings capture = ReadCaptureSettings(
        [&source](const char* key, const char* def) { return source("SKELETAL", key, def); });
    fuzz::Expect(CaptureIntervalFrames(capture) >= 0, "the capture step is not negative");
    fuzz::Expect(std::isfinite(capture.reduce) && capture.reduce >= 0, "the reduction tolerance is a number of 0 or more");
    fuzz::Expect(capture.ultraTrakPort >= 1 && capture.ultraTrakPort <= 65535, "the capture port is a port");
    // The text font, and the keys written when the font dialog closes with OK.
    const TextFont font = ReadTextFont(source);
    fuzz::Expect(font.face.size() <= kFaceNameLength, "the face name fits a LOGFONT");
    fuzz::Expect(font.italic >= 0 && font.italic <= 255 && font.pitchAndFamily >= 0 && font.pitchAndFamily <= 255,
                 "the byte-sized fields fit a byte");
    fuzz::Expect(TextFontValues(font).size() == 15, "every FONT key is written");
    // The Direction window's settings, shown in Direction Preferences, read back from its
    // fields (as the user might type them) and written by Make Default.
    const DirectionSettingReader direction = [&source](const char* key, const char* def) {
        return source("DIRECTION", key, def);
    };
    const DirectionSettings shown = ReadDirectionSettings(direction);
    fuzz::Expect(shown.timeSamples >= 1, "Time Samples is at least 1");
    fuzz::Expect(ReadDefaultFrames(direction) >= 1, "a new choreography has a frame at least");
    DirectionPrefsFields fields = ShowDirectionPrefs(shown);
    fields.gravity = source("DIRECTION", "GravityStrength", "");
    fields.timeSamples = source("DIRECTION", "TimeSamples", "");
    fields.viscosity = source("DIRECTION", "Viscosity", "");
    const DirectionSettings typed = ReadDirectionPrefs(fields, shown);
    fuzz::Expect(typed.timeSamples >= 1, "Time Samples typed is at least 1");
    for (const auto& line : DirectionSettingLines(fields, typed))
        fuzz::Expect(!line.second.empty(), "every DIRECTION key is written with a value");
    // The memory limit as typed in the Global Settings dialog.
    (void)MemoryLimitFromKilobytes(
        static_cast<double>(std::strtoll(source("MEMORY", "MaxMemory", "-1").c_str(), nullptr, 10)));
}

}  // namespace

KX_FUZZ_TARGET(Body)
