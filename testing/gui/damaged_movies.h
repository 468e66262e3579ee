// Compressed movies damaged inside their frames, as a bad sector or a broken download damages one,
// for the tests of everything that reads or shows a movie: the chunks, headers and index stay
// whole, so the movie's check passes it, and only the system's decompressor meets the damage (in
// the decoder's worker, imaging/win32/movie_decoder.h). And the decoder's test seams, put back as
// a test ends.
#pragma once

#ifdef _WIN32
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>

#include "foundation/windows/win32.h"
#include "imaging/movie_frames.h"
#include "imaging/win32/movie_decoder.h"

// How a movie's frames are damaged.
enum class FrameDamage {
    kBytesInFrames,  // six bytes changed anywhere in each frame
    kFrameHeaders,   // three bytes of each frame's own sizes and counts (Cinepak's frame and strip
                     // headers: its first 24 bytes); Wine's Cinepak decompressor faults on them
    kBadSector,      // 512 bytes of zeros a quarter into each key frame
};

// The movie's bytes with its frames (as the check listed them) damaged so.
inline std::string DamagedInsideFrames(std::string bytes, const MovieFrames& frames, FrameDamage damage,
                                       std::mt19937& random) {
    for (const MovieFrame& f : frames.frames) {
        if (f.bytes < 16) continue;
        const std::size_t at = static_cast<std::size_t>(f.at);
        if (damage == FrameDamage::kBytesInFrames) {
            for (int n = 0; n < 6; ++n) bytes[at + random() % f.bytes] = static_cast<char>(random());
        } else if (damage == FrameDamage::kFrameHeaders) {
            for (int n = 0; n < 3; ++n)
                bytes[at + random() % std::min<std::uint32_t>(f.bytes, 24)] = static_cast<char>(random());
        } else if (f.key) {
            const std::size_t from = at + f.bytes / 4, to = std::min<std::size_t>(from + 512, at + f.bytes);
            std::fill(bytes.begin() + static_cast<std::ptrdiff_t>(from), bytes.begin() + static_cast<std::ptrdiff_t>(to),
                      '\0');
        }
    }
    return bytes;
}

// The decoder's seams for a test: its workers' time to answer, its worker's program (the stand-in
// of tests/fake_movie_decoder.cpp where given) and the way the stand-in fails, every worker ended
// as the scope begins, and all put back (and every worker ended) as it ends.
struct MovieDecoderSeams {
    explicit MovieDecoderSeams(unsigned answerMilliseconds, const char* program = nullptr, const char* mode = nullptr) {
        SetMovieDecoderTimeForTests(answerMilliseconds);
        if (program) SetMovieDecoderProgramForTests(program);
        if (mode) SetEnvironmentVariableA("KX_FAKE_DECODER", mode);
        // (A worker left running from before is of the program before.)
        EndMovieDecoders();
    }
    ~MovieDecoderSeams() {
        SetMovieDecoderTimeForTests(0);
        SetMovieDecoderProgramForTests("");
        SetEnvironmentVariableA("KX_FAKE_DECODER", nullptr);
        SetEnvironmentVariableA("KX_FAKE_DECODER_HANGS", nullptr);
        EndMovieDecoders();
    }
    MovieDecoderSeams(const MovieDecoderSeams&) = delete;
    MovieDecoderSeams& operator=(const MovieDecoderSeams&) = delete;
};

// An event the stand-in sets as it starts to hang ("hang" with KX_FAKE_DECODER_HANGS naming it):
// a test waits on it to know the worker now holds a read up, instead of sleeping.
struct WorkerHangs {
    HANDLE event = nullptr;
    WorkerHangs() {
        char name[96];
        std::snprintf(name, sizeof name, "kx-fake-decoder-hangs-%lu-%llu", static_cast<unsigned long>(GetCurrentProcessId()),
                      static_cast<unsigned long long>(GetTickCount64()));
        event = CreateEventA(nullptr, TRUE, FALSE, name);
        SetEnvironmentVariableA("KX_FAKE_DECODER_HANGS", name);
    }
    ~WorkerHangs() {
        SetEnvironmentVariableA("KX_FAKE_DECODER_HANGS", nullptr);
        if (event) CloseHandle(event);
    }
    // True once the worker hangs (within a bound far past any start, never a sleep of its own).
    bool Wait() const { return event && WaitForSingleObject(event, 60000) == WAIT_OBJECT_0; }
    WorkerHangs(const WorkerHangs&) = delete;
    WorkerHangs& operator=(const WorkerHangs&) = delete;
};
#endif
