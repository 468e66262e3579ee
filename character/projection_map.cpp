/*
 * Edits the singly linked list of projection maps that hangs from a segment and owns its records.
 * Adding, removing and pasting each end in ProjectionMapEdited, which flags the figure and accepts
 * a null one; a failed edit returns before it and leaves list and flag as they were.
 */
#include "character/projection_map.h"

#include <new>

#include "character/figure.h"
#include "foundation/util/linked_list.h"

void FreeProjectionMaps(ProjectionMap** slot) {
    DeleteList(slot);
}

ProjectionMap* CopyProjectionMaps(const ProjectionMap* first) {
    ProjectionMap* head = nullptr;
    ProjectionMap** tail = &head;
    for (const ProjectionMap* m = first; m; m = m->next) {
        auto* copy = new (std::nothrow) ProjectionMap(*m);
        if (!copy) {
            FreeProjectionMaps(&head);
            return nullptr;
        }
        // Ends the new list at this record, so freeing a partial copy cannot run on into the
        // source's records.
        copy->next = nullptr;
        *tail = copy;
        tail = &copy->next;
    }
    return head;
}

void ProjectionMapEdited(Figure* figure) {
    if (figure) figure->figureFlags |= kFigureAttributesChanged;
}

ProjectionMap* AddProjectionMap(Figure* figure, Segment* segment, const String& image) {
    auto* map = new (std::nothrow) ProjectionMap;
    if (!map) return nullptr;
    map->image = image;
    map->next = segment->projectionMaps;
    segment->projectionMaps = map;
    ProjectionMapEdited(figure);
    return map;
}

bool RemoveProjectionMap(Figure* figure, Segment* segment, ProjectionMap* map) {
    // Walks the links rather than the records, so the head is unlinked like any other.
    for (ProjectionMap** link = &segment->projectionMaps; *link; link = &(*link)->next) {
        if (*link == map) {
            *link = map->next;
            delete map;
            ProjectionMapEdited(figure);
            return true;
        }
    }
    return false;
}

bool PasteProjectionMaps(Figure* figure, Segment* segment, const ProjectionMap* source) {
    ProjectionMap* copies = CopyProjectionMaps(source);
    // Null copies mean failure only when there was a source; a null source empties the segment's
    // list.
    if (source && !copies) return false;
    FreeProjectionMaps(&segment->projectionMaps);
    segment->projectionMaps = copies;
    ProjectionMapEdited(figure);
    return true;
}
