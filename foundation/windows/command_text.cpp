/*
 * Plain string rules without any window or registry calls: they unquote a file name, split a hint,
 * and turn a registered command and a document path into a program and its parameters. The launch
 * is built by trimming the command, cutting off the program, then putting the quoted path into
 * what remains.
 */
#include "foundation/windows/command_text.h"

#include <cctype>

#include "foundation/util/code_page.h"

std::string CommandLineFileName(const std::string& commandLine) {
    // The length test keeps a lone quote from counting as both the opening and the closing one.
    if (commandLine.size() >= 2 && commandLine.front() == '"' && commandLine.back() == '"') {
        return commandLine.substr(1, commandLine.size() - 2);
    }
    return commandLine;
}

void SplitHint(const std::string& hint, std::string* key, std::string* text) {
    // On whole characters: "|" is the second byte of ポ in code page 932.
    const char* bar = FirstCharOf(hint.c_str(), "|");
    if (!bar) {
        *key = " ";
        *text = hint;
    } else {
        // Only the first bar splits: "A|B|C" gives "A" and "B|C". A bar at the very end leaves the
        // text empty.
        const std::size_t at = static_cast<std::size_t>(bar - hint.c_str());
        *key = hint.substr(0, at);
        *text = hint.substr(at + 1);
    }
}

namespace {

// The casts matter because isspace is undefined for negative char values, which bytes above 127
// can be.
std::string Trim(const std::string& s) {
    std::size_t b = 0, e = s.size();
    while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
    return s.substr(b, e - b);
}

// Position just past a placeholder such as %1, "%1", %L or %*, or npos.
bool FindPlaceholder(const std::string& s, std::size_t* begin, std::size_t* end) {
    for (std::size_t i = 0; i + 1 < s.size(); ++i) {
        if (s[i] != '%') continue;
        const char c = s[i + 1];
        if (c != '1' && c != 'l' && c != 'L' && c != '*') continue;
        std::size_t b = i, e = i + 2;
        // Quotes are taken in only as a pair, so replacing "%1" with an already quoted path does
        // not double them.
        if (b > 0 && s[b - 1] == '"' && e < s.size() && s[e] == '"') {
            --b;
            ++e;
        }
        *begin = b;
        *end = e;
        return true;
    }
    return false;
}

}  // namespace

ShellLaunch MakeShellLaunch(const std::string& command, const std::string& path) {
    ShellLaunch launch;
    const std::string text = Trim(command);
    if (text.empty()) return launch;
    std::string rest;
    if (text[0] == '"') {
        const std::size_t close = text.find('"', 1);
        // Without a closing quote everything after the opening one is the program, and no
        // parameters remain.
        launch.program = text.substr(1, close == std::string::npos ? std::string::npos : close - 1);
        rest = close == std::string::npos ? "" : text.substr(close + 1);
    } else {
        // Unquoted: the program ends after "exe" when it is followed by a blank (so
        // C:\Program Files\x.exe %1 keeps its blank), else at the first blank.
        std::string lower = text;
        for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        std::size_t cut = lower.find(".exe ");
        if (cut != std::string::npos) {
            // Steps past ".exe" but not the blank, which the later Trim removes from the
            // parameters.
            cut += 4;
        } else {
            cut = text.find(' ');
        }
        launch.program = text.substr(0, cut);
        rest = cut == std::string::npos ? "" : text.substr(cut);
    }
    rest = Trim(rest);
    // With the path C:\a b.txt, the command view.exe /p %1 gives the parameters /p "C:\a b.txt";
    // without the %1 the result is the same, by appending.
    const std::string quoted = "\"" + path + "\"";
    std::size_t b = 0, e = 0;
    if (FindPlaceholder(rest, &b, &e)) {
        rest = rest.substr(0, b) + quoted + rest.substr(e);
    } else {
        rest = rest.empty() ? quoted : rest + " " + quoted;
    }
    launch.parameters = rest;
    return launch;
}

// Multiplying first keeps the fraction of a second: 50 ms gives 3, where dividing first would give
// 0. The result is rounded down.
unsigned long long MillisecondsToSixtieths(unsigned long long milliseconds) { return milliseconds * 60ull / 1000ull; }
