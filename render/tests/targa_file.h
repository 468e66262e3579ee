// A Targa file read whole by the program's own reader (rows kept plain), for the tests of
// what the renderer writes.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "imaging/image.h"
#include "imaging/image_source.h"
#include "imaging/targa.h"

inline Image ReadTargaFile(const std::string& path) {
    Image image;
    FileSource source;
    EXPECT_TRUE(source.Open(path)) << path;
    image.fileName = path;
    EXPECT_EQ(TgaRead(source, image, kLoadPlainRows), 0) << path;
    return image;
}
