// The movie writer the render loop appends frames to: one AVI movie through Video for Windows,
// in several files where one would pass what a movie file holds, written beside its name and
// kept there only once it is whole; every whole frame is kept whatever ends it.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/windows/win32.h"

// True when a movie can be named so: a name the system takes whole, no longer than the disk it
// goes on keeps a name (a longer one would be cut, and two such names that begin alike would
// be one file). Else a box says why; nothing is written. The render loop asks before its first
// frame, OpenAVI again.
bool MovieNameHolds(const std::string& fileName);
// Opens a movie whose frames have the size of the packed bitmap; 0 or an error code
// (7777 when the user declined an uncompressed movie; 1 when a box said why not).
long OpenAVI(const std::string& fileName, const BITMAPINFOHEADER* firstFrame, int frameRate);
// Writes one packed 24-bit bitmap at the movie's next position (`position` is that place:
// frames always go on in order); 0 or the error code. The bytes the system's writer puts in
// the file are counted: a frame that would take the file past what a movie file holds goes
// on in the movie's next file beside the first ("walk-2.avi", named at the movie's end). A
// frame the writer refuses or the disk takes short ends the movie: every whole frame before
// it is kept, as a stopped run keeps them, and a box says why and how many.
long WriteOneFrame(const BITMAPINFOHEADER* frame, long position);
// The render loop's entry: the first frame of the range opens the movie, every frame is
// written at the next position, the frame whose successor passes the last closes it.
// 1 when the frame was written.
int AppendAviFrame(int frame, int firstFrame, int lastFrame, int step, int frameRate, const std::string& fileName,
                   const BITMAPINFOHEADER* picture);
void CloseAVI();
// True while a movie is written (its files not yet kept).
bool IsAviOpen();
// For tests: the bytes a movie file is held to (0: the format's own, kMovieFileLimit), as
// KX_MOVIE_FILE_LIMIT in the environment sets it for a journey (read only as the lower limit
// for a test run; the program never sets it).
void SetMovieFileLimitForTests(std::uint64_t bytes);
// For tests: the write of the movie's frame `frame` (counted from 1; 0: none) answers an error
// as the system's writer answers one it cannot write.
void FailMovieFrameWriteForTests(long frame);
// For tests: the file being written looks `bytes` shorter on the disk than it is, as a writer
// that holds frames back in a buffer of its own leaves it (0: as it is).
void HoldMovieBytesBackForTests(std::uint64_t bytes);
// The movie the last movie written left for the user: its own name when it was finished, or
// stopped with nothing at its name; else the name beside it its frames were kept under and
// the box named ("walk-stopped.avi", "walk-new.avi"); empty when it failed before a frame was
// written, its frames were lost (their file was gone), none was written, or they were kept
// where they were written (nothing could move or copy them: the box names that file, which
// no player opens by its name). Once its frames are written a movie asks for no memory: no
// refusal, no folder or file at its name and no program holding it loses them.
const std::string& MovieLeft();
