// Editing operations on a model's spline list: find, number, update, delete, reverse,
// join and split splines, order hooks, hide and show points.
#pragma once

#include <cstdint>

#include "model/spline/selection.h"
#include "model/spline/spline_list.h"

// The node whose spline holds cp (each spline walked up to its loop end), else null.
SplineNode* FindSplineOfCp(SplineNode* list, const ControlPoint* cp);
// Largest number of all points (0 for an empty list); unassigned points do not count.
std::uint32_t MaxCpNumber(SplineNode* list);
// Every point whose number is outside 1..*n, or repeats a number met earlier in list
// order, gets the next number after the highest so far; *n returns the new highest.
void NumberControlPoints(SplineNode* list, std::int32_t* n);
// Hook positions from their carrying segments, then the tangents of every point.
void UpdateSplines(SplineNode* list);
// ComputeTangents for every point of cp's spline.
void UpdateSplineTangentsOf(ControlPoint* cp);

// Unlinks the node from the list, frees its points (each leaving its chain) and the node.
void DeleteSpline(SplineNode** holder, SplineNode* node);
// Unlinks and frees the node only.
void UnlinkSplineNode(SplineNode** holder, SplineNode* node);

// Reverses the direction of a spline in place: links, settings (In and Out exchanged,
// alphas and gammas negated), tangents, and hook runs mirrored onto the new segment start.
void ReverseSpline(SplineNode* node);
// Joins the splines that end at a and b into one. When a and b are the two ends of one
// spline, that spline is closed instead. False when a or b is not an end of a spline of
// the list (nothing changes).
bool JoinSplines(SplineNode** holder, ControlPoint* a, ControlPoint* b);
// Opens a closed spline after cp, or cuts an open one after cp (the rest becomes a new
// node at the end of the list). 0 with nothing changed when no node can be had or cp is
// not on a spline of the list.
int SplitSplineAfter(SplineNode** holder, ControlPoint* cp);

// Reverses the run of hook points that follow cp in its chain, mirroring their
// parameters (t becomes 1 - t).
void ReverseHookOrder(ControlPoint* cp);
// Inserts hook after carrier in carrier's chain, keeping hooks in increasing parameter order.
void InsertHookByParameter(ControlPoint* carrier, ControlPoint* hook);

// Clears CP_HIDDEN on every point of list and of its parallel copy.
void ShowHiddenPoints(SplineNode* list, SplineNode* parallel);
// Hides every point and partner, then shows the places of the selected points again.
void HideUnselectedPoints(SplineNode* list, SplineNode* parallel, SelectionNode* selection);
