#include "modelling/win32/glyph_outlines.h"

#include <cstring>

#include "foundation/util/code_page.h"
#include "foundation/util/messages.h"
#include "foundation/windows/gdi_objects.h"

namespace {

const MAT2 kIdentity = {{0, 1}, {0, 0}, {0, 0}, {0, 1}};

struct FamilySearch {
    const std::string* face;
    int height;
    bool found;
};

int CALLBACK FindTrueTypeFamily(const LOGFONTA* font, const TEXTMETRICA* metrics, DWORD type, LPARAM data) {
    auto* search = reinterpret_cast<FamilySearch*>(data);
    if (!(type & TRUETYPE_FONTTYPE) || *search->face != font->lfFaceName) return 1;
    const auto* ntm = reinterpret_cast<const NEWTEXTMETRICA*>(metrics);
    search->height = -static_cast<int>(ntm->ntmSizeEM);
    search->found = true;
    return 0;
}

// A character of the text (lead byte high) as the one UTF-16 unit the glyph calls take.
bool WideCharacter(unsigned c, WCHAR* wide) {
    char bytes[2];
    int count = 0;
    if (c > 0xFF) bytes[count++] = static_cast<char>(c >> 8);
    bytes[count++] = static_cast<char>(c & 0xFF);
    if (c > 0xFFFF || (count == 1 && IsLeadByte(bytes[0]))) return false;
    WCHAR out[2] = {};
    if (MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, bytes, count, out, 2) != 1) return false;
    *wide = out[0];
    return true;
}

// A UTF-16 unit as a character of the system's code page, when the code page holds it.
bool CodePageCharacter(WCHAR wide, std::uint16_t* c) {
    char bytes[4] = {};
    BOOL defaulted = FALSE;
    const int count =
        WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, &wide, 1, bytes, sizeof bytes, nullptr, &defaulted);
    if (defaulted || count < 1 || count > 2) return false;
    *c = count == 1 ? static_cast<unsigned char>(bytes[0])
                    : static_cast<std::uint16_t>((static_cast<unsigned char>(bytes[0]) << 8) |
                                                 static_cast<unsigned char>(bytes[1]));
    return true;
}

}  // namespace

LOGFONTA TextLogFont(const TextFont& f, int height) {
    LOGFONTA lf{};
    lf.lfHeight = height;
    lf.lfWidth = f.width;
    lf.lfEscapement = f.escapement;
    lf.lfOrientation = f.orientation;
    lf.lfWeight = f.weight;
    lf.lfItalic = static_cast<BYTE>(f.italic);
    lf.lfUnderline = static_cast<BYTE>(f.underline);
    lf.lfStrikeOut = static_cast<BYTE>(f.strikeout);
    lf.lfCharSet = static_cast<BYTE>(f.charset);
    lf.lfOutPrecision = static_cast<BYTE>(f.outPrecision);
    lf.lfClipPrecision = static_cast<BYTE>(f.clipPrecision);
    lf.lfQuality = static_cast<BYTE>(f.quality);
    lf.lfPitchAndFamily = static_cast<BYTE>(f.pitchAndFamily);
    // A face name in Japanese is not cut inside a character.
    std::memcpy(lf.lfFaceName, f.face.c_str(), WholeCharsWithin(f.face.c_str(), LF_FACESIZE - 1));
    return lf;
}

void TakeLogFont(const LOGFONTA& lf, TextFont* f) {
    f->height = lf.lfHeight;
    f->width = lf.lfWidth;
    f->escapement = lf.lfEscapement;
    f->orientation = lf.lfOrientation;
    f->weight = lf.lfWeight;
    f->italic = lf.lfItalic;
    f->underline = lf.lfUnderline;
    f->strikeout = lf.lfStrikeOut;
    f->charset = lf.lfCharSet;
    f->outPrecision = lf.lfOutPrecision;
    f->clipPrecision = lf.lfClipPrecision;
    f->quality = lf.lfQuality;
    f->pitchAndFamily = lf.lfPitchAndFamily;
    char face[LF_FACESIZE + 1] = {};
    std::memcpy(face, lf.lfFaceName, LF_FACESIZE);
    f->face = face;
}

// The glyph calls take the character in UTF-16: the A calls would read it in the code page
// of the font's character set, which need not be the text's.
bool GdiGlyphSource::Advance(unsigned c, int* advance) {
    WCHAR wide = 0;
    if (!WideCharacter(c, &wide)) return false;
    GLYPHMETRICS metrics{};
    if (GetGlyphOutlineW(dc_, wide, GGO_METRICS, &metrics, 0, nullptr, &kIdentity) == GDI_ERROR) return false;
    *advance = metrics.gmCellIncX;
    return true;
}

bool GdiGlyphSource::Outline(unsigned c, std::vector<std::uint8_t>* data) {
    WCHAR wide = 0;
    if (!WideCharacter(c, &wide)) return false;
    GLYPHMETRICS metrics{};
    const DWORD size = GetGlyphOutlineW(dc_, wide, GGO_NATIVE, &metrics, 0, nullptr, &kIdentity);
    if (size == GDI_ERROR) return false;
    data->assign(size, 0);
    if (size == 0) return true;  // a glyph without an outline
    return GetGlyphOutlineW(dc_, wide, GGO_NATIVE, &metrics, size, data->data(), &kIdentity) != GDI_ERROR;
}

// The pairs in UTF-16 (the A call gives them in the font's code page, and under Wine drops
// every character of two bytes), turned into the text's characters.
std::vector<KerningPair> FontKerningPairs(HDC dc) {
    std::vector<KerningPair> pairs;
    const DWORD count = GetKerningPairsW(dc, 0, nullptr);
    if (count == 0 || count > 100000) return pairs;
    std::vector<KERNINGPAIR> raw(count);
    const DWORD read = GetKerningPairsW(dc, count, raw.data());
    for (DWORD i = 0; i < read && i < count; ++i) {
        KerningPair pair{0, 0, raw[i].iKernAmount};
        if (CodePageCharacter(raw[i].wFirst, &pair.first) && CodePageCharacter(raw[i].wSecond, &pair.second))
            pairs.push_back(pair);
    }
    return pairs;
}

int DesignUnitHeight(HDC dc, const std::string& face, int fallback) {
    FamilySearch search{&face, fallback, false};
    EnumFontFamiliesA(dc, nullptr, FindTrueTypeFamily, reinterpret_cast<LPARAM>(&search));
    return search.found ? search.height : fallback;
}

int BuildTextSplines(Segment* segment, const TextFont& font, const std::string& text) {
    // Outlines in design units do not depend on the device: a memory context serves.
    MemoryDC dc(nullptr);
    const LOGFONTA lf = TextLogFont(font, DesignUnitHeight(dc.Get(), font.face, font.height));
    GdiObject<HFONT> made(CreateFontIndirectA(&lf));
    if (!dc.Get() || !made) {
        MessageBoxRes(kMsgCantCreateFont, 0);
        return 0;
    }
    SelectedObject selected(dc.Get(), made.Get());
    GdiGlyphSource source(dc.Get());
    LayOutTextSplines(segment, text, source, FontKerningPairs(dc.Get()), font.height);
    return 1;
}
