// Checks shared by the import tests: the shape of a spline list, the soundness of its
// attach chains and numbers, and its patch count.
#pragma once

#include <string>
#include <vector>

#include "model/spline/spline_list.h"

// "open 3" / "closed 8" for each spline, sorted.
std::vector<std::string> SplineShapes(SplineNode* list);
// Every attach chain is doubly linked both ways, holds only points of the list at one
// place, no two chains share a place, and the points are numbered 1..n in list order.
// Adds a failure otherwise.
void ExpectSoundModel(SplineNode* list);
// Patches the patch finder makes of the list.
int CountPatches(SplineNode* list);
// Largest extent along x, y or z.
float LargestExtent(SplineNode* list);
// Owns a list for the length of a test.
struct OwnedSplines {
    SplineNode* list = nullptr;
    ~OwnedSplines() { FreeAttachedSplines(&list); }
};
