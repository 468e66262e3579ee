/*
 * Checks how the words of the render settings turn into the fields of a scene, and how preset and
 * format numbers turn back into words. The settings come from a small table in memory: a helper
 * hands it to the reader as its source and returns the filled scene, so each check starts from a
 * new one and the tests share no state. Unknown words and unusable numbers are covered next to the
 * valid ones. The last test needs no settings and changes the frame rate of a scene directly.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "choreography/render_settings.h"

namespace {

using Table = std::map<std::string, std::string>;  // "SECTION/Key" -> text

Choreography Render(const Table& table) {
    Choreography c;
    // A key that is not in the table gives back the default the reader asked with, so an empty
    // table shows the reader's own defaults and a test names only the keys it is about.
    const SettingsSource source = [table](const std::string& section, const std::string& key,
                                          const std::string& def) {
        auto it = table.find(section + "/" + key);
        return it == table.end() ? def : it->second;
    };
    // The second function returns its text unchanged, which is why the output file is expected
    // with its prefix still in place.
    ReadRenderSettings(source, [](const std::string& s) { return s; }, &c);
    return c;
}

}  // namespace

TEST(RenderWords, DefaultsAndEachWord) {
    const Choreography d = Render({});
    EXPECT_EQ(d.outputFile, "Anim:preview.avi");
    EXPECT_EQ(d.renderMode, 1);
    // Compared as a whole, so an extra flag fails as surely as a missing one.
    EXPECT_EQ(d.renderFlags, kRenderPhong | kRenderDecals);
    EXPECT_EQ(d.antiAlias, 0);
    EXPECT_EQ(d.sizePreset, 2);
    EXPECT_EQ(d.outputWidth, 320);
    EXPECT_EQ(d.outputHeight, 240);
    EXPECT_EQ(d.frameRate, 30);
    EXPECT_EQ(d.frameStep, 1.0f);
    EXPECT_EQ(d.renderFormat, kFormatAvi);

    const Choreography c = Render({{"RENDER/RenderMode", "RAYTRACE"}, {"RENDER/ZBufferMode", "FLAT"},
                                   {"RENDER/Shadows", "ON"}, {"RENDER/Reflections", "ON"},
                                   {"RENDER/ShowDecals", "OFF"}, {"RENDER/ShowFrameNumber", "ON"},
                                   {"RENDER/AlphaBuffer", "ON"}, {"RENDER/RayTraceAntiAliasMode", "HIGH"},
                                   {"RENDER/ZBufferAntiAliasMode", "BLUR"}, {"RENDER/StereoMode", "LEFTEYE"},
                                   {"RENDER/FrameRate", "24"}, {"RENDER/Step", "2.5"},
                                   {"RENDER/RenderFormat", "tga"}, {"RENDER/Filename", "Anim:x.tga"}});
    EXPECT_EQ(c.renderMode, 8);
    // FLAT takes the place of the default Phong flag and ShowDecals OFF removes the decals, so
    // neither default flag is left.
    EXPECT_EQ(c.renderFlags, kRenderFlat | kRenderShadows | kRenderReflections | kRenderFrameNumber | kRenderLeftEye);
    EXPECT_EQ(c.renderOptions, 1);
    // The two anti-alias words, one for each render mode, are kept together in a single number.
    EXPECT_EQ(c.antiAlias, 0x22);
    EXPECT_EQ(c.frameRate, 24);
    EXPECT_EQ(c.frameStep, 2.5f);  // a fractional step is kept
    EXPECT_EQ(c.renderFormat, kFormatTga);  // any case
    EXPECT_EQ(c.outputFile, "Anim:x.tga");
    EXPECT_EQ(Render({{"RENDER/RenderMode", "ZBUFFER"}, {"RENDER/StereoMode", "RIGHTEYE"}}).renderMode, 4);
    EXPECT_EQ(Render({{"RENDER/RenderMode", "zbuffer"}}).renderMode, 1);  // exact case
    // Masked to the two eye flags, so the default flags do not matter but a left eye set by
    // mistake does.
    EXPECT_EQ(Render({{"RENDER/StereoMode", "RIGHTEYE"}}).renderFlags & (kRenderRightEye | kRenderLeftEye),
              kRenderRightEye);

    // A word that names no format, or an empty one, gives 1 like AVI itself.
    const std::tuple<const char*, int> formats[] = {{"DXF", 4}, {"QTM", 5}, {"QT", 6}, {"pict", 7}, {"AVI", 1},
                                                    {"MOT", 1}, {"", 1}};
    for (const auto& [word, format] : formats)
        EXPECT_EQ(Render({{"RENDER/RenderFormat", word}}).renderFormat, format) << word;
}

TEST(RenderWords, PresetsAndCustomSizes) {
    const std::tuple<const char*, int, int, int, float> cases[] = {
        {"MINI", 1, 80, 60, 1.0f},    {"LORES", 2, 320, 240, 1.0f}, {"TARGA", 3, 512, 486, 1.266f},
        {"HIRES", 4, 640, 480, 1.0f}, {"D1", 5, 720, 486, 0.909f},  {"FILM", 6, 1440, 972, 0.909f},
        {"BOGUS", 2, 320, 240, 1.0f},
    };
    for (const auto& [word, number, w, h, aspect] : cases) {
        // The width of 999 is there to be ignored: a preset brings its own size. BOGUS is no
        // preset and gets the default one, number 2, not a custom size.
        const Choreography c = Render({{"RENDER/OutputSizePreset", word}, {"RENDER/OutputWidth", "999"}});
        EXPECT_EQ(c.sizePreset, number) << word;
        EXPECT_EQ(c.outputWidth, w) << word;
        EXPECT_EQ(c.outputHeight, h) << word;
        EXPECT_EQ(c.pixelAspect, aspect) << word;
        // BOGUS also ends up as number 2, whose word is LORES, so it is left out of the way back.
        if (number != 2 || std::string(word) == "LORES") {
            EXPECT_STREQ(SizePresetWord(number), word);
        }
    }
    // Only CUSTOM reads the size from the settings. A width of 1 is accepted as it is, while the
    // aspect of 0.0001 is raised to 0.001.
    Choreography c = Render({{"RENDER/OutputSizePreset", "CUSTOM"}, {"RENDER/OutputWidth", "1"},
                             {"RENDER/OutputHeight", "77"}, {"RENDER/OutputAspectRatio", "0.0001"}});
    EXPECT_EQ(c.sizePreset, 0);
    EXPECT_EQ(c.outputWidth, 1);
    EXPECT_EQ(c.outputHeight, 77);
    EXPECT_EQ(c.pixelAspect, 0.001f);
    // SELECTION changes the preset number to 10 but keeps the size of the preset named beside it,
    // here 640 wide.
    c = Render({{"RENDER/OutputSizePreset", "HIRES"}, {"RENDER/OutputMode", "SELECTION"}});
    EXPECT_EQ(c.sizePreset, 10);
    EXPECT_EQ(c.outputWidth, 640);
    EXPECT_STREQ(SizePresetWord(0), "CUSTOM");
}

TEST(RenderWords, UnusableRateAndStepAreMended) {
    const std::tuple<const char*, const char*, int, float> cases[] = {
        {"0", "0", 1, 1.0f},  // neither a rate nor a step of 0 can drive a frame loop
        {"-5", "-1", 1, 1.0f},
        {"15", "0.5", 15, 0.5f},
        {"15", "1e40", 15, 1.0f},  // past a float: the default step
        {"15", "nan", 15, 1.0f},
    };
    // A bad rate becomes 1, not the default of 30 used when the key is absent. A bad step becomes
    // 1 whatever the rate is, and 0.5 shows that steps below 1 are allowed.
    for (const auto& [rate, step, r, s] : cases) {
        const Choreography c = Render({{"RENDER/FrameRate", rate}, {"RENDER/Step", step}});
        EXPECT_EQ(c.frameRate, r) << rate;
        EXPECT_EQ(c.frameStep, s) << step;
    }
}

// Threads that ray trace a frame: a missing, unreadable or non-positive number means one a
// core (0); a number beyond any machine is held to the most a setting may ask.
TEST(RenderWords, ThreadsOrOneACore) {
    EXPECT_EQ(Render({}).renderThreads, 0);
    const std::pair<const char*, int> cases[] = {{"1", 1}, {"4", 4}, {"0", 0}, {"-3", 0}, {"many", 0}, {"9999", 256}};
    for (const auto& [word, threads] : cases)
        EXPECT_EQ(Render({{"RENDER/Threads", word}}).renderThreads, threads) << word;
}

TEST(RenderWords, MotSequenceIsWrittenAsAvi) {
    // The one format that does not survive being written and read: its word is read back as AVI,
    // so the table below leaves it out.
    EXPECT_STREQ(RenderFormatWord(kFormatMot), "AVI");
    const std::tuple<int, const char*> cases[] = {{1, "AVI"}, {2, "TGA"}, {4, "DXF"}, {5, "QTM"}, {6, "QT"},
                                                  {7, "PICT"}};
    for (const auto& [format, word] : cases) {
        EXPECT_STREQ(RenderFormatWord(format), word);
        EXPECT_EQ(Render({{"RENDER/RenderFormat", word}}).renderFormat, format);
    }
}

TEST(Choreography, RetimingScalesTheLengthAndRefusesRateZero) {
    Choreography c;
    c.frameRate = 30;
    c.length = 30;
    // The length is multiplied by the old rate and divided by the new one: 30 x 30 / 15 = 60.
    EXPECT_TRUE(RetimeChoreography(&c, 15));
    EXPECT_EQ(c.frameRate, 15);
    EXPECT_EQ(c.length, 60);
    EXPECT_TRUE(RetimeChoreography(&c, 24));
    EXPECT_EQ(c.length, 37);  // 60 x 15 / 24 = 37.5, truncated
    // A refused rate must leave both fields alone. Zero would otherwise be the divisor of the new
    // length.
    for (int bad : {0, -1}) {
        EXPECT_FALSE(RetimeChoreography(&c, bad));
        EXPECT_EQ(c.frameRate, 24);
        EXPECT_EQ(c.length, 37);
    }
}
