// The picture the stand-in board draws: a frame of 32-bit pixels (0x00RRGGBB, rows from the
// top) into which each patch command is filled as the board fills it, the nine points of
// the 3 x 3 grid as four quads, each two triangles shaded between their points'
// intensities, in the patch's 5-5-5 colour; a point lit less than the board's ambient level
// (turned away from its light) keeps that level. Platform-free.
#pragma once

#include <cstdint>
#include <vector>

struct BoardFrame {
    int width = 0, height = 0;
    std::vector<std::uint32_t> pixels;
};

// Sizes the frame (each side within 0..4096) and clears it to black.
void ClearBoardFrame(BoardFrame* frame, int width, int height);

// Fills one patch: `values` are the 28 16-bit values of the command after its colour-format
// word (x and y in 12.4 fixed point and the intensity of each point, the grid row by row in
// the order sent, then the colour: bits 0-4 red, 5-9 green, 10-14 blue).
void FillBoardPatch(BoardFrame* frame, const std::uint16_t values[28]);
