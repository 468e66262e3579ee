// Shared helpers of the figure tests: fixture copies, small figures built in memory.
#pragma once

#include <string>
#include <vector>

#include "character/figure.h"
#include "testing/temp_dir.h"

std::string FigureData(const std::string& name);
// Copies fixture files (relative names under tests/data/figures) into dir, same layout.
void CopyFigureFixtures(const TempDir& dir, const std::vector<std::string>& names);
// WriteFileBytes after making the file's folders.
bool PutFile(const std::string& path, const std::string& bytes);
// A new segment named path with the given offset.
Segment* MakeSegment(const std::string& path, Vec3 offset = Vec3());
// Names of a figure's segments in pre-order (attached figures after the root list).
std::vector<std::string> SegmentNames(Figure* figure);
// Path in the host's form with "/" separators, so tests can compare names.
std::string Slashed(const std::string& path);
