/*
 * Defines the settings shared across the program, with the values that hold until they are
 * replaced, and wraps the profile reader as the lookup function that the settings readers take.
 */
#include "foundation/frame/program_settings.h"

#include "foundation/windows/profile.h"

std::uint32_t QuickRenderFlags = kQuickZBuffer | kQuickPhong | kQuickDecals;
QuickLight QuickRenderLight{0.0f, 0.7f, 0.7f, 0.7f};
Vec3 GlobalLightDirection{0.0f, 0.0f, 1.0f};

namespace {
SculptureSettings g_sculpture;
}  // namespace

SculptureSettings& GetSculptureSettings() { return g_sculpture; }

SettingsSource ProfileSource() {
    return [](const std::string& section, const std::string& key, const std::string& def) {
        std::string value;
        GetProfileString(section, key, def, &value);
        return value;
    };
}
