#include "foundation/util/file_utils.h"

int FileFinder::First(const String&) { return 1; }
int FileFinder::Next() { return 1; }
int FileFinder::IsDirectory() const { return 0; }
String FileFinder::Name() const { return String(); }
void FileFinder::Close() {}
int CopyFileBlocks(const String&, const String&) { return kCopyNoSource; }
int CopyFileWithStatus(const String&, const String&) { return 0; }
int FileHasMagic(const String&, const char*) { return 0; }
