// A text document an editor saved as Unicode: UTF-16 in either byte order, with its mark or
// without, and (where the system's code page is another) UTF-8 with its mark or without, read
// as the program's own text in the code page, names and all, as a ReadingFile opens it. Unicode
// text that is not whole, or holds a character the code page has no place for, is refused,
// naming the file: not read, left as it is, and a save over it asks.
#include "foundation/util/text_form.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "foundation/util/code_page.h"
#include "foundation/util/file_stamps.h"
#include "foundation/util/host_files.h"
#include "foundation/util/load_scope.h"
#include "foundation/util/logical_drives.h"
#include "foundation/util/messages.h"
#include "foundation/util/reading_file.h"
#include "foundation/util/stored_line.h"
#include "foundation/util/windows_system.h"
#include "resources/program_strings.h"
#include "testing/editor_forms.h"
#include "testing/japanese_names.h"
#include "testing/recording_seam.h"
#include "testing/temp_dir.h"
#include "testing/timings.h"

namespace {

// A name of the code page's own, beyond ASCII: Japanese (a second byte "\" among them) where
// the code page is 932, a Western letter where it is 1252; native builds' code page is UTF-8.
// A file's path relative to a document's folder.
std::string NameOfTheCodePage() {
#ifdef _WIN32
    if (GetACP() == 932) return KX_SOFA "\\" KX_UDE ".seg";
    return "caf\xE9\\d\xE9j\xE0.seg";
#else
    return "caf\xC3\xA9\\\xE3\x82\xBD\xE3\x83\x95\xE3\x82\xA1.seg";
#endif
}

// The file NameOfTheCodePage names made in `folder` (with a trailing separator), as the files a
// document names stand beside it: what tells an editor's UTF-8 from the code page's text where
// its bytes are well-formed both ways (1252). (Native builds read UTF-8 as it stands.)
bool MakeTheNamedFile(const std::string& folder) {
#ifdef _WIN32
    const std::string name = NameOfTheCodePage();
    const std::size_t separator = LastSeparatorIndex(name);
    return HostMakeFolder(String((folder + name.substr(0, separator)).c_str())) &&
           WriteFileBytes(folder + name, "SCUL 5 0 1 0 0 0\n");
#else
    (void)folder;
    return true;
#endif
}

// UTF-16 little-endian bytes of the units, its mark first.
std::string Utf16Bytes(const std::u16string& units) {
    std::string bytes = "\xFF\xFE";
    for (char16_t u : units) {
        bytes += char(u & 0xFF);
        bytes += char(u >> 8);
    }
    return bytes;
}

// The lines a ReadingFile of the file gives, and whether it was refused.
struct Read {
    std::vector<std::string> lines;
    bool refused = false;
};

Read ReadLines(const std::string& path) {
    Read read;
    LoadScope scope;
    ReadingFile file(String(path.c_str()));
    read.refused = file.Refused();
    if (!file) return read;
    std::string line;
    while (ReadPathLine(file.get(), &line) == PathLine::kRead) read.lines.push_back(line);
    return read;
}

// The "x" a ReadingFile of the file gives, read in large pieces.
std::size_t CountOfX(const std::string& path) {
    LoadScope scope;
    ReadingFile file(String(path.c_str()));
    std::size_t count = 0;
    if (!file) return count;
    std::vector<char> buffer(std::size_t(1) << 16);
    for (std::size_t n; (n = std::fread(buffer.data(), 1, buffer.size(), file.get())) > 0;)
        count += std::size_t(std::count(buffer.data(), buffer.data() + n, 'x'));
    return count;
}

// A save over the file just refused (its one box said) asks first, naming it; No keeps it.
void ExpectASaveOverItAsks(RecordingSeam* seam, const std::string& path) {
    seam->boxAnswers = {0};
    EXPECT_EQ(ApproveReplacing(String(path.c_str())), 0);
    ASSERT_EQ(seam->boxes.size(), 2u);
    EXPECT_NE(seam->boxes[1].text.find(path), std::string::npos) << seam->boxes[1].text;
    seam->boxAnswers.clear();
    ForgetFileStamps();
}

}  // namespace

// A document's lines, a path beyond ASCII among them (a file that stands beside it), in every
// form an editor saves Unicode text in, read as the program wrote them: UTF-16 in both byte
// orders, with its mark and without; and UTF-8 with its mark and without it, which a Windows
// system of another code page converts to its own.
TEST(FileNamesInUnicodeText, UnicodeTextAnEditorSavedReadsAsTheCodePagesText) {
    RegisterProgramStrings();
    RecordingSeam seam;
    TempDir dir;
    const std::string name = NameOfTheCodePage();
    ASSERT_TRUE(MakeTheNamedFile(dir.Path()));
    const std::string text = "ATTR 6 0 1 0 0 0\n0\n" + name + "\n1 0 1\nnosurface\n";
    const std::vector<std::string> lines = {"ATTR 6 0 1 0 0 0", "0", name, "1 0 1", "nosurface"};
    std::vector<std::pair<std::string, std::string>> forms;
    // (The lines after the text, blank or a Ctrl-Z, are the end rule's: stored_line_test.)
    for (const EditorForm& form : kEditorForms)
        if (form.encoding != EditorForm::kCodePage && form.tail == EditorForm::kEnded)
            forms.emplace_back(form.what, InEditorForm(text, form));
    forms.emplace_back("UTF-8 with its mark", "\xEF\xBB\xBF" + TextAsUtf8(text));
    forms.emplace_back("UTF-8 without its mark", TextAsUtf8(text));
    for (const auto& [what, bytes] : forms) {
        SCOPED_TRACE(what);
        ASSERT_FALSE(bytes.empty());
        const std::string path = dir.File("edited.att");
        ASSERT_TRUE(WriteFileBytes(path, bytes));
        const Read read = ReadLines(path);
        EXPECT_FALSE(read.refused);
        EXPECT_EQ(read.lines, lines);
        EXPECT_EQ(ReadFileBytes(path), bytes);
    }
    EXPECT_TRUE(seam.boxes.empty()) << seam.boxes.front().text;
}

// UTF-16 cut inside a unit, or holding half a pair of surrogates, is no whole text (said as
// Unicode text damaged, not as a file cut short); UTF-16 or UTF-8 holding a character the code
// page has no place for (on Windows) cannot be read as the program's text without changing it.
// Each is refused as it opens, naming the file: the user is told, the file is left byte for
// byte, and a save over it asks first. UTF-8 without its mark is such UTF-8 where it is not
// well-formed in the code page (Thai in 932); where it is well-formed there too (1252) and its
// UTF-8 reading names nothing, it is the code page's text, read as it stands.
TEST(FileNamesInUnicodeText, UnicodeTextThatIsNotWholeOrBeyondTheCodePageIsRefusedNamingTheFile) {
    RegisterProgramStrings();
    RecordingSeam seam;
    TempDir dir;
    const std::u16string header = u"ATTR 6 0 1 0 0 0\r\n0\r\n";
    std::u16string lone = header + u"caf";
    lone += char16_t(0xD800);
    lone += u".seg\r\n";
    // A character of no code page the tests run in (Thai), beyond 1252 and 932 alike.
    const std::u16string beyond = header + u"\u0E01.seg\r\n";
    struct Case {
        const char* what;
        std::string bytes;
        int message;  // 0: read as it stands
    };
    std::vector<Case> cases = {
        {"UTF-16 cut inside a unit", Utf16Bytes(header).substr(0, 25), 13597},
        {"UTF-16 holding half a pair of surrogates", Utf16Bytes(lone), 13597},
    };
    std::u16string swapped = header;
    swapped += char16_t(0xDC00);
    swapped += char16_t(0xD800);
    swapped += u".seg\r\n";
    cases.push_back({"UTF-16 holding a pair of surrogates in the wrong order", Utf16Bytes(swapped), 13597});
#ifdef _WIN32
    cases.push_back({"UTF-16 beyond the code page", Utf16Bytes(beyond), 13543});
    cases.push_back({"UTF-8 beyond the code page, its mark", "\xEF\xBB\xBF" "ATTR 6 0 1 0 0 0\n0\n\xE0\xB8\x81.seg\n", 13543});
    cases.push_back({"UTF-8 beyond the code page, no mark", "ATTR 6 0 1 0 0 0\n0\n\xE0\xB8\x81.seg\n",
                     GetACP() == 932 ? 13543 : 0});
#else
    // Every character has its place in the native code page.
    cases.push_back({"UTF-16 of any character", Utf16Bytes(beyond), 0});
#endif
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        seam.boxes.clear();
        const std::string path = dir.File("edited.att");
        ASSERT_TRUE(WriteFileBytes(path, c.bytes));
        KeepFileStamp(String(path.c_str()));
        const Read read = ReadLines(path);
        EXPECT_EQ(ReadFileBytes(path), c.bytes);
        if (c.message == 0) {
            EXPECT_FALSE(read.refused);
            EXPECT_EQ(read.lines.size(), 3u);
            EXPECT_TRUE(seam.boxes.empty());
            continue;
        }
        EXPECT_TRUE(read.refused);
        EXPECT_TRUE(read.lines.empty());
        ASSERT_EQ(seam.boxes.size(), 1u);
        EXPECT_EQ(seam.boxes[0].text, ResStringFormat(c.message, path.c_str()).Text());
        ExpectASaveOverItAsks(&seam, path);
    }
}

// Text without a mark whose bytes beyond ASCII are well-formed both as UTF-8 and in the code
// page (half-width katakana pairs in 932: ﾐｸ is D0 B8, "и" in UTF-8; "CafÃ©" in 1252, "Café" in
// UTF-8) is the code page's, as the program writes it, unless its UTF-8 reading alone names a
// file or folder that stands: beside it, a folder above it, at an absolute path, through a
// project the list knows, or after a tab (a project list's line). Then it is an editor's UTF-8,
// read converted, or refused naming the file where a character of it has no place in the code
// page. UTF-8 that is not well-formed in the code page (腕 in UTF-8 under 932) is UTF-8 whatever
// it names. Nothing is asked, and the file is left byte for byte.
TEST(FileNamesInUnicodeText, UnmarkedTextIsTheCodePagesUnlessOnlyItsUtf8ReadingNamesWhatItRefersTo) {
#ifndef _WIN32
    GTEST_SKIP() << "native builds' code page is UTF-8: unmarked text is read as it stands";
#else
    RegisterProgramStrings();
    RecordingSeam seam;
    TempDir dir;
    const bool japanese = GetACP() == 932;
    // The program's own name, and its UTF-8 reading in the code page (и, Café).
    const std::string own = japanese ? "\xD0\xB8" : "Caf\xC3\xA9";
    const std::string utf8 = Utf8AsText(own);
    ASSERT_FALSE(utf8.empty());
    ASSERT_NE(utf8, own);
    const std::string thai = "\xE0\xB8\x81";  // no place in 1252 or 932
    struct Case {
        const char* what;
        std::vector<std::string> standing;    // files (a folder: ending in "\\") beside the document
        std::vector<std::string> lines;       // the document's lines after its header
        std::vector<std::string> read;        // the lines read; empty: refused (13543)
        const char* document = "edited.att";  // where it stands in its case's folder
    };
    const std::string seg = own + ".seg", utf8Seg = utf8 + ".seg";
    std::vector<Case> cases = {
        {"the program's own name, its file beside", {seg}, {seg}, {seg}},
        {"the program's own name, naming nothing (a group's, a light's)", {}, {own}, {own}},
        {"both readings naming a file beside", {seg, utf8Seg}, {seg}, {seg}},
        {"the code page's reading naming a file on one line, the UTF-8 reading on another",
         {seg, utf8 + ".mat"},
         {seg, own + ".mat"},
         {seg, own + ".mat"}},
        {"only the UTF-8 reading naming a file beside", {utf8Seg}, {own, seg}, {utf8, utf8Seg}},
        {"only the UTF-8 reading naming a file a folder above",
         {utf8Seg},
         {"..\\" + seg},
         {"..\\" + utf8Seg},
         "action\\edited.act"},
        {"only the UTF-8 reading naming a folder after a tab",
         {utf8 + "\\"},
         {"P:\t<dir>" + own},
         {"P:\t<dir>" + utf8}},
        {"only the UTF-8 reading naming a file at an absolute path",
         {utf8Seg},
         {"<dir>" + seg},
         {"<dir>" + utf8Seg}},
        {"only the UTF-8 reading naming a file through a project",
         {utf8Seg},
         {"Proj:" + seg},
         {"Proj:" + utf8Seg}},
        {"only the UTF-8 reading naming a file, a character beyond the code page on another line",
         {utf8Seg},
         {seg, thai},
         {}},
    };
    if (japanese) {
        // 腕 in UTF-8 (E8 85 95) is no text of code page 932.
        const std::string ude = TextAsUtf8(KX_UDE);
        cases.push_back(
            {"UTF-8 that is not the code page's, naming nothing", {}, {ude + ".seg"}, {KX_UDE ".seg"}});
        cases.push_back({"UTF-8 that is not the code page's, a record holding \xC3\xA9 beside it",
                         {KX_UDE ".seg"},
                         {ude + ".seg", TextAsUtf8("caf") + "\xC3\xA9.seg"},
                         {}});
        cases.push_back({"UTF-8 that is not the code page's, an emoji beside it",
                         {KX_UDE ".seg"},
                         {ude + ".seg", "\xF0\x9F\x98\x80"},
                         {}});
    }
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string folder = dir.File("case" + std::to_string(++n) + "\\");
        const auto named = [&](std::string text) {
            const std::size_t at = text.find("<dir>");
            return at == std::string::npos ? text : text.replace(at, 5, folder);
        };
        ASSERT_TRUE(HostMakeFolder(String(folder.c_str())));
        ASSERT_TRUE(HostMakeFolder(String((folder + "action").c_str())));
        for (const std::string& name : c.standing) {
            if (name.back() == '\\')
                ASSERT_TRUE(HostMakeFolder(String((folder + name).c_str())));
            else
                ASSERT_TRUE(WriteFileBytes(folder + name, "SCUL 5 0 1 0 0 0\n"));
        }
        ClearLogicalDrives();
        ASSERT_NE(AddLogicalDrive(String("Proj:"), String(folder.c_str())), nullptr);
        std::string bytes = "ATTR 6 0 1 0 0 0\n";
        for (const std::string& line : c.lines) bytes += named(line) + "\n";
        const std::string path = folder + c.document;
        ASSERT_TRUE(WriteFileBytes(path, bytes));
        KeepFileStamp(String(path.c_str()));
        seam.boxes.clear();
        const Read read = ReadLines(path);
        ClearLogicalDrives();
        EXPECT_TRUE(seam.prompts.empty());
        EXPECT_EQ(ReadFileBytes(path), bytes);
        if (!c.read.empty()) {
            std::vector<std::string> want = {"ATTR 6 0 1 0 0 0"};
            for (const std::string& line : c.read) want.push_back(named(line));
            EXPECT_FALSE(read.refused);
            EXPECT_EQ(read.lines, want);
            EXPECT_TRUE(seam.boxes.empty()) << seam.boxes.front().text;
            continue;
        }
        EXPECT_TRUE(read.refused);
        EXPECT_TRUE(read.lines.empty());
        ASSERT_EQ(seam.boxes.size(), 1u);
        EXPECT_EQ(seam.boxes[0].text, ResStringFormat(13543, path.c_str()).Text());
        ExpectASaveOverItAsks(&seam, path);
    }
#endif
}

// Unicode text longer than any piece the conversion reads at once, its characters of several
// bytes (a pair of surrogates among them in UTF-16) falling across every boundary of those
// pieces: read whole, line for line, as the code page's. (Its second line names a file beside
// it, which tells UTF-8 without its mark from the code page's text in 1252.)
TEST(FileNamesInUnicodeText, LongUnicodeTextReadsWholeAcrossThePiecesItIsReadIn) {
    RegisterProgramStrings();
    RecordingSeam seam;
    TempDir dir;
    const std::string name = NameOfTheCodePage();
    ASSERT_TRUE(MakeTheNamedFile(dir.Path()));
    // (A first line of ASCII, as every document of the program's begins: UTF-16 without its mark
    // is known by it.)
    std::string text = "LONG 1\n" + name + "\n";
    std::vector<std::string> lines = {"LONG 1", name};
    for (int i = 0; text.size() < 70000; ++i) {
        lines.push_back(std::string(std::size_t(i % 7), 'x') + name + std::to_string(i));
        text += lines.back() + "\n";
    }
    std::vector<std::pair<std::string, std::string>> forms;
    // (The lines after the text, blank or a Ctrl-Z, are the end rule's: stored_line_test.)
    for (const EditorForm& form : kEditorForms)
        if (form.encoding != EditorForm::kCodePage && form.tail == EditorForm::kEnded)
            forms.emplace_back(form.what, InEditorForm(text, form));
    forms.emplace_back("UTF-8 without its mark", TextAsUtf8(text));
#ifndef _WIN32
    // A character past U+FFFF, a pair of surrogates in UTF-16, on every line.
    std::string far;
    std::u16string units;
    for (std::size_t i = 0; i < lines.size(); ++i) far += lines[i] + (i < 2 ? "\n" : "\xF0\x9F\x98\x80\n");
    ASSERT_TRUE(editor_forms_detail::Utf16Units(far, &units));
    forms.emplace_back("UTF-16 with pairs of surrogates", Utf16Bytes(units));
#endif
    for (const auto& [what, bytes] : forms) {
        SCOPED_TRACE(what);
        const std::string path = dir.File("long.txt");
        ASSERT_TRUE(WriteFileBytes(path, bytes));
        const Read read = ReadLines(path);
        EXPECT_FALSE(read.refused);
        ASSERT_EQ(read.lines.size(), lines.size());
        for (std::size_t i = 0; i < lines.size(); ++i) {
            const bool paired = what.find("surrogates") != std::string::npos && i > 1;
            const std::string want = paired ? lines[i] + "\xF0\x9F\x98\x80" : lines[i];
            if (read.lines[i] != want) {
                ADD_FAILURE() << "line " << i << ": " << read.lines[i];
                break;
            }
        }
    }
    EXPECT_TRUE(seam.boxes.empty());
}

// Unicode text read in time in step with its length, however long its lines: a file of one
// line and no line end (a file of another kind whose bytes look like UTF-16, as a picture's may)
// eight times longer reads in about eight times the time, where looking for a line end again
// through all of it at every piece read took 64 times. Bounded as the project list's time is
// (stored_line_test.cpp).
TEST(FileNamesInUnicodeText, UnicodeTextOfOneLongLineReadsInTimeInStepWithItsLength) {
    RegisterProgramStrings();
    RecordingSeam seam;
    TempDir dir;
    const std::size_t sizes[2] = {1 << 19, 1 << 22};
    std::vector<std::pair<std::string, std::string>> kinds;
    for (int k = 0; k < 2; ++k) {
        std::u16string units(sizes[k] / 2, u'x');
        kinds.emplace_back(dir.File("long" + std::to_string(k) + ".txt"), Utf16Bytes(units));
        ASSERT_TRUE(WriteFileBytes(kinds.back().first, kinds.back().second));
    }
    std::size_t read[2] = {0, 0};
    auto open = [&](int k) {
        const std::string& path = kinds[std::size_t(k)].first;
        return timings::Seconds([&] { read[k] = CountOfX(path); });
    };
    const timings::InStep took = timings::TimedInStep([&] { return open(0); }, [&] { return open(1); }, 24);
    for (int k = 0; k < 2; ++k) EXPECT_EQ(read[k], sizes[k] / 2);
    std::printf("%zu bytes: %.3f s, %zu bytes: %.3f s\n", sizes[0], took.small, sizes[1], took.large);
    EXPECT_LT(took.large, 24 * took.small);
}
