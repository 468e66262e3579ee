// Directory listing, file copy and the magic-word test of text documents.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "foundation/util/text_string.h"

// Lists the entries of one directory, "." and ".." included, in name order.
class FileFinder {
public:
    FileFinder() = default;
    // Starts a listing of directory (closing one still open). 0: an entry was found and is
    // current; 1: no such directory or nothing in it (no listing is then open).
    int First(const String& directory);
    // 0: the next entry is current; 1: there are no more.
    int Next();
    int IsDirectory() const;
    String Name() const;
    void Close();

private:
    struct Entry {
        std::string name;
        bool directory;
    };
    std::vector<Entry> entries_;
    std::size_t current_ = 0;
    bool open_ = false;
};

// Results of CopyFileBlocks.
enum CopyResult { kCopyDone = 0, kCopyNoSource = 1, kCopyNoMemory = 2, kCopyNoTarget = 3, kCopyFailed = 4 };

// Copies source over target, the copy written beside the target and put in its place only
// when complete: a read or write error gives kCopyFailed and leaves the target as it was
// (or missing). The target ends up writable.
// `error` (when given) gets the system's code of the step that failed (SystemErrorText says
// it), 0 when none is known (memory refused, a name refused with a message of its own).
int CopyFileBlocks(const String& source, const String& target, int* error = nullptr);
// Copies unless the target exists already (then nothing happens and the result is 1),
// with the busy cursor and "Copying: [name]..." on the status line; 1 on success. `error` as
// for CopyFileBlocks.
int CopyFileWithStatus(const String& source, const String& target, int* error = nullptr);
// 1 when the first blank-separated word of the file's first line is word (case matters).
int FileHasMagic(const String& path, const char* word);
