// AVI movies through Video for Windows: the movie writer the render loop appends frames
// to, its compressor settings, and the frame reader the picture cache uses for AVI files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/windows/win32.h"
#include "imaging/image.h"
#include "imaging/movie_check.h"

// Compressor settings, kept in section "AVI" of the profile file.
struct CompressorOptions {
    uint32_t handler = 0x20424944;  // "DIB ": uncompressed
    int32_t keyFrames = 15;
    int32_t quality = 7500;
    int32_t bytesPerSecond = 0;
    int32_t flags = 0;
};
CompressorOptions& MovieCompressorOptions();
// Reads and writes the five keys of section "AVI" of the given profile file.
void LoadCompressorOptions(const std::string& profilePath);
void SaveCompressorOptions(const std::string& profilePath);
// The system's compressor choice ("Compression Options"); false when cancelled.
bool ChooseCompressor(HWND owner);

// True when a movie can be named so: a name the system takes whole, no longer than the disk it
// goes on keeps a name (a longer one would be cut, and two such names that begin alike would
// be one file). Else a box says why; nothing is written. The render loop asks before its first
// frame, OpenAVI again.
bool MovieNameHolds(const std::string& fileName);
// How the disk a file goes on keeps a name: as many UTF-16 units as the volume says it keeps
// of one (GetVolumeInformationA's longest name: NTFS keeps 255, whatever a character takes in
// the code page), and where the system keeps its files on a Unix disk (Wine), no more than the
// 255 bytes such a disk keeps of the name in the Unix side's encoding (UTF-8: a Japanese
// character takes three); Wine cuts a longer one short without a word, its extension too.
struct DiskNames {
    std::size_t units = 255;
    bool unixBytes = false;
};
DiskNames DiskNamesOf(const std::string& path);
// The bytes of the longest start of a name, on whole characters, that such a disk keeps.
std::size_t NameStartKept(const char* name, const DiskNames& disk);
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
// The files a movie is in, in order, to be played in turn: where `fileName` is the first file
// of the movie last written (MovieLeft) as that movie left it, every file of it that was kept
// under a name ("walk.avi", "walk-2.avi", ...) and is still the file the movie left there (its
// disk's and its own number, length and write time), `fileName` first; else `fileName` alone.
std::vector<std::string> MovieFilesOf(const std::string& fileName);
// The same, with the files it lists that are still marked as the movie's file of their place but
// no longer of the length the movie left them (cut short by another program) in `changed`: they
// are not the movie's as it was written, and are not played.
std::vector<std::string> MovieFilesOf(const std::string& fileName, std::vector<std::string>* changed);

struct AviInfo {
    int width = 0, height = 0, bytesPerPixel = 0;
    long frameCount = 0;
    // The video stream's rate (`rate` frames in `scale` seconds) and the sound streams beside it.
    std::uint32_t rate = 0, scale = 0;
    std::uint32_t soundStreams = 0;
};
// Every reader below reads only a movie CheckMovieFile found sound, and reads it itself: each
// frame where the check met it (an empty chunk repeats the frame before; an OpenDML movie's
// further forms too), plain rows as the file holds them, and only a compressed frame's bytes
// through the system's decompressor.
// Size, depth and length of the movie (frame counted from 1; 0 reads frame 1), whatever the
// kind of its frames; `fault` says why not where it is given (kDamaged: the movie's chunks,
// headers and index do not agree with its file).
bool ReadAviInfo(int frame, const std::string& fileName, AviInfo* info, MovieFault* fault = nullptr);
// One frame as rows of red, green, blue bytes from the top, width x 3 each; false when the
// frame cannot be read (or is of a kind no one here reads) or does not fit the buffer.
bool ReadAviFrame(int frame, const std::string& fileName, uint8_t* rgb, size_t bufferSize, AviInfo* info);
// The check a movie gets before anything of it is read, with the verdict kept as the readers
// above keep it.
MovieFault CheckMovieForSystem(const std::string& fileName);
// How many times the readers above walked a movie's file with CheckMovieFile: a settled file
// (the system changed it a few seconds before its check, or the same look of it was seen a few
// seconds before) that is still the file checked (its disk's and its own number, length, write
// time and the system's change time) keeps its verdict and is not walked again.
std::uint64_t MovieChecksMade();
// For tests: the disk keeps no change time (as FAT keeps none), so every read checks the movie.
void SetMovieChangeTimesUnknownForTests(bool unknown);
// For tests: the clock the kept verdicts settle by stands still at the system's time now and
// `seconds` more (fewer where negative), or (not stopped) is the system's again.
void SetMovieClockForTests(bool stopped, std::int64_t seconds = 0);
// Why a frame of a movie was not read, for the windows that show movies.
enum class FrameRefusal {
    kNone,        // read
    kUnreadable,  // no movie there, or the system failed a read of it
    kDamaged,     // its chunks, headers and index do not agree with its file
    kKind,        // its frames are of a kind no one here reads (YUV rows, a compressor the system lacks)
    kTooLarge,    // its frames pass the picture size limit, or memory was refused on the way
    kNotDecoded,  // its compressed frames' decompressor failed in its worker (crashed, hung, ended)
    kNoDecoder,   // the worker its compressed frames are decoded in could not be started
    kCancelled,   // the reader gave the read up (SetMovieDecodeCancel): nothing is known of it
};
// One frame (counted from 1; 0 reads frame 1, a frame past the end the last) as rows of red,
// green, blue bytes from the top, width x 3 each, with the movie's size, length and rate in
// `info`; only the size, length and rate without `rgb`. The same reading as the picture cache's:
// nothing is said here.
FrameRefusal ReadMovieFrame(int frame, const std::string& fileName, AviInfo* info, std::vector<uint8_t>* rgb);
// Says why a movie could not be shown, in the words the picture cache gives a backdrop: a damaged
// movie (SayMovieDamaged), one of a kind no one here reads (naming its kind), one whose
// decompressor failed in its worker or whose worker could not be started (SayMovieNotDecoded), one
// that passes the picture size limit; else "Unrecognizable File Format!" (nothing for a read
// given up). Every time: a window asked for it.
void SayMovieNotShown(const std::string& fileName, FrameRefusal why, HWND parent);
// Reads one frame into the image: 0, 109 when the movie or the frame cannot be read, 107 for a
// frame past the picture size limit (refused before anything is allocated for it) or memory
// refused on the way. A damaged movie is said in a box naming it (SayMovieDamaged), and one
// whose frames are of a kind no one here reads (YUV rows, a compressor the system lacks) in a
// box naming it and its kind, and one whose decompressor failed on its frames in its worker
// (SayMovieNotDecoded), each once for each version of its file: a picture is read again at
// every redraw.
int LoadAviImage(Image& image, int frame, int loadFlags);
// Says the movie (named as the user gave it) is damaged and was not read: every time, or only
// where this version of its file was not said before and on the thread of the user's boxes.
void SayMovieDamaged(const std::string& fileName, bool everyTime);
// Says a compressed movie's frames could not be decoded: the system's decompressor failed on them
// in its worker (`workerFailed`: it crashed, hung or ended; movie_decoder.h), or the worker could
// not be started. Every time, or only where this version of its file was not said before and on
// the thread of the user's boxes. (LoadAviImage says so of a picture.)
void SayMovieNotDecoded(const std::string& fileName, bool workerFailed, bool everyTime);
// Makes the picture cache read AVI files through LoadAviImage.
void InstallAviReader();
