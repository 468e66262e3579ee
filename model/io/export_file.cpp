#include "model/io/export_file.h"

#include <string>

#include "foundation/util/messages.h"

String ExportFrameName(const String& name, int frame, const char* extension) {
    std::string stem = name.WithoutExtension().Text();
    if (frame != 0) {
        std::size_t part = stem.find_last_of("\\/:");
        part = part == std::string::npos ? 0 : part + 1;
        std::size_t end = stem.size();
        while (end > part && stem[end - 1] >= '0' && stem[end - 1] <= '9') --end;
        std::string digits = std::to_string(frame);
        std::size_t keep = end - part;
        if (keep + digits.size() > 8) keep = digits.size() >= 8 ? 0 : 8 - digits.size();
        stem = stem.substr(0, part + keep) + digits;
    }
    return String((stem + extension).c_str());
}

void ReportExportFailure(int textId) { MessageBoxRes(textId, 0); }
