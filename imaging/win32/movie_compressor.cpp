/*
 * Keeps one set of video compressor settings for the whole process and moves it between a profile
 * file, the system's compressor dialog and callers. Loading overwrites the set, the dialog starts
 * from it and updates it when accepted, and saving writes it out, so a choice lasts beyond the
 * process only if a save follows.
 */
#include "imaging/win32/movie_compressor.h"

#include <vfw.h>

#include <cstdio>

#include "foundation/windows/profile.h"

namespace {

CompressorOptions options;

}  // namespace

CompressorOptions& MovieCompressorOptions() { return options; }

void LoadCompressorOptions(const std::string& path) {
    const char* p = path.c_str();
    // A missing key gives the default named here, not the value held before, so these defaults
    // must match those of CompressorOptions.
    options.handler = static_cast<uint32_t>(
        GetPrivateProfileIntA("AVI", "Handler", static_cast<int>(kUncompressedHandler), p));
    options.keyFrames = static_cast<int32_t>(GetPrivateProfileIntA("AVI", "Key", 15, p));
    options.quality = static_cast<int32_t>(GetPrivateProfileIntA("AVI", "Quality", 7500, p));
    options.bytesPerSecond = static_cast<int32_t>(GetPrivateProfileIntA("AVI", "Bytes", 0, p));
    options.flags = static_cast<int32_t>(GetPrivateProfileIntA("AVI", "Flags", 0, p));
}

void SaveCompressorOptions(const std::string& path) {
    SettingsSave save(path);  // the five keys in one step
    auto put = [&](const char* key, long value) {
        char text[32];
        std::snprintf(text, sizeof text, "%d", static_cast<int>(value));
        WriteProfileStringIn(path, "AVI", key, text);
    };
    // Written as a signed decimal: "DIB " (0x20424944) becomes 541215044, and a code with its top
    // bit set becomes negative.
    put("Handler", static_cast<long>(static_cast<int32_t>(options.handler)));
    put("Key", options.keyFrames);
    put("Quality", options.quality);
    put("Bytes", options.bytesPerSecond);
    put("Flags", options.flags);
}

bool ChooseCompressor(HWND owner) {
    COMPVARS cv = {};
    cv.cbSize = sizeof cv;
    cv.dwFlags = ICMF_COMPVARS_VALID;
    cv.fccType = ICTYPE_VIDEO;
    // A handler of 0 opens the dialog on uncompressed frames.
    cv.fccHandler = options.handler ? options.handler : kUncompressedHandler;
    cv.lKey = options.keyFrames;
    cv.lQ = options.quality;
    cv.lDataRate = options.bytesPerSecond;
    // Cancelling returns before anything is copied back, so the settings stay as they were.
    if (!ICCompressorChoose(owner, ICMF_CHOOSE_KEYFRAME | ICMF_CHOOSE_DATARATE | ICMF_CHOOSE_PREVIEW | ICMF_CHOOSE_ALLCOMPRESSORS,
                            nullptr, nullptr, &cv, const_cast<LPSTR>("Compression Options")))
        return false;
    options.handler = cv.fccHandler;
    options.keyFrames = cv.lKey;
    options.quality = cv.lQ;
    options.bytesPerSecond = cv.lDataRate;
    options.flags = static_cast<int32_t>(cv.dwFlags);
    // Frees what the dialog allocated within cv; the values kept are plain numbers copied out
    // before.
    ICCompressorFree(&cv);
    return true;
}

