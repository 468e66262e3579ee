// The time the system last changed anything of a file, beside the look SeeFile takes: what
// tells a file written over in place with its times set back from the one seen before.
#pragma once

#include <cstdint>

#include "foundation/util/file_io.h"

// SeeFile, and the time the system last changed anything of the file (its data, its length,
// its times), which no program sets: a file written over in place with its write time set back
// bears a later one. 0 where the disk keeps none of its own (FAT gives its write time): nothing
// then tells such a file from the one seen before. (In the system's own units: 100 ns on
// Windows, ns elsewhere.)
bool SeeFileAndChange(const char* resolved, FileSeen* seen, std::uint64_t* changed);
