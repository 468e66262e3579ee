/*
 * Converts a test's text between the code page, UTF-16 units and UTF-8. On Windows both directions
 * pass through UTF-16, one system call measuring the result and a second filling it. On other
 * hosts the code page is taken to be UTF-8, so TextAsUtf8 returns its text unchanged once
 * Utf16Units has accepted it. A failed conversion gives an empty string, the same answer as for
 * empty text.
 */
#include "testing/editor_forms.h"

#include <cstdint>

#include "foundation/util/windows_system.h"

namespace editor_forms_detail {

bool Utf16Units(const std::string& text, std::u16string* units) {
    units->clear();
    // Empty text succeeds with no units; MultiByteToWideChar fails on a length of 0.
    if (text.empty()) return true;
#ifdef _WIN32
    const int n = MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, text.data(), int(text.size()), nullptr, 0);
    if (n <= 0) return false;
    units->resize(std::size_t(n));
    return MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, text.data(), int(text.size()),
                               reinterpret_cast<wchar_t*>(&(*units)[0]), n) == n;
#else
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        // A byte from 0x80 to 0xBF cannot begin a character and gives -1.
        const int more = c < 0x80 ? 0 : c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : -1;
        if (more < 0 || i + std::size_t(more) >= text.size()) return false;
        // The mask keeps the lead byte's own bits: 0xE3 has more = 2, mask 0x0F, and gives 3.
        std::uint32_t code = more == 0 ? c : c & (0x3F >> more);
        for (int k = 1; k <= more; ++k) {
            const unsigned char d = static_cast<unsigned char>(text[i + std::size_t(k)]);
            if ((d & 0xC0) != 0x80) return false;
            code = (code << 6) | (d & 0x3F);
        }
        i += std::size_t(more) + 1;
        if (code >= 0x10000) {
            // U+1F600 leaves 0xF600, which splits into 0xD83D and 0xDE00.
            units->push_back(char16_t(0xD800 + ((code - 0x10000) >> 10)));
            units->push_back(char16_t(0xDC00 + ((code - 0x10000) & 0x3FF)));
        } else {
            units->push_back(char16_t(code));
        }
    }
    return true;
#endif
}

}  // namespace editor_forms_detail

std::string TextAsUtf8(const std::string& text) {
    std::u16string units;
    if (!editor_forms_detail::Utf16Units(text, &units)) return std::string();
#ifdef _WIN32
    const auto* wide = reinterpret_cast<const wchar_t*>(units.data());
    const int n = WideCharToMultiByte(CP_UTF8, 0, wide, int(units.size()), nullptr, 0, nullptr, nullptr);
    std::string out(std::size_t(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide, int(units.size()), &out[0], n, nullptr, nullptr);
    return out;
#else
    return text;
#endif
}

std::string Utf8AsText(const std::string& utf8) {
#ifdef _WIN32
    if (utf8.empty()) return std::string();
    const int n =
        MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), int(utf8.size()), nullptr, 0);
    if (n <= 0) return std::string();
    std::wstring wide(std::size_t(n), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), int(utf8.size()), &wide[0], n);
    BOOL usedDefault = FALSE;
    const int m =
        WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(), n, nullptr, 0, nullptr, &usedDefault);
    // One character without a place in the code page refuses the whole text, so no substitute
    // character slips in.
    if (m <= 0 || usedDefault) return std::string();
    std::string out(std::size_t(m), '\0');
    WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(), n, &out[0], m, nullptr, &usedDefault);
    return usedDefault ? std::string() : out;
#else
    return utf8;
#endif
}
