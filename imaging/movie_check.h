// A RIFF AVI movie's chunks and index, checked against its file before the system's movie
// readers (Video for Windows' AVIFile, MCI's "avivideo" player) are handed it. Those readers
// trust what a file says: a header that promises more frames than the index lists ends the
// process in an assertion of the reader, an index entry or stream number one past the last
// reaches a stream that is not there, a format shorter than its header or colours is read past
// its block, a record list in the movie hangs the player, a plain frame's chunk longer than its
// rows runs the player's codec past the frame. So only a file whose every chunk, list and index
// entry lies within the file and agrees with its headers is called sound.
//
// What is read: one RIFF "AVI " form with its "hdrl" list (an "avih" header of 56 bytes, then
// one "strl" list a stream: one video stream, at most one sound stream), its "movi" list of
// plain chunks (no "rec " lists, no palette changes; a plain frame's chunk exactly its rows)
// and, where the main header says there is one, an "idx1" index in file order whose first
// entry is the movie list's first chunk; zeros may pad the file (the system's writer leaves
// them). OpenDML's "RIFF AVIX" extensions are checked for their sizes and frames, and the
// frames they hold are counted as said but not as whole: the system's readers read only the
// first form's frames. Everything else is refused as damaged.
//
// The check reads in step with the file, the index and the movie list side by side, through
// two small windows of its own on the stack: its time grows with the file's chunks and it asks
// for no memory, so a movie's writer may check what it wrote after every byte of room it had
// is spent.
#pragma once

#include <cstdint>
#include <string>

class ImageSource;

// What a look at a movie's file found.
enum class MovieFault { kSound, kUnreadable, kNotMovie, kDamaged };
struct MovieLayout {
    std::uint64_t fileBytes = 0;    // the file's length
    std::uint32_t framesSaid = 0;   // the video stream's length, as its headers give it
    std::uint32_t framesWhole = 0;  // frames of the video stream whose chunk lies whole in the file,
                                    // as the index lists them in order
    std::uint32_t width = 0, height = 0;
    std::uint16_t bitCount = 0;
    std::uint32_t compression = 0;  // the stream format's biCompression
};
// Checks a RIFF AVI movie's chunks and index against its file, through the file layer (names in
// the system's code page): kSound only where every chunk size, list and index entry lies within
// the file and agrees with the headers, so the system's reader can be handed it.
//
// kUnreadable: no file of a folder is at the name (a device, a data stream, a name the system
// would not take whole), it could not be opened, or the system failed a read of it part way.
// kNotMovie: no RIFF "AVI " form starts it. kDamaged: anything else short of sound; a file cut
// short (a full disk) is damaged, and framesWhole then counts the frames before the cut.
// Without an index the frames are counted as the movie list holds them; a sound OpenDML movie
// says more frames than are whole (those past its first form).
MovieFault CheckMovieFile(const std::string& fileName, MovieLayout* layout);

// The same check of a movie's bytes from any source (a file, or memory for the fuzzers).
MovieFault CheckMovie(ImageSource& source, MovieLayout* layout);
