// The entries of the Material window's owner-drawn list: a node of a segment material, a
// node of a patch material, the heading of the patch materials, a plain patch colour. Each
// knows its codes, its label, how it draws itself and how it fills the editor.
#pragma once

#include <memory>
#include <vector>

#include "foundation/windows/win32.h"
#include "materials/segment/material_rows.h"

class ParameterPanel;

class MaterialListItem {
public:
    explicit MaterialListItem(const MaterialRow& row) : row_(row) {}
    virtual ~MaterialListItem() = default;

    // The type code of what the row shows (the node's type for node rows).
    virtual short GetTypeCode() const { return row_.TypeCode(); }
    // 13 segment material, 12 patch material, 11 plain colour, 10 heading.
    virtual short GetRowKind() const { return static_cast<short>(row_.kind); }
    // The text the Type box and the commands go by.
    virtual String GetLabel() const { return RowLabel(row_); }
    // Paints the row inside the rectangle.
    virtual void Draw(HDC dc, int left, int top, int right, int bottom, float frame) const = 0;
    // Fills the editor below the list.
    virtual void ShowParameters(ParameterPanel& panel) const = 0;
    // The colour-map entry the row stands for, or null.
    virtual ColorMapNode* GetColorEntry() const { return row_.entry; }

    const MaterialRow& Row() const { return row_; }

protected:
    MaterialRow row_;
};

// A row for each of the segment's rows, in list order.
std::vector<std::unique_ptr<MaterialListItem>> MakeListItems(const std::vector<MaterialRow>& rows);

// Paints a whole list entry: the selection's colours, then the row.
void DrawListEntry(HDC dc, const RECT& rect, bool selected, const MaterialListItem& item, float frame);

// Fills a rectangle of a device context with a colour (right and bottom not included).
void FillColor(HDC dc, int left, int top, int right, int bottom, COLORREF color);
// The colour of a plain colour entry (components 0..1) as a device colour.
COLORREF EntryColor(const ColorMapNode* entry);
