/*
 * Holds the one text font of the running program and carries it between the profile and memory.
 */
#include "foundation/frame/font_settings.h"

#include <string>

#include "foundation/windows/profile.h"

TextFont& GetTextFont() {
    static TextFont font;
    return font;
}

void LoadFontSettings() {
    // The typed text is set aside because the record read from the profile replaces the whole
    // font.
    const std::string lastText = GetTextFont().lastText;
    GetTextFont() = ReadTextFont([](const std::string& section, const std::string& key, const std::string& def) {
        std::string value;
        GetProfileString(section, key, def, &value);
        return value;
    });
    GetTextFont().lastText = lastText;
}

void SaveFontSettings() {
    for (const auto& kv : TextFontValues(GetTextFont())) WriteProfileString("FONT", kv.first, kv.second);
}
