/*
 * Remembers whether the plug-in name last reported is the board driver's, ignoring case.
 */
#include "foundation/gassist/board_driver.h"

#include "foundation/util/text_string.h"

namespace {
bool g_boardBound = false;
}  // namespace

void SetBoardListDriverName(const char* name) { g_boardBound = EqualNoCase(name, kBoardDriverName); }
bool BoardListActive() { return g_boardBound; }
