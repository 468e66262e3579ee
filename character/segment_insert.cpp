#include "character/segment_insert.h"

#include <cmath>
#include <new>

String NewSegmentPath(const String& figurePath, const String& typedName) {
    String name = typedName;
    if (!name.ExtensionPtr()) name += ".seg";
    return JoinPath(JoinPath(figurePath.Directory(), typedName.BaseName()), name);
}

namespace {

// Ghosts read from a figure file carry its folder (C:\figs\ghost0), as every name the file
// holds: a ghost's name is taken when a segment has it as its file name.
bool FileNameTaken(const Segment* first, const String& name) {
    for (const Segment* s = first; s; s = s->nextSibling)
        if (EqualNoCase(String(s->name.c_str()).FileName().Text(), name.Text()) || FileNameTaken(s->firstChild, name))
            return true;
    return false;
}

}  // namespace

String NewGhostName(const Figure* figure) {
    for (int n = 0;; ++n) {
        String name = String("ghost") + String(n);
        if (!FileNameTaken(figure->rootSegment, name)) return name;
    }
}

Segment* InsertSegmentInFigure(Figure* figure, Segment* parent, const String& name) {
    auto* s = new (std::nothrow) Segment;
    if (!s) return nullptr;
    s->name = name.Text();
    s->owner = figure;
    s->attributeByte &= std::uint8_t(~0x30);
    for (int i = 0; i < 3; ++i) s->boundsMin[i] = -10, s->boundsMax[i] = 10;
    s->modelSize = float(std::sqrt(3.0 * 20 * 20));
    if (!figure->rootSegment) {
        s->drawMode = std::uint8_t(2 | (s->drawMode & 0x80));
        figure->rootSegment = s;
    } else if (parent) {
        s->offset = Vec3(-100, 0, 0);
        s->drawMode = parent->drawMode;
        AppendChildSegment(parent, s);
    } else {
        delete s;  // a figure with segments takes new ones under a parent
        return nullptr;
    }
    if (figure->viewGuides) figure->viewGuides->currentSegment = s;
    return s;
}
