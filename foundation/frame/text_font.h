// The font that text is turned into splines with: a font description of the LOGFONT's
// fields, the style name the font dialog chose and the last text typed. Section FONT of
// "KX3D.ini" keeps it; reading goes through a settings source, as the other sections' do.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "foundation/frame/settings_words.h"

struct TextFont {
    int height = -13;
    int width = 0;
    int escapement = 0;
    int orientation = 0;
    int weight = 400;
    int italic = 0;
    int underline = 0;
    int strikeout = 0;
    int charset = 0;
    int outPrecision = 3;
    int clipPrecision = 2;
    int quality = 1;
    int pitchAndFamily = 18;
    std::string face = "Arial";  // at most 31 characters, as a LOGFONT holds
    std::string style = "Regular";
    std::string lastText;  // not stored: the text typed last in this run (255 characters)
};

// Longest face name and text the font dialog keeps.
constexpr std::size_t kFaceNameLength = 31;
constexpr std::size_t kTextLength = 255;

// Section FONT: every key read with its default; a value that is no number keeps the
// default, and the byte-sized fields (italic to pitch and family) are held to 0..255.
TextFont ReadTextFont(const SettingsSource& source);
// The keys of section FONT and their values as written (numbers with "%d").
std::vector<std::pair<std::string, std::string>> TextFontValues(const TextFont& font);

// The font the font dialog draws its sample text in, for a style name and a size in
// points: height -(size x 1.333), weight 700 unless the style is "Regular" or "Italic",
// italic unless it is "Regular" or "Bold".
struct SampleFont {
    int height;
    int weight;
    bool italic;
};
SampleFont SampleFontOf(const std::string& style, int size);
