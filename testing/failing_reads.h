// A file whose reads the system fails from a given byte on, as a drive taken away or a share
// that went away fails them: the file stays on the disk as it is (a save that asks first and is
// told No leaves its bytes), and every stream a reader opens on it through a ReadingFile
// (foundation/util/reading_file.h) fails its reads once they reach byte `good`.
//
// The stream's handle is taken over by one whose reads fail, as a lost drive leaves it.
// Natively that is one end of a socket pair that holds exactly the first `good` bytes and whose
// other end went away with a byte unread, so the read after them fails (ECONNRESET). Under
// Windows (whose file locks Wine does not hold against reads) the stream first takes in its
// first `good` bytes through its own buffer of that size, and its handle is then one open for
// writing alone, whose reads the system refuses (ERROR_ACCESS_DENIED); 0 fails the first read.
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
    bool Ready() const { return true; }
    // The streams opened on the file while this stood.
    int Opened() const;
};
