// Small scenes for the choreography tests.
#pragma once

#include <initializer_list>

#include "choreography/choreography.h"
#include "model/spline/cubic_segment.h"

// A path through the given points, smooth, optionally closed; appended to the scene.
inline Path* AddPath(Choreography* c, std::initializer_list<Vec3> points, bool closed = false) {
    Path* path = CreatePath(c);
    ControlPoint* last = nullptr;
    for (const Vec3& p : points) {
        ControlPoint* cp = NewControlPoint();
        cp->flags = CP_SMOOTH;
        cp->magnitudeIn = cp->magnitudeOut = 1.0f;
        cp->SetPosition(p);
        // For the first point last is still null; after that it is the point added just before.
        AppendPathPoint(path, last, cp);
        last = cp;
    }
    // Ties the ends into a ring, so a closed path needs at least one point.
    if (closed) {
        last->flags |= CP_LOOP_END;
        last->next = path->spline;
        path->spline->prev = last;
    }
    // Runs after linking and closing, so each point has its final neighbours. In a closed path
    // next never becomes null, hence the walk by SplineWalkNext.
    for (ControlPoint* cp = path->spline; cp; cp = SplineWalkNext(cp)) ComputeTangents(cp);
    return path;
}

// The caller gets an entry linked to nothing; the numbers must fit 16 bits.
inline ScriptEntry* MakeEntry(const char* path, int wait, int start, int end, int length, int hold,
                              std::uint16_t flags = 0) {
    ScriptEntry* e = new ScriptEntry;
    e->path = path;
    e->wait = std::int16_t(wait);
    e->start = std::int16_t(start);
    e->end = std::int16_t(end);
    e->length = std::int16_t(length);
    e->hold = std::int16_t(hold);
    e->flags = flags;
    return e;
}

// Takes the address of the list's head pointer, so an empty list needs no special case.
inline FigureNode* AddFigure(FigureNode** link, const char* path) {
    while (*link) link = &(*link)->next;
    FigureNode* f = new FigureNode;
    f->path = path;
    f->set = NewFigureSet(String("robot.fig"));
    *link = f;
    return f;
}

// Releases the scene's objects when a test ends.
struct SceneGuard {
    // Not owned; must outlive the guard.
    Choreography* c;
    ~SceneGuard() { FreeChoreographyObjects(c); }
};
