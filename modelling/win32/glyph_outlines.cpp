#include "modelling/win32/glyph_outlines.h"

#include <cstring>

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
    std::strncpy(lf.lfFaceName, f.face.c_str(), LF_FACESIZE - 1);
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

bool GdiGlyphSource::Advance(unsigned char c, int* advance) {
    GLYPHMETRICS metrics{};
    if (GetGlyphOutlineA(dc_, c, GGO_METRICS, &metrics, 0, nullptr, &kIdentity) == GDI_ERROR) return false;
    *advance = metrics.gmCellIncX;
    return true;
}

bool GdiGlyphSource::Outline(unsigned char c, std::vector<std::uint8_t>* data) {
    GLYPHMETRICS metrics{};
    const DWORD size = GetGlyphOutlineA(dc_, c, GGO_NATIVE, &metrics, 0, nullptr, &kIdentity);
    if (size == GDI_ERROR) return false;
    data->assign(size, 0);
    if (size == 0) return true;  // a glyph without an outline
    return GetGlyphOutlineA(dc_, c, GGO_NATIVE, &metrics, size, data->data(), &kIdentity) != GDI_ERROR;
}

std::vector<KerningPair> FontKerningPairs(HDC dc) {
    std::vector<KerningPair> pairs;
    const DWORD count = GetKerningPairsA(dc, 0, nullptr);
    if (count == 0 || count > 100000) return pairs;
    std::vector<KERNINGPAIR> raw(count);
    const DWORD read = GetKerningPairsA(dc, count, raw.data());
    for (DWORD i = 0; i < read && i < count; ++i)
        pairs.push_back(KerningPair{raw[i].wFirst, raw[i].wSecond, raw[i].iKernAmount});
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
