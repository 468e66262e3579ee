/*
 * Prints a float, reads it back and adds digits until both agree.
 */
#include "foundation/math/float_text.h"

#include <cmath>
#include <cstdio>

std::string ExactFloatText(float value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", static_cast<double>(value));
    if (!std::isfinite(value)) return text;
    // 16777216 prints as 1.67772e+07 and fails; seven digits give 16777220, eight give 16777216
    // and stop. Nine digits need no check.
    for (int digits = 7; digits <= 9; ++digits) {
        float back = 0;
        if (std::sscanf(text, "%f", &back) == 1 && back == value) break;
        std::snprintf(text, sizeof text, "%.*g", digits, static_cast<double>(value));
    }
    return text;
}

std::string ExactFloatsText(std::initializer_list<float> values) {
    std::string text;
    for (float v : values) {
        if (!text.empty()) text += ' ';
        text += ExactFloatText(v);
    }
    return text;
}
