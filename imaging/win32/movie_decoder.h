// Compressed movie frames decoded by the system's decompressor in a worker process the program
// can give up on: the decompressors (Cinepak, Microsoft Video 1, ...) trust the bytes of a frame,
// and a damaged one ends the process they run in or never returns. The worker is a small program
// beside the program's own (KX3DDecode.exe), started once for a movie and kept while it is read,
// fed the movie's format and frames through a pipe; one that crashes, hangs (no answer within a
// few seconds), exits, closes its pipe or answers what it was not asked is ended, and the movie's
// frames are refused. The program and its other movies go on.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct MovieFrames;
class ImageSource;

// Why a compressed frame was not decoded.
enum class DecodeFault {
    kNone,
    kKind,     // no decompressor of the system takes the movie's kind of frames
    kFailed,   // the decompressor refused a frame it was given (an error, not a fault)
    kWorker,   // the worker crashed, hung, exited or broke its pipe on the movie's frames
    kStart,    // the worker could not be started (its program missing beside the program's)
    kMemory,   // the worker was refused memory for the frame
    kSource,   // the movie's file no longer holds a frame where its check met it
    kCancelled,  // the calling thread's reader gave the read up (SetMovieDecodeCancel): no fault
};

// The frame `shown` of a checked compressed movie, decoded from the key frame before it (or from
// the frame the movie's worker decoded last, where that lies between), as the rows the
// decompressor gives of its own accord: `*format` is their bitmap header and colours (a plain
// movie's format, PlainMovieRows), `*bits` the rows. `movie` is the checked movie whose frames
// are read from `source`; a worker is kept for it while it is the same checked movie. Memory the
// program is refused is thrown, as every reader's.
DecodeFault DecodeMovieFrame(const std::shared_ptr<const MovieFrames>& movie, ImageSource& source, long shown,
                             std::vector<std::uint8_t>* format, std::vector<std::uint8_t>* bits);

// The event that gives up the calling thread's decodes (a window's reader that ends or is told to
// hold nothing): while it is set, a decode waiting on its worker stops waiting, the worker (left
// half way through a request) is ended, and kCancelled is answered; the movie is held to nothing.
// Null: none. Set by the thread for itself.
void SetMovieDecodeCancel(void* event);

// The worker's program as the program starts it (beside its own), for the messages.
std::string MovieDecoderProgram();
// The reason the last worker could not be started, in the system's words.
std::string MovieDecoderStartError();

// Ends every worker (the program's end; a test's).
void EndMovieDecoders();
// For tests: how many workers are running, and how many were started in all.
int MovieDecodersRunning();
std::uint64_t MovieDecodersStarted();
// For tests: how long a worker may take to answer a request, in milliseconds (0: the program's
// own, kDecodeAnswerTime; the time it may take to start, too), and the worker's program (empty: beside the program's own).
void SetMovieDecoderTimeForTests(unsigned milliseconds);
void SetMovieDecoderProgramForTests(const std::string& path);

// What the worker is told and answers, each a header of little-endian 32-bit words and its bytes.
namespace movie_decoder {
// The switch the worker's program is started with, then the pipe's name and the program's
// process number: it ends itself as the program ends.
constexpr const char kSwitch[] = "--kx3d-decode";
enum Command : std::uint32_t {
    kOpen = 1,    // bytes: the movie's format; answer: the rows' format
    kDecode = 2,  // flags: kNotKey, kAnswerLater; bytes: a frame's data; answer: nothing (its
                  // status), or none where it is to answer later: the next decode that answers
                  // gives the first status short of done since it last answered
    kBits = 3,    // flags: kIntoShared; answer: the rows of the frame decoded last (none where
                  // they were put in the shared memory)
    kShare = 4,   // flags: its bytes; bytes: the name of memory the program shares with the
                  // worker for the rows (a frame's rows through the pipe took most of its time)
};
// kSkip: no frame; the decode fails (answered kRefused), as a run of frames ends whose next
// could not be read.
constexpr std::uint32_t kNotKey = 1, kAnswerLater = 2, kSkip = 4;
constexpr std::uint32_t kIntoShared = 1;
enum Status : std::uint32_t {
    kDone = 0,
    kNoKind = 1,     // no decompressor takes the format, or the rows it gives are no plain rows
    kRefused = 2,    // the decompressor answered an error
    kNoMemory = 3,   // the worker was refused memory
    kBadRequest = 4, // a request the worker does not know, or out of order
};
// The most a request or an answer carries: a frame's data or its rows.
constexpr std::uint32_t kMostBytes = 512u * 1024 * 1024;
// The most a format carries: a bitmap header and what follows it.
constexpr std::uint32_t kMostFormatBytes = 64 * 1024;
}  // namespace movie_decoder
