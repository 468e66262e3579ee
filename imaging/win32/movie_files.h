// The files a movie the program wrote is in: each marked as its movie's file of its place, the
// first listing the others (avi_file.h), read and written through one handle of the file, so
// what is read is what the file is. They ask for no memory but where said: a movie's end writes
// its list and removes the older movie's files after its frames are written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/util/file_io.h"
#include "foundation/windows/win32.h"
#include "imaging/avi_file.h"

// The files a movie is in, in order, to be played in turn: where `fileName` is the first file
// of the movie last written (MovieLeft) as that movie left it, every file of it that was kept
// under a name ("walk.avi", "walk-2.avi", ...) and is still the file the movie left there (its
// disk's and its own number, length and write time), `fileName` first; else `fileName` alone.
std::vector<std::string> MovieFilesOf(const std::string& fileName);
// The same, with the files it lists that are still marked as the movie's file of their place but
// no longer of the length the movie left them (cut short by another program) in `changed`: they
// are not the movie's as it was written, and are not played.
std::vector<std::string> MovieFilesOf(const std::string& fileName, std::vector<std::string>* changed);

// --- For the movie writer ---------------------------------------------------------------------

// A handle closed with its scope.
struct HandleScope {
    HANDLE handle;
    explicit HandleScope(HANDLE h) : handle(h) {}
    ~HandleScope() {
        if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
    }
    HandleScope(const HandleScope&) = delete;
    HandleScope& operator=(const HandleScope&) = delete;
};

// The marks the open file's start holds; false when the system refused the read.
bool MarksThrough(HANDLE file, MovieMarks* marks);
// Looks at the movie file at the resolved name: which file it is and its marks. False when
// nothing is there or the system refused the look.
bool LookAtMarks(const char* resolved, FileSeen* seen, MovieMarks* marks);
// The same, and the files the movie's first file lists (none where it is no first file, lists
// none, or the list is not whole), only where the list was written into the file at the name it
// stands at: the names it lists are then those the movie's name gave its next files. A copy
// under another name ("walk - Copy.avi", "final.avi") carries the list of the file it was
// copied from, which names that file's next files: it lists none. Asks for memory for the
// names.
bool LookAtMovieFiles(const char* resolved, FileSeen* seen, MovieMarks* marks, std::vector<MovieFileNamed>* files);
// Whether the file a movie's first file lists stands at the resolved name as the movie left
// it: marked as that movie's file of its place, of the length it had. One changed since (cut
// short, written over, another file put there) is no longer the movie's; `*changed` says where
// it is still marked so at another length.
bool ListedFileStands(const char* resolved, std::uint64_t movie, const MovieFileNamed& listed, FileSeen* seen,
                      bool* changed = nullptr);
// Writes the list of the movie's files after its first (`files`) into its first file, kept at
// the resolved name, in the padding its mark says (the first file of `movie`), and flushes it to
// the disk. False when the list does not fit, the system refused, or the file is not that
// movie's first file.
bool WriteMovieFileList(const char* resolved, std::uint64_t movie, const MovieFileListed* files, std::size_t count);
