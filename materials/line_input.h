// Scanning one line of a material document (lines as the program's line reader gives them).
#pragma once

#include <cstdio>

// Reads one line and scans it with format: the number of fields converted, -1 without a line.
int ScanLine(FILE* stream, const char* format, ...);
