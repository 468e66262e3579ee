// Floats written so that they read back as the same floats.
#pragma once

#include <initializer_list>
#include <string>

// `value` as "%g" writes it where its six digits read back (with "%f") as the same float,
// else with the fewest digits, up to the nine every float needs, that do. A number a reader
// limits against another (a view's pan against its zoom) must come back exactly: read
// against a zoom rounded to six digits, a pan at its reach moves a unit at every save.
// A value that is no number is written as "%g" writes it.
std::string ExactFloatText(float value);

// The values as ExactFloatText writes them, one blank between each two.
std::string ExactFloatsText(std::initializer_list<float> values);
