// The channel record: the text block in which every animated document stores a channel
// set (and, recursively, its target set). Written as version 2; versions 0, 1 and 2 read.
#pragma once

#include <cstdio>

#include "model/channel/channel_set.h"
#include "model/spline/control_point.h"

struct Path;

// Deepest chain of targets a block holds: the writer stops there and the reader fails a
// block nested deeper.
constexpr int kMaxTargetDepth = 64;

// Writes the block of set and its target. 1 on success, 0 when the stream failed.
int WriteChannelSet(std::FILE* stream, const ChannelSet* set);
// Writes the key count and the keys of one channel.
void WriteChannelKeys(std::FILE* stream, const ControlPoint* first);

// Reads one block into a new set stored in *holder at once; all memory (set, channel
// array, keys, blocks) from allocate. 1 on success; 0 on failure, with the partly read
// set left in *holder for the caller to free with the matching free function. A newer
// version shows message 204 first. passOn is handed on to the target's read only.
int ReadChannelSet(std::FILE* stream, ChannelSet** holder, Path* paths, void* passOn, SplineAllocFn allocate);
// Reads the key count and keys of one channel into *holder; positions are scaled by
// (xScale, yScale). 1 or 0.
int ReadChannelKeys(std::FILE* stream, ControlPoint** holder, SplineAllocFn allocate, float xScale, float yScale);
