// Stored paths: how documents refer to other files. A path written into a document is
// relative to the document's own folder (the base directory, "..\" for each level
// above), or begins with a logical drive ("Scenes:robot\arm.seg"), or is a bare name.
// Reading turns it back into a file path, asking the user (through the seam) for an
// unknown logical drive or a file that moved.
#pragma once

#include <utility>

#include "foundation/util/text_string.h"

// Maps a leading logical drive to its directory. 0: nothing to map or could not map (out is
// the path as given); 1: mapped through a known drive, or the user located the file; 2: the
// user named the unknown drive's directory and the path was mapped through it.
int ResolveFilePath(const String& path, String* out);
// True when the path begins with a logical drive that no project names (yet).
bool IsOnUnknownLogicalDrive(const String& path);
// The path's logical drive name and directory (asking for an unknown drive's directory);
// 1 when known, else 0.
int ResolveLogicalDriveParts(const String& path, String* name, String* directory);

// What a path a document holds names, resolved as its reader resolves it but asking the user
// nothing: through a project the list knows, as it stands where it begins at a drive or a
// separator, else in `folder` (as it stands when that is empty). The empty String where it
// names nothing so: a project the list does not know.
String PathNamedWithoutAsking(const String& path, const String& folder);

// Sets the folder that stored paths are relative to (the document's own folder) and
// resolves it; the empty String clears it.
void SetBaseDirectory(const String& directory);
// The base directory as set (the empty String when none).
String GetBaseDirectory();
String GetResolvedBaseDirectory();

// The base directory as one value: the folder as set, its resolved form and its count of
// parts. Taking it out and putting it back moves texts and asks the pools for nothing, so
// the folder survives a read that ran out of memory.
struct BaseDirectoryState {
    String directory;
    String resolved;
    int parts = 0;
};
// Takes the base directory out (none is set afterwards).
BaseDirectoryState TakeBaseDirectory();
// Puts a base directory back in place of the one set now.
void PutBaseDirectory(BaseDirectoryState&& state);

// Stored paths of a document are relative to its own folder: a scope that sets the base
// directory for one read or write and puts the one before back at its end, whatever
// happened meanwhile.
class BaseDirectoryScope {
public:
    explicit BaseDirectoryScope(const String& directory) : saved_(TakeBaseDirectory()) { SetBaseDirectory(directory); }
    ~BaseDirectoryScope() { PutBaseDirectory(std::move(saved_)); }
    BaseDirectoryScope(const BaseDirectoryScope&) = delete;
    BaseDirectoryScope& operator=(const BaseDirectoryScope&) = delete;

private:
    BaseDirectoryState saved_;
};

// The stored form of path. 1, or 0 when no base directory is set (out is then an empty text)
// or memory ran out.
int MakeStoredPath(const String& path, String* out);

// Path styles of documents: the fourth number of a header line. This program writes 1.
enum StoredPathStyle { kPathStyleAbsolute = 0, kPathStyleNative = 1, kPathStyleColons = 2, kPathStyleSlashes = 3 };

// Turns a stored path back into a file path, in place. 1 resolved (or nothing to do),
// 0 unresolved, or memory ran out (the path is then left as it was).
int ResolveStoredPath(int style, String* path);
// The same, also giving the logical drive's name and directory ("BOGUS" when there is none).
int ResolveStoredPathParts(int style, String* path, String* driveName, String* driveDirectory);

// Path parts are the texts between ":", "\" and "/" (empty parts skipped); compared
// ignoring case.
int CountPathParts(const char* path);
int CountCommonPathParts(const char* a, const char* b);
// The path from the start of its part n + 1; null when it has no such part.
const char* PathAfterParts(const char* path, int n);
// First occurrence of part in text ignoring case, or null.
const char* FindTextNoCase(const char* text, const char* part);
