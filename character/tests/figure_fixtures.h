// Shared helpers of the figure tests: fixture copies, small figures built in memory.
#pragma once

#include <string>
#include <vector>

#include "character/figure.h"
#include "testing/recording_seam.h"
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

// The paste buffer emptied as the scope ends (what a test cut is freed with it).
struct PasteBufferScope {
    PasteBufferScope() = default;
    ~PasteBufferScope();
    PasteBufferScope(const PasteBufferScope&) = delete;
    PasteBufferScope& operator=(const PasteBufferScope&) = delete;
};

// A figure freed with everything it holds when the pointer goes.
struct FigureDeleter {
    void operator()(Figure* f) const { DestroyFigure(f); }
};

// One record of a figure file ("FIGU" 6): the model (or figure file) it names at rest, and
// whether a sibling and children follow it.
std::string FigureRecordText(const std::string& path, bool next, bool children);
// A figure file of those records, without guides.
std::string FigureFileText(const std::string& records);
// The segment of the figure's tree (its attached figures' too), first in pre-order, whose model
// file is named `file` (as the file system compares names); null when none.
Segment* SegmentOfFile(Figure* figure, const std::string& file);
// The figure's Save. (A figure holding two copies of one figure file writes that file for each
// copy in one save, and asks about the second write as about another program's: answered Yes,
// and the question left out of the boxes the seam recorded.)
int SaveWithCopies(Figure* figure, RecordingSeam& seam);
