/*
 * Builds the file names of a picture sequence by cutting a path into folder, stem and extension
 * and replacing the digits that end the stem. Both name builders go through Split and
 * TrailingDigits, so digits in the folder or the extension are left alone.
 */
#include "imaging/numbered_name.h"

#include <cctype>

#include "foundation/util/code_page.h"

namespace {

struct NameParts {
    std::string folder;  // with its trailing separator
    std::string stem;
    std::string extension;  // without the dot
    // Tells "walk." from "walk", which both have an empty extension.
    bool hasDot = false;
};

NameParts Split(const std::string& name) {
    NameParts parts;
    size_t slash = LastSeparatorIndex(name, true);
    size_t start = slash == std::string::npos ? 0 : slash + 1;
    parts.folder = name.substr(0, start);
    std::string file = name.substr(start);
    // The last dot counts: "a.b.tga" has the stem "a.b".
    size_t dot = file.rfind('.');
    if (dot == std::string::npos) {
        parts.stem = file;
    } else {
        parts.stem = file.substr(0, dot);
        parts.extension = file.substr(dot + 1);
        parts.hasDot = true;
    }
    return parts;
}

// The cast matters: isdigit is undefined for negative values, which bytes of two-byte characters
// can be.
size_t TrailingDigits(const std::string& stem) {
    size_t n = 0;
    while (n < stem.size() && std::isdigit(static_cast<unsigned char>(stem[stem.size() - 1 - n]))) ++n;
    return n;
}

}  // namespace

std::string MakeNumberedFileName(const std::string& name, int frame) {
    if (frame == 0) return name;
    NameParts parts = Split(name);
    std::string number = std::to_string(frame);
    size_t digits = TrailingDigits(parts.stem);
    std::string stem = parts.stem.substr(0, parts.stem.size() - digits);
    // walk0001 with frame 12 gets "0012"; frame 12345 is longer than the four digits and goes in
    // whole.
    if (digits > number.size()) number.insert(0, digits - number.size(), '0');
    // Cut between characters (腕 takes two bytes).
    if (stem.size() + number.size() > 255)
        stem.resize(WholeCharsWithin(stem.c_str(), number.size() >= 255 ? 0 : 255 - number.size()));
    return parts.folder + stem + number + "." + parts.extension;
}

bool HasSequenceNumber(const std::string& name) { return TrailingDigits(Split(name).stem) > 0; }

// For walking0001.tga and frame 12, "walking" is cut to 6 characters, giving walkin12.tga.
std::string MakeShortNumberedFileName(const std::string& name, int frame) {
    NameParts parts = Split(name);
    std::string number = std::to_string(frame);
    std::string stem = parts.stem.substr(0, parts.stem.size() - TrailingDigits(parts.stem));
    if (stem.size() + number.size() > 8)
        stem.resize(WholeCharsWithin(stem.c_str(), number.size() >= 8 ? 0 : 8 - number.size()));
    // A cut stem may end in digits of its own; drop them so they do not read as the number.
    stem.resize(stem.size() - TrailingDigits(stem));
    // A name without a dot stays without one here, unlike in MakeNumberedFileName.
    return parts.folder + stem + number + (parts.hasDot ? "." + parts.extension : "");
}
