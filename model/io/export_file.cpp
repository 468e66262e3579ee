#include "model/io/export_file.h"

#include <cstring>
#include <filesystem>
#include <system_error>

#include "foundation/util/file_io.h"
#include "foundation/util/messages.h"
#include "foundation/util/stored_path.h"

namespace fs = std::filesystem;

bool ExportFile::Open(const String& target) {
    Discard();
    if (!CreateDirectoryPath(target)) return false;
    String resolved;
    ResolveFilePath(target, &resolved);
    scratch_ = std::string(HostPath(resolved).Text()) + ".new";
    stream_ = std::fopen(scratch_.c_str(), "wb");
    if (!stream_) return false;
    target_ = target;
    failed_ = false;
    return true;
}

bool ExportFile::Commit() {
    if (!stream_) return false;
    bool ok = !failed_;
    ok = (std::fflush(stream_) == 0) && ok && !std::ferror(stream_);
    ok = (std::fclose(stream_) == 0) && ok;
    stream_ = nullptr;
    std::error_code ec;
    if (ok) {
        const std::string target = scratch_.substr(0, scratch_.size() - 4);
        fs::rename(scratch_, target, ec);
        ok = !ec;
    }
    if (!ok) fs::remove(scratch_, ec);
    scratch_.clear();
    return ok;
}

void ExportFile::Discard() {
    if (!stream_) return;
    std::fclose(stream_);
    stream_ = nullptr;
    std::error_code ec;
    fs::remove(scratch_, ec);
    scratch_.clear();
}

String ExportFrameName(const String& name, int frame, const char* extension) {
    std::string stem = name.WithoutExtension().Text();
    if (frame != 0) {
        std::size_t part = stem.find_last_of("\\/:");
        part = part == std::string::npos ? 0 : part + 1;
        std::size_t end = stem.size();
        while (end > part && stem[end - 1] >= '0' && stem[end - 1] <= '9') --end;
        std::string digits = std::to_string(frame);
        std::size_t keep = end - part;
        if (keep + digits.size() > 8) keep = digits.size() >= 8 ? 0 : 8 - digits.size();
        stem = stem.substr(0, part + keep) + digits;
    }
    return String((stem + extension).c_str());
}

void ReportExportFailure(int textId) { MessageBoxRes(textId, 0); }
