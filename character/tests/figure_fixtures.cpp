#include "character/tests/figure_fixtures.h"

#include <gtest/gtest.h>

#include "foundation/util/file_io.h"

std::string FigureData(const std::string& name) {
    return std::string(KX_TEST_DATA) + "/figures/" + name;
}

void CopyFigureFixtures(const TempDir& dir, const std::vector<std::string>& names) {
    for (const std::string& name : names) {
        std::string bytes = ReadFileBytes(FigureData(name));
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
