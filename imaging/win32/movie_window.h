// The movie window of Render > Play Animation... and Play after Render Frames: the program's
// own player (imaging/win32/movie_playback.h) in a window the frame owns, one window for a movie
// however many files it was written in. It shows the movie's frames as the picture reader reads
// them, at the video stream's rate and from its first frame again after its last, with Play and
// Stop buttons, a position slider and the frame shown ("12 / 30"); its caption names the file
// the frame shown comes from and whether it plays ("walk-2.avi (playing)"). A movie with sound
// says once, under its buttons, that its sound is not played. Its keys: Space plays or stops,
// Left and Right step a frame (stopped), Home and End go to the first and the last frame.
//
// Its frames are read on a thread of its own (MovieReader): the window never waits on a read (a
// compressed frame's worker that hangs is given up once its time to answer ends), and stands on
// the screen once its movie was opened; one that cannot be shown closes it, and why is said.
//
// It stays over the frame (raised with the frame's floating panels), the frame's Windows menu
// names it (choosing it brings it forward; a menu with no Windows menu, the frame's while no
// document window is open, gains one of their own), and closing it (its close box, Alt+F4) gives
// the keys back to the frame and its document window, never to a floating panel.
#pragma once

#include <vector>

#include "foundation/windows/win32.h"

// The movie window's controls and its command messages (WM_COMMAND with a button's id, as
// its buttons send them; WM_HSCROLL with the slider's handle, as the slider sends it).
constexpr int kMoviePlayButton = 101, kMovieStopButton = 102, kMovieSlider = 103, kMoviePosition = 104,
              kMovieSoundNote = 105;
constexpr char kMovieWindowClass[] = "KX3DMovieWindow";
// The timer whose WM_TIMER has the window look for the frame due.
constexpr UINT_PTR kMovieTickTimer = 1;

// Lists every movie window at the end of the frame menu's Windows menu (the one that holds
// Cascade), oldest first, after a separator; a menu without one gets a Windows menu of their own
// before its last (Help), gone with the last movie window. The frame calls it whenever it puts up
// a menu.
void ListMovieWindowsInMenu(HMENU frameMenu);
// The command of a movie window's item: its window restored and brought forward. False for any
// other command.
bool ShowMovieWindowOfCommand(int command);
// True for the commands of those items (a window's own menu graying leaves them be).
bool IsMovieWindowCommand(int command);
// True where the message is for a movie window or one of its controls: the document windows'
// keys (Ctrl+F4 closing a document window) are not taken from it.
bool IsMovieWindowMessage(const MSG& message);
// Raises every movie window over its owner and the floating panels, without activating it
// (under Wine's desktop an owned window may fall behind its owner as the owner is activated).
void RaiseMovieWindows();
// The movie windows open, oldest first.
std::vector<HWND> MovieWindows();

// While a movie is written (a render to AVI), the movie windows read nothing: each stops where
// it is, its picture kept, its read under way given up, and holds none of its files; once the writing ends, each opens its
// movie again as it then stands (a movie rendered over plays as rendered) and plays on where it
// played, or says why it cannot and closes. Scopes may nest: the outermost one counts.
class MovieWindowsLetGo {
public:
    MovieWindowsLetGo();
    ~MovieWindowsLetGo();
    MovieWindowsLetGo(const MovieWindowsLetGo&) = delete;
    MovieWindowsLetGo& operator=(const MovieWindowsLetGo&) = delete;
};
// True while such a scope stands.
bool MovieWindowsLetGoNow();

// For tests: waits for every movie window's reader to read what it was asked, and has the window
// take the read as its message would; true where any had something to read or hand back.
bool FinishMovieWindowReadsForTests();
