// The index of an action's keys folder ("KEYX" 3, copies.idx): for each keys file there, the
// attached figure's copy it was written for, by the identity the copy keeps for life (drawn at
// random when it was attached, stored with the holder's figure file: character/
// copy_identities.h), so each copy finds its own keys whatever renames, Save As, Delete, cut
// and paste did to the names and places it is otherwise known by; and by where the copy was,
// for a copy whose identity the index does not name.
//
//   KEYX 3 0 1 0 0 0        magic, version, five counts (the second the path style)
//   <n>                     how many entries follow
//   then for each entry:
//   <name>                  the keys file's name without ".act" (also its folder's name)
//   <rank> <depth> <identity> x depth
//                           the copy's identity in each of its holders, outermost first, in 16
//                           hexadecimal digits (0s for an entry that names none: one version 1
//                           wrote), after its rank among copies equal in all below and its
//                           number of holders
//   <segment> x depth       the segment it hangs from in each holder, outermost first
//                           (stored paths relative to the keys folder; empty at a root)
//   <figure file>           the copy's figure file, as its holder's figure file names it
//   END                     the index is whole
//
// Version 2 (identities counted out by each figure, 1, 2, ...) wrote them in decimal; version 1
// (the build before identities) wrote none and no END line. Both are read as they were: a
// version 1 entry is found by where its copy hangs, its figure file and its rank; the next save
// writes version 3. An index cut short at any length is refused, naming it.
//
// A copy takes the entry naming its identity. A copy whose identity no entry names (its
// holder's figure file was read without its identities file: copied or renamed without it, a
// folder at its name, restored from a backup, saved by an earlier version; or a save gave new
// identities since) and an entry whose identity no copy holds are matched by place, as
// version 1 was read: so each copy reads its own keys. Such an entry takes the copy's identity
// at the next save only where its place names that copy alone (one copy of the figure, one
// entry left, hang there); elsewhere the copy's keys go to an entry of its own and the entry
// stays as it was, for the figure whose identities it names.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/util/stored_line.h"
#include "foundation/util/text_string.h"

class Figure;
struct Action;

// Where an attached figure's copy is: the model path of the segment it hangs from in each of its
// holders, from the figure that plays the action in (empty where it hangs at a holder's root),
// its figure file (the placeholder's path, as its holder's figure file names it), and its rank
// among the copies equal in all of that, counted in the order of the trees. Segments and figure
// files are compared by their file names (SameFileName), as an action's blocks find their
// segments. What the index went by before copies had identities; still written beside each
// identity, and gone by for a copy whose identity its holder gave it by its place (below).
struct CopyPlace {
    std::vector<std::string> chain;
    std::string file;
    int rank = 1;
};

struct AttachedCopy {
    Figure* figure = nullptr;
    // Its identity: the one each of its holders gave it (Segment::copyIdentity), outermost first.
    std::vector<std::uint64_t> identity;
    CopyPlace place;  // full paths
    std::string key;  // the same for two copies exactly when they are one copy
};

// The copies of the figure's tree, in the order of the trees: each holder's segments in pre-order,
// each copy where its placeholder stands, its own copies after it. A figure whose placeholder is
// not in the holder's tree (cut: the paste buffer holds it) is no copy: it has no keys of its
// own until it stands in a tree again. Asks the system for memory (std::bad_alloc).
std::vector<AttachedCopy> FigureCopies(Figure* figure);
// The copy an attached figure is in the tree of its outermost holder (Figure::holder, climbed),
// as FigureCopies tells it. False for a figure no other holds (one the paste buffer holds), and
// for one its holder's tree does not hold. Asks the system for memory (std::bad_alloc).
bool FindCopyOf(const Figure* figure, AttachedCopy* copy);
// The figure that holds the figure's copies: the outermost of its holders (itself when none
// holds it); null past any nesting a figure file holds (a loop in a damaged tree).
Figure* OutermostHolder(Figure* figure);

// The index file of the action's keys folder.
String KeysIndexFile(const Action* action);

struct KeysIndexEntry {
    std::string name;                    // the keys file's name, without ".act"
    std::vector<std::uint64_t> identity;  // empty: none (an entry version 1 wrote)
    int rank = 1;
    std::vector<std::string> chain;  // stored paths, relative to the keys folder
    std::string file;
    // A copy's (CopyAsEntry), not written: the number the previous version counted out for it
    // in each of its holders (character/copy_identities.h CountedCopyIdentity), 0 where none.
    std::vector<std::uint64_t> counted;
};

struct KeysIndex {
    std::vector<KeysIndexEntry> entries;
};

// The copy as an index entry of the action's keys folder names it (its identity, and its place
// in stored paths relative to the keys folder), without a name. False when memory ran out or a
// path has no stored form.
bool CopyAsEntry(const Action* action, const AttachedCopy& copy, KeysIndexEntry* entry);
// How a copy found its entry (MatchCopyEntries).
struct CopyEntryMatch {
    int entry = -1;         // into index.entries; -1 for none
    bool byPlace = false;   // by its place: the entry names no identity, or one no copy holds
    bool rewrite = true;    // a save may write the copy's identity and place into the entry
};
// The entry of the index each copy (entries as CopyAsEntry makes them, in the order of the
// copies) reads its keys from. A copy takes the entry naming its identity, or one naming the
// numbers the previous version counted out for it where it names such numbers (an entry that
// version wrote). The copies and the entries left are matched by place (segments held from,
// figure file and rank), in the order of the trees, an entry the index lists earlier first; an
// entry whose identity a copy set aside holds (`aside`: cut, in the paste buffer, to be pasted
// back) is left to it, and an entry `others` marks (another figure's: OtherFiguresEntries) is
// found by a drawn identity alone, never by a counted number or a place. A match by place
// rewrites the entry only where it names no identity, or where one copy of the figure and one
// entry left hang at that place. No entry is taken by two copies.
std::vector<CopyEntryMatch> MatchCopyEntries(const KeysIndex& index, const std::vector<KeysIndexEntry>& copies,
                                             const std::vector<std::uint64_t>& aside = {},
                                             const std::vector<bool>& others = {});
// Two figures may play one action (a scene binds them to one file), each keeping its copies'
// keys in its keys folder. An entry is the figure's whose segments' folders hold the segment it
// hangs from (a figure's segments lie beside its figure file, and stay there through a rename or
// a Delete); for another figure it is no entry to find by place, nor by a number the previous
// version counted out (every figure of that version counted 1, 2, ...). For the figure that
// plays the action (`top`): true for each entry another figure's. Asks the system for memory
// (std::bad_alloc).
std::vector<bool> OtherFiguresEntries(const Action* action, const KeysIndex& index, Figure* top);
// The entry naming that copy (as MatchCopyEntries finds it for a copy alone), or null.
const KeysIndexEntry* FindCopyEntry(const KeysIndex& index, const KeysIndexEntry& copy);
// A name for a new copy's keys file in `folder` (the keys folder): a number no entry lists and no
// file or folder there has, so no keys file name is ever given to a second copy. Empty when the
// system gave no answer to a look at a name (a drive taken away).
std::string FreshKeysName(const KeysIndex& index, const String& folder);

// What reading an index found.
enum class KeysIndexRead {
    kAbsent,     // no index stands there
    kRead,       // read whole
    kDamaged,    // not an index as this program writes one, or cut short (IDS_ACTION_KEYS_INDEX_DAMAGED)
    kTooLong,    // a line longer than any this program writes
    kUnreadable, // the system failed a read of it part way
    kNewer,      // written by a newer version
};
KeysIndexRead ReadKeysIndex(const String& file, KeysIndex* index);
// The message that says why the index was not read (for an answer other than kAbsent and kRead).
String KeysIndexRefusal(const String& file, KeysIndexRead why);
// Writes the index through a ReplacingFile, so it takes its name with the save's other files
// (ReplaceTogether). False when it could not be written.
bool WriteKeysIndex(const String& file, const KeysIndex& index);
