#include "imaging/win32/movie_files.h"

#include <algorithm>
#include <mutex>

#include "foundation/util/code_page.h"
#include "foundation/util/open_file.h"

namespace {

// The start of a file and a list, read into room of their own (the writer's end and the
// looks of Play run on the program's thread).
constexpr std::size_t kMarkRoom = 16 * 1024;
unsigned char g_head[kMarkRoom];
unsigned char g_list[kMarkRoom];
// Each room is used by one thread at a time: the movie windows' and the preview's readers look
// at a movie's files on threads of their own. (A lock asks for no memory.)
std::mutex g_headLock, g_listLock;

// `count` bytes (at most) at `at` into `bytes`; the bytes read, or false when the system refused.
bool ReadThrough(HANDLE file, std::uint64_t at, unsigned char* bytes, std::size_t count, std::size_t* got) {
    LARGE_INTEGER place;
    place.QuadPart = static_cast<LONGLONG>(at);
    DWORD read = 0;
    if (!SetFilePointerEx(file, place, nullptr, FILE_BEGIN) ||
        !ReadFile(file, bytes, static_cast<DWORD>(count), &read, nullptr))
        return false;
    *got = read;
    return true;
}

HANDLE OpenToLook(const char* resolved) {
    return CreateFileA(resolved, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                       OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

}  // namespace

bool MarksThrough(HANDLE file, MovieMarks* marks) {
    std::size_t got = 0;
    const std::lock_guard<std::mutex> lock(g_headLock);
    if (!ReadThrough(file, 0, g_head, sizeof g_head, &got)) return false;
    ReadMovieMarks(g_head, got, marks);
    return true;
}

bool LookAtMarks(const char* resolved, FileSeen* seen, MovieMarks* marks) {
    const HandleScope file(OpenToLook(resolved));
    return file.handle != INVALID_HANDLE_VALUE && SeeOpenFile(file.handle, seen) && MarksThrough(file.handle, marks);
}

bool LookAtMovieFiles(const char* resolved, FileSeen* seen, MovieMarks* marks, std::vector<MovieFileNamed>* files) {
    files->clear();
    const HandleScope file(OpenToLook(resolved));
    if (file.handle == INVALID_HANDLE_VALUE || !SeeOpenFile(file.handle, seen) || !MarksThrough(file.handle, marks))
        return false;
    std::size_t got = 0;
    std::string firstName;
    const std::lock_guard<std::mutex> lock(g_listLock);
    if (marks->marked && marks->mark.part == 1 && marks->listAt &&
        ReadThrough(file.handle, marks->listAt, g_list, std::min<std::size_t>(marks->listRoom, sizeof g_list), &got) &&
        ReadMovieFileList(g_list, got, marks->mark.movie, GetACP(), files, &firstName)) {
        const char* last = LastSeparator(resolved, true);
        const char* name = last ? last + 1 : resolved;
        if (!SameFileName(firstName.c_str(), name)) files->clear();
    }
    return true;
}

bool ListedFileStands(const char* resolved, std::uint64_t movie, const MovieFileNamed& listed, FileSeen* seen,
                      bool* changed) {
    MovieMarks marks;
    const bool itsFile =
        LookAtMarks(resolved, seen, &marks) && marks.marked && marks.mark == MoviePartMark{movie, listed.part};
    // Still marked as the movie's file of its place, at another length: cut short (or written
    // on) by another program, not put there by one.
    if (changed) *changed = itsFile && seen->bytes != listed.bytes;
    return itsFile && seen->bytes == listed.bytes;
}

bool WriteMovieFileList(const char* resolved, std::uint64_t movie, const MovieFileListed* files, std::size_t count) {
    const char* last = LastSeparator(resolved, true);
    const std::lock_guard<std::mutex> listLock(g_listLock);
    const std::size_t bytes =
        MakeMovieFileList(g_list, sizeof g_list, movie, GetACP(), last ? last + 1 : resolved, files, count);
    if (!bytes) return false;
    const HandleScope file(CreateFileA(resolved, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                       FILE_ATTRIBUTE_NORMAL, nullptr));
    MovieMarks marks;
    if (file.handle == INVALID_HANDLE_VALUE || !MarksThrough(file.handle, &marks) || !marks.marked ||
        !(marks.mark == MoviePartMark{movie, 1}) || !marks.listAt || marks.listRoom < bytes)
        return false;
    LARGE_INTEGER place;
    place.QuadPart = static_cast<LONGLONG>(marks.listAt);
    DWORD written = 0;
    return SetFilePointerEx(file.handle, place, nullptr, FILE_BEGIN) &&
           WriteFile(file.handle, g_list, static_cast<DWORD>(bytes), &written, nullptr) && written == bytes &&
           FlushFileBuffers(file.handle);
}

std::vector<std::string> MovieFilesOf(const std::string& fileName, std::vector<std::string>* changed) {
    // The files the first file lists, each one that is still there and marked as that movie's
    // file of its place: one removed or replaced since is no longer the movie's, and is not
    // played as a part of it.
    const String resolved = ResolvedFileName(String(fileName.c_str()));
    FileSeen seen;
    MovieMarks marks;
    std::vector<MovieFileNamed> listed;
    if (resolved.IsEmpty() || !LookAtMovieFiles(resolved.Text(), &seen, &marks, &listed) || listed.empty())
        return {fileName};
    const char* last = LastSeparator(fileName.c_str(), true);
    const std::string folder(fileName.c_str(), last ? static_cast<std::size_t>(last + 1 - fileName.c_str()) : 0);
    std::vector<std::string> files{fileName};
    for (const MovieFileNamed& file : listed) {
        const std::string name = folder + file.name;
        const String its = ResolvedFileName(String(name.c_str()));
        bool itsChanged = false;
        if (its.IsEmpty()) continue;
        if (ListedFileStands(its.Text(), marks.mark.movie, file, &seen, &itsChanged))
            files.push_back(name);
        else if (itsChanged && changed)
            changed->push_back(name);
    }
    return files;
}

std::vector<std::string> MovieFilesOf(const std::string& fileName) {
    return MovieFilesOf(fileName, nullptr);
}
