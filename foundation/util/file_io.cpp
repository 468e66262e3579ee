#include "foundation/util/file_io.h"

String HostPath(const String& path) { return path; }
int FileOpen(const String&, int) { return -1; }
int FileClose(int) { return -1; }
int FileRead(int, void*, unsigned) { return -1; }
int FileWrite(int, const void*, unsigned) { return -1; }
long FileSeek(int, long, int) { return -1; }
std::FILE* FileOpenStream(const String&, const char*) { return nullptr; }
int FileDelete(const String&) { return 0; }
int FileExists(const String&) { return 0; }
int DirectoryExists(const String&) { return 0; }
int CreateDirectoryPath(const String&) { return 0; }
char* ReadLine(char*, int, std::FILE*) { return nullptr; }
void WriteNewline(std::FILE* stream) { std::fputs("\n", stream); }
void FillBytes(void*, unsigned char, std::size_t) {}
void CopyBytes(const void*, void*, std::size_t) {}
void BigEndian16(void*) {}
void BigEndian32(void*) {}
void LittleEndian16(void*) {}
void LittleEndian32(void*) {}
