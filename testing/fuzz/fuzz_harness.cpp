/*
 * Wraps each input in a count of pool blocks and gives the targets their files and streams. Run
 * sets up the scratch folder, counts, calls the body and counts again, ending the process on a
 * difference. Everything written by name lands under Folder(), while the streams come from memory
 * or from anonymous temporary files.
 */
#include "testing/fuzz/fuzz_harness.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "foundation/util/memory_pool.h"
#include "foundation/util/stored_path.h"
#include "testing/temp_dir.h"

namespace fuzz {

const std::string& Folder() {
    static TempDir dir;
    // The comma expression makes this a one-time step, and statics initialise in order, so the
    // folder exists before its path becomes the base.
    static const bool based = (SetBaseDirectory(String(dir.Path().c_str())), true);
    (void)based;
    return dir.Path();
}

std::string InFolder(const std::string& name) { return Folder() + name; }

std::string Fixture(const std::string& relative) { return std::string(KX_SOURCE_DIR) + "/" + relative; }

bool CopyFile(const std::string& from, const std::string& to) {
    std::error_code error;
    std::filesystem::create_directories(std::filesystem::path(to).parent_path(), error);
    return std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing, error);
}

std::string WriteInput(const std::uint8_t* data, std::size_t size, const std::string& name) {
    const std::string path = InFolder(name);
    std::error_code error;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), error);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    return path;
}

std::FILE* OpenInput(const std::uint8_t* data, std::size_t size) {
    // An empty input skips fmemopen, which may refuse a size of zero, and gets an empty temporary
    // file. The const_cast holds because "rb" never writes to the buffer.
    if (size > 0) {
        if (std::FILE* f = fmemopen(const_cast<std::uint8_t*>(data), size, "rb")) return f;
    }
    std::FILE* f = std::tmpfile();
    if (!f) return nullptr;
    if (size) std::fwrite(data, 1, size, f);
    std::rewind(f);
    return f;
}

std::FILE* ScratchStream() { return std::tmpfile(); }

std::vector<std::string> Lines(const std::string& text, std::size_t most) {
    std::vector<std::string> lines;
    std::size_t at = 0;
    while (at < text.size() && lines.size() < most) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(at, end - at);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
        // Stepping past the line end means "a\n" gives one line, not a second empty one, while
        // "a\n\nb" gives "a", "" and "b".
        at = end + 1;
    }
    return lines;
}

std::string Written(const std::function<void(std::FILE*)>& write) {
    std::string text;
    if (std::FILE* out = ScratchStream()) {
        write(out);
        // The position stands for the size, so `write` must leave the stream at its end. A failed
        // ftell (-1) gives an empty text.
        const long size = std::ftell(out);
        text.resize(size > 0 ? std::size_t(size) : 0);
        std::rewind(out);
        if (!text.empty() && std::fread(&text[0], 1, text.size(), out) != text.size()) text.clear();
        std::fclose(out);
    }
    return text;
}

void Expect(bool holds, const char* rule) {
    if (holds) return;
    std::fprintf(stderr, "==fuzz== broken after the read: %s\n", rule);
    std::abort();
}

int Run(const std::uint8_t* data, std::size_t size, void (*body)(const std::uint8_t*, std::size_t)) {
    // Called before the first count, so that setting up the folder falls outside what is measured.
    Folder();
    ClearPoolError();
    long long before = PoolBlocksInUse();
    body(data, size);
    long long after = PoolBlocksInUse();
    // With 10 blocks before and 14 after, 14 becomes the new baseline: a second run that ends at
    // 14 passes, one that ends at 18 aborts. A pool error skips the second run and goes straight
    // to the report.
    if (after != before && !PoolErrorOccurred()) {
        // What the program makes once and keeps (tables, names held in statics) is made by
        // the first input that needs it: the same input again must then balance.
        before = after;
        body(data, size);
        after = PoolBlocksInUse();
    }
    if (after != before || PoolErrorOccurred()) {
        std::fprintf(stderr, "==fuzz== pool balance: %lld blocks in use before the input, %lld after%s\n", before,
                     after, PoolErrorOccurred() ? "; a pool free met a pointer of no chunk" : "");
        std::abort();
    }
    return 0;
}

}  // namespace fuzz
