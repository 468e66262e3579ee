// Counting separate spots in a rendered picture: the blobs of a frame, for the tests and
// the journey that render the jet scene.
#pragma once

#include <algorithm>
#include <utility>
#include <vector>

#include "imaging/image.h"

// Separate groups of the pixels of a w x h picture that `in(x, y)` picks: 4-connected, or
// 8-connected (a drawn outline, whose steps may touch only at corners, is one group).
template <typename In>
int CountPixelGroups(int w, int h, In in, bool eightConnected) {
    w = std::max(w, 0);
    std::vector<char> seen(static_cast<std::size_t>(w * h), 0);
    int groups = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            if (seen[static_cast<std::size_t>(y * w + x)] || !in(x, y)) continue;
            ++groups;
            std::vector<std::pair<int, int>> stack{{x, y}};
            seen[static_cast<std::size_t>(y * w + x)] = 1;
            while (!stack.empty()) {
                const auto [cx, cy] = stack.back();
                stack.pop_back();
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) {
                        if ((dx == 0) == (dy == 0) && !(eightConnected && dx != 0)) continue;
                        const int nx = cx + dx, ny = cy + dy;
                        if (nx < 0 || nx >= w || ny < 0 || ny >= h) continue;
                        char& s = seen[static_cast<std::size_t>(ny * w + nx)];
                        if (s || !in(nx, ny)) continue;
                        s = 1;
                        stack.push_back({nx, ny});
                    }
            }
        }
    return groups;
}

// Separate groups of lit pixels (4-connected, the three colours summing above 60) of a
// picture read with plain rows, left of column `right`.
inline int CountSpots(const Image& picture, int right) {
    auto lit = [&](int x, int y) {
        int sum = 0;  // rows are planes: row (y, c) at y x channels + c
        for (int k = 0; k < 3; ++k) sum += picture.rows[static_cast<std::size_t>(y * picture.channels + k)][x];
        return sum > 60;
    };
    return CountPixelGroups(std::min<int>(picture.width, right), picture.height, lit, false);
}

// Separate red outlines (pure red pixels, 8-connected) of a picture read with plain rows
// (red, green, blue planes).
inline int CountRedOutlines(const Image& picture) {
    auto red = [&](int x, int y) {
        const std::size_t row = static_cast<std::size_t>(y * picture.channels);
        return picture.rows[row][x] == 255 && picture.rows[row + 1][x] == 0 && picture.rows[row + 2][x] == 0;
    };
    return CountPixelGroups(picture.width, picture.height, red, true);
}
