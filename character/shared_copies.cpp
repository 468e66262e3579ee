#include "character/shared_copies.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <iterator>
#include <map>
#include <unordered_map>
#include <utility>

#include "character/attribute_file.h"
#include "character/base_directory_scope.h"
#include "character/copy_identities.h"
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
// "[ %s ] is held by this figure more than once, and was saved from another of its copies ...
// Write the copy on [ %s ] into the file? ..." (Yes/No/Cancel).
constexpr int kMsgCopyMissesSavedChanges = 13595;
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
                if (r->first != 0 && r->second != 0)
                    std::fprintf(f, "%ld %ld\n", long(r->first), long(r->second));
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
                case SEG_COLOR_MAP_CHANGED:
                    return WriteColorMapBody(f, s->colorMap) != 0;
                default:
                    return WriteGroupText(f, s->groups);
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
Figure* CopyOf(Segment* s) {
    return s->owner;
}
Figure* CopyOf(Figure* f) {
    return f;
}

// Where the copy holding `index` of a file's holders hangs, for the user (PlaceOf); where other
// copies of the file hang in the same place, numbered by its rank among them in the figure's
// order, the same in every question of the save: "hand_r.seg (2)". (Two segments of one copy
// are one copy.)
template <typename Holder, typename Mark>
std::string PlaceAmong(const SharedCopies::Choice<Holder, Mark>& choice, int index) {
    const Figure* const copy = CopyOf(choice.copies[index]);
    const std::string place = PlaceOf(copy);
    std::vector<const Figure*> alike;
    int rank = 0;
    for (Holder* holder : choice.copies) {
        const Figure* other = CopyOf(holder);
        if (std::find(alike.begin(), alike.end(), other) != alike.end() ||
            !SameFileName(PlaceOf(other).c_str(), place.c_str()))
            continue;
        alike.push_back(other);
        if (other == copy) rank = int(alike.size());
    }
    return alike.size() > 1 ? place + " (" + std::to_string(rank) + ")" : place;
}

// The answers already given in this save: for each two copies, the one whose version stays; for
// a copy that does not hold what the file holds, whether its version is written all the same.
struct Answers {
    std::map<std::pair<const Figure*, const Figure*>, const Figure*> between;
    std::map<const Figure*, bool> overFile;
};

// Of the copies `marked` of one file (indices into the choice's copies, two or more, each with
// the file's mark), the one whose version is written: the first, unless another's differs and
// the user keeps that one. -1 when the user chose Cancel.
template <typename Holder, typename Mark>
int ChooseVersion(const std::vector<int>& marked, const SharedCopies::Choice<Holder, Mark>& choice,
                  const String& file, Answers* answers) {
    int kept = marked[0];
    for (std::size_t m = 1; m < marked.size(); ++m) {
        const int i = marked[m];
        // A text that could not be had is taken for another version, never for the same.
        if (choice.made[i] && choice.made[kept] && choice.texts[i] == choice.texts[kept]) continue;
        const Figure* a = CopyOf(choice.copies[kept]);
        const Figure* b = CopyOf(choice.copies[i]);
        const Figure* stays = nullptr;
        if (a == b) {
            stays = a;
        } else if (auto known = answers->between.find({a, b}); known != answers->between.end()) {
            stays = known->second;
        } else {
            const std::string placeA = PlaceAmong(choice, kept), placeB = PlaceAmong(choice, i);
            const short answer =
                ShowMessage(ResStringFormat(kMsgCopiesChangedApart, file.Text(), placeA.c_str(),
                                            placeB.c_str(), placeA.c_str(), placeB.c_str()),
                            kYesNoCancelBox);
            if (answer != 0 && answer != 1) return -1;
            stays = answer == 1 ? a : b;
            answers->between[{a, b}] = stays;
            answers->between[{b, a}] = stays;
        }
        if (stays == b) kept = i;
    }
    return kept;
}

template <typename Holder, typename Mark>
bool SameVersion(const SharedCopies::Choice<Holder, Mark>& choice, int a, int b) {
    return choice.made[a] && choice.made[b] && choice.texts[a] == choice.texts[b];
}

// Decides whose version of one file the save writes, among the copies whose mark is set
// (`marked`, one or more): the copies' own question between them, then, where the version
// chosen is a copy's that does not hold what the file holds and no copy that holds it took part
// or is alike, whether to write it over the file. Clears the marks of the copies not written.
// False when the user chose Cancel.
template <typename Holder, typename Mark>
bool DecideFile(SharedCopies::Choice<Holder, Mark>* choice, const std::vector<int>& marked,
                const String& file, Mark Holder::*flags, Answers* answers) {
    int writer = marked.size() > 1 ? ChooseVersion(marked, *choice, file, answers) : marked[0];
    if (writer < 0) return false;
    const auto other = [choice](int i) { return HoldsOtherVersion(choice->keys[0], choice->copies[i]); };
    if (other(writer)) {
        bool known = false;  // a version based on what the file holds stands beside it
        for (const int i : marked) known = known || !other(i);
        for (int i = 0; i < int(choice->copies.size()) && !known; ++i)
            known =
                !(choice->copies[i]->*flags & choice->mark) && !other(i) && SameVersion(*choice, i, writer);
        const Figure* copy = CopyOf(choice->copies[writer]);
        if (!known) {
            bool write;
            if (const auto given = answers->overFile.find(copy); given != answers->overFile.end()) {
                write = given->second;
            } else {
                const std::string place = PlaceAmong(*choice, writer);
                const short answer = ShowMessage(
                    ResStringFormat(kMsgCopyMissesSavedChanges, file.Text(), place.c_str(), place.c_str()),
                    kYesNoCancelBox);
                if (answer != 0 && answer != 1) return false;
                write = answer == 1;
                answers->overFile[copy] = write;
            }
            if (!write) writer = -1;
        }
    }
    choice->writer = writer;
    for (const int i : marked) {
        if (i == writer) continue;
        choice->copies[i]->*flags = Mark(choice->copies[i]->*flags & Mark(~choice->mark));
        if (writer < 0 || !SameVersion(*choice, i, writer)) choice->turnedDown.push_back(i);
    }
    return true;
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

// True when the two lists (and their firstChild lists, as a figure file keeps them) name the
// same models in the same tree.
bool SameTree(const Segment* a, const Segment* b) {
    for (; a && b; a = a->nextSibling, b = b->nextSibling)
        if (a->name != b->name || !SameTree(a->firstChild, b->firstChild)) return false;
    return !a && !b;
}

// Each segment of `to` takes the placement its segment in `from` has, as the figure file keeps
// it (a tree SameTree says is the same).
void TakePlacement(Segment* to, const Segment* from) {
    for (; to && from; to = to->nextSibling, from = from->nextSibling) {
        to->drawMode = from->drawMode;
        to->offset = from->offset;
        to->scale = from->scale;
        to->orientation = from->orientation;
        to->cogRotation = from->cogRotation;
        to->cogTransform = from->cogTransform;
        std::copy(std::begin(from->limits), std::end(from->limits), std::begin(to->limits));
        to->fileFlag = from->fileFlag;
        TakePlacement(to->firstChild, from->firstChild);
    }
}

// The copy `to` of a figure file takes the version of it the save wrote from the copy `from`,
// where it can: a copy of the same tree takes each segment's placement. True when it then holds
// what was written (`written`).
bool TakeWrittenFigure(Figure* to, Figure* from, const std::string& written) {
    if (!SameTree(to->rootSegment, from->rootSegment)) return false;
    TakePlacement(to->rootSegment, from->rootSegment);
    to->figureFlags |= kFigureRepose;
    bool made = false;
    const std::string now = FigureText(to, kFigureChanged, &made);
    return made && now == written;
}

// Once the save ended with its files moved: the copies of one file take what was written for
// it, or keep another version (and the marks of those turned down).
template <typename Holder, typename Mark, typename Take>
void SettleFile(const SharedCopies::Choice<Holder, Mark>& choice, Mark Holder::*flags, Take take) {
    const int w = choice.writer;
    const auto turnedDown = [&choice](int i) {
        return std::find(choice.turnedDown.begin(), choice.turnedDown.end(), i) != choice.turnedDown.end();
    };
    // (The writer's mark stays set where its file could not be written.)
    const bool written = w >= 0 && !(choice.copies[w]->*flags & choice.mark);
    for (int i = 0; i < int(choice.copies.size()); ++i) {
        if (i == w) continue;
        bool same = false;
        if (written) {
            same = SameVersion(choice, i, w) ||
                   (choice.made[w] && take(choice.copies[i], choice.copies[w], choice.texts[w]));
            for (const std::string& key : choice.keys)
                ShareOwnWrite(key, choice.copies[w], choice.copies[i], same);
        }
        if (!same && turnedDown(i)) choice.copies[i]->*flags = Mark(choice.copies[i]->*flags | choice.mark);
    }
}

}  // namespace

bool SharedCopies::Decide(Figure* figure) {
    figureChoices_.clear();
    segmentChoices_.clear();
    exportByAnother_.clear();
    Answers answers;

    std::vector<Figure*> copies;
    ListAttached(figure, &copies);
    const std::vector<std::vector<Figure*>> figures =
        GroupsOf(copies, [](Figure* f) { return FilePathKey(f->path.Text()); });
    const std::uint8_t figureMarks[] = {kFigureChanged, kFigureAttributesChanged, kFigureSkinsChanged};
    for (const std::vector<Figure*>& group : figures) {
        for (const std::uint8_t mark : figureMarks) {
            std::vector<int> marked;
            for (int i = 0; i < int(group.size()); ++i)
                if (group[i]->figureFlags & mark) marked.push_back(i);
            if (marked.empty()) continue;
            Figure* const first = group.front();
            const String file = mark == kFigureChanged ? first->path
                                : mark == kFigureAttributesChanged
                                    ? AttributeFileName(first)
                                    : SkinFileName(SkinFigure{first->path, nullptr, 0});
            Choice<Figure, std::uint8_t> choice;
            choice.copies = group;
            choice.mark = mark;
            choice.keys.push_back(FileStampKey(file));
            // The copies' identities go with the figure file.
            if (mark == kFigureChanged) choice.keys.push_back(FileStampKey(CopyIdentitiesFileName(first)));
            for (Figure* f : group) {
                bool made = false;
                choice.texts.push_back(FigureText(f, mark, &made));
                choice.made.push_back(made);
            }
            if (!DecideFile(&choice, marked, file, &Figure::figureFlags, &answers)) return false;
            figureChoices_.push_back(std::move(choice));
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
    const std::vector<std::vector<Segment*>> segments =
        GroupsOf(models, [](Segment* s) { return FilePathKey(s->name.c_str()); });
    const std::uint16_t segmentMarks[] = {SEG_MODEL_CHANGED, SEG_SURFACE_MAP_CHANGED, SEG_COLOR_MAP_CHANGED,
                                          SEG_GROUPS_CHANGED};
    const char* const segmentFiles[] = {nullptr, ".sur", ".col", ".grp"};
    for (const std::vector<Segment*>& group : segments) {
        for (int m = 0; m < 4; ++m) {
            const std::uint16_t mark = segmentMarks[m];
            std::vector<int> marked;
            for (int i = 0; i < int(group.size()); ++i)
                if (group[i]->flags & mark) marked.push_back(i);
            if (marked.empty()) continue;
            const std::string name = segmentFiles[m] ? CompanionFileName(group.front()->name, segmentFiles[m])
                                                     : group.front()->name;
            Choice<Segment, std::uint16_t> choice;
            choice.copies = group;
            choice.mark = mark;
            choice.keys.push_back(FileStampKey(String(name.c_str())));
            for (Segment* s : group) {
                bool made = false;
                choice.texts.push_back(SegmentText(s, mark, &made));
                choice.made.push_back(made);
            }
            if (!DecideFile(&choice, marked, String(name.c_str()), &Segment::flags, &answers)) return false;
            segmentChoices_.push_back(std::move(choice));
        }
    }
    return true;
}

bool SharedCopies::ExportByAnother(const Figure* copy) const {
    for (const Figure* f : exportByAnother_)
        if (f == copy) return true;
    return false;
}

void SharedCopies::Settle(Figure* figure, bool moved) {
    if (!moved) return;
    bool taken = false;
    for (const auto& choice : figureChoices_)
        SettleFile(choice, &Figure::figureFlags,
                   [&choice, &taken](Figure* to, Figure* from, const std::string& written) {
                       // Only a figure file's placement is taken; other files keep another version.
                       if (choice.mark != kFigureChanged) return false;
                       taken = true;
                       return TakeWrittenFigure(to, from, written);
                   });
    for (const auto& choice : segmentChoices_)
        SettleFile(choice, &Segment::flags, [](Segment*, Segment*, const std::string&) { return false; });
    // A copy that took another's placement is posed anew.
    if (taken) figure->figureFlags |= kFigureRepose;
}
