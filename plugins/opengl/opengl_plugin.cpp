// The OpenGL graphics-assist plug-in ("opengl.gas"): one OpenGL rendering context per view
// window, drawing into a frame of its own that is copied onto the view at the end of each
// frame (view_frame.h says why), the view's parallel projection, a directional light,
// patches as Bezier surfaces through OpenGL's evaluators (or GLU NURBS with variable
// subdivision), spline segments as curves, and lines, points and shaded quadrilaterals. It
// fills all 21 entries.
#include "foundation/windows/win32.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include "foundation/gassist/gas_table.h"
#include "materials/attribute.h"
#include "model/patch/patch.h"
#include "plugins/opengl/bezier_grid.h"
#include "plugins/opengl/view_frame.h"

namespace {

// Shared by the contexts of all views: GlInit makes it, GlShutdown deletes it. While it is null,
// patches and curves fall back to the evaluators.
GLUnurbsObj* nurbs = nullptr;
// Four zeros and four ones at order 4 give a single cubic span over 0 to 1, so GLU draws the same
// Bezier shape as the glMap calls do from the same control points.
GLfloat knots[8] = {0, 0, 0, 0, 1, 1, 1, 1};
// Scratch for one patch, 4 by 4 points of three floats, overwritten by each GlDrawPatch.
GLfloat patchControls[48];
GLfloat curveControls[16];

ViewFrame* FrameOf(GaContext context) { return static_cast<ViewFrame*>(context); }

std::int32_t GA_CALL GlInit() {
    nurbs = gluNewNurbsRenderer();
    return 1;
}

// Delete the contexts first: once the hidden window is released, DeleteViewFrame can no longer
// make a frame current to free its buffers.
void GA_CALL GlShutdown() {
    if (nurbs) gluDeleteNurbsRenderer(nurbs);
    nurbs = nullptr;
    ReleaseViewFrameWindow();
}

// CreateViewFrame leaves the new context current, so the light and polygon settings below land in
// it. They are per context and must be set for each new one.
GaContext GA_CALL GlCreateContext(void* hdc, void* hwnd, std::int32_t) {
    HWND window = hwnd ? static_cast<HWND>(hwnd) : WindowFromDC(static_cast<HDC>(hdc));
    // A memory device context (a render run's picture) is drawn at its bitmap's size.
    HDC memory = hdc && GetObjectType(static_cast<HDC>(hdc)) == OBJ_MEMDC ? static_cast<HDC>(hdc) : nullptr;
    ViewFrame* frame = CreateViewFrame(window, memory);
    if (!frame) return nullptr;
    // The light's own ambient part is black; ambient light comes from the light model level that
    // GlBeginFrame sets for each frame.
    const GLfloat ambient[4] = {0, 0, 0, 1}, diffuse[4] = {1, 1, 1, 1}, specular[4] = {1, 1, 1, 1};
    glLightfv(GL_LIGHT0, GL_AMBIENT, ambient);
    glLightfv(GL_LIGHT0, GL_DIFFUSE, diffuse);
    glLightfv(GL_LIGHT0, GL_SPECULAR, specular);
    // Normals are brought back to unit length after the model-view matrix, so a scale in the view
    // transform doesn't change the brightness.
    glEnable(GL_NORMALIZE);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    return frame;
}

void GA_CALL GlDeleteContext(GaContext context) { DeleteViewFrame(FrameOf(context)); }

// With driverTransform set, vertices arrive in model units and OpenGL applies the view transform.
// Otherwise they arrive already in pixels and the model-view matrix is the identity.
void GA_CALL GlSetTransform(GaViewBlock* view, const Transform* transform, std::int32_t driverTransform,
                            std::int32_t detail, float tolerance) {
    if (!view) return;
    // The tolerance stays on the shared renderer, so it also governs curves and other views until
    // the next call with a negative detail.
    if (detail < 0 && nurbs) gluNurbsProperty(nurbs, GLU_SAMPLING_TOLERANCE, tolerance * 15.0f);
    SelectViewFrame(FrameOf(view->context));
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    if (driverTransform && transform) {
        // Turns the pixel rectangle into model units. For pixels 0 to 63 with origin 32, scale 4,
        // aspect 1 and no offset, left is (0 - 32) / 4 = -8 and right is 7.75; bottom is (32 - 63)
        // / 4 = -7.75 and top is 8, as pixel rows count downward.
        const double scale = view->scale, vertical = static_cast<double>(view->aspect) * view->scale;
        const double left = (view->left - view->originX) / scale - view->offsetX;
        const double right = (view->right - view->originX) / scale - view->offsetX;
        const double bottom = (view->originY - view->bottom) / vertical - view->offsetY;
        const double top = (view->originY - view->top) / vertical - view->offsetY;
        glOrtho(left, right, bottom, top, -5000.0, 5000.0);
        const Transform& t = *transform;
        // OpenGL takes matrices column by column, so each group of four is one column of t.m, and
        // the translation comes last.
        const GLfloat m[16] = {t.m[0][0], t.m[1][0], t.m[2][0], 0, t.m[0][1], t.m[1][1], t.m[2][1], 0,
                               t.m[0][2], t.m[1][2], t.m[2][2], 0, t.t.x,     t.t.y,     t.t.z,     1};
        glMatrixMode(GL_MODELVIEW);
        glLoadMatrixf(m);
    } else {
        glOrtho(view->left, view->right, view->bottom, view->top, -5000.0, 5000.0);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
    }
}

void GA_CALL GlDrawPatch(const Patch* patch, const GaVec3* block, std::int32_t detail) {
    if (!block) return;
    // A set flag keeps the order of the control points and a clear one mirrors each row. A null
    // patch counts as clear.
    const bool keep = patch && (patch->flags & PATCH_REVERSED);
    BuildPatchControlArray(block, keep, patchControls);
    // Negative detail asks for GLU's own subdivision. The strides are counted in floats: 12 from
    // row to row, 3 from point to point.
    if (detail < 0 && nurbs) {
        gluBeginSurface(nurbs);
        gluNurbsSurface(nurbs, 8, knots, 8, knots, 12, 3, patchControls, 4, 4, GL_MAP2_VERTEX_3);
        gluEndSurface(nurbs);
        return;
    }
    // The grid has n by n cells: detail 4 gives 4 by 4, detail 8 gives 16 by 16.
    const int n = PatchEvaluatorSteps(detail);
    glMap2f(GL_MAP2_VERTEX_3, 0, 1, 3, 4, 0, 1, 12, 4, patchControls);
    glEnable(GL_MAP2_VERTEX_3);
    glMapGrid2f(n, 0, 1, n, 0, 1);
    glEvalMesh2(GL_FILL, 0, n, 0, n);
}

void GA_CALL GlBeginFrame(GaViewBlock* view, const Choreography*, float ambient, const GaVec3* direction) {
    if (view && view->context) SelectViewFrame(FrameOf(view->context));
    // OpenGL transforms a light position by the current model-view matrix. Loading the identity
    // first keeps the direction fixed to the viewer, and the pop brings back the matrix from
    // GlSetTransform, which may therefore be called before this.
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    const GaVec3 d = direction ? *direction : GaVec3{0, 0, -1};
    const GLfloat position[4] = {-d.x, -d.y, -d.z, 0};  // a directional light shining along d
    glLightfv(GL_LIGHT0, GL_POSITION, position);
    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT0);
    glPopMatrix();
    const GLfloat level[4] = {ambient, ambient, ambient, ambient};
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, level);
    // Back faces are lit with their normals turned round, so a patch shows its shading whichever
    // way its control points run.
    glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, GL_TRUE);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glEnable(GL_DEPTH_TEST);
    glClearDepth(1.0);
    // A later primitive at equal depth replaces the earlier one; under the default GL_LESS it
    // would be dropped.
    glDepthFunc(GL_LEQUAL);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // Patches send no normals, so the evaluators must derive them from the surface; without this
    // their lighting would use whatever normal was last set.
    glEnable(GL_AUTO_NORMAL);
}

void GA_CALL GlEndFrame(std::uint32_t, GaViewBlock* view, const Choreography*, const BoardPatchRecord*, std::int32_t,
                        GaPatchEvaluator) {
    if (view && view->context)
        ShowViewFrame(FrameOf(view->context), static_cast<HDC>(view->deviceContext), view->left, view->top, view->right,
                      view->bottom);
    // The copy is done and the context is still current. With lighting off, lines drawn after the
    // frame take their colour from GlSetColor.
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_LIGHTING);
}

// Surface colours are kept blue, green, red.
void GA_CALL GlSetMaterial(GaContext, const void* record) {
    if (!record) return;
    const auto* s = static_cast<const SurfaceAttrValues*>(record);
    // The ambient colour is the surface colour times this factor: red 1 with factor 0.5 gives 0.5,
    // which the frame's ambient level then multiplies.
    const float a = s->ambiance[0];
    const GLfloat ambient[4] = {s->red * a, s->green * a, s->blue * a, 1.0f};
    const GLfloat diffuse[4] = {s->red, s->green, s->blue, 1.0f};
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, ambient);
    glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, diffuse);
}

void GA_CALL GlPushMaterial(GaContext, const void* colour) {
    // Pushed even when there is no colour, so that each GlPushMaterial can be matched by one
    // GlPopMaterial. Only diffuse is replaced below; the ambient colour stays that of the material
    // before.
    glPushAttrib(GL_LIGHTING_BIT);
    if (!colour) return;
    const auto* bgr = static_cast<const float*>(colour);
    const GLfloat diffuse[4] = {bgr[2], bgr[1], bgr[0], 1.0f};
    glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, diffuse);
}

void GA_CALL GlPopMaterial(GaContext) { glPopAttrib(); }

void GA_CALL GlSetViewport(void*, GaContext context, std::int32_t x, std::int32_t y, std::int32_t width,
                           std::int32_t height) {
    SelectViewFrame(FrameOf(context));
    glViewport(x, y, width, height);
}

void GA_CALL GlDrawSplineSegment(const ControlPoint* point, std::int32_t detail) {
    if (!point || !BuildSegmentControlArray(*point, curveControls)) return;
    // The limit differs from that for patches: detail 0 already goes to GLU here, while
    // GlDrawPatch uses the evaluators for it.
    if (detail < 1 && nurbs) {
        gluBeginCurve(nurbs);
        gluNurbsCurve(nurbs, 8, knots, 4, curveControls, 4, GL_MAP1_VERTEX_4);
        gluEndCurve(nurbs);
    } else {
        glMap1f(GL_MAP1_VERTEX_4, 0, 1, 4, 4, curveControls);
        glEnable(GL_MAP1_VERTEX_4);
        // Eight straight pieces, whatever the detail.
        glMapGrid1f(8, 0, 1);
        glEvalMesh1(GL_LINE, 0, 8);
    }
    glFlush();
}

// No context is passed, so the line goes to whichever one is current.
void GA_CALL GlDrawLine(GaVec3 a, GaVec3 b) {
    glBegin(GL_LINES);
    glVertex3f(a.x, a.y, a.z);
    glVertex3f(b.x, b.y, b.z);
    glEnd();
    glFlush();
}

void GA_CALL GlDrawPoint(GaVec3 p) {
    glBegin(GL_POINTS);
    glVertex3f(p.x, p.y, p.z);
    glEnd();
    glFlush();
}

void GA_CALL GlSetColor(std::uint8_t red, std::uint8_t green, std::uint8_t blue) { glColor3ub(red, green, blue); }

void GA_CALL GlSetLineWidth(std::int32_t width) { glLineWidth(static_cast<GLfloat>(width)); }

void GA_CALL GlDrawPolygon(GaContext, const GaVec3* v0, const GaVec3* v1, const GaVec3* v2, const GaVec3* v3,
                           const GaVec3* n0, const GaVec3* n1, const GaVec3* n2, const GaVec3* n3) {
    const GaVec3* v[4] = {v0, v1, v2, v3};
    const GaVec3* n[4] = {n0, n1, n2, n3};
    // Checked before glBegin, so a missing vector drops the whole quadrilateral and never leaves a
    // begin without its end.
    for (int i = 0; i < 4; ++i)
        if (!v[i] || !n[i]) return;
    glBegin(GL_QUADS);
    for (int i = 0; i < 4; ++i) {
        // glVertex takes the normal current at that moment, so the normal has to come first.
        glNormal3f(n[i]->x, n[i]->y, n[i]->z);
        glVertex3f(v[i]->x, v[i]->y, v[i]->z);
    }
    glEnd();
}

std::int16_t GA_CALL GlGetDriverType() { return GA_TYPE_GENERAL; }
std::uint32_t GA_CALL GlGetCapabilities() {
    return GA_CAN_POLYGONS | GA_CAN_UNUSED | GA_CAN_TRANSFORM | GA_CAN_PATCHES | GA_CAN_SPLINES | GA_CAN_3DLINES;
}
std::int32_t GA_CALL GlGetVersion() { return kGaVersion; }

}  // namespace

extern "C" {
__declspec(dllexport) GaFunctionTable gafunctiontable;
}

// The table must be complete when loading returns, since the program looks up the exported symbol
// and calls init through it. Only the module handle and pointers are stored here; windows and
// OpenGL wait for the later calls.
BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        SetViewFrameModule(instance);
        GaFunctionTable t{};
        t.init = GlInit;
        t.shutdown = GlShutdown;
        t.createContext = GlCreateContext;
        t.deleteContext = GlDeleteContext;
        t.setTransform = GlSetTransform;
        t.drawPatch = GlDrawPatch;
        t.beginFrame = GlBeginFrame;
        t.endFrame = GlEndFrame;
        t.setMaterial = GlSetMaterial;
        t.pushMaterial = GlPushMaterial;
        t.popMaterial = GlPopMaterial;
        t.setViewport = GlSetViewport;
        t.drawSplineSegment = GlDrawSplineSegment;
        t.drawLine = GlDrawLine;
        t.drawPoint = GlDrawPoint;
        t.setColor = GlSetColor;
        t.setLineWidth = GlSetLineWidth;
        t.drawPolygon = GlDrawPolygon;
        t.getDriverType = GlGetDriverType;
        t.getCapabilities = GlGetCapabilities;
        t.getVersion = GlGetVersion;
        gafunctiontable = t;
    }
    return TRUE;
}
