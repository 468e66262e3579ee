// libFuzzer target for one picture reader, chosen at build time with -DKX_FUZZ_READER=
// 1 Targa, 2 PCX, 3 ILBM, 4 PICT. Every load runs header-only, packed and plain.
#include <cstddef>
#include <cstdint>

#include "imaging/ilbm.h"
#include "imaging/image_source.h"
#include "imaging/pcx.h"
#include "imaging/pict.h"
#include "imaging/targa.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    SetImageByteLimit(16u << 20);  // a header may not claim more than 16 MB of pixels
    for (int flags : {kLoadHeaderOnly | kLoadKeyColor, 0, kLoadPlainRows | kLoadKeyColor}) {
        MemorySource source(data, size);
        Image image;
        switch (KX_FUZZ_READER) {
            case 1:
                if (IsTgaWithFooter(source) || IsTgaFile(source)) TgaRead(source, image, flags);
                break;
            case 2:
                if (IsPcxFile(source)) PcxRead(source, image, flags);
                break;
            case 3:
                IlbmRead(source, image, flags);
                break;
            default:
                PictRead(source, image, flags);
                break;
        }
        // Every pixel of whatever was read must be reachable.
        for (int y = -1; y <= image.height && y < 64; ++y)
            for (int x = -1; x <= image.width && x < 64; ++x) (void)GetImagePixel(image, x, y);
    }
    return 0;
}
