/*
 * Carries the view geometry of a document window to the graphics-assist plug-in and supplies
 * neutral answers for the document operations that derived kinds override. Sizing the window
 * creates its context and sets the viewport; later transform changes are passed on while GA_USE is
 * set, together with a block refreshed from view_. The context lives in block_ and is handed back
 * in OnDestroy, or merely forgotten when the plug-in itself goes.
 */
#include "foundation/views/document_window.h"

#include "foundation/gassist/graphics_assist.h"
#include "foundation/windows/window_registry.h"

namespace {
// When the plug-in goes (a failed context, a refused driver), every view forgets the
// context it held: the plug-in that made it is gone.
int ForgetContext(Window* w, void*) {
    if (auto* d = dynamic_cast<DocumentWindow*>(w)) d->SetAssistContext(nullptr);
    return 1;
}
void ForgetAllContexts() { ForEachViewWindow(0, nullptr, nullptr, ForgetContext); }
}  // namespace

DocumentWindow::DocumentWindow() {
    // A function-local static, so the hook is set once, when the first window is constructed; the
    // comma expression only supplies a value to initialise it with.
    static const bool hooked = (SetGraphicsAssistUnbindHook(ForgetAllContexts), true);
    (void)hooked;
}

DocumentWindow::~DocumentWindow() { frame_.FreeFrameBuffer(); }

int DocumentWindow::UpdateModel(Window*, int) { return 0; }

namespace {
struct RedrawSameDocument {
    DocumentWindow* self;
};
int RedrawIfSame(Window* w, void* argument) {
    auto* self = static_cast<RedrawSameDocument*>(argument)->self;
    if (auto* d = dynamic_cast<DocumentWindow*>(w); d && self->IsSameDocument(d)) d->Redraw(0);
    return 1;
}
}  // namespace

// Other windows are matched through this window's IsSameDocument, which answers 0 in the base, so
// a kind that doesn't override it redraws only itself.
void DocumentWindow::RedrawAll(int mode) {
    Redraw(mode);
    RedrawSameDocument argument{this};
    ForEachWindowOfKind(Kind(), this, &argument, RedrawIfSame);
}

void* DocumentWindow::GetAnimationState() { return nullptr; }
int DocumentWindow::IsSameDocument(DocumentWindow*) { return 0; }

void DocumentWindow::CopyViewFrom(DocumentWindow* other) {
    if (!other || other == this) return;
    hwnd_ = other->hwnd_;
    // The whole-struct assignment below would overwrite the size, so it is kept aside and put
    // back. The device context, block_ and frame_ are not taken over.
    const std::int16_t width = view_.width, height = view_.height;
    view_ = other->view_;
    view_.width = width;  // size is the view window's to copy
    view_.height = height;
    viewTransform_ = other->viewTransform_;
}

int DocumentWindow::WriteCell(int, int, float, int) { return 1; }
int DocumentWindow::OwnsChannelWindow(Window*) { return 0; }
void DocumentWindow::SetCurrentFrame(float) {}
float DocumentWindow::GetCurrentFrame() { return 1.0f; }
void DocumentWindow::MarkDirty() {}
void DocumentWindow::SetModified(int) {}
int DocumentWindow::UsesAlphaBuffer() { return 0; }

void DocumentWindow::OnDestroy() {
    // Must come before the base call, which deletes this object; no member may be touched after
    // it.
    DeleteAssistContext();
    Window::OnDestroy();  // deletes this object
}

void DocumentWindow::OnSize() {
    Window::OnSize();
    if (!(GetGraphicsAssistFlags() & GA_USE)) return;
    // The first size follows creation at once: that is when the window gets its context.
    CreateAssistContext();
    SetAssistViewport();
}

void DocumentWindow::SetAssistViewport() {
    if (!AssistContext()) return;
    RECT c{0, 0, 0, 0};
    if (hwnd_) GetClientRect(hwnd_, &c);
    // view_.bottom is an inclusive row: with a client height of 600 and bottom 579, 600 - 1 - 579
    // leaves 20 rows beneath the view. The + 1 in the width and height below has the same reason.
    const int fromBottom = hwnd_ ? c.bottom - 1 - view_.bottom : 0;
    GraphicsAssistSetViewport(dc_, AssistContext(), view_.left, fromBottom, view_.right - view_.left + 1,
                              view_.bottom - view_.top + 1);
}

void DocumentWindow::MouseToView(float* x, float* y, float depth) {
    view_.mouseX = mouseX_;
    view_.mouseY = mouseY_;
    ::MouseToView(view_, x, y, depth);
}

void DocumentWindow::SetViewTransform(const Transform* t) {
    MakeViewTransformCurrent(t);
    if (GetGraphicsAssistFlags() & GA_USE)
        GraphicsAssistSetTransform(AssistView(), &CurrentDrawingTransform(), GetGraphicsAssistFlags() & GA_DRIVER_XFORM,
                                   GetGraphicsAssistDetail(), GetGraphicsAssistTolerance());
}

void DocumentWindow::SetObjectTransform(const Transform& m) {
    const Transform* product = MakeObjectTransformCurrent(m);
    if (GetGraphicsAssistFlags() & GA_USE)
        GraphicsAssistSetTransform(AssistView(), product, GetGraphicsAssistFlags() & GA_DRIVER_XFORM,
                                   GetGraphicsAssistDetail(), GetGraphicsAssistTolerance());
}

void DocumentWindow::CreateAssistContext() {
    // A context already held is kept, so repeated sizing neither replaces nor leaks it.
    if (AssistContext() || !GraphicsAssistBound()) return;
    SetAssistContext(GraphicsAssistCreateContext(dc_, hwnd_, GetGraphicsAssistDetail()));
}

void DocumentWindow::DeleteAssistContext() {
    if (!AssistContext()) return;
    GraphicsAssistDeleteContext(AssistContext());
    SetAssistContext(nullptr);
}

// Returns the window's own block, overwritten by the next call; the context in it is left as it
// stands.
GaViewBlock* DocumentWindow::AssistView() {
    block_.deviceContext = dc_;
    block_.left = view_.left;
    block_.top = view_.top;
    block_.right = view_.right;
    block_.bottom = view_.bottom;
    block_.originX = view_.centerX;
    block_.originY = view_.centerY;
    block_.offsetX = view_.panX;
    block_.offsetY = view_.panY;
    block_.scale = view_.scale;
    block_.focal = view_.perspective;
    block_.aspect = view_.aspect;
    block_.viewTransform = viewTransform_;
    return &block_;
}

bool AssistServes(DocumentWindow* window, std::uint16_t flags) {
    // A render run's pictures are the program's own drawing, unless the run drew them
    // through a context of the plug-in it gave the window for them.
    if (window->InRenderView() && !window->AssistContext()) return false;
    // Every requested bit must be set along with GA_USE; with flags 0, GA_USE alone is enough.
    return (GetGraphicsAssistFlags() & (GA_USE | flags)) == (GA_USE | flags) && window->GetDrawMode() != R2_XORPEN;
}
