/*
 * Turns one filter string into what a file dialog needs, and maps between its one-based type index
 * and an extension. The filter's own last byte is its separator, so callers choose it freely.
 * Parts splits the text into alternating descriptions and patterns, and both index lookups rely on
 * that order. The functions keep no state.
 */
#include "foundation/frame/file_dialog_rules.h"

#include <strings.h>

#include <cctype>
#include <vector>

#include "foundation/util/code_page.h"

namespace {
// The separator is taken on whole characters: "|" is the second byte of ポ in code page 932,
// and a type's description is in the interface's language.
std::vector<std::string> Parts(const std::string& filter) {
    std::vector<std::string> parts;
    if (filter.empty()) return parts;
    const char separator = filter.back();
    std::string part;
    for (const char* c = filter.c_str(); *c;) {
        const char* next = NextChar(c);
        if (*c == separator && next == c + 1) {
            parts.push_back(part);
            part.clear();
        } else {
            part.append(c, next);
        }
        c = next;
    }
    // Text left after the last separator still counts as a part.
    if (!part.empty()) parts.push_back(part);
    return parts;
}

std::string Lower(std::string s) {
    // tolower is undefined for negative values, so bytes above 127 go through unsigned char first.
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}
}  // namespace

std::string MakeDialogFilter(const std::string& filter) {
    // Whole: a filter cut to a buffer's length would end inside a type, or inside a
    // character of a Japanese description, and take that byte for its separator.
    std::string out = filter;
    if (out.empty()) return out;
    const char separator = out.back();
    for (char* c = &out[0]; *c;) {
        // The step is measured before the byte becomes NUL, so the loop carries on past its own
        // terminators.
        char* next = NextChar(c);
        if (*c == separator && next == c + 1) *c = '\0';
        c = next;
    }
    return out;
}

int FilterIndexForExtension(const std::string& filter, const std::string& extension) {
    const std::vector<std::string> parts = Parts(filter);
    const std::string pattern = "*." + Lower(extension);
    // Patterns sit at odd positions: a match at 3 gives 3 / 2 + 1 = 2, the second type.
    for (std::size_t i = 1; i < parts.size(); i += 2) {
        if (strcasecmp(parts[i].c_str(), pattern.c_str()) == 0) return static_cast<int>(i / 2) + 1;
    }
    return 1;
}

std::string FilterExtension(const std::string& filter, int index) {
    const std::vector<std::string> parts = Parts(filter);
    const std::size_t at = static_cast<std::size_t>(index) * 2 - 1;
    // Index 0 wraps to a huge position, so it is refused before parts is read.
    if (index < 1 || at >= parts.size()) return "";
    const std::string& pattern = parts[at];
    // "*.*" yields "*", which FileDialog does not take as an extension.
    return pattern.rfind("*.", 0) == 0 ? Lower(pattern.substr(2)) : "";
}

std::string OkButtonText(const std::string& text) { return !text.empty() && text[0] == 'C' ? text : "&" + text; }

std::string ExtensionFromDescription(const std::string& description) {
    const std::size_t open = description.find('(');
    return open == std::string::npos ? "" : description.substr(open + 1, 3);
}

std::string ReplaceExtension(const std::string& name, const std::string& extension) {
    const std::size_t slash = LastSeparatorIndex(name, true);
    const std::size_t dot = name.find_last_of('.');
    // A dot counts only after the last separator: "a.b\walk" with "cho" becomes "a.b\walk.cho".
    const std::string stem = (dot != std::string::npos && (slash == std::string::npos || dot > slash)) ? name.substr(0, dot)
                                                                                                         : name;
    return stem + "." + extension;
}

std::string LastFileKey(const std::string& kind) { return "Last" + kind + "Name"; }
