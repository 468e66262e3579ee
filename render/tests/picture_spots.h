// Counting separate lit spots in a rendered picture: the blobs of a frame, for the tests and
// the journey that render the jet scene.
#pragma once

#include <algorithm>
#include <utility>
#include <vector>

#include "imaging/image.h"

// Separate groups of lit pixels (4-connected, the three colours summing above 60) of a
// picture read with plain rows, left of column `right`.
inline int CountSpots(const Image& picture, int right) {
    const int w = std::min<int>(picture.width, right), h = picture.height;
    std::vector<char> seen(static_cast<std::size_t>(std::max(w, 0) * h), 0);
    auto lit = [&](int x, int y) {
        int sum = 0;  // rows are planes: row (y, c) at y x channels + c
        for (int k = 0; k < 3; ++k) sum += picture.rows[static_cast<std::size_t>(y * picture.channels + k)][x];
        return sum > 60;
    };
    int spots = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            if (seen[static_cast<std::size_t>(y * w + x)] || !lit(x, y)) continue;
            ++spots;
            std::vector<std::pair<int, int>> stack{{x, y}};
            seen[static_cast<std::size_t>(y * w + x)] = 1;
            while (!stack.empty()) {
                const auto [cx, cy] = stack.back();
                stack.pop_back();
                const int next[4][2] = {{cx + 1, cy}, {cx - 1, cy}, {cx, cy + 1}, {cx, cy - 1}};
                for (const auto& n : next) {
                    if (n[0] < 0 || n[0] >= w || n[1] < 0 || n[1] >= h) continue;
                    char& s = seen[static_cast<std::size_t>(n[1] * w + n[0])];
                    if (s || !lit(n[0], n[1])) continue;
                    s = 1;
                    stack.push_back({n[0], n[1]});
                }
            }
        }
    return spots;
}
