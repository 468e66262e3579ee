/*
 * Implements the byte streams the picture readers use, over memory or an open file, and a buffer
 * for sequential reads. BufferedReader pulls blocks from its source, so the source's own position
 * runs ahead of the bytes handed out.
 */
#include "imaging/image_source.h"

#include <algorithm>
#include <cstring>

#include "foundation/util/file_io.h"

bool ImageSource::ReadAt(int64_t position, void* buffer, size_t n) {
    return Seek(position) && ReadExact(buffer, n);
}

size_t MemorySource::Read(void* buffer, size_t n) {
    // Cannot wrap, as position_ never passes size_. With 10 bytes and position 8, a request for 5
    // gives 2.
    size_t left = size_ - position_;
    if (n > left) n = left;
    if (n) std::memcpy(buffer, data_ + position_, n);
    position_ += n;
    return n;
}

bool MemorySource::Seek(int64_t position) {
    // The end itself is a valid position; reads there return 0.
    if (position < 0 || static_cast<uint64_t>(position) > size_) return false;
    position_ = static_cast<size_t>(position);
    return true;
}

bool FileSource::Open(const std::string& path) {
    Close();
    file_ = std::fopen(path.c_str(), "rb");
    if (!file_) return false;
    // 64-bit positions: a picture may pass 2 GB, and a long is 32 bits on Windows.
    if (FileStreamSeek(file_, 0, SEEK_END) != 0) {
        Close();
        return false;
    }
    size_ = FileStreamTell(file_);
    FileStreamSeek(file_, 0, SEEK_SET);
    return size_ >= 0;
}

void FileSource::Close() {
    if (file_) std::fclose(file_);
    file_ = nullptr;
    size_ = 0;
}

size_t FileSource::Read(void* buffer, size_t n) { return file_ ? std::fread(buffer, 1, n, file_) : 0; }

bool FileSource::Seek(int64_t position) {
    // Checked against the size taken at Open, as stdio itself may accept a position past the end.
    if (!file_ || position < 0 || position > size_) return false;
    return FileStreamSeek(file_, position, SEEK_SET) == 0;
}

int64_t FileSource::Tell() const { return file_ ? FileStreamTell(file_) : 0; }

bool BufferedReader::Fill() {
    at_ = 0;
    filled_ = source_.Read(buffer_.data(), buffer_.size());
    return filled_ > 0;
}

// On failure, out may already hold part of the bytes.
bool BufferedReader::GetN(uint8_t* out, size_t n) {
    while (n) {
        if (at_ == filled_ && !Fill()) return false;
        size_t take = std::min(n, filled_ - at_);
        std::memcpy(out, buffer_.data() + at_, take);
        at_ += take;
        out += take;
        n -= take;
    }
    return true;
}

// Reads through the skipped bytes rather than seeking, which keeps buffer and source in step.
bool BufferedReader::Skip(size_t n) {
    while (n) {
        if (at_ == filled_ && !Fill()) return false;
        size_t take = std::min(n, filled_ - at_);
        at_ += take;
        n -= take;
    }
    return true;
}
