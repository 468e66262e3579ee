#include <gtest/gtest.h>

#include <string>

#include "foundation/util/user_seam.h"
#include "resources/program_strings.h"

// Linking the table is enough: it is registered before main, and carries the resource
// texts exactly, quotes and non-ASCII included.
TEST(ProgramStrings, BuiltInTableHoldsTheResourceTexts) {
    const struct {
        int id;
        const char* text;
    } cases[] = {
        {301, "Korvex Pro"},
        {294, "Could Not Open Help File [KX3D.hlp]."},
        {5, "KX3D.hlp"},
        {6, "KX3D.ini"},
        {314, "Bird's Eye"},
        {10211, "Z|(L) Enter Zoom Mode, (R) Zoom-to-fit."},
        {10001, " |Change To Skeletal Mode. "},
    };
    for (const auto& c : cases) {
        std::string text;
        ASSERT_TRUE(LookupBuiltinString(c.id, &text)) << c.id;
        EXPECT_EQ(text, c.text) << c.id;
        // The default seam answers from the same table.
        std::string viaSeam;
        EXPECT_TRUE(Seam().LoadText(c.id, &viaSeam));
        EXPECT_EQ(viaSeam, c.text);
    }
    std::string missing;
    EXPECT_FALSE(LookupBuiltinString(4242, &missing));
    EXPECT_GT(ProgramStringCount(), 30u);
}
