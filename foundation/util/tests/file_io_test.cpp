#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#ifdef _WIN32
#include <process.h>
#else
#include <unistd.h>
#endif

#include "foundation/util/file_io.h"
#include "foundation/util/stored_path.h"
#include "testing/recording_seam.h"
#include "testing/temp_dir.h"

namespace {

std::vector<std::string> ReadAllLines(const std::string& path, int size = kLineSize) {
    std::vector<std::string> lines;
    std::FILE* f = FileOpenStream(path.c_str(), "rb");
    if (!f) return {"<cannot open>"};
    std::vector<char> buffer(static_cast<std::size_t>(size));
    while (ReadLine(buffer.data(), size, f)) lines.push_back(buffer.data());
    std::fclose(f);
    return lines;
}

const StringTableEntry kTexts[] = {{29, "Create Directory Error"}, {301, "KX3D Pro"}};

}  // namespace

TEST(ReadLine, KeepsEveryCharacterAndEveryRecordBoundary) {
    TempDir dir;
    const std::string longLine(300, 'x');
    const std::string exact(255, 'y');
    struct Case {
        std::string bytes;
        std::vector<std::string> lines;
    } cases[] = {
        {"a\nb\n", {"a", "b"}},
        {"a\nlast", {"a", "last"}},  // no final newline: the last character stays
        {"\n\n", {"", ""}},
        {"a\r\nb\r\n", {"a", "b"}},
        {"", {}},
        {"z", {"z"}},
        {longLine + "\nnext\n", {std::string(255, 'x'), "next"}},  // the tail is no record
        {exact + "\nnext\n", {exact, "next"}},
        {exact + "\r\nnext", {exact, "next"}},
        {longLine, {std::string(255, 'x')}},
    };
    int n = 0;
    for (const Case& c : cases) {
        std::string path = dir.File("lines" + std::to_string(n++) + ".txt");
        ASSERT_TRUE(WriteFileBytes(path, c.bytes));
        EXPECT_EQ(ReadAllLines(path), c.lines) << c.bytes.size() << " bytes";
    }
    EXPECT_EQ(ReadAllLines(std::string(KX_TEST_DATA) + "/figure_crlf.fig"),
              (std::vector<std::string>{"FIGU 6 0 1 0 0 0", "figure body"}));
}

TEST(FilePrimitives, OpenReadWriteSeekDeleteAndExist) {
    TempDir dir;
    String path(dir.File("data.bin").c_str());
    EXPECT_EQ(FileExists(path), 0);
    int out = FileOpen(path, O_WRONLY | O_CREAT | O_TRUNC | O_BINARY);
    ASSERT_GE(out, 0);
    EXPECT_EQ(FileWrite(out, "0123456789", 10), 10);
    EXPECT_EQ(FileClose(out), 0);
    EXPECT_EQ(FileExists(path), 1);
    int in = FileOpen(path, O_RDONLY | O_BINARY);
    ASSERT_GE(in, 0);
    EXPECT_EQ(FileSeek(in, 4, SEEK_SET), 4);
    char buffer[16] = {};
    EXPECT_EQ(FileRead(in, buffer, sizeof buffer), 6);
    EXPECT_STREQ(buffer, "456789");
    FileClose(in);
    EXPECT_EQ(FileOpen(String(dir.File("missing.bin").c_str()), O_RDONLY), -1);
    EXPECT_EQ(DirectoryExists(String(dir.Path().c_str())), 1);
    EXPECT_EQ(DirectoryExists(path), 0);
    EXPECT_EQ(FileDelete(String("")), 0);
    EXPECT_EQ(FileDelete(String()), 0);
    EXPECT_EQ(FileDelete(path), 1);
    EXPECT_EQ(FileExists(path), 0);
    EXPECT_EQ(FileDelete(path), 0);
}

// A file written beside its target replaces it only when complete; a failed or abandoned
// one leaves the older file and nothing of its own; a directory at either name is never
// opened, replaced or removed.
TEST(ReplacingFile, ReplacesOnlyAfterACompleteWriteAndNeverTouchesADirectory) {
    TempDir dir;
    namespace fs = std::filesystem;
    const String target(dir.File("doc.txt").c_str());
    ASSERT_TRUE(WriteFileBytes(dir.File("doc.txt"), "older"));
    {
        ReplacingFile file;
        ASSERT_TRUE(file.Open(target));
        std::fputs("newer", file.Stream());
        EXPECT_EQ(ReadFileBytes(dir.File("doc.txt")), "older");  // still, while it is written
        EXPECT_TRUE(fs::exists(dir.File("doc.txt.new")));
        file.Fail();
        EXPECT_FALSE(file.Commit());
    }
    EXPECT_EQ(ReadFileBytes(dir.File("doc.txt")), "older");
    EXPECT_FALSE(fs::exists(dir.File("doc.txt.new")));
    {
        ReplacingFile file;
        ASSERT_TRUE(file.Open(target));
        std::fputs("abandoned", file.Stream());
    }  // discarded when it goes
    EXPECT_EQ(ReadFileBytes(dir.File("doc.txt")), "older");
    EXPECT_FALSE(fs::exists(dir.File("doc.txt.new")));
    // A file of the user's where the older one may step aside (on Windows) stays.
    ASSERT_TRUE(WriteFileBytes(dir.File("doc.txt.old"), "mine"));
    {
        ReplacingFile file;
        ASSERT_TRUE(file.Open(target));
        std::fputs("newer", file.Stream());
        EXPECT_TRUE(file.Commit());
    }
    EXPECT_EQ(ReadFileBytes(dir.File("doc.txt")), "newer");
    EXPECT_EQ(ReadFileBytes(dir.File("doc.txt.old")), "mine");
    EXPECT_FALSE(fs::exists(dir.File("doc.txt.new")));
    EXPECT_FALSE(fs::exists(dir.File("doc.txt.old2")));

    // Directories, empty or not, at the target's name or the unfinished one's.
    ASSERT_TRUE(fs::create_directory(dir.File("folder")));
    ASSERT_TRUE(fs::create_directory(dir.File("empty")));
    ASSERT_TRUE(fs::create_directory(dir.File("aside.txt.new")));
    ReplacingFile file;
    EXPECT_FALSE(file.Open(String(dir.File("folder").c_str())));
    EXPECT_FALSE(file.Open(String(dir.File("empty").c_str())));
    EXPECT_FALSE(file.Open(String(dir.File("aside.txt").c_str())));
    EXPECT_EQ(FileDelete(String(dir.File("empty").c_str())), 0);
    ASSERT_TRUE(WriteFileBytes(dir.File("finished.txt"), "done"));
    EXPECT_EQ(ReplaceFileWith(String(dir.File("finished.txt").c_str()), String(dir.File("empty").c_str())), 0);
    EXPECT_FALSE(fs::exists(dir.File("finished.txt")));  // the program's own file goes
    for (const char* name : {"folder", "empty", "aside.txt.new"}) EXPECT_TRUE(fs::is_directory(dir.File(name))) << name;
    EXPECT_FALSE(fs::exists(dir.File("folder.new")));
    EXPECT_FALSE(fs::exists(dir.File("empty.new")));
}

TEST(FilePrimitives, CreateDirectoryPathMakesEachMissingLevel) {
    TempDir dir;
    RecordingSeam seam;
    auto cwd = std::filesystem::current_path();
    String file((dir.Path() + "new1\\new2\\file.seg").c_str());
    EXPECT_EQ(CreateDirectoryPath(file), 1);
    EXPECT_TRUE(std::filesystem::is_directory(dir.Path() + "new1/new2"));
    EXPECT_FALSE(std::filesystem::exists(dir.Path() + "new1/new2/file.seg"));
    EXPECT_EQ(CreateDirectoryPath(file), 1);  // already there
    EXPECT_EQ(std::filesystem::current_path(), cwd);
    // A relative path gets its first level too.
    std::filesystem::current_path(dir.Path());
    int relative = CreateDirectoryPath("rel1\\rel2\\file.seg");
    std::filesystem::current_path(cwd);
    EXPECT_EQ(relative, 1);
    EXPECT_TRUE(std::filesystem::is_directory(dir.Path() + "rel1/rel2"));
    // An empty path (a render's temporary folder left unset) names nothing to make; no byte
    // past its end is read.
    EXPECT_EQ(CreateDirectoryPath(String("")), 1);
    EXPECT_EQ(CreateDirectoryPath(String()), 1);
    EXPECT_TRUE(seam.boxes.empty());
}

TEST(FilePrimitives, CreateDirectoryPathReportsTheDirectoryItCannotMake) {
    TempDir dir;
    RecordingSeam seam;
    RegisterStringTable(kTexts, 2);
    ASSERT_TRUE(WriteFileBytes(dir.File("blocker"), "a file, not a directory"));
    EXPECT_EQ(CreateDirectoryPath(String((dir.Path() + "blocker\\sub\\file.seg").c_str())), 0);
    ASSERT_EQ(seam.boxes.size(), 1u);
    EXPECT_EQ(seam.boxes[0].text, "Create Directory Error [ " + dir.Path() + "blocker ].");
    EXPECT_EQ(seam.boxes[0].kind, 0);
    EXPECT_EQ(seam.boxes[0].caption, "KX3D Pro");
    RegisterStringTable(nullptr, 0);
}

TEST(ByteOrder, FieldsSwapInPlace) {
    unsigned char b32[4] = {1, 2, 3, 4};
    BigEndian32(b32);
    EXPECT_EQ(std::memcmp(b32, "\x04\x03\x02\x01", 4), 0);
    unsigned char b16[2] = {1, 2};
    BigEndian16(b16);
    EXPECT_EQ(b16[0], 2);
    std::uint32_t value = 0x11223344;
    LittleEndian32(&value);  // little-endian file order is host order here
    EXPECT_EQ(value, 0x11223344u);
    unsigned char source[3] = {7, 8, 9}, target[3] = {};
    CopyBytes(source, target, 3);
    EXPECT_EQ(std::memcmp(source, target, 3), 0);
    FillBytes(target, 0xEE, 2);
    EXPECT_EQ(target[1], 0xEE);
    EXPECT_EQ(target[2], 9);
}

namespace {

// Files of this process the scratch streams may leave in the temporary folder.
int ScratchFilesLeft() {
    namespace fs = std::filesystem;
#ifdef _WIN32
    const std::string mine = "kx3d-" + std::to_string(_getpid()) + "-";
#else
    const std::string mine = "kx3d-" + std::to_string(getpid()) + "-";
#endif
    int n = 0;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(fs::temp_directory_path(), ec))
        n += entry.path().filename().string().rfind(mine, 0) == 0;
    return n;
}

}  // namespace

TEST(ScratchFile, EachStreamKeepsItsOwnBytesAndLeavesNothingBehind) {
    const int before = ScratchFilesLeft();
    std::vector<std::FILE*> streams;
    for (int i = 0; i < 40; ++i) {
        std::FILE* f = OpenScratchFile();
        ASSERT_NE(f, nullptr) << i;
        streams.push_back(f);
        // Binary: a line end stays one byte, as the documents are written.
        std::fprintf(f, "stream %d\n%s", i, std::string(std::size_t(i), 'x').c_str());
    }
#ifdef _WIN32
    // Named files in the temporary folder while they are open (so the count below sees them).
    EXPECT_EQ(ScratchFilesLeft() - before, 40);
#endif
    for (int i = 0; i < 40; ++i) {
        std::FILE* f = streams[std::size_t(i)];
        const std::string mine = "stream " + std::to_string(i) + "\n" + std::string(std::size_t(i), 'x');
        EXPECT_EQ(std::ftell(f), long(mine.size())) << i;
        std::rewind(f);
        std::string text(mine.size() + 8, '\0');
        text.resize(std::fread(&text[0], 1, text.size(), f));
        EXPECT_EQ(text, mine) << i;
        std::fclose(f);
    }
    EXPECT_EQ(ScratchFilesLeft(), before);
}
