// ZSoft PCX: 24-bit (three planes of 8 bits), 256-colour (8 bits with or without the
// palette at the end) and up-to-16-colour planar (1 bit in up to 4 planes) pictures.
#pragma once

#include "imaging/image.h"

class ImageSource;

bool IsPcxFile(ImageSource& source);
// 0, 107, 109 or 110.
int PcxRead(ImageSource& source, Image& image, int loadFlags);
