/*
 * Prepares figures for tests and looks inside them afterwards: fixture files are copied into a
 * temporary folder, figure text is joined from records, and segments are built in memory. Tree
 * lookups pass their result through ForEachFigureSegment's context pointer, because the callbacks
 * capture nothing. File writes come after their folders are made.
 */
#include "character/tests/figure_fixtures.h"

#include <gtest/gtest.h>

#include "character/figure_edit.h"
#include "character/figure_file.h"
#include "foundation/util/code_page.h"
#include "foundation/util/file_io.h"

std::string FigureData(const std::string& name) {
    return std::string(KX_TEST_DATA) + "/figures/" + name;
}

void CopyFigureFixtures(const TempDir& dir, const std::vector<std::string>& names) {
    for (const std::string& name : names) {
        std::string bytes = ReadFileBytes(FigureData(name));
        // An empty fixture counts as missing. A failed ASSERT leaves only this function, so the
        // calling test goes on without the remaining files.
        ASSERT_FALSE(bytes.empty()) << name;
        ASSERT_TRUE(CreateDirectoryPath(String(dir.File(name).c_str())));
        ASSERT_TRUE(WriteFileBytes(dir.File(name), bytes)) << name;
    }
}

Segment* MakeSegment(const std::string& path, Vec3 offset) {
    auto* s = new Segment;
    s->name = path;
    s->offset = offset;
    return s;
}

std::string Slashed(const std::string& path) {
    std::string out = path;
    // Works byte by byte, so a double-byte character whose second byte is "\" changes too; compare
    // it only with names slashed the same way.
    for (char& c : out)
        if (c == '\\') c = '/';
    return out;
}

std::vector<std::string> SegmentNames(Figure* figure) {
    std::vector<std::string> names;
    ForEachFigureSegment(&names, figure, 0, nullptr, [](void* context, Segment* s, short, void*) {
        static_cast<std::vector<std::string>*>(context)->push_back(s->name);
    });
    return names;
}

bool PutFile(const std::string& path, const std::string& bytes) {
    return CreateDirectoryPath(String(path.c_str())) && WriteFileBytes(path, bytes);
}

std::string FigureRecordText(const std::string& path, bool next, bool children) {
    // With next true and children false the record ends in "1 0"; these flags must agree with the
    // records joined after it.
    return path + "\n2\n0 0 0\n1 1 1\n0 0 0\n0 0 0\n0 360 0 180 0 0\n" + (next ? "1" : "0") + " " +
           (children ? "1" : "0") + "\n";
}

std::string FigureFileText(const std::string& records) {
    return "FIGU 6 0 1 0 0 0\n0\nNOMARKERS\nNOROTOSCOPES\n" + records;
}

Segment* SegmentOfFile(Figure* figure, const std::string& file) {
    struct Find {
        const std::string* file;
        Segment* found;
    } find{&file, nullptr};
    if (figure)
        ForEachFigureSegment(&find, figure, 0, nullptr, [](void* context, Segment* s, short, void*) {
            auto* f = static_cast<Find*>(context);
            // The callback returns nothing that could end the walk, so the check on found keeps
            // later matches from replacing the first.
            if (!f->found && SameFileName(FileNameOf(s->name).c_str(), f->file->c_str())) f->found = s;
        });
    return find.found;
}

int SaveWithCopies(Figure* figure, RecordingSeam& seam) {
    // Answers the save did not use are cleared after it, or they could answer boxes of a later
    // step.
    seam.boxAnswers.assign(8, 1);
    const int saved = SaveFigure(figure);
    seam.boxAnswers.clear();
    std::vector<RecordingSeam::Box> kept;
    for (const RecordingSeam::Box& box : seam.boxes)
        if (box.text.find("was changed by another program") == std::string::npos) kept.push_back(box);
    seam.boxes = kept;
    return saved;
}

// Runs also when a failed ASSERT returns from the test early.
PasteBufferScope::~PasteBufferScope() { FreePasteBuffer(); }
