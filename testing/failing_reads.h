// A file whose reads the system fails from a given byte on, as a drive taken away or a share
// that went away fails them: the file stays on the disk as it is (a save that asks first and is
// told No leaves its bytes), and every read of it a reader makes through a ReadingFile
// (foundation/util/reading_file.h) fails once it reaches byte `good`.
//
// Natively each stream opened on the file has its handle taken over by one end of a socket pair
// that holds exactly the first `good` bytes and whose other end went away with a byte unread,
// so the next read fails (ECONNRESET). Under Windows the file's bytes from `good` on are locked
// by another handle, so the system refuses every read that reaches them (the C library reads
// 4 KB at a time: a read failing part way needs `good` a multiple of 4096 and a longer file;
// 0 fails the first read on every system).
#pragma once

#include <cstddef>
#include <string>

class FailingReads {
public:
    FailingReads(const std::string& path, std::size_t good);
    ~FailingReads();
    FailingReads(const FailingReads&) = delete;
    FailingReads& operator=(const FailingReads&) = delete;
    // False when the failure could not be set up here (said by the test).
    bool Ready() const { return ready_; }
    // The streams opened on the file while this stood.
    int Opened() const;

private:
    bool ready_ = false;
#ifdef _WIN32
    void* handle_ = nullptr;
#endif
};
