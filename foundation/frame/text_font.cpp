/*
 * Reads the font description key by key from a settings source, turns it back into text, and
 * derives the sample font from a style name and size. One table ties key names to the numeric
 * fields, so reading and writing cannot disagree about them. The default of each key is the
 * field's own initial value in a fresh TextFont.
 */
#include "foundation/frame/text_font.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "foundation/util/code_page.h"

namespace {

struct NumberKey {
    const char* key;
    int TextFont::*field;
    bool byte;
};

// The order here is the order TextFontValues returns, with Facename and Style after it.
const NumberKey kNumberKeys[] = {
    {"Height", &TextFont::height, false},
    {"Width", &TextFont::width, false},
    {"Escapement", &TextFont::escapement, false},
    {"Orientation", &TextFont::orientation, false},
    {"Weight", &TextFont::weight, false},
    {"Italic", &TextFont::italic, true},
    {"Underline", &TextFont::underline, true},
    {"Strikeout", &TextFont::strikeout, true},
    {"Charset", &TextFont::charset, true},
    {"Outprecision", &TextFont::outPrecision, true},
    {"Clipprecision", &TextFont::clipPrecision, true},
    {"Quality", &TextFont::quality, true},
    {"Pitchandfamily", &TextFont::pitchAndFamily, true},
};

// The number the text starts with; `fallback` for none or one outside int.
int ScanInt(const std::string& text, int fallback) {
    const char* start = text.c_str();
    char* end = nullptr;
    // strtol sets errno but does not clear it, so an old ERANGE would reject a good number. The
    // int limits are tested apart because long may have 64 bits.
    errno = 0;
    const long value = std::strtol(start, &end, 10);
    if (end == start || errno == ERANGE || value < -2147483647L - 1 || value > 2147483647L) return fallback;
    return static_cast<int>(value);
}

}  // namespace

TextFont ReadTextFont(const SettingsSource& source) {
    TextFont font;
    for (const NumberKey& k : kNumberKeys) {
        int& field = font.*k.field;
        // The field still holds its default here: a missing "Height" gives "-13" and reads back as
        // -13.
        field = ScanInt(source("FONT", k.key, std::to_string(field)), field);
        if (k.byte) field = std::clamp(field, 0, 255);
    }
    // As a LOGFONT holds it, cut between characters: a Japanese face cut inside one names no
    // font at all.
    const std::string face = source("FONT", "Facename", font.face);
    font.face = face.substr(0, WholeCharsWithin(face.c_str(), kFaceNameLength));
    font.style = source("FONT", "Style", font.style);
    return font;
}

std::vector<std::pair<std::string, std::string>> TextFontValues(const TextFont& font) {
    std::vector<std::pair<std::string, std::string>> values;
    for (const NumberKey& k : kNumberKeys) {
        char text[16];
        std::snprintf(text, sizeof text, "%d", font.*k.field);
        values.emplace_back(k.key, text);
    }
    values.emplace_back("Facename", font.face);
    values.emplace_back("Style", font.style);
    return values;
}

SampleFont SampleFontOf(const std::string& style, int size) {
    SampleFont s;
    // The cast drops the fraction: size 12 gives 15.996, hence -15.
    s.height = -static_cast<int>(static_cast<float>(size) * 1.333f);
    s.weight = style == "Regular" || style == "Italic" ? 400 : 700;
    s.italic = !(style == "Regular" || style == "Bold");
    return s;
}
