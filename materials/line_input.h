// Line input for the material readers: lines of at most 255 characters ending in "\n" or
// "\r\n"; the rest of an over-long line is skipped.
#pragma once

#include <cstdio>

constexpr int kMaterialLineSize = 256;

// Reads one line into buf (kMaterialLineSize bytes) without its line end; false at the end.
bool ReadMaterialLine(FILE* stream, char* buf);
// Reads one line and scans it with format: the number of fields converted, -1 without a line.
int ScanLine(FILE* stream, const char* format, ...);
