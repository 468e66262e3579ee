// The settings file's text: values read as the Windows profile functions read them from a
// file edited by hand, changes that rewrite one line and keep every other byte, and the
// whole file replaced in one step.
#include "foundation/util/profile_text.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "testing/temp_dir.h"

namespace {

std::string HandMade() { return ReadFileBytes(std::string(KX_TEST_DATA) + "/settings_by_hand.ini"); }

}  // namespace

TEST(ProfileText, ReadsAFileEditedByHandAsTheProfileFunctionsDo) {
    const std::string text = HandMade();
    ASSERT_FALSE(text.empty());
    const struct {
        const char *section, *key;
        bool found;
        const char* value;
    } cases[] = {
        {"GLOBAL", "FrameRate", true, "30"},        // the first section of a name counts
        {"global", "FRAMERATE", true, "30"},        // names without regard to case
        {"GLOBAL", "ShowMarkers", true, "ON"},      // blanks around names and values
        {" GLOBAL ", " ShowMarkers ", true, "ON"},
        {"GLOBAL", "ErrorLog", true, "OFF"},
        {"GLOBAL", "Quoted", true, "C:\\my renders\\"},  // matching quotes go
        {"GLOBAL", "Single", true, "x"},
        {"GLOBAL", "Empty", true, ""},
        {"GLOBAL", "NoEquals", true, ""},
        {"GLOBAL", "Commented", false, ""},         // a ";" line is no key
        {"GLOBAL", ";Commented", false, ""},
        {"RENDER", "Filename", true, "Anim:walk.avi"},
        {"RENDER", "FrameRate", false, ""},         // keys stay in their sections
        {"MISSING", "FrameRate", false, ""},
    };
    for (const auto& c : cases) {
        std::string value = "unchanged";
        EXPECT_EQ(ProfileValue(text, c.section, c.key, &value), c.found) << c.section << " " << c.key;
        if (c.found) {
            EXPECT_EQ(value, c.value) << c.section << " " << c.key;
        }
    }
}

TEST(ProfileText, AChangeRewritesItsOneLineAndKeepsEveryOtherByte) {
    const std::string text = HandMade();
    const struct {
        const char* what;
        std::string changed, expected;
    } cases[] = {
        {"a value", WithProfileValue(text, "global", "showmarkers", "OFF"),
         [&] {
             std::string t = text;
             t.replace(t.find("  ShowMarkers = ON  "), std::strlen("  ShowMarkers = ON  "), "ShowMarkers=OFF");
             return t;
         }()},
        {"a new key goes after the section's last entry",
         WithProfileValue(text, "Render", "Shadows", "ON"),
         [&] {
             std::string t = text;
             t.insert(t.find("\r\n\r\n[GLOBAL]\r\nFrameRate=24") + 2, "Shadows=ON\r\n");
             return t;
         }()},
        {"a new section goes at the end", WithProfileValue(text, "AVI", "Key", "15"), text + "\r\n[AVI]\r\nKey=15\r\n"},
        {"a removed key", WithoutProfileKey(text, "GLOBAL", "errorlog"),
         [&] {
             std::string t = text;
             t.erase(t.find("errorlog=OFF\r\n"), 14);
             return t;
         }()},
        {"a missing key is no change", WithoutProfileKey(text, "GLOBAL", "Threads"), text},
        {"an empty file", WithProfileValue("", "STATE", "ToolPanel", "1 2 3"), "[STATE]\r\nToolPanel=1 2 3\r\n"},
        {"a file of \"\\n\" lines keeps them, and its last line gets one",
         WithProfileValue("[A]\nx=1", "A", "y", "2"), "[A]\nx=1\ny=2\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.changed, c.expected) << c.what;
    // What was written reads back.
    std::string value;
    ASSERT_TRUE(ProfileValue(cases[1].changed, "RENDER", "Shadows", &value));
    EXPECT_EQ(value, "ON");
    ASSERT_TRUE(ProfileValue(cases[2].changed, "AVI", "Key", &value));
    EXPECT_EQ(value, "15");
}

TEST(ProfileText, TheWholeFileIsReplacedAndNothingIsLeftBeside) {
    namespace fs = std::filesystem;
    TempDir dir;
    const std::string path = dir.File("KX3D.ini");
    std::string text = "unchanged";
    EXPECT_TRUE(ReadProfileFile(path, &text));  // no file: nothing to read, no failure
    EXPECT_EQ(text, "");
    ASSERT_TRUE(WriteProfileFile(path, HandMade()));
    ASSERT_TRUE(ReadProfileFile(path, &text));
    EXPECT_EQ(text, HandMade());
    ASSERT_TRUE(WriteProfileFile(path, WithProfileValue(text, "GLOBAL", "FrameRate", "25")));
    EXPECT_EQ(ReadFileBytes(path), WithProfileValue(HandMade(), "GLOBAL", "FrameRate", "25"));
    int files = 0;
    for (const auto& entry : fs::directory_iterator(dir.Path())) files += entry.is_regular_file();
    EXPECT_EQ(files, 1);
    // A folder where the file should be: it is neither read nor replaced.
    ASSERT_TRUE(fs::create_directory(dir.File("folder.ini")));
    EXPECT_FALSE(ReadProfileFile(dir.File("folder.ini"), &text));
    EXPECT_FALSE(WriteProfileFile(dir.File("folder.ini"), "[A]\r\n"));
    EXPECT_TRUE(fs::is_directory(dir.File("folder.ini")));
}
