#include "foundation/util/stored_path.h"

int ResolveFilePath(const String& path, String* out) {
    *out = path;
    return 0;
}
int ResolveLogicalDriveParts(const String&, String*, String*) { return 0; }
void SetBaseDirectory(const String&) {}
String GetBaseDirectory() { return String(); }
String GetResolvedBaseDirectory() { return String(); }
int MakeStoredPath(const String&, String* out) {
    *out = "";
    return 0;
}
int ResolveStoredPath(int, String*) { return 0; }
int ResolveStoredPathParts(int, String*, String*, String*) { return 0; }
int CountPathParts(const char*) { return 0; }
int CountCommonPathParts(const char*, const char*) { return 0; }
const char* PathAfterParts(const char*, int) { return nullptr; }
const char* FindTextNoCase(const char*, const char*) { return nullptr; }
