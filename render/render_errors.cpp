#include "render/render_errors.h"

#include <cstdio>

#include "foundation/util/error_log.h"
#include "foundation/util/messages.h"

namespace {

constexpr int kInfoBox = 0;
// Text for a file that cannot be read: the string table's "Can't Open File." rather than
// an entry the table does not have.
constexpr int kCantLoadStringId = 230;

struct ErrorText {
    int code;
    const char* log;
    int stringId;
};

constexpr ErrorText kErrors[] = {
    {107, "Increase Memory=# in INI file", 231},
    {108, "Can Not Save File!", 234},
    {109, "Can Not Load File!", kCantLoadStringId},
    {111, "Can Not Open File!", 230},
    {400, "Invalid IFF!", 236},
    {704, "No Objects To Render!", 233},
    {800, "Object Memory!", 3},
    {801, "Anim Memory!", 3},
    {802, "Buffer Line Memory!", 3},
    {803, "Binnode Memory!", 3},
};

const ErrorText* Find(int code) {
    for (const ErrorText& e : kErrors)
        if (e.code == code) return &e;
    return nullptr;
}

}  // namespace

const char* RenderErrorLogText(int code) {
    const ErrorText* e = Find(code);
    return e ? e->log : "";
}

int RenderErrorStringId(int code) {
    const ErrorText* e = Find(code);
    return e ? e->stringId : 3;
}

bool IsRenderMemoryCode(int code) {
    return code == 107 || (code >= 800 && code <= 803);
}

void ShowRenderError(int code) {
    if (code == 0 || code == 110) return;
    static int shown = 0;
    if (shown > 0) return;
    const ErrorText* e = Find(code);
    // An unknown code gets the general "Low Memory"-style box of string 3 and its number
    // in the log, on one line.
    ++shown;
    MessageBoxRes(e ? e->stringId : 3, kInfoBox);
    --shown;
    if (e) {
        AppendLog(e->log);
    } else {
        char text[32];
        std::snprintf(text, sizeof text, "%d", code);
        AppendLog(text);
    }
}
