/*
 * Keeps a singly linked list of selected control points and applies tangent commands to it. List
 * membership and the CP_SELECTED flag are changed together, on the point and on its partner, and
 * the nodes belong to the list while the points do not. The reset commands write settings first
 * and then call UpdateSelectedPoints, which rebuilds the geometry from them. PeakSelected and
 * SmoothSelected change flags and settings without that rebuild, so a caller has to run it.
 */
#include "model/spline/selection.h"

#include <new>

bool AddToSelection(SelectionNode** head, ControlPoint* point, ControlPoint* partner) {
    SelectionNode** link = head;
    // The scan ends at the null link of the last node, where the new node is hung. A point already
    // listed keeps its existing node and partner, and the call still reports success.
    for (; *link; link = &(*link)->next)
        if ((*link)->point == point) return true;
    void* mem = SplineAlloc(sizeof(SelectionNode));
    if (!mem) return false;
    SelectionNode* node = new (mem) SelectionNode();
    node->point = point;
    node->partner = partner;
    *link = node;
    point->flags |= CP_SELECTED;
    if (partner) partner->flags |= CP_SELECTED;
    return true;
}

void RemoveFromSelection(SelectionNode** head, ControlPoint* point) {
    for (SelectionNode** link = head; *link; link = &(*link)->next) {
        SelectionNode* node = *link;
        if (node->point != point) continue;
        node->point->flags &= ~CP_SELECTED;
        if (node->partner) node->partner->flags &= ~CP_SELECTED;
        *link = node->next;
        SplineFree(node);
        return;
    }
}

void ClearSelection(SelectionNode** head) {
    // The head is emptied before the nodes are freed, and next is read before its node goes.
    SelectionNode* node = *head;
    *head = nullptr;
    while (node) {
        SelectionNode* next = node->next;
        if (node->point) node->point->flags &= ~CP_SELECTED;
        if (node->partner) node->partner->flags &= ~CP_SELECTED;
        SplineFree(node);
        node = next;
    }
}

bool ListContains(const SelectionNode* list, const ControlPoint* cp) {
    for (; list; list = list->next)
        if (list->point == cp) return true;
    return false;
}

void UpdateSelectedPoints(SelectionNode* list) {
    for (; list; list = list->next) {
        // A node with a partner has the partner refreshed here, not the point itself.
        ControlPoint* cp = list->partner ? list->partner : list->point;
        UpdateTangentsAround(cp);
        UpdateHooks(cp);
        UpdateHookNeighbourTangents(cp);
    }
}

namespace {

template <typename Fn>
void ForEachPointAndPartner(SelectionNode* list, Fn fn) {
    for (; list; list = list->next) {
        fn(list->point);
        if (list->partner) fn(list->partner);
    }
}

void SetDefaults(ControlPoint* cp) {
    cp->alphaIn = cp->gammaIn = cp->alphaOut = cp->gammaOut = 0;
    cp->magnitudeIn = cp->magnitudeOut = 1.0f;
    cp->flags |= CP_SMOOTH;
}

}  // namespace

void PeakSelected(SelectionNode* list) {
    ForEachPointAndPartner(list, [](ControlPoint* cp) { cp->flags &= ~CP_SMOOTH; });
}

void SmoothSelected(SelectionNode* list) {
    for (; list; list = list->next) {
        ControlPoint* cp = list->point;
        cp->flags |= CP_SMOOTH;
        cp->alphaIn = cp->alphaOut;
        cp->gammaIn = cp->gammaOut;
        cp->magnitudeIn = cp->magnitudeOut;
        if (ControlPoint* partner = list->partner) {
            partner->flags |= CP_SMOOTH;
            // The partner's In side is taken from the point's Out side, not its own, so both
            // copies agree on In. The partner's Out settings stay as they are.
            partner->alphaIn = cp->alphaOut;
            partner->gammaIn = cp->gammaOut;
            partner->magnitudeIn = cp->magnitudeOut;
        }
    }
}

// The edit copy is reset exactly like the model, so the two never drift apart.
void ResetBias(SelectionNode* list) {
    ForEachPointAndPartner(list, SetDefaults);
    UpdateSelectedPoints(list);
}

void ResetSelectedAlpha(SelectionNode* list) {
    ForEachPointAndPartner(list, [](ControlPoint* cp) { cp->alphaIn = cp->alphaOut = 0; });
    UpdateSelectedPoints(list);
}

void ResetSelectedGamma(SelectionNode* list) {
    ForEachPointAndPartner(list, [](ControlPoint* cp) { cp->gammaIn = cp->gammaOut = 0; });
    UpdateSelectedPoints(list);
}

void ResetSelectedMagnitude(SelectionNode* list) {
    ForEachPointAndPartner(list, [](ControlPoint* cp) { cp->magnitudeIn = cp->magnitudeOut = 1.0f; });
    UpdateSelectedPoints(list);
}

void ToggleSplineSelection(SelectionNode** head, ControlPoint* first) {
    for (ControlPoint* cp = first; cp;) {
        if (cp->flags & CP_SELECTED)
            RemoveFromSelection(head, cp);
        else
            AddToSelection(head, cp, nullptr);
        // In a closed spline the loop-end point links back to the first one, and visiting that
        // again would undo its flip. The comparison with first below stops a ring that carries no
        // such flag.
        if (cp->flags & (CP_LOOP_END | CP_WALK_STOP)) break;
        cp = cp->next;
        if (cp == first) break;
    }
}
