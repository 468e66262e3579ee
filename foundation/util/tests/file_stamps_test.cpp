// A document's file written by another program since the program read or saved it is
// replaced only when the user says so: what the other program may have done to the file,
// the question and both answers, the program's own saves (which ask nothing next time), and
// the files the program never kept a stamp of.
#include "foundation/util/file_stamps.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>

#include "foundation/util/file_io.h"
#include "resources/program_strings.h"
#include "testing/recording_seam.h"
#include "testing/temp_dir.h"

namespace {

namespace fs = std::filesystem;

constexpr int kMsgChangedByOther = 13370;
constexpr int kYesNo = 3, kYes = 1, kNo = 0;

// The program's own save of the file, as every document writer makes it.
bool ProgramSaves(const std::string& path, const std::string& text) {
    if (!ApproveReplacing(String(path.c_str()))) return false;
    ReplacingFile file;
    if (!file.Open(String(path.c_str()))) return false;
    std::fputs(text.c_str(), file.Stream());
    return file.Commit();
}

class FileStamps : public ::testing::Test {
protected:
    void SetUp() override {
        // The program's own texts, as the user reads them (another test may have put a
        // table of its own in their place).
        RegisterProgramStrings();
        ForgetFileStamps();
    }
    void TearDown() override { ForgetFileStamps(); }
    TempDir dir_;
    RecordingSeam seam_;
};

TEST_F(FileStamps, WhatAnotherProgramDidDecidesWhetherTheSaveAsks) {
    const struct {
        const char* what;
        std::function<void(const std::string&)> other;
        bool asks;
    } cases[] = {
        {"nothing", [](const std::string&) {}, false},
        {"wrote it in place, longer", [](const std::string& p) { WriteFileBytes(p, "SCUL 4 other program's\n"); },
         true},
        // A writer that saves aside and renames, as this program does, within the same second
        // and with the same length: only the file's number tells.
        {"put another file of the same size and time in its place",
         [](const std::string& p) {
             const auto time = fs::last_write_time(p);
             WriteFileBytes(p + ".tmp", "SCUL 4 yours..\n");
             fs::last_write_time(p + ".tmp", time);
             fs::rename(p + ".tmp", p);
         },
         true},
        {"touched it",
         [](const std::string& p) { fs::last_write_time(p, fs::last_write_time(p) + std::chrono::seconds(5)); }, true},
        // Nothing is there to lose: the save puts the document back.
        {"removed it", [](const std::string& p) { fs::remove(p); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ForgetFileStamps();
        seam_.boxes.clear();
        const std::string path = dir_.File("head.seg");
        ASSERT_TRUE(WriteFileBytes(path, "SCUL 4 mine...\n"));
        KeepFileStamp(String(path.c_str()));  // the document is read
        c.other(path);
        const std::string before = ReadFileBytes(path);
        seam_.boxAnswers = {kNo};
        ReplaceRefusals refused;
        EXPECT_EQ(ProgramSaves(path, "SCUL 4 saved\n"), !c.asks);
        EXPECT_EQ(refused.Any(), c.asks);
        ASSERT_EQ(seam_.boxes.size(), c.asks ? 1u : 0u);
        if (c.asks) {
            // No: the other program's file is as it left it.
            EXPECT_EQ(ReadFileBytes(path), before);
            EXPECT_EQ(seam_.boxes[0].kind, kYesNo);
            EXPECT_EQ(seam_.boxes[0].text,
                      "This file was changed by another program since it was opened:\n\n[" + path +
                          "]\n\nReplace it with this version?");
        } else {
            EXPECT_EQ(ReadFileBytes(path), "SCUL 4 saved\n");
        }
    }
}

TEST_F(FileStamps, YesReplacesTheFileAndTheProgramsOwnSavesAskNoMore) {
    const std::string path = dir_.File("walk.act");
    ASSERT_TRUE(WriteFileBytes(path, "ACTI 3 mine\n"));
    KeepFileStamp(String(path.c_str()));
    ASSERT_TRUE(WriteFileBytes(path, "ACTI 3 the other program's\n"));
    EXPECT_TRUE(ChangedSinceKept(String(path.c_str())));
    seam_.boxAnswers = {kNo, kYes};
    EXPECT_FALSE(ProgramSaves(path, "ACTI 3 first try\n"));
    EXPECT_TRUE(ChangedSinceKept(String(path.c_str())));  // No keeps asking
    EXPECT_TRUE(ProgramSaves(path, "ACTI 3 second try\n"));
    EXPECT_EQ(ReadFileBytes(path), "ACTI 3 second try\n");
    EXPECT_EQ(seam_.boxes.size(), 2u);
    // The stamp kept is the program's own file's, read back after its rename.
    EXPECT_FALSE(ChangedSinceKept(String(path.c_str())));
    for (int save = 0; save < 3; ++save) EXPECT_TRUE(ProgramSaves(path, "ACTI 3 save " + std::to_string(save) + "\n"));
    EXPECT_EQ(seam_.boxes.size(), 2u);
    // And the other program's next change is seen again.
    ASSERT_TRUE(WriteFileBytes(path, "ACTI 3 theirs again, longer\n"));
    seam_.boxAnswers = {kNo};
    EXPECT_FALSE(ProgramSaves(path, "ACTI 3 mine\n"));
    EXPECT_EQ(ReadFileBytes(path), "ACTI 3 theirs again, longer\n");
    EXPECT_EQ(seam_.BoxIds().size(), 3u);
}

TEST_F(FileStamps, FilesNeverReadOrSavedAsDocumentsAreNotAskedAbout) {
    // An export, a picture or a new document's first name: no stamp, no question, whatever
    // is at the name (a Save As onto another file asks its own question before).
    const std::string path = dir_.File("export.obj");
    ASSERT_TRUE(WriteFileBytes(path, "somebody's\n"));
    ReplacingFile picture;
    ASSERT_TRUE(picture.Open(String(path.c_str())));
    std::fputs("picture\n", picture.Stream());
    ASSERT_TRUE(picture.Commit());
    ASSERT_TRUE(WriteFileBytes(path, "somebody's again\n"));
    EXPECT_FALSE(ChangedSinceKept(String(path.c_str())));
    EXPECT_TRUE(ProgramSaves(path, "first save\n"));
    EXPECT_TRUE(seam_.boxes.empty());
    // From its first save on the document's file is kept.
    ASSERT_TRUE(WriteFileBytes(path, "somebody's once more\n"));
    EXPECT_TRUE(ChangedSinceKept(String(path.c_str())));
}

// A save under a new name that fails (a Save As whose companion could not be written) leaves
// whatever is at the name somebody else's: written again there, it is not asked about, as
// the Save As's own question about the existing file has been.
TEST_F(FileStamps, AFirstSaveThatFailsKeepsNoStamp) {
    const std::string path = dir_.File("arm.seg");
    ASSERT_TRUE(WriteFileBytes(path, "older arm"));
    ASSERT_EQ(ApproveReplacing(String(path.c_str())), 1);
    {
        ReplacingFile file;
        ASSERT_TRUE(file.Open(String(path.c_str())));
        std::fputs("SCUL 4 half\n", file.Stream());
        file.Discard();
    }
    ASSERT_TRUE(WriteFileBytes(path, "older arm, written again"));
    EXPECT_FALSE(ChangedSinceKept(String(path.c_str())));
    EXPECT_TRUE(ProgramSaves(path, "SCUL 4 arm\n"));
    EXPECT_TRUE(seam_.boxes.empty());
}

TEST_F(FileStamps, OneFileHoweverItsNameIsSpelt) {
    fs::create_directories(dir_.File("figure/Action"));
    const std::string path = dir_.File("figure/Action/walk.act");
    ASSERT_TRUE(WriteFileBytes(path, "ACTI 3 mine\n"));
    KeepFileStamp(String(dir_.File("figure/Action/../Action/./walk.act").c_str()));
    ASSERT_TRUE(WriteFileBytes(path, "ACTI 3 the other program's\n"));
    std::string backslashed = path;
#ifdef _WIN32
    for (char& ch : backslashed)
        if (ch == '/') ch = '\\';
#endif
    EXPECT_TRUE(ChangedSinceKept(String(backslashed.c_str())));
    seam_.boxAnswers = {kNo};
    EXPECT_FALSE(ProgramSaves(backslashed, "ACTI 3 mine\n"));
    ASSERT_EQ(seam_.BoxIds().size(), 1u);
}

TEST_F(FileStamps, AReadingKeepsTheStampOfTheFileAsItWasRead) {
    const std::string path = dir_.File("lamp.mat");
    ASSERT_TRUE(WriteFileBytes(path, "MATE 2 old\n"));
    KeepFileStamp(String(path.c_str()));
    ASSERT_TRUE(WriteFileBytes(path, "MATE 2 another program's\n"));
    // The file is read again (the document taken again from it): that is the version held.
    KeepFileStamp(String(path.c_str()));
    EXPECT_FALSE(ChangedSinceKept(String(path.c_str())));
    EXPECT_TRUE(ProgramSaves(path, "MATE 2 mine\n"));
    EXPECT_TRUE(seam_.boxes.empty());
    EXPECT_EQ(ReadFileBytes(path), "MATE 2 mine\n");
}

// Two documents hold one file (a segment in a Sculpture window and in a figure): each
// compares the file with what it read or saved itself, so the other's reading of a version
// another program wrote does not silence its question; a document that read nothing of the
// file goes by the file's last stamp, as reads and saves made outside any document do.
TEST_F(FileStamps, EachDocumentComparesTheFileWithWhatItReadItself) {
    const std::string path = dir_.File("arm.seg");
    const String name(path.c_str());
    int window = 0, figure = 0, copy = 0;  // the documents' objects
    auto saves = [&](const void* document, const std::string& text) {
        FileStampOwner owner(document);
        return ProgramSaves(path, text);
    };
    auto reads = [&](const void* document) {
        FileStampOwner owner(document);
        KeepFileStamp(name);
    };
    ASSERT_TRUE(WriteFileBytes(path, "SCUL 4 as read\n"));
    reads(&window);
    ASSERT_TRUE(WriteFileBytes(path, "SCUL 4 another program's, longer\n"));
    reads(&figure);  // the figure is posed: it holds the other program's version
    {
        FileStampOwner owner(&window);
        EXPECT_TRUE(ChangedSinceKept(name));
    }
    EXPECT_FALSE(ChangedSinceKept(name));  // the file's last stamp is the figure's reading
    // The window's save asks; No keeps the other program's file.
    seam_.boxAnswers = {kNo};
    EXPECT_FALSE(saves(&window, "SCUL 4 the window's\n"));
    ASSERT_EQ(seam_.boxes.size(), 1u);
    EXPECT_EQ(seam_.boxes[0].kind, kYesNo);
    EXPECT_NE(seam_.boxes[0].text.find("[" + path + "]"), std::string::npos) << seam_.boxes[0].text;
    EXPECT_EQ(ReadFileBytes(path), "SCUL 4 another program's, longer\n");
    // The figure, which read that version, saves without a question.
    EXPECT_TRUE(saves(&figure, "SCUL 4 the figure's\n"));
    EXPECT_EQ(seam_.boxes.size(), 1u);
    // The window holds neither version: it is still asked, and Yes writes.
    seam_.boxAnswers = {kYes};
    EXPECT_TRUE(saves(&window, "SCUL 4 the window's\n"));
    EXPECT_EQ(seam_.boxes.size(), 2u);
    EXPECT_EQ(ReadFileBytes(path), "SCUL 4 the window's\n");
    EXPECT_TRUE(saves(&window, "SCUL 4 the window's again\n"));
    EXPECT_EQ(seam_.boxes.size(), 2u);
    // Nor does the figure hold the window's version now.
    seam_.boxAnswers = {kNo};
    EXPECT_FALSE(saves(&figure, "SCUL 4 the figure's again\n"));
    EXPECT_EQ(seam_.boxes.size(), 3u);
    // A document that read nothing of the file goes by its last stamp, the window's save.
    EXPECT_TRUE(saves(&copy, "SCUL 4 the copy's\n"));
    EXPECT_EQ(seam_.boxes.size(), 3u);

    // A figure read again into the window's object: its stamps are the object's now. A
    // document gone forgets its own: another object at its address goes by the last stamp.
    ASSERT_TRUE(WriteFileBytes(path, "SCUL 4 another program's again, longer\n"));
    int fresh = 0;
    reads(&fresh);
    HandFileStampsOver(&fresh, &figure);
    EXPECT_TRUE(saves(&figure, "SCUL 4 the figure's, read again\n"));
    EXPECT_EQ(seam_.boxes.size(), 3u);
    {
        FileStampOwner owner(&window);
        EXPECT_TRUE(ChangedSinceKept(name));
    }
    ForgetFileStampsOf(&window);
    EXPECT_TRUE(saves(&window, "SCUL 4 a new window's\n"));
    EXPECT_EQ(seam_.boxes.size(), 3u);
}

// The look that lets the program take a file back as its own says yes only for a file of
// the program's own write that is there as stamped: never for a file it kept no stamp of, nor
// one that came where it stamped nothing, nor one changed since, nor one it only read, nor
// another program's file the user agreed to replace when asked (a Yes is no write), nor the
// program's own save over such a file.
TEST_F(FileStamps, OnlyAFileAsTheProgramLastStampedItIsUnchanged) {
    const struct {
        const char* what;
        std::function<void(const std::string&)> before;  // then the stamp is kept
        std::function<void(const std::string&)> after;
        bool unchanged;
    } cases[] = {
        {"the program's own save, untouched", [](const std::string&) {},
         [](const std::string& p) { ProgramSaves(p, "SCUL 4 mine\n"); }, true},
        {"another program's file where nothing was stamped", [](const std::string&) {},
         [](const std::string& p) { WriteFileBytes(p, "theirs\n"); }, false},
        {"nothing there still", [](const std::string&) {}, [](const std::string&) {}, false},
        {"a stamped file another program changed",
         [](const std::string& p) { WriteFileBytes(p, "mine\n"); },
         [](const std::string& p) { WriteFileBytes(p, "theirs, longer\n"); }, false},
        {"a file the program only read, as it was", [](const std::string& p) { WriteFileBytes(p, "mine\n"); },
         [](const std::string&) {}, false},
        {"the program's own save, read again as it was", [](const std::string&) {},
         [](const std::string& p) {
             ProgramSaves(p, "SCUL 4 mine\n");
             KeepFileStamp(String(p.c_str()));
         },
         true},
        {"another program's file where nothing was stamped, Yes to replacing it", [](const std::string&) {},
         [](const std::string& p) {
             WriteFileBytes(p, "theirs\n");
             EXPECT_EQ(ApproveReplacing(String(p.c_str())), 1);
         },
         false},
        {"the program's save over another program's file it was told to replace", [](const std::string&) {},
         [](const std::string& p) {
             WriteFileBytes(p, "theirs\n");
             EXPECT_TRUE(ProgramSaves(p, "SCUL 4 mine\n"));
             EXPECT_TRUE(ProgramSaves(p, "SCUL 4 mine again\n"));
         },
         false},
    };
    seam_.boxAnswers = {kYes, kYes};
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = dir_.File("case" + std::to_string(++n) + ".seg");
        c.before(path);
        KeepFileStamp(String(path.c_str()));
        c.after(path);
        EXPECT_EQ(UnchangedSinceKept(String(path.c_str())), c.unchanged);
    }
    // No stamp kept at all.
    const std::string never = dir_.File("never.seg");
    ASSERT_TRUE(WriteFileBytes(never, "somebody's\n"));
    EXPECT_FALSE(UnchangedSinceKept(String(never.c_str())));
    EXPECT_FALSE(ChangedSinceKept(String(never.c_str())));
}

// A file of the program's own that it took back (a failed Save As's model, saved as its own
// document) leaves no stamp: the next try's copy at that place is saved over unasked.
TEST_F(FileStamps, AFileTakenBackLeavesNoStampToAskAbout) {
    const std::string path = dir_.File("arm.seg");
    const int segment = 0;
    {
        const FileStampOwner document(&segment);
        ASSERT_TRUE(ProgramSaves(path, "SCUL 4 first try\n"));
    }
    ASSERT_EQ(std::remove(path.c_str()), 0);
    ForgetFileStampsAt(String(path.c_str()));
    ASSERT_TRUE(WriteFileBytes(path, "SCUL 4 the next try's copy, longer\n"));
    EXPECT_FALSE(ChangedSinceKept(String(path.c_str())));
    const FileStampOwner document(&segment);
    EXPECT_TRUE(ProgramSaves(path, "SCUL 4 next try\n"));
    EXPECT_TRUE(seam_.boxes.empty());
}

}  // namespace
