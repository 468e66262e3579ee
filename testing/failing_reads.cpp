#include "testing/failing_reads.h"

#include <cstdio>
#include <fstream>
#include <iterator>

#include "foundation/util/host_files.h"
#include "foundation/util/reading_file.h"
#include "foundation/util/text_string.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#else
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace {

std::string g_path;
std::size_t g_good = 0;
int g_opened = 0;

#ifdef _WIN32
// The stream takes in its first `good` bytes (a buffer of that size, filled by one read and
// the byte it took put back), then its handle becomes one open for writing alone.
void FailFromGood(std::FILE* stream, const String& path) {
    if (!HostSameFile(path, String(g_path.c_str()))) return;
    ++g_opened;
    if (g_good > 0) {
        std::setvbuf(stream, nullptr, _IOFBF, g_good);
        const int c = std::fgetc(stream);
        if (c != EOF) std::ungetc(c, stream);
    }
    const int writing = _open(g_path.c_str(), _O_WRONLY | _O_BINARY);
    if (writing < 0) return;
    _dup2(writing, _fileno(stream));
    _close(writing);
}
#else
// The stream's handle becomes a socket holding the file's first bytes, whose other end went
// away with a byte of its own unread: its reads give those bytes, then fail.
void FailFromGood(std::FILE* stream, const String& path) {
    if (!HostSameFile(path, String(g_path.c_str()))) return;
    ++g_opened;
    std::ifstream in(g_path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.size() > g_good) bytes.resize(g_good);
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, ends) != 0) return;
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = write(ends[1], bytes.data() + sent, bytes.size() - sent);
        if (n <= 0) break;
        sent += static_cast<std::size_t>(n);
    }
    const char unread = 'x';
    if (write(ends[0], &unread, 1) != 1) return;
    close(ends[1]);
    dup2(ends[0], fileno(stream));
    close(ends[0]);
}
#endif

}  // namespace

FailingReads::FailingReads(const std::string& path, std::size_t good) {
    g_path = path;
    g_good = good;
    g_opened = 0;
    WhenReadingFileOpensForTests(FailFromGood);
}

FailingReads::~FailingReads() {
    WhenReadingFileOpensForTests(nullptr);
    g_path.clear();
}

int FailingReads::Opened() const { return g_opened; }
