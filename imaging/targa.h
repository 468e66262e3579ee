// Truevision Targa 2.0: reads types 1, 2, 3 (raw) and 9, 10, 11 (run-length) at 8, 15, 16,
// 24 and 32 bits, either row order, with the extension area's key colour and alpha type
// and this program's developer block; writes run-length or random-access rows, the
// extension area, the footer and the developer block.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "imaging/image.h"

class ImageSource;

// --- Reader ---
bool IsTgaWithFooter(ImageSource& source);
bool IsTgaFile(ImageSource& source);
// The text of the header's image ID field (empty when the picture has none), which the pixel
// reader skips; false when the source holds no whole header and field. Nothing else is read.
bool TgaImageId(ImageSource& source, std::string* id);
// 0, 107, 109 or 110.
int TgaRead(ImageSource& source, Image& image, int loadFlags);

// --- Writer ---
// Handles are small integers; -1 stands for "no file": the row writers then succeed
// without doing anything, so a render without Targa output can call them unconditionally.

// Starts a new file and writes its 18-byte header; the handle or -1. The file is written
// beside path and takes its place at a successful TgaClose: a failed or abandoned write
// leaves what was at path as it was. A scratch picture (the ray tracer's temporary ones) is
// not waited for to reach the disk. imageId (at most 255 bytes) goes into the header's image ID
// field, which readers of the picture skip: a writer marks there what made the picture. The
// rows then follow it, and the row offsets below count from its end.
int TgaCreateFile(const std::string& path, int width, int height, int depth, bool runLength,
                  bool scratch = false, const std::string& imageId = std::string());
// Opens an existing uncompressed file for reading and writing its rows in place, header
// untouched; the handle or -1.
int TgaOpenFile(const std::string& path);
// Appends one run-length encoded row of width pixels (4 bytes each: blue, green, red,
// alpha). Depth 32 writes four bytes a pixel, 24 three, 16 two and 8 one. 1 on success.
int TgaWriteRow(int handle, int width, int depth, const void* pixels);
// Writes an uncompressed row at 18 + ID length + row x width x depth / 8; 1 on success.
int TgaWriteRowAt(int handle, const void* pixels, int row, int width, int depth);
// Reads an uncompressed row from the same offset into 4-byte pixels; 1 on success.
int TgaReadRowAt(int handle, void* pixels, int row, int width, int depth);
// Overwrites bytes of the file at an offset (a header field), leaving the row position
// alone; 1 on success, and for the handle -1.
int TgaWriteBytesAt(int handle, int64_t offset, const void* bytes, size_t count);
// Positions an uncompressed file at the start of a row; 1 on success.
int TgaSeekRow(int handle, int width, int row, int depth);
// Writes the developer block after the pixel data; returns its offset (64 bits: the pixels
// of a large picture pass 2 GB), or -1. The transform (three rows of three then the
// translation, null for none) moves both points.
int64_t TgaWriteDeveloperBlock(int handle, const uint32_t values[3], const std::vector<DeveloperItem>& items,
                               const float* transform);

// Attributes type written for depths above 24: pass kTgaStraightAlpha (what the renderer
// and the map export pass as 1) or kTgaPremultipliedAlpha.
enum : int { kTgaStraightAlpha = 1, kTgaPremultipliedAlpha = 4 };

// Completes the file: the depth byte (and the descriptor's alpha bits) of the header, the
// extension area after all pixel data and the developer block, and the footer; closes the
// file on every path. keyColor holds three components 0..255 (first, second, third), null
// for black. 1 on success. An extension area or developer block past 4 GB, where the
// footer's 32-bit offsets cannot reach, is left unnamed (offset 0).
int TgaClose(int handle, const float* keyColor, float aspect, int depth, int64_t developerOffset, int alphaType);

// Closes the file without completing it: a file of TgaCreateFile goes, and what was at its
// path stays as it was. The handle -1 does nothing.
void TgaAbandon(int handle);

// Writes an image as a run-length Targa: 32 bits with alpha when it has four channels and
// keepAlpha, 8-bit grey for one channel without a colour map, else 24 bits. 1 on success.
int SaveImageAsTga(const Image& image, const std::string& fileName, bool keepAlpha);
