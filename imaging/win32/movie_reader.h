// The picture reader of AVI movies: each frame of a movie the check found sound, read by the
// program itself where the check met it (an empty chunk repeats the frame before; an OpenDML
// movie's further forms too), plain rows as the file holds them, and only a compressed frame's
// bytes through the system's decompressor (in its worker, movie_decoder.h); and the boxes that
// say why a movie is not shown.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/windows/win32.h"
#include "imaging/image.h"
#include "imaging/movie_check.h"

struct AviInfo {
    int width = 0, height = 0, bytesPerPixel = 0;
    long frameCount = 0;
    // The video stream's rate (`rate` frames in `scale` seconds) and the sound streams beside it.
    std::uint32_t rate = 0, scale = 0;
    std::uint32_t soundStreams = 0;
};
// Size, depth and length of the movie (frame counted from 1; 0 reads frame 1), whatever the
// kind of its frames; `fault` says why not where it is given (kDamaged: the movie's chunks,
// headers and index do not agree with its file).
bool ReadAviInfo(int frame, const std::string& fileName, AviInfo* info, MovieFault* fault = nullptr);
// One frame as rows of red, green, blue bytes from the top, width x 3 each; false when the
// frame cannot be read (or is of a kind no one here reads) or does not fit the buffer.
bool ReadAviFrame(int frame, const std::string& fileName, std::uint8_t* rgb, std::size_t bufferSize, AviInfo* info);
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
FrameRefusal ReadMovieFrame(int frame, const std::string& fileName, AviInfo* info, std::vector<std::uint8_t>* rgb);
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
