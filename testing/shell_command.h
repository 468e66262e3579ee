// Runs a command of the host's shell and answers what it printed: the tests' way to an
// independent tool (ImageMagick, ffprobe, ezdxf, POV-Ray). Native builds only.
#pragma once

#include <cstdio>
#include <string>

#ifndef _WIN32
inline std::string ShellOutput(const std::string& command) {
    std::string out;
    if (std::FILE* p = popen(command.c_str(), "r")) {
        char buffer[512];
        while (std::fgets(buffer, sizeof buffer, p)) out += buffer;
        pclose(p);
    }
    return out;
}
#endif
