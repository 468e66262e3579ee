// Line-by-line reading of the model's text documents: lines of at most 255 characters,
// "\n", "\r\n" or "\r" endings (ReadLineBytes), a last line without an ending kept whole.
#pragma once

#include <cstdio>
#include <string>

class TextLines {
public:
    explicit TextLines(std::FILE* file) : file_(file) {}
    // The next line without its ending; false at the end of the file or on a line too
    // long for the format (Overlong() then tells which), and on a read the system failed,
    // which refuses a file a ReadingFile holds (foundation/util/reading_file.h).
    bool Next(std::string* line);
    // The next line, one that holds a path: read whole (ReadPathLine,
    // foundation/util/stored_line.h), as long as the program writes a path's line.
    bool NextPath(std::string* line);
    bool Overlong() const { return overlong_; }
    // True once a line was looked for at the end of the file's text (a document cut short).
    bool Ended() const { return ended_; }
    std::FILE* Stream() const { return file_; }

private:
    std::FILE* file_;
    bool overlong_ = false;
    bool ended_ = false;
};

// Writes a printf-formatted line ended by "\n"; false once the stream has failed.
bool WriteLine(std::FILE* file, const char* format, ...);
