// The kinds of still picture the program reads (Targa, PCX, ILBM and PICT), known as the
// program knows them: by the extensions it offers them under, and by the signature each
// reader tests a file's first bytes for.
#pragma once

#include <string>

enum class PictureKind { kNone, kTarga, kPcx, kIlbm, kPict };

// The kind a file name's extension names (case ignored): "tga"; "pcx", "pcc"; "iff", "lbm",
// "bbm", "ilbm"; "pic", "pct", "pict". kNone for any other, a movie's among them.
PictureKind PictureKindOfName(const std::string& fileName);
// True when the file opens and its content passes the signature test of the kind.
bool FileIsPictureOf(const std::string& fileName, PictureKind kind);
