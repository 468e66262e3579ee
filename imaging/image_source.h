// A readable, seekable stream of picture bytes: an open file or a block of memory. The
// picture readers and the signature tests take one, so they run the same on files, on
// fixtures in memory and under the fuzzers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

class ImageSource {
public:
    virtual ~ImageSource() = default;
    // Reads up to n bytes at the current position; returns how many were read.
    virtual size_t Read(void* buffer, size_t n) = 0;
    // Moves to an absolute position; false when it lies outside the stream.
    virtual bool Seek(int64_t position) = 0;
    virtual int64_t Tell() const = 0;
    virtual int64_t Size() const = 0;

    // Reads exactly n bytes at position; false on a short read.
    bool ReadAt(int64_t position, void* buffer, size_t n);
    // Reads exactly n bytes at the current position.
    bool ReadExact(void* buffer, size_t n) { return Read(buffer, n) == n; }
};

class MemorySource : public ImageSource {
public:
    MemorySource(const void* data, size_t size) : data_(static_cast<const uint8_t*>(data)), size_(size) {}
    explicit MemorySource(const std::string& bytes) : MemorySource(bytes.data(), bytes.size()) {}
    size_t Read(void* buffer, size_t n) override;
    bool Seek(int64_t position) override;
    int64_t Tell() const override { return static_cast<int64_t>(position_); }
    int64_t Size() const override { return static_cast<int64_t>(size_); }

private:
    const uint8_t* data_;
    size_t size_;
    size_t position_ = 0;
};

// An open file in untranslated byte mode, closed when the source goes.
class FileSource : public ImageSource {
public:
    FileSource() = default;
    ~FileSource() override { Close(); }
    FileSource(const FileSource&) = delete;
    FileSource& operator=(const FileSource&) = delete;

    bool Open(const std::string& path);
    void Close();
    bool IsOpen() const { return file_ != nullptr; }
    size_t Read(void* buffer, size_t n) override;
    bool Seek(int64_t position) override;
    int64_t Tell() const override;
    int64_t Size() const override { return size_; }

private:
    std::FILE* file_ = nullptr;
    int64_t size_ = 0;
};

// Sequential reads through a buffer, for the pixel decoders.
class BufferedReader {
public:
    explicit BufferedReader(ImageSource& source, size_t bufferSize = 65536) : source_(source), buffer_(bufferSize) {}
    bool Get(uint8_t* byte) {
        if (at_ == filled_ && !Fill()) return false;
        *byte = buffer_[at_++];
        return true;
    }
    // Reads exactly n bytes; false on a short read.
    bool GetN(uint8_t* out, size_t n);
    // Skips n bytes; false when the stream ends first.
    bool Skip(size_t n);

private:
    bool Fill();
    ImageSource& source_;
    std::vector<uint8_t> buffer_;
    size_t at_ = 0, filled_ = 0;
};

// Byte-order helpers for the readers.
inline uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
inline uint32_t Le32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}
inline uint16_t Be16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }
inline uint32_t Be32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 |
           static_cast<uint32_t>(p[3]);
}
