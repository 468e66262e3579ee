/*
 * Checks the text file that keeps a segment's groups beside its segment file, under the same name
 * with the extension .grp. Groups are built in memory, written, read back and compared, and
 * damaged files are offered to the reader. SEG_GROUPS_CHANGED runs through the writer's tests: a
 * successful save clears it, a refused one leaves it set. An empty group list is a state to save
 * too, since it removes an old group file.
 */
#include "model/segment/group_file.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "testing/recording_seam.h"
#include "testing/temp_dir.h"

namespace {

TEST(GroupFile, WritesReadsAndWritesTheSameText) {
    TempDir dir;
    Segment seg;
    seg.name = dir.File("model.seg");
    const float v1[3] = {1, 2.5f, -3}, v2[3] = {0, 0, 0};
    // The groups are made without points; member numbers are put in directly below, so no model is
    // needed.
    std::vector<ControlPoint*> none;
    ASSERT_EQ(NewGroupRecord(none, "left arm", &seg.groups, v1), 1);
    ASSERT_EQ(NewGroupRecord(none, "head", &seg.groups, v2), 1);
    // New groups go to the end of the list, so the head is still "left arm" and gets these three
    // numbers.
    seg.groups->members = {3, 17, 100};
    seg.flags |= SEG_GROUPS_CHANGED;
    ASSERT_EQ(WriteGroupFile(&seg), 1);
    EXPECT_FALSE(seg.flags & SEG_GROUPS_CHANGED);
    const std::string text = ReadFileBytes(dir.File("model.grp"));
    // After the two opening lines comes the group count, 2. Each group then gives its vector, its
    // name, its member count and one number per line: "left arm" has 3 followed by 3, 17 and 100,
    // while "head" ends at its count of 0.
    EXPECT_EQ(text,
              "GROU 1 0 1 0 0 0\n0\n2\n1.000000 2.500000 -3.000000\nleft arm\n3\n3\n17\n100\n"
              "0.000000 0.000000 0.000000\nhead\n0\n");
    Segment back;
    back.name = dir.File("copy.seg");
    ASSERT_EQ(ReadGroupFile(dir.File("model.grp"), &back.groups), 1);
    ASSERT_NE(back.groups, nullptr);
    EXPECT_EQ(back.groups->name, "left arm");
    ASSERT_EQ(WriteGroupFile(&back), 1);
    EXPECT_EQ(ReadFileBytes(dir.File("copy.grp")), text);
}

TEST(GroupFile, WritesIntoAFolderThatDoesNotExistYet) {
    RecordingSeam seam;
    TempDir dir;
    Segment seg;
    // Two folder levels are absent, so creating just the last one would not be enough.
    seg.name = dir.File("new") + "/deeper/model.seg";
    const float v[3] = {0, 0, 0};
    NewGroupRecord({}, "g", &seg.groups, v);
    ASSERT_EQ(WriteGroupFile(&seg), 1);
    GroupRecord* back = nullptr;
    EXPECT_EQ(ReadGroupFile(dir.File("new") + "/deeper/model.grp", &back), 1);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->name, "g");
    // This list hangs on a bare pointer and not on a segment, so the test frees it itself.
    FreeGroupList(&back);
    seam.boxes.clear();
}

TEST(GroupFile, NoGroupsWritesNothing) {
    TempDir dir;
    Segment seg;
    seg.name = dir.File("model.seg");
    // Assigned, not or-ed in, so that the comparison with 0 below covers the whole flag word.
    seg.flags = SEG_GROUPS_CHANGED;
    EXPECT_EQ(WriteGroupFile(&seg), 1);
    // Saved: the segment is unchanged.
    EXPECT_EQ(seg.flags, 0);
    EXPECT_EQ(ReadFileBytes(dir.File("model.grp")), "");
    seg.flags = SEG_GROUPS_CHANGED;
    // The last group removed from a segment that had a group file: the file goes too, so
    // the group does not come back when the segment is opened again.
    ASSERT_TRUE(WriteFileBytes(dir.File("model.grp"), "GROU 1 0 1 0 0 0\n0\n1\n0 0 0\nold\n0\n"));
    EXPECT_EQ(WriteGroupFile(&seg), 1);
    EXPECT_FALSE(seg.flags & SEG_GROUPS_CHANGED);
    // An empty file left behind would still open, so a failed open proves that the file is gone.
    std::FILE* gone = std::fopen(dir.File("model.grp").c_str(), "rb");
    EXPECT_EQ(nullptr, gone);
    if (gone) std::fclose(gone);
}

// A segment file named "part.grp" (an editor saving its groups, say) has its group file at
// its own name: the groups are neither written over the model nor, with none left, remove
// it.
TEST(GroupFile, NeverWritesOrRemovesItsOwnSegmentFile) {
    TempDir dir;
    // The second spelling checks that a difference in case does not hide that both names mean the
    // same file.
    for (const char* name : {"part.grp", "Part.GRP"}) {
        SCOPED_TRACE(name);
        for (const bool groups : {true, false}) {
            Segment seg;
            seg.name = dir.File(name);
            const std::string model = "SCUL 4 0 1 0 0 0\n0\n";
            ASSERT_TRUE(WriteFileBytes(seg.name, model));
            const float v[3] = {0, 0, 0};
            if (groups) NewGroupRecord({}, "g", &seg.groups, v);
            seg.flags = SEG_GROUPS_CHANGED;
            EXPECT_EQ(WriteGroupFile(&seg), 0) << groups;
            // The flag survives the refusal, so the groups still count as unsaved.
            EXPECT_EQ(seg.flags, SEG_GROUPS_CHANGED);
            EXPECT_EQ(ReadFileBytes(seg.name), model) << groups;
            std::remove(seg.name.c_str());
        }
    }
}

TEST(GroupFile, BadFilesKeepTheGroupsInMemory) {
    TempDir dir;
    // In order: a wrong tag, a header short of fields, two members announced but one given, a
    // vector of two numbers, a negative member count, and an empty file.
    const char* cases[] = {
        "GROX 1 0 1 0 0 0\n0\n0\n",
        "GROU 1 0 1\n0\n0\n",
        "GROU 1 0 1 0 0 0\n0\n1\n1 2 3\nname\n2\n5\n",
        "GROU 1 0 1 0 0 0\n0\n1\n1 2\nname\n0\n",
        "GROU 1 0 1 0 0 0\n0\n1\n1 2 3\nname\n-4\n",
        "",
    };
    for (const char* c : cases) {
        SCOPED_TRACE(c);
        ASSERT_TRUE(WriteFileBytes(dir.File("bad.grp"), c));
        Segment seg;
        const float v[3] = {0, 0, 0};
        NewGroupRecord({}, "kept", &seg.groups, v);
        // The head must be this very record after the failed read, which shows that the list was
        // not replaced.
        GroupRecord* before = seg.groups;
        EXPECT_EQ(ReadGroupFile(dir.File("bad.grp"), &seg.groups), 0);
        EXPECT_EQ(seg.groups, before);
    }
    // A group count of 0 is an empty list and a success.
    ASSERT_TRUE(WriteFileBytes(dir.File("none.grp"), "GROU 1 0 1 0 0 0\r\n0\r\n0\r\n"));
    // The lines end in CR LF here, which the reader accepts. The list stays null, so success has
    // to be told from the return value and not from the pointer.
    GroupRecord* list = nullptr;
    EXPECT_EQ(ReadGroupFile(dir.File("none.grp"), &list), 1);
    EXPECT_EQ(list, nullptr);
}

}  // namespace
