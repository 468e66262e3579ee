// The material picker's pick in a view: the window's scene gathered as its photo preview
// gathers it (its BuildRenderScene, so each segment stands where the view shows it) and one
// ray cast through the pixel under the mouse.
#pragma once

#include "foundation/views/view_window.h"

class Segment;
struct ColorMapNode;

// The segment the ray through window pixel (x, y) meets first, and the colour or material
// of the colour map that colours the patch it meets (null when none does). False when the ray
// meets nothing (or the scene cannot be gathered).
bool PickSegmentAtPoint(ViewWindow* window, int x, int y, Segment** segment, ColorMapNode** patchColor);
