// Material files: the written form, write-read-write identity, the older version, the
// readers' rejections and the writer's failures; lookups by name.
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/util/error_log.h"
#include "foundation/util/memory_pool.h"
#include "materials/material_file.h"
#include "materials/material_lookup.h"
#include "materials/tests/material_test_util.h"
#include "testing/recording_seam.h"
#include "testing/japanese_names.h"
#include "testing/save_fault.h"
#include "testing/temp_dir.h"

namespace {

using MaterialFileTest = MaterialTest;

String S(const std::string& text) { return String(text.c_str()); }

// getline drops the "\n" and gives no empty entry after a final one, so back() is the last line
// written. A "\r" would stay in the line, and an empty text gives an empty vector.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Checker (with turbulence) over a red leaf that has a noise child, and a keyed leaf.
Attribute* MakeCheckerTree(const String& name) {
    CheckerAttribute* c = MakeNode<CheckerAttribute>(kAttrChecker, {{3, 2.5f}, {6, 30}});
    c->name = name;
    // Channel 3 now has two keys, 2.5 at frame 1 and 7.5 at frame 20, so a comparison at both
    // frames notices a key lost in the file.
    SetParameterKey(c->parameters, 3, 20, 7.5f);
    // The order of the AppendChild calls is the order in the file: turbulence, then the red leaf,
    // then the keyed leaf, which TypeSequence shows as "84(6 80(82) 80)".
    c->AppendChild(MakeNode(kAttrTurbulence, {{6, 15}}));
    BasicAttribute* a = MakeColor(255, 0, 0);
    a->AppendChild(MakeNode(kAttrNoise, {{3, 40}}));
    c->AppendChild(a);
    c->AppendChild(MakeNode(kAttrBasic, {{2, 255}, {8, 25}, {10, 33}}));
    // MakeNode set frame 1 before the key at frame 20 and the children were added, so the frame is
    // set once more on the finished tree.
    c->SetFrame(1);
    return c;
}

// Walks the sibling chain and recurses into the children, giving types only: a 84 with children 6
// and 80 gives "84(6 80)". It also follows the siblings of the node it is given, so pass a root to
// get one tree. Null gives an empty string.
std::string TypeSequence(const Attribute* node) {
    std::string s;
    for (; node; node = node->nextSibling) {
        s += std::to_string(node->GetType());
        if (node->firstChild) s += "(" + TypeSequence(node->firstChild) + ")";
        if (node->nextSibling) s += " ";
    }
    return s;
}

TEST_F(MaterialFileTest, SingleLeafIsWrittenAsVersionTwo) {
    TempDir dir;
    BasicAttribute* a = BasicAttribute::CreatePlain(S(dir.File("plain.mat")));
    // Set by hand so that the check after the write can see the flag being cleared.
    a->flags |= kAttrModified;
    ASSERT_EQ(WriteMaterialFile(a), 1);
    EXPECT_EQ(a->flags & kAttrModified, 0);
    std::vector<std::string> lines = Lines(ReadFileBytes(dir.File("plain.mat")));
    ASSERT_GE(lines.size(), 5u);
    EXPECT_EQ(lines[0], "MATE 2 0 1 0 0 0");
    EXPECT_EQ(lines[1], "80");
    EXPECT_EQ(lines[2], "0");
    // The last line of a node tells whether a sibling and whether children follow. A lone leaf has
    // neither, hence "0 0".
    EXPECT_EQ(lines.back(), "0 0");
    EXPECT_EQ(ReadFileBytes(dir.File("plain.mat")).find('\r'), std::string::npos);
    delete a;
}

TEST_F(MaterialFileTest, CheckerTreeWritesReadsAndWritesIdentically) {
    TempDir dir;
    RecordingSeam seam;
    // The name is also the path: WriteMaterialFile takes no other argument that says where to
    // write.
    Attribute* tree = MakeCheckerTree(dir.File("checker.mat").c_str());
    ASSERT_EQ(WriteMaterialFile(tree), 1);
    EXPECT_EQ(seam.busyCalls, 2);  // "Snooze" while writing, then "WakeUp"
    EXPECT_EQ(seam.busyDepth, 0);
    // Kept in memory as the reference for the second write, which goes to another file.
    std::string first = ReadFileBytes(dir.File("checker.mat"));

    Attribute* back = ReadMaterialRef(S(dir.File("checker.mat")));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(TypeSequence(back), "84(6 80(82) 80)");
    EXPECT_EQ(back->name, dir.File("checker.mat").c_str());
    EXPECT_EQ(back->parent, nullptr);
    // Only the root gets the path of the file as its name; the child read from it carries
    // "untitled.mat".
    EXPECT_EQ(back->firstChild->name, "untitled.mat");
    // The second child must point to the root as its parent, not to the sibling before it.
    EXPECT_EQ(back->firstChild->nextSibling->parent, back);
    // The same material at two frames and a few points.
    for (float frame : {1.0f, 20.0f}) {
        // Both trees must be moved to the same frame before they are evaluated, since channel 3 of
        // the root differs between the two.
        tree->SetFrame(frame);
        back->SetFrame(frame);
        for (const Vec3& p : {Vec3(1, 1, 1), Vec3(6.2f, 0.3f, 9.9f), Vec3(-3, 4, 0.5f)}) {
            SurfaceAttrValues x, y;
            tree->Evaluate(p, 0, x, 1);
            back->Evaluate(p, 0, y, 1);
            EXPECT_EQ(x.flags, y.flags);
            EXPECT_FLOAT_EQ(x.red, y.red);
            EXPECT_FLOAT_EQ(x.blue, y.blue);
            EXPECT_FLOAT_EQ(x.transparency[1], y.transparency[1]);
            EXPECT_FLOAT_EQ(x.refraction, y.refraction);
        }
    }
    // A new name sends the second write to another file. As the bytes must still match, the root's
    // name cannot be part of the written form.
    back->name = dir.File("again.mat").c_str();
    ASSERT_EQ(WriteMaterialFile(back), 1);
    EXPECT_EQ(ReadFileBytes(dir.File("again.mat")), first);
    // Its sibling/children lines: the Checker ends in "0 1", the last child in "0 0".
    std::vector<std::string> lines = Lines(first);
    EXPECT_EQ(lines.back(), "0 0");
    delete tree;
    delete back;
}

TEST_F(MaterialFileTest, EveryNodeClassWritesReadsAndWritesIdentically) {
    TempDir dir;
    // A Blobby whose blobs' material is its first child, beside every other class.
    BlobbyAttribute* blobby = MakeNode<BlobbyAttribute>(kAttrBlobby, {{1, 50}, {11, 70}});
    blobby->switches = kBlobToObject | kBlobDiesOnImpact;
    blobby->AppendChild(MakeColor(0, 128, 255));
    // Binding takes the blobs' material from the first child, so it has to come after AppendChild.
    ASSERT_TRUE(blobby->BindBlobMaterial());
    GradientAttribute* gradient = MakeNode<GradientAttribute>(kAttrGradient, {{3, 10}, {6, -20}});
    gradient->AppendChild(MakeNode(kAttrSpherical, {{7, 2}, {8, 3}}));
    gradient->AppendChild(MakeNode(kAttrWave, {{4, 12.5f}}));
    gradient->AppendChild(blobby);
    Attribute* noise = MakeNode(kAttrNoise, {{5, 0.001f}});
    noise->AppendChild(gradient);
    // A very small and a six-digit value put the number text to the test: both must be written the
    // same way again after being read.
    noise->AppendChild(MakeNode(kAttrBasic, {{3, 1e-7f}, {7, 123456}}));
    noise->name = dir.File("all.mat").c_str();
    ASSERT_EQ(WriteMaterialFile(noise), 1);
    const std::string first = ReadFileBytes(dir.File("all.mat"));
    // The lines are the type 87, a 0, and the switches: kBlobToObject and kBlobDiesOnImpact
    // together are written as 6.
    EXPECT_NE(first.find("\n87\n0\n6\n"), std::string::npos);  // the Blobby's switch line

    Attribute* back = ReadMaterialRef(S(dir.File("all.mat")));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(TypeSequence(back), "82(85(86 100 87(80)) 80)");
    // The path follows the sequence above: 82 to its first child 85, then that node's children 86,
    // 100 and 87.
    auto* blob2 = static_cast<BlobbyAttribute*>(back->firstChild->firstChild->nextSibling->nextSibling);
    EXPECT_EQ(blob2->switches, kBlobToObject | kBlobDiesOnImpact);
    EXPECT_EQ(blob2->CollidesWithObjects(), 1);
    // Neither of the two switches set above stands for blobs hitting blobs, so this one stays 0
    // while the objects' answer is 1.
    EXPECT_EQ(blob2->CollidesWithBlobs(), 0);
    ASSERT_NE(blob2->blobMaterial, nullptr);
    // The reader has to bind the blobs' material itself, and to the child of the new tree. The
    // test does not call BindBlobMaterial on it.
    EXPECT_EQ(blob2->blobMaterial->material->attribute, blob2->firstChild);
    back->name = dir.File("all2.mat").c_str();
    ASSERT_EQ(WriteMaterialFile(back), 1);
    EXPECT_EQ(ReadFileBytes(dir.File("all2.mat")), first);
    delete noise;
    delete back;
    EXPECT_EQ(GetMaterialList(), nullptr);  // the blobs' materials went with their trees

    // A switch byte out of range is refused.
    std::string bad = first;
    bad.replace(bad.find("\n87\n0\n6\n"), 9, "\n87\n0\n9\n");
    ASSERT_TRUE(WriteFileBytes(dir.File("bad.mat"), bad));
    EXPECT_EQ(ReadMaterialRef(S(dir.File("bad.mat"))), nullptr);
}

// Fills the memory with "default" materials, because each such lookup makes a material of its own,
// then checks that the lookup that failed left nothing half made in the list.
TEST_F(MaterialFileTest, RunningOutOfMemoryLeavesTheListConsistent) {
    TempDir dir;
    // The log goes to the temporary folder during the test. The old name is put back at the end,
    // while that folder still exists.
    String log = GetLogFileName();
    SetLogFileName(dir.File("ERROR.LOG").c_str());
    const long long limit = GetMemoryLimit();
    SurfaceAttrValues values;
    std::vector<AttrRef*> refs;
    // No new chunks past the limit: lookups fail once the pool's chunks are full.
    SetMemoryLimit(GetCountedTotal());
    AttrRef* ref = nullptr;
    // A null result ends the loop. The bound of 100000 only keeps it finite should the limit not
    // take hold, and the check after it then fails because ref is not null.
    for (int i = 0; i < 100000 && (ref = FindOrLoadMaterial("default", &values, 1)); ++i) refs.push_back(ref);
    EXPECT_EQ(ref, nullptr);
    int nodes = 0;
    for (MaterialListNode* n = GetMaterialList(); n; n = n->next, ++nodes) {
        ASSERT_NE(n->attribute, nullptr);
        EXPECT_EQ(n->useCount, 1);
    }
    // One list node for each successful lookup: the failed one must not have left a node behind.
    EXPECT_EQ(nodes, static_cast<int>(refs.size()));
    // With a recovery point armed the failure comes back as OutOfMemory.
    EXPECT_FALSE(RunWithMemoryRecovery([&] {
        // There is no null check here, since a failure must leave the lambda instead of returning
        // null. The references made before it stay in refs, which lives outside, and are deleted
        // below.
        for (int i = 0; i < 100000; ++i) refs.push_back(FindOrLoadMaterial("default", &values, 1));
    }));
    // Restored before the clean-up, so that neither it nor later tests run under the tight limit.
    SetMemoryLimit(limit);
    for (AttrRef* r : refs) delete r;
    ClearMaterialList();
    SetLogFileName(log);
}

TEST_F(MaterialFileTest, VersionOneFileConverts) {
    Attribute* root = ReadMaterialRef(KX_TEST_DATA "/checker_v1.mat");
    ASSERT_NE(root, nullptr);
    // The turbulence becomes the first child; children A and B follow it.
    EXPECT_EQ(TypeSequence(root), "84(6 80 80)");
    // The fields checked below hold the values of one frame, so the frame is set before they are
    // read.
    root->SetFrame(1);
    auto* checker = static_cast<CheckerAttribute*>(root);
    EXPECT_EQ(checker->offset.x, 1.0f);
    EXPECT_EQ(checker->size.x, 10.0f);
    EXPECT_FLOAT_EQ(checker->FindTurbulence()->amplitude, 4.0f);
    // ChildA and ChildB pass over the turbulence: in "84(6 80 80)" they are the second and third
    // child.
    auto* a = static_cast<BasicAttribute*>(root->ChildA());
    auto* b = static_cast<BasicAttribute*>(root->ChildB());
    // Stored channel 4 (Transparency) lands on channel 8; stored 8 (Refraction) on 10.
    EXPECT_FLOAT_EQ(a->values.red, 1.0f);
    EXPECT_FLOAT_EQ(a->values.transparency[0], 0.6f);
    // Only the channels with keys raise a flag, so exactly these two bits may be set.
    EXPECT_EQ(a->values.flags, kSurfRed | kSurfTransparency);
    // Colours are stored as 0..255 and evaluated as 0..1, so a key of 200 gives 200/255, about
    // 0.784.
    EXPECT_FLOAT_EQ(b->values.blue, 200.0f / 255.0f);
    EXPECT_FLOAT_EQ(b->values.refraction, 1.5f);
    // The converted leaf has as many channels as a plain material made by the program.
    EXPECT_EQ(ParameterCount(a->parameters), 11);
    // Starts as true, so the false expected below can only come from ParameterValue.
    bool keyed = true;
    ParameterValue(a->parameters, 4, 1, &keyed);
    EXPECT_FALSE(keyed);  // Specular Intensity stays without keys
    // Saved again it is an ordinary version-2 file.
    TempDir dir;
    // The name must change before the write, or the version-1 test data itself would be
    // overwritten.
    root->name = dir.File("converted.mat").c_str();
    ASSERT_EQ(WriteMaterialFile(root), 1);
    Attribute* again = ReadMaterialRef(root->name);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(TypeSequence(again), "84(6 80 80)");
    delete root;
    delete again;
}

TEST_F(MaterialFileTest, MalformedFilesAreRejected) {
    TempDir dir;
    Attribute* tree = MakeCheckerTree(dir.File("good.mat").c_str());
    ASSERT_EQ(WriteMaterialFile(tree), 1);
    delete tree;
    const std::string good = ReadFileBytes(dir.File("good.mat"));
    std::vector<std::string> lines = Lines(good);
    auto join = [](const std::vector<std::string>& ls) {
        std::string s;
        for (const std::string& l : ls) s += l + "\n";
        return s;
    };
    // Works on a copy of the good file's lines, so each case differs from it in a single line and
    // the cases do not affect each other.
    auto replaced = [&](size_t at, const std::string& line) {
        std::vector<std::string> ls = lines;
        ls[at] = line;
        return join(ls);
    };
    // Every Checker here ends in "0 1", no sibling but a child, so the text is one chain of
    // kMaxMaterialDepth + 5 levels.
    std::string deep = "MATE 2 0 1 0 0 0\n";
    for (int i = 0; i < kMaxMaterialDepth + 5; ++i) deep += "84\n0\n7 11 2\n-1 -1 -1 -1 0 0 5 -1 1\nC\nd\n" +
                                                           std::string("1\n0\n1\n0\n1\n0\n1\n0\n1\n0\n1\n0\n1\n0\n0\n") +
                                                           "0 1\n";
    struct Case {
        const char* what;
        std::string text;
        std::size_t told = 1;  // boxes: a file cut short is told by each read of it
    };
    const std::vector<Case> cases = {
        {"empty", ""},
        {"wrong magic", replaced(0, "MATX 2 0 1 0 0 0")},
        {"six header fields", replaced(0, "MATE 2 0 1 0 0")},
        {"long magic", replaced(0, std::string(300, 'M') + " 2 0 1 0 0 0")},
        {"version 0", replaced(0, "MATE 0 0 1 0 0 0")},
        {"type 81", replaced(1, "81")},
        {"type 5", replaced(1, "5")},
        {"type 101", replaced(1, "101")},
        {"type not a number", replaced(1, "eighty")},
        {"sibling line short", replaced(lines.size() - 1, "0"), 2},
        {"nested too deep", deep},
    };
    RecordingSeam seam;
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        // Each case has its own file, so that all of them can be compared again after the save
        // below.
        const std::string name = dir.File("bad" + std::to_string(i) + ".mat");
        ASSERT_TRUE(WriteFileBytes(name, c.text));
        // Cleared before the direct read, so the count below covers that read and the lookup
        // together: normally one box, from the lookup, and two where the direct read reports as
        // well.
        seam.boxes.clear();
        EXPECT_EQ(ReadMaterialRef(S(name)), nullptr) << c.what;
        // A lookup reports the file by name and stands in a plain material, unmarked.
        delete FindOrLoadMaterial(S(name), nullptr, 1);
        ASSERT_EQ(seam.boxes.size(), c.told) << c.what;
        for (const RecordingSeam::Box& b : seam.boxes) EXPECT_NE(b.text.find(name), std::string::npos) << c.what;
    }
    // The plain materials standing in for the bad files are still listed, but unmarked. The save
    // therefore succeeds without writing, and the loop below finds every bad file as it was.
    EXPECT_EQ(SaveModifiedMaterials(), 1);
    for (size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(ReadFileBytes(dir.File("bad" + std::to_string(i) + ".mat")), cases[i].text) << cases[i].what;
    ClearMaterialList();
    // Cut short after every line.
    for (size_t n = 0; n + 1 < lines.size(); ++n) {
        std::vector<std::string> head(lines.begin(), lines.begin() + n);
        ASSERT_TRUE(WriteFileBytes(dir.File("short.mat"), join(head)));
        EXPECT_EQ(ReadMaterialRef(S(dir.File("short.mat"))), nullptr) << "cut after line " << n;
    }
    // A later version number and "\r\n" line ends are read.
    std::string crlf;
    for (const std::string& l : Lines(replaced(0, "MATE 3 0 1 0 0 0"))) crlf += l + "\r\n";
    ASSERT_TRUE(WriteFileBytes(dir.File("v3.mat"), crlf));
    Attribute* v3 = ReadMaterialRef(S(dir.File("v3.mat")));
    ASSERT_NE(v3, nullptr);
    EXPECT_EQ(TypeSequence(v3), "84(6 80(82) 80)");
    delete v3;
    // ReadMaterialRef hands its tree to the caller and lists nothing. The list was cleared above,
    // so a node found here would come from one of the direct reads.
    EXPECT_EQ(GetMaterialList(), nullptr);
}

TEST_F(MaterialFileTest, FailedWritesKeepTheOldFileAndTheModifiedFlag) {
    TempDir dir;
    RecordingSeam seam;
    Attribute* tree = MakeCheckerTree(dir.File("keep.mat").c_str());
    ASSERT_EQ(WriteMaterialFile(tree), 1);
    const std::string before = ReadFileBytes(dir.File("keep.mat"));
    // The file cannot be replaced (the disk is full, or another program holds it).
    SetParameterKey(tree->parameters, 0, 1, 99);
    tree->flags |= kAttrModified;
    {
        // The fault lasts until the end of this block, so every save that is meant to fail has to
        // stand inside it.
        FailingSave fault(dir.File("keep.mat"));
        EXPECT_EQ(WriteMaterialFile(tree), 0);
        EXPECT_NE(tree->flags & kAttrModified, 0);
        EXPECT_EQ(ReadFileBytes(dir.File("keep.mat")), before);
        EXPECT_EQ(SaveModifiedMaterials(), 1);  // not in the list
        // Deleting the reference does not take the material out of the list: the next save still
        // finds the tree and fails on it. From here on the list owns the tree, and
        // ClearMaterialList in TearDown frees it.
        delete AddMaterial(tree);
        EXPECT_EQ(SaveModifiedMaterials(), 0);
        EXPECT_NE(tree->flags & kAttrModified, 0);
    }
    EXPECT_TRUE(UnfinishedFiles(dir.Path()).empty());

    // Its folder cannot be made: the "Create Directory Error" box names it.
    ASSERT_TRUE(WriteFileBytes(dir.File("plainfile"), "x"));
    BasicAttribute* lost = BasicAttribute::CreatePlain(S(dir.File("plainfile/sub/lost.mat")));
    EXPECT_EQ(WriteMaterialFile(lost), 0);
    // The boxes were not cleared in this test, so a count of one also shows that the failed
    // replacements above raised none.
    ASSERT_EQ(seam.boxes.size(), 1u);
    EXPECT_NE(seam.boxes[0].text.find("plainfile"), std::string::npos);
    delete lost;

    // Fixed values (type 0) are never written as a material file.
    SurfaceAttrValues values;
    auto* base = new BaseAttribute;
    base->name = dir.File("default.mat").c_str();
    EXPECT_EQ(WriteMaterialFile(base), 0);
    CheckerAttribute* holder = MakeNode<CheckerAttribute>(kAttrChecker);
    holder->name = dir.File("holder.mat").c_str();
    // One type 0 node anywhere below the root must stop the whole write and leave no file behind.
    // The holder now owns base and frees it.
    holder->AppendChild(base);
    EXPECT_EQ(WriteMaterialFile(holder), 0);
    EXPECT_FALSE(std::filesystem::exists(dir.File("default.mat")));
    EXPECT_FALSE(std::filesystem::exists(dir.File("holder.mat")));
    delete holder;
}

TEST_F(MaterialFileTest, LookupSharesOneMaterialPerName) {
    TempDir dir;
    Attribute* tree = MakeCheckerTree(dir.File("Stone.mat").c_str());
    ASSERT_EQ(WriteMaterialFile(tree), 1);
    delete tree;
    // The two paths differ only in the case of the file name. The second lookup must find the
    // listed material instead of making a plain one under the other spelling.
    String lower = dir.File("Stone.mat").c_str(), upper = dir.File("STONE.MAT").c_str();
    AttrRef* r1 = FindOrLoadMaterial(lower, nullptr, 10);
    ASSERT_NE(r1, nullptr);
    EXPECT_EQ(r1->material->attribute->GetType(), kAttrChecker);
    EXPECT_EQ(r1->material->attribute->frame, 10.0f);
    AttrRef* r2 = FindOrLoadMaterial(upper, nullptr, 12);  // same material, brought to 12
    EXPECT_EQ(r2->material, r1->material);
    EXPECT_EQ(r1->material->useCount, 2);
    // The frame belongs to the shared material, so the second lookup moves it for the holder of r1
    // too.
    EXPECT_EQ(r1->material->attribute->frame, 12.0f);
    MaterialListNode* n = FindOrLoadMaterialB(upper, 12);
    EXPECT_EQ(n, r1->material);
    // FindOrLoadMaterialB returns the list node and counts a use itself, without an AttrRef that
    // could give it back. After the two deletes one use is left, and ClearMaterialList in TearDown
    // frees the material all the same.
    EXPECT_EQ(n->useCount, 3);
    EXPECT_EQ(GetMaterialList()->next, nullptr);
    delete r1;
    delete r2;
}

// Two documents that spell one material file otherwise share one material, so the two are
// never saved over each other: "/" for "\", and case as the file system folds it (on
// Windows on whole characters: É and é, Ａ and ａ). Names the system keeps apart stay two
// materials (山 8E 52 and 屍 8E 72 differ only by a second byte's case).
TEST_F(MaterialFileTest, TwoSpellingsOfOneFileAreOneMaterialWesternAndJapanese) {
#ifdef _WIN32
    const bool systemFolds = true;
#else
    const bool systemFolds = false;
#endif
    Japanese932Scope japanese;
    struct Case {
        const char* written;
        const char* other;
        bool same;
    };
    std::vector<Case> cases = {{"Stone/Rock.mat", "Stone\\Rock.mat", true}};
    // The Japanese names are used only when the scope could be made active; otherwise the western
    // pair takes their place.
    if (japanese.Active()) {
        cases.push_back({KX_SO "/" KX_UDE ".mat", KX_SO "\\" KX_UDE ".mat", true});
        // The second bytes, 60 and 81, are not 20 hex apart as ASCII letters are, so folding byte
        // by byte cannot match this pair. It takes folding of whole characters.
        cases.push_back({"\x82\x60.mat", "\x82\x81.mat", systemFolds});  // Ａ ａ
        // The second bytes 52 and 72 are "R" and "r" in ASCII. Folding byte by byte would make
        // these two names one, and one material would then be saved over the other.
        cases.push_back({KX_YAMA ".mat", KX_SHIKABANE ".mat", false});
    } else {
        cases.push_back({"\xC9paule.mat", "\xE9paule.mat", systemFolds});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.written);
        TempDir dir;
        Attribute* tree = MakeCheckerTree(S(dir.File(c.written)));
        ASSERT_EQ(WriteMaterialFile(tree), 1);
        delete tree;
        AttrRef* one = FindOrLoadMaterial(S(dir.File(c.written)), nullptr, 1);
        AttrRef* other = FindOrLoadMaterial(S(dir.File(c.other)), nullptr, 1);
        MaterialListNode* listed = FindOrLoadMaterialB(S(dir.File(c.other)), 1);
        ASSERT_TRUE(one && other && listed);
        // A Checker shows that the written file was read; a name that was not found would have
        // given a plain material of type kAttrBasic.
        EXPECT_EQ(one->material->attribute->GetType(), kAttrChecker);
        EXPECT_EQ(other->material == one->material, c.same);
        EXPECT_EQ(listed, other->material);
        EXPECT_EQ(GetMaterialList()->next == nullptr, c.same);
        // When the names match, one, other and listed each count a use of the same node. When they
        // do not, the last two share a second node and the first keeps its single use.
        EXPECT_EQ(one->material->useCount, c.same ? 3 : 1);
        delete one;
        delete other;
        // Needed in each round: the use counted by FindOrLoadMaterialB has no reference to delete,
        // and the next case expects to start with an empty list.
        ClearMaterialList();
    }
}

TEST_F(MaterialFileTest, DefaultMaterialIsNeverShared) {
    SurfaceAttrValues red, blue;
    red.red = 1;
    red.flags = kSurfRed;
    blue.blue = 1;
    AttrRef* a = FindOrLoadMaterial("default", &red, 1);
    AttrRef* b = FindOrLoadMaterial("DEFAULT", &blue, 1);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a->material, b->material);
    EXPECT_EQ(a->material->attribute->GetType(), kAttrBase);
    SurfaceAttrValues out;
    a->material->attribute->Evaluate(Vec3(), 0, out, 1);
    EXPECT_EQ(out.red, 1.0f);
    EXPECT_EQ(out.flags, kSurfRed);
    // No flag was set in blue, so its colour is read straight from the stored values and not
    // through Evaluate.
    EXPECT_EQ(static_cast<BaseAttribute*>(b->material->attribute)->values.blue, 1.0f);
    // Without values there is no default material, and the list is left as it was.
    EXPECT_EQ(FindOrLoadMaterial("default", nullptr, 1), nullptr);
    int count = 0;
    for (MaterialListNode* n = GetMaterialList(); n; n = n->next) ++count;
    // Only a and b are listed, so the lookup that returned null added no node.
    EXPECT_EQ(count, 2);
    // Default materials are not written as material files.
    EXPECT_EQ(SaveModifiedMaterials(), 1);
    delete a;
    delete b;
}

TEST_F(MaterialFileTest, MissingFileBecomesAPlainMaterialToSave) {
    TempDir dir;
    RecordingSeam seam;
    // Neither the file nor its folder "new" exists yet; the save below has to make both.
    AttrRef* r = FindOrLoadMaterial(S(dir.File("new/wood.mat")), nullptr, 1);
    ASSERT_NE(r, nullptr);
    Attribute* plain = r->material->attribute;
    EXPECT_EQ(plain->GetType(), kAttrBasic);
    // The mark is what gets the new material written by the next SaveModifiedMaterials.
    EXPECT_NE(plain->flags & kAttrModified, 0);
    EXPECT_EQ(ParameterCount(plain->parameters), 11);
    // A missing file is an ordinary case and raises no box, unlike a file that exists but cannot
    // be read.
    EXPECT_TRUE(seam.boxes.empty());
    EXPECT_EQ(SaveModifiedMaterials(), 1);
    EXPECT_EQ(plain->flags & kAttrModified, 0);
    Attribute* back = ReadMaterialRef(S(dir.File("new/wood.mat")));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->GetType(), kAttrBasic);
    delete back;
    delete r;
    // FindOrLoadMaterialB makes it plain without marking it.
    MaterialListNode* n = FindOrLoadMaterialB(S(dir.File("other.mat")), 1);
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->attribute->flags & kAttrModified, 0);
    EXPECT_EQ(n->useCount, 1);
}

TEST_F(MaterialFileTest, UnreadableFileIsReportedAndNeverOverwritten) {
    TempDir dir;
    RecordingSeam seam;
    // The header is valid and only the type 81 is unknown, so the file is refused at its first
    // node.
    const std::string corrupt = "MATE 2 0 1 0 0 0\n81\n0\n";
    ASSERT_TRUE(WriteFileBytes(dir.File("broken.mat"), corrupt));
    AttrRef* r = FindOrLoadMaterial(S(dir.File("broken.mat")), nullptr, 1);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->material->attribute->GetType(), kAttrBasic);
    // Without the mark the next save passes this material by. If it were set, the plain material
    // would replace the user's file.
    EXPECT_EQ(r->material->attribute->flags & kAttrModified, 0);
    ASSERT_EQ(seam.boxes.size(), 1u);
    EXPECT_NE(seam.boxes[0].text.find("broken.mat"), std::string::npos);
    EXPECT_EQ(SaveModifiedMaterials(), 1);
    EXPECT_EQ(ReadFileBytes(dir.File("broken.mat")), corrupt);
    delete r;
}

}  // namespace
