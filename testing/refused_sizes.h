// Memory refused on purpose, as the system refuses it: while a RefuseRequestsOfSize stands,
// the n-th request of this thread for exactly `bytes` bytes throws std::bad_alloc. A size
// nothing else asks for picks out one request (a frame's picture rows, a file name). A test
// program that uses it lists testing/refused_sizes.cpp among its sources: that file is the
// program's own operator new.
#pragma once

#include <cstddef>

class RefuseRequestsOfSize {
public:
    RefuseRequestsOfSize(std::size_t bytes, long nth);
    ~RefuseRequestsOfSize();
    RefuseRequestsOfSize(const RefuseRequestsOfSize&) = delete;
    RefuseRequestsOfSize& operator=(const RefuseRequestsOfSize&) = delete;
};
