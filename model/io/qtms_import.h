// QTMS import: the control points and 3 x 3 patch grids of the program's own QTM export
// ("CONTROL POINTS n", then "QTMS m" blocks); each grid's four corners make one quad.
#pragma once

#include <cstdio>

#include "foundation/util/text_string.h"
#include "model/spline/spline_list.h"

// Reads from the current position of an open file (also used for a segment file whose
// magic is SQTM). Same contract as ReadDxf. When the file holds several "QTMS" blocks the
// last one counts. An index outside the control points fails the import.
int ReadQtmsSection(std::FILE* file, SplineNode** out);
int ImportQtms(const String& path, SplineNode** out);
