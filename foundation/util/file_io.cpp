#include "foundation/util/file_io.h"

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

#include "foundation/util/messages.h"
#include "foundation/util/stored_path.h"

namespace fs = std::filesystem;

namespace {

String Resolved(const String& path) {
    String resolved;
    ResolveFilePath(path, &resolved);
    return resolved;
}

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

bool IsDirectoryOnHost(const String& resolved) {
    std::error_code ec;
    return resolved.Length() > 0 && fs::is_directory(fs::path(HostPath(resolved).Text()), ec);
}

}  // namespace

String HostPath(const String& path) {
#ifdef _WIN32
    return path;
#else
    String host(path);
    if (char* p = host.Data())
        for (; *p; ++p)
            if (*p == '\\') *p = '/';
    return host;
#endif
}

int FileOpen(const String& path, int flags) {
    String host = HostPath(Resolved(path));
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

std::FILE* FileOpenStream(const String& path, const char* mode) {
    String host = HostPath(Resolved(path));
    if (host.Length() == 0) return nullptr;
    return std::fopen(host.Text(), mode);
}

int FileDelete(const String& path) {
    if (path.Length() == 0) return 0;
    const String resolved = Resolved(path);
    // remove() takes an empty directory on POSIX hosts: only files go here.
    if (IsDirectoryOnHost(resolved)) return 0;
    return std::remove(HostPath(resolved).Text()) == 0 ? 1 : 0;
}

String UnfinishedFileName(const String& path) { return path + ".new"; }

namespace {

#ifdef _WIN32
bool FileExistsOnHost(const String& resolved) {
    std::error_code ec;
    return fs::exists(fs::path(HostPath(resolved).Text()), ec);
}
#endif

bool IsFileOnHost(const String& resolved) {
    std::error_code ec;
    return resolved.Length() > 0 && fs::is_regular_file(fs::path(HostPath(resolved).Text()), ec);
}

// Both names resolved. The host's rename takes the names as the C library does (the
// Windows code page on Windows), as every opener of the program does.
bool MoveOver(const String& finished, const String& target) {
    if (IsDirectoryOnHost(target)) return false;
    const String from = HostPath(finished), to = HostPath(target);
#ifdef _WIN32
    if (!IsFileOnHost(target)) return std::rename(from.Text(), to.Text()) == 0;
    // The older file steps aside under a free name (a file already there is not ours to
    // remove), and comes back when the new one cannot take its place.
    String asideName = target + ".old";
    for (int n = 2; FileExistsOnHost(asideName) && n < 100; ++n)
        asideName = target + ".old" + String(std::to_string(n).c_str());
    const String aside = HostPath(asideName);
    if (std::rename(to.Text(), aside.Text()) != 0) return false;
    if (std::rename(from.Text(), to.Text()) != 0) {
        std::rename(aside.Text(), to.Text());
        return false;
    }
    std::remove(aside.Text());
    return true;
#else
    // POSIX rename replaces the older file in one step.
    return std::rename(from.Text(), to.Text()) == 0;
#endif
}

}  // namespace

int ReplaceFileWith(const String& finished, const String& path) {
    const String from = Resolved(finished);
    if (MoveOver(from, Resolved(path))) return 1;
    if (IsFileOnHost(from)) std::remove(HostPath(from).Text());
    return 0;
}

ReplacingFile::ReplacingFile(ReplacingFile&& other) noexcept
    : stream_(other.stream_), target_(other.target_), unfinished_(other.unfinished_), failed_(other.failed_) {
    other.stream_ = nullptr;
}

ReplacingFile& ReplacingFile::operator=(ReplacingFile&& other) noexcept {
    if (this != &other) {
        Discard();
        stream_ = other.stream_;
        target_ = other.target_;
        unfinished_ = other.unfinished_;
        failed_ = other.failed_;
        other.stream_ = nullptr;
    }
    return *this;
}

bool ReplacingFile::Open(const String& target, const char* mode) {
    Discard();
    failed_ = false;
    target_ = Resolved(target);
    if (target_.Length() == 0 || IsDirectoryOnHost(target_)) return false;
    unfinished_ = UnfinishedFileName(target_);
    // A directory at the unfinished name is the user's: it is neither opened nor removed.
    if (IsDirectoryOnHost(unfinished_)) return false;
    stream_ = std::fopen(HostPath(unfinished_).Text(), mode);
    return stream_ != nullptr;
}

bool ReplacingFile::Commit() {
    if (!stream_) return false;
    bool ok = !failed_;
    ok = std::fflush(stream_) == 0 && ok && !std::ferror(stream_);
    ok = std::fclose(stream_) == 0 && ok;
    stream_ = nullptr;
    ok = ok && MoveOver(unfinished_, target_);
    if (!ok) std::remove(HostPath(unfinished_).Text());
    return ok;
}

void ReplacingFile::Discard() {
    if (!stream_) return;
    std::fclose(stream_);
    stream_ = nullptr;
    std::remove(HostPath(unfinished_).Text());
}

int FileExists(const String& path) {
    String host = HostPath(Resolved(path));
    std::error_code ec;
    return host.Length() > 0 && fs::exists(fs::path(host.Text()), ec) ? 1 : 0;
}

int DirectoryExists(const String& path) { return IsDirectoryOnHost(Resolved(path)) ? 1 : 0; }

int CreateDirectoryPath(const String& filePath) {
    String resolved = Resolved(filePath);
    if (IsDirectoryOnHost(resolved.Directory())) return 1;
    // Every text up to a separator names a directory (C:\a, then C:\a\b); the file name
    // after the last separator is never made. Drive prefixes ("C:") and roots are skipped.
    const char* text = resolved.Text();
    const std::size_t length = resolved.Length();  // an empty path makes nothing
    for (std::size_t i = 1; i < length; ++i) {
        if (!IsPathSeparator(text[i]) || IsPathSeparator(text[i - 1]) || text[i - 1] == ':') continue;
        String directory = resolved.Left(i);
        if (IsDirectoryOnHost(directory)) continue;
        std::error_code ec;
        fs::create_directory(fs::path(HostPath(directory).Text()), ec);
        if (!IsDirectoryOnHost(directory)) {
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

char* ReadLine(char* buffer, int size, std::FILE* stream) {
    if (!buffer || size < 2 || !stream) return nullptr;
    if (!std::fgets(buffer, size, stream)) return nullptr;
    std::size_t n = std::strlen(buffer);
    if (n > 0 && buffer[n - 1] == '\n') {
        buffer[--n] = 0;
    } else if (n == static_cast<std::size_t>(size - 1)) {
        // Longer than the buffer: the rest of the line is skipped, not read as a record.
        int c;
        while ((c = std::fgetc(stream)) != EOF && c != '\n') {
        }
    }
    if (n > 0 && buffer[n - 1] == '\r') buffer[--n] = 0;
    return buffer;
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
