// A movie as the program's own players show it (the Play Animation window and the preview
// square of the file dialogs): its files in order, one movie however many files it was written
// in, each frame read through the picture reader as a backdrop's frame is (plain rows by the
// program, compressed frames through the system's decompressor), kept as a bitmap, drawn by the
// program and timed by the video stream's own rate. Under Wine the system's player showed wrong
// pictures (24-bit rows copied into a 32-bit buffer, a top-down movie's negative height taken
// for its size, a window of a caption bar only), so nothing of it plays a movie here. A movie's
// sound is not played.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "foundation/windows/win32.h"
#include "imaging/win32/avi_movie.h"

// A file of the movie that could not be read, and why.
using MovieFileRefused = std::pair<std::string, FrameRefusal>;

class MoviePlayback {
public:
    // Opens the movie whose (first) file is `fileName` with every later file of it (MovieFilesOf)
    // and reads its first frame. kNone, or why the first file cannot be shown (nothing is kept
    // then); a later file that cannot be is left out and named in `leftOut`. Nothing is said.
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
    // frame is shown in its place; kUnreadable where no file is left.
    FrameRefusal Show(long position, std::vector<MovieFileRefused>* leftOut);
    // Draws the frame shown stretched over the rectangle (nothing before the first read).
    void Draw(HDC dc, int x, int y, int width, int height) const;
    // The rectangle the frame takes within `area`, centred: at its own size where that fits,
    // else made smaller keeping its shape; where `grow`, a smaller frame is made larger so, to
    // fill the area (as the preview square shows pictures).
    RECT Fitted(const RECT& area, bool grow = false) const;

    // Playing: from the position shown at `now` (the playback clock's milliseconds), each
    // position due at its time by the video stream's rate, from the last one to the first again.
    void Start(std::uint64_t now);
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

// The playback clock in milliseconds; for tests it stands still where they set it.
std::uint64_t PlaybackNow();
// For tests: the clock stands at `milliseconds` (stopped), or runs again (not stopped).
void SetPlaybackClockForTests(bool stopped, std::uint64_t milliseconds = 0);
