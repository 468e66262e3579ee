// The segment tree of a figure: walks, index lookups, names, change marks, unlinking and
// deleting, projection-map edits, primitive segments and the patch grid transpose.
#include "character/figure.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "character/primitive_segment.h"
#include "character/projection_map.h"
#include "character/segment_insert.h"
#include "character/tests/figure_fixtures.h"
#include "model/io/skin_file.h"

namespace {

// root(a) -> children b (-> grandchild c), d; root sibling e; attached figure with f (-> g).
struct TreeFixture {
    // AppendChildSegment only puts a segment under a parent, so e, which sits beside the root, is
    // linked by hand. SetSegmentOwners runs last, once sub hangs from figure, because it is given
    // figure alone and g is still expected to have sub as its owner.
    TreeFixture() {
        a = MakeSegment("C:\\fig\\a.seg");
        b = MakeSegment("C:\\fig\\b.seg");
        c = MakeSegment("C:\\fig\\parts\\c.seg");
        d = MakeSegment("d.seg");
        e = MakeSegment("e.seg");
        f = MakeSegment("f.seg");
        g = MakeSegment("g.seg");
        AppendChildSegment(a, b);
        AppendChildSegment(b, c);
        AppendChildSegment(a, d);
        a->nextSibling = e;
        AppendChildSegment(f, g);
        figure = new Figure(a, String("C:\\fig\\walker.fig"));
        sub = new Figure(f, String("C:\\fig\\sub\\sub.fig"));
        figure->firstAttached = sub;
        SetSegmentOwners(figure);
    }
    // Only what can be reached from figure is handed over here, so a test that unlinks a segment
    // has to link it back in or delete it itself.
    ~TreeFixture() { DestroyFigure(figure); }
    std::vector<std::string> Names() { return SegmentNames(figure); }
    Figure *figure, *sub;
    Segment *a, *b, *c, *d, *e, *f, *g;
};

TEST(SegmentTree, WalksAndIndexesInPreOrder) {
    TreeFixture t;
    std::vector<std::pair<std::string, short>> seen;
    // The lambda captures nothing; the result vector reaches it through ctx. Depth starts again at
    // 0 for the attached figure's root, so f is recorded with 0 and g with 1.
    ForEachFigureSegment(&seen, t.figure, 0, nullptr, [](void* ctx, Segment* s, short depth, void*) {
        static_cast<std::vector<std::pair<std::string, short>>*>(ctx)->push_back({s->name, depth});
    });
    std::vector<std::pair<std::string, short>> want = {
        {"C:\\fig\\a.seg", 0}, {"C:\\fig\\b.seg", 1}, {"C:\\fig\\parts\\c.seg", 2},
        {"d.seg", 1},          {"e.seg", 0},          {"f.seg", 0},
        {"g.seg", 1}};
    EXPECT_EQ(seen, want);
    std::vector<Segment*> order = {t.a, t.b, t.c, t.d, t.e, t.f, t.g};
    for (int i = 0; i < int(order.size()); ++i) {
        EXPECT_EQ(FindSegmentByIndex(t.figure, i), order[i]) << i;
        EXPECT_EQ(GetSegmentIndex(t.figure, order[i]), i) << i;
    }
    // Seven segments take the indexes 0 to 6, so 7 is the first one past the end.
    EXPECT_EQ(FindSegmentByIndex(t.figure, 7), nullptr);
    EXPECT_EQ(FindSegmentByIndex(t.figure, -1), nullptr);
    Segment stranger;
    // An unknown or null segment gives 0, which is also the index of the root a. A result of 0
    // therefore doesn't prove that the segment belongs to the figure.
    EXPECT_EQ(GetSegmentIndex(t.figure, &stranger), 0);
    EXPECT_EQ(GetSegmentIndex(t.figure, nullptr), 0);
    // d has index 3 by either count, while g is 6 across the whole figure but 1 within sub.
    EXPECT_EQ(GetSegmentIndexInOwner(t.d), 3);
    EXPECT_EQ(GetSegmentIndexInOwner(t.g), 1);  // counted in its own figure
    EXPECT_EQ(t.g->owner, t.sub);
    // The entry drops the folder and the extension and is indented by depth: depth 2 puts two
    // spaces before "c".
    EXPECT_EQ(SegmentListEntryText(t.c, 2), String("  c"));
    EXPECT_TRUE(SegmentInSubtree(t.a->firstChild, t.c));
    EXPECT_FALSE(SegmentInSubtree(t.a->firstChild, t.e));
}

TEST(SegmentTree, NamesAndMarks) {
    TreeFixture t;
    // The whole path is compared without regard to case, not just the file name.
    EXPECT_TRUE(SegmentNameExists(t.a, String("c:\\FIG\\PARTS\\C.SEG")));
    EXPECT_FALSE(SegmentNameExists(t.a, String("f.seg")));  // attached figures keep their own names
    struct Case {
        std::uint16_t flags;
        bool marked;
    };
    for (Case k : {Case{0x01, true}, Case{0x08, true}, Case{0x10, true}, Case{0x20, true}, Case{0x04, false},
                   Case{0x40, false}, Case{0x80, false}, Case{0x100, false}}) {
        // The flags are set on the grandchild c, so TreeHasMarkedSegment has to descend two levels
        // from a to find them.
        t.c->flags = k.flags;
        EXPECT_EQ(SegmentIsMarked(t.c), k.marked) << k.flags;
        EXPECT_EQ(TreeHasMarkedSegment(t.a), k.marked) << k.flags;
    }
    t.c->flags = 0x1FF;
    ClearTreeMarks(t.a);
    // Clearing takes away more than the bits that count as marks: 0x1FF - 0x182 = 0x7D, which is
    // 0x01, 0x08, 0x10 and 0x20 plus 0x04 and 0x40.
    EXPECT_EQ(t.c->flags, 0x182);  // 0x02, 0x80 and 0x100 stay
}

TEST(SegmentTree, UnlinkAppendAndDeleteKeepingChildren) {
    TreeFixture t;
    Segment* root = t.figure->rootSegment;
    // The address of the root pointer is passed, not its value, so that these calls can replace
    // the root itself, as deleting a does further down.
    ASSERT_TRUE(UnlinkSegment(&t.figure->rootSegment, t.b));
    EXPECT_EQ(t.a->firstChild, t.d);
    EXPECT_EQ(t.b->firstChild, t.c);  // the subtree goes along
    // A sibling link left in place would drag d along when b is appended to e.
    EXPECT_EQ(t.b->nextSibling, nullptr);
    AppendChildSegment(t.e, t.b);
    EXPECT_EQ(t.e->firstChild, t.b);

    // Both b and c get a skin record, to show that deleting b also empties the list of the child
    // that survives it.
    t.b->skins = new SkinRecord{nullptr, 1, 2, nullptr};
    t.c->skins = new SkinRecord{nullptr, 3, 4, nullptr};
    ASSERT_TRUE(DeleteSegmentKeepChildren(&t.figure->rootSegment, t.b));
    EXPECT_EQ(t.e->firstChild, t.c);
    EXPECT_EQ(t.c->skins, nullptr);  // its joints to the deleted segment go too
    // At this point the top level is a(d), e(c). Deleting a lifts d into its place, ahead of e, so
    // d becomes the root.
    ASSERT_TRUE(DeleteSegmentKeepChildren(&t.figure->rootSegment, t.a));
    EXPECT_EQ(t.figure->rootSegment, t.d);
    EXPECT_EQ(t.d->nextSibling, t.e);
    EXPECT_NE(root, t.figure->rootSegment);
    Segment stranger;
    EXPECT_FALSE(UnlinkSegment(&t.figure->rootSegment, &stranger));
    EXPECT_FALSE(DeleteSegmentKeepChildren(&t.figure->rootSegment, &stranger));
}

TEST(SegmentTree, DeletingASubtreeAndAttachedSegments) {
    TreeFixture t;
    // Unlinking comes first so that a keeps no pointer to the memory freed next.
    ASSERT_TRUE(UnlinkSegment(&t.figure->rootSegment, t.b));
    DeleteSegmentTree(t.b);  // b and its child c, under ASan any double or missed free shows
    EXPECT_EQ(t.a->firstChild, t.d);
    // Only the segments go. The figure sub itself stays valid, and its root is reset to null so
    // that the fixture's teardown doesn't meet freed segments.
    FreeAttachedFigureSegments(t.figure->firstAttached);
    EXPECT_EQ(t.sub->rootSegment, nullptr);
}

TEST(SegmentTree, ProjectionMapEditsMarkTheAttributesChanged) {
    TreeFixture t;
    using Edit = void (*)(TreeFixture&);
    struct Case {
        const char* what;
        Edit edit;
    };
    // The cases share one fixture and depend on their order: "field edit" writes to the map that
    // "paste" gave to c.
    for (const Case& k : std::vector<Case>{
             {"add",
              [](TreeFixture& x) { ASSERT_TRUE(AddProjectionMap(x.figure, x.b, String("skin.tga"))); }},
             {"remove",
              [](TreeFixture& x) { ASSERT_TRUE(RemoveProjectionMap(x.figure, x.b, x.b->projectionMaps)); }},
             {"paste",
              [](TreeFixture& x) { ASSERT_TRUE(PasteProjectionMaps(x.figure, x.c, x.b->projectionMaps)); }},
             {"field edit", [](TreeFixture& x) {
                  // A plain write to a field sets no flag, so ProjectionMapEdited has to be called
                  // after it.
                  x.c->projectionMaps->value = 1.5f;
                  ProjectionMapEdited(x.figure);
              }}}) {
        if (std::string(k.what) == "remove") AddProjectionMap(t.figure, t.b, String("other.tga"));
        if (std::string(k.what) == "paste") AddProjectionMap(t.figure, t.b, String("copy.tga"));
        // The flags are cleared after the setup calls above, which add maps themselves and would
        // otherwise set the flag before the edit under test.
        t.figure->figureFlags = 0;
        // A failed ASSERT_TRUE inside an edit leaves only that lambda; the flag check below still
        // runs.
        k.edit(t);
        EXPECT_EQ(t.figure->figureFlags, kFigureAttributesChanged) << k.what;
    }
    // Pasted maps are copies: removing one leaves the other segment's intact.
    ASSERT_TRUE(t.c->projectionMaps);
    EXPECT_NE(t.c->projectionMaps, t.b->projectionMaps);
    ASSERT_TRUE(RemoveProjectionMap(t.figure, t.b, t.b->projectionMaps));
    EXPECT_EQ(t.c->projectionMaps->image, String("copy.tga"));
}

TEST(AddingSegments, DefaultsGhostNamesAndTypedPaths) {
    Figure figure(nullptr, String("C:\\F\\walker.fig"));
    Segment* root = InsertSegmentInFigure(&figure, nullptr, String("ghost0"));
    ASSERT_TRUE(root);
    EXPECT_EQ(figure.rootSegment, root);
    EXPECT_EQ(root->offset, Vec3(0, 0, 0));
    EXPECT_EQ(root->drawMode, 2);
    EXPECT_EQ(root->scale, UnitVector);
    EXPECT_EQ(root->limits[1], 360);
    EXPECT_EQ(root->limits[3], 180);
    EXPECT_EQ(figure.viewGuides->currentSegment, root);
    // Moving the root off the default of 2 shows that the child takes its draw mode from the
    // parent.
    root->drawMode = 3;
    Segment* child = InsertSegmentInFigure(&figure, root, String("ghost2"));
    ASSERT_TRUE(child);
    EXPECT_EQ(root->firstChild, child);
    EXPECT_EQ(child->offset, Vec3(-100, 0, 0));
    EXPECT_EQ(child->drawMode, 3);
    EXPECT_EQ(child->owner, &figure);
    // Without a parent a segment can only become the root, so the call is refused once the figure
    // has one.
    EXPECT_EQ(InsertSegmentInFigure(&figure, nullptr, String("x")), nullptr);
    // ghost0 and ghost2 are taken, so the gap at 1 is filled rather than counting on to ghost3.
    EXPECT_EQ(NewGhostName(&figure), String("ghost1"));

    struct Case {
        const char* figure;
        const char* typed;
        const char* path;
    };
    // The typed name without its extension becomes a folder beside the figure file, and .seg is
    // added only if no extension was typed: "arm" gives arm\arm.seg, "arm.xyz" gives arm\arm.xyz.
    for (Case c : {Case{"C:\\F\\walker.fig", "arm", "C:\\F\\arm\\arm.seg"},
                   Case{"C:\\F\\walker.fig", "arm.xyz", "C:\\F\\arm\\arm.xyz"},
                   // A dot in a folder name does not stand for the model's extension.
                   Case{"C:\\my.figs\\walker.fig", "arm", "C:\\my.figs\\arm\\arm.seg"}})
        EXPECT_EQ(NewSegmentPath(String(c.figure), String(c.typed)), String(c.path)) << c.typed;
    FreeSegmentTree(&figure.rootSegment);
}

TEST(PrimitiveSegments, SphereAndConeAreRecognisedByName) {
    struct Case {
        const char* name;
        PrimitiveShape shape;
    };
    // Static variables can be used by the builder lambdas without a capture. They also outlive a
    // run of the test, so the loop compares differences, not totals.
    static int spheres = 0, cones = 0;
    static void* lastNode = nullptr;
    SetPrimitiveBuilders(
        [](void* node) {
            ++spheres;
            lastNode = node;
            return 0;
        },
        [](void* node) {
            ++cones;
            lastNode = node;
            return node ? 0 : kPrimitiveNoMemory;
        });
    int node = 0;
    // The shape comes from the part after the last backslash or colon, in any case, and needs the
    // .prm extension. A folder called sphere.prm doesn't count.
    for (Case k : {Case{"sphere.prm", kPrimitiveSphere}, Case{"C:\\props\\SPHERE.PRM", kPrimitiveSphere},
                   Case{"Props:cone.prm", kPrimitiveCone}, Case{"cylinder.prm", kPrimitiveNone},
                   Case{"ellipse.prm", kPrimitiveNone}, Case{"hyperbo2.prm", kPrimitiveNone},
                   Case{"sphere.seg", kPrimitiveNone}, Case{"sphere", kPrimitiveNone},
                   Case{"sphere.prm\\x.seg", kPrimitiveNone}}) {
        EXPECT_EQ(PrimitiveShapeOf(String(k.name)), k.shape) << k.name;
        int s = spheres, c = cones;
        // Resetting this keeps a node left by an earlier case from hiding a builder that wasn't
        // called.
        lastNode = nullptr;
        // The result is 0 for names without a builder too, so 0 means no error, not that something
        // was built.
        EXPECT_EQ(CreatePrimitiveSegment(&node, String(k.name)), 0) << k.name;
        EXPECT_EQ(spheres - s, k.shape == kPrimitiveSphere ? 1 : 0) << k.name;
        EXPECT_EQ(cones - c, k.shape == kPrimitiveCone ? 1 : 0) << k.name;
        EXPECT_EQ(lastNode, k.shape ? &node : nullptr) << k.name;
    }
    // The builder's out-of-memory code comes back; without builders nothing is built.
    EXPECT_EQ(CreatePrimitiveSegment(nullptr, String("cone.prm")), kPrimitiveNoMemory);
    // The builders are shared state that outlasts the test, so clearing them also unhooks the
    // lambdas above.
    SetPrimitiveBuilders(nullptr, nullptr);
    EXPECT_EQ(CreatePrimitiveSegment(&node, String("sphere.prm")), 0);
    // This check is wider than PrimitiveShapeOf, which gives kPrimitiveNone for a cylinder.
    EXPECT_EQ(IsPrimitiveName(String("cylinder.PRM")), true);
}

TEST(PatchGrid, TransposeSwapsUAndV) {
    Vec3 grid[12];
    // Each point carries its starting index in x, so reading x afterwards tells which point landed
    // in each slot.
    for (int i = 0; i < 12; ++i) grid[i] = Vec3(float(i), 0, 0);
    TransposePatchGrid(grid);
    std::vector<int> got;
    for (const Vec3& v : grid) got.push_back(int(v.x));
    // Points 0 and 2 stay put while 1 and 3 trade places; the other two groups of four are
    // reversed, so 4, 5, 6, 7 becomes 7, 6, 5, 4.
    EXPECT_EQ(got, (std::vector<int>{0, 3, 2, 1, 7, 6, 5, 4, 11, 10, 9, 8}));
    // The rearrangement consists of swaps alone, so a second pass has to restore the grid.
    TransposePatchGrid(grid);
    for (int i = 0; i < 12; ++i) EXPECT_EQ(grid[i].x, float(i));
}

}  // namespace
