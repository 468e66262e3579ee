// IFF ILBM (EA IFF 85 interleaved bitmaps): FORM, LIST and CAT groups, PROP defaults,
// BMHD, CMAP, CAMG and BODY with no compression or ByteRun1; 1 to 8 planes of indices
// (extra-half-brite included) and 24 planes of colour.
#pragma once

#include "imaging/image.h"

class ImageSource;

bool IsIlbmFile(ImageSource& source);
// 0, 107 or 110.
int IlbmRead(ImageSource& source, Image& image, int loadFlags);
