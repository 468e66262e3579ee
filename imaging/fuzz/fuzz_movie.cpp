// Fuzz target of the movie check: the input is checked from memory and as a file, as the
// program checks a movie before the system's readers see it. Both looks give one answer, and
// what a sound movie's layout says is what those readers are then handed.
#include <cstdint>
#include <string>

#include "imaging/image_source.h"
#include "imaging/movie_check.h"
#include "testing/fuzz/fuzz_harness.h"

namespace {

void Body(const std::uint8_t* data, std::size_t size) {
    MemorySource source(data, size);
    MovieLayout layout;
    const MovieFault fault = CheckMovie(source, &layout);
    MovieLayout fromFile;
    const MovieFault fileFault = CheckMovieFile(fuzz::WriteInput(data, size, "movie.avi"), &fromFile);
    fuzz::Expect(fault == fileFault, "the file and its bytes give one answer");
    fuzz::Expect(layout.fileBytes == size, "the layout gives the file's length");
    if (fault != MovieFault::kSound) return;
    fuzz::Expect(fromFile.framesWhole == layout.framesWhole && fromFile.framesSaid == layout.framesSaid,
                 "the file and its bytes give one layout");
    fuzz::Expect(layout.framesWhole >= 1 && layout.framesWhole <= layout.framesSaid,
                 "a sound movie has frames, no more whole than said");
    fuzz::Expect(layout.width >= 1 && layout.width <= 32767 && layout.height >= 1 && layout.height <= 32767,
                 "a sound movie's frames have sides a bitmap holds");
    fuzz::Expect(
        layout.bitCount == 8 || layout.bitCount == 16 || layout.bitCount == 24 || layout.bitCount == 32,
        "a sound movie's depth is one the readers draw");
    // Every whole frame's chunk lies in the file: at least 8 bytes of header each.
    fuzz::Expect(static_cast<std::uint64_t>(layout.framesWhole) * 8 <= size,
                 "whole frames lie within the file");
}

}  // namespace

KX_FUZZ_TARGET(Body)
