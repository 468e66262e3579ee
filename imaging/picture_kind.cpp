/*
 * Maps a file name to a picture kind through a table of extensions, and checks a file's content
 * against a given kind by handing the opened source to that format's own test. The two are
 * independent: the name lookup opens no file, and the content check ignores the extension.
 */
#include "imaging/picture_kind.h"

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

// Several extensions may share a kind; a new kind also needs a case in FileIsPictureOf, which
// otherwise returns false for it.
constexpr KindOfExtension kExtensions[] = {
    {"tga", PictureKind::kTarga}, {"pcx", PictureKind::kPcx},  {"pcc", PictureKind::kPcx},
    {"iff", PictureKind::kIlbm},  {"lbm", PictureKind::kIlbm}, {"bbm", PictureKind::kIlbm},
    {"ilbm", PictureKind::kIlbm}, {"pic", PictureKind::kPict}, {"pct", PictureKind::kPict},
    {"pict", PictureKind::kPict},
};

}  // namespace

PictureKind PictureKindOfName(const std::string& fileName) {
    const String name(fileName.c_str());
    const char* extension = name.ExtensionPtr();
    if (!extension) return PictureKind::kNone;
    for (const KindOfExtension& k : kExtensions)
        if (EqualNoCase(extension, k.extension)) return k.kind;
    return PictureKind::kNone;
}

bool FileIsPictureOf(const std::string& fileName, PictureKind kind) {
    FileSource source;
    // kNone is tested first, so it never opens the file.
    if (kind == PictureKind::kNone || !source.Open(fileName)) return false;
    switch (kind) {
        case PictureKind::kTarga:
            // Either test suffices: a 15-bit Targa fails IsTgaFile's depth list but passes with a
            // footer signature and a type from 1 to 11.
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
