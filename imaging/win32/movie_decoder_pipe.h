// The worker's end of the movie decoder's pipe (movie_decoder.h): whole requests read and
// answers written through a pipe opened for blocking reads and writes. The worker's program and
// the tests' stand-in for it both speak through these.
#pragma once

#include <cstddef>
#include <cstdint>

#include "foundation/windows/win32.h"

namespace movie_decoder {

// `count` bytes, read in pieces the system takes; false where the pipe closed or failed.
inline bool ReadWhole(HANDLE pipe, void* bytes, std::size_t count) {
    auto* at = static_cast<unsigned char*>(bytes);
    while (count > 0) {
        DWORD got = 0;
        const DWORD ask = count > 0x100000 ? 0x100000 : static_cast<DWORD>(count);
        if (!ReadFile(pipe, at, ask, &got, nullptr) || got == 0) return false;
        at += got;
        count -= got;
    }
    return true;
}

inline bool WriteWhole(HANDLE pipe, const void* bytes, std::size_t count) {
    auto* at = static_cast<const unsigned char*>(bytes);
    while (count > 0) {
        DWORD put = 0;
        const DWORD give = count > 0x100000 ? 0x100000 : static_cast<DWORD>(count);
        if (!WriteFile(pipe, at, give, &put, nullptr) || put == 0) return false;
        at += put;
        count -= put;
    }
    return true;
}

// An answer: its status, and the bytes it carries.
inline bool WriteAnswer(HANDLE pipe, std::uint32_t status, const void* bytes = nullptr, std::uint32_t count = 0) {
    const std::uint32_t head[2] = {status, count};
    return WriteWhole(pipe, head, sizeof head) && (count == 0 || WriteWhole(pipe, bytes, count));
}

// A fault anywhere ends the worker at once, with no box and no debugger: the program sees its
// pipe close.
inline LONG WINAPI EndOnFault(EXCEPTION_POINTERS*) {
    TerminateProcess(GetCurrentProcess(), 3);
    return EXCEPTION_EXECUTE_HANDLER;
}

}  // namespace movie_decoder
