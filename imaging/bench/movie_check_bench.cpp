// The movie check's time (CheckMovieFile: every chunk header and index entry walked against
// the file) on indexed movies of plain 24-bit rows as the program's writer makes them: 300 and
// 2,400 frames of 32 x 24 (the walk's cost alone) and 2,400 frames of 640 x 480 (2.2 GB: each
// chunk header lies on a page of its own), with the file's pages in memory (warm) and dropped
// from it before each check (cold). The large movie is made only when KX_BENCH_LARGE_MOVIE is
// set, in the folder it names, and removed afterwards.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "imaging/movie_check.h"

namespace {

void Put32(std::FILE* f, std::uint32_t v) {
    const unsigned char b[4] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8),
                                static_cast<unsigned char>(v >> 16), static_cast<unsigned char>(v >> 24)};
    std::fwrite(b, 1, 4, f);
}
void Put16(std::FILE* f, std::uint16_t v) {
    const unsigned char b[2] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8)};
    std::fwrite(b, 1, 2, f);
}
void Id(std::FILE* f, const char* id) { std::fwrite(id, 1, 4, f); }

// Writes the movie without holding it in memory; false when the disk refused it.
bool WriteMovie(const std::string& path, std::uint32_t frames, std::uint32_t width, std::uint32_t height) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const std::uint32_t rows = (width * 24 + 31) / 32 * 4 * height;
    const std::uint32_t chunk = 8 + rows + rows % 2;
    const std::uint32_t hdrl = 4 + (8 + 56) + (8 + 4 + (8 + 56) + (8 + 40));
    const std::uint32_t movi = 4 + frames * chunk;
    const std::uint32_t riff = 4 + (8 + hdrl) + (8 + movi) + (8 + 16 * frames);
    Id(f, "RIFF"), Put32(f, riff), Id(f, "AVI ");
    Id(f, "LIST"), Put32(f, hdrl), Id(f, "hdrl");
    Id(f, "avih"), Put32(f, 56);
    for (std::uint32_t v : {83333u, 0u, 0u, 0x10u, frames, 0u, 1u, 0u, width, height, 0u, 0u, 0u, 0u}) Put32(f, v);
    Id(f, "LIST"), Put32(f, 4 + (8 + 56) + (8 + 40)), Id(f, "strl");
    Id(f, "strh"), Put32(f, 56), Id(f, "vids"), Id(f, "DIB "), Put32(f, 0), Put32(f, 0), Put32(f, 0);
    for (std::uint32_t v : {1u, 12u, 0u, frames, rows, 0xFFFFFFFFu, 0u, 0u, 0u}) Put32(f, v);
    Id(f, "strf"), Put32(f, 40), Put32(f, 40), Put32(f, width), Put32(f, height), Put16(f, 1), Put16(f, 24);
    for (int i = 0; i < 6; ++i) Put32(f, 0);
    Id(f, "LIST"), Put32(f, movi), Id(f, "movi");
    std::vector<unsigned char> pixels(rows + rows % 2, 0x40);
    for (std::uint32_t n = 0; n < frames; ++n) {
        Id(f, "00db"), Put32(f, rows);
        std::fwrite(pixels.data(), 1, pixels.size(), f);
    }
    Id(f, "idx1"), Put32(f, 16 * frames);
    for (std::uint32_t n = 0; n < frames; ++n) Id(f, "00db"), Put32(f, 0x10), Put32(f, 4 + n * chunk), Put32(f, rows);
    bool good = std::fflush(f) == 0 && !std::ferror(f) && fsync(fileno(f)) == 0;
    return std::fclose(f) == 0 && good;
}

// The file's pages dropped from memory (written to the disk first), so the next read goes to
// the disk: as a movie not read for a while is met.
void DropPages(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY);
    if (fd < 0) return;
    posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    ::close(fd);
}

// Args: frames, width, height, cold (1) or warm (0).
void BM_CheckMovieFile(benchmark::State& state) {
    const auto frames = static_cast<std::uint32_t>(state.range(0));
    const auto width = static_cast<std::uint32_t>(state.range(1)), height = static_cast<std::uint32_t>(state.range(2));
    const bool cold = state.range(3) != 0;
    const bool large = width * height > 100000;
    std::string folder = "/tmp";
    if (large) {
        const char* where = std::getenv("KX_BENCH_LARGE_MOVIE");
        if (!where || !*where) {
            state.SkipWithError("KX_BENCH_LARGE_MOVIE names no folder for the 2.2 GB movie");
            return;
        }
        folder = where;
    }
    const std::string path = folder + "/kx_bench_movie_" + std::to_string(frames) + "_" + std::to_string(width) + ".avi";
    if (!WriteMovie(path, frames, width, height)) {
        std::remove(path.c_str());
        state.SkipWithError("the movie could not be written");
        return;
    }
    MovieLayout layout;
    for (auto _ : state) {
        if (cold) {
            state.PauseTiming();
            DropPages(path);
            state.ResumeTiming();
        }
        if (CheckMovieFile(path, &layout) != MovieFault::kSound || layout.framesWhole != frames)
            state.SkipWithError("the movie was not found sound");
    }
    std::remove(path.c_str());
    state.SetLabel(std::to_string(frames) + " frames of " + std::to_string(width) + " x " + std::to_string(height) +
                   (cold ? ", cold" : ", warm"));
    state.counters["s_a_frame"] = benchmark::Counter(double(frames) * state.iterations(),
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

}  // namespace

BENCHMARK(BM_CheckMovieFile)
    ->Args({300, 32, 24, 0})
    ->Args({2400, 32, 24, 0})
    ->Args({300, 32, 24, 1})
    ->Args({2400, 32, 24, 1})
    ->Args({2400, 640, 480, 0})
    ->Args({2400, 640, 480, 1})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
