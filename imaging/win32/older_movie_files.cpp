/*
 * Tracks the later files of a movie already standing at a name, so that they can be replaced or
 * deleted. FindOlderParts builds the list; OlderPartAt and RemoveOlderFile then compare a fresh
 * FileSeen with the stored one, so a file changed since no longer matches. Neither sets `gone`,
 * which is left to the caller.
 */
#include "imaging/win32/older_movie_files.h"

#include <utility>

#include "foundation/util/code_page.h"
#include "foundation/util/open_file.h"
#include "imaging/avi_file.h"
#include "imaging/win32/movie_files.h"

void FindOlderParts(const char* target, const FileSeen& older, std::uint64_t* movie, std::vector<OlderPart>* parts) {
    FileSeen seen;
    MovieMarks marks;
    std::vector<MovieFileNamed> files;
    // A first file swapped since `older` was taken fails here, leaving both outputs untouched.
    if (!older.there || !LookAtMovieFiles(target, &seen, &marks, &files) || !(seen == older) || !marks.marked ||
        marks.mark.part != 1)
        return;
    *movie = marks.mark.movie;
    const char* last = LastSeparator(target, true);
    const std::string folder(target, last ? static_cast<std::size_t>(last + 1 - target) : 0);
    parts->reserve(files.size());
    for (const MovieFileNamed& file : files) {
        OlderPart part;
        part.part = file.part;
        part.name = folder + file.name;
        // Files that fail are dropped, so an entry's index need not follow its part number.
        if (ListedFileStands(part.name.c_str(), marks.mark.movie, file, &part.seen)) parts->push_back(std::move(part));
    }
}

OlderPart* OlderPartAt(std::vector<OlderPart>& parts, const char* name) {
    if (parts.empty()) return nullptr;
    FileSeen now;
    if (!SeeFile(name, &now) || !now.there) return nullptr;
    // Matching by identity, not by spelling, finds the file under another form of its name.
    for (OlderPart& part : parts)
        if (!part.gone && part.seen == now) return &part;
    return nullptr;
}

bool RemoveOlderFile(const OlderPart& older, std::uint64_t movie, int* error) {
    *error = 0;
    // Without write or delete sharing, nobody can alter or rename the file between check and
    // removal.
    const HandleScope file(CreateFileA(older.name.c_str(), DELETE | GENERIC_READ, FILE_SHARE_READ, nullptr,
                                       OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (file.handle == INVALID_HANDLE_VALUE) {
        const DWORD code = GetLastError();
        if (code != ERROR_FILE_NOT_FOUND && code != ERROR_PATH_NOT_FOUND) *error = static_cast<int>(code);
        return false;
    }
    FileSeen seen;
    MovieMarks marks;
    if (!SeeOpenFile(file.handle, &seen) || !(seen == older.seen) || !MarksThrough(file.handle, &marks) ||
        !marks.marked || !(marks.mark == MoviePartMark{movie, older.part}))
        return false;
    FILE_DISPOSITION_INFO gone = {TRUE};  // (its one member's name is a macro of the system's headers)
    // This only marks the file; it disappears when its last handle closes.
    if (!SetFileInformationByHandle(file.handle, FileDispositionInfo, &gone, sizeof gone)) {
        *error = static_cast<int>(GetLastError());
        return false;
    }
    return true;
}
