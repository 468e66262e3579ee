// A path of the choreography: a named spline that figures, the camera and lights ride on.
// Channel sets refer to their path by name in files.
#pragma once

#include "foundation/util/text_string.h"
#include "model/spline/control_point.h"

struct Path {
    Path* next;           // next path of the choreography's list
    ControlPoint* spline; // first point of the spline it follows
    String name;          // "path" followed by a number, unless renamed
};

// The first path of the list whose name equals name exactly (same characters, same case,
// same length); null when none does.
Path* FindPathByName(const String& name, Path* first);
