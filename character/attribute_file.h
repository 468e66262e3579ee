// Segment attribute file (".att", "ATTR" version 6; versions 1 to 6 are read): for every
// segment of a figure its material references (a material file, or surface values kept
// inline) and its projection maps. It lies beside the figure file.
#pragma once

#include <cstdio>

#include "character/figure.h"

struct AttrRef;

// ReadAttributeFile results.
enum AttributeReadStatus {
    kAttributesRead = 0,
    kAttributesMissing = 109,  // no file, or a short header
    kAttributesBadMagic = 702,
    kAttributesBadRecord = 700,
    // A line too long for any path: the file is refused whole (said, naming it; the read it
    // is part of fails) and left as it is.
    kAttributesDamaged = 703,
};

// Most references or projection maps one segment record may hold.
constexpr int kMaxAttributeItems = 1000;

// The ".att" path of a figure.
String AttributeFileName(const Figure* figure);

// Writes the attribute file when the figure's attributes changed, then clears the mark.
// 1 when written or nothing needed writing; 0 when the directory or file cannot be made.
int WriteAttributeFile(Figure* figure);
// Writes the records of a list, each followed by its children's; false once a write failed.
bool WriteSegmentAttributes(std::FILE* file, Segment* first);

// Reads the figure's attribute file into its segments (root list). Every segment ends
// with a surface material (EnsureDefaultMaterials) whatever happens. A bad record keeps
// the references read before it; a damaged file (kAttributesDamaged) fails the figure's read.
int ReadAttributeFile(Figure* figure);
// Gives every segment without a surface material a "default" reference.
void EnsureDefaultMaterials(Segment* first);
