// A RIFF AVI movie's chunks and index, checked against its file before the system's movie
// readers (Video for Windows, MCI's "avivideo" player) are handed it. Those readers trust what a
// file says: a header that promises more frames than the index lists ends the process in an
// assertion of the reader, an index entry or stream number one past the last reaches a stream
// that is not there, a format shorter than its header or colours is read past its block, a
// record list in the movie hangs the player, a plain frame's chunk longer than its rows runs the
// player's codec past the frame. So only a file whose every chunk, list and index entry lies
// within the file and agrees with its headers is called sound. The check asks whether the file
// is whole, not whether the program can show its kind: the picture reader and the program's
// players, which read the frames of a whole movie themselves, say which kinds they cannot show.
//
// What is read: one RIFF "AVI " form with its "hdrl" list (an "avih" header of 56 bytes, then
// one "strl" list a stream: one video stream, and beside it sound or other streams, which are
// passed over), its "movi" list of plain chunks (no "rec " lists, no palette changes; a plain
// frame's chunk exactly its rows, or empty: a frame that repeats the one before, as writers mark
// a skip in the picture's times) and, where the main header says there is one, an "idx1" index
// naming every stream chunk (in the file's order, or in another, each entry where it says);
// JUNK and other chunks no stream owns may stand anywhere, among the headers too,
// and zeros may pad the file (the system's writer leaves them). OpenDML's further forms ("RIFF
// AVIX", each with its movie lists) are walked the same way, their frames counted against the
// OpenDML header. Everything else is refused as damaged.
//
// The check reads in step with the file, the index and the movie list side by side (an index
// in another order: each entry's chunk where it says), through small windows of its own on the
// stack: its time grows with the file's chunks and it asks for no memory, so a movie's writer
// may check what it wrote after every byte of room it had is spent.
#pragma once

#include <cstdint>
#include <string>

class FileSource;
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
    // The video stream's rate: `rate` frames in `scale` seconds (its stream header's, which the
    // players time frames by), and how many sound streams stand beside it.
    std::uint32_t rate = 0, scale = 0;
    std::uint32_t soundStreams = 0;
    // The video stream's format (its "strf" chunk's data): a bitmap header and what follows it.
    std::int64_t formatAt = 0;
    std::uint32_t formatBytes = 0;
};

// Where a frame of the video stream stands: its data (after the chunk's 8 bytes of name and
// size) and its length, 0 for an empty chunk, which repeats the frame before.
struct MovieFrame {
    std::int64_t at = 0;
    std::uint32_t bytes = 0;
    bool key = false;  // an index marks it a key frame (a compressor's frame decoded alone)
};
// Told each frame of the video stream in order as the check walks it, the first form's and the
// further forms' alike. What it was told stands only where the check then says kSound.
class MovieFrameSink {
public:
    virtual ~MovieFrameSink() = default;
    virtual void Frame(const MovieFrame& frame) = 0;
    // The frame whose data stands at `at` is a key frame (an OpenDML standard index says so, in
    // the list before or after the frame itself).
    virtual void KeyFrameAt(std::int64_t at) = 0;
    // What it was told so far does not stand: the frames are told again from the first (an
    // index found not in the file's order is read again, entry by entry).
    virtual void Restart() = 0;
};
// Checks a RIFF AVI movie's chunks and index against its file, through the file layer (names in
// the system's code page): kSound only where every chunk size, list and index entry lies within
// the file and agrees with the headers, so the system's reader can be handed it.
//
// kUnreadable: no file of a folder is at the name (a device, a data stream, a name the system
// would not take whole), it could not be opened, or the system failed a read of it part way.
// kNotMovie: no RIFF "AVI " form starts it. kDamaged: anything else short of sound; a file cut
// short (a full disk) is damaged, and framesWhole then counts the frames before the cut.
// Without an index the frames are counted as the movie list holds them; framesWhole counts the
// first form's frames, and a sound OpenDML movie says more (those of its further forms). Each
// frame is told to `sink` where it is given.
MovieFault CheckMovieFile(const std::string& fileName, MovieLayout* layout, MovieFrameSink* sink = nullptr);

// The same check of a movie's bytes from any source (a file, or memory for the fuzzers).
MovieFault CheckMovie(ImageSource& source, MovieLayout* layout, MovieFrameSink* sink = nullptr);

// Opens a movie's file as the check does (a device, a data stream or a name the system would not
// take whole refused; off Windows its "\\" are folders' "/"); false where it cannot be read.
bool OpenMovieSource(const std::string& fileName, FileSource* source);
