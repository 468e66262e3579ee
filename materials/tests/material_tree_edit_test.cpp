// Changing material trees: a node replaced by another type keeps its name, its place and
// (for patterns) its operands; Blobby and Wave only replace roots; turbulence is added to
// a pattern without children and taken off wherever it sits. Every test gives back all
// pool memory (the fixture checks), so nodes dropped with a replaced node are freed.
#include <string>

#include "materials/material_file.h"
#include "materials/material_tree_edit.h"
#include "materials/tests/material_test_util.h"
#include "testing/temp_dir.h"

namespace {

using MaterialTreeEditTest = MaterialTest;

std::string Shape(const Attribute* node) {
    std::string s;
    for (; node; node = node->nextSibling) {
        s += std::to_string(node->GetType());
        if (node->firstChild) s += "(" + Shape(node->firstChild) + ")";
        if (node->nextSibling) s += " ";
    }
    return s;
}

// Every child's parent link points at the node that holds it.
void ExpectParentsConsistent(const Attribute* node) {
    for (const Attribute* c = node->firstChild; c; c = c->nextSibling) {
        EXPECT_EQ(c->parent, node);
        ExpectParentsConsistent(c);
    }
}

// A checker root in use by one reference: red and blue operands and a turbulence.
struct CheckerMaterial {
    CheckerMaterial() {
        root = MakeNode(kAttrChecker, {{3, 2}, {6, 10}});
        root->name = "checker.mat";
        red = MakeColor(255, 0, 0);
        blue = MakeColor(0, 0, 255);
        root->AppendChild(red);
        root->AppendChild(blue);
        turbulence = AddTurbulence(root);
        ref = AcquireMaterial(root);
    }
    ~CheckerMaterial() {
        Attribute* current = ref->material->attribute;
        delete ref;
        ReleaseMaterial(current);
    }
    Attribute* root;
    Attribute* red;
    Attribute* blue;
    Attribute* turbulence;
    AttrRef* ref;
};

TEST_F(MaterialTreeEditTest, CheckerToGradientKeepsBothOperandsAndTheTurbulence) {
    CheckerMaterial m;
    Attribute* made = ChangeNodeType(m.root, kAttrGradient, 3);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(Shape(made), "85(80 80 6)");
    EXPECT_EQ(made->firstChild, m.red);
    EXPECT_EQ(made->firstChild->nextSibling, m.blue);
    EXPECT_EQ(made->FindTurbulence(), m.turbulence);
    ExpectParentsConsistent(made);
    EXPECT_EQ(made->name, "checker.mat");
    EXPECT_EQ(made->parent, nullptr);
    EXPECT_EQ(made->frame, 3.0f);
    // The reference of the segment now reaches the new root.
    EXPECT_EQ(m.ref->material->attribute, made);
    EXPECT_EQ(m.ref->material->useCount, 1);
    // Noise takes no turbulence: it goes with the replaced node; the operands stay.
    Attribute* noise = ChangeNodeType(made, kAttrNoise, 3);
    ASSERT_NE(noise, nullptr);
    EXPECT_EQ(Shape(noise), "82(80 80)");
    EXPECT_EQ(noise->firstChild, m.red);
}

TEST_F(MaterialTreeEditTest, ChangedTreeIsWrittenAsTheGoldenFile) {
    TempDir dir;
    CheckerMaterial m;
    Attribute* made = ChangeNodeType(m.root, kAttrGradient, 1);
    ASSERT_NE(made, nullptr);
    SetParameterKey(made->parameters, 3, 1, 10);  // End-X
    made->name = dir.File("gradient.mat").c_str();
    ASSERT_EQ(WriteMaterialFile(made), 1);
    EXPECT_EQ(ReadFileBytes(dir.File("gradient.mat")),
              ReadFileBytes(std::string(KX_TEST_DATA) + "/checker_to_gradient.mat"));
}

TEST_F(MaterialTreeEditTest, ToAttributeDropsTheOperandsWithTheOldNode) {
    CheckerMaterial m;
    Attribute* made = ChangeNodeType(m.root, kAttrBasic, 1);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(Shape(made), "80");
    EXPECT_EQ(m.ref->material->attribute, made);
    // Choosing the node's own type changes nothing.
    EXPECT_EQ(ChangeNodeType(made, kAttrBasic, 1), made);
}

TEST_F(MaterialTreeEditTest, BlobbyToCheckerMakesNewOperandsAndDropsTheBlobsMaterial) {
    auto* blobby = MakeNode<BlobbyAttribute>(kAttrBlobby);
    blobby->AppendChild(MakeColor(1, 2, 3));
    ASSERT_TRUE(blobby->BindBlobMaterial());
    Attribute* blobChild = blobby->firstChild;
    AttrRef* ref = AcquireMaterial(blobby);
    Attribute* made = ChangeNodeType(blobby, kAttrChecker, 1);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(Shape(made), "84(80 80)");
    EXPECT_NE(made->firstChild, blobChild);
    ExpectParentsConsistent(made);
    // Only the new root stays in the list: the blobs' material went with the Blobby.
    ASSERT_NE(GetMaterialList(), nullptr);
    EXPECT_EQ(GetMaterialList()->attribute, made);
    EXPECT_EQ(GetMaterialList()->next, nullptr);
    delete ref;
    ReleaseMaterial(made);
}

TEST_F(MaterialTreeEditTest, RootBecomesBlobbyOverItsFirstOperandAndWaveAtOnceEvaluated) {
    CheckerMaterial m;
    Attribute* made = ChangeNodeType(m.root, kAttrBlobby, 1);
    ASSERT_NE(made, nullptr);
    auto* blobby = static_cast<BlobbyAttribute*>(made);
    EXPECT_EQ(Shape(made), "87(80)");
    EXPECT_EQ(made->firstChild, m.red);
    EXPECT_EQ(blobby->switches, kBlobToBlob | kBlobToObject);
    ASSERT_NE(blobby->blobMaterial, nullptr);
    EXPECT_EQ(blobby->blobAttribute, m.red);
    EXPECT_EQ(GetMaterialsChangedFlag(), 1);
    Attribute* wave = ChangeNodeType(made, kAttrWave, 2);
    ASSERT_NE(wave, nullptr);
    ASSERT_NE(static_cast<WaveAttribute*>(wave)->wave, nullptr);
    EXPECT_EQ(static_cast<WaveAttribute*>(wave)->wave->waveLength, 10.0f);
    EXPECT_EQ(Shape(wave), "100");
}

TEST_F(MaterialTreeEditTest, BlobbyAndWaveNeverReplaceAnOperand) {
    CheckerMaterial m;
    const std::string before = Shape(m.root);
    for (short type : {kAttrBlobby, kAttrWave}) {
        EXPECT_FALSE(TypeFitsPlace(m.red, type));
        EXPECT_EQ(ChangeNodeType(m.red, type, 1), nullptr) << type;
        EXPECT_EQ(Shape(m.root), before);
        EXPECT_EQ(m.root->firstChild, m.red);
    }
    EXPECT_TRUE(TypeFitsPlace(m.root, kAttrWave));
    EXPECT_EQ(ChangeNodeType(m.root, 42, 1), nullptr);
}

TEST_F(MaterialTreeEditTest, OperandReplacedInPlaceAsFirstAndAsSecondChild) {
    CheckerMaterial m;
    Attribute* first = ChangeNodeType(m.red, kAttrNoise, 1);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(m.root->firstChild, first);
    Attribute* second = ChangeNodeType(m.blue, kAttrSpherical, 1);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(first->nextSibling, second);
    EXPECT_EQ(second->nextSibling, m.turbulence);
    EXPECT_EQ(Shape(m.root), "84(82(80 80) 86(80 80) 6)");
    ExpectParentsConsistent(m.root);
    // The root still evaluates through its new children.
    SurfaceAttrValues out;
    m.root->SetFrame(1);
    m.root->Evaluate(Vec3(1, 2, 3), 0, out, 1);
}

TEST_F(MaterialTreeEditTest, TurbulenceAddedToAPatternWithoutChildrenAndOnlyOnce) {
    Attribute* checker = MakeNode(kAttrChecker);
    checker->name = "bare.mat";
    TurbulenceAttribute* t = AddTurbulence(checker);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(checker->firstChild, t);
    EXPECT_EQ(t->parent, checker);
    EXPECT_EQ(t->name, "bare.mat");
    EXPECT_EQ(AddTurbulence(checker), nullptr);
    Attribute* noise = MakeNode(kAttrNoise);
    EXPECT_EQ(AddTurbulence(noise), nullptr);
    // The turbulence disturbs the checker's point from now on.
    checker->SetFrame(1);
    SurfaceAttrValues out;
    checker->Evaluate(Vec3(0.3f, 0.2f, 0.1f), 0, out, 1);
    delete noise;
    delete checker;
}

TEST_F(MaterialTreeEditTest, TurbulenceRemovedFromAnyPlaceKeepsTheOtherChildren) {
    // Older files put the turbulence first.
    Attribute* checker = MakeNode(kAttrChecker);
    Attribute* t = CreateAttribute(kAttrTurbulence);
    checker->AppendChild(t);
    Attribute* a = MakeColor(1, 0, 0);
    Attribute* b = MakeColor(0, 1, 0);
    checker->AppendChild(a);
    checker->AppendChild(b);
    EXPECT_FALSE(RemoveTurbulence(a));
    ASSERT_TRUE(RemoveTurbulence(t));
    EXPECT_EQ(Shape(checker), "84(80 80)");
    EXPECT_EQ(checker->firstChild, a);
    EXPECT_EQ(a->nextSibling, b);
    // And last, as the Material window adds it.
    Attribute* last = AddTurbulence(checker);
    ASSERT_TRUE(RemoveTurbulence(last));
    EXPECT_EQ(Shape(checker), "84(80 80)");
    EXPECT_EQ(b->nextSibling, nullptr);
    delete checker;
}

}  // namespace
