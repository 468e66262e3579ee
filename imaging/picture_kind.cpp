#include "imaging/picture_kind.h"

#include "foundation/util/code_page.h"
#include "foundation/util/text_string.h"
#include "imaging/ilbm.h"
#include "imaging/image_source.h"
#include "imaging/pcx.h"
#include "imaging/pict.h"
#include "imaging/targa.h"

namespace {

struct KindOfExtension {
    const char* extension;
    PictureKind kind;
};

constexpr KindOfExtension kExtensions[] = {
    {"tga", PictureKind::kTarga}, {"pcx", PictureKind::kPcx},  {"pcc", PictureKind::kPcx},
    {"iff", PictureKind::kIlbm},  {"lbm", PictureKind::kIlbm}, {"bbm", PictureKind::kIlbm},
    {"ilbm", PictureKind::kIlbm}, {"pic", PictureKind::kPict}, {"pct", PictureKind::kPict},
    {"pict", PictureKind::kPict},
};

}  // namespace

PictureKind PictureKindOfName(const std::string& fileName) {
    const std::size_t dot = fileName.find_last_of('.');
    const std::size_t separator = LastSeparatorIndex(fileName, true);  // (ソ ends in "\\")
    if (dot == std::string::npos || (separator != std::string::npos && dot < separator))
        return PictureKind::kNone;
    const std::string extension = fileName.substr(dot + 1);
    for (const KindOfExtension& k : kExtensions)
        if (EqualNoCase(extension.c_str(), k.extension)) return k.kind;
    return PictureKind::kNone;
}

bool FileIsPictureOf(const std::string& fileName, PictureKind kind) {
    FileSource source;
    if (kind == PictureKind::kNone || !source.Open(fileName)) return false;
    switch (kind) {
        case PictureKind::kTarga:
            return IsTgaWithFooter(source) || IsTgaFile(source);
        case PictureKind::kPcx:
            return IsPcxFile(source);
        case PictureKind::kIlbm:
            return IsIlbmFile(source);
        case PictureKind::kPict:
            return IsPictFile(source);
        case PictureKind::kNone:
            break;
    }
    return false;
}
