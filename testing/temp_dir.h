// A fresh, empty directory for one test, removed with everything in it afterwards.
#pragma once

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    // The directory, with a trailing separator.
    const std::string& Path() const { return path_; }
    // Path() + name.
    std::string File(const std::string& name) const { return path_ + name; }

private:
    std::string path_;
};

// The files of a folder's tree by their exact names (a name may end in a blank or a dot),
// relative to it with "/" between folders, sorted.
std::vector<std::string> FilesBelow(const std::string& folder);
// Whole contents of a file as bytes ("" when it cannot be read).
std::string ReadFileBytes(const std::string& path);
// Writes bytes to a file, replacing it; false on failure.
bool WriteFileBytes(const std::string& path, const std::string& bytes);
// Copies a file, or a folder with everything in it, into dir under the name `as` (a path
// below dir whose folders are made); "" when done, else what went wrong.
std::string CopyInto(const std::string& from, const TempDir& dir, const std::string& as);
// The text write puts in a fresh scratch stream ("" when no stream can be had).
std::string StreamText(const std::function<void(std::FILE*)>& write);
// Lines of a text, without their line feeds; a last line without one counts too.
std::vector<std::string> SplitLines(const std::string& text);
