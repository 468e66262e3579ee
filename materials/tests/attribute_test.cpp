// Material trees: the value record, the colour leaf's channels, the child blend, every
// pattern node's weight and the material list.
#include <cmath>
#include <vector>

#include "materials/tests/material_test_util.h"

namespace {

using AttributeTest = MaterialTest;

TEST_F(AttributeTest, FreshRecordHoldsDefaults) {
    SurfaceAttrValues v;
    EXPECT_EQ(v.flags, 0);
    EXPECT_EQ(v.refraction, 1.0f);
    EXPECT_EQ(v.specularIntensity, 1.0f);
    EXPECT_EQ(v.red + v.green + v.blue + v.roughness + v.specularSize + v.edgeThreshold, 0.0f);
    EXPECT_EQ(v.transparency[2] + v.ambiance[1] + v.reflectivity[0], 0.0f);
}

// A case keys a single channel on a new leaf and evaluates it into a fresh record. The flags must
// equal the one flag named, so a leaf that also reported a channel without a key would fail here.
TEST_F(AttributeTest, ColorLeafScalesAndClampsKeyedChannels) {
    struct Case {
        int channel;
        float key;
        uint16_t flag;
        float SurfaceAttrValues::*field;
        // Transparency, ambiance and reflectivity are arrays, which a pointer to a float member
        // cannot name. Those rows give a function that returns the array and leave the field null;
        // the lambdas capture nothing, so they convert to this plain function pointer.
        const float* (*array)(const SurfaceAttrValues&);
        float expected;
    };
    auto transparency = [](const SurfaceAttrValues& v) -> const float* { return v.transparency; };
    auto ambiance = [](const SurfaceAttrValues& v) -> const float* { return v.ambiance; };
    auto reflectivity = [](const SurfaceAttrValues& v) -> const float* { return v.reflectivity; };
    // Colour keys run to 255 and the others are percentages: 51 / 255 = 0.2, while 300 stops at
    // 1.0 and -20 at 0. Roughness tops out at 0.5. Transparency and edge threshold keep a negative
    // sign, so -150 stops at -1.0. Refraction is 1 + key / 100, held to 2.0: 50 gives 1.5 and 250
    // gives 2.0.
    const Case cases[] = {
        // One keyed colour component hands over the whole colour.
        {0, 300, kSurfColor, &SurfaceAttrValues::red, nullptr, 1.0f},
        {1, 51, kSurfColor, &SurfaceAttrValues::green, nullptr, 0.2f},
        {2, -20, kSurfColor, &SurfaceAttrValues::blue, nullptr, 0.0f},
        {3, 40, kSurfSpecular, &SurfaceAttrValues::specularSize, nullptr, 0.4f},
        {4, 150, kSurfSpecular, &SurfaceAttrValues::specularIntensity, nullptr, 1.0f},
        {5, 30, kSurfAmbiance, nullptr, ambiance, 0.3f},
        {6, 250, kSurfRoughness, &SurfaceAttrValues::roughness, nullptr, 0.5f},
        {7, 70, kSurfReflectivity, nullptr, reflectivity, 0.7f},
        {8, -150, kSurfTransparency, nullptr, transparency, -1.0f},
        {9, -30, kSurfEdgeThreshold, &SurfaceAttrValues::edgeThreshold, nullptr, -0.3f},
        {10, 50, kSurfRefraction, &SurfaceAttrValues::refraction, nullptr, 1.5f},
        {10, 250, kSurfRefraction, &SurfaceAttrValues::refraction, nullptr, 2.0f},
    };
    for (const Case& c : cases) {
        BasicAttribute* a = MakeNode<BasicAttribute>(kAttrBasic, {{c.channel, c.key}});
        SurfaceAttrValues out;
        a->Evaluate(Vec3(), 0, out, 1);
        EXPECT_EQ(out.flags, c.flag) << c.channel;
        if (c.field) {
            EXPECT_NEAR(out.*c.field, c.expected, 1e-6) << c.channel;
        }
        if (c.array) {
            for (int i = 0; i < 3; ++i) EXPECT_NEAR(c.array(out)[i], c.expected, 1e-6) << c.channel;
        }
        delete a;
    }
}

// The record starts with values that differ from its defaults, so a leaf that reset the fields
// instead of leaving them alone would be caught.
TEST_F(AttributeTest, ColorLeafWithoutKeysLeavesOutAlone) {
    BasicAttribute* a = MakeNode<BasicAttribute>(kAttrBasic);
    SurfaceAttrValues out;
    out.red = 0.25f;
    out.refraction = 3.0f;
    a->Evaluate(Vec3(), 0, out, 1);
    EXPECT_EQ(out.flags, 0);
    EXPECT_EQ(out.red, 0.25f);
    EXPECT_EQ(out.refraction, 3.0f);
    EXPECT_EQ(a->values.refraction, 0.0f);  // unkeyed: scaled, no 1.0 added
    delete a;
}

// A pattern node whose weight the test sets.
class FixedPattern : public Attribute {
public:
    explicit FixedPattern(float w) : weight(w) {}
    short GetType() const override { return 99; }
    // The point and context are ignored, so the tests below see the inherited blend of the two
    // children with a known weight and no pattern arithmetic.
    float Pattern(const Vec3&, float, float) override { return weight; }
    float weight;
};

TEST_F(AttributeTest, ChildBlendWeighsChildAAgainstChildB) {
    struct Case {
        float pattern;
        bool withA, withB;
        float red;  // in: out.red = 0.5; A red 1.0 (255), B red 0.0
    };
    // The weight's sign is dropped and it is capped at 1: -0.3 blends as 0.3 and 7 as 1. Where
    // child B is absent, the incoming value takes its share: 0.25 x 1.0 + 0.75 x 0.5 = 0.625. With
    // neither child, the record keeps its 0.5 and gains no flag.
    const Case cases[] = {
        {1.0f, true, true, 1.0f},  {0.0f, true, true, 0.0f},   {-0.3f, true, true, 0.3f},
        {7.0f, true, true, 1.0f},  {0.25f, true, false, 0.25f * 1.0f + 0.75f * 0.5f},
        {0.4f, false, false, 0.5f},
    };
    for (const Case& c : cases) {
        FixedPattern node(c.pattern);
        // This node is built directly, not by MakeNode, so its frame is set by hand. An
        // out-of-date node would first be moved to the active window's frame during Evaluate.
        node.SetFrame(1);
        // The order of appending decides the roles: the first child is A and the second is B. The
        // children are not deleted here because they go with the node they are appended to.
        if (c.withA) node.AppendChild(MakeColor(255, 0, 0));
        if (c.withB) node.AppendChild(MakeColor(0, 255, 0));
        SurfaceAttrValues out;
        out.red = 0.5f;
        out.green = 0.5f;
        node.Evaluate(Vec3(), 0, out, 1);
        EXPECT_NEAR(out.red, c.red, 1e-6) << c.pattern;
        EXPECT_EQ(out.flags, (c.withA || c.withB) ? kSurfColor : 0) << c.pattern;
    }
    // Only child B giving a value: B x w + out x t.
    FixedPattern node(0.25f);
    node.SetFrame(1);
    // The keyless leaf holds the place of child A. Without it the keyed leaf would come first and
    // be weighed by 0.25 instead of 0.75.
    node.AppendChild(MakeNode(kAttrBasic));  // gives nothing
    node.AppendChild(MakeNode(kAttrBasic, {{8, 80}}));
    SurfaceAttrValues out;
    // Only element 0 is set, yet the loop below expects 0.8 x 0.75 + 0.4 x 0.25 = 0.7 in all three
    // elements. The incoming transparency is therefore taken from the first element and the
    // blended result written to the whole array.
    out.transparency[0] = 0.4f;
    node.Evaluate(Vec3(), 0, out, 1);
    float expected = 0.8f * 0.75f + 0.4f * 0.25f;
    for (float t : out.transparency) EXPECT_NEAR(t, expected, 1e-6);
    EXPECT_EQ(out.flags, kSurfTransparency);
}

// A leaf reports its own edge threshold, as the channel table above shows, but a parent neither
// passes the value on nor sets its flag.
TEST_F(AttributeTest, EdgeThresholdIsNotBlended) {
    FixedPattern node(0.5f);
    node.SetFrame(1);
    node.AppendChild(MakeNode(kAttrBasic, {{9, 50}}));
    SurfaceAttrValues out;
    node.Evaluate(Vec3(), 0, out, 1);
    EXPECT_EQ(out.flags, 0);
    EXPECT_EQ(out.edgeThreshold, 0.0f);
}

struct PatternCase {
    const char* what;
    short type;
    // Pairs of channel number and key value, set at frame 1. Channels not listed stay at the class
    // defaults.
    std::vector<std::pair<int, float>> keys;
    Vec3 point;
    // Passed as the second argument of Pattern. The gradient edge rows are the ones that give it a
    // value other than 0.
    float context;
    float expected;
};

TEST_F(AttributeTest, PatternOfEveryNode) {
    Vec3 o;
    // Checker cells default to size 5, and an odd sum of cell numbers gives 1. Offset 5 moves x =
    // 1 to -4, which lies in cell -1, so that row expects 1. A gradient falls from 1 to 0 along
    // its extent: x = 2.5 of 10 gives 0.75. With edge 40 and context 0.1 the ramp gives 0.1 / 0.4
    // x 0.5 = 0.125. Rows with zero sizes pin down the result where a division by the size would
    // have no meaning.
    const PatternCase cases[] = {
        {"checker even cell", kAttrChecker, {}, Vec3(1, 1, 1), 0, 0.0f},
        {"checker odd cell", kAttrChecker, {}, Vec3(6, 1, 1), 0, 1.0f},
        {"checker negative cell", kAttrChecker, {}, Vec3(-1, 1, 1), 0, 1.0f},
        {"checker no sizes", kAttrChecker, {{3, 0}, {4, 0}, {5, 0}}, Vec3(6, 17, -3), 0, 0.0f},
        {"checker blurred edge", kAttrChecker, {{6, 100}}, Vec3(4.499f, 2.499f, 2.499f), 0, 0.4f},
        {"checker offset", kAttrChecker, {{0, 5}}, Vec3(1, 1, 1), 0, 1.0f},
        {"gradient no extent", kAttrGradient, {}, Vec3(3, 4, 5), 0, 1.0f},
        {"gradient quarter", kAttrGradient, {{3, 10}}, Vec3(2.5f, 5, 5), 0, 0.75f},
        {"gradient beyond end", kAttrGradient, {{3, 10}}, Vec3(11, 0, 0), 0, 0.0f},
        {"gradient before start", kAttrGradient, {{3, 10}}, Vec3(-4, 0, 0), 0, 1.0f},
        {"gradient edge ramp", kAttrGradient, {{6, 40}}, o, 0.1f, 1.0f - (1.0f - 0.1f / 0.4f * 0.5f)},
        {"gradient negative edge", kAttrGradient, {{6, -80}}, o, 0.9f, 1.0f - std::fmin((1 - 0.1f) / 0.2f * 0.5f, 1)},
        {"gradient full edge", kAttrGradient, {{6, 100}}, o, 0.5f, 0.0f},
        {"gradient full edge at its end", kAttrGradient, {{6, 100}}, o, 1.0f, 1.0f},
        {"spherical inner shell", kAttrSpherical, {{3, 100}}, o, 0, 1.0f},
        {"spherical outer shell", kAttrSpherical, {}, Vec3(10, 0, 0), 0, 0.0f},
        {"spherical no widths", kAttrSpherical, {{7, 0}, {8, 0}}, o, 0, 0.0f},
        {"spherical no outer width", kAttrSpherical, {{8, 0}}, Vec3(3, 0, 0), 0, 1.0f},
        {"spherical zero size", kAttrSpherical, {{3, 0}, {4, 0}, {5, 0}}, Vec3(9, 9, 9), 0, 1.0f},
        {"spherical blurred", kAttrSpherical, {{6, 100}}, Vec3(1.5f, 0, 0), 0, 0.5f + 0.2f},
        {"wave gives no weight", kAttrWave, {}, Vec3(1, 2, 3), 0, 0.0f},
        {"blobby gives no weight", kAttrBlobby, {}, Vec3(1, 2, 3), 0, 0.0f},
        {"turbulence gives no weight", kAttrTurbulence, {}, Vec3(1, 2, 3), 0, 0.0f},
    };
    for (const PatternCase& c : cases) {
        Attribute* a = CreateAttribute(c.type);
        for (const auto& k : c.keys) SetParameterKey(a->parameters, k.first, 1, k.second);
        // Pattern is called directly below, so the keys must first be carried from the channels
        // into the node's own fields, which SetFrame does.
        a->SetFrame(1);
        float w = a->Pattern(c.point, c.context, 1.0f);
        // A NaN would fail the comparison below as well; this check names the cause, which matters
        // for the rows with zero sizes or widths.
        EXPECT_FALSE(std::isnan(w)) << c.what;
        EXPECT_NEAR(w, c.expected, 1e-4) << c.what;
        delete a;
    }
}

TEST_F(AttributeTest, NoisePatternIsScaledNoise) {
    NoiseAttribute* n = MakeNode<NoiseAttribute>(kAttrNoise, {{0, 1}, {3, 50}});
    Vec3 p(2.2f, 3.1f, -0.6f);
    // The offset is taken off before the scale divides: x becomes (2.2 - 1) / 0.5 = 2.4, while y
    // and z keep their default 100 percent. The match is exact, so the expected value has to use
    // the same float arithmetic as the node.
    EXPECT_EQ(n->Pattern(p, 0, 1), Noise3(Vec3((2.2f - 1) / 0.5f, 3.1f, -0.6f)));
    delete n;
    NoiseAttribute* flat = MakeNode<NoiseAttribute>(kAttrNoise, {{3, 0}, {4, 0}, {5, 0}});
    // A scale of zero collapses its axis to 0 instead of dividing by it. With three zero scales,
    // different points give the same noise value.
    EXPECT_EQ(flat->Pattern(p, 0, 1), Noise3(Vec3()));
    EXPECT_EQ(flat->Pattern(Vec3(-9, 4, 1), 0, 1), Noise3(Vec3()));
    delete flat;
}

TEST_F(AttributeTest, TurbulenceChildDisturbsThePoint) {
    // With amplitude 0 the point stays; otherwise it moves by amplitude x vector noise.
    CheckerAttribute* plain = MakeNode<CheckerAttribute>(kAttrChecker, {{6, 50}});
    CheckerAttribute* still = MakeNode<CheckerAttribute>(kAttrChecker, {{6, 50}});
    still->AppendChild(MakeNode(kAttrTurbulence, {{6, 0}}));
    CheckerAttribute* moved = MakeNode<CheckerAttribute>(kAttrChecker, {{6, 50}});
    moved->AppendChild(MakeNode(kAttrTurbulence, {{6, 300}}));
    Vec3 p(1.7f, 0.2f, 3.3f);
    EXPECT_EQ(still->Pattern(p, 0, 1), plain->Pattern(p, 0, 1));
    Vec3 d;
    // The expected shift is rebuilt by hand. The default scale of 25 samples the noise at 0.4
    // times the point, and the amplitude key of 300 moves the point by 30 times the noise vector.
    FractalNoise(Vec3(0.4f * p.x, 0.4f * p.y, 0.4f * p.z), &d, 1);
    Vec3 q(p.x + 30 * d.x, p.y + 30 * d.y, p.z + 30 * d.z);
    EXPECT_NEAR(moved->Pattern(p, 0, 1), plain->Pattern(q, 0, 1), 1e-5);
    // The turbulence child takes no part in the blend.
    EXPECT_EQ(moved->ChildA(), nullptr);
    delete plain;
    delete still;
    delete moved;
}

TEST_F(AttributeTest, DefaultsAndTurbulenceSwitchPerClass) {
    struct Case {
        short type;
        std::vector<float> defaults;
        int canAddTurbulence;
    };
    const Case cases[] = {
        {kAttrTurbulence, {0, 0, 0, 25, 25, 25, 100}, 0},
        {kAttrNoise, {0, 0, 0, 100, 100, 100}, 0},
        {kAttrGradient, {0, 0, 0, 0, 0, 0, 0}, 1},
        {kAttrSpherical, {0, 0, 0, 100, 100, 100, 0, 5, 10}, 1},
        {kAttrChecker, {0, 0, 0, 5, 5, 5, 0}, 1},
        {kAttrWave, {0, 0, 0, 5, 10, 90, 0, 10}, 0},
        {kAttrBlobby, {1, 200, 100, 0, -100, 0, 1, 10, 20, 50, 0, 40}, 0},
        {kAttrBasic, std::vector<float>(11, 0.0f), 0},
    };
    for (const Case& c : cases) {
        Attribute* a = CreateAttribute(c.type);
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->GetType(), c.type);
        // The number of channels must match the length of the defaults, because the loop below
        // indexes the class's default array by channel number.
        EXPECT_EQ(ParameterCount(a->parameters), static_cast<int>(c.defaults.size()));
        for (size_t i = 0; i < c.defaults.size(); ++i) EXPECT_EQ(a->GetDefaults()[i], c.defaults[i]) << c.type;
        EXPECT_EQ(a->CanAddTurbulence(), c.canAddTurbulence) << c.type;
        EXPECT_NE(a->GetName(), "Not Defined");
        delete a;
    }
    // A type number with no class gives null, so callers have to check the result before using it.
    EXPECT_EQ(CreateAttribute(81), nullptr);
    EXPECT_EQ(CreateAttribute(0), nullptr);
}

TEST_F(AttributeTest, SetFrameFollowsAnimatedChannels) {
    CheckerAttribute* c = MakeNode<CheckerAttribute>(kAttrChecker);
    SetParameterKey(c->parameters, 3, 1, 5);
    SetParameterKey(c->parameters, 3, 11, 25);
    BasicAttribute* red = MakeColor(0, 0, 0);
    SetParameterKey(red->parameters, 0, 11, 255);
    c->AppendChild(red);
    c->AppendChild(MakeColor(0, 0, 0));
    c->SetFrame(11);
    EXPECT_EQ(c->size.x, 25.0f);
    EXPECT_EQ(c->frame, 11.0f);
    EXPECT_FALSE(c->IsOutOfDate());
    // Children come along to the same frame.
    EXPECT_EQ(red->frame, 11.0f);
    EXPECT_FLOAT_EQ(red->values.red, 1.0f);
    // Going back to frame 1 puts the size at 5 and the red at 0, so the result after the
    // out-of-date step can only come from a move to frame 11.
    c->SetFrame(1);
    EXPECT_EQ(c->size.x, 5.0f);
    EXPECT_EQ(red->values.red, 0.0f);
    // An out-of-date node is brought to the active window's frame before evaluation.
    SetActiveFrameSource([] { return 11.0f; });
    c->flags |= kAttrOutOfDate;
    red->flags |= kAttrOutOfDate;
    SurfaceAttrValues out;
    c->Evaluate(Vec3(26, 1, 1), 0, out, 1);  // odd cell along x at size 25: child A
    // The frame source is global and outlives this test, so it is cleared before anything else can
    // evaluate a node with it.
    SetActiveFrameSource(nullptr);
    EXPECT_EQ(c->frame, 11.0f);
    EXPECT_FLOAT_EQ(out.red, 1.0f);
    delete c;
}

TEST_F(AttributeTest, WaveAndBlobbyHandTheirParametersOver) {
    WaveAttribute* w = MakeNode<WaveAttribute>(kAttrWave, {{0, 3}, {5, 50}});
    ASSERT_NE(w->wave, nullptr);
    EXPECT_EQ(w->wave->centre, Vec3(3, 0, 0));
    EXPECT_EQ(w->wave->amplitude, 5.0f);
    EXPECT_EQ(w->wave->waveLength, 10.0f);
    EXPECT_FLOAT_EQ(w->wave->damping, 0.5f);
    EXPECT_FLOAT_EQ(w->wave->cycle, 10.0f);
    delete w;

    BlobbyAttribute* b = MakeNode<BlobbyAttribute>(kAttrBlobby, {{11, 200}});
    b->switches = kBlobToBlob | kBlobDiesOnImpact;
    // The switches are plain fields, and SetFrame copies them into the blob object's flags.
    // Without this call the object would still hold the flags from before the change.
    b->SetFrame(2);
    const BlobbyParameters& o = *b->object;
    EXPECT_EQ(o.lifespan, 1.0f);
    EXPECT_EQ(o.rate, 200.0f);
    EXPECT_EQ(o.acceleration, Vec3(0, -100, 0));
    EXPECT_FLOAT_EQ(o.drag, 0.01f);
    EXPECT_FLOAT_EQ(o.bounce, 0.99f);
    // Size 20 with a tolerance of 50 percent gives the range 20 - 10 to 20 + 10.
    EXPECT_FLOAT_EQ(o.minSize, 10.0f);
    EXPECT_FLOAT_EQ(o.maxSize, 30.0f);
    EXPECT_FLOAT_EQ(o.endSize, 0.0f);
    // The last channel is a percentage held between 0.0001 and 0.999 before it is mapped to 0.1 +
    // 0.9 x value. A key of 200 ends at 0.9991, and the -5 below ends at 0.10009.
    EXPECT_FLOAT_EQ(o.threshold, 0.1f + 0.9f * 0.999f);
    EXPECT_EQ(o.flags, kBlobbyCollidesWithBlobs | kBlobbyDiesOnImpact);
    delete b;
    BlobbyAttribute* low = MakeNode<BlobbyAttribute>(kAttrBlobby, {{11, -5}});
    EXPECT_FLOAT_EQ(low->object->threshold, 0.1f + 0.9f * 0.0001f);
    delete low;
}

TEST_F(AttributeTest, BlobbyChildIsDestroyedOnce) {
    // The blobs' material is both the first child and a material-list entry.
    BlobbyAttribute* b = MakeNode<BlobbyAttribute>(kAttrBlobby);
    BasicAttribute* blob = MakeColor(10, 20, 30);
    b->AppendChild(blob);
    // This has to follow AppendChild, since the material it enters in the list is the node's first
    // child.
    ASSERT_TRUE(b->BindBlobMaterial());
    AttrRef* ref = AcquireMaterial(b);
    ASSERT_NE(FindMaterialNode(blob), nullptr);
    b->SetFrame(4);
    EXPECT_EQ(blob->frame, 4.0f);
    ReleaseMaterial(b);  // destroys the Blobby and, once, its child
    EXPECT_EQ(GetMaterialList(), nullptr);
    // Releasing the material does not free the reference that AcquireMaterial returned; that stays
    // with the caller.
    delete ref;
}

class Canvas : public SwatchCanvas {
public:
    void FillRect(int l, int t, int r, int b, uint32_t color) override { fills.push_back({l, t, r, b, color}); }
    // Padded with two zeros so that the colour sits at index 4, as it does for a fill.
    void SetPixel(int x, int y, uint32_t color) override { pixels.push_back({x, y, 0, 0, color}); }
    // The element type is long long because the braces above allow no narrowing: int could not
    // take the uint32_t colour there.
    std::vector<std::vector<long long>> fills, pixels;
};

TEST_F(AttributeTest, SwatchesPaintTheColour) {
    Canvas canvas;
    BasicAttribute* a = MakeColor(300, 128, -4);
    a->DrawSwatch(0, 0, 14, 14, canvas);
    ASSERT_EQ(canvas.fills.size(), 1u);
    // Red is the lowest byte and blue the highest: 300 is clamped to FF, 128 is 80 and -4 is
    // clamped to 00.
    EXPECT_EQ(canvas.fills[0][4], 0x0080FF);
    delete a;

    // Cells of one unit in x and y put neighbouring pixels in different cells. Pixels arrive row
    // by row, so index 3 is (1,1), an even cell that shows child B.
    CheckerAttribute* c = MakeNode<CheckerAttribute>(kAttrChecker, {{3, 1}, {4, 1}});
    c->AppendChild(MakeColor(255, 0, 0));
    c->AppendChild(MakeColor(0, 0, 255));
    Canvas checks;
    c->DrawSwatch(0, 0, 2, 2, checks);
    ASSERT_EQ(checks.pixels.size(), 4u);
    // (0,0) even cell: child B (blue); (1,0) odd: child A (red).
    EXPECT_EQ(checks.pixels[0][4], 0xFF0000);
    EXPECT_EQ(checks.pixels[1][4], 0x0000FF);
    EXPECT_EQ(checks.pixels[3][4], 0xFF0000);
    delete c;

    Canvas none;
    Attribute* t = CreateAttribute(kAttrTurbulence);
    t->DrawSwatch(0, 0, 4, 4, none);
    EXPECT_TRUE(none.fills.empty() && none.pixels.empty());
    delete t;
}

TEST_F(AttributeTest, MaterialListCountsUses) {
    Attribute* a = MakeColor(1, 2, 3);
    AttrRef* r1 = AcquireMaterial(a);
    AttrRef* r2 = AcquireMaterial(a);
    ASSERT_NE(r1, nullptr);
    EXPECT_EQ(r1->material, r2->material);
    EXPECT_EQ(r1->material->useCount, 2);
    EXPECT_EQ(r1->weight, 1.0f);
    EXPECT_EQ(r1->word, 0u);
    // The two references are chained by hand so that one call frees both. That call clears the
    // caller's pointer but leaves the use count at 2, which is why two releases follow.
    r1->next = r2;
    FreeAttrRefList(&r1);
    EXPECT_EQ(r1, nullptr);
    ReleaseMaterial(a);
    EXPECT_NE(GetMaterialList(), nullptr);
    ReleaseMaterial(a);
    EXPECT_EQ(GetMaterialList(), nullptr);

    // Acquired once, released twice: the second release does nothing.
    Attribute* b = MakeColor(4, 5, 6);
    // Deleting the reference does not give up the use; the material stays listed until
    // ReleaseMaterial is called.
    delete AcquireMaterial(b);
    ReleaseMaterial(b);
    ReleaseMaterial(b);
    EXPECT_EQ(GetMaterialList(), nullptr);

    // Frame updates and invalidation reach every material; clearing frees them all.
    Attribute* c = MakeColor(7, 8, 9);
    Attribute* d = MakeColor(7, 8, 9);
    delete AddMaterial(c);
    delete AddMaterial(d);
    // AddMaterial lists a material without counting a use, whereas AcquireMaterial counts one.
    EXPECT_EQ(GetMaterialList()->useCount, 0);
    UpdateMaterialsForFrame(5);
    EXPECT_EQ(c->frame, 5.0f);
    EXPECT_EQ(d->frame, 5.0f);
    InvalidateMaterials();
    EXPECT_EQ(c->frame, -1.0f);
    EXPECT_TRUE(d->IsOutOfDate());
    // Set here so that the last check can show that clearing the list also resets the flag.
    SetMaterialsChangedFlag();
    EXPECT_EQ(GetMaterialsChangedFlag(), 1);
    EXPECT_EQ(SaveModifiedMaterials(), 1);  // nothing modified
    ClearMaterialList();
    EXPECT_EQ(GetMaterialList(), nullptr);
    EXPECT_EQ(GetMaterialsChangedFlag(), 0);
}

}  // namespace
