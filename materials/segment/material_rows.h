// The rows of the Material window's list for one segment, as data: the trees of the
// segment's materials node by node, the heading of the patch materials, and the patch
// colours and patch materials of the segment's colour map; with the text each row draws,
// the label the Type box and the commands go by, and the types the Type box offers.
#pragma once

#include <string>
#include <vector>

#include "foundation/util/text_string.h"

class Attribute;
class Segment;
struct AttrRef;
struct ColorMapNode;

// What a row shows.
enum MaterialRowKind : short {
    kRowHeading = 10,          // "Patch Materials"
    kRowPatchColor = 11,       // a plain patch colour
    kRowPatchMaterial = 12,    // a node of a patch material
    kRowSegmentMaterial = 13,  // a node of one of the segment's materials
};

struct MaterialRow {
    MaterialRowKind kind = kRowHeading;
    Attribute* node = nullptr;      // the node of rows 12 and 13
    unsigned short depth = 0;       // levels below the material's root
    ColorMapNode* entry = nullptr;  // rows 11, and the top row of a patch material
    ColorMapNode* owner = nullptr;  // the colour-map entry a row 11 or 12 belongs to
    AttrRef* ref = nullptr;         // the segment's reference on the root of a row 13

    // The type code: the node's type, or the row kind for rows without a node.
    short TypeCode() const;
};

// Rows for a segment: each reference of its attribute list (the root, then its nodes in
// pre-order, first child before next sibling), the heading, then each colour-map entry (a
// material's nodes likewise, or one plain colour row). No rows without a segment. When the
// segment's model is not loaded and it has no colour map in memory, its ".col" file is
// read first (stored paths relative to the segment's folder); a file that does not read
// is noted in the error log and shows no patch rows.
std::vector<MaterialRow> BuildMaterialRows(Segment* segment);

// The text a row draws: "Base Attribute" for a fixed-value node, the name of a nested
// node's channel set, a root's material file name without folder and extension; a plain
// colour's name; the heading text.
String RowText(const MaterialRow& row);
// The label the Type box shows and the commands compare: the node's name, "Simple Color"
// for a plain colour, an empty text for the heading.
String RowLabel(const MaterialRow& row);

// What the Type box offers on a row, each with its string id: the node types that fit the
// node's place (Blobby and Wave only for roots), and "Simple Color" for a plain colour and
// for the top row of a patch material. None for the heading, fixed-value nodes and turbulence.
struct TypeChoice {
    short type;  // a node type, or kChoiceSimpleColor
    int textId;
};
constexpr short kChoiceSimpleColor = -1;
std::vector<TypeChoice> TypeChoicesFor(const MaterialRow& row);
