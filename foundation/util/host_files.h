// The file layer's questions to the system, each asked with a file's name exactly as the
// opens take it: on Windows the code page's own calls (the "A" functions, which convert a
// name as fopen does), so a name in Japanese or Œuvre is the same file to every question
// as to the open. (The C++ library's std::filesystem turns a narrow name into a wide one
// its own way on this toolchain, and hands names back as UTF-8: it is not used on names.)
// Names given here are resolved already (no logical drive). A name no call of the system
// would take as given (half a character at its end, a path past the system's limit: see
// CheckFileName) is nothing to every question here and nothing is done with it.
#pragma once

#include <string>
#include <vector>

#include "foundation/util/text_string.h"

// The path as the host's file functions want it ("\" becomes "/" on non-Windows hosts).
String HostPath(const String& path);

enum class HostEntry { kNothing, kFile, kFolder };
// What stands at the name (kNothing also when it cannot be looked at).
HostEntry HostEntryAt(const String& name);
// The same, and whether the system answered: *answered is false when the look itself failed
// (a drive taken away, a share gone, a folder that may not be looked into), not only when
// nothing stands there. A name no call reaches is answered: nothing is there.
HostEntry HostEntryAt(const String& name, bool* answered);
// Removes a file (never a folder); true when it went.
bool HostRemoveFile(const String& name);
// Makes one folder; true when it was made.
bool HostMakeFolder(const String& name);
// Takes away the read-only mark (and on Windows the hidden and system ones) of a file.
void HostMakeWritable(const String& name);
// Marks a file read-only; true when it is.
bool HostMakeReadOnly(const String& name);
// True when the file is marked read-only.
bool HostIsReadOnly(const String& name);
// True when both names reach one file (the same file on the same disk).
bool HostSameFile(const String& a, const String& b);
// A text that is the same for two names exactly when they reach one file on one disk (its
// disk and its number there: links, a short name), and how many links the file has (names in
// folders: two names of one link are one entry, as a long name and its short name are); false
// when nothing is at the name.
bool HostFileIdentity(const String& name, std::string* identity, int* links = nullptr);
#ifdef _WIN32
// The same of a file already open (a HANDLE), whatever name opened it; false when the system
// tells nothing of it or its disk numbers no files (some network shares give every file 0),
// which tells nothing of which entries are one file.
bool OpenFileIdentity(void* handle, std::string* identity, int* links = nullptr);
#endif

struct HostListed {
    std::string name;  // in the code page, as the opens take it
    bool folder = false;
};
// The entries of a folder whose names match `pattern` ("*", or "arm.~*": a "*" at the end
// only), "." and ".." left out, in the order the system gives them. A name the code page
// cannot hold (a file another program named in a script this system does not write), or
// whose path would pass the system's limit, no open could reach: it is left out and counted
// in *unnamed. False when the folder cannot be listed.
bool HostListFolder(const String& folder, const char* pattern, std::vector<HostListed>* entries,
                    int* unnamed = nullptr);

// The current folder in the code page; the empty String when the code page cannot name
// it.
String HostCurrentFolder();
