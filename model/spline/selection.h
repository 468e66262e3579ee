// Selection lists of control points, and the tangent commands that act on a selection.
// A node pairs a point with its partner: the matching point of a parallel copy of the
// model (the edit copy), or null.
#pragma once

#include <cstdint>

#include "foundation/math/vec3.h"
#include "model/spline/control_point.h"

struct SelectionNode {
    ControlPoint* point;
    ControlPoint* partner;
    Vec3 savedPosition;  // the point's position while a move can be undone
    float savedIn[3];    // alpha, gamma, magnitude of the In side
    float savedOut[3];   // the same of the Out side
    std::uint32_t savedFlags;
    SelectionNode* next;
};

// --- The list itself --------------------------------------------------------------------

// Appends a node for point (and partner) unless the point is already listed; sets
// CP_SELECTED on both. False only when no node can be allocated (nothing changes).
bool AddToSelection(SelectionNode** head, ControlPoint* point, ControlPoint* partner);
// Removes the node of point, clearing CP_SELECTED on it and its partner.
void RemoveFromSelection(SelectionNode** head, ControlPoint* point);
// Clears CP_SELECTED on every point and partner, frees every node, empties the list.
void ClearSelection(SelectionNode** head);
inline bool IsSelected(const ControlPoint* cp) { return (cp->flags & CP_SELECTED) != 0; }
// True when a node of the list holds cp as its point.
bool ListContains(const SelectionNode* list, const ControlPoint* cp);

// --- Commands on a selection ------------------------------------------------------------

// Tangents, hooks and hook neighbours of each node's partner (or point when it has none).
void UpdateSelectedPoints(SelectionNode* list);
void PeakSelected(SelectionNode* list);
// Smooth; the point's Out settings become its In settings (and the partner's In settings).
void SmoothSelected(SelectionNode* list);
// Default settings (0, 0, 1.0) on both sides and smooth, on point and partner alike.
void ResetBias(SelectionNode* list);
void ResetSelectedAlpha(SelectionNode* list);
void ResetSelectedGamma(SelectionNode* list);
void ResetSelectedMagnitude(SelectionNode* list);
// Flips every point of the spline from `first` in or out of the selection, stopping
// after a loop-end or walk-stop point.
void ToggleSplineSelection(SelectionNode** head, ControlPoint* first);
