// What every fuzz target shares: a scratch folder of its own, the input as a file or a
// stream, a scratch stream to save into, and the pool-balance check around every input.
// A target is one function that reads the input the way the program opens a document and
// then does what the program does next (evaluate at a few frames, save again); it ends by
// freeing everything it made, so the pools hold exactly what they held before.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace fuzz {

// The process's scratch folder, with a trailing separator; it is the base directory of
// stored paths while the target runs and is removed at exit.
const std::string& Folder();
// Folder() + name.
std::string InFolder(const std::string& name);
// A fixture of the source tree, e.g. "character/tests/data/figures/walker3.fig".
std::string Fixture(const std::string& relative);
// Copies a file (false when it cannot be read or written).
bool CopyFile(const std::string& from, const std::string& to);

// Writes the input to Folder() + name (folders made first) and returns that path.
std::string WriteInput(const std::uint8_t* data, std::size_t size, const std::string& name);
// A read-only stream over the input; null only when the system has no stream to give.
std::FILE* OpenInput(const std::uint8_t* data, std::size_t size);
// A stream to save into: an anonymous temporary file, closed by the owner.
std::FILE* ScratchStream();
// The text's first `most` lines, line ends ("\n" or "\r\n") taken off.
std::vector<std::string> Lines(const std::string& text, std::size_t most);
// What `write` writes into a scratch stream ("" when there is none).
std::string Written(const std::function<void(std::FILE*)>& write);

// A rule the program relies on after the read: when it does not hold the run ends with a
// finding that names it.
void Expect(bool holds, const char* rule);

// Runs one input: body, then the check that the pools hold what they held before and that
// no pool free met a foreign pointer. A difference is reported and ends the run (a finding).
int Run(const std::uint8_t* data, std::size_t size, void (*body)(const std::uint8_t*, std::size_t));

}  // namespace fuzz

// Defines the libFuzzer entry point of a target around its body.
#define KX_FUZZ_TARGET(body)                                                            \
    extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) { \
        return fuzz::Run(data, size, body);                                             \
    }
