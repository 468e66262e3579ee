#include "foundation/util/messages.h"

#include <cstdarg>
#include <cstdio>
#include <string>

#include "foundation/util/user_seam.h"

int LoadResString(int id, char* buffer, std::size_t size) {
    if (!buffer || size == 0) return 0;
    std::string text;
    bool found = Seam().LoadText(id, &text);
    // A missing entry is shown as this line, so the gap is visible and names its id.
    if (!found) {
        char failed[48];
        std::snprintf(failed, sizeof failed, "GRS Failed #%d\n", id);
        text = failed;
    }
    std::size_t n = text.size() < size - 1 ? text.size() : size - 1;
    text.copy(buffer, n);
    buffer[n] = 0;
    return found ? 1 : 0;
}

int LoadResStringS(int id, String* out) {
    // The whole text: a message longer than a line of 255 bytes (a Japanese one, or one that
    // says what a folder name means) is shown whole, never cut where a buffer ends.
    std::string text;
    const bool found = Seam().LoadText(id, &text);
    if (!found) {
        char failed[48];
        std::snprintf(failed, sizeof failed, "GRS Failed #%d\n", id);
        text = failed;
    }
    *out = text.c_str();
    return found ? 1 : 0;
}

String ResString(int id) {
    String text;
    LoadResStringS(id, &text);
    return text;
}

String ResStringFormat(int id, ...) {
    const String format = ResString(id);
    std::va_list args;
    va_start(args, id);
    std::va_list again;
    va_copy(again, args);
    const int n = std::vsnprintf(nullptr, 0, format.Text(), args);
    va_end(args);
    std::string text(n > 0 ? static_cast<std::size_t>(n) + 1 : 1, '\0');
    if (n > 0) std::vsnprintf(&text[0], text.size(), format.Text(), again);
    va_end(again);
    return String(text.c_str());
}

short ShowMessage(const String& text, int kind, void* /*parent*/, int captionId) {
    return Seam().MessageBox(0, text.Text(), kind, ResString(captionId).Text());
}

short MessageBoxRes(int textId, int kind, void* /*parent*/, int captionId) {
    return Seam().MessageBox(textId, ResString(textId).Text(), kind, ResString(captionId).Text());
}

short MessageBoxResWith(int textId, const String& more, int kind, void* /*parent*/, int captionId) {
    String text = ResString(textId);
    if (!more.IsEmpty()) text += String("\n\n") + more;
    return Seam().MessageBox(textId, text.Text(), kind, ResString(captionId).Text());
}
