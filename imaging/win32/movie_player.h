// Movie playback by the program's own players (imaging/win32/movie_playback.h): inside a
// rectangle of a window (the preview square of the file dialogs), and in free-standing looping
// movie windows (imaging/win32/movie_window.h: Render > Play Animation..., Play after Render
// Frames). Every frame is read by the picture reader and drawn by the program; the system's
// player (MCI) plays nothing here.
#pragma once

#include <string>

#include "foundation/windows/win32.h"

// Plays the movie in a loop inside the rectangle of `window` inset by one pixel (fitted to it,
// keeping its shape), from a timer of that window's, and validates the window so its own
// painting does not cover the movie. Its frames are read on a thread of their own (MovieReader):
// the window's thread never waits on a read, and the square shows the button face until the
// first frame was read. Where the movie cannot be shown the square stops once its read ended (a
// compressed frame's worker that hangs: once its time to answer ended), and a box says why (a
// damaged movie, frames of a kind no one here reads, a decompressor that failed in its worker,
// ...); MovieStoppedInSquare then names it. False, with nothing playing, where nothing could be
// started (a box says so).
bool PlayMovieInWindow(const std::string& fileName, int left, int top, int right, int bottom, HWND window);
// The movie the square stopped playing of itself (it could not be shown, or no file of it reads
// any more), until another is played or it is forgotten; empty where none.
const std::string& MovieStoppedInSquare();
void ForgetMovieStoppedInSquare();
// Draws the frame the square shows again (its window was painted over meanwhile).
void RedrawMovieInWindow();
// The same drawing on any device context of the square's window's size.
void DrawMovieInWindowOn(HDC dc);
// Stops the movie the square plays; nothing when none plays.
void StopMovie();
bool IsMoviePlaying();
// For tests: the movie the square shows moves on to the frame due now (as its timer does), read.
void StepMovieInWindowForTests();
// For tests: waits until the square's and every movie window's reader read what they were asked,
// and has each take the read as its timer or message would (the square and the windows show it,
// or say why not).
void FinishMovieReadsForTests();

// Opens a looping movie window (imaging/win32/movie_window.h) for the movie and every later file
// of it (the path already resolved): its reader opens the movie on a thread of its own, and the
// window stands once it was read, or says why not and goes (a box in the words a backdrop of it
// would get: a damaged movie, frames of a kind no one here reads, a decompressor that failed in
// its worker or a worker that could not be started, frames past the picture size limit, else
// "Unrecognizable File Format!"). A movie already shown in a movie window plays there again,
// from its start, as its files now stand. False where no window could be made for it.
bool PlayMovieWindowed(const std::string& fileName, HWND parent);
int PlayMovieCallback(const std::string& fileName, HWND parent);
// PlayMovieWindowed, and where no window could be made for it, a box that says so (Low Memory).
// A later file of a movie in several files that cannot be shown is said by its window once read,
// and the others play.
bool PlayMovieOrSayWhyNot(const std::string& fileName, HWND parent);

// The name the media files' own opens (Video for Windows' movie files, which write the movies)
// take for an existing file: the name given where its full path is within the 127 bytes they
// take; else its short name, where that is within them and reaches this very file (the open
// would otherwise fail); else empty: no name of the file reaches it there.
std::string MediaOpenName(const std::string& fileName);
// The same, held to what Video for Windows' readers take of a movie's own name (they name its
// streams after it): a name past 48 characters goes by the short name too (under Wine a longer
// one overran the streams' names, an access violation or an open that failed).
std::string MovieReadName(const std::string& fileName);
// The name the picture reader reads a movie by in the players: its own where its path is within
// what the system's calls take (the reader refuses a longer one), else its short name where
// that is within it and reaches this very file; else its own (which the reader then refuses).
std::string MoviePictureName(const std::string& fileName);
