// <windows.h> in Windows builds, for the file layer's few questions to the system itself
// (lean, without the min and max macros). The windows include it through
// foundation/windows/win32.h, which also takes away the generic-text macros.
#pragma once

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#endif
