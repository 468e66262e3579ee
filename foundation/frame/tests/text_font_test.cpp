// Section FONT: every key with its default, values read back as they were written, and
// values a LOGFONT cannot hold.
#include "foundation/frame/text_font.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "foundation/util/code_page.h"

namespace {

using Table = std::map<std::string, std::string>;  // key of section FONT -> text

// The returned source holds its own copy of the table, so a temporary may be passed in. Asking for
// another section gives the default, so a read from the wrong section shows up as a lost value.
SettingsSource FromTable(const Table& table) {
    return [table](const std::string& section, const std::string& key, const std::string& def) {
        auto it = table.find(key);
        return section != "FONT" || it == table.end() ? def : it->second;
    };
}

TEST(TextFontSettings, DefaultsOfAllFifteenKeys) {
    // An empty table makes the source hand back the default text it is given, so the defaults
    // under test are those of ReadTextFont itself. Comparing vectors checks the key order too.
    const TextFont f = ReadTextFont(FromTable({}));
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"Height", "-13"},      {"Width", "0"},         {"Escapement", "0"},     {"Orientation", "0"},
        {"Weight", "400"},      {"Italic", "0"},        {"Underline", "0"},      {"Strikeout", "0"},
        {"Charset", "0"},       {"Outprecision", "3"},  {"Clipprecision", "2"},  {"Quality", "1"},
        {"Pitchandfamily", "18"}, {"Facename", "Arial"}, {"Style", "Regular"}};
    EXPECT_EQ(expected, TextFontValues(f));
}

TEST(TextFontSettings, WrittenValuesReadBackAndOddValuesAreHeld) {
    TextFont f;
    f.height = -2048;
    f.width = 7;
    f.escapement = 900;
    f.orientation = -900;
    f.weight = 700;
    f.italic = 1;
    f.underline = 1;
    f.strikeout = 1;
    f.charset = 128;
    f.outPrecision = 4;
    f.clipPrecision = 32;
    f.quality = 2;
    f.pitchAndFamily = 34;
    f.face = "Liberation Serif";
    f.style = "Bold Italic";
    Table written;
    for (const auto& kv : TextFontValues(f)) written[kv.first] = kv.second;
    // Both sides go through TextFontValues, so the fifteen stored keys are compared; lastText is
    // not among them.
    EXPECT_EQ(TextFontValues(f), TextFontValues(ReadTextFont(FromTable(written))));

    // "big" has no digits and 99999999999 is outside int, so both fall back to the default; 300
    // and -1 are numbers and are held to 255 and 0. Forty letters are cut to 31.
    const TextFont odd = ReadTextFont(FromTable({{"Height", "big"},
                                                 {"Weight", "99999999999"},
                                                 {"Italic", "300"},
                                                 {"Charset", "-1"},
                                                 {"Facename", std::string(40, 'F')}}));
    EXPECT_EQ(-13, odd.height);
    EXPECT_EQ(400, odd.weight);
    EXPECT_EQ(255, odd.italic);
    EXPECT_EQ(0, odd.charset);
    EXPECT_EQ(std::string(31, 'F'), odd.face);
}

// A face name longer than a LOGFONT holds is cut between characters: in code page 932 a
// name whose 31st byte begins a character (ゴ is 83 53) keeps 30 bytes.
TEST(TextFontSettings, JapaneseFaceNameIsCutBetweenCharacters) {
#ifdef _WIN32
    const int codePages[] = {0};  // the system's
#else
    const int codePages[] = {932, 0};
#endif
    for (int codePage : codePages) {
        SimulateCodePageForTests(codePage);
        const std::string face = std::string(30, 'F') + "\x83\x53\x83\x56";  // ... then ゴシ
        const TextFont read = ReadTextFont(FromTable({{"Facename", face}}));
        // Where 83 is a lead byte, byte 31 would be half a character, so 30 remain; elsewhere it
        // is a character of its own and 31 remain.
        EXPECT_EQ(face.substr(0, IsLeadByte('\x83') ? 30 : 31), read.face) << codePage;
    }
    // Put back so that tests run later see the system's code page.
    SimulateCodePageForTests(0);
}

}  // namespace

namespace {

TEST(TextFontSettings, SampleFontFollowsTheStyleName) {
    // Heights are truncated: 9 x 1.333 is 11.997 and gives -11. "Oblique" is none of the names
    // tested for, so it comes out both bold and italic.
    const struct {
        const char* style;
        int size, height, weight;
        bool italic;
    } cases[] = {{"Regular", 12, -15, 400, false}, {"Italic", 12, -15, 400, true}, {"Bold", 10, -13, 700, false},
                 {"Bold Italic", 30, -39, 700, true}, {"Oblique", 9, -11, 700, true}};
    for (const auto& c : cases) {
        const SampleFont s = SampleFontOf(c.style, c.size);
        EXPECT_EQ(c.height, s.height) << c.style;
        EXPECT_EQ(c.weight, s.weight) << c.style;
        EXPECT_EQ(c.italic, s.italic) << c.style;
    }
}

}  // namespace
