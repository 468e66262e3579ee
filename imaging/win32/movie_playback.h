// A movie as the program's own players show it (the Play Animation window and the preview
// square of the file dialogs): its files in order, one movie however many files it was written
// in, each frame read through the picture reader as a backdrop's frame is (plain rows by the
// program, compressed frames through the system's decompressor), kept as a bitmap, drawn by the
// program and timed by the video stream's own rate. Under Wine the system's player showed wrong
// pictures (24-bit rows copied into a 32-bit buffer, a top-down movie's negative height taken
// for its size, a window of a caption bar only), so nothing of it plays a movie here. A movie's
// sound is not played.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "foundation/windows/win32.h"
#include "imaging/win32/movie_reader.h"

// A file of the movie that could not be read, and why.
using MovieFileRefused = std::pair<std::string, FrameRefusal>;

class MoviePlayback {
public:
    // Opens the movie whose (first) file is `fileName` with every later file of it (MovieFilesOf)
    // and reads its first frame. kNone, or why the first file cannot be shown (nothing is kept
    // then); a later file that cannot be is left out and named in `leftOut`, and so is one its
    // first file lists that another program cut short since (as damaged). Nothing is said.
    // kCancelled where the read was given up (SetMovieDecodeCancel): nothing is kept.
    FrameRefusal Open(const std::string& fileName, std::vector<MovieFileRefused>* leftOut);
    bool IsOpen() const { return !parts_.empty(); }
    // Forgets the movie (its files are held by nothing between two reads anyway).
    void Close();

    const std::string& FirstFile() const { return firstFile_; }
    // Every frame of every file of it, counted as the positions of one movie.
    long Frames() const { return frames_; }
    // The position shown (counted from 0), -1 before the first read.
    long Position() const { return position_; }
    // The file the frame at `position` comes from.
    const std::string& FileAt(long position) const;
    // The size of the movie's first file's frames.
    int Width() const { return width_; }
    int Height() const { return height_; }
    bool HasSound() const { return sound_; }
    // Reads the frame at `position` (held to the movie's positions) and keeps it to be drawn.
    // kNone, or why the file it stands in no longer reads (it changed since it was opened):
    // that file is then left out of the movie, named in `leftOut`, and the next file's first
    // frame is shown in its place; kUnreadable where no file is left. kCancelled where the read
    // was given up: the movie is as it was.
    FrameRefusal Show(long position, std::vector<MovieFileRefused>* leftOut);
    // Takes the movie and the frame `read` shows (what a reader read), keeping this one's playing.
    void TakeShown(const MoviePlayback& read);
    // Draws the frame shown stretched over the rectangle (nothing before the first read).
    void Draw(HDC dc, int x, int y, int width, int height) const;
    // The rectangle the frame takes within `area`, centred: at its own size where that fits,
    // else made smaller keeping its shape; where `grow`, a smaller frame is made larger so, to
    // fill the area (as the preview square shows pictures).
    RECT Fitted(const RECT& area, bool grow = false) const;

    // Playing: from the position shown (or `from`) at `now` (the playback clock's milliseconds),
    // each position due at its time by the video stream's rate, from the last one to the first
    // again.
    void Start(std::uint64_t now, long from = -1);
    void Halt() { playing_ = false; }
    bool Playing() const { return playing_; }
    long Due(std::uint64_t now) const;
    // How often a player looks for the next position: one frame's time, within 10 to 100 ms.
    unsigned LookMilliseconds() const;

private:
    struct Part {
        std::string file;  // as the movie's files are named to the user
        std::string read;  // as the picture reader is handed it (MoviePictureName)
        long frames = 0;
    };
    // The part holding `position`, and the position's frame within it (counted from 0).
    std::size_t PartAt(long position, long* frame) const;

    std::string firstFile_;
    std::vector<Part> parts_;
    long frames_ = 0, position_ = -1;
    int width_ = 0, height_ = 0;
    std::uint32_t rate_ = 1, scale_ = 1;
    bool sound_ = false;
    // The frame shown as 32-bit rows from the top, ready for the screen.
    std::vector<std::uint32_t> bits_;
    int bitsWidth_ = 0, bitsHeight_ = 0;
    bool playing_ = false;
    std::uint64_t startedAt_ = 0;
    long startedFrom_ = 0;
};

// Reads a movie's frames on a thread of its own, for a window that shows them (the movie window,
// the preview square): the window never waits on a read, which may take the time a compressed
// frame's worker is given to answer (a worker that hangs). The window asks for its movie opened,
// or a position shown; the reader reads what was asked for last (a request not yet begun gives
// way to a later one; an open is kept, at the later position) and hands back what it read, its
// owner told by `done` (called on the reader's thread: it posts a message) or looking itself.
// Each window holds one reader, and its end (the destructor) gives up the read under way (the
// worker's answer is not waited for: SetMovieDecodeCancel) and joins the thread; no read outlives
// the window, and none holds a file after Quiet.
class MovieReader {
public:
    // Starts the thread; where it could not be started, Started() is false and nothing is read.
    explicit MovieReader(std::function<void()> done = nullptr);
    ~MovieReader();
    MovieReader(const MovieReader&) = delete;
    MovieReader& operator=(const MovieReader&) = delete;
    bool Started() const { return thread_.joinable(); }

    // The movie (its first file) opened, as its files now stand, and its frame at `position`
    // shown (the first where it is no longer there).
    void Open(const std::string& fileName, long position);
    // The frame at `position` of the movie opened.
    void Show(long position);
    // Gives up the read under way and any asked for, and returns once the reader reads nothing
    // and holds no file (a movie is about to be written); nothing read is handed back.
    void Quiet();

    // What a read gave: the answer to an open, or to a show.
    struct Read {
        bool opened = false;
        FrameRefusal why = FrameRefusal::kNone;
        std::vector<MovieFileRefused> leftOut;
        MoviePlayback movie;    // the movie as the reader now has it, with the frame it read
        std::exception_ptr thrown;  // what the read threw (memory refused): thrown again by its owner
    };
    // The read that ended and was not taken yet; false where none.
    bool Take(Read* read);
    // True while a read is asked for or under way, or its answer not taken.
    bool Busy() const;
    // Waits until nothing is asked for or under way (tests; the movie windows' own waits).
    void WaitUntilRead() const;

private:
    void Run();

    std::function<void()> done_;
    void* cancel_ = nullptr;  // the event that gives a read up
    mutable std::mutex lock_;
    mutable std::condition_variable changed_;
    bool asked_ = false, open_ = false, reading_ = false, ending_ = false, quiet_ = false, answered_ = false;
    std::string file_;
    long position_ = 0;
    Read answer_;
    MoviePlayback movie_;  // the reader's own, read on its thread only
    std::thread thread_;
};

// For tests: each read of a reader's thread is run by `around` (which may refuse that thread's
// memory requests around it: `read(data)` reads); null: as it is.
using MovieReadAround = void (*)(void (*read)(void*), void* data);
void SetMovieReadsAroundForTests(MovieReadAround around);

// The playback clock in milliseconds; for tests it stands still where they set it.
std::uint64_t PlaybackNow();
// For tests: the clock stands at `milliseconds` (stopped), or runs again (not stopped).
void SetPlaybackClockForTests(bool stopped, std::uint64_t milliseconds = 0);
