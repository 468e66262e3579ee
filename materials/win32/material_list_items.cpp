/*
 * Paints the rows of the material list and passes the selected row's values to the parameter
 * panel. MakeListItems wraps each row in an item class chosen by its kind, and the list then works
 * through the common Draw and ShowParameters. DrawListEntry prepares the background and text
 * colour before calling Draw, so the items rely on that state unless they set their own. Tree
 * nodes draw their swatch through a canvas that forwards to the same device context.
 */
#include "materials/win32/material_list_items.h"

#include <algorithm>
#include <string>

#include "foundation/windows/system_helpers.h"
#include "materials/attribute.h"
#include "materials/material_editor.h"
#include "model/patch/color_map.h"

namespace {

constexpr COLORREF kEtchGrey = RGB(192, 192, 192);
constexpr COLORREF kBlack = RGB(0, 0, 0);
constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr int kIndent = 14;

void Line(HDC dc, int x0, int y0, int x1, int y1, COLORREF color) {
    MoveToDC(dc, x0, y0);
    LineToColor(dc, x1, y1, color);
}

// The tree lines look etched: grey one pixel to the right (or below), then black.
void EtchedVertical(HDC dc, int x, int y0, int y1) {
    Line(dc, x + 1, y0, x + 1, y1, kEtchGrey);
    Line(dc, x, y0, x, y1, kBlack);
}
void EtchedHorizontal(HDC dc, int x0, int x1, int y) {
    Line(dc, x0, y + 1, x1, y + 1, kEtchGrey);
    Line(dc, x0, y, x1, y, kBlack);
}

// A swatch box: black frame, grey shadow on the right and bottom, white inside.
void SwatchBox(HDC dc, int x0, int top, int x1, int bottom) {
    FillColor(dc, x0, top, x1, bottom, kWhite);
    Line(dc, x0, top, x1 - 1, top, kBlack);
    Line(dc, x1 - 1, top, x1 - 1, bottom - 1, kBlack);
    Line(dc, x1 - 1, bottom - 1, x0, bottom - 1, kBlack);
    Line(dc, x0, bottom - 1, x0, top, kBlack);
    Line(dc, x1, top + 1, x1, bottom + 1, kEtchGrey);
    Line(dc, x0 + 1, bottom, x1 + 1, bottom, kEtchGrey);
}

void Label(HDC dc, const String& text, int left, int top, int right, int bottom, UINT align) {
    RECT r{left, top, right, bottom};
    // The local copy keeps the characters alive during the call. DT_VCENTER only works together
    // with DT_SINGLELINE, and DT_NOPREFIX makes an ampersand in a name show as typed.
    const std::string s = text.Text();
    DrawTextA(dc, s.c_str(), static_cast<int>(s.size()), &r, align | DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
}

// Swatches painted straight onto the list's device context.
class DcCanvas : public SwatchCanvas {
public:
    DcCanvas(HDC dc, float frame) : dc_(dc), frame_(frame) {}
    void FillRect(int left, int top, int right, int bottom, uint32_t color) override {
        FillColor(dc_, left, top, right, bottom, color);
    }
    // The leading :: reaches the Windows function; without it the name would refer to this member.
    void SetPixel(int x, int y, uint32_t color) override { ::SetPixel(dc_, x, y, color); }
    float Frame() const override { return frame_; }

private:
    HDC dc_;
    float frame_;
};

class NodeItem : public MaterialListItem {
public:
    using MaterialListItem::MaterialListItem;

    void Draw(HDC dc, int left, int top, int right, int bottom, float frame) const override {
        const int d = row_.depth;
        const int middle = (top + bottom) / 2;
        Attribute* node = row_.node;
        if (node->parent) {
            int depth = d - 1;
            // Each ancestor with a further sibling needs its line carried through this row. At
            // depth 3 the parent's column is left + 23 and the grandparent's left + 9. This relies
            // on row_.depth dropping by exactly one per parent.
            for (Attribute* a = node->parent; a; a = a->parent, --depth)
                if (a->nextSibling) EtchedVertical(dc, left + depth * kIndent - 5, top, bottom);
            const int x = left + d * kIndent - 5;
            // A last child's line stops at the middle, forming a corner; otherwise it runs on to
            // the next sibling.
            EtchedVertical(dc, x, top, node->nextSibling ? bottom : middle);
            // Ends at x + 7, which is the left edge of the swatch box: at depth 2, from left + 23
            // to left + 30.
            EtchedHorizontal(dc, x, x + 7, middle);
        }
        const int x0 = left + d * kIndent + 2;
        // Starts the line to the children below the swatch. Its column, d * 14 + 9, equals the
        // children's own (d + 1) * 14 - 5, so the pieces join across rows.
        if (node->firstChild) EtchedVertical(dc, left + d * kIndent + 9, bottom - 3, bottom);
        SwatchBox(dc, x0, top + 1, x0 + 14, bottom - 3);
        DcCanvas canvas(dc, frame);
        // One pixel in from the box on every side, so the swatch leaves the black frame intact.
        node->DrawSwatch(x0 + 1, top + 2, x0 + 13, bottom - 4, canvas);
        Label(dc, RowText(row_), x0 + 17, top, right, bottom, DT_LEFT);
    }
    void ShowParameters(ParameterPanel& panel) const override { row_.node->FillParameterPanel(panel); }
};

class HeadingItem : public MaterialListItem {
public:
    using MaterialListItem::MaterialListItem;

    void Draw(HDC dc, int left, int top, int right, int bottom, float) const override {
        // Covers the background painted by DrawListEntry, so a selected heading looks no
        // different. The text colour is set again below for the same reason.
        FillColor(dc, left, top, right, bottom, GetSysColor(COLOR_BTNFACE));
        Line(dc, left, bottom - 1, left, top, GetSysColor(COLOR_BTNHIGHLIGHT));
        Line(dc, left, top, right - 1, top, GetSysColor(COLOR_BTNHIGHLIGHT));
        Line(dc, right - 1, top, right - 1, bottom - 1, GetSysColor(COLOR_BTNSHADOW));
        Line(dc, right - 1, bottom - 1, left, bottom - 1, GetSysColor(COLOR_BTNSHADOW));
        SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
        Label(dc, RowText(row_), left, top, right, bottom, DT_CENTER);
    }
    void ShowParameters(ParameterPanel&) const override {}
};

class ColorItem : public MaterialListItem {
public:
    using MaterialListItem::MaterialListItem;

    void Draw(HDC dc, int left, int top, int right, int bottom, float) const override {
        // The same place as a node's swatch at depth 0, so the two kinds of row line up, labels
        // included.
        SwatchBox(dc, left + 2, top + 1, left + 16, bottom - 3);
        FillColor(dc, left + 3, top + 2, left + 15, bottom - 4, EntryColor(row_.entry));
        Label(dc, RowText(row_), left + 19, top, right, bottom, DT_LEFT);
    }
    // Needs a real entry, whereas drawing accepts a null one and shows black.
    void ShowParameters(ParameterPanel& panel) const override { ShowColorValues(panel, row_.entry->rgb); }
};

}  // namespace

void FillColor(HDC dc, int left, int top, int right, int bottom, COLORREF color) {
    // Returns before the brush is created when there is nothing to fill.
    if (right <= left || bottom <= top) return;
    // The top byte of a COLORREF selects how Windows reads the value, so it is cleared to leave
    // plain RGB. The brush must be deleted after use, or each painted row would leak GDI handles.
    HBRUSH brush = CreateSolidBrush(color & 0x00FFFFFF);
    RECT r{left, top, right, bottom};
    FillRect(dc, &r, brush);
    DeleteObject(brush);
}

COLORREF EntryColor(const ColorMapNode* entry) {
    auto byte = [](float v) -> int {
        const float s = v * 255.0f;
        // Written as a negated test so that NaN also gives 0. Clamping comes before the cast
        // because converting an out-of-range float to int is undefined. Fractions are cut off: 0.5
        // gives 127.5 and so 127.
        if (!(s > 0.0f)) return 0;
        return s > 255.0f ? 255 : static_cast<int>(s);
    };
    return entry ? RGB(byte(entry->rgb[0]), byte(entry->rgb[1]), byte(entry->rgb[2])) : RGB(0, 0, 0);
}

// Makes exactly one item per row in the same order, so an index into the rows also fits the items.
// Any kind other than the two named is treated as a node and must therefore carry one.
std::vector<std::unique_ptr<MaterialListItem>> MakeListItems(const std::vector<MaterialRow>& rows) {
    std::vector<std::unique_ptr<MaterialListItem>> items;
    for (const MaterialRow& row : rows) {
        switch (row.kind) {
            case kRowHeading: items.emplace_back(new HeadingItem(row)); break;
            case kRowPatchColor: items.emplace_back(new ColorItem(row)); break;
            default: items.emplace_back(new NodeItem(row)); break;
        }
    }
    return items;
}

void DrawListEntry(HDC dc, const RECT& rect, bool selected, const MaterialListItem& item, float frame) {
    // Transparent mode keeps the text from painting a box of its own over the highlight. The mode
    // and text colour are not restored afterwards.
    SetBkMode(dc, TRANSPARENT);
    FillColor(dc, rect.left, rect.top, rect.right, rect.bottom, GetSysColor(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW));
    SetTextColor(dc, GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_MENUTEXT));
    item.Draw(dc, rect.left, rect.top, rect.right, rect.bottom, frame);
}
