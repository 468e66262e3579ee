// Movie playback through the Media Control Interface: an "avivideo" device bound to a
// rectangle of a window (file-dialog previews), and free-standing looping MCIWnd windows.
#pragma once

#include <string>

#include "foundation/windows/win32.h"

#include <mmsystem.h>

// Opens the file and binds it to the window rectangle; 0 or the MCI error code. A movie no
// name of which the media files' open takes (MediaOpenName) is refused as not found, with a
// box that says why where it is there; a damaged movie (CheckMovieFile) is refused as an
// invalid file, with a box that names it, before the player sees it.
MCIERROR OpenMovie(const std::string& fileName, HWND display, int left, int top, int right, int bottom, int slot);
// Plays from the start; 0 or the error code.
MCIERROR PlayMovie(int slot, bool wait);
MCIERROR StopMoviePlayback(int slot);
MCIERROR CloseMovie(int slot);
// Opens the movie into the rectangle inset by one pixel, plays it from slot 0 without
// waiting and validates the window so its own painting does not cover the movie.
MCIERROR PlayMovieInWindow(const std::string& fileName, int left, int top, int right, int bottom, HWND window);
// Stops and closes slot 0 whenever it holds a device; nothing otherwise.
void StopMovie();
bool IsMoviePlaying();
// Opens a looping playback window centred on the screen (the path already resolved);
// true when it plays, false (and no window) when the file could not be opened as a movie.
bool PlayMovieWindowed(const std::string& fileName, HWND parent);
int PlayMovieCallback(const std::string& fileName, HWND parent);
// PlayMovieWindowed, or a box that says why not: the true cause where no name of the movie
// reaches it for the media files (its path or its own name past what they take, and the disk
// keeps no shorter name, or one too long as well, or one another file's too), a damaged movie
// (its chunks and index do not agree with its file: SayMovieDamaged), else
// "Unrecognizable File Format!". True when it plays.
bool PlayMovieOrSayWhyNot(const std::string& fileName, HWND parent);
// Reports an MCI error to the debugger and in a "VFW Error" box with its location.
void ShowMciError(MCIERROR code, int location);
// The name the media files' own opens (MCI's, and Video for Windows' movie files) take for
// an existing file: the name given where its full path is within the 127 bytes they take;
// else its short name, where that is within them and reaches this very file (the open would
// otherwise fail); else empty: no name of the file reaches it there, and the caller refuses
// the movie as one that cannot be opened.
std::string MediaOpenName(const std::string& fileName);
// The same for a movie the movie window plays, held to what Video for Windows' readers take of
// a movie's own name (they name its streams after it): a name past 48 characters goes by the
// short name too (under Wine a longer one overran the streams' names, an access violation or an
// open that failed). The picture reader reads the file itself, by any name.
std::string MovieReadName(const std::string& fileName);

// The MCI entry point, replaceable so tests can record the commands sent.
using MciSendCommandFn = MCIERROR (*)(MCIDEVICEID device, UINT message, DWORD_PTR flags, DWORD_PTR parameters);
void SetMciSendCommand(MciSendCommandFn send);
