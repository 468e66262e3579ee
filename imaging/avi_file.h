// The AVI file the system's movie writer (Video for Windows) makes: its bytes counted before
// they are written, so a movie never passes what one file holds, and a file the writer left
// short (a disk that filled, a write refused part way) made to hold its whole frames.
#pragma once

#include <cstdint>
#include <cstdio>

// The most one movie file holds: the writer keeps its places in the file in signed 32-bit
// numbers, and past 2 GB it wraps to the file's start, writing later frames over the first
// ones and the index nowhere.
constexpr std::uint64_t kMovieFileLimit = 0x7FFFFFFFull;
// Bytes kept free below a file's limit, beyond every byte counted: the writer under Wine
// writes exactly what MovieFileBytes counts (measured on movies of 1 to 2,400 frames of
// several sizes), so this only covers a writer that pads a little more.
constexpr std::uint64_t kMovieFileMargin = 64 * 1024;

// What the writer has put in a movie file so far.
struct MovieFileCount {
    // Where the first frame begins: the headers and the padding after them (2,048 bytes
    // under Wine, read from the file once the first frame is written).
    std::uint64_t headerBytes = 2048;
    std::uint64_t chunkBytes = 0;  // the frames' chunks (MovieChunkBytes each)
    std::uint32_t frames = 0;
};

// A frame's chunk: 8 bytes of name and size, its data, padded to a whole word.
std::uint64_t MovieChunkBytes(std::uint64_t dataBytes);
// The file's length once the writer closes it: headers, chunks, the index that follows them
// (8 bytes and 16 a frame) and the 20 bytes the writer leaves after the index.
std::uint64_t MovieFileBytes(const MovieFileCount& count);
// True when one more frame of `dataBytes` keeps the closed file within `limit` less the margin.
bool MovieFrameFits(const MovieFileCount& count, std::uint64_t dataBytes, std::uint64_t limit);

// What KeepWholeFrames did to a movie file.
enum class MovieMend {
    kMended,       // it holds its whole frames now, each in its index (at least one)
    kNoWholeFrame,  // no frame of it lies whole in the file: nothing was changed
    kNotMovie,     // its headers are not those of a movie the writer made: nothing was changed
    kRefused,      // the system refused a read or a write; the file may be cut to its whole frames
};
// Makes a movie the writer left short hold its whole frames: the frames' chunks are taken in
// order from the start of its frame list, at most `framesWritten` of them, up to the first
// that does not lie whole in the file; the file is cut after the last of them, given a new
// index of them, and its headers say how many there are. Where the index does not fit (the
// disk full to its last byte) the last frames go until it does. Asks for no memory; the file
// is open for reading and writing. `*framesKept` is the number of frames the file holds.
MovieMend KeepWholeFrames(std::FILE* file, std::uint32_t framesWritten, std::uint32_t* framesKept);
