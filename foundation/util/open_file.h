// A file already open, for a writer that mends or marks a file in place (a movie the disk took
// short, the list of a movie's files): its writes flushed to the disk as a save flushes its
// file, and which file it is, asked through the very handle that reads and writes it.
#pragma once

#include <cstdio>

#include "foundation/util/file_io.h"

// The stream's writes handed to the system and flushed to the disk: false when a write failed
// (the stream's error mark, also one an earlier buffered write set) or the system refused the
// flush (a disk that fills as the system writes out what it held fails there).
bool FlushFileStreamToDisk(std::FILE* stream);

#ifdef _WIN32
// Which file the open handle (a Windows HANDLE) is, as SeeFile says it of a name: its disk's
// and its own number, length and write time. False when the system refused the look.
bool SeeOpenFile(void* handle, FileSeen* seen);
#endif
