// Writes the sample scenes: kx_make_samples <folder> writes the lamp sample into <folder>
// (the repository keeps it in samples/lamp; the sample tests check that the maker still
// writes what is kept there).
#include <cstdio>

#include "samples/lamp_sample.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    if (!MakeLampSample(argv[1])) {
        std::fprintf(stderr, "the lamp sample could not be written into %s\n", argv[1]);
        return 1;
    }
    return 0;
}
