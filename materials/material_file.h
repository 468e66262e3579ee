// Material files (".mat"): a material tree in pre-order, each node with its type code and
// animated parameters. Written as version 2; versions 1 and 2 (and later numbers) read.
#pragma once

#include <cstdio>
#include "foundation/util/text_string.h"

class Attribute;

// Deepest nesting of children a file may hold.
constexpr int kMaxMaterialDepth = 64;

// Writes the tree to the file named by the root's name. The file is replaced only after
// the whole tree was written; the root's modified flag is cleared only then. Trees with
// a fixed-value node (type 0) cannot be stored in a material file and give 0. `error` (when
// given) gets the system's code of the step that failed (SystemErrorText says it), 0 when none
// is known (memory refused, a name refused with a message of its own, a tree no file holds).
int WriteMaterialFile(Attribute* root, int* error = nullptr);

// Reads a material file; null when it cannot be opened or read. *exists (when given)
// tells whether the file was there at all.
Attribute* ReadMaterialRef(const String& name, bool* exists = nullptr);

// Reads node records from an open stream into *root (see ReadMaterialRef); 1 or 0. On
// failure *root holds what was read, for the caller to destroy.
int ReadMaterialFile(const String& name, Attribute** root, FILE* stream, int headerValue,
                     unsigned short version, int depth = 0);
