/*
 * Holds the current point, the selection and the undo record that the path tools share, and
 * carries out the commands that select, hide, delete, move and restore path points. All of these
 * hold bare pointers to points, as do the scene's key lists, so a delete clears those references
 * before the point is freed. Undo values are stored in the selection nodes themselves: they last
 * only as long as the node, which is why the selection commands set the record to kPathUndoNone. A
 * restore uses the record up.
 */
#include "choreography/path_selection.h"

#include "choreography/choreography.h"
#include "choreography/direction_settings.h"
#include "choreography/dynamics.h"

namespace {
// One state for the whole program, whichever Choreography a call is given.
PathEditState g_state;

// Every fixed frame that names the point is dropped: a freed point must never be reached
// through a key list again.
void DropKeysAt(KeyNode** head, const ControlPoint* point) {
    // `link` is the pointer that leads to the node, so the head needs no case of its own. After a
    // removal it stays where it is, so that several keys in a row at the same point all go.
    for (KeyNode** link = head; *link;) {
        if ((*link)->point == point) {
            KeyNode* dead = *link;
            *link = dead->next;
            delete dead;
        } else {
            link = &(*link)->next;
        }
    }
}

void DropFigureKeysAt(FigureNode* f, const ControlPoint* point) {
    for (; f; f = f->next) {
        DropKeysAt(&f->keys, point);
        DropKeysAt(&f->targetKeys, point);
        DropFigureKeysAt(f->firstAttached, point);
    }
}

void DropSceneKeysAt(Choreography* c, const ControlPoint* point) {
    DropKeysAt(&c->cameraKeys, point);
    DropKeysAt(&c->cameraTargetKeys, point);
    for (SceneLight* l = c->lights; l; l = l->next) {
        DropKeysAt(&l->keys, point);
        DropKeysAt(&l->targetKeys, point);
    }
    DropFigureKeysAt(c->figures, point);
}

bool HasPoints(const Path* path) { return path && path->spline; }

// The points of every attach chain the point belongs to (the point itself when alone).
template <typename Fn>
void ForChain(ControlPoint* point, Fn fn) {
    // Starting at the head reaches the whole chain from whichever member is given. The cap ends
    // the walk even if the links should form a ring.
    ControlPoint* head = AttachChainHead(point);
    int guard = 0;
    for (ControlPoint* cp = head; cp && guard < 4096; cp = cp->attachNext, ++guard) fn(cp);
}
}  // namespace

PathEditState& GetPathEditState() { return g_state; }

void ResetPathEditState() {
    // The points themselves may be gone already: only the nodes are freed.
    SelectionNode* node = g_state.selection;
    while (node) {
        SelectionNode* next = node->next;
        SplineFree(node);
        node = next;
    }
    // Also forgets the current point and the undo kind, which could name points that are gone.
    g_state = PathEditState();
}

std::vector<ControlPoint*> PathPoints(const Path* path) {
    std::vector<ControlPoint*> points;
    if (!path) return points;
    for (ControlPoint* cp = path->spline; cp; cp = SplineWalkNext(cp)) {
        points.push_back(cp);
        // The point that leads back to the first ends the list, so a closed loop is listed once
        // around.
        if (cp->next == path->spline) break;
    }
    return points;
}

// Compares addresses only and never reads `point`; null gives null.
Path* FindPathOfPoint(Choreography* c, const ControlPoint* point) {
    for (Path* p = c->paths; p; p = p->next)
        for (const ControlPoint* cp : PathPoints(p))
            if (cp == point) return p;
    return nullptr;
}

void DropJustAddedPoint(Choreography* c) {
    if (!(c->displayFlags & kDirectionJustAdded)) return;
    c->displayFlags &= ~kDirectionJustAdded;
    // Relies on the added point still being current, so call this before changing the current
    // point.
    if (g_state.currentPoint) RemoveFromSelection(&g_state.selection, g_state.currentPoint);
}

bool ComplementCurrentPoint(Choreography* c) {
    ControlPoint* cp = g_state.currentPoint;
    if (!cp) return false;
    // A just-added point is selected already. Clearing the flag alone makes that selection last,
    // where a toggle would undo it.
    if (c->displayFlags & kDirectionJustAdded) {
        c->displayFlags &= ~kDirectionJustAdded;
    } else if (IsSelected(cp)) {
        RemoveFromSelection(&g_state.selection, cp);
    } else {
        AddToSelection(&g_state.selection, cp, nullptr);
    }
    SavePathUndoState(kPathUndoNone);
    return true;
}

bool ComplementPathPoints(Choreography* c, bool allPaths) {
    if (!HasPoints(c->currentPath)) return false;
    DropJustAddedPoint(c);
    // With `allPaths` false the step gives null, so the loop runs once, for the current path.
    for (Path* p = allPaths ? c->paths : c->currentPath; p; p = allPaths ? p->next : nullptr)
        if (p->spline) ToggleSplineSelection(&g_state.selection, p->spline);
    SavePathUndoState(kPathUndoNone);
    return true;
}

bool DeselectAllPathPoints(Choreography* c) {
    if (!HasPoints(c->currentPath)) return false;
    DropJustAddedPoint(c);
    ClearSelection(&g_state.selection);
    SavePathUndoState(kPathUndoNone);
    return true;
}

void SelectAllPathPoints(Choreography* c) {
    // The flag is cleared directly, since the whole selection is emptied next anyway.
    c->displayFlags &= ~kDirectionJustAdded;
    ClearSelection(&g_state.selection);
    for (Path* p = c->paths; p; p = p->next)
        for (ControlPoint* cp : PathPoints(p)) AddToSelection(&g_state.selection, cp, nullptr);
    SavePathUndoState(kPathUndoNone);
}

bool ToggleHideUnselected(Choreography* c) {
    if (!c->paths) return false;
    DropJustAddedPoint(c);
    // One flag decides the direction for the whole scene: the first call hides, the next shows
    // every point again.
    const bool hide = !(c->displayFlags & kDirectionHideUnselected);
    for (Path* p = c->paths; p; p = p->next)
        for (ControlPoint* cp : PathPoints(p)) {
            if (!hide)
                cp->flags &= ~CP_HIDDEN;
            else if (!IsSelected(cp))
                cp->flags |= CP_HIDDEN;
        }
    // The selection is emptied only after the loop, which needs it to tell which points stay
    // visible.
    if (hide) {
        c->displayFlags |= kDirectionHideUnselected;
        g_state.currentPoint = nullptr;
        ClearSelection(&g_state.selection);
    } else {
        c->displayFlags &= ~kDirectionHideUnselected;
    }
    SavePathUndoState(kPathUndoNone);
    MarkChoreographyChanged(c);
    return true;
}

PathDeleteResult AssignSelectionToPath(Choreography* c) {
    PathDeleteResult result;
    bool opened = false;
    // The head node is taken off before its point is judged, so the loop ends even when points are
    // refused or kept.
    while (SelectionNode* node = g_state.selection) {
        ControlPoint* cp = node->point;
        RemoveFromSelection(&g_state.selection, cp);
        Path* path = FindPathOfPoint(c, cp);
        if (!path) continue;
        // First in its path and with no next: nothing else would be left of the path.
        if (cp == path->spline && !cp->next) {
            // The path's only point: the path goes with it, unless something rides on it.
            if (IsPathOccupied(c, path)) {
                ++result.occupiedRefusals;
                continue;
            }
            if (g_state.currentPoint == cp) g_state.currentPoint = nullptr;
            RemovePath(c, path);
            ++result.removedPaths;
            ++result.removedPoints;
            continue;
        }
        ControlPoint* first = path->spline;
        // In a loop of two, the other point is both before and after the first. If both points are
        // selected, the first pass opens the loop and the second removes that pass's point, so one
        // point remains.
        if (first->prev && first->prev == first->next) {
            // A loop of two points is only opened where it closes: both points stay.
            ControlPoint* last = first->prev;
            last->flags &= ~CP_LOOP_END;
            last->next = nullptr;
            first->prev = nullptr;
            opened = true;
            continue;
        }
        if (g_state.currentPoint == cp) g_state.currentPoint = nullptr;
        // The keys are found by the point's address, so they go while the point still exists.
        DropSceneKeysAt(c, cp);
        if (RemoveControlPoint(&path->spline, cp)) ++result.removedPoints;
    }
    // A Delete that took nothing away (nothing selected, or only occupied paths' last points)
    // leaves the scene as it was: no question on closing, the current point and undo kept.
    if (!result.removedPoints && !opened) return result;
    // The current point is given up after any change, even when it was not the one deleted.
    g_state.currentPoint = nullptr;
    c->displayFlags &= ~kDirectionJustAdded;
    SavePathUndoState(kPathUndoNone);
    MarkChoreographyChanged(c);
    return result;
}

void SavePathUndoState(int kind) {
    g_state.undoKind = kind;
    // The other kinds store no values; they only say what an undo should do.
    if (kind != kPathUndoPoints) return;
    for (SelectionNode* n = g_state.selection; n; n = n->next) {
        const ControlPoint* cp = n->point;
        n->savedPosition = cp->Position();
        n->savedIn[0] = cp->alphaIn;
        n->savedIn[1] = cp->gammaIn;
        n->savedIn[2] = cp->magnitudeIn;
        n->savedOut[0] = cp->alphaOut;
        n->savedOut[1] = cp->gammaOut;
        n->savedOut[2] = cp->magnitudeOut;
        n->savedFlags = cp->flags;
    }
}

bool RestorePathUndoState(Choreography* c) {
    const int kind = g_state.undoKind;
    // Reset before anything is restored, so a second undo in a row finds nothing to do.
    g_state.undoKind = kPathUndoNone;
    if (kind == kPathUndoPoints) {
        if (!g_state.selection) return false;
        for (SelectionNode* n = g_state.selection; n; n = n->next) {
            // The attached points get the same position and bias as the selected one, so the chain
            // stays together.
            ForChain(n->point, [n](ControlPoint* cp) {
                cp->SetPosition(n->savedPosition);
                cp->alphaIn = n->savedIn[0];
                cp->gammaIn = n->savedIn[1];
                cp->magnitudeIn = n->savedIn[2];
                cp->alphaOut = n->savedOut[0];
                cp->gammaOut = n->savedOut[1];
                cp->magnitudeOut = n->savedOut[2];
                // The selection marks stay as they are now.
                cp->flags = std::uint16_t((n->savedFlags & ~(CP_SELECTED | CP_HIDDEN)) |
                                          (cp->flags & (CP_SELECTED | CP_HIDDEN)));
            });
        }
        UpdateSelectedPoints(g_state.selection);
        MarkChoreographyChanged(c);
        return true;
    }
    if (kind == kPathUndoAdd && g_state.currentPoint) {
        // An added point is undone by deleting it: it becomes the whole selection first, so that
        // no other selected point goes with it. If it was alone in its path, the path goes too,
        // unless something rides on it.
        ClearSelection(&g_state.selection);
        AddToSelection(&g_state.selection, g_state.currentPoint, nullptr);
        AssignSelectionToPath(c);
        return true;
    }
    return false;
}

bool MoveSelectedPathPoints(Choreography* c, const Vec3& offset) {
    if (!g_state.selection) return false;
    // Must come before the first move, as it records the positions to go back to.
    SavePathUndoState(kPathUndoPoints);
    for (SelectionNode* n = g_state.selection; n; n = n->next) {
        // Worked out once before the walk, which moves this point too; otherwise the offset would
        // be added again for each attached point.
        const Vec3 to = n->point->Position() + offset;
        ForChain(n->point, [&to](ControlPoint* cp) { cp->SetPosition(to); });
    }
    UpdateSelectedPoints(g_state.selection);
    MarkChoreographyChanged(c);
    return true;
}
