// The compressor the movie writer hands its frames to, as the user chose it ("Compression
// Options") and as section "AVI" of the profile file keeps it.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/windows/win32.h"

// "DIB ": uncompressed frames, with no compressor between the writer and the file.
constexpr std::uint32_t kUncompressedHandler = 0x20424944;

// Compressor settings, kept in section "AVI" of the profile file.
struct CompressorOptions {
    std::uint32_t handler = kUncompressedHandler;
    std::int32_t keyFrames = 15;
    std::int32_t quality = 7500;
    std::int32_t bytesPerSecond = 0;
    std::int32_t flags = 0;
};
CompressorOptions& MovieCompressorOptions();
// Reads and writes the five keys of section "AVI" of the given profile file.
void LoadCompressorOptions(const std::string& profilePath);
void SaveCompressorOptions(const std::string& profilePath);
// The system's compressor choice ("Compression Options"); false when cancelled.
bool ChooseCompressor(HWND owner);
