// Macintosh PICT version 2: the opcode stream is stepped over and the pixel maps
// (BitsRect, PackBitsRect, DirectBitsRect and their region forms) are decoded; the last
// one forms the picture.
#pragma once

#include "imaging/image.h"

class ImageSource;

bool IsPictFile(ImageSource& source);
// 0, 107, 109 or 110.
int PictRead(ImageSource& source, Image& image, int loadFlags);
