// Helpers shared by the picture tests: PPM/PGM sources and reading a fixture file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "imaging/image.h"

struct Pnm {
    int width = 0, height = 0;
    std::vector<uint32_t> rgba;  // red in the low byte, alpha 255
    uint32_t At(int x, int y) const { return rgba[static_cast<size_t>(y) * width + x]; }
};

// Reads a binary PPM (P6) or PGM (P5) of maxval 255; width 0 when it cannot.
Pnm ReadPnm(const std::string& path);

// Path of a fixture in imaging/tests/data.
std::string Fixture(const std::string& name);

// Reads a picture file with the reader its signature picks; the load code.
int ReadPictureFile(const std::string& path, Image& image, int loadFlags);

// First difference between the image's pixels and the expected ones ("" when equal);
// alpha is compared only when withAlpha.
std::string ComparePixels(const Image& image, const Pnm& expected, bool withAlpha = false);
