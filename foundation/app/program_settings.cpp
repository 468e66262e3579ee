/*
 * Fills the program-wide settings once at start from the profile file. LoadSettings wraps profile
 * access in a SettingsSource, hands it to the section readers and stores their results in the
 * globals here, the open choreography and the graphics assist flags. The temporary directory and
 * log name are set before the other sections are read.
 */
#include "foundation/app/program_settings.h"

#include "foundation/app/choreography.h"
#include "foundation/app/font_settings.h"
#include "foundation/app/global_settings.h"
#include "foundation/app/neighbour_services.h"
#include "foundation/gassist/graphics_assist.h"
#include "foundation/util/error_log.h"
#include "foundation/util/stored_path.h"
#include "foundation/windows/profile.h"
#include "foundation/windows/system_helpers.h"
#include "foundation/windows/win32.h"
#include "imaging/win32/avi_movie.h"

// The initial flags and light equal what the readers return for absent keys, so both are usable
// before LoadSettings runs.
std::uint32_t QuickRenderFlags = kQuickZBuffer | kQuickPhong | kQuickDecals;
Vec3 GlobalLightDirection{0.0f, 0.0f, 1.0f};

namespace {
SculptureSettings g_sculpture;

// Resolves a stored path without asking: at start no window exists yet, so a logical drive
// the project list does not know keeps its stored form (the file opener asks later).
std::string Resolve(const std::string& stored) {
    if (IsOnUnknownLogicalDrive(String(stored.c_str()))) return stored;
    String out;
    if (ResolveFilePath(String(stored.c_str()), &out) && out.Length() > 0) return out.Text();
    return stored;
}
}  // namespace

SculptureSettings& GetSculptureSettings() { return g_sculpture; }

// The returned function captures nothing, so it may outlive this call; each lookup goes to the
// profile again.
SettingsSource ProfileSource() {
    return [](const std::string& section, const std::string& key, const std::string& def) {
        std::string value;
        GetProfileString(section, key, def, &value);
        return value;
    };
}

void LoadSettings() {
    const SettingsSource source = ProfileSource();

    // Without a "Temp:" project the system's temporary folder serves.
    std::string temp = Resolve("Temp:");
    // Resolve returns its input when it finds no folder, so getting "Temp:" back means that the
    // project is unknown.
    if (temp == "Temp:") {
        char system[MAX_PATH] = {};
        const DWORD length = GetTempPathA(MAX_PATH, system);
        temp = system;
        // Drops the trailing separator but keeps a bare root: "C:\" has length 3 and stays whole.
        // A failed call gives length 0, so back() is not reached on an empty string.
        if (length > 3 && (temp.back() == '\\' || temp.back() == '/')) temp.pop_back();
    }
    GetProfileString("NETWORK", "TempPath", temp, &temp);
    SetTempDirectory(String(temp.c_str()));
    std::string log = temp;
    // The separator is added only where missing, so "C:\Temp" gives "C:\Temp\ERROR.LOG" and a root
    // folder does not get two.
    if (!log.empty() && log.back() != '\\' && log.back() != '/') log += '\\';
    SetLogFileName(String((log + "ERROR.LOG").c_str()));

    QuickRenderFlags = ReadQuickRenderFlags(source);
    QuickRenderLight.intensity = 0.0f;
    QuickRenderLight.red = QuickRenderLight.green = QuickRenderLight.blue = 0.7f;
    GlobalLightDirection = ReadDefaultLight(source);

    ReadRenderSettings(source, Resolve, &GetChoreography());
    g_sculpture = ReadSculptureSettings(source);

    // What the driver can do is gathered first, because the reader grants a requested feature only
    // if the matching ability is present.
    GraphicsAssistAbility ability{};
    ability.driverType = GraphicsAssistGetDriverType();
    ability.clipsChildren = GraphicsAssistClipsChildren() != 0;
    ability.transform = GraphicsAssistCanTransform() != 0;
    ability.lines3d = GraphicsAssistCan3DLines() != 0;
    ability.splines = GraphicsAssistCanSplines() != 0;
    ability.patches = GraphicsAssistCanPatches() != 0;
    ability.polygons = GraphicsAssistCanPolygons() != 0;
    SetGraphicsAssistFlags(ReadGraphicsAssistFlags(source, ability));

    LoadGlobalSettings();
    LoadCompressorOptions(SettingsFileName());
    LoadFontSettings();
    LoadCustomColors();
}
