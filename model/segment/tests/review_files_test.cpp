// Review: two models exported into one deep folder must not write one map file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/util/code_page.h"
#include "foundation/util/file_io.h"
#include "foundation/util/file_name_checks.h"
#include "model/io/material_maps.h"
#include "model/io/tests/export_checks.h"
#include "model/segment/segment_commands.h"
#include "testing/recording_seam.h"
#include "testing/temp_dir.h"

std::vector<std::string> MapsNamed(const std::string& text);

namespace {
// The bytes of a map named in a text (its separators as the host takes them).
std::string MapBytes(std::string path) {
#ifndef _WIN32
    for (char& c : path)
        if (c == '\\') c = '/';
#endif
    return ReadFileBytes(path);
}
}  // namespace

TEST(ReviewFiles, TwoModelsExportedIntoOneDeepFolderKeepTheirOwnMaps) {
    TempDir dir;
    RecordingSeam seam;
    const char separator = dir.Path().back();
    std::string folder = dir.Path() + "deep";
    folder.append(210 - folder.size(), 'd');
    const std::string a = folder + separator + "a.qtm", b = folder + separator + "b.qtm";
    SetMapSize(32);
    ASSERT_EQ(ExportSegment(LatticeSegment(3).get(), a), 1);
    const std::vector<std::string> aMaps = MapsNamed(ReadFileBytes(a));
    ASSERT_EQ(aMaps.size(), 4u);
    std::vector<std::string> aBytes;
    for (const std::string& m : aMaps) {
        aBytes.push_back(MapBytes(m));
        ASSERT_FALSE(aBytes.back().empty()) << m;
    }
    // Another model, exported with maps of another size into the same folder.
    SetMapSize(16);
    ASSERT_EQ(ExportSegment(LatticeSegment(3).get(), b), 1);
    SetMapSize(32);
    const std::vector<std::string> bMaps = MapsNamed(ReadFileBytes(b));
    for (std::size_t i = 0; i < aMaps.size(); ++i) {
        EXPECT_EQ(MapBytes(aMaps[i]).size(), aBytes[i].size()) << aMaps[i] << " (a.qtm's map) was written over by b.qtm";
        for (const std::string& other : bMaps) EXPECT_FALSE(SameFilePath(aMaps[i].c_str(), other.c_str())) << other;
    }
    EXPECT_TRUE(seam.boxes.empty());
}
