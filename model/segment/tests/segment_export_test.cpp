// A segment exported from its window: each format by its extension, read back by its own
// reader (and by outside tools where they are installed); a failed export keeps the old
// file and says so; a segment file holding a QTMS section loads, reverts and imports.
#include "model/segment/segment_commands.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "foundation/util/code_page.h"
#include "foundation/util/file_io.h"
#include "foundation/util/messages.h"
#include "foundation/util/file_name_checks.h"
#include "foundation/util/pool_faults.h"
#include "foundation/util/stored_line.h"
#include "model/io/dxf_import.h"
#include "model/io/export_file.h"
#include "model/io/export_switches.h"
#include "model/io/material_maps.h"
#include "model/io/obj_import.h"
#include "model/io/qtms_import.h"
#include "model/io/tests/export_checks.h"
#include "model/io/tests/import_checks.h"
#include "testing/japanese_names.h"
#include "testing/recording_seam.h"
#include "testing/save_fault.h"
#include "testing/temp_dir.h"

namespace {

String S(const std::string& s) { return String(s.c_str()); }

int CountLinesStartingWith(const std::string& text, const std::string& prefix) {
    int n = 0;
    for (const std::string& line : SplitLines(text)) n += line.compare(0, prefix.size(), prefix) == 0;
    return n;
}

// Patches a reader makes of a file: 0 when it does not read.
int ReadBackPatches(int (*reader)(const String&, SplineNode**), const std::string& path) {
    OwnedSplines splines;
    if (!reader(S(path), &splines.list)) return 0;
    return CountPatches(splines.list);
}

// Four patches, numbered in a "QTMS" section of a file whose magic is SQTM.
const char kSqtmFile[] =
    "SQTM 1 0 1 0 0 0\n"
    "CONTROL POINTS 15\n"
    "0 0 0\n0.5 0 0\n1 0 0\n1.5 0 0\n2 0 0\n"
    "0 0.5 0\n0.5 0.5 0\n1 0.5 0\n1.5 0.5 0\n2 0.5 0\n"
    "0 1 0\n0.5 1 0\n1 1 0\n1.5 1 0\n2 1 0\n"
    "NORMALS 1\n0 0 1\n"
    "QTMS 2\n"
    "c 0 1 2 5 6 7 10 11 12\nn 0 0 0 0 0 0 0 0 0\n#\n#\n#\n#\n 0 0 0 0.5 0 1\n 0.5 0 0.5 0.5 0.5 1\n 1 0 1 0.5 1 1\n"
    "c 2 3 4 7 8 9 12 13 14\nn 0 0 0 0 0 0 0 0 0\n#\n#\n#\n#\n 0 0 0 0.5 0 1\n 0.5 0 0.5 0.5 0.5 1\n 1 0 1 0.5 1 1\n";

// The bytes of a map a QTM or CTM text names, read as the program opens it (its separators
// and double-byte characters as the system takes them).
std::string MapBytes(const std::string& path) {
    std::FILE* file = FileOpenStream(String(path.c_str()), "rb");
    if (!file) return "";
    std::string bytes;
    char buffer[4096];
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, file)) > 0;) bytes.append(buffer, got);
    std::fclose(file);
    return bytes;
}

// The refusal of a map's place at the name alone: it names the file standing there, and says
// why it is kept and how to get out, not that the path is too long.
void ExpectMapPlaceTaken(const std::string& text, const std::string& map) {
    EXPECT_NE(text.find("[ " + map + " ]"), std::string::npos) << text;
    EXPECT_NE(text.find("this export did not bake"), std::string::npos) << text;
    const std::string way = ", or export to a folder with a shorter path";
    EXPECT_TRUE(text.find("move or remove that file" + way) != std::string::npos ||
                text.find("move or remove those files" + way) != std::string::npos)
        << text;
    EXPECT_EQ(text.find("is too long to be kept"), std::string::npos) << text;
}

// The same refusal naming every file in the way, in one message: each map's path on a line.
void ExpectMapPlacesTaken(const std::string& text, const std::vector<std::string>& maps) {
    for (const std::string& map : maps) ExpectMapPlaceTaken(text, map);
    if (maps.size() > 1) {
        EXPECT_EQ(text.rfind(ResStringFormat(13484, "").Text(), 0), 0u) << text;
    }
}

}  // namespace

// The map files a QTM or CTM text names ("OPAQUEMAP <path> ..." and the other kinds).
std::vector<std::string> MapsNamed(const std::string& text) {
    std::vector<std::string> maps;
    for (const std::string& line : SplitLines(text))
        for (const char* kind : {"#OPAQUEMAP ", "#TRANSPARENCYMAP ", "#COOKIECUTMAP "})
            if (line.compare(0, std::strlen(kind), kind) == 0) {
                const std::string rest = line.substr(std::strlen(kind));
                maps.push_back(rest.substr(0, rest.find(' ')));
            }
    return maps;
}

// Models exported into one folder keep their maps: each export names its maps after its own
// file. The first model's patches need maps; the second's are coloured and need none, so its
// export removes the maps of its own earlier exports, never the first one's, which its text
// still names. In code page 932 the names end in characters whose second byte is "\" or a
// letter (ソ, 腕), whole in the maps' names.
TEST(SegmentExport, ModelsExportedIntoOneFolderKeepTheirOwnMapsWesternAndJapanese) {
    Japanese932Scope japanese;
    const std::string names[2] = {japanese.Active() ? "first" KX_SO : "first", japanese.Active() ? KX_UDE : "second"};
    TempDir dir;
    RecordingSeam seam;
    for (const char* extension : {".qtm", ".ctm"}) {
        SCOPED_TRACE(extension);
        auto mapped = LatticeSegment(3);  // four uncoloured patches: a map each
        auto coloured = LatticeSegment(3);
        const float rgb[3] = {0.1f, 0.2f, 0.3f};
        ASSERT_EQ(FindSegmentPatches(coloured.get(), 0), 1);
        for (int i = 0; i < coloured->patches.Count(); ++i) {
            coloured->patches[i].color = rgb;
            coloured->patches[i].flags |= PATCH_PLAIN_COLOR;
        }
        const std::string first = dir.File("out/" + names[0] + extension);
        const std::string second = dir.File("out/" + names[1] + extension);
        ASSERT_EQ(ExportSegment(mapped.get(), first), 1);
        // The second model exported once uncoloured too, then coloured.
        ASSERT_EQ(ExportSegment(LatticeSegment(3).get(), second), 1);
        ASSERT_EQ(MapsNamed(ReadFileBytes(second)).size(), 4u);
        const std::vector<std::string> secondMaps = MapsNamed(ReadFileBytes(second));
        ASSERT_EQ(ExportSegment(coloured.get(), second), 1);
        EXPECT_TRUE(MapsNamed(ReadFileBytes(second)).empty());
        for (const std::string& map : secondMaps) EXPECT_FALSE(FileExists(String(map.c_str()))) << map;
        const std::vector<std::string> firstMaps = MapsNamed(ReadFileBytes(first));
        ASSERT_EQ(firstMaps.size(), 4u);
        for (const std::string& map : firstMaps) {
            EXPECT_TRUE(FileExists(String(map.c_str()))) << map;
            EXPECT_EQ(FileNameOf(map).rfind(names[0] + "_" + (extension + 1) + "_opmap_", 0), 0u) << map;
            for (const std::string& other : secondMaps) EXPECT_FALSE(SameFilePath(map.c_str(), other.c_str())) << map;
        }
    }
    EXPECT_TRUE(seam.boxes.empty());
}

// An export removes only the maps it baked itself, while they are as it wrote them: pictures of
// the user's named as maps are named (as exports named theirs before, "car_trmap_2.tga", under
// the export's name and form, and alone, "trmap_2.tga") stay as they are where the export
// needs no map, also where it needs none at all (the model coloured). A model's QTM and CTM
// exports into one folder keep their own maps: the CTM export of the model coloured removes
// its own maps and none of the QTM export's, which its text still names. In code page 932 the
// names end in a character whose second byte is "\" (ソ).
TEST(SegmentExport, AnExportRemovesOnlyTheMapsItBakedWesternAndJapanese) {
    Japanese932Scope japanese;
    const std::string name = japanese.Active() ? "car" KX_SO : "car";
    TempDir dir;
    RecordingSeam seam;
    const std::string out = dir.File("out") + dir.Path().back();
    ASSERT_TRUE(CreateDirectoryPath(String((out + "maps/any").c_str())));
    auto coloured = LatticeSegment(3);
    const float rgb[3] = {0.1f, 0.2f, 0.3f};
    ASSERT_EQ(FindSegmentPatches(coloured.get(), 0), 1);
    for (int i = 0; i < coloured->patches.Count(); ++i) {
        coloured->patches[i].color = rgb;
        coloured->patches[i].flags |= PATCH_PLAIN_COLOR;
    }
    for (const char* extension : {".qtm", ".ctm"}) {
        SCOPED_TRACE(extension);
        const std::string form = extension + 1;
        // Four uncoloured patches: each needs an opaque map, and no transparency or cookie-cut map.
        const std::vector<std::string> users = {name + "_trmap_2.tga",
                                                name + "_" + form + "_trmap_2.tga",
                                                name + "_" + form + "_ccmap_3.tga",
                                                "trmap_2.tga",
                                                name + "_opmap_1.tga",
                                                "opmap_1.tga"};
        for (const std::string& user : users)
            ASSERT_TRUE(WriteFileBytes(out + "maps/" + user, "the user's " + user));
        ASSERT_EQ(ExportSegment(LatticeSegment(3).get(), out + name + extension), 1);
        ASSERT_EQ(MapsNamed(ReadFileBytes(out + name + extension)).size(), 4u);
        // Coloured, the model needs no map at all: its own maps go, the user's pictures stay.
        const std::vector<std::string> own = MapsNamed(ReadFileBytes(out + name + extension));
        ASSERT_TRUE(
            WriteFileBytes(out + "maps/" + name + "_" + form + "_opmap_2.tga", "the user's, over a map"));
        ASSERT_EQ(ExportSegment(coloured.get(), out + name + extension), 1);
        EXPECT_TRUE(MapsNamed(ReadFileBytes(out + name + extension)).empty());
        for (const std::string& user : users)
            EXPECT_EQ(ReadFileBytes(out + "maps/" + user), "the user's " + user);
        EXPECT_EQ(ReadFileBytes(out + "maps/" + name + "_" + form + "_opmap_2.tga"),
                  "the user's, over a map");
        for (const std::string& map : own) {
            if (FileNameOf(map) == name + "_" + form + "_opmap_2.tga") continue;
            EXPECT_FALSE(FileExists(String(map.c_str()))) << map;
        }
    }
    // One model's QTM and CTM exports in one folder: maps of their own.
    const std::string part = dir.File("part/") + name;
    ASSERT_EQ(ExportSegment(LatticeSegment(3).get(), part + ".qtm"), 1);
    ASSERT_EQ(ExportSegment(LatticeSegment(3).get(), part + ".ctm"), 1);
    const std::vector<std::string> qtmMaps = MapsNamed(ReadFileBytes(part + ".qtm"));
    const std::vector<std::string> ctmMaps = MapsNamed(ReadFileBytes(part + ".ctm"));
    ASSERT_EQ(qtmMaps.size(), 4u);
    ASSERT_EQ(ctmMaps.size(), 4u);
    for (const std::string& q : qtmMaps)
        for (const std::string& c : ctmMaps) EXPECT_FALSE(SameFilePath(q.c_str(), c.c_str())) << q;
    ASSERT_EQ(ExportSegment(coloured.get(), part + ".ctm"), 1);
    for (const std::string& map : ctmMaps) EXPECT_FALSE(FileExists(String(map.c_str()))) << map;
    EXPECT_EQ(MapsNamed(ReadFileBytes(part + ".qtm")), qtmMaps);
    for (const std::string& map : qtmMaps) EXPECT_TRUE(FileExists(String(map.c_str()))) << map;
    EXPECT_TRUE(seam.boxes.empty()) << seam.boxes.front().text;
}

// Model folders of 195 to 213 bytes (Western, and Japanese of characters whose second byte is
// "\" in code page 932), deep enough that the maps' lines leave an export's name little room
// or none: every map line's path fitted when maps were named "opmap_<n>.tga" alone, and every
// one still fits. A map takes the export's name and form (here a digest: the line leaves the
// whole name no room) where its line holds that, and the name alone where it does not. The QTM
// and CTM exports of the model, each the first into its folder, export as before; the other
// form exported into the same folder then keeps maps of its own, or, where its maps would take
// the name alone that the first export's maps stand at, is refused naming its map, before
// anything is written, and the first export's maps stay as they were.
TEST(SegmentExport, ModelFoldersWhoseMapLinesFittedExportAsBeforeWesternAndJapanese) {
    Japanese932Scope japanese;
    const std::string unit = japanese.Active() ? KX_SO KX_HYO : "deep";
    TempDir dir;
    RecordingSeam seam;
    const char separator = dir.Path().back();
    int bare = 0, named = 0, refused = 0;
    for (std::size_t bytes = 195; bytes <= 213; ++bytes) {
        SCOPED_TRACE(std::to_string(bytes) + " bytes");
        std::string folders[2];
        std::vector<std::string> maps[2];
        for (int f = 0; f < 2; ++f) {
            std::string& folder = folders[f];
            folder = dir.Path() + std::to_string(bytes) + (f == 0 ? "q" : "c");
            while (folder.size() + unit.size() <= bytes) folder += unit;
            folder.append(bytes - folder.size(), 'd');
            ASSERT_EQ(folder.size(), bytes);
            const std::string mapFolder = folder + separator + "maps";
            const std::string form = f == 0 ? "qtm" : "ctm";
            const std::string path = folder + separator + "m." + form;
            ASSERT_EQ(ExportSegment(LatticeSegment(3).get(), path), 1) << form;
            const std::string text = ReadFileBytes(path);
            for (const std::string& line : SplitLines(text))
                EXPECT_LE(line.size(), kLineTextBytes + 1) << line;
            maps[f] = MapsNamed(text);
            ASSERT_EQ(maps[f].size(), 4u);
            for (std::size_t m = 0; m < maps[f].size(); ++m) {
                const std::string& map = maps[f][m];
                EXPECT_TRUE(FileExists(String(map.c_str()))) << map;
                EXPECT_TRUE(SameFilePath(String(map.c_str()).Directory().Text(), mapFolder.c_str())) << map;
                const std::string alone = "opmap_" + std::to_string(m + 1) + ".tga";
                const std::string own =
                    std::string(ExportMapStem(String(mapFolder.c_str()), String("m")).Text()) + "_" + form +
                    "_" + alone;
                // "OPAQUEMAP ", the path, " 32 32 1.000000".
                const bool ownFits = 10 + mapFolder.size() + 1 + own.size() + 15 <= kLineTextBytes;
                EXPECT_EQ(FileNameOf(map), ownFits ? own : alone) << map;
                (ownFits ? named : bare) += 1;
            }
        }
        // The other form into the QTM export's folder.
        std::vector<std::string> before;
        for (const std::string& map : maps[0]) {
            before.push_back(MapBytes(map));
            ASSERT_FALSE(before.back().empty()) << map;
        }
        const std::string ctm = folders[0] + separator + "m.ctm";
        if (ExportSegment(LatticeSegment(3).get(), ctm) == 1) {
            const std::vector<std::string> ctmMaps = MapsNamed(ReadFileBytes(ctm));
            ASSERT_EQ(ctmMaps.size(), 4u);
            for (std::size_t m = 0; m < 4; ++m)
                for (const std::string& other : ctmMaps)
                    EXPECT_FALSE(SameFilePath(maps[0][m].c_str(), other.c_str())) << other;
        } else {
            ++refused;
            EXPECT_EQ(FileNameOf(maps[0][0]), "opmap_1.tga")
                << "refused where the maps had names of their own";
            EXPECT_FALSE(FileExists(String(ctm.c_str())));
            ASSERT_EQ(seam.boxes.size(), 1u);
            ExpectMapPlaceTaken(seam.boxes[0].text, maps[0][0]);
            seam.boxes.clear();
        }
        for (std::size_t m = 0; m < 4; ++m)
            EXPECT_TRUE(MapBytes(maps[0][m]) == before[m]) << maps[0][m] << " written over by the CTM export";
    }
    // Both kinds of name were met, and the names alone were kept to one export.
    EXPECT_GT(bare, 0);
    EXPECT_GT(named, 0);
    EXPECT_GT(refused, 0);
    EXPECT_TRUE(seam.boxes.empty()) << seam.boxes.front().text;
}

// The longest start of `name`, on whole characters, that a file of that name with an
// extension of `extensionBytes` takes in `folder`: a name the folder holds in every form the
// system keeps it in, a path the system takes.
std::string LongestNameIn(const std::string& folder, const std::string& name, std::size_t extensionBytes) {
    std::string cut = name.substr(0, NameStartWithin(name.c_str(), 255 - extensionBytes));
    const std::size_t used = PathLength(folder.c_str()) + extensionBytes + 1;
    cut.resize(SystemUnitsWithin(cut.c_str(), kLongestPath > used ? kLongestPath - used : 0));
    return cut;
}

// Models of long names (200 and 250 bytes, Western and Japanese; under Wine as long as the
// disk keeps a file's name and the system its path) export with maps of names that fit: the
// maps' names begin with a start of the model's name, cut on whole characters, then "~" and a
// digest of the whole name, so every map line holds its path whole and the map is there under
// that name. Two names that differ only in their last character keep maps of their own, and a
// model exported again takes its own maps again. In code page 932 the names are of characters
// whose second byte is "\" or a letter.
TEST(SegmentExport, ModelsOfLongNamesExportWithMapsOfNamesThatFitWesternAndJapanese) {
    Japanese932Scope japanese;
    const std::string unit = japanese.Active() ? KX_SO KX_UDE KX_HYO KX_YAMA : "LongName";
    TempDir dir;
    RecordingSeam seam;
    const std::string out = dir.File("out") + dir.Path().back();
    for (const std::size_t bytes : {std::size_t(200), std::size_t(250)}) {
        std::string whole;
        while (whole.size() < bytes) whole += unit;
        const std::string prefix = LongestNameIn(out, whole, 5);
        ASSERT_GT(prefix.size(), 150u);
        const std::string names[2] = {prefix + "1", prefix + "2"};
        for (const char* extension : {".qtm", ".ctm"}) {
            SCOPED_TRACE(std::to_string(bytes) + extension);
            std::vector<std::string> maps[2];
            for (int n = 0; n < 2; ++n) {
                const std::string path = out + names[n] + extension;
                ASSERT_EQ(ExportSegment(LatticeSegment(3).get(), path), 1);
                const std::string text = ReadFileBytes(path);
                for (const std::string& line : SplitLines(text))
                    EXPECT_LE(line.size(), kLineTextBytes + 1) << line;  // "#" and the line written whole
                maps[n] = MapsNamed(text);
                ASSERT_EQ(maps[n].size(), 4u);
                for (std::size_t m = 0; m < maps[n].size(); ++m) {
                    const std::string& map = maps[n][m];
                    EXPECT_TRUE(FileExists(String(map.c_str()))) << map;
                    EXPECT_TRUE(SameFilePath(String(map.c_str()).Directory().Text(), (out + "maps").c_str())) << map;
                    const std::string file = FileNameOf(map);
                    EXPECT_EQ(NameStartWithin(file.c_str(), 255), file.size()) << map;
                    const std::size_t digest = file.rfind("~");
                    ASSERT_NE(digest, std::string::npos) << map;
                    EXPECT_GT(digest, 0u) << map;
                    EXPECT_EQ(names[n].compare(0, digest, file, 0, digest), 0) << map;
                    EXPECT_EQ(WholeCharsWithin(names[n].c_str(), digest), digest) << map;
                    EXPECT_EQ(file.substr(digest + 9),
                              std::string("_") + (extension + 1) + "_opmap_" + std::to_string(m + 1) + ".tga")
                        << map;
                }
            }
            for (const std::string& first : maps[0]) {
                EXPECT_TRUE(FileExists(String(first.c_str()))) << first;
                for (const std::string& second : maps[1]) EXPECT_FALSE(SameFilePath(first.c_str(), second.c_str()));
            }
            // Exported again, the first model's maps are the same files.
            ASSERT_EQ(ExportSegment(LatticeSegment(3).get(), out + names[0] + extension), 1);
            EXPECT_EQ(MapsNamed(ReadFileBytes(out + names[0] + extension)), maps[0]);
        }
    }
    EXPECT_TRUE(seam.boxes.empty()) << seam.boxes.front().text;
}

// A folder so long that not even the shortest map name leaves its line room (but not too long
// for the export's own file): the QTM and CTM
// exports, and a segment saved with the QTM export switch on, refuse, naming the map's path,
// with no other message, before anything is written (no file, no maps folder, no model).
TEST(SegmentExport, AFolderTooLongForAnyMapLineIsRefusedBeforeAnythingIsWritten) {
    TempDir dir;
    RecordingSeam seam;
    // The folder takes 215 bytes with its separator: its map lines would take more than 255
    // with any map's name, while its export files' unfinished names (ReplacingFile) still fit
    // the system's limit of 259.
    ASSERT_LT(dir.Path().size(), 200u);
    const std::size_t length = 214 - dir.Path().size();
    const std::string deep = std::string(length, 'd'), folder = dir.File(deep) + dir.Path().back();
    ASSERT_TRUE(CreateDirectoryPath(String((folder + "m.qtm").c_str())));
    auto said = [&](const char* what) {
        SCOPED_TRACE(what);
        ASSERT_EQ(seam.boxes.size(), 1u);
        const std::string& text = seam.boxes[0].text;
        EXPECT_NE(text.find("is too long to be kept"), std::string::npos) << text;
        EXPECT_NE(text.find(deep), std::string::npos) << text;
        EXPECT_NE(text.find("_opmap_1.tga ]"), std::string::npos) << text;
        EXPECT_TRUE(FilesBelow(folder).empty()) << FilesBelow(folder)[0];
        EXPECT_FALSE(std::filesystem::exists(folder + "maps"));
        seam.boxes.clear();
    };
    EXPECT_EQ(ExportSegment(LatticeSegment(3).get(), folder + "m.qtm"), 0);
    said("qtm");
    EXPECT_EQ(ExportSegment(LatticeSegment(3).get(), folder + "m.ctm"), 0);
    said("ctm");
    {
        SetExportQtm(1);
        struct Off {
            ~Off() { SetExportQtm(0); }
        } off;
        auto segment = LatticeSegment(3);
        segment->name = folder + "m.seg";
        segment->flags |= SEG_MODEL_CHANGED;
        EXPECT_EQ(SaveSegment(segment.get()), 0);
    }
    said("segment saved with the QTM switch on");
}

// A pool request refused quietly while an export takes its maps' folder and stem leaves by
// std::bad_alloc, never with an empty stem: maps named after no export ("opmap_1.tga") would
// be another export's in that folder.
TEST(SegmentExport, AMapStemRefusedMemoryIsNeverEmpty) {
    const String folder("C:\\show\\maps");
    for (const std::string& name : {std::string("arm"), std::string(240, 'a')}) {
        const String exportName(name.c_str());
        const String whole = ExportMapStem(folder, exportName);
        ASSERT_FALSE(whole.IsEmpty());
        for (long long n = 1; n <= 8; ++n) {
            SetPoolFaults(PoolFaultMode::kNth, n);
            std::string stem, mapFolder;
            bool refused = false;
            try {
                stem = ExportMapStem(folder, exportName).Text();
                SetExportMapFolder(folder, exportName);
                mapFolder = ExportMapFolder().Text();
            } catch (const std::bad_alloc&) {
                refused = true;
            }
            SetPoolFaults(PoolFaultMode::kOff);
            if (!refused) {
                EXPECT_EQ(whole.Text(), stem) << name.size() << " bytes, request " << n;
                EXPECT_EQ(folder.Text(), mapFolder) << name.size() << " bytes, request " << n;
            }
        }
    }
    SetExportMapFolder(String(), String());
}

TEST(SegmentExport, EachExtensionWritesAFileItsReaderAccepts) {
    TempDir dir;
    RecordingSeam seam;
    auto segment = LatticeSegment(3, 0.02f);  // 2 x 2 curved patches
    struct Case {
        const char* file;
        int (*reader)(const String&, SplineNode**);  // null: checked by its text
    } cases[] = {{"model.dxf", ImportDxf}, {"MODEL2.DXF", ImportDxf}, {"model.obj", ImportObj},
                 {"model.qtm", ImportQtms}, {"model.rib", nullptr},   {"model.ctm", nullptr}};
    for (const Case& c : cases) {
        const std::string path = dir.File(c.file);
        int busy = seam.busyCalls;
        ASSERT_EQ(ExportSegment(segment.get(), path), 1) << c.file;
        EXPECT_GT(seam.busyCalls, busy) << c.file;
        EXPECT_EQ(seam.busyDepth, 0);
        const std::string text = ReadFileBytes(path);
        if (c.reader) {
            EXPECT_GE(ReadBackPatches(c.reader, path), 4) << c.file;
        } else if (text.rfind("##RenderMan", 0) == 0) {
            EXPECT_EQ(CountLinesStartingWith(text, "Patch \"bicubic\""), 4) << text;
        } else {
            EXPECT_EQ(SplitLines(text).at(0), "#CTM 3 0 1 0 0 0");
            EXPECT_EQ(CountLinesStartingWith(text, "CTMS 4"), 1) << text;
        }
    }
    // The QTM and CTM maps of the uncoloured patches go to "maps" beside the file, named
    // after it and its form.
    EXPECT_TRUE(std::filesystem::exists(dir.File("maps/model_qtm_opmap_1.tga")));
    EXPECT_TRUE(std::filesystem::exists(dir.File("maps/model_ctm_opmap_1.tga")));
    if (HaveTool("python3") && RunCommand("python3 -c 'import ezdxf'").empty()) {
        std::string out = RunCommand("python3 -c \"import ezdxf,sys; d=ezdxf.readfile(sys.argv[1]); "
                                     "print(len(d.modelspace().query('3DFACE')))\" " +
                                     dir.File("model.dxf"));
        EXPECT_GE(std::atoi(out.c_str()), 16) << out;
    }
    if (HaveTool("assimp")) {
        int status = -1;
        std::string out = RunCommand("assimp info " + dir.File("model.obj"), &status);
        EXPECT_EQ(status, 0) << out;
    }
    EXPECT_TRUE(seam.boxes.empty());
}

TEST(SegmentExport, FailedOrUnknownExportKeepsTheOldFileAndSaysSo) {
    TempDir dir;
    RecordingSeam seam;
    auto segment = LatticeSegment(3);
    struct Case {
        const char* file;
        int textId;
        const char* text;  // what the box says
    } cases[] = {{"old.dxf", kTroubleSavingDxfId, "Trouble Saving DXF"},
                 {"old.rib", kTroubleSavingRibId, "Touble Saving RIB"},
                 {"old.obj", kTroubleSavingObjId, "Touble Saving OBJ"},
                 {"old.qtm", kTroubleSavingQtmId, "Trouble Saving QTM"},
                 {"old.ctm", 763, "Trouble Saving CTM"}};
    for (const Case& c : cases) {
        const std::string path = dir.File(c.file);
        ASSERT_TRUE(WriteFileBytes(path, "the old file"));
        seam.boxes.clear();
        {
            FailingSave fault(path);
            EXPECT_EQ(ExportSegment(segment.get(), path), 0) << c.file;
        }
        EXPECT_EQ(ReadFileBytes(path), "the old file") << c.file;
        ASSERT_EQ(seam.boxes.size(), 1u) << c.file;
        EXPECT_EQ(seam.boxes[0].textId, c.textId) << c.file;
        // A file written whole that could not take its name (another program holds the older
        // one, as under Windows here) is named too, with why; the QTM and CTM exports say so
        // after their own words.
        const std::string& said = seam.boxes[0].text;
        EXPECT_EQ(said.substr(0, std::strlen(c.text)), c.text) << c.file;
        if (said.size() > std::strlen(c.text)) {
            EXPECT_NE(said.find(std::string(c.file) + " ] is open in another program"), std::string::npos) << said;
        }
        EXPECT_TRUE(UnfinishedFiles(dir.Path()).empty()) << c.file;
    }
    // A name without a known extension writes nothing and names the file it refused.
    for (const char* file : {"model.xyz", "model", "model.3mf"}) {
        seam.boxes.clear();
        EXPECT_EQ(ExportSegment(segment.get(), dir.File(file)), 0) << file;
        EXPECT_FALSE(std::filesystem::exists(dir.File(file))) << file;
        ASSERT_EQ(seam.boxes.size(), 1u) << file;
        const std::string& text = seam.boxes[0].text;
        if (std::string(file) == "model.3mf")
            EXPECT_EQ(text, "Trouble Saving 3DMF!");
        else
            EXPECT_EQ(text, std::string("Cannot Export [") + file + "]: Unknown File Type.");
    }
    // A cancelled dialog does nothing at all.
    seam.boxes.clear();
    EXPECT_EQ(ExportSegment(segment.get(), ""), 0);
    EXPECT_TRUE(seam.boxes.empty());
}

TEST(SegmentExport, SegmentFileWithAQtmsSectionLoadsRevertsAndImports) {
    TempDir dir;
    RecordingSeam seam;
    const std::string path = dir.File("mesh.seg");
    ASSERT_TRUE(WriteFileBytes(path, kSqtmFile));

    Segment seg;
    seg.name = path;
    ASSERT_EQ(LoadSegmentModel(&seg), 1);
    ASSERT_NE(seg.ModelSplines(), nullptr);
    EXPECT_EQ(CountPatches(*seg.ModelSplines()), 2);
    EXPECT_EQ(CountPatches(seg.workingSplines), 2);
    ExpectSoundModel(*seg.ModelSplines());
    EXPECT_GT(seg.highestNumber, 0);
    EXPECT_FLOAT_EQ(seg.boundsMax[0] - seg.boundsMin[0], 300.0f);  // imports span 300 units
    EXPECT_EQ(seg.Pivot()[0], 0.0f);

    // Revert reads it the same way; the saved form is a segment file of the same model.
    seg.flags |= SEG_MODEL_CHANGED;
    ASSERT_EQ(RevertSegment(&seg), 1);
    EXPECT_EQ(CountPatches(seg.workingSplines), 2);
    EXPECT_EQ(seg.flags & SEG_MODEL_CHANGED, 0);

    // Imported into another segment it replaces that model, whatever the ".seg" name says.
    auto other = LatticeSegment(2);
    ASSERT_EQ(ImportSegment(other.get(), path), 1);
    EXPECT_EQ(CountPatches(*other->ModelSplines()), 2);
    EXPECT_TRUE(seam.boxes.empty());

    // A damaged section: message 43, and the segment keeps the model it had.
    std::string damaged = kSqtmFile;
    damaged.replace(damaged.find("c 2 3 4"), 7, "c 2 3 99");
    ASSERT_TRUE(WriteFileBytes(path, damaged));
    SplineNode* before = *seg.ModelSplines();
    EXPECT_EQ(RevertSegment(&seg), 0);
    EXPECT_EQ(*seg.ModelSplines(), before);
    EXPECT_EQ(ImportSegment(other.get(), path), 0);
    EXPECT_EQ(CountPatches(*other->ModelSplines()), 2);
    EXPECT_EQ(seam.BoxIds(), (std::vector<int>{43, 43}));
}

// A model folder deep enough that an export's maps take the name every export into it shares
// ("opmap_<n>.tga"), Western and Japanese: the first model's export bakes its maps there. A
// second model's export (its maps of another size), and a Save of the second model with the QTM
// export switch on, are refused naming the map, before anything is written; the first model's
// maps stay as they were, and its export again takes them again. A model's CTM export beside
// its QTM export is refused the same way.
TEST(SegmentExport, TwoModelsExportedIntoOneDeepFolderNeverShareAMapWesternAndJapanese) {
    Japanese932Scope japanese;
    const std::string unit = japanese.Active() ? KX_SO KX_HYO : "deep";
    TempDir dir;
    RecordingSeam seam;
    const char separator = dir.Path().back();
    std::string folder = dir.Path() + "two";
    while (folder.size() + unit.size() <= 210) folder += unit;
    folder.append(210 - folder.size(), 'd');
    const std::string a = folder + separator + "a.qtm", b = folder + separator + "b.qtm";
    SetMapSize(32);
    ASSERT_EQ(ExportSegment(LatticeSegment(3).get(), a), 1);
    const std::vector<std::string> aMaps = MapsNamed(ReadFileBytes(a));
    ASSERT_EQ(aMaps.size(), 4u);
    ASSERT_EQ(FileNameOf(aMaps[0]), "opmap_1.tga");
    std::vector<std::string> aBytes;
    for (const std::string& m : aMaps) {
        aBytes.push_back(MapBytes(m));
        ASSERT_FALSE(aBytes.back().empty()) << m;
    }
    auto refused = [&](const char* what) {
        SCOPED_TRACE(what);
        ASSERT_EQ(seam.boxes.size(), 1u);
        ExpectMapPlacesTaken(seam.boxes[0].text, aMaps);
        for (std::size_t i = 0; i < aMaps.size(); ++i)
            EXPECT_TRUE(MapBytes(aMaps[i]) == aBytes[i]) << aMaps[i] << " (a.qtm's map) was written over";
        EXPECT_EQ(FilesBelow(folder).size(), 5u);  // a.qtm and its four maps
        seam.boxes.clear();
    };
    // Another model, exported with maps of another size into the same folder.
    SetMapSize(16);
    EXPECT_EQ(ExportSegment(LatticeSegment(3).get(), b), 0);
    refused("b.qtm exported");
    {
        SetExportQtm(1);
        struct Off {
            ~Off() { SetExportQtm(0); }
        } off;
        auto segment = LatticeSegment(3);
        segment->name = folder + separator + "b.seg";
        segment->flags |= SEG_MODEL_CHANGED;
        EXPECT_EQ(SaveSegment(segment.get()), 0);
    }
    refused("b.seg saved with the QTM switch on");
    SetMapSize(32);
    EXPECT_EQ(ExportSegment(LatticeSegment(3).get(), folder + separator + "a.ctm"), 0);
    refused("a.ctm exported");
    // The first model exported again takes its own maps again.
    ASSERT_EQ(ExportSegment(LatticeSegment(3).get(), a), 1);
    EXPECT_EQ(MapsNamed(ReadFileBytes(a)), aMaps);
    EXPECT_TRUE(seam.boxes.empty()) << seam.boxes.front().text;
}

// A picture of the user's at a map's name alone ("maps\opmap_1.tga") in model folders of 195
// to 213 bytes, Western and Japanese: an export whose maps' lines hold names of its own bakes
// those; one whose lines hold only the name alone is refused naming its map, before anything is
// written. The user's picture is never written over.
TEST(SegmentExport, AUsersPictureAtAMapsNameAloneIsNeverWrittenOverWesternAndJapanese) {
    Japanese932Scope japanese;
    const std::string unit = japanese.Active() ? KX_SO KX_HYO : "deep";
    TempDir dir;
    RecordingSeam seam;
    const char separator = dir.Path().back();
    int refused = 0;
    for (std::size_t bytes = 195; bytes <= 213; ++bytes) {
        SCOPED_TRACE(std::to_string(bytes) + " bytes");
        std::string folder = dir.Path() + std::to_string(bytes);
        while (folder.size() + unit.size() <= bytes) folder += unit;
        folder.append(bytes - folder.size(), 'd');
        const std::string maps = folder + separator + "maps" + separator;
        ASSERT_TRUE(CreateDirectoryPath(String((maps + "x").c_str())));
        ASSERT_TRUE(WriteFileBytes(maps + "opmap_1.tga", "the user's own picture"));
        const std::string car = folder + separator + "car.qtm";
        if (ExportSegment(LatticeSegment(3).get(), car) == 1) {
            const std::vector<std::string> carMaps = MapsNamed(ReadFileBytes(car));
            ASSERT_EQ(carMaps.size(), 4u);
            EXPECT_NE(FileNameOf(carMaps[0]), "opmap_1.tga");
        } else {
            ++refused;
            EXPECT_FALSE(FileExists(String(car.c_str())));
            EXPECT_EQ(FilesBelow(folder).size(), 1u);  // the user's picture alone
            ASSERT_EQ(seam.boxes.size(), 1u);
            ExpectMapPlaceTaken(seam.boxes[0].text, folder + "\\maps\\opmap_1.tga");
            seam.boxes.clear();
        }
        EXPECT_TRUE(ReadFileBytes(maps + "opmap_1.tga") == "the user's own picture")
            << "the user's picture written over";
    }
    EXPECT_GT(refused, 0) << "no folder size met the names alone";
    EXPECT_TRUE(seam.boxes.empty()) << seam.boxes.front().text;
}

// A model exported into a deep folder by the previous version, whose maps took the name alone
// and carry no mark (here the mark taken out of the maps this version baked): the same export
// again, and a Save of the model with the QTM export switch on, are refused naming the map
// that stands there, not as a path too long, before anything is written. A fresh export into a
// fresh folder as deep still bakes its maps under the name alone.
TEST(SegmentExport, AnExportOverItsOwnUnmarkedMapsOfThePreviousVersionIsRefusedNamingThem) {
    TempDir dir;
    RecordingSeam seam;
    const char separator = dir.Path().back();
    auto deepFolder = [&](const std::string& start) {
        std::string folder = dir.Path() + start;
        while (folder.size() + 4 <= 210) folder += "deep";
        folder.append(210 - folder.size(), 'd');
        return folder;
    };
    const std::string folder = deepFolder("old");
    const std::string a = folder + separator + "a.qtm";
    SetMapSize(32);
    ASSERT_EQ(ExportSegment(LatticeSegment(3).get(), a), 1);
    const std::vector<std::string> aMaps = MapsNamed(ReadFileBytes(a));
    ASSERT_EQ(aMaps.size(), 4u);
    ASSERT_EQ(FileNameOf(aMaps[0]), "opmap_1.tga");
    for (const std::string& m : aMaps) {
        std::string bytes = MapBytes(m);
        ASSERT_GT(bytes.size(), 18u);
        const std::size_t id = static_cast<unsigned char>(bytes[0]);
        ASSERT_GT(id, 0u) << m;
        bytes.erase(18, id);
        bytes[0] = 0;
        // Written as the program opens it (its separators as the system takes them).
        std::FILE* f = FileOpenStream(String(m.c_str()), "wb");
        ASSERT_TRUE(f) << m;
        EXPECT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size()) << m;
        EXPECT_EQ(std::fclose(f), 0) << m;
        ASSERT_TRUE(MapBytes(m) == bytes) << m;
    }
    auto files = [&] {
        std::map<std::string, std::string> all;
        for (const std::string& name : FilesBelow(folder))
            all[name] = ReadFileBytes(folder + separator + name);
        return all;
    };
    const auto before = files();
    auto refused = [&](const char* what) {
        SCOPED_TRACE(what);
        EXPECT_TRUE(files() == before) << "a file changed, came or went";
        ASSERT_EQ(seam.boxes.size(), 1u);
        // Every one of the four maps in the way, named at once: moving one would only bring
        // the refusal of the next.
        ExpectMapPlacesTaken(seam.boxes[0].text, aMaps);
        seam.boxes.clear();
    };
    EXPECT_EQ(ExportSegment(LatticeSegment(3).get(), a), 0);
    refused("a.qtm exported again");
    {
        SetExportQtm(1);
        struct Off {
            ~Off() { SetExportQtm(0); }
        } off;
        auto segment = LatticeSegment(3);
        segment->name = folder + separator + "a.seg";
        segment->flags |= SEG_MODEL_CHANGED;
        EXPECT_EQ(SaveSegment(segment.get()), 0);
    }
    refused("a.seg saved with the QTM switch on");
    const std::string fresh = deepFolder("new") + separator + "a.qtm";
    ASSERT_EQ(ExportSegment(LatticeSegment(3).get(), fresh), 1);
    const std::vector<std::string> freshMaps = MapsNamed(ReadFileBytes(fresh));
    ASSERT_EQ(freshMaps.size(), 4u);
    EXPECT_EQ(FileNameOf(freshMaps[0]), "opmap_1.tga");
    for (const std::string& m : freshMaps) EXPECT_FALSE(MapBytes(m).empty()) << m;
    EXPECT_TRUE(seam.boxes.empty()) << seam.boxes.front().text;
}
