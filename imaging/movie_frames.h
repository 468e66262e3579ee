// A sound movie's frames as the picture reader takes them: where each frame of its video stream
// stands in the file (the first form's and every OpenDML form's), read from the chunks the movie
// check walked, and the plain rows of a frame turned into pixels. Compressed frames are the
// system's to decompress (imaging/win32/movie_reader.cpp); YUV rows and kinds no decompressor
// takes are read by no one, and the reader says so.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "imaging/movie_check.h"

class ImageSource;

struct MovieFrames {
    MovieLayout layout;
    std::vector<std::uint8_t> format;  // the video stream's format: its bitmap header, masks and colours
    std::vector<MovieFrame> frames;    // every frame of the video stream, in order
};

// Checks the movie (CheckMovie) and lists its frames where it is sound. Asks for memory: a
// refusal is thrown (std::bad_alloc, std::length_error), as every reader's.
MovieFault ListMovieFrames(ImageSource& source, MovieFrames* movie);
// The same of a file, opened as the check opens it (OpenMovieSource).
MovieFault ListMovieFramesOfFile(const std::string& fileName, MovieFrames* movie);

// The frame (counted from 0) whose bytes show frame `n`: an empty chunk repeats the frame before
// it, and empty chunks before the first frame with bytes show that one, as a player shows it
// from the start; -1 where no frame has bytes.
long ShownFrame(const MovieFrames& movie, long n);
// The key frame (counted from 0) a compressor's frame `n` is decoded from: the last frame at or
// before it with bytes that the index marks so, else the movie's first.
long KeyFrameBefore(const MovieFrames& movie, long n);

// True where the frames are plain rows this reader turns into pixels itself: 1, 4, 8, 16, 24 or
// 32 bits a pixel (16 bits as 5-5-5), or bit fields of 16 or 32.
bool PlainMovieRows(const MovieFrames& movie);
// A plain frame's rows (`bytes`, its chunk's data, `n` of them) as rows of red, green and blue
// from the top, width x 3 each, into `rgb` (width x height x 3 bytes); false where the format or
// the bytes are short of what the rows need.
bool PlainFrameToRgb(const MovieFrames& movie, const std::uint8_t* bytes, std::size_t n, std::uint8_t* rgb);
// Reads frame `index`'s data (its chunk as listed, not an empty one) from the source; false where
// the source no longer holds there a chunk of that size (the file changed since its check) or
// the system failed the read.
bool ReadMovieFrameBytes(ImageSource& source, const MovieFrames& movie, long index,
                         std::vector<std::uint8_t>* bytes);
