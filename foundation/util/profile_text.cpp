/*
 * Edits INI text held in a string and moves that string to and from disk. Lookups and edits first
 * cut the text into line records of byte offsets, then find the section's span in them, then the
 * key inside that span. Edits build a new string from slices of the old one around those offsets,
 * so the records hold only for the exact text they were cut from. A search that finds nothing
 * answers the number of lines, which callers test before indexing.
 */
#include "foundation/util/profile_text.h"

#include <cstdio>
#include <vector>

#include "foundation/util/file_io.h"

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

std::string Trimmed(const std::string& text, std::size_t from, std::size_t to) {
    while (from < to && IsBlank(text[from])) ++from;
    while (to > from && IsBlank(text[to - 1])) --to;
    return text.substr(from, to - from);
}

bool SameName(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        // Only the ASCII letters fold; any other byte must match exactly, whatever the locale.
        if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 'a' + 'A');
        if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 'a' + 'A');
        if (x != y) return false;
    }
    return true;
}

enum class Kind { kOther, kSection, kKey };

struct Line {
    // For "a=1\r\n" at offset 0, end is 3 and next is 5: end leaves out the "\r" too, so text put
    // before end keeps the line's own ending.
    std::size_t start, end, next;  // the text, then the next line's start (after the line end)
    Kind kind;
    std::string name;              // the section's or the key's, trimmed
    std::size_t equals;            // a key's "=" (end when it has none)
};

std::vector<Line> Lines(const std::string& text) {
    std::vector<Line> lines;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        const std::size_t next = end == std::string::npos ? text.size() : end + 1;
        if (end == std::string::npos) end = text.size();
        std::size_t stop = end;
        if (stop > at && text[stop - 1] == '\r') --stop;
        Line line{at, stop, next, Kind::kOther, std::string(), stop};
        std::size_t first = at;
        while (first < stop && IsBlank(text[first])) ++first;
        if (first < stop && text[first] == '[') {
            // The search runs back from the line's last character and may land in an earlier line;
            // close > first rejects that. A "[" line with no "]" stays kOther, so it does not end
            // the section above it.
            const std::size_t close = text.rfind(']', stop - 1);
            if (close != std::string::npos && close > first) {
                line.kind = Kind::kSection;
                line.name = Trimmed(text, first + 1, close);
            }
        } else if (first < stop && text[first] != ';') {
            const std::size_t equals = text.find('=', first);
            line.kind = Kind::kKey;
            // The "=" found may belong to a later line, or be npos; both fail the test against
            // stop, and the whole line becomes a key name with no value.
            line.equals = equals < stop ? equals : stop;
            line.name = Trimmed(text, first, line.equals);
        }
        lines.push_back(line);
        at = next;
    }
    return lines;
}

// Where the first section of the name begins and ends in the lines: [header, end); header
// is lines.size() when there is none.
struct Span {
    std::size_t header, end;
};

// Only the first section of a name counts: keys under a repeated header further down are not
// found.
Span FindSection(const std::vector<Line>& lines, const std::string& section) {
    const std::string name = Trimmed(section, 0, section.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].kind != Kind::kSection || !SameName(lines[i].name, name)) continue;
        std::size_t end = i + 1;
        while (end < lines.size() && lines[end].kind != Kind::kSection) ++end;
        return {i, end};
    }
    return {lines.size(), lines.size()};
}

std::size_t FindKey(const std::vector<Line>& lines, Span span, const std::string& key) {
    const std::string name = Trimmed(key, 0, key.size());
    if (span.header == lines.size()) return lines.size();
    for (std::size_t i = span.header + 1; i < span.end; ++i)
        if (lines[i].kind == Kind::kKey && SameName(lines[i].name, name)) return i;
    return lines.size();
}

// The first line break decides for the whole text; a text with none gets "\r\n".
const char* LineEnd(const std::string& text) {
    const std::size_t n = text.find('\n');
    return n != std::string::npos && (n == 0 || text[n - 1] != '\r') ? "\n" : "\r\n";
}

}  // namespace

bool ProfileValue(const std::string& text, const std::string& section, const std::string& key, std::string* value) {
    const std::vector<Line> lines = Lines(text);
    const std::size_t i = FindKey(lines, FindSection(lines, section), key);
    if (i == lines.size()) return false;
    const Line& line = lines[i];
    std::string v = line.equals < line.end ? Trimmed(text, line.equals + 1, line.end) : std::string();
    // Trimming came first, so blanks inside the quotes survive. One pair is removed, and a lone
    // quote character stays as the value.
    if (v.size() > 1 && (v[0] == '"' || v[0] == '\'') && v.back() == v[0]) v = v.substr(1, v.size() - 2);
    *value = v;
    return true;
}

std::string WithProfileValue(const std::string& text, const std::string& section, const std::string& key,
                             const std::string& value) {
    const std::vector<Line> lines = Lines(text);
    const Span span = FindSection(lines, section);
    const std::string entry = Trimmed(key, 0, key.size()) + "=" + value;
    const std::size_t i = FindKey(lines, span, key);
    if (i != lines.size()) {
        // The key keeps the spelling it has in the file.
        const Line& line = lines[i];
        // Blanks around the name and "=" go: setting 2 on "  Key = 1\r\n" gives "Key=2\r\n".
        return text.substr(0, line.start) + line.name + "=" + value + text.substr(line.end);
    }
    const std::string end = LineEnd(text);
    if (span.header == lines.size()) {
        std::string out = text;
        if (!out.empty() && out.back() != '\n') out += end;
        if (!out.empty()) out += end;  // a blank line between sections
        return out + "[" + Trimmed(section, 0, section.size()) + "]" + end + entry + end;
    }
    // After the section's last entry, before the blank lines that part it from the next.
    std::size_t last = span.header;
    // With no entries, last stays on the header and the new line goes right under it.
    for (std::size_t j = span.header + 1; j < span.end; ++j)
        if (lines[j].kind == Kind::kKey) last = j;
    const Line& after = lines[last];
    std::string out = text.substr(0, after.next);
    if (after.next == after.end) out += end;  // the file's last line had no line end
    return out + entry + end + text.substr(after.next);
}

// Removes the first match with its line end; a second line of that key in the section would then
// be the one found.
std::string WithoutProfileKey(const std::string& text, const std::string& section, const std::string& key) {
    const std::vector<Line> lines = Lines(text);
    const std::size_t i = FindKey(lines, FindSection(lines, section), key);
    if (i == lines.size()) return text;
    return text.substr(0, lines[i].start) + text.substr(lines[i].next);
}

bool ReadProfileFile(const std::string& path, std::string* text) {
    text->clear();
    std::FILE* f = FileOpenStream(String(path.c_str()), "rb");
    // A missing file counts as success with empty text, so a first run starts from no settings.
    if (!f) return HostEntryAt(ResolvedFileName(String(path.c_str()))) == HostEntry::kNothing;
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) text->append(buffer, n);
    // fread gives 0 both at the end and on an error, so the stream is asked, and before fclose
    // ends it. On failure the text may hold the part already read.
    const bool ok = !std::ferror(f);
    std::fclose(f);
    return ok;
}

bool WriteProfileFile(const std::string& path, const std::string& text) {
    ReplacingFile file;
    if (!file.Open(String(path.c_str()))) return false;
    // Commit is reached even after a short write, and its answer is the result; empty text skips
    // only the fwrite.
    if (!text.empty() && std::fwrite(text.data(), 1, text.size(), file.Stream()) != text.size()) file.Fail();
    return file.Commit();
}
