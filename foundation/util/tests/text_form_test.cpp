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

#include "foundation/util/file_stamps.h"
#include "foundation/util/load_scope.h"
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
std::string NameOfTheCodePage() {
#ifdef _WIN32
    if (GetACP() == 932) return "C:\\" KX_SOFA "\\" KX_UDE ".seg";
    return "C:\\caf\xE9\\d\xE9j\xE0.seg";
#else
    return "C:\\caf\xC3\xA9\\\xE3\x82\xBD\xE3\x83\x95\xE3\x82\xA1.seg";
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

}  // namespace

// A document's lines, a path beyond ASCII among them, in every form an editor saves Unicode
// text in, read as the program wrote them: UTF-16 in both byte orders, with its mark and
// without; and UTF-8 with its mark and without it, which a Windows system of another code page
// converts to its own.
TEST(FileNamesInUnicodeText, UnicodeTextAnEditorSavedReadsAsTheCodePagesText) {
    RegisterProgramStrings();
    RecordingSeam seam;
    TempDir dir;
    const std::string name = NameOfTheCodePage();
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

// UTF-16 cut inside a unit, or holding half a pair of surrogates, is no whole text; UTF-16 or
// UTF-8 with its mark holding a character the code page has no place for (on Windows) cannot
// be read as the program's text without changing it. Each is refused as it opens, naming the
// file: the user is told, the file is left byte for byte, and a save over it asks first. UTF-8
// without its mark that would hold such a character is no UTF-8: it is read as it stands.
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
        {"UTF-16 cut inside a unit", Utf16Bytes(header).substr(0, 25), 13541},
        {"UTF-16 holding half a pair of surrogates", Utf16Bytes(lone), 13541},
    };
#ifdef _WIN32
    cases.push_back({"UTF-16 beyond the code page", Utf16Bytes(beyond), 13543});
    cases.push_back({"UTF-8 beyond the code page, its mark", "\xEF\xBB\xBF" "ATTR 6 0 1 0 0 0\n0\n\xE0\xB8\x81.seg\n", 13543});
    cases.push_back({"UTF-8 beyond the code page, no mark", "ATTR 6 0 1 0 0 0\n0\n\xE0\xB8\x81.seg\n", 0});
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
        // A save over it asks first; No keeps it.
        seam.boxAnswers = {0};
        EXPECT_EQ(ApproveReplacing(String(path.c_str())), 0);
        ASSERT_EQ(seam.boxes.size(), 2u);
        EXPECT_NE(seam.boxes[1].text.find(path), std::string::npos) << seam.boxes[1].text;
        ForgetFileStamps();
    }
}

// Unicode text longer than any piece the conversion reads at once, its characters of several
// bytes (a pair of surrogates among them in UTF-16) falling across every boundary of those
// pieces: read whole, line for line, as the code page's.
TEST(FileNamesInUnicodeText, LongUnicodeTextReadsWholeAcrossThePiecesItIsReadIn) {
    RegisterProgramStrings();
    RecordingSeam seam;
    TempDir dir;
    const std::string name = NameOfTheCodePage();
    std::string text;
    std::vector<std::string> lines;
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
    for (std::size_t i = 0; i < lines.size(); ++i) far += lines[i] + "\xF0\x9F\x98\x80\n";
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
            const std::string want = what.find("surrogates") == std::string::npos ? lines[i] : lines[i] + "\xF0\x9F\x98\x80";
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
