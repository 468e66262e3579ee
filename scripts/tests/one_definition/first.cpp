/*
 * Defines PlantedTwice as 1, where second.cpp's definition under PLANT gives 2.
 */
#include "first.h"
int PlantedTwice() { return 1; }
int OnlyInFirst(const PlantedRecord& r) { return r.count + SharedInline(); }
