// A channel set's record block as the documents keep it, as text: what the Channel window
// tests compare.
#pragma once

#include <cstdio>
#include <string>

#include "model/channel/channel_record.h"

inline std::string RecordText(const ChannelSet* set) {
    std::FILE* f = std::tmpfile();
    if (!f) return {};
    WriteChannelSet(f, set);
    std::fflush(f);
    std::rewind(f);
    std::string text;
    char buffer[512];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) text.append(buffer, n);
    std::fclose(f);
    return text;
}
