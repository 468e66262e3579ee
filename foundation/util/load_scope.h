// A document read loads whole or fails whole. The program runs inside its own memory limit,
// so a pool request that fails halfway through a read is an everyday event; a text copy that
// failed leaves an empty text and a record that failed a gap, and a reader that went on would
// report success with part of the document gone. A LoadScope around a read notes whether any
// pool request of the thread failed meanwhile, or memory the system refused was noted
// (NoteLoadRefused): the reader then drops what it built (the older document, if any, stays
// as it was) and reports the failure. The outermost scope shows the out-of-memory message
// once; meanwhile the boxes and prompts that the damaged remains of the read would raise are
// answered as cancelled, unseen.
#pragma once

#include <new>
#include <type_traits>
#include <utility>

// "Low Memory", the message of a read that ran out of memory.
constexpr int kLowMemoryMessageId = 3;

class LoadScope {
public:
    // messageId: what the outermost scope shows when the read ran out of memory.
    explicit LoadScope(int messageId = kLowMemoryMessageId);
    ~LoadScope();
    LoadScope(const LoadScope&) = delete;
    LoadScope& operator=(const LoadScope&) = delete;

    // True once a pool request of this thread failed since the scope began, or a refusal or a
    // damaged file was noted.
    bool Failed() const;
    // True once a file this read met was refused as damaged or unreadable since the scope
    // began (said, naming it: RefuseDamagedFile), as against memory running out: reading it
    // again at once would only say so again.
    bool Refused() const;

private:
    long long failedAtStart_;
    long long damagedAtStart_;
    int messageId_;
};

// While it lives, reads that run out of memory on this thread say nothing of it: the work
// around them (a frame being rendered) reports the failure in words of its own. Nests.
class SilentLoads {
public:
    SilentLoads();
    ~SilentLoads();
    SilentLoads(const SilentLoads&) = delete;
    SilentLoads& operator=(const SilentLoads&) = delete;
};

// Says "Low Memory" now, as a read that ran out says it: for memory refused where nothing
// nearer could tell it.
void TellLowMemory();

// Memory the system refused (std::bad_alloc or std::length_error) to a read of this thread
// that answers it itself (a null record, an error code) rather than letting it pass on: the
// read fails as when one of its pool requests failed, and its outermost scope says memory ran
// out. Nothing outside a read.
void NoteLoadRefused();

// A record a read makes by a request that does not throw (new (std::nothrow)): null when the
// system refused the memory, and the read then fails as memory running out (NoteLoadRefused),
// so its open says Low Memory, never that the file is damaged. Outside a read only null.
template <typename T, typename... Args>
T* NewReadRecord(Args&&... args) {
    T* made;
    if constexpr (std::is_aggregate_v<T>)
        made = new (std::nothrow) T{std::forward<Args>(args)...};
    else
        made = new (std::nothrow) T(std::forward<Args>(args)...);
    if (!made) NoteLoadRefused();
    return made;
}

// A file a read of this thread met is damaged past reading (a line longer than any the program
// writes), and the read has said so, naming it (RefuseDamagedFile, foundation/util/
// stored_line.h): the read fails whole as when memory ran out, the boxes its damaged remains
// would raise go unseen, and its outermost scope adds no message. Nothing outside a read.
void NoteLoadDamaged();

// True while this thread reads inside a LoadScope that has met a failed request or a damaged
// file.
bool InFailedLoad();
// Whether the last outermost read of this thread ran out of memory (and said so).
bool LastLoadRanOutOfMemory();
// Whether the last outermost read of this thread failed and has said why: it ran out of
// memory, or refused a damaged file naming it. A caller that would report the failure in
// words of its own leaves them out.
bool LastLoadSaidWhy();
