// How the Channel window draws: the sunken graph, its grid, the zero line, the curves of
// the shown channels with their key markers and flat tails, the cross hairs at the
// source's frame, and the rulers.
#include "editors/channel/channel_prefs.h"
#include "editors/channel/win32/channel_window.h"
#include "foundation/windows/system_helpers.h"
#include "model/channel/channel_eval.h"
#include "model/spline/spline_draw.h"

namespace {

constexpr COLORREF kGrey = RGB(128, 128, 128);
constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kBlack = RGB(0, 0, 0);
constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kGreen = RGB(0, 255, 0);
constexpr COLORREF kBrown = RGB(128, 64, 0);
constexpr COLORREF kMagenta = RGB(255, 0, 255);

// As with GDI's LineTo, the end pixel stays unpainted, so a ruler tick from bottom + 3 to bottom +
// 7 covers four pixels and stops short of the ruler's line.
void Line(HDC dc, int x0, int y0, int x1, int y1, COLORREF colour) {
    MoveToDC(dc, x0, y0);
    LineToColor(dc, x1, y1, colour);
}

// A line that includes its last pixel.
void LineIncl(HDC dc, int x0, int y0, int x1, int y1, COLORREF colour) {
    Line(dc, x0, y0, x1, y1, colour);
    SetPixelDC(x1, y1, colour, dc);
}

// Draw mode and pen colour as they were, whatever the drawing does.
class CopyMode {
public:
    // Copy mode makes lines replace the pixels below them. The destructor restores the former mode
    // on every way out, including early returns.
    explicit CopyMode(HDC dc) : dc_(dc), rop_(GetROP2(dc)) { SetROP2(dc, R2_COPYPEN); }
    ~CopyMode() { SetROP2(dc_, rop_); }

private:
    HDC dc_;
    int rop_;
};

}  // namespace

// A channel that is not editable shows grey markers even for selected keys. Otherwise green marks
// a selected key, or the current key while highlighting is on, and red the rest.
COLORREF ChannelWindow::MarkerColour(const Channel& channel, const ControlPoint* key) const {
    if (!(channel.flags & CHANNEL_EDITABLE)) return kGrey;
    const bool highlighted = key == editor_.CurrentKey() && ChannelFlag(kChannelHighlight);
    return (key->flags & CP_SELECTED) || highlighted ? kGreen : kRed;
}

void ChannelWindow::Marker(int x, int y, COLORREF colour) { FillRectColor(x - 2, y - 2, x + 1, y + 1, colour, dc_); }

// Repaints one marker without a full Redraw, so a key's colour can change without redrawing the
// curves. Keys of hidden channels are left alone.
void ChannelWindow::KeyMarker(const ControlPoint* key) {
    Channel* ch = editor_.ChannelOf(key);
    if (!hwnd_ || !ch || !(ch->flags & CHANNEL_SHOWN)) return;
    const ChannelView& v = editor_.View();
    const GraphArea& a = v.area;
    // A clip rectangle leaves out its right and bottom edges, but the graph includes its last
    // column and row, hence the + 1.
    RECT clip{a.left, a.top, a.right + 1, a.bottom + 1};
    CopyMode state(dc_);
    SetClipRect(&clip);
    Marker(v.Column(key->vectors[0]), v.Row(key->vectors[1]), MarkerColour(*ch, key));
    SetClipRect(nullptr);
}

// Works in passes over the keys: tangents, segments, the flat tail, then markers, which come last
// so that no line covers them. Nothing is drawn left of the first key. The caller sets the clip,
// as keys may lie far outside the graph.
void ChannelWindow::DrawChannelCurve(const Channel& channel, float defaultValue, COLORREF colour) {
    const ChannelView& v = editor_.View();
    const GraphArea& a = v.area;
    ControlPoint* first = channel.first;
    if (!first) {
        // No keys: the default value across the whole graph.
        const int row = v.Row(defaultValue);
        LineIncl(dc_, a.left, row, a.right, row, colour);
        return;
    }
    // All tangents are brought up to date first, because a segment joins two keys and the later
    // one must not still have old tangents when it is drawn.
    for (ControlPoint* k = first; k; k = SplineWalkNext(k)) {
        UpdateKeyTangents(k);
        // The last key may lead back to the first; this test ends the walk after one round.
        if (k->next == first) break;
    }
    const Transform identity;
    ControlPoint* last = first;
    for (ControlPoint* k = first; k; k = SplineWalkNext(k)) {
        last = k;
        // Leaves before drawing, so a closed list gets no segment from its last key back to its
        // first, and last ends up as the final key.
        if (!k->next || k->next == first) break;
        Vec3 pieces[kSegmentPieces + 1];
        SegmentPiecePoints(identity, k, pieces);
        POINT points[kSegmentPieces + 1];
        for (int i = 0; i <= kSegmentPieces; ++i) points[i] = {v.Column(pieces[i].x), v.Row(pieces[i].y)};
        HPEN pen = CreatePen(PS_SOLID, 1, colour);
        HGDIOBJ old = SelectObject(dc_, pen);
        Polyline(dc_, points, kSegmentPieces + 1);
        SelectObject(dc_, old);
        DeleteObject(pen);
        // Polyline does not paint its end pixel, so it is set by hand.
        SetPixelDC(points[kSegmentPieces].x, points[kSegmentPieces].y, colour, dc_);
    }
    // The value after the last key stays: a flat line to the right edge.
    const int lx = v.Column(last->vectors[0]), ly = v.Row(last->vectors[1]);
    // With the last key right of the graph the line would run backwards and paint the edge column,
    // so it is left out.
    if (lx <= a.right) LineIncl(dc_, lx, ly, a.right, ly, colour);
    for (ControlPoint* k = first; k; k = SplineWalkNext(k)) {
        Marker(v.Column(k->vectors[0]), v.Row(k->vectors[1]), MarkerColour(channel, k));
        if (k->next == first) break;
    }
}

// Redraw calls this before it sets the clip, so the lines must already lie inside the graph, as
// ComputeGridLines gives them.
void ChannelWindow::DrawGrid() {
    const ChannelView& v = editor_.View();
    const GraphArea& a = v.area;
    const GridLines lines = ComputeGridLines(v);
    for (float frame : lines.frames) {
        const int x = v.Column(frame - 1);
        LineIncl(dc_, x, a.top, x, a.bottom, kBrown);
    }
    for (float value : lines.values) {
        const int y = v.Row(value);
        LineIncl(dc_, a.left, y, a.right, y, kBrown);
    }
}

void ChannelWindow::DrawCrossHairs() {
    ChannelSet* set = editor_.Set();
    Channel* ch = editor_.CurrentChannel();
    if (!set || !ch) return;
    DocumentWindow* source = FindSource();
    // Without a source window the cross hairs stand at frame 1.
    const float frame = source ? source->GetCurrentFrame() : 1.0f;
    const int index = editor_.CurrentIndex();
    // A channel without keys takes its value from the set's defaults, or 0 if the set has none,
    // which matches the flat line DrawChannelCurve gives it.
    const float value = ch->first ? EvaluateChannel(ch, frame) : (set->defaults ? set->defaults[index] : 0.0f);
    const ChannelView& v = editor_.View();
    const GraphArea& a = v.area;
    const int x = v.Column(frame - 1), y = v.Row(value);
    HPEN pen = CreatePen(PS_SOLID, 1, kMagenta);
    HGDIOBJ oldPen = SelectObject(dc_, pen);
    HGDIOBJ oldBrush = SelectObject(dc_, GetStockObject(HOLLOW_BRUSH));
    // Rectangle leaves out its right and bottom edges, so the box covers x - 2 to x + 2 and y - 3
    // to y + 3. The four lines below end on its outline and leave the inside open.
    Rectangle(dc_, x - 2, y - 3, x + 3, y + 4);
    // The old objects go back before DeleteObject, since GDI does not delete a pen that is still
    // selected.
    SelectObject(dc_, oldBrush);
    SelectObject(dc_, oldPen);
    DeleteObject(pen);
    LineIncl(dc_, a.left, y, x - 2, y, kMagenta);
    LineIncl(dc_, x + 2, y, a.right, y, kMagenta);
    LineIncl(dc_, x, a.bottom, x, y + 3, kMagenta);
    LineIncl(dc_, x, y - 3, x, a.top, kMagenta);
}

// Returns 1 after drawing, and 0 without a window, a set or a graph area of positive size. The
// rulers are not drawn here; callers that need them call DrawRulers afterwards.
int ChannelWindow::Redraw(int) {
    ChannelSet* set = editor_.Set();
    if (!hwnd_ || !set) return 0;
    UpdateModel(this, 0);
    CopyMode state(dc_);
    const ChannelView& v = editor_.View();
    const GraphArea& a = v.area;
    if (a.right <= a.left || a.bottom <= a.top) return 0;
    // A sunken frame one pixel outside the graph, then the graph in black.
    LineIncl(dc_, a.left - 1, a.bottom + 1, a.left - 1, a.top - 1, kGrey);
    LineIncl(dc_, a.left - 1, a.top - 1, a.right + 1, a.top - 1, kGrey);
    LineIncl(dc_, a.right + 1, a.top - 1, a.right + 1, a.bottom + 1, kWhite);
    LineIncl(dc_, a.right + 1, a.bottom + 1, a.left - 1, a.bottom + 1, kWhite);
    FillRectColor(a.left, a.top, a.right, a.bottom, kBlack, dc_);
    if (ChannelFlag(kChannelGrid)) DrawGrid();
    const int zero = v.Row(0);
    // On the top or bottom row the zero line is left out.
    if (zero > a.top && zero < a.bottom) LineIncl(dc_, a.left, zero, a.right, zero, kRed);
    RECT clip{a.left, a.top, a.right + 1, a.bottom + 1};
    SetClipRect(&clip);
    for (int i = 0; i < set->count; ++i) {
        const Channel& ch = set->channels[i];
        // The current channel is skipped here and drawn after the others, so its white curve and
        // the cross hairs lie on top of the grey ones.
        if (!(ch.flags & CHANNEL_SHOWN) || &ch == set->currentChannel) continue;
        DrawChannelCurve(ch, set->defaults ? set->defaults[i] : 0.0f, kGrey);
    }
    if (Channel* current = editor_.CurrentChannel()) {
        if (ChannelFlag(kChannelCrossHairs)) DrawCrossHairs();
        const int index = editor_.CurrentIndex();
        DrawChannelCurve(*current, set->defaults ? set->defaults[index] : 0.0f, kWhite);
    }
    SetClipRect(nullptr);
    UpdateMenuItems();
    return 1;
}

void ChannelWindow::DrawRulers() {
    if (!hwnd_ || !ChannelFlag(kChannelRulers)) return;
    const ChannelView& v = editor_.View();
    const GraphArea& a = v.area;
    const COLORREF face = GetSysColor(COLOR_BTNFACE), shadow = GetSysColor(COLOR_BTNSHADOW),
                   light = GetSysColor(COLOR_BTNHIGHLIGHT);
    CopyMode state(dc_);
    FillRectColor(0, a.bottom + 3, a.right + 6, a.bottom + 21, face, dc_);
    FillRectColor(0, a.top - 3, a.left - 2, a.bottom + 5, face, dc_);
    LineIncl(dc_, a.left, a.bottom + 7, a.right, a.bottom + 7, shadow);
    LineIncl(dc_, a.left - 8, a.top, a.left - 8, a.bottom, shadow);
    LineIncl(dc_, a.left, a.bottom + 8, a.right, a.bottom + 8, light);
    LineIncl(dc_, a.left - 7, a.top, a.left - 7, a.bottom, light);
    const GridLines lines = ComputeGridLines(v);
    SetBkMode(dc_, TRANSPARENT);
    ::SetTextColor(dc_, GetSysColor(COLOR_BTNTEXT));
    // Labels are centred on their lines and can reach past the graph's ends; the clip keeps them
    // within the strip cleared above.
    RECT lower{0, a.bottom + 3, a.right + 7, a.bottom + 22};
    SetClipRect(&lower);
    for (float frame : lines.frames) {
        const int x = v.Column(frame - 1);
        const std::string label = FrameLabel(frame);
        RECT r{x - 15, a.bottom + 9, x + 15, a.bottom + 20};
        DrawTextA(dc_, label.c_str(), static_cast<int>(label.size()), &r, DT_CENTER | DT_TOP | DT_SINGLELINE);
        Line(dc_, x, a.bottom + 3, x, a.bottom + 7, shadow);
        Line(dc_, x + 1, a.bottom + 3, x + 1, a.bottom + 7, light);
    }
    RECT left{0, a.top - 3, a.left - 1, a.bottom + 6};
    SetClipRect(&left);
    for (float value : lines.values) {
        const int y = v.Row(value);
        // The spacing goes along because it decides the number of decimals.
        const std::string label = ValueLabel(value, lines.valueSpacing);
        RECT r{0, y - 10, a.left - 9, y + 10};
        DrawTextA(dc_, label.c_str(), static_cast<int>(label.size()), &r, DT_RIGHT | DT_VCENTER | DT_SINGLELINE);
        // Runs leftwards and stops before a.left - 8, where the ruler's shadow line already lies.
        Line(dc_, a.left - 3, y, a.left - 8, y, shadow);
        Line(dc_, a.left - 3, y + 1, a.left - 8, y + 1, light);
    }
    SetClipRect(nullptr);
}

// The palette is realized before drawing, so that the colours map to it on palette displays.
void ChannelWindow::OnPaint() {
    RealizePalette();
    Redraw(0);
    DrawRulers();
}

// Panning or zooming moves the labels as well as the curves, so both parts are redrawn.
void ChannelWindow::ViewChanged() {
    Redraw(0);
    DrawRulers();
}

// Drawn in XOR mode: a second call with the same arguments restores the pixels, so a caller moving
// the band must repeat the old call before the new one. The corners may come in any order, and the
// + 1 makes up for the edges Rectangle leaves out. CopyMode would set the wrong mode here, so the
// old one is saved by hand.
void ChannelWindow::Band(int x0, int y0, int x1, int y1, bool red) {
    const int rop = GetROP2(dc_);
    SetROP2(dc_, R2_XORPEN);
    HPEN pen = CreatePen(PS_SOLID, 1, red ? kRed : kWhite);
    HGDIOBJ oldPen = SelectObject(dc_, pen);
    HGDIOBJ oldBrush = SelectObject(dc_, GetStockObject(HOLLOW_BRUSH));
    Rectangle(dc_, std::min(x0, x1), std::min(y0, y1), std::max(x0, x1) + 1, std::max(y0, y1) + 1);
    SelectObject(dc_, oldBrush);
    SelectObject(dc_, oldPen);
    DeleteObject(pen);
    SetROP2(dc_, rop);
}
