// File names a document may hold that are no files of a folder (devices, data streams), the
// folder trees a save may write in, and the crafted names of the shared table through the
// stored-path resolver and the file primitives every writer saves through.
#include "foundation/util/write_approval.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <new>
#include <string>
#include <vector>

#include "foundation/util/error_log.h"
#include "foundation/util/file_io.h"
#include "foundation/util/file_name_checks.h"
#include "foundation/util/logical_drives.h"
#include "foundation/util/memory_pool.h"
#include "foundation/util/pool_faults.h"
#include "foundation/util/stored_path.h"
#include "testing/crafted_names.h"
#include "testing/japanese_names.h"
#include "testing/pool_refusals.h"
#include "testing/recording_seam.h"
#include "testing/temp_dir.h"

namespace {

const StringTableEntry kTexts[] = {
    {30, "Unrecognized Project"},
    {301, "KX3D Pro"},
    {757, "Locate this File:"},
    {13340, "Devices, not files: ["},
    {13341, "A data stream, not a file: ["},
    {13342, "Write into this folder?\n\n["},
    {13343, "]\n\nIt lies outside the document's folder:\n["},
    {13344, "Write into this folder on the network?\n\n["},
};

constexpr int kOkExclamation = 7, kYesNo = 3;

TEST(FileNameChecks, DevicesStreamsAndTheDeviceNamespace) {
    const struct {
        const char* path;
        FileNameFault fault;
    } cases[] = {
        {"CON", kFileNameDevice},
        {"con.txt", kFileNameDevice},
        {"C:\\work\\NUL.tga", kFileNameDevice},
        {"C:\\work\\nul.tar.gz", kFileNameDevice},
        {"C:/work/com1", kFileNameDevice},
        {"LPT9.act", kFileNameDevice},
        {"aux .x", kFileNameDevice},
        {"C:\\work\\CONOUT$", kFileNameDevice},
        {"PRN.", kFileNameDevice},
        {"COM\xB9.tga", kFileNameDevice},
        {"C:\\CON\\x.seg", kFileNameDevice},  // a device as a folder
        {"\\\\.\\COM1", kFileNameDevice},
        {"\\\\?\\C:\\x.seg", kFileNameDevice},
        {"\\??\\C:\\x.seg", kFileNameDevice},
        {"x.tga:stream", kFileNameStream},
        {"C:\\work\\x.tga:stream:$DATA", kFileNameStream},
        {"Data:x.seg", kFileNameStream},  // a project no list maps is no file either
        {"COM10", kFileNameSound},
        {"CONSOLE.tga", kFileNameSound},
        {"nullify.seg", kFileNameSound},
        {"C:\\work\\icon.tga", kFileNameSound},
        {"C:x.seg", kFileNameSound},
        {"\\\\host\\share\\x.tga", kFileNameSound},
        {"/tmp/lpt/x", kFileNameSound},
        {"", kFileNameSound},
    };
    for (const auto& c : cases) EXPECT_EQ(CheckFileName(c.path), c.fault) << c.path;
}

// The names as the file system takes them: Windows ignores case and drops one trailing dot
// of a folder's name when it opens a file, the native hosts take every name literally;
// a folder's trailing blank makes another folder on both.
#ifdef _WIN32
constexpr bool kOnWindows = true;
#else
constexpr bool kOnWindows = false;
#endif

TEST(FileNameChecks, FolderTreesTakeNamesAsTheFileSystemDoes) {
    const struct {
        const char* path;
        const char* folder;
        bool inside;
    } cases[] = {
        {"C:\\doc\\x.tga", "C:\\doc", true},
        {"c:\\DOC\\sub\\x", "C:\\doc\\", kOnWindows},
        {"C:\\doc", "C:\\doc", true},
        {"C:/doc/x", "C:\\doc", true},
        {"C:\\doc\\.\\x", "C:\\doc", true},
        {"C:\\doc\\sub\\..\\x", "C:\\doc", true},
        {"C:\\doc.\\x", "C:\\doc", kOnWindows},
        {"C:\\doc..\\x", "C:\\doc", false},  // Windows drops one dot: the folder "doc."
        {"C:\\doc \\x", "C:\\doc", false},
        {"C:\\doc\\sub \\..\\..\\doc \\x", "C:\\doc", false},
        {"C:\\doc \\sub\\x", "C:\\doc\\sub", false},
        {"C:\\a.\\doc\\x", "C:\\a\\doc", kOnWindows},
        {"C:\\a \\doc\\x", "C:\\a\\doc", false},
        {"C:\\doc\\x.tga. ", "C:\\doc", true},
        {"C:\\..\\..\\doc\\x", "C:\\doc", true},  // nothing climbs above the drive
        {"C:\\docs\\x", "C:\\doc", false},
        {"C:\\doc\\..\\x", "C:\\doc", false},
        {"C:\\doc\\sub\\..\\..\\x", "C:\\doc", false},
        // Windows makes "..." a ".." that no open takes; elsewhere it is a folder's name.
        {"C:\\doc\\...\\x", "C:\\doc", !kOnWindows},
        {"C:\\other\\...\\doc\\x", "C:\\doc", false},
        {"C:\\doc\\.. \\x", "C:\\doc", true},
        {"D:\\doc\\x", "C:\\doc", false},
        {"x.tga", "C:\\doc", false},  // a relative name lands where the program runs
        {"C:x.tga", "C:\\", false},   // so does a drive's current folder
        {"\\doc\\x", "C:\\doc", false},
        {"\\\\host\\share\\x", "\\\\host\\share", true},
        {"\\\\host\\share\\..\\other\\x", "\\\\host\\share", true},  // the share is the root
        {"\\\\host\\other\\x", "\\\\host\\share", false},
        {"/tmp/a/b", "/tmp/a", true},
        {"/tmp/ab", "/tmp/a", false},
        {"C:\\doc\\x", "", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsInFolderTree(c.path, c.folder), c.inside) << c.path << " in " << c.folder;
    const struct {
        const char* path;
        const char* normal;
    } normals[] = {
        {"C:\\a\\.\\b\\..\\c", "C:\\a\\c"},
        {"C:\\a \\b.\\c", kOnWindows ? "C:\\a \\b\\c" : "C:\\a \\b.\\c"},
        {"C:/a//b/", "C:\\a\\b"},
        {"C:\\..", "C:\\"},
        {"..\\x", "..\\x"},
        {"a\\..\\..\\x", "..\\x"},
        {"\\\\h\\s\\..\\x", "\\\\h\\s\\x"},
        {"/tmp/./x", "\\tmp\\x"},
    };
    for (const auto& n : normals) EXPECT_STREQ(NormalPath(n.path).Text(), n.normal) << n.path;
}

// In code page 932 a part holding ソ or 表 (second byte "\") or ポ ("|") is a sound name.
TEST(FileNameChecks, JapaneseNamePartsAreSound) {
    Japanese932Scope japanese;
    if (!japanese.Active()) GTEST_SKIP() << "the system's code page is not 932";
    for (const char* good : {KX_SOFA, KX_HYO, KX_PO, KX_YAMA "." KX_UDE})
        EXPECT_TRUE(IsSoundNamePart(good)) << good;
    for (const char* bad : {KX_SOFA "\\x", KX_HYO "|", KX_PO ":"}) EXPECT_FALSE(IsSoundNamePart(bad)) << bad;
}

TEST(FileNameChecks, NamePartsNetworkPathsAndRoots) {
    for (const char* good : {"hand", "Hand 2", "a.b", "con2", "-"})
        EXPECT_TRUE(IsSoundNamePart(good)) << good;
    for (const char* bad :
         {"", ".", "..", "...", ". .", "CON", "lpt1", "a\\b", "a/b", "c:", "a*", "a?", "a|b"})
        EXPECT_FALSE(IsSoundNamePart(bad)) << bad;
    EXPECT_TRUE(IsNetworkPath("\\\\host\\share\\x"));
    EXPECT_TRUE(IsNetworkPath("//host/share"));
    EXPECT_FALSE(IsNetworkPath("\\\\.\\COM1"));
    EXPECT_FALSE(IsNetworkPath("C:\\x"));
    for (const char* root : {"", "C:", "C:\\", "\\", "/", "\\\\host\\share", "C:\\.."})
        EXPECT_TRUE(IsRootFolder(root)) << root;
    for (const char* folder : {"C:\\a", "/tmp", "\\\\host\\share\\a"})
        EXPECT_FALSE(IsRootFolder(folder)) << folder;
}

class WriteApprovals : public ::testing::Test {
protected:
    void SetUp() override { RegisterStringTable(kTexts, sizeof kTexts / sizeof kTexts[0]); }
    void TearDown() override {
        ClearTempDirectory();
        SetProjectListPath(String());
        RegisterStringTable(nullptr, 0);
    }
    // A document writer's steps: the folders made, the file written aside and moved in.
    static bool Write(const std::string& path) {
        const String name(path.c_str());
        if (!CreateDirectoryPath(name)) return false;
        ReplacingFile file;
        if (!file.Open(name)) return false;
        std::fputs("written\n", file.Stream());
        return file.Commit();
    }
    static bool Exists(const std::string& path) {
        std::error_code ec;
        return std::filesystem::exists(HostPath(String(path.c_str())).Text(), ec);
    }
    // Entries of a folder, names only ("" for none).
    static std::string Entries(const std::string& folder) {
        std::string names;
        std::error_code ec;
        for (const auto& e :
             std::filesystem::recursive_directory_iterator(HostPath(String(folder.c_str())).Text(), ec))
            names += e.path().filename().string() + " ";
        return names;
    }
    static std::string Bracketed(const std::string& folder) {
        return std::string("[") + NormalFolder(folder.c_str()).Text() + "]";
    }
    RecordingSeam seam_;
};

TEST_F(WriteApprovals, CraftedNamesThroughTheResolverAndTheFilePrimitives) {
    for (const CraftedName& name : CraftedNames()) {
        SCOPED_TRACE(name.what);
        CraftedNamesFolder folder;
        seam_.boxes.clear();
        seam_.boxAnswers.clear();
        int result = -1;
        const std::string path = folder.Resolve(name, &result);
        const bool refused = name.kind == CraftedKind::kDevice || name.kind == CraftedKind::kStream;
        // Reading: a bare name is the document folder's file; devices and streams are refused
        // with their message; names elsewhere stay readable, as linked files are.
        EXPECT_EQ(result, refused ? 0 : 1) << path;
        if (name.kind == CraftedKind::kBare) {
            EXPECT_EQ(path, folder.Doc() + "\\holdout");
        }
        if (refused) {
            ASSERT_EQ(seam_.boxes.size(), 1u) << path;
            EXPECT_EQ(seam_.boxes[0].kind, kOkExclamation);
            EXPECT_EQ(
                seam_.boxes[0].text.rfind(name.kind == CraftedKind::kDevice ? "Devices" : "A data stream", 0),
                0u)
                << seam_.boxes[0].text;
            EXPECT_NE(seam_.boxes[0].text.find("[" + path + "]"), std::string::npos) << seam_.boxes[0].text;
        } else {
            EXPECT_TRUE(seam_.boxes.empty()) << seam_.boxes[0].text;
        }

        // Writing while the document is saved, the user answering No to any question.
        seam_.boxes.clear();
        {
            WriteScope save(String(folder.Doc().c_str()));
            seam_.boxAnswers = {0};
            const bool written = Write(path);
            EXPECT_EQ(written, name.kind == CraftedKind::kBare);
            if (name.kind == CraftedKind::kBare) {
                EXPECT_TRUE(Exists(folder.File(name.file)));
                EXPECT_TRUE(seam_.boxes.empty());
            } else {
                ASSERT_EQ(seam_.boxes.size(), 1u) << "one box, then nothing: " << path;
                EXPECT_EQ(seam_.boxes[0].kind, refused ? kOkExclamation : kYesNo);
            }
            if (name.kind == CraftedKind::kOutside || name.kind == CraftedKind::kNetwork) {
                // The question shows the resolved folder, its climbing worked out.
                const std::string where = name.kind == CraftedKind::kNetwork
                                              ? std::string("\\\\host\\share")
                                              : String(folder.File(name.file).c_str()).Directory().Text();
                EXPECT_NE(seam_.boxes[0].text.find(Bracketed(where)), std::string::npos)
                    << seam_.boxes[0].text;
                EXPECT_EQ(seam_.boxes[0].text.rfind(name.kind == CraftedKind::kNetwork
                                                        ? "Write into this folder on the network"
                                                        : "Write into this folder?",
                                                    0),
                          0u)
                    << seam_.boxes[0].text;
                EXPECT_NE(seam_.boxes[0].text.find(Bracketed(folder.Doc())), std::string::npos)
                    << seam_.boxes[0].text;
                if (*name.file) {
                    EXPECT_FALSE(Exists(folder.File(name.file)));
                }
            }
        }
        // Nothing was opened or made in the document's folder for a refused name (natively a
        // device name would have become a file there).
        if (refused) {
            EXPECT_EQ(Entries(folder.Doc()), "");
        }
        // Agreed to, the write outside goes ahead.
        if (name.kind == CraftedKind::kOutside) {
            seam_.boxes.clear();
            WriteScope save(String(folder.Doc().c_str()));
            seam_.boxAnswers = {1};
            EXPECT_TRUE(Write(path));
            EXPECT_TRUE(Exists(folder.File(name.file)));
            EXPECT_EQ(seam_.boxes.size(), 1u);
        }
    }
}

// Names whose folders end in blanks or dots, climb through such folders or differ only in
// case, written by a document in "proj\\doc" of a test folder while it is saved, every
// question agreed to: the file system decides where each file lands, and the question comes
// exactly when that is outside the document's folder tree, naming the folder it lands in.
TEST_F(WriteApprovals, TheQuestionComesExactlyWhenTheFileLandsOutsideTheDocumentsTree) {
    const struct {
        const char* stored;  // as the document names the file
        bool askedOnWindows;
        bool askedNatively;
    } cases[] = {
        {"..\\doc \\a.tga", true, true},
        {"..\\doc..\\a.tga", true, true},  // Windows drops one dot: the folder "doc."
        {"..\\doc.\\a.tga", false, true},  // Windows drops the dot: the document's folder
        {"..\\doc. \\a.tga", true, true},
        {"..\\..\\proj \\doc\\a.tga", true, true},
        {"..\\..\\proj.\\doc\\a.tga", false, true},
        {"..\\DOC\\a.tga", false, true},
        {"sub \\a.tga", false, false},
        {"sub.\\deeper \\a.tga", false, false},
        {"sub \\..\\..\\doc \\a.tga", true, true},
        {"a.tga. ", false, false},
        {".. \\a.tga", false, false},
        // Windows makes "..." a ".." no open takes: asked, and nothing lands.
        {"...\\a.tga", true, false},
        {"..\\x\\...\\doc\\a.tga", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        TempDir dir;
        const std::string doc = dir.File("proj") + dir.Path().back() + "doc";
        ASSERT_TRUE(std::filesystem::create_directories(doc));
        std::string path;
        {
            BaseDirectoryScope base(String(doc.c_str()));
            String stored(c.stored);
            ASSERT_EQ(ResolveStoredPath(kPathStyleNative, &stored), 1);
            path = stored.Text();
        }
        seam_.boxes.clear();
        seam_.boxAnswers = {1};
        bool written;
        {
            WriteScope save(String(doc.c_str()));
            written = Write(path);
        }
        const bool asked = kOnWindows ? c.askedOnWindows : c.askedNatively;
        // (A folder no open takes is also reported as not made.)
        std::vector<RecordingSeam::Box> questions;
        for (const auto& box : seam_.boxes)
            if (box.kind == kYesNo) questions.push_back(box);
        ASSERT_EQ(questions.size(), asked ? 1u : 0u);
        // Where it landed: the one file in the test folder.
        const std::vector<std::string> files = FilesBelow(dir.Path());
        ASSERT_LE(files.size(), 1u);
        EXPECT_EQ(written, files.size() == 1);
        if (files.empty()) {
            EXPECT_TRUE(kOnWindows && asked) << "only a name no open takes lands nowhere";
            continue;
        }
        const bool inside = files[0].rfind("proj/doc/", 0) == 0;
        EXPECT_EQ(asked, !inside) << "landed at [" << files[0] << "]";
        if (asked) {
            const std::string folder = dir.Path() + files[0].substr(0, files[0].rfind('/'));
            EXPECT_NE(questions[0].text.find("[" + std::string(NormalFolder(folder.c_str()).Text()) + "]"),
                      std::string::npos)
                << questions[0].text;
        }
    }
}

TEST_F(WriteApprovals, AnAnswerHoldsForItsFolderTreeUntilTheSaveEnds) {
    TempDir dir;
    const std::string doc = dir.File("doc"), a = dir.File("a"), b = dir.File("b");
    {
        WriteScope save(String(doc.c_str()));
        seam_.boxAnswers = {1, 0};
        EXPECT_TRUE(Write(a + "/x.tga"));
        EXPECT_TRUE(Write(a + "/sub/y.tga"));  // below the folder agreed to
        EXPECT_FALSE(WriteDeclined());
        EXPECT_FALSE(Write(b + "/x.tga"));
        EXPECT_TRUE(WriteDeclined());  // the save's failure is the user's answer
        EXPECT_FALSE(Write(b + "/z.tga"));  // declined once: not asked again
        {
            // A save inside this one (a figure saved with its scene) writes where this one may.
            WriteScope figure(String(b.c_str()));
            EXPECT_EQ(ApproveWrite(String((b + "/w.tga").c_str())), 0);
        }
        EXPECT_EQ(seam_.boxes.size(), 2u);
        // The program's own files are written wherever they are.
        SetTempDirectory(String(dir.File("temp").c_str()));
        SetProjectListPath(String(dir.File("PROJECTS.QPX").c_str()));
        EXPECT_TRUE(Write(dir.File("temp/temp.tga")));
        EXPECT_EQ(SaveLogicalDrives(), 1);
        // FileOpenStream and FileOpen ask too when they would write; a read never asks.
        EXPECT_EQ(FileOpenStream(String((b + "/s.txt").c_str()), "wb"), nullptr);
        EXPECT_EQ(FileOpen(String((b + "/h.bin").c_str()), O_CREAT | O_WRONLY | O_BINARY), -1);
        EXPECT_EQ(FileOpenStream(String((b + "/s.txt").c_str()), "rb"), nullptr);
        EXPECT_EQ(seam_.boxes.size(), 2u);
    }
    EXPECT_TRUE(Exists(a + "/sub/y.tga"));
    EXPECT_FALSE(Exists(b));
    EXPECT_FALSE(WriteDeclined());
    // Another save asks again.
    seam_.boxes.clear();
    {
        WriteScope save(String(doc.c_str()));
        seam_.boxAnswers = {1};
        EXPECT_TRUE(Write(b + "/x.tga"));
        EXPECT_EQ(seam_.boxes.size(), 1u);
    }
}

// A save refused memory as it names its folders (the pools' OutOfMemory, as a recovery point
// has it) leaves by the exception with no save standing: a write after it is asked about as
// one outside any save is, not as one outside that save's folders, and the next save's own
// folders are its own again.
TEST_F(WriteApprovals, ASaveRefusedMemoryAsItBeginsLeavesNoSaveStanding) {
    TempDir dir;
    const std::string doc = dir.File("doc"), also = dir.File("also");
    int thrown = 0;
    for (long long n = 1;; ++n) {
        SCOPED_TRACE("pool request " + std::to_string(n) + " refused");
        const bool threw = LeftByRefusal(PoolFaultMode::kNth, n, [&] {
            WriteScope save(String(doc.c_str()), String(also.c_str()));
        });
        seam_.boxes.clear();
        EXPECT_TRUE(Write(dir.File("anywhere/x.tga")));
        {
            WriteScope save(String(doc.c_str()), String(also.c_str()));
            EXPECT_TRUE(Write(also + "/x.tga"));
        }
        EXPECT_TRUE(seam_.boxes.empty());
        if (!threw) break;
        ++thrown;
    }
    EXPECT_GT(thrown, 0);
}

TEST_F(WriteApprovals, WithoutASaveOnlyDevicesAndStreamsAreRefused) {
    TempDir dir;
    EXPECT_TRUE(Write(dir.File("anywhere/x.tga")));
    EXPECT_TRUE(seam_.boxes.empty());
    for (const char* device : {"NUL", "com1.tga", "x/LPT1"}) {
        seam_.boxes.clear();
        EXPECT_FALSE(Write(dir.File(device))) << device;
        ASSERT_EQ(seam_.boxes.size(), 1u) << device;
        EXPECT_EQ(seam_.boxes[0].kind, kOkExclamation);
        // Nor is it opened for reading.
        EXPECT_EQ(FileOpenStream(String(dir.File(device).c_str()), "rb"), nullptr);
        EXPECT_EQ(FileExists(String(dir.File(device).c_str())), 0);
    }
    EXPECT_EQ(Entries(dir.Path()), "anywhere x.tga ");
}

}  // namespace
