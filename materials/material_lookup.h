// Materials named by file: lookups that share one loaded material per file (its name
// compared as the file system compares paths), and the unshared "default" material of
// fixed values.
#pragma once

#include "foundation/util/text_string.h"

struct AttrRef;
struct MaterialListNode;
struct SurfaceAttrValues;

// A new reference on the material of that name, loading it when it is not in the list.
// A missing file becomes a plain material under that name, marked to be saved. "default"
// makes a new fixed-value material from values every time (null without values).
AttrRef* FindOrLoadMaterial(const String& name, const SurfaceAttrValues* values, float frame);

// The list node of the material of that name (also "default"), loaded or made plain when
// there is none; its use count is raised. Null when memory runs out.
MaterialListNode* FindOrLoadMaterialB(const String& name, float frame);

// The loaded material whose name is this file's path in any spelling the file system takes
// as the same (on Windows case folded on whole characters; "/" and "\" alike); null when
// none is loaded.
MaterialListNode* FindLoadedMaterial(const String& name);
