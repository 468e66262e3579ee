// The channel categories handed to the Channel window: their names, the names of their
// channels in channel order, and the walk over the nodes of a category in a tree.
#include "materials/material_channels.h"
#include "materials/tests/material_test_util.h"

namespace {

// The table is built once and kept for the program's life: it is made before the fixture
// counts pool memory.
class MaterialChannelsTest : public MaterialTest {
protected:
    void SetUp() override {
        GetMaterialChannelTable();
        MaterialTest::SetUp();
    }
};

TEST_F(MaterialChannelsTest, NineCategoriesNameTheirChannelsInOrder) {
    const std::vector<MaterialChannelCategory>& table = GetMaterialChannelTable();
    ASSERT_EQ(table.size(), static_cast<size_t>(kMaterialChannelCategories));
    EXPECT_EQ(&table, &GetMaterialChannelTable());
    const struct {
        const char* name;
        short type;
        size_t channels;
        int probe;
        const char* probeName;
    } rows[] = {
        {"Attribute", 80, 11, 10, "Refraction"}, {"Checker", 84, 7, 6, "Blur"},
        {"Gradient", 85, 7, 3, "End-X"},         {"Noise", 82, 6, 5, "Z-Scale"},
        {"Spherical", 86, 9, 8, "Radius 2"},     {"Blobby", 87, 12, 9, "Size Tolerence"},
        {"Tails", 88, 9, 8, "Tail Length"},      {"Wave", 100, 8, 3, "Amplitude"},
        {"Turbulence", 6, 7, 6, "Amplitude"},
    };
    for (size_t i = 0; i < table.size(); ++i) {
        EXPECT_EQ(table[i].name, rows[i].name) << i;
        EXPECT_EQ(table[i].type, rows[i].type) << i;
        ASSERT_EQ(table[i].channelNames.size(), rows[i].channels) << i;
        EXPECT_EQ(table[i].channelNames[rows[i].probe], rows[i].probeName) << i;
    }
    // The Wave row names channel 4 as the editor edits it: the wave length.
    EXPECT_EQ(table[7].channelNames[4], "Wave Length");
    EXPECT_EQ(table[0].channelNames[1], "Green");
}

TEST_F(MaterialChannelsTest, NodesOfACategoryAreWalkedInPreOrder) {
    // Checker(Attribute(Noise), Checker(Attribute, Attribute)).
    Attribute* root = MakeNode(kAttrChecker);
    Attribute* a1 = MakeColor(1, 1, 1);
    a1->AppendChild(MakeNode(kAttrNoise));
    Attribute* inner = MakeNode(kAttrChecker);
    Attribute* a2 = MakeColor(2, 2, 2);
    Attribute* a3 = MakeColor(3, 3, 3);
    inner->AppendChild(a2);
    inner->AppendChild(a3);
    root->AppendChild(a1);
    root->AppendChild(inner);
    AttrRef* ref = AcquireMaterial(root);
    const std::vector<MaterialChannelCategory>& table = GetMaterialChannelTable();
    const MaterialChannelCategory& attributes = table[0];
    const MaterialChannelCategory& checkers = table[1];
    // Started from any node of the tree, the first of a class is found from the root.
    EXPECT_EQ(attributes.findNode(a3, kFindFirstNode), a1);
    EXPECT_EQ(attributes.findNode(a1, kFindNextNode), a2);
    EXPECT_EQ(attributes.findNode(a2, kFindNextNode), a3);
    EXPECT_EQ(attributes.findNode(a3, kFindNextNode), nullptr);
    EXPECT_EQ(attributes.findNode(a3, kFindFirstNodeAgain), a1);
    EXPECT_EQ(checkers.findNode(a2, kFindFirstNode), root);
    EXPECT_EQ(checkers.findNode(root, kFindNextNode), inner);
    EXPECT_EQ(table[7].findNode(a1, kFindFirstNode), nullptr);  // no Wave in the tree
    EXPECT_EQ(table[6].findNode(a1, kFindFirstNode), nullptr);  // nor a Tails node
    EXPECT_EQ(attributes.channelSet(a2), a2->parameters);
    delete ref;
    ReleaseMaterial(root);
    // The tree is gone: stepping on finds nothing.
    EXPECT_EQ(attributes.findNode(nullptr, kFindNextNode), nullptr);
}

}  // namespace
