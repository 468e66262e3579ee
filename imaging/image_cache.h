// The program-wide picture cache: one Image per file name, loaded on first request by
// whichever reader accepts the file's signature, and kept until purged.
#pragma once

#include <string>

#include "imaging/image.h"

// The image for the file and frame, loading it on a miss; null on failure. The status of
// the load is left in GetImageLoadStatus (0, 107, 109, 110).
Image* GetImage(const std::string& fileName, int frame, int loadFlags);

// Loads the file the record names (the frame of a numbered sequence); 0, 107, 109 or 110.
int LoadImageFile(Image& image, int frame, int loadFlags);

// Frees the rows of every record not flagged kept, except the current image while all of
// its rows are present; the records stay listed.
void PurgeImageCache();
// Frees the rows of every record flagged temporary and clears the current image.
void DropTemporaryImages();
// Frees every record and empties the cache.
void FreeAllImages();
// Lets go of every picture when the scene that read them is discarded: the rows of every
// record go (kept and current ones too) and each record is read from its file again at its
// next request, header-only ones included, so a file changed, removed or put in place since
// is what the next scene shows. The records stay listed where they are: decals of the
// clipboard and of windows that outlive the scene still point at them.
void ForgetImageFiles();
// The image a purge must keep.
void SetCurrentImage(Image* image);
// First record of the cache list (for inspection).
Image* FirstCachedImage();

// Movie frames come from the platform's movie reader when one is installed (the Windows
// build installs the AVI reader); it returns a load code as the picture readers do (0, 107,
// 109).
using MovieFrameLoader = int (*)(Image& image, int frame, int loadFlags);
void SetMovieFrameLoader(MovieFrameLoader loader);

// Where the load log lines go ("Can't find image file: [...]\n"); none by default.
using ImageLogSink = void (*)(const std::string& line);
void SetImageLogSink(ImageLogSink sink);

// Signature tests of movie files by name: AVI ("RIFF" with "AVI" at offset 8) and
// QuickTime ("mdat" at offset 4).
bool IsAviFile(const std::string& fileName);
bool IsQuickTimeFile(const std::string& fileName);

// Reads a picture from an open source with the reader its signature picks; 109 when no
// reader accepts it.
class ImageSource;
int ReadPicture(ImageSource& source, Image& image, int loadFlags);
