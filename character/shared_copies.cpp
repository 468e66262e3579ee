#include "character/shared_copies.h"

#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <unordered_map>
#include <utility>

#include "character/attribute_file.h"
#include "character/base_directory_scope.h"
#include "character/figure_file.h"
#include "foundation/util/code_page.h"
#include "foundation/util/file_io.h"
#include "foundation/util/file_stamps.h"
#include "foundation/util/messages.h"
#include "model/io/import_text.h"
#include "model/io/skin_file.h"
#include "model/patch/color_map_file.h"
#include "model/patch/decal.h"
#include "model/patch/surface_map_file.h"
#include "model/segment/group_file.h"
#include "model/segment/segment_commands.h"
#include "model/segment/segment_file.h"

namespace {

// "[ %s ] is held by this figure more than once, and two of its copies were changed
// differently: ... Keep the changes of the copy on [ %s ]? ..." (Yes/No/Cancel).
constexpr int kMsgCopiesChangedApart = 13590;
constexpr int kYesNoCancelBox = 4;

// What `write` puts in a scratch stream, as a file would hold it; empty with *made false when
// it could not be had (no scratch stream, a line that could not be written).
std::string ScratchText(const std::function<bool(std::FILE*)>& write, bool* made) {
    *made = false;
    ScopedFile scratch(OpenScratchFile());
    std::FILE* f = scratch.get();
    if (!f || !write(f) || std::fflush(f) != 0 || std::ferror(f)) return std::string();
    std::rewind(f);
    std::string text;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) text.append(buffer, n);
    *made = !std::ferror(f);
    return text;
}

// The skins of a figure's segments as its skin file keeps them: each skinned segment's name
// and the pairs of point numbers of its records.
bool WriteSkins(std::FILE* f, const Segment* first) {
    for (const Segment* s = first; s; s = s->nextSibling) {
        if (s->skins) {
            std::fprintf(f, "%s\n", s->name.c_str());
            for (const SkinRecord* r = s->skins; r; r = r->next)
                if (r->first != 0 && r->second != 0) std::fprintf(f, "%ld %ld\n", long(r->first), long(r->second));
        }
        if (!WriteSkins(f, s->firstChild)) return false;
    }
    return !std::ferror(f);
}

// The text a copy of a figure would write into the file its mark `mark` stands for.
std::string FigureText(Figure* copy, std::uint8_t mark, bool* made) {
    const BaseDirectoryScope base(copy->path.Directory());
    return ScratchText(
        [copy, mark](std::FILE* f) {
            if (mark == kFigureChanged) return WriteFigureBody(f, copy);
            if (mark == kFigureAttributesChanged) return WriteSegmentAttributes(f, copy->rootSegment);
            return WriteSkins(f, copy->rootSegment);
        },
        made);
}

// The text a segment would write into the file its mark `mark` stands for.
std::string SegmentText(Segment* s, std::uint16_t mark, bool* made) {
    const BaseDirectoryScope base(String(s->name.c_str()).Directory());
    return ScratchText(
        [s, mark](std::FILE* f) {
            switch (mark) {
                case SEG_MODEL_CHANGED: {
                    SplineNode** model = s->ModelSplines();
                    return WriteModelText(f, s, s->name, model ? *model : nullptr);
                }
                case SEG_SURFACE_MAP_CHANGED: {
                    // Written from the decals' own lists, as the save writes them.
                    const bool bound = s->patchCount > 0;
                    if (bound) UnbindPatchMaps(s->surfaceMap, s->patches);
                    const bool written = WriteSurfaceMapBody(f, s->surfaceMap) != 0;
                    if (bound) BindPatchMaps(s->surfaceMap, s->patches, 0);
                    return written;
                }
                case SEG_COLOR_MAP_CHANGED: return WriteColorMapBody(f, s->colorMap) != 0;
                default: return WriteGroupText(f, s->groups);
            }
        },
        made);
}

// The segment of `holder`'s tree under which `copy` hangs (the parent of its placeholder);
// null when it hangs at the tree's root.
const Segment* HangsUnder(const Segment* first, const Segment* parent, const Segment* copyRoot, bool* found) {
    for (const Segment* s = first; s && !*found; s = s->nextSibling) {
        if (s->attachedRoot == copyRoot) {
            *found = true;
            return parent;
        }
        const Segment* below = HangsUnder(s->firstChild, s, copyRoot, found);
        if (*found) return below;
    }
    return nullptr;
}

// Where a copy hangs, for the user: the name of the segment it hangs under, or of the figure
// file that holds it.
std::string PlaceOf(const Figure* copy) {
    if (!copy) return std::string();
    const Figure* holder = copy->holder;
    if (!holder) return copy->path.FileName().Text();
    bool found = false;
    const Segment* under = HangsUnder(holder->rootSegment, nullptr, copy->rootSegment, &found);
    if (under) return String(under->name.c_str()).FileName().Text();
    return holder->path.FileName().Text();
}

// The copy a segment is part of.
Figure* CopyOf(Segment* s) { return s->owner; }
Figure* CopyOf(Figure* f) { return f; }

// The answers already given in this save, for each two copies: the one whose version stays.
using Answers = std::map<std::pair<const Figure*, const Figure*>, const Figure*>;

// Of the holders `marked` of one file (two or more, each with the file's mark), the one whose
// version is written: the first, unless another's differs and the user keeps that one. -1 when
// the user chose Cancel.
template <typename Holder, typename Text>
int ChooseVersion(const std::vector<Holder*>& marked, Text text, const String& file, Answers* answers) {
    int kept = 0;
    bool made = false;
    std::string keptText = text(marked[0], &made);
    bool keptMade = made;
    for (int i = 1; i < int(marked.size()); ++i) {
        const std::string other = text(marked[i], &made);
        // A text that could not be had is taken for another version, never for the same.
        if (made && keptMade && other == keptText) continue;
        const Figure* a = CopyOf(marked[kept]);
        const Figure* b = CopyOf(marked[i]);
        const Figure* stays = nullptr;
        if (a == b) {
            stays = a;
        } else if (auto known = answers->find({a, b}); known != answers->end()) {
            stays = known->second;
        } else {
            std::string placeA = PlaceOf(a), placeB = PlaceOf(b);
            if (SameFileName(placeA.c_str(), placeB.c_str())) {
                placeA += " (1)";
                placeB += " (2)";
            }
            const short answer =
                ShowMessage(ResStringFormat(kMsgCopiesChangedApart, file.Text(), placeA.c_str(), placeB.c_str(),
                                            placeA.c_str(), placeB.c_str()),
                            kYesNoCancelBox);
            if (answer != 0 && answer != 1) return -1;
            stays = answer == 1 ? a : b;
            (*answers)[{a, b}] = stays;
            (*answers)[{b, a}] = stays;
        }
        if (stays == b) {
            kept = i;
            keptText = other;
            keptMade = made;
        }
    }
    return kept;
}

// Groups `items` by the file `key` names them by, in the order first met; only groups of two
// or more are kept.
template <typename T, typename Key>
std::vector<std::vector<T*>> GroupsOf(const std::vector<T*>& items, Key key) {
    std::vector<std::vector<T*>> groups;
    std::unordered_map<std::string, std::size_t> index;
    for (T* item : items) {
        const std::string k = key(item);
        if (k.empty()) continue;
        const auto [at, added] = index.emplace(k, groups.size());
        if (added) groups.emplace_back();
        groups[at->second].push_back(item);
    }
    std::vector<std::vector<T*>> shared;
    for (auto& group : groups)
        if (group.size() > 1) shared.push_back(std::move(group));
    return shared;
}

void ListAttached(Figure* figure, std::vector<Figure*>* all) {
    for (Figure* sub = figure->firstAttached; sub; sub = sub->nextAttached) {
        all->push_back(sub);
        ListAttached(sub, all);
    }
}

}  // namespace

bool SharedCopies::Decide(Figure* figure) {
    figures_.clear();
    segments_.clear();
    exportByAnother_.clear();
    Answers answers;

    std::vector<Figure*> copies;
    ListAttached(figure, &copies);
    figures_ = GroupsOf(copies, [](Figure* f) { return FilePathKey(f->path.Text()); });
    const std::uint8_t figureMarks[] = {kFigureChanged, kFigureAttributesChanged, kFigureSkinsChanged};
    for (const std::vector<Figure*>& group : figures_) {
        for (const std::uint8_t mark : figureMarks) {
            std::vector<Figure*> marked;
            for (Figure* f : group)
                if (f->figureFlags & mark) marked.push_back(f);
            if (marked.size() < 2) continue;
            const Figure* first = group.front();
            const String file = mark == kFigureChanged            ? first->path
                                : mark == kFigureAttributesChanged ? AttributeFileName(first)
                                                                   : SkinFileName(SkinFigure{first->path, nullptr, 0});
            const int kept = ChooseVersion(
                marked, [mark](Figure* f, bool* made) { return FigureText(f, mark, made); }, file, &answers);
            if (kept < 0) return false;
            for (int i = 0; i < int(marked.size()); ++i)
                if (i != kept) marked[i]->figureFlags &= std::uint8_t(~mark);
        }
        // The export form beside the figure file is written once, by the copy that writes the
        // figure file (the first when none does).
        const Figure* writer = group.front();
        for (const Figure* f : group)
            if (f->figureFlags & kFigureChanged) writer = f;
        for (const Figure* f : group)
            if (f != writer) exportByAnother_.push_back(f);
    }

    std::vector<Segment*> models;
    ForEachFigureSegment(&models, figure, 0, nullptr, [](void* list, Segment* s, short, void*) {
        if (SegmentHasModelFile(s)) static_cast<std::vector<Segment*>*>(list)->push_back(s);
    });
    segments_ = GroupsOf(models, [](Segment* s) { return FilePathKey(s->name.c_str()); });
    const std::uint16_t segmentMarks[] = {SEG_MODEL_CHANGED, SEG_SURFACE_MAP_CHANGED, SEG_COLOR_MAP_CHANGED,
                                          SEG_GROUPS_CHANGED};
    const char* const segmentFiles[] = {nullptr, ".sur", ".col", ".grp"};
    for (const std::vector<Segment*>& group : segments_) {
        for (int m = 0; m < 4; ++m) {
            const std::uint16_t mark = segmentMarks[m];
            std::vector<Segment*> marked;
            for (Segment* s : group)
                if (s->flags & mark) marked.push_back(s);
            if (marked.size() < 2) continue;
            const std::string name = segmentFiles[m] ? CompanionFileName(group.front()->name, segmentFiles[m])
                                                     : group.front()->name;
            const int kept = ChooseVersion(
                marked, [mark](Segment* s, bool* made) { return SegmentText(s, mark, made); },
                String(name.c_str()), &answers);
            if (kept < 0) return false;
            for (int i = 0; i < int(marked.size()); ++i)
                if (i != kept) marked[i]->flags &= std::uint16_t(~mark);
        }
    }
    return true;
}

bool SharedCopies::ExportByAnother(const Figure* copy) const {
    for (const Figure* f : exportByAnother_)
        if (f == copy) return true;
    return false;
}

void SharedCopies::ShareStamps() const {
    for (const auto& group : figures_)
        for (const Figure* from : group)
            for (const Figure* to : group) ShareOwnWrites(from, to);
    for (const auto& group : segments_)
        for (const Segment* from : group)
            for (const Segment* to : group) ShareOwnWrites(from, to);
}
