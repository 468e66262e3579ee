#include "program/startup_settings.h"

#include "choreography/choreography.h"
#include "choreography/render_settings.h"
#include "foundation/frame/font_settings.h"
#include "foundation/frame/global_settings.h"
#include "foundation/frame/program_settings.h"
#include "foundation/gassist/graphics_assist.h"
#include "foundation/util/code_page.h"
#include "foundation/util/error_log.h"
#include "foundation/util/messages.h"
#include "foundation/util/program_folder.h"
#include "foundation/util/stored_path.h"
#include "foundation/windows/profile.h"
#include "foundation/windows/system_helpers.h"
#include "foundation/windows/win32.h"
#include "imaging/win32/movie_compressor.h"

namespace {

constexpr int kTempFolderUnnamedMessage = 13510;

// Resolves a stored path without asking: at start no window exists yet, so a logical drive
// the project list does not know keeps its stored form (the file opener asks later).
std::string Resolve(const std::string& stored) {
    if (IsOnUnknownLogicalDrive(String(stored.c_str()))) return stored;
    String out;
    if (ResolveFilePath(String(stored.c_str()), &out) && out.Length() > 0) return out.Text();
    return stored;
}

}  // namespace

void LoadGraphicsAssistSettings() {
    GraphicsAssistAbility ability{};
    ability.driverType = GraphicsAssistGetDriverType();
    ability.clipsChildren = GraphicsAssistClipsChildren() != 0;
    ability.transform = GraphicsAssistCanTransform() != 0;
    ability.lines3d = GraphicsAssistCan3DLines() != 0;
    ability.splines = GraphicsAssistCanSplines() != 0;
    ability.patches = GraphicsAssistCanPatches() != 0;
    ability.polygons = GraphicsAssistCanPolygons() != 0;
    SetGraphicsAssistFlags(ReadGraphicsAssistFlags(ProfileSource(), ability));
}

void LoadSettings() {
    const SettingsSource source = ProfileSource();

    // Without a "Temp:" project the system's temporary folder serves, named as the code page
    // holds it (a best fit would name another folder).
    std::string temp = Resolve("Temp:");
    std::wstring unnamedTemp;  // the system's folder, when the code page cannot name it
    if (temp == "Temp:") {
        std::wstring system;
        if (SystemTempFolder(&temp, &system) == FolderNaming::kUnnamed) unnamedTemp = system;
        if (temp.size() > 3 && EndsWithSeparator(temp.c_str())) temp.pop_back();
    }
    const std::string fallback = temp;
    GetProfileString("NETWORK", "TempPath", temp, &temp);
    // A TempPath longer than a setting's value comes back cut, naming another folder: the
    // system's temporary folder serves instead, and the log says why.
    const bool tempPathTooLong = ProfileValueTooLong("NETWORK", "TempPath");
    if (tempPathTooLong) temp = fallback;
    if (!unnamedTemp.empty() && SameFilePath(temp.c_str(), fallback.c_str())) {
        ShowMessage(ResStringFormat(kTempFolderUnnamedMessage, ShownSystemName(unnamedTemp).c_str(),
                                    temp.empty() ? "." : temp.c_str()),
                    7);
    }
    SetTempDirectory(String(temp.c_str()));
    std::string log = temp;
    if (!log.empty() && !EndsWithSeparator(log.c_str())) log += '\\';
    SetLogFileName(String((log + "ERROR.LOG").c_str()));
    if (tempPathTooLong)
        AppendLog("The TempPath in the settings is too long to be read back whole; the system's temporary folder "
                  "serves instead.");

    QuickRenderFlags = ReadQuickRenderFlags(source);
    QuickRenderLight.intensity = 0.0f;
    QuickRenderLight.red = QuickRenderLight.green = QuickRenderLight.blue = 0.7f;
    GlobalLightDirection = ReadDefaultLight(source);

    ReadRenderSettings(source, Resolve, &GetChoreography());
    // A render file name longer than a setting's value (an older settings file kept it whole)
    // comes back cut, naming another file: the default serves instead, and the log says why.
    if (ProfileValueTooLong("RENDER", "Filename")) {
        GetChoreography().outputFile = Resolve(kDefaultRenderFile);
        AppendLog(String("The render file name in the settings is too long to be read back whole; ") +
                  kDefaultRenderFile + " serves instead.");
    }
    GetSculptureSettings() = ReadSculptureSettings(source);

    LoadGraphicsAssistSettings();

    LoadGlobalSettings();
    LoadCompressorOptions(SettingsFileName());
    LoadFontSettings();
    LoadCustomColors();
}
