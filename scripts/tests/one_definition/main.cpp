/*
 * Exits 0 when PlantedTwice gives 1 (1 + 3 = 4); a 2 makes 5 and exits 1.
 */
#include "first.h"
int main() { return OnlyInFirst(PlantedRecord{PlantedTwice()}) == 4 ? 0 : 1; }
