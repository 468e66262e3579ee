// Checks on numbers read from documents before they are used: a float that is no number
// (or past the floats) would leave a view blank for good, and a window whose width or height
// cannot be counted in an int cannot be made.
#pragma once

#include <cstdint>

// True when every one of the n values is a finite number.
bool AllFinite(const float* values, int n);
// True when high - low + 1 (a window's extent from its left to its right edge, both
// included) fits in an int.
bool ExtentFitsInt(std::int32_t low, std::int32_t high);
