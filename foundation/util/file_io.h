// File primitives: every path the program opens may be a stored path with a logical
// drive ("Temp:frame.tga"), so each primitive resolves it first (which may ask the user to
// locate a missing file). Also the line reader and writer of every text document, the
// byte-order helpers of the binary picture formats, and the creation of missing
// directories before a save.
#pragma once

#include <cstdio>
#include <initializer_list>
#include <string>
#include <fcntl.h>

#include "foundation/util/text_string.h"

#ifndef O_BINARY
#define O_BINARY 0
#endif

// Longest line of a text document, with its NUL.
constexpr int kLineSize = 256;

// The path as the host's file functions want it ("\" becomes "/" on non-Windows hosts).
String HostPath(const String& path);

// Resolves path, then opens it with the open flags (O_RDONLY | O_BINARY, ...); a created
// file gets read and write permission. Returns the handle, -1 on failure.
int FileOpen(const String& path, int flags);
int FileClose(int handle);
// Bytes read / written, -1 on error.
int FileRead(int handle, void* buffer, unsigned count);
int FileWrite(int handle, const void* buffer, unsigned count);
long FileSeek(int handle, long offset, int origin);

// Resolves path, then fopen(resolved, mode); null on failure. The one opener of all text
// documents (open them in binary mode: "rb", "wb").
std::FILE* FileOpenStream(const String& path, const char* mode);
// 1 when the file was removed; 0 for an empty path, a directory (never removed here) or a
// failure.
int FileDelete(const String& path);
// The name a file is written under beside its target until it is complete: path + ".new".
String UnfinishedFileName(const String& path);
// Puts a finished file in place of path. The older file stays whole until the new one has
// its name (Windows will not rename onto an existing file, so there the older one steps
// aside first and comes back when the move fails). A directory at path is never touched.
// 1 when done; on failure the finished file is removed.
int ReplaceFileWith(const String& finished, const String& path);

// A file written beside its target (UnfinishedFileName) and moved over the target only
// after every write and the close succeeded, so a failed save leaves the older file
// byte-identical and nothing half-written behind. Every writer of a document, picture or
// export saves through one of these.
class ReplacingFile {
public:
    ReplacingFile() = default;
    ~ReplacingFile() { Discard(); }
    ReplacingFile(ReplacingFile&& other) noexcept;
    ReplacingFile& operator=(ReplacingFile&& other) noexcept;
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;

    // Resolves target and opens the unfinished file beside it with mode ("wb"; "w+b" for a
    // writer that reads back what it wrote). False when a directory stands at the target's
    // name or the file cannot be made: nothing is then open and nothing on disk changed.
    // The target's folder must exist (CreateDirectoryPath).
    bool Open(const String& target, const char* mode = "wb");
    bool IsOpen() const { return stream_ != nullptr; }
    std::FILE* Stream() const { return stream_; }
    // The resolved target.
    const String& Target() const { return target_; }
    // Marks the output bad (a refused write of the caller's own); Commit then fails.
    void Fail() { failed_ = true; }
    // Flushes and closes the file and moves it over the target. False (the unfinished file
    // removed, the target as it was) when a write, the close or the move failed.
    bool Commit();
    // Closes and removes the unfinished file; the target stays as it was.
    void Discard();

private:
    std::FILE* stream_ = nullptr;
    String target_;
    String unfinished_;
    bool failed_ = false;
};
// 1 when the (resolved) path exists.
int FileExists(const String& path);
// 1 when the (resolved) path is a directory. The current directory is never changed.
int DirectoryExists(const String& path);
// Makes every missing directory of a file path (the file name itself is never made).
// 1 when they exist or were made; 0 after the "Create Directory Error [ dir ]." message.
int CreateDirectoryPath(const String& filePath);

// A fresh read-write binary stream ("w+b") on a file of this process's own, removed when
// the stream is closed: for text a writer puts in a stream and a caller wants back. Null on
// failure. (std::tmpfile is no use on Windows: it makes its file in the drive's root, which
// a normal user may not write, and Wine hands one name to two processes at once.)
std::FILE* OpenScratchFile();

// Reads one line of at most size - 1 characters into buffer and strips its line end ("\n"
// or "\r\n"). The rest of a longer line is skipped, so it never turns into a record of its
// own. Null at the end of the file or on error (the buffer is then not to be used).
char* ReadLine(char* buffer, int size, std::FILE* stream);
// Writes "\n".
void WriteNewline(std::FILE* stream);

// A number as the fewest digits (six at least, as "%g" writes) whose text a reader's "%f"
// turns back into the value: a save never rounds a position, a key or a setting, and a
// number six digits hold is written as it always was.
std::string FloatText(float value);
// The same for a number the file holds in other units: `shown` is written, `fromText` is
// what the reader makes of it, `kept` what must come back. Such a number cannot always come
// back to the last bit, so one step of a float either way is taken as the same (a bounce
// of 0.3 is still written "30" percent).
std::string FloatText(float shown, float kept, float (*fromText)(float));
// The numbers' FloatText, a blank between them.
std::string FloatTexts(std::initializer_list<float> values);

void FillBytes(void* destination, unsigned char value, std::size_t count);
// Copies count bytes; the source comes first, the regions do not overlap.
void CopyBytes(const void* source, void* destination, std::size_t count);

// Big-endian file field <-> host order, in place (2 or 4 bytes).
void BigEndian16(void* field);
void BigEndian32(void* field);
// Little-endian file field <-> host order, in place (nothing on little-endian hosts).
void LittleEndian16(void* field);
void LittleEndian32(void* field);
