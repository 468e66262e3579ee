// The picture the preview tests show: 4 x 2 pixels, the left half red, the right half blue,
// saved as a Targa file (a document's ".pre" picture).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "imaging/image.h"
#include "imaging/targa.h"

inline void WritePicture(const std::string& path) {
    std::unique_ptr<Image> image(CreateImage(4, 2, 3, nullptr));
    const std::uint8_t r[] = {255, 255, 0, 0}, g[] = {0, 0, 0, 0}, b[] = {0, 0, 255, 255};
    for (int y = 0; y < 2; ++y) {
        StoreImageRow(*image, y, 0, r);
        StoreImageRow(*image, y, 1, g);
        StoreImageRow(*image, y, 2, b);
    }
    ASSERT_EQ(SaveImageAsTga(*image, path, false), 1);
}
