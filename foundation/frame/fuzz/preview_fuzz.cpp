// Fuzz target of the preview picture (".pre") that the open dialogs show beside a
// document: the input is loaded as the dialog loads it, turned into the display bitmap
// plain and ghosted, and fitted into preview squares of a few sizes.
#include <cstdint>
#include <vector>

#include "foundation/frame/preview_rules.h"
#include "imaging/image.h"
#include "imaging/image_cache.h"
#include "testing/fuzz/fuzz_harness.h"

namespace {

bool NeverStop() { return false; }

void Body(const std::uint8_t* data, std::size_t size) {
    SetImageByteLimit(16u << 20);  // a header may not claim more than 16 MB of pixels
    Image image;
    image.fileName = fuzz::WriteInput(data, size, "in.pre");
    if (LoadImageFile(image, 0, 2) == kImageOk && HasAllRows(image)) {
        for (bool ghost : {false, true}) {
            std::vector<std::uint8_t> dib;
            BuildDisplayDib(image, ghost, NeverStop, &dib);
        }
        for (int side : {1, 2, 64, 200}) (void)FitPreview(image.width, image.height, 0, 0, side, side);
    }
    FreeImageContents(image);
}

}  // namespace

KX_FUZZ_TARGET(Body)
