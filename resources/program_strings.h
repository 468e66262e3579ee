// The program's English texts built into the code, for engine code and native tests that
// have no resource file. The Windows program loads the same texts from its resources.
#pragma once

#include <cstddef>

// Registers the built-in table with the seam's string lookup (also done before main).
void RegisterProgramStrings();

// Number of texts in the built-in table.
std::size_t ProgramStringCount();
