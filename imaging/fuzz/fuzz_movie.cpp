// Fuzz target of the movie check: the input is checked from memory and as a file, as the
// program checks a movie before the system's readers see it. Both looks give one answer, and
// what a sound movie's layout says is what those readers are then handed. A sound movie's
// frames are listed and its first and last read as the picture reader reads them. The file is
// then mended as the movie writer mends a file the disk took short (KeepWholeFrames), and its
// marks read as Play and a movie rendered again read them (ReadMovieMarks, ReadMovieFileList).
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "imaging/avi_file.h"
#include "foundation/util/code_page.h"
#include "imaging/image_source.h"
#include "imaging/movie_check.h"
#include "imaging/movie_frames.h"
#include "testing/fuzz/fuzz_harness.h"

namespace {

// The mending a movie writer's file gets when the disk took it short: it walks the same chunks
// with counts of its own, so whatever the file holds it ends, leaves a file it does not mend as
// it was, and a file it mends is cut to its whole frames and their index.
void Mend(const std::string& name, const std::uint8_t* data, std::size_t size) {
    std::FILE* file = std::fopen(name.c_str(), "r+b");
    if (!file) return;
    std::uint32_t kept = 0;
    const MovieMend mend = KeepWholeFrames(file, 1000, &kept);
    std::fclose(file);
    std::string after;
    if (std::FILE* back = std::fopen(name.c_str(), "rb")) {
        char block[4096];
        for (std::size_t n; (n = std::fread(block, 1, sizeof block, back)) > 0;) after.append(block, n);
        std::fclose(back);
    }
    if (mend == MovieMend::kNotMovie || mend == MovieMend::kNoWholeFrame) {
        fuzz::Expect(after.size() == size && (size == 0 || std::memcmp(after.data(), data, size) == 0),
                     "a file the mending passes by is as it was");
        fuzz::Expect(kept == 0, "a file the mending passes by keeps no frame");
        return;
    }
    if (mend != MovieMend::kMended) return;
    fuzz::Expect(kept >= 1 && kept <= 1000, "a mended file keeps a whole frame, and no more than written");
    // Cut after its last whole frame, within what it held, and given their index.
    fuzz::Expect(after.size() <= size + 8 + 16 * static_cast<std::size_t>(kept),
                 "a mended file is its whole frames and their index");
}

// The frames of a sound movie as the picture reader lists and reads them: one for every frame
// said, each within the file; a plain one's rows turned into pixels.
void Frames(const std::uint8_t* data, std::size_t size, const MovieLayout& layout) {
    MemorySource source(data, size);
    MovieFrames movie;
    fuzz::Expect(ListMovieFrames(source, &movie) == MovieFault::kSound, "a sound movie lists its frames");
    fuzz::Expect(movie.frames.size() == layout.framesSaid, "every frame said is listed");
    for (const MovieFrame& frame : movie.frames)
        fuzz::Expect(frame.at >= 8 && static_cast<std::uint64_t>(frame.at) + frame.bytes <= size,
                     "a listed frame lies within the file");
    if (static_cast<std::uint64_t>(layout.width) * layout.height > (1u << 20)) return;
    std::vector<std::uint8_t> bytes, rgb(static_cast<std::size_t>(layout.width) * layout.height * 3);
    for (long n : {0L, static_cast<long>(movie.frames.size()) - 1}) {
        const long shown = ShownFrame(movie, n);
        if (shown < 0) continue;
        fuzz::Expect(ReadMovieFrameBytes(source, movie, shown, &bytes), "a listed frame reads");
        if (PlainMovieRows(movie))
            fuzz::Expect(PlainFrameToRgb(movie, bytes.data(), bytes.size(), rgb.data()),
                         "a sound movie's plain frame is whole rows");
    }
}

std::uint32_t Le32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// The marks of a movie's file and the list of its files: read within the input, and every file
// a list names is a whole name of a file of the first one's folder. (The list is read where the
// marks say it is, and from the input's start as well, taking the movie and code page it says,
// so the reader's every step is reached.)
void Marks(const std::uint8_t* data, std::size_t size) {
    MovieMarks marks;
    std::vector<MovieFileNamed> files;
    auto named = [&] {
        for (const MovieFileNamed& file : files)
            fuzz::Expect(!file.name.empty() && file.part >= 2 && !LastSeparator(file.name.c_str(), true) &&
                             !EndsInHalfChar(file.name.c_str()) && file.name.find('\0') == std::string::npos,
                         "a listed file is a whole name of a file of the first one's folder");
    };
    if (ReadMovieMarks(data, size, &marks) && marks.listAt && marks.listAt < size) {
        const std::size_t bytes = std::min<std::size_t>(marks.listRoom, size - marks.listAt);
        ReadMovieFileList(data + marks.listAt, bytes, marks.mark.movie, 932, &files);
        named();
    }
    if (size >= 36) {
        const std::uint64_t movie = static_cast<std::uint64_t>(Le32(data + 28)) << 32 | Le32(data + 24);
        ReadMovieFileList(data, size, movie, Le32(data + 20), &files);
        named();
    }
}

void Body(const std::uint8_t* data, std::size_t size) {
    Marks(data, size);
    MemorySource source(data, size);
    MovieLayout layout;
    const MovieFault fault = CheckMovie(source, &layout);
    MovieLayout fromFile;
    const std::string name = fuzz::WriteInput(data, size, "movie.avi");
    const MovieFault fileFault = CheckMovieFile(name, &fromFile);
    Mend(name, data, size);
    fuzz::Expect(fault == fileFault, "the file and its bytes give one answer");
    fuzz::Expect(layout.fileBytes == size, "the layout gives the file's length");
    if (fault != MovieFault::kSound) return;
    fuzz::Expect(fromFile.framesWhole == layout.framesWhole && fromFile.framesSaid == layout.framesSaid,
                 "the file and its bytes give one layout");
    fuzz::Expect(layout.framesWhole >= 1 && layout.framesWhole <= layout.framesSaid,
                 "a sound movie has frames, no more whole than said");
    fuzz::Expect(layout.width >= 1 && layout.width <= 32767 && layout.height >= 1 && layout.height <= 32767,
                 "a sound movie's frames have sides a bitmap holds");
    fuzz::Expect(layout.bitCount >= 1 && layout.bitCount <= 64, "a sound movie's depth is one a bitmap has");
    // Every whole frame's chunk lies in the file: at least 8 bytes of header each.
    fuzz::Expect(static_cast<std::uint64_t>(layout.framesWhole) * 8 <= size,
                 "whole frames lie within the file");
    Frames(data, size, layout);
}

}  // namespace

KX_FUZZ_TARGET(Body)
