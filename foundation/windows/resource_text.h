// String-table texts as std::string; a missing entry reads "GRS Failed #<id>\n" (and is
// written to the debugger output).
#pragma once

#include <string>

std::string ResourceText(int id);
