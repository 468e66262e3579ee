#include "foundation/util/file_io.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <system_error>

#ifdef _WIN32
#include <io.h>
#include <process.h>
#else
#include <unistd.h>
#endif

#include "foundation/util/code_page.h"
#include "foundation/util/file_name_checks.h"
#include "foundation/util/messages.h"
#include "foundation/util/reading_file.h"
#include "foundation/util/stored_path.h"
#include "foundation/util/windows_system.h"
#include "foundation/util/write_approval.h"

namespace fs = std::filesystem;

namespace {

String Resolved(const String& path) { return ResolvedFileName(path); }

// Opening modes and flags that write.
bool WritesMode(const char* mode) { return mode && std::strpbrk(mode, "wa+"); }
bool WritesFlags(int flags) { return (flags & (O_WRONLY | O_RDWR | O_CREAT | O_TRUNC | O_APPEND)) != 0; }

bool HostIsLittleEndian() {
    const std::uint16_t one = 1;
    unsigned char first;
    std::memcpy(&first, &one, 1);
    return first == 1;
}

void Reverse(unsigned char* bytes, int n) {
    for (int i = 0, j = n - 1; i < j; ++i, --j) {
        unsigned char t = bytes[i];
        bytes[i] = bytes[j];
        bytes[j] = t;
    }
}

bool IsDirectoryOnHost(const String& resolved) { return HostEntryAt(resolved) == HostEntry::kFolder; }

// A folder of a file's path, named as the file's own open reaches it: with a separator
// after it. Windows drops the trailing blanks and dots of a path's last name, so "doc "
// alone would be taken as "doc"; before a separator the blank stays ("doc \x.tga" is a
// file of the folder "doc "). (The C++ library's directory test drops such a separator on
// Windows, so the system is asked there.)
String FolderForFile(const String& directory) {
    return EndsWithSeparator(directory.Text()) ? directory : directory + "\\";
}

bool FolderOfFileExists(const String& directory) {
    return directory.Length() > 0 && HostEntryAt(FolderForFile(directory)) == HostEntry::kFolder;
}

bool MakeFolderOfFile(const String& directory) {
    const String folder = FolderForFile(directory);
    // A folder a save makes goes again if the save fails (save_scope.h).
    FolderOfSave record(folder);
    if (!record.Ready()) return false;
    if (HostMakeFolder(folder)) record.Made();
    return FolderOfFileExists(directory);
}

}  // namespace

String ResolvedFileName(const String& path) {
    String resolved;
    ResolveFilePath(path, &resolved);
    if (CheckFileName(resolved.Text()) != kFileNameSound) return String();
    return resolved;
}

String ResolvedToActOn(const String& path) {
    String resolved;
    ResolveFilePath(path, &resolved);
    const FileNameFault fault = CheckFileName(resolved.Text());
    if (fault == kFileNameSound) return resolved;
    if (fault == kFileNameHalfChar || fault == kFileNameTooLong) ShowFileNameRefusal(fault, resolved);
    return String();
}

int FileOpen(const String& path, int flags) {
    // (A write's approval says why a name is refused; a read's resolution does.)
    if (WritesFlags(flags) && !ApproveWrite(path)) return -1;
    String host = HostPath(WritesFlags(flags) ? Resolved(path) : ResolvedToActOn(path));
    if (host.Length() == 0) return -1;
#ifdef _WIN32
    return ::_open(host.Text(), flags, _S_IREAD | _S_IWRITE);
#else
    return ::open(host.Text(), flags, 0666);
#endif
}

int FileClose(int handle) {
#ifdef _WIN32
    return ::_close(handle);
#else
    return ::close(handle);
#endif
}

int FileRead(int handle, void* buffer, unsigned count) {
#ifdef _WIN32
    return ::_read(handle, buffer, count);
#else
    return static_cast<int>(::read(handle, buffer, count));
#endif
}

int FileWrite(int handle, const void* buffer, unsigned count) {
#ifdef _WIN32
    return ::_write(handle, buffer, count);
#else
    return static_cast<int>(::write(handle, buffer, count));
#endif
}

long FileSeek(int handle, long offset, int origin) {
#ifdef _WIN32
    return ::_lseek(handle, offset, origin);
#else
    return static_cast<long>(::lseek(handle, offset, origin));
#endif
}

int FileStreamSeek(std::FILE* stream, std::int64_t offset, int origin) {
#ifdef _WIN32
    return ::_fseeki64(stream, offset, origin);
#else
    return ::fseeko(stream, static_cast<off_t>(offset), origin);
#endif
}

std::int64_t FileStreamTell(std::FILE* stream) {
#ifdef _WIN32
    return ::_ftelli64(stream);
#else
    return static_cast<std::int64_t>(::ftello(stream));
#endif
}

std::FILE* FileOpenStream(const String& path, const char* mode) {
    int openError;
    return FileOpenStream(path, mode, &openError);
}

std::FILE* FileOpenStream(const String& path, const char* mode, int* openError) {
    *openError = 0;
    if (WritesMode(mode) && !ApproveWrite(path)) return nullptr;
    String host = HostPath(WritesMode(mode) ? Resolved(path) : ResolvedToActOn(path));
    if (host.Length() == 0) return nullptr;
    errno = 0;
    std::FILE* stream = std::fopen(host.Text(), mode);
    if (!stream) *openError = errno != 0 ? errno : EIO;
    return stream;
}

int FileDelete(const String& path) {
    if (path.Length() == 0) return 0;
    // A name no call reaches holds nothing the program could have written there: nothing to
    // remove, and nothing to say (a clean-up of files a refused save never made stays quiet).
    const String resolved = Resolved(path);
    // remove() takes an empty directory on POSIX hosts: only files go here.
    if (resolved.Length() == 0 || IsDirectoryOnHost(resolved)) return 0;
    // Nothing there, nothing to ask about; a file outside the save's folders goes only once
    // the user agreed, as a write there would.
    if (HostEntryAt(resolved) == HostEntry::kNothing || !ApproveDelete(path)) return 0;
    return HostRemoveFile(resolved) ? 1 : 0;
}

int FileExists(const String& path) { return HostEntryAt(Resolved(path)) != HostEntry::kNothing ? 1 : 0; }

int DirectoryExists(const String& path) { return IsDirectoryOnHost(Resolved(path)) ? 1 : 0; }

int CreateDirectoryPath(const String& filePath) {
    if (!ApproveWrite(filePath)) return 0;
    String resolved = Resolved(filePath);
    if (FolderOfFileExists(resolved.Directory())) return 1;
    // Every text up to a separator names a directory (C:\a, then C:\a\b); the file name
    // after the last separator is never made. Drive prefixes ("C:") and roots are skipped.
    // (A character of two bytes whose second byte is "\\" is no separator: ソ is 83 5C.)
    const char* text = resolved.Text();
    char before = 0;
    for (const char* p = text; *p; before = *p, p = NextChar(p)) {
        if (p == text || !IsPathSeparator(*p) || IsPathSeparator(before) || before == ':') continue;
        const std::size_t i = static_cast<std::size_t>(p - text);
        String directory = resolved.Left(i);
        if (FolderOfFileExists(directory)) continue;
        if (!MakeFolderOfFile(directory)) {
            ShowMessage(ResString(29) + " [ " + directory + " ].", 0);
            return 0;
        }
    }
    return 1;
}

std::FILE* OpenScratchFile() {
#ifdef _WIN32
    std::error_code ec;
    const fs::path directory = fs::temp_directory_path(ec);
    if (ec) return nullptr;
    // The process id keeps other programs off the name; the exclusive create keeps off a
    // file left behind by a process that had the same id before.
    static std::atomic<unsigned> counter{0};
    const std::wstring stem = L"kx3d-" + std::to_wstring(_getpid()) + L"-" +
                              std::to_wstring(std::chrono::steady_clock::now().time_since_epoch().count() & 0xffffff) +
                              L"-";
    for (int attempt = 0; attempt < 64; ++attempt) {
        const fs::path path = directory / (stem + std::to_wstring(counter++) + L".tmp");
        const int handle = ::_wopen(path.c_str(), _O_CREAT | _O_EXCL | _O_RDWR | _O_BINARY | _O_TEMPORARY,
                                    _S_IREAD | _S_IWRITE);
        if (handle == -1) {
            if (errno == EEXIST) continue;
            return nullptr;
        }
        std::FILE* stream = ::_fdopen(handle, "w+b");
        if (!stream) ::_close(handle);
        return stream;
    }
    return nullptr;
#else
    // The C library's own opens an unnamed file of this process's own.
    return std::tmpfile();
#endif
}

namespace {
// The stream belongs to one reader: its characters are taken without a lock each.
int NextByte(std::FILE* stream) {
#ifdef _WIN32
    return _getc_nolock(stream);
#else
    return getc_unlocked(stream);
#endif
}
}  // namespace

LineBytes ReadLineBytes(std::FILE* stream, char* buffer, std::size_t keep) {
    LineBytes line;
    if (!stream) return line;
    int c;
    while ((c = NextByte(stream)) != EOF) {
        if (c == kEndOfTextMark) {
            // An editor's end-of-file mark: the text ends here, and stays ended for every later
            // read (the mark is put back). The line it ends was written whole.
            std::ungetc(c, stream);
            line.ended = line.any;
            break;
        }
        line.any = true;
        if (c == '\n') {
            line.ended = true;
            break;
        }
        if (c == '\r') {
            // "\r\n" is one line end; "\r" alone ends the line too, and what follows it is the
            // next line's.
            line.ended = true;
            const int after = NextByte(stream);
            if (after != '\n' && after != EOF) std::ungetc(after, stream);
            break;
        }
        if (line.length < keep) buffer[line.length] = static_cast<char>(c);
        ++line.length;
    }
    // A read the system failed is no line, whatever part of one came (ReadFailed says it).
    if (std::ferror(stream)) {
        ReadFailed(stream);
        line.failed = true;
    }
    return line;
}

char* ReadLine(char* buffer, int size, std::FILE* stream) {
    if (!buffer || size < 2 || !stream) return nullptr;
    const std::size_t keep = static_cast<std::size_t>(size - 1);
    const LineBytes line = ReadLineBytes(stream, buffer, keep);
    if (line.failed || !line.any) return nullptr;
    std::size_t n = std::min(line.length, keep);
    buffer[n] = 0;
    // Longer than the buffer: the rest of the line was read past, not read as a record. The
    // line is cut on a whole character: the first byte of a character of two whose second
    // byte did not fit goes with the rest (a name ending in it would reach another file).
    if (line.length > keep && EndsInHalfChar(buffer)) buffer[--n] = 0;
    return buffer;
}

bool LastLineEnded(std::FILE* stream) {
    if (!stream || FileStreamSeek(stream, 0, SEEK_END) != 0 || FileStreamTell(stream) <= 0) return true;
    if (FileStreamSeek(stream, -1, SEEK_END) != 0) return true;
    const int last = std::getc(stream);
    // (A read the system failed here is left marked on the stream for the reader to meet.)
    return last == EOF || last == '\n' || last == '\r';
}

void WriteNewline(std::FILE* stream) { std::fputs("\n", stream); }

void FillBytes(void* destination, unsigned char value, std::size_t count) {
    if (count) std::memset(destination, value, count);
}

void CopyBytes(const void* source, void* destination, std::size_t count) {
    if (count) std::memcpy(destination, source, count);
}

void BigEndian16(void* field) {
    if (HostIsLittleEndian()) Reverse(static_cast<unsigned char*>(field), 2);
}

void BigEndian32(void* field) {
    if (HostIsLittleEndian()) Reverse(static_cast<unsigned char*>(field), 4);
}

void LittleEndian16(void* field) {
    if (!HostIsLittleEndian()) Reverse(static_cast<unsigned char*>(field), 2);
}

void LittleEndian32(void* field) {
    if (!HostIsLittleEndian()) Reverse(static_cast<unsigned char*>(field), 4);
}

namespace {
float AsRead(float text) { return text; }
}  // namespace

std::string FloatText(float shown, float kept, float (*fromText)(float)) {
    const bool converted = fromText != AsRead;
    char text[48];
    for (int digits = 6; digits < 9; ++digits) {
        std::snprintf(text, sizeof text, "%.*g", digits, double(shown));
        float back = 0;  // read as the readers read it
        if (std::sscanf(text, "%f", &back) != 1) continue;
        const float got = fromText(back);
        if (got == kept || (converted && (got == std::nextafter(kept, 1e30f) || got == std::nextafter(kept, -1e30f))))
            return text;
    }
    std::snprintf(text, sizeof text, "%.9g", double(shown));
    return text;
}

std::string FloatText(float value) { return FloatText(value, value, AsRead); }

std::string FloatTexts(std::initializer_list<float> values) {
    std::string text;
    for (float v : values) {
        if (!text.empty()) text += ' ';
        text += FloatText(v);
    }
    return text;
}
