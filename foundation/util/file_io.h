// File primitives: every path the program opens may be a stored path with a logical
// drive ("Temp:frame.tga"), so each primitive resolves it first (which may ask the user to
// locate a missing file). Also the line reader and writer of every text document, the
// byte-order helpers of the binary picture formats, and the creation of missing
// directories before a save.
#pragma once

#include <cstdio>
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
// 1 when the file was removed; 0 for an empty path or a failure.
int FileDelete(const String& path);
// Puts a finished file in place of path (the old one removed first: Windows will not
// rename onto an existing file). 1 when done; on failure the finished file is removed.
int ReplaceFileWith(const String& finished, const String& path);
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

void FillBytes(void* destination, unsigned char value, std::size_t count);
// Copies count bytes; the source comes first, the regions do not overlap.
void CopyBytes(const void* source, void* destination, std::size_t count);

// Big-endian file field <-> host order, in place (2 or 4 bytes).
void BigEndian16(void* field);
void BigEndian32(void* field);
// Little-endian file field <-> host order, in place (nothing on little-endian hosts).
void LittleEndian16(void* field);
void LittleEndian32(void* field);
