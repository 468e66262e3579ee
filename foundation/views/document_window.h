// DocumentWindow: a window onto a document, with its view geometry, its frame buffer and
// its graphics-assist context; the base of the Channel window and of every 3D view.
// Its document-level operations have neutral base behaviour that each kind overrides.
#pragma once

#include <cstdint>

#include "foundation/gassist/gas_table.h"
#include "foundation/math/transform.h"
#include "foundation/math/view_transform.h"
#include "foundation/windows/window.h"
#include "imaging/win32/frame_buffer.h"

class DocumentWindow : public Window {
public:
    DocumentWindow();
    ~DocumentWindow() override;

    // --- Document operations (neutral base behaviour) ---
    virtual int UpdateModel(Window* window, int force);
    // Redraw(mode) here and Redraw(0) on every other window of this kind on the same document.
    virtual void RedrawAll(int mode);
    virtual void* GetAnimationState();
    virtual int IsSameDocument(DocumentWindow* other);
    // Takes over another window's view (handle, rectangle, centre, view number, pan, scale,
    // perspective, aspect and the view transform).
    virtual void CopyViewFrom(DocumentWindow* other);
    virtual int WriteCell(int x, int y, float depth, int id);
    virtual int OwnsChannelWindow(Window* channelWindow);
    virtual void SetCurrentFrame(float frame);
    virtual float GetCurrentFrame();
    virtual void MarkDirty();
    virtual void SetModified(int flag);
    virtual int UsesAlphaBuffer();

    bool ShowsToolHint() override { return true; }
    bool UsesGraphicsAssist() override { return true; }
    // Hands the graphics-assist context back before the window goes.
    void OnDestroy() override;
    // Makes sure the window has its graphics-assist context and tells the plug-in the size.
    void OnSize() override;

    // --- View transforms ---
    // View coordinates of the last mouse position at a view depth.
    void MouseToView(float* x, float* y, float depth);
    // Makes t the current view and drawing transform (and the plug-in's, while it is used).
    void SetViewTransform(const Transform* t);
    // Drawing transform := view transform x m.
    void SetObjectTransform(const Transform& m);

    // --- Graphics assist ---
    GaContext AssistContext() const { return block_.context; }
    void SetAssistContext(GaContext context) { block_.context = context; }
    // Creates the context when graphics assist is on and the window has none.
    void CreateAssistContext();
    // Hands a held context back to the plug-in and forgets it.
    void DeleteAssistContext();
    // Tells the plug-in where the view rectangle lies in the window: x from the left and y
    // from the bottom of the client area (the plug-in counts rows upwards), width, height.
    // The view starts right of and below the ruler strips, so the plug-in's picture lands
    // where the program's own drawing would.
    void SetAssistViewport();
    // What the plug-in reads of this view, refreshed from the view geometry.
    GaViewBlock* AssistView();

    ViewGeometry& View() { return view_; }
    const ViewGeometry& View() const { return view_; }
    Transform& OwnViewTransform() { return viewTransform_; }
    FrameBuffer& Frame() { return frame_; }
    std::int16_t ViewNumber() const { return view_.viewNumber; }
    void SetViewNumber(int view) { view_.viewNumber = static_cast<std::int16_t>(view); }
    // While a render run draws its pictures through the window (ViewWindow::BeginRenderView):
    // only the run's own plug-in context serves it then, and it shows nothing of its own on
    // the screen.
    bool InRenderView() const { return renderView_; }

protected:
    std::uint32_t viewState_[3] = {};
    ViewGeometry view_;
    Transform viewTransform_;
    GaViewBlock block_{};
    FrameBuffer frame_;
    bool renderView_ = false;
};

// The drawing helpers' XOR rule: graphics assist serves a window only while it is not
// drawing in XOR.
bool AssistServes(DocumentWindow* window, std::uint16_t flags);
