#include "skeletal/copy_places.h"

#include <string>
#include <unordered_map>
#include <vector>

#include "character/figure.h"
#include "character/figure_edit.h"
#include "character/figure_file.h"
#include "foundation/util/code_page.h"
#include "foundation/util/file_utils.h"
#include "foundation/util/memory_pool.h"
#include "foundation/util/stored_line.h"
#include "foundation/util/write_approval.h"
#include "skeletal/action.h"

namespace {

// Each copy's place as its figure's files say it (read or saved in this run), by what the copy
// is (AttachedCopy::key: its identity, the same in every placement of one figure file, whose
// files are one).
std::unordered_map<std::string, CopyPlace>& PlacesOnDisk() {
    static std::unordered_map<std::string, CopyPlace> places;
    return places;
}

// The figure's files hold its copies where they hang now. (Memory refused: the places noted
// before stay, and a later save brings the indexes from them.)
void NotePlacesOnDisk(Figure* figure) {
    if (!figure || figure->holder) return;
    CodeWhenRefused(0, [&] {
        for (AttachedCopy& copy : FigureCopies(figure)) PlacesOnDisk()[copy.key] = std::move(copy.place);
        return 1;
    });
}

bool SamePlace(const CopyPlace& a, const CopyPlace& b) {
    if (a.rank != b.rank || a.chain.size() != b.chain.size() || !SameFilePath(a.file.c_str(), b.file.c_str()))
        return false;
    for (std::size_t i = 0; i < a.chain.size(); ++i)
        if (!SameFilePath(a.chain[i].c_str(), b.chain[i].c_str())) return false;
    return true;
}

bool SamePlaceInIndex(const KeysIndexEntry& a, const KeysIndexEntry& b) {
    return a.rank == b.rank && a.chain == b.chain && a.file == b.file;
}

bool SameEntry(const KeysIndexEntry& a, const KeysIndexEntry& b) {
    return a.name == b.name && a.identity == b.identity && SamePlaceInIndex(a, b);
}

// The action files of the figure's own action folder (<figure folder>\Action, in any case).
void AddActionFolderFiles(const Figure* figure, std::vector<String>* files) {
    const String folder = figure->path.Directory();
    FileFinder dir, file;
    for (int end = dir.First(folder); !end; end = dir.Next()) {
        if (!dir.IsDirectory() || !EqualNoCase(dir.Name().Text(), "Action")) continue;
        const String inside = JoinPath(folder, dir.Name());
        for (int last = file.First(inside); !last; last = file.Next())
            if (!file.IsDirectory() && EqualNoCase(file.Name().Extension().Text(), "act"))
                files->push_back(JoinPath(inside, file.Name()));
    }
}

// Brings the index's entries of the figure's copies to where they hang now; false when none
// changed.
bool BringPlacesUpToDate(const Action* action, Figure* figure, const std::vector<AttachedCopy>& copies,
                         KeysIndex* index) {
    // Each copy as the figure's files hold it (its place there), and as it is now.
    std::vector<KeysIndexEntry> filed(copies.size()), now(copies.size());
    for (std::size_t c = 0; c < copies.size(); ++c) {
        if (!CopyAsEntry(action, CopyAsFiled(copies[c]), &filed[c]) || !CopyAsEntry(action, copies[c], &now[c]))
            return false;
        // A copy the files do not hold yet has no place there: only its identity finds it.
        if (!PlacesOnDisk().count(copies[c].key)) filed[c].file.clear();
    }
    const std::vector<CopyEntryMatch> matched = MatchCopyEntries(
        *index, filed, PasteBufferCopyIdentities(), OtherFiguresEntries(action, *index, figure));
    // The copies' entries first, as an action's save lists them: where an entry of a copy gone
    // names the same place, a match by place finds the copy's own first.
    std::vector<KeysIndexEntry> listed;
    std::vector<bool> moved(index->entries.size(), false);
    bool changed = false;
    for (std::size_t c = 0; c < copies.size(); ++c) {
        const CopyEntryMatch& m = matched[c];
        // (A place others may share keeps naming the copy it names, for the figure whose
        // identities it names; the copy's action's save gives it a file of its own. An entry found
        // by a place the copy still hangs at finds it there again: it is another figure's action
        // as likely as this one's, and is left as it stands.)
        if (m.entry < 0 || !m.rewrite) continue;
        if (m.byPlace && SamePlaceInIndex(filed[c], now[c])) continue;
        KeysIndexEntry& entry = index->entries[std::size_t(m.entry)];
        KeysIndexEntry updated = std::move(now[c]);
        updated.name = entry.name;
        updated.counted.clear();
        // (A path no index line holds is left as the entry names it.)
        bool fits = LineHolds(updated.file, kPathLineBytes);
        for (const std::string& s : updated.chain) fits = fits && LineHolds(s, kPathLineBytes);
        if (!fits) continue;
        changed = changed || !SameEntry(updated, entry);
        listed.push_back(std::move(updated));
        moved[std::size_t(m.entry)] = true;
    }
    if (!changed) return false;
    for (std::size_t e = 0; e < index->entries.size(); ++e)
        if (!moved[e]) listed.push_back(std::move(index->entries[e]));
    index->entries = std::move(listed);
    return true;
}

void NoteRead(Figure* figure) { NotePlacesOnDisk(figure); }
void NoteSaved(Figure* figure) { NotePlacesOnDisk(figure); }

const FigureFileListeners kListeners{NoteRead, WriteCopyPlacesOfActions, NoteSaved};

}  // namespace

void InstallCopyPlaceListeners() { SetFigureFileListeners(&kListeners); }

AttachedCopy CopyAsFiled(const AttachedCopy& copy) {
    AttachedCopy filed = copy;
    const auto found = PlacesOnDisk().find(copy.key);
    if (found != PlacesOnDisk().end()) filed.place = found->second;
    return filed;
}

bool CopyMovedSinceItsFile(const AttachedCopy& copy) {
    const auto found = PlacesOnDisk().find(copy.key);
    return found != PlacesOnDisk().end() && !SamePlace(found->second, copy.place);
}

bool WriteCopyPlacesOfActions(Figure* figure) {
    // (An attached figure's save alone leaves where its own copies hang in its holders' trees:
    // its holder's save names them.)
    if (!figure || figure->holder) return true;
    const std::vector<AttachedCopy> copies = FigureCopies(figure);
    if (copies.empty()) return true;
    // The actions it knows: those the program holds for it, then its action folder's.
    std::vector<String> files;
    std::vector<String> held;
    for (const Action* a : ActionsOfFigure(figure))
        if (!a->path.IsEmpty()) held.push_back(a->path);
    files = held;
    AddActionFolderFiles(figure, &files);
    std::vector<String> done;
    for (const String& file : files) {
        bool seen = false;
        for (const String& d : done) seen = seen || SameActionFile(d, file);
        if (seen) continue;
        done.push_back(file);
        Action action;
        action.path = file;
        const String indexFile = KeysIndexFile(&action);
        KeysIndex index;
        if (ReadKeysIndex(indexFile, &index) != KeysIndexRead::kRead) continue;
        if (!BringPlacesUpToDate(&action, figure, copies, &index)) continue;
        // An action held for the figure is the user's as the figure is: its index is written as
        // its own save would, without asking about its folder.
        for (const String& h : held)
            if (SameActionFile(h, file)) WriteScope::AllowInStanding(action.path.Directory());
        if (!WriteKeysIndex(indexFile, index)) return false;
    }
    return true;
}
