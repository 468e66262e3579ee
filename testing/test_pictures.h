// Small pictures written in memory for tests: uncompressed Targa files of 24 bits (or 32,
// every pixel opaque), rows stored from the top, each pixel from a function, with the key
// colour named in the file's extension area when one is given (without it the program
// takes white as the key).
#pragma once

#include <cstdint>
#include <functional>
#include <string>

struct TestRgb {
    std::uint8_t r = 0, g = 0, b = 0;
};

inline std::string TestTarga(int width, int height, const std::function<TestRgb(int x, int y)>& pixel,
                             const TestRgb* key = nullptr, int depth = 24) {
    std::string t(18, '\0');
    t[2] = 2;
    t[12] = static_cast<char>(width & 0xFF);
    t[13] = static_cast<char>(width >> 8);
    t[14] = static_cast<char>(height & 0xFF);
    t[15] = static_cast<char>(height >> 8);
    t[16] = static_cast<char>(depth);
    t[17] = static_cast<char>(depth == 32 ? 0x28 : 0x20);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const TestRgb c = pixel(x, y);
            t += static_cast<char>(c.b);
            t += static_cast<char>(c.g);
            t += static_cast<char>(c.r);
            if (depth == 32) t += '\xFF';
        }
    }
    if (!key) return t;
    const std::size_t extension = t.size();
    std::string e(495, '\0');
    e[0] = static_cast<char>(495 & 0xFF);
    e[1] = static_cast<char>(495 >> 8);
    e[471] = static_cast<char>(key->b);
    e[472] = static_cast<char>(key->g);
    e[473] = static_cast<char>(key->r);
    t += e;
    std::string footer(8, '\0');
    for (int i = 0; i < 4; ++i) footer[i] = static_cast<char>((extension >> (8 * i)) & 0xFF);
    footer += std::string("TRUEVISION-XFILE.") + '\0';
    return t + footer;
}

// A picture of one colour.
inline std::string SolidTestTarga(int width, int height, TestRgb colour, int depth = 24) {
    return TestTarga(width, height, [colour](int, int) { return colour; }, nullptr, depth);
}
