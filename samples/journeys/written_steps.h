// A section of a document a user follows (the README's first walk, a step of docs/guide.md),
// read by a journey that does what it says: each menu, typed name and key the journey uses is
// taken from a phrase that must stand in the section, after the phrase of the step before.
// So the document cannot name a menu, a file or a key the program does not answer, nor drift
// from the order the journey works the program in.
#pragma once

#include <cctype>
#include <string>
#include <vector>

#include "testing/journey/journey.h"

namespace journey {

class WrittenSteps {
public:
    // The section of the Markdown file that starts at the line beginning with `heading` and
    // ends before the next heading of the same level.
    WrittenSteps(const std::string& file, const std::string& heading) : where_(file + ", \"" + heading + "\"") {
        const std::string text = ReadFileBytes(file);
        if (text.empty()) throw Failure("no document " + file);
        std::size_t start = text.compare(0, heading.size(), heading) == 0 ? 0 : text.find('\n' + heading);
        if (start == std::string::npos) throw Failure("no section " + where_);
        if (start > 0) ++start;
        const std::string level = heading.substr(0, heading.find(' ') + 1);  // "## "
        std::size_t end = text.find('\n' + level, start + heading.size());
        section_ = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        // A line break inside a paragraph is a space to the reader.
        for (std::size_t i = 0; i < section_.size(); ++i)
            if (section_[i] == '\n' && i + 1 < section_.size() && section_[i + 1] != '\n' && i > 0 &&
                section_[i - 1] != '\n')
                section_[i] = ' ';
    }

    // The phrase, which must stand in the section after the phrase found before.
    const std::string& Says(const std::string& phrase) {
        const std::size_t at = section_.find(phrase, next_);
        if (at == std::string::npos) {
            const bool earlier = section_.find(phrase) != std::string::npos;
            throw Failure(where_ + " does not say \"" + phrase + "\"" +
                          (earlier ? " after \"" + last_ + "\"" : "") + ": the journey does it there");
        }
        next_ = at + phrase.size();
        last_ = phrase;
        return phrase;
    }

    // A menu path as written, "File > Open Segment...": the names to choose in turn.
    std::vector<std::string> Menu(const std::string& path) {
        std::vector<std::string> names;
        const std::string& said = Says(path);
        for (std::size_t from = 0;;) {
            const std::size_t to = said.find(" > ", from);
            names.push_back(said.substr(from, to == std::string::npos ? std::string::npos : to - from));
            if (to == std::string::npos) return names;
            from = to + 3;
        }
    }

    // A name the reader types, written as code (`samples\lamp\lamp\shade.seg`): the text to type.
    std::string Typed(const std::string& text) {
        Says("`" + text + "`");
        return text;
    }

    // A key as written ("Shift+A", "Enter", "keypad 6", "F6"): the key for xdotool.
    std::string Key(const std::string& written) {
        Says(written);
        const std::string keypad = "keypad ";
        if (written.compare(0, keypad.size(), keypad) == 0) return "KP_" + written.substr(keypad.size());
        if (written == "Enter") return "Return";
        std::string key;
        for (std::size_t from = 0;;) {
            const std::size_t plus = written.find('+', from + 1);
            std::string part = written.substr(from, plus == std::string::npos ? std::string::npos : plus - from);
            const bool modifier = plus != std::string::npos;
            if (modifier || part.size() == 1)
                for (char& c : part) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            key += part;
            if (!modifier) return key;
            key += '+';
            from = plus + 1;
        }
    }

private:
    std::string where_, section_, last_;
    std::size_t next_ = 0;
};

}  // namespace journey
