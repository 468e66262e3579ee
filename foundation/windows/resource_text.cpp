/*
 * Reads a string through a 1024-byte stack buffer and returns it as a copy.
 */
#include "foundation/windows/resource_text.h"

#include "foundation/util/messages.h"
#include "foundation/windows/win32.h"

std::string ResourceText(int id) {
    char buffer[1024];
    if (!LoadResString(id, buffer, sizeof buffer)) OutputDebugStringA(buffer);
    return buffer;
}
