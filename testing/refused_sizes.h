// Memory refused on purpose, as the system refuses it: while a RefuseRequestsOfSize stands,
// the n-th request of this thread for exactly `bytes` bytes throws std::bad_alloc. A size
// nothing else asks for picks out one request (a frame's picture rows, a file name). While a
// RefuseRequests stands, every request of this thread is counted, and the n-th alone, or every
// one from the n-th on, throws. A test program that uses them lists testing/refused_sizes.cpp
// among its sources: that file is the program's own operator new.
#pragma once

#include <cstddef>

class RefuseRequestsOfSize {
public:
    RefuseRequestsOfSize(std::size_t bytes, long nth);
    ~RefuseRequestsOfSize();
    RefuseRequestsOfSize(const RefuseRequestsOfSize&) = delete;
    RefuseRequestsOfSize& operator=(const RefuseRequestsOfSize&) = delete;
};

class RefuseRequests {
public:
    // n 0 refuses none: the requests are only counted (what a step asks for).
    RefuseRequests(long n, bool fromThereOn);
    ~RefuseRequests();
    RefuseRequests(const RefuseRequests&) = delete;
    RefuseRequests& operator=(const RefuseRequests&) = delete;
    // The requests of this thread since it was made.
    long Requests() const;
};

// Requests made while one of these stands are neither counted nor refused: a test's own record
// of what the work showed (a recording seam noting a box).
class LetRequestsThrough {
public:
    LetRequestsThrough();
    ~LetRequestsThrough();
    LetRequestsThrough(const LetRequestsThrough&) = delete;
    LetRequestsThrough& operator=(const LetRequestsThrough&) = delete;

private:
    bool before_;
};
