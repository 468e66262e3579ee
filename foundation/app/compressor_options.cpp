/*
 * Keeps one set of AVI compressor options, filled from the profile's AVI section and handed out
 * read-only.
 */
#include "foundation/app/neighbour_services.h"

#include "foundation/windows/profile.h"

namespace {
// "DIB " read as a little-endian 32-bit number.
constexpr std::uint32_t kDibHandler = 'D' | ('I' << 8) | ('B' << 16) | (static_cast<std::uint32_t>(' ') << 24);
CompressorOptions g_options{kDibHandler, 15, 7500, 0, 0};
}  // namespace

void LoadCompressorOptions(void*) {
    // The profile call works on an int, so the default goes in as decimal text, 541215044 for "DIB
    // "; the cast back keeps the bits of a negative number.
    int handler = static_cast<int>(kDibHandler);
    GetProfileInt("AVI", "Handler", std::to_string(handler), &handler);
    g_options.handler = static_cast<std::uint32_t>(handler);
    GetProfileInt("AVI", "Key", "15", &g_options.keyFrames);
    GetProfileInt("AVI", "Quality", "7500", &g_options.quality);
    GetProfileInt("AVI", "Bytes", "0", &g_options.bytesPerSecond);
    GetProfileInt("AVI", "Flags", "0", &g_options.flags);
}

const CompressorOptions& GetCompressorOptions() { return g_options; }
