// Names of numbered picture sequences: walk0001.tga with frame 12 is walk0012.tga.
#pragma once

#include <string>

// The file name for one frame of a numbered sequence. Frame 0 gives the name unchanged;
// otherwise the trailing digits of the stem are replaced by the frame number, padded with
// zeros to the count of digits replaced, the stem cut so that stem and number stay within
// 255 characters; a stem without digits gets the number appended; a name without an
// extension ends in ".".
std::string MakeNumberedFileName(const std::string& name, int frame);

// True when the stem of the name (before its extension) ends in a digit.
bool HasSequenceNumber(const std::string& name);

// The short (8.3) form tried when the numbered file is absent: the stem without its
// digits cut so that stem and unpadded number fit 8 characters.
std::string MakeShortNumberedFileName(const std::string& name, int frame);
