// Lists of whole splines (a model's SplineNode list): free, deep copy with the attach
// chains rebuilt, copy of point states between two lists of one shape, and look-ups.
#pragma once

#include <cstdint>

#include "foundation/math/vec3.h"
#include "model/spline/control_point.h"

struct SplineNode {
    ControlPoint* first;
    SplineNode* next;
};

// A zeroed node from pool A; null when memory runs out.
SplineNode* NewSplineNode(ControlPoint* first);

// Calls fn(cp) for every point of every spline, each spline up to its loop-end point.
template <typename Fn>
void ForEachListPoint(SplineNode* list, Fn fn) {
    for (SplineNode* node = list; node; node = node->next)
        for (ControlPoint* cp = node->first; cp; cp = SplineWalkNext(cp)) fn(cp);
}

// Frees every point of every spline without touching attach chains, then the nodes.
void FreeSplines(SplineNode** holder);
// The same; a null holder is accepted.
void FreeSplinesChecked(SplineNode** holder);
// Frees each spline with FreeSpline (points leave their attach chains first), then the nodes.
void FreeAttachedSplines(SplineNode** holder);

// Deep copy of a list into *out (which must be empty): points, vector blocks, settings,
// flags without CP_SELECTED, numbers, and attach chains linked among the copies in the
// same order. Copies are matched to their sources by identity, not by number, so a list
// with duplicate numbers copies faithfully. 1, or 0 with nothing left behind when memory
// runs out.
int CopySplines(SplineNode* source, SplineNode** out);

// Copies vectors, flags, number and the six settings point by point between two lists of
// the same shape (stops at the shorter one).
void CopyCpStates(SplineNode* source, SplineNode* destination);

// cp's number when cp is a point of the list, else 0.
std::uint32_t GetCpNumber(SplineNode* list, const ControlPoint* cp);
// First point in list order whose number equals `number`; null when none.
ControlPoint* FindCpByNumber(SplineNode* list, std::uint32_t number);

// Subtracts v from every position of the list.
void OffsetSplines(SplineNode* list, const Vec3& v);
// Adds v to every position of the list.
void OffsetMesh(SplineNode* list, const Vec3& v);

// Number of splines in the list.
int CountSplines(const SplineNode* list);
// The link at which a node is appended: the last node's next, or the holder itself.
SplineNode** SplineListTail(SplineNode** holder);
