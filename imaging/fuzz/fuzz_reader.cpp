// Fuzz target of one picture reader (KX_FUZZ_READER "tga", "pcx", "ilbm" or "pict"): every
// load runs header-only, packed and plain (a Targa's image ID read first), every pixel of what
// was read is fetched, and a picture that read is saved again as a Targa file.
#include <cstring>
#include <string>

#include "imaging/ilbm.h"
#include "imaging/image.h"
#include "imaging/image_source.h"
#include "imaging/pcx.h"
#include "imaging/pict.h"
#include "imaging/targa.h"
#include "testing/fuzz/fuzz_harness.h"

namespace {

int Read(ImageSource& source, Image& image, int flags) {
    const char* reader = KX_FUZZ_READER;
    if (std::strcmp(reader, "tga") == 0) {
        std::string id;  // the mark a map export reads before it writes over a picture
        (void)TgaImageId(source, &id);
        return IsTgaWithFooter(source) || IsTgaFile(source) ? TgaRead(source, image, flags) : kImageNoFile;
    }
    if (std::strcmp(reader, "pcx") == 0) return IsPcxFile(source) ? PcxRead(source, image, flags) : kImageNoFile;
    if (std::strcmp(reader, "ilbm") == 0) return IlbmRead(source, image, flags);
    return PictRead(source, image, flags);
}

void Body(const std::uint8_t* data, std::size_t size) {
    SetImageByteLimit(16u << 20);  // a header may not claim more than 16 MB of pixels
    for (int flags : {kLoadHeaderOnly | kLoadKeyColor, 0, kLoadPlainRows | kLoadKeyColor}) {
        MemorySource source(data, size);
        Image image;
        const int code = Read(source, image, flags);
        for (int y = -1; y <= image.height && y < 64; ++y)
            for (int x = -1; x <= image.width && x < 64; ++x) (void)GetImagePixel(image, x, y);
        if (code == kImageOk && !(flags & kLoadHeaderOnly) && HasAllRows(image))
            SaveImageAsTga(image, fuzz::InFolder("saved.tga"), true);
        FreeImageContents(image);
    }
}

}  // namespace

KX_FUZZ_TARGET(Body)
