// Segment attribute file (".att", "ATTR" version 6; versions 1 to 6 are read): for every
// segment of a figure its material references (a material file, or surface values kept
// inline) and its projection maps. It lies beside the figure file.
#pragma once

#include <cstdio>

#include "character/figure.h"

struct AttrRef;

// ReadAttributeFile results. Every one but kAttributesRead and kAttributesMissing refuses the
// file whole: the user is told which file and why, the read it is part of fails, a later save
// asks before it writes over it, and it is left as it is.
enum AttributeReadStatus {
    kAttributesRead = 0,
    kAttributesMissing = 109,    // no file (a folder at its name is none)
    kAttributesBadMagic = 702,   // its first line is not an attribute file's
    kAttributesBadRecord = 700,  // cut short: a record that does not read, a last line unended
    // A line too long for any path, or an open or a read the system failed.
    kAttributesDamaged = 703,
    kAttributesNewer = 204,  // written by a newer program ("Requires Newer Software" shown)
};

// Whether ReadAttributeFile's result refused the file (said, naming it).
inline bool AttributesRefused(int status) {
    return status != kAttributesRead && status != kAttributesMissing;
}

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
// with a surface material (EnsureDefaultMaterials) whatever happens. A file refused
// (AttributesRefused) fails the figure's read.
int ReadAttributeFile(Figure* figure);
// Gives every segment without a surface material a "default" reference.
void EnsureDefaultMaterials(Segment* first);
