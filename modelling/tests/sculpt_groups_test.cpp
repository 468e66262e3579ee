// Groups of control points: made from the selection under a name asked for (refused names
// asked again, Cancel changing nothing), selected again by name, removed.
#include "modelling/sculpt_groups.h"

#include <gtest/gtest.h>

#include "model/segment/group_file.h"
#include "modelling/tests/test_segment.h"
#include "testing/japanese_names.h"
#include "testing/recording_seam.h"
#include "testing/temp_dir.h"

namespace {

// Four points along x; the pivot at y 7.
struct Fixture : SplineSegment {
    Fixture() : SplineSegment({{0, 0, 0}, {10, 0, 0}, {20, 0, 0}, {30, 0, 0}}) { t->segment.Pivot()[1] = 7; }
};

TEST(AddGroup, NamesAreAskedAgainUntilOneIsNewAndCancelChangesNothing) {
    Fixture f;
    RecordingSeam seam;
    std::string name;
    // Nothing selected.
    EXPECT_EQ(72, AddGroup(f.S(), &name));
    EXPECT_EQ(std::vector<int>{72}, seam.BoxIds());
    f.t->Select(f.points[1]);
    f.t->Select(f.points[3]);
    seam.promptAnswers = {"Arm"};
    ASSERT_EQ(0, AddGroup(f.S(), &name));
    EXPECT_EQ("Arm", name);
    EXPECT_EQ("Group Name:", seam.prompts.back().prompt);
    EXPECT_TRUE(f.S()->flags & SEG_GROUPS_CHANGED);
    ASSERT_NE(nullptr, f.S()->groups);
    EXPECT_EQ((std::vector<std::uint32_t>{f.points[1]->number, f.points[3]->number}), f.S()->groups->members);
    EXPECT_EQ(7.0f, f.S()->groups->value[1]);  // the pivot when it was made
    // The same name again (in other letters) is refused and asked again; Cancel then ends it.
    seam.boxes.clear();
    seam.promptAnswers = {"ARM"};
    EXPECT_EQ(-1, AddGroup(f.S(), &name));
    EXPECT_EQ(std::vector<int>{76}, seam.BoxIds());
    EXPECT_EQ(std::vector<std::string>{"Arm"}, GroupNames(f.S()));
}

TEST(AddGroup, AnEmptyNameIsRefused) {
    Fixture f;
    f.t->Select(f.points[0]);
    // A seam whose prompt gives an empty name first.
    struct EmptyFirst : RecordingSeam {
        int asked = 0;
        bool RequestText(const std::string& prompt, std::string* text) override {
            RecordingSeam::RequestText(prompt, text);
            *text = ++asked == 1 ? "" : "Leg";
            return true;
        }
    } seam;
    std::string name;
    ASSERT_EQ(0, AddGroup(f.S(), &name));
    EXPECT_EQ(std::vector<int>{74}, seam.BoxIds());
    EXPECT_EQ("Leg", name);
}

// The group file keeps a name on a line of 255 bytes: a longer one is cut there, between
// characters, and the groups read back.
TEST(AddGroup, ALongJapaneseNameIsCutBetweenCharactersToWhatTheGroupFileKeeps) {
    const Japanese932Scope japanese;
    std::string so150;
    for (int i = 0; i < 150; ++i) so150 += KX_SO;
    const struct {
        const char* what;
        std::string typed;
        std::size_t kept;
        bool japanese;  // a name only on a Japanese system (or natively, as one)
    } cases[] = {
        {"150 ソ: byte 255 is a lead byte", so150, 254, true},
        {"a letter and 150 ソ", "a" + so150, 255, true},
        {"300 letters", std::string(300, 'x'), 255, false},
    };
    for (const auto& c : cases) {
        if (c.japanese && !japanese.Active()) continue;
        TempDir dir;
        Fixture f;
        f.S()->name = dir.File("part.seg");
        f.t->Select(f.points[0]);
        RecordingSeam seam;
        seam.promptAnswers = {c.typed};
        std::string name;
        ASSERT_EQ(0, AddGroup(f.S(), &name)) << c.what;
        EXPECT_EQ(c.typed.substr(0, c.kept), name) << c.what;
        ASSERT_EQ(1, WriteGroupFile(f.S())) << c.what;
        GroupRecord* read = nullptr;
        ASSERT_EQ(1, ReadGroupFile(GroupFileName(f.S()->name), &read)) << c.what;
        ASSERT_NE(nullptr, read) << c.what;
        EXPECT_EQ(name, read->name) << c.what;
        FreeGroupList(&read);
    }
}

TEST(SelectGroupCps, SelectsTheMembersStillThereAndGivesTheVector) {
    Fixture f;
    const float v[3] = {1, 2, 3};
    NewGroupRecord({f.points[0], f.points[2]}, "Hand", &f.S()->groups, v);
    f.S()->groups->members.push_back(999);  // a point deleted since
    NewGroupRecord({}, "Gone", &f.S()->groups, v);
    Vec3 vector;
    ASSERT_TRUE(SelectGroupCps(f.S(), "hand", &vector));
    EXPECT_EQ(2, f.Selected());
    EXPECT_TRUE(f.points[2]->flags & CP_SELECTED);
    EXPECT_TRUE(f.t->Partner(f.points[2])->flags & CP_SELECTED);
    EXPECT_EQ(3.0f, vector.z);
    // A group whose points are all gone selects nothing but still gives its vector.
    ClearSelection(&f.S()->editState->selection);
    vector = Vec3();
    ASSERT_TRUE(SelectGroupCps(f.S(), "Gone", &vector));
    EXPECT_EQ(0, f.Selected());
    EXPECT_EQ(2.0f, vector.y);
    EXPECT_FALSE(SelectGroupCps(f.S(), "Nobody", &vector));
}

TEST(RemoveGroup, TheFirstOfThatNameGoesAndAnUnknownNameChangesNothing) {
    Fixture f;
    const float v[3] = {0, 0, 0};
    for (const char* n : {"A", "B", "A"}) NewGroupRecord({f.points[0]}, n, &f.S()->groups, v);
    EXPECT_FALSE(RemoveGroup(f.S(), "C"));
    EXPECT_FALSE(f.S()->flags & SEG_GROUPS_CHANGED);
    EXPECT_TRUE(RemoveGroup(f.S(), "A"));
    EXPECT_EQ((std::vector<std::string>{"B", "A"}), GroupNames(f.S()));
    EXPECT_TRUE(f.S()->flags & SEG_GROUPS_CHANGED);
}

}  // namespace
