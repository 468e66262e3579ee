// The OpenGL plug-in loaded as the program loads it. OpenGlTable runs anywhere; OpenGlView
// draws into a real window and needs OpenGL (Wine with a display: Xvfb and Mesa), and skips
// with its reason where there is none (Wine's null driver).
#include <gtest/gtest.h>

#include <cstring>

#include "foundation/gassist/graphics_assist.h"
#include "foundation/windows/win32.h"

#include <GL/gl.h>

#include "materials/attribute.h"
#include "model/patch/patch.h"
#include "model/spline/control_point.h"

namespace {

TEST(OpenGlTable, FillsEveryEntryAndAnswersAsTheOpenGlDriver) {
    HMODULE m = LoadLibraryA("opengl.gas");
    ASSERT_NE(nullptr, m);
    const auto* table = reinterpret_cast<const GaFunctionTable*>(GetProcAddress(m, kGaTableSymbol));
    ASSERT_NE(nullptr, table);
    const void* const* slots = reinterpret_cast<const void* const*>(table);
    for (int i = 0; i < kGaSlotCount; ++i) EXPECT_NE(nullptr, slots[i]) << "slot " << i;
    EXPECT_EQ(1, table->getVersion());
    EXPECT_EQ(GA_TYPE_GENERAL, table->getDriverType());
    EXPECT_EQ(63u, table->getCapabilities());
    FreeLibrary(m);

    ASSERT_EQ(1, LoadGraphicsAssistDriver(String("opengl.gas")));
    ASSERT_EQ(1, InitGraphicsAssist());
    EXPECT_EQ(63u, GetGraphicsAssistCapabilities());
    EXPECT_EQ(GA_TYPE_GENERAL, GraphicsAssistGetDriverType());
    EXPECT_TRUE(GraphicsAssistCanPolygons() && GraphicsAssistCanTransform() && GraphicsAssistCanPatches() &&
                GraphicsAssistCanSplines() && GraphicsAssistCan3DLines());
    ShutdownGraphicsAssist();
    UnloadGraphicsAssistDriver();
}

constexpr int kSize = 64;

LRESULT CALLBACK ViewProc(HWND w, UINT m, WPARAM wp, LPARAM lp) { return DefWindowProcA(w, m, wp, lp); }

// A 64 x 64 view window with the plug-in's context, 4 pixels a unit, centred.
class OpenGlView : public ::testing::Test {
protected:
    void SetUp() override {
        module_ = LoadLibraryA("opengl.gas");
        ASSERT_NE(nullptr, module_);
        table_ = reinterpret_cast<const GaFunctionTable*>(GetProcAddress(module_, kGaTableSymbol));
        ASSERT_NE(nullptr, table_);
        WNDCLASSA wc{};
        wc.style = CS_OWNDC;
        wc.lpfnWndProc = ViewProc;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = "KxGlView";
        RegisterClassA(&wc);
        RECT r{0, 0, kSize, kSize};
        AdjustWindowRect(&r, WS_OVERLAPPEDWINDOW, FALSE);
        window_ = CreateWindowExA(0, "KxGlView", "view", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN | WS_CLIPSIBLINGS, 0,
                                  0, r.right - r.left, r.bottom - r.top, nullptr, nullptr, wc.hInstance, nullptr);
        ASSERT_NE(nullptr, window_);
        ShowWindow(window_, SW_SHOW);
        dc_ = GetDC(window_);
        ASSERT_EQ(1, table_->init());
        context_ = table_->createContext(dc_, window_, 0);
        if (!context_) GTEST_SKIP() << "no OpenGL for this window: Wine's null driver has none; run under Xvfb";
        table_->setViewport(dc_, context_, 0, 0, kSize, kSize);
        view_.deviceContext = dc_;
        view_.right = kSize - 1;
        view_.bottom = kSize - 1;
        view_.originX = kSize / 2;
        view_.originY = kSize / 2;
        view_.scale = 4;
        view_.aspect = 1;
        view_.context = context_;
    }
    void TearDown() override {
        if (context_) table_->deleteContext(context_);
        if (table_) table_->shutdown();
        if (dc_) ReleaseDC(window_, dc_);
        if (window_) DestroyWindow(window_);
        if (module_) FreeLibrary(module_);
    }

    // Red, green, blue of window pixel (x, y) in the buffer being drawn.
    void Pixel(int x, int y, unsigned char rgb[3]) {
        unsigned char p[4] = {};
        glReadPixels(x, kSize - 1 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
        std::memcpy(rgb, p, 3);
    }
    bool IsRed(int x, int y) {
        unsigned char c[3];
        Pixel(x, y, c);
        return c[0] > 128 && c[1] < 64 && c[2] < 64;
    }
    // The strongest channel of a pixel: 0 red, 1 green, 2 blue; -1 when nearly black.
    int Channel(int x, int y) {
        unsigned char c[3];
        Pixel(x, y, c);
        int best = 0;
        for (int i = 1; i < 3; ++i)
            if (c[i] > c[best]) best = i;
        return c[best] > 128 ? best : -1;
    }
    bool IsBackground(int x, int y) {
        unsigned char c[3];
        Pixel(x, y, c);
        return c[0] < 16 && c[1] < 16 && c[2] < 16;
    }

    // Red surface, fully lit by ambient light alone.
    void RedMaterial() {
        SurfaceAttrValues s;
        s.red = 1;
        s.ambiance[0] = 1;
        table_->setMaterial(context_, &s);
    }

    HMODULE module_ = nullptr;
    const GaFunctionTable* table_ = nullptr;
    HWND window_ = nullptr;
    HDC dc_ = nullptr;
    GaContext context_ = nullptr;
    GaViewBlock view_{};
};

// A flat square patch from (x0, y0) to (x1, y1) at z = 0 with straight edges.
void SquareBlock(float x0, float y0, float x1, float y1, GaVec3 block[12]) {
    const GaVec3 v0{x0, y1, 0}, v1{x1, y1, 0}, v2{x1, y0, 0}, v3{x0, y0, 0};
    const GaVec3 across{x1 - x0, 0, 0}, down{0, y0 - y1, 0};
    const GaVec3 b[12] = {v0, v1, v2, v3, across, down, across, down, across, down, across, down};
    std::memcpy(block, b, sizeof b);
}

TEST_F(OpenGlView, FlatPatchCoversWhereItProjects) {
    Transform identity;
    table_->setTransform(&view_, &identity, 1, 4, 0);
    const GaVec3 light{0, 0, -1};
    table_->beginFrame(&view_, nullptr, 1.0f, &light);
    RedMaterial();
    GaVec3 block[12];
    SquareBlock(-4, -2, 4, 6, block);  // columns 16..48, rows 8..40
    Patch patch{};
    table_->drawPatch(&patch, block, 4);
    glFinish();
    EXPECT_TRUE(IsRed(32, 24));
    EXPECT_TRUE(IsRed(18, 10));
    EXPECT_TRUE(IsRed(46, 38));
    EXPECT_TRUE(IsBackground(32, 50));
    EXPECT_TRUE(IsBackground(5, 24));
    EXPECT_TRUE(IsBackground(58, 24));
    EXPECT_TRUE(IsBackground(32, 3));

    // The same patch under a view transform moved 4 units left: columns 0..32.
    Transform moved;
    moved.t = Vec3(-4, 0, 0);
    table_->setTransform(&view_, &moved, 1, 4, 0);
    table_->beginFrame(&view_, nullptr, 1.0f, &light);
    table_->drawPatch(&patch, block, -10);  // through GLU's NURBS
    glFinish();
    EXPECT_TRUE(IsRed(8, 24));
    EXPECT_TRUE(IsBackground(44, 24));
    table_->endFrame(20, &view_, nullptr, nullptr, 0, nullptr);
    EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_FALSE(glIsEnabled(GL_LIGHTING));

    // The finished frame is on the window itself, which never took a pixel format (under
    // Wine a child window with one shows nothing at all).
    EXPECT_EQ(0, GetPixelFormat(dc_));
    const COLORREF shown = GetPixel(dc_, 8, 24), around = GetPixel(dc_, 44, 24);
    EXPECT_TRUE(GetRValue(shown) > 128 && GetGValue(shown) < 64 && GetBValue(shown) < 64) << std::hex << shown;
    EXPECT_EQ(RGB(0, 0, 0), around) << std::hex << around;
}

// Surface colours are kept blue, green, red: each channel must land where it belongs.
// Quadrilaterals carry their own normals, so diffuse light alone shows the colour.
TEST_F(OpenGlView, MaterialColoursAreReadBlueGreenRed) {
    Transform identity;
    table_->setTransform(&view_, &identity, 1, 2, 0);
    const GaVec3 light{0, 0, -1};
    table_->beginFrame(&view_, nullptr, 0.0f, &light);  // no ambient light: diffuse alone
    SurfaceAttrValues s;
    s.blue = 1;
    table_->setMaterial(context_, &s);
    const GaVec3 n{0, 0, 1};
    auto quad = [&](float x0, float x1) {  // from row 16 to row 48
        const GaVec3 v[4] = {{x0, -4, 0}, {x1, -4, 0}, {x1, 4, 0}, {x0, 4, 0}};
        table_->drawPolygon(context_, &v[0], &v[1], &v[2], &v[3], &n, &n, &n, &n);
    };
    quad(-7, -1);  // columns 4..28
    const float green[3] = {0, 1, 0};
    table_->pushMaterial(context_, green);
    quad(1, 7);  // columns 36..60
    glFinish();
    EXPECT_EQ(2, Channel(16, 32));
    EXPECT_EQ(1, Channel(48, 32));
    table_->popMaterial(context_);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    quad(1, 7);
    glFinish();
    EXPECT_EQ(2, Channel(48, 32));  // blue again after the pop

    // Ambient light takes the colour times the material's ambient factor, red first.
    const GaVec3 sideways{1, 0, 0};  // light along the surface: no diffuse part
    table_->beginFrame(&view_, nullptr, 1.0f, &sideways);
    SurfaceAttrValues r;
    r.red = 1;
    r.green = 1;
    r.ambiance[0] = 0.5f;
    table_->setMaterial(context_, &r);
    quad(-7, -1);
    glFinish();
    unsigned char c[3];
    Pixel(16, 32, c);
    EXPECT_NEAR(128, c[0], 8);
    EXPECT_NEAR(128, c[1], 8);
    EXPECT_EQ(0, c[2]);
}

TEST_F(OpenGlView, SplineSegmentsFollowTheirControlPoints) {
    Transform identity;
    table_->setTransform(&view_, &identity, 1, 0, 0);
    const GaVec3 light{0, 0, -1};
    table_->beginFrame(&view_, nullptr, 1.0f, &light);
    glDisable(GL_LIGHTING);
    table_->setColor(0, 255, 0);
    // A straight segment from (6, -4) back to (-6, -4): row 48, columns 8..56. Tangents
    // point backwards along the spline.
    float va[9] = {-6, -4, 0, -12, 0, 0, -12, 0, 0};
    float vb[9] = {6, -4, 0, -12, 0, 0, -12, 0, 0};
    ControlPoint a{}, b{};
    a.vectors = va;
    a.inTangent = va + 3;
    a.outTangent = va + 6;
    b.vectors = vb;
    b.inTangent = vb + 3;
    b.outTangent = vb + 6;
    a.next = &b;
    for (std::int32_t detail : {2, 0}) {  // evaluator, then GLU NURBS
        glClear(GL_COLOR_BUFFER_BIT);
        table_->drawSplineSegment(&a, detail);
        glFinish();
        int hits = 0;
        for (int y = 44; y < 53; ++y) hits += Channel(32, y) == 1;
        EXPECT_EQ(1, hits) << detail;
        EXPECT_EQ(1, Channel(12, 48) == 1 || Channel(12, 47) == 1) << detail;
        EXPECT_EQ(-1, Channel(32, 20)) << detail;
        EXPECT_EQ(-1, Channel(60, 48)) << detail;
    }
    table_->drawSplineSegment(&b, 2);  // no next point: nothing, and no crash
    table_->endFrame(20, &view_, nullptr, nullptr, 0, nullptr);
}

TEST_F(OpenGlView, LinesAndPolygonsInPixelCoordinates) {
    // Without the driver transform the projection is the window's pixels, y downward.
    table_->setTransform(&view_, nullptr, 0, 0, 0);
    const GaVec3 light{0, 0, -1};
    table_->beginFrame(&view_, nullptr, 1.0f, &light);
    RedMaterial();
    const GaVec3 v[4] = {{10, 10, 0}, {30, 10, 0}, {30, 30, 0}, {10, 30, 0}};
    const GaVec3 n{0, 0, 1};
    table_->drawPolygon(context_, &v[0], &v[1], &v[2], &v[3], &n, &n, &n, &n);
    glDisable(GL_LIGHTING);
    table_->setColor(0, 255, 0);
    table_->setLineWidth(1);
    table_->drawLine(GaVec3{0.5f, 50.5f, 0}, GaVec3{63.5f, 50.5f, 0});
    glFinish();
    EXPECT_TRUE(IsRed(20, 20));
    EXPECT_TRUE(IsBackground(40, 20));
    // The frame's right and bottom (63) are inclusive, so a pixel unit is 64/63 of a pixel.
    int greenRows = 0;
    for (int y = 44; y < 58; ++y) {
        unsigned char c[3];
        Pixel(32, y, c);
        if (c[1] > 200 && c[0] < 64) {
            ++greenRows;
            EXPECT_NEAR(51, y, 1);
        }
    }
    EXPECT_EQ(1, greenRows);
    table_->endFrame(20, &view_, nullptr, nullptr, 0, nullptr);
}

}  // namespace
