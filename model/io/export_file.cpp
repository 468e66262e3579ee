#include "model/io/export_file.h"

#include <cstring>
#include <string>

#include "foundation/util/code_page.h"
#include "foundation/util/messages.h"
#include "foundation/util/user_seam.h"

String ExportFrameName(const String& name, int frame, const char* extension) {
    std::string stem = name.WithoutExtension().Text();
    if (frame != 0) {
        std::size_t part = LastSeparatorIndex(stem, true);
        part = part == std::string::npos ? 0 : part + 1;
        std::size_t end = stem.size();
        // A digit is never a character's second byte.
        while (end > part && stem[end - 1] >= '0' && stem[end - 1] <= '9') --end;
        std::string digits = std::to_string(frame);
        std::size_t keep = end - part;
        // Eight bytes at most, cut between characters (腕 takes two).
        if (keep + digits.size() > 8)
            keep = WholeCharsWithin(stem.c_str() + part, digits.size() >= 8 ? 0 : 8 - digits.size());
        stem = stem.substr(0, part + keep) + digits;
    }
    return String((stem + extension).c_str());
}

bool IsGhostExportName(const char* path) {
    // Not byte by byte: in code page 932 "g" may end a character (ト is 83 67).
    const std::string name = path ? FileNameOf(path) : std::string();
    for (const char* p = name.c_str(); *p; p = NextChar(p))
        if (std::strncmp(p, "ghost", 5) == 0) return true;
    return false;
}

void ReportExportFailure(int textId) { MessageBoxRes(textId, 0); }

void ReportExportFilesNotPlaced(int textId, const ReplaceTogether& together) {
    // A file that could not be written has had its message; one that could not take its
    // name is named with why.
    const String why = together.FailureText();
    if (why.IsEmpty()) return;
    // The export's own message, with which file and why.
    const String text = ResString(textId) + "\n\n" + why;
    Seam().MessageBox(textId, text.Text(), 0, ResString(kCaptionId).Text());
}
