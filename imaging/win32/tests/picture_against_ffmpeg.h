// The picture cache's read of a movie's frame against ffmpeg's decode of it, for the movie tests
// of this folder (defined in damaged_movie_test.cpp).
#pragma once

#include <string>

// The most a channel of frame `frame` (counted from 1) read as a picture differs from ffmpeg's
// decode of that position (rows of red, green, blue from the top): a compressor's frames, whose
// two decoders may round apart; 256 where it was not read.
int MostUnlike(const std::string& movie, int frame, const std::string& decoded);
