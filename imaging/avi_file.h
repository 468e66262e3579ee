// The AVI file the system's movie writer (Video for Windows) makes: its bytes counted before
// they are written, so a movie never passes what one file holds, and a file the writer left
// short (a disk that filled, a write refused part way) made to hold its whole frames.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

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

// The time a frame of a stream of `rate` frames in `scale` seconds takes, in microseconds, to
// the nearest (33,333 at 30 a second); 0 for no rate.
std::uint32_t MovieMicrosecondsPerFrame(std::uint32_t rate, std::uint32_t scale = 1);
// Sets the main header's time a frame in a movie file the writer closed, where its headers begin
// as a movie's ("RIFF" "AVI ", "hdrl", a main header of 56 bytes): the system's writer under
// Wine computes it upside down from the stream's rate (30,000,000 at 30 a second), and readers
// that time frames by the main header would play one frame in 30 s. False where the file is no
// such movie or the system refused the write; the file is open for reading and writing.
bool SetMovieFrameTime(std::FILE* file, std::uint32_t microseconds);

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

// Every file of a movie the program writes says what it is: the movie it belongs to and its
// place among the movie's files, in its video stream's name ("strn", which the writer puts in
// the headers: "KX3D movie 0123456789abcdef part 02"); the movie's first file also lists its
// other files by name, in the padding the writer leaves before the frames (a JUNK chunk, which
// every reader passes over). So a movie rendered again finds the older movie's own files by
// what they are, and Play finds every file of a movie after the program started again: never
// by a name that merely looks numbered, which a user's own file may have.
struct MoviePartMark {
    std::uint64_t movie = 0;  // the movie's identity, made as its first file opened
    std::uint32_t part = 0;   // 1 for its first file, 2 for the next, ...
    bool operator==(const MoviePartMark& o) const { return movie == o.movie && part == o.part; }
};
// The stream name that marks a file of a movie (the writer's stream information holds 64 bytes).
constexpr std::size_t kMoviePartNameRoom = 64;
void MoviePartName(const MoviePartMark& mark, char (&name)[kMoviePartNameRoom]);

// What the start of a movie file says of the movie it belongs to.
struct MovieMarks {
    bool marked = false;         // its video stream is named as a file of a movie of the program
    MoviePartMark mark;
    std::uint64_t listAt = 0;    // the padding before its frames: where its bytes begin (0: none)
    std::uint32_t listRoom = 0;  // and how many there are
};
// Reads the marks from the first `bytes` bytes of a file (the headers: the writer puts the
// frames at 2,048). False when they do not begin a RIFF AVI form; a stream name, chunk or list
// that does not lie whole within them leaves the file unmarked.
bool ReadMovieMarks(const unsigned char* head, std::size_t bytes, MovieMarks* marks);

// A file of a movie its first file lists: its place, its length as the movie left it, and its
// name, in the first file's folder.
struct MovieFileListed {
    std::uint32_t part = 0;
    std::uint64_t bytes = 0;
    const char* name = nullptr;  // a file name (no folder) in the system's code page
};
// The list of the movie `movie`'s files after the first (`firstName`, the first file's own
// name), written into `list` (the padding's `room` bytes) with the code page `codePage` its
// names are in; the bytes written, 0 where they do not fit. Asks for no memory.
std::size_t MakeMovieFileList(unsigned char* list, std::size_t room, std::uint64_t movie, std::uint32_t codePage,
                              const char* firstName, const MovieFileListed* files, std::size_t count);
// A movie's files after the first as its first file (marked as the first file of `movie`)
// lists them in the `bytes` bytes of its padding: each a whole name of a file of its folder (no
// separator, no half character), and the first file's own name when the list was written
// (`firstName`, where given): a list copied with the file to another name is no list of the
// copy's. False, and no file, where the list is not one the program wrote for that movie in the
// code page `codePage`, or is damaged.
struct MovieFileNamed {
    std::uint32_t part = 0;
    std::uint64_t bytes = 0;
    std::string name;
};
bool ReadMovieFileList(const unsigned char* list, std::size_t bytes, std::uint64_t movie, std::uint32_t codePage,
                       std::vector<MovieFileNamed>* files, std::string* firstName = nullptr);
