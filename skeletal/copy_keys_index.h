// The index of an action's keys folder ("KEYX" 1, copies.idx): for each keys file there, the
// attached figure's copy it was written for, so each copy finds its own keys by what it is
// (where it hangs in its holders and which figure file it is), never by its place in a list
// that attaching, cutting or pasting elsewhere changes.
//
//   KEYX 1 0 1 0 0 0        magic, version, five counts (the second the path style)
//   <n>                     how many entries follow
//   then for each entry:
//   <name>                  the keys file's name without ".act" (also its folder's name)
//   <rank> <depth>          the copy's rank among copies equal in all below; its holders
//   <segment> x depth       the segment it hangs from in each holder, outermost first
//                           (stored paths relative to the keys folder; empty at a root)
//   <figure file>           the copy's figure file, as its holder's figure file names it
#pragma once

#include <string>
#include <vector>

#include "foundation/util/stored_line.h"
#include "foundation/util/text_string.h"

class Figure;
struct Action;

// What an attached figure's copy is: the model path of the segment it hangs from in each of its
// holders, from the figure that plays the action in (empty where it hangs at a holder's root),
// its figure file (the placeholder's path, as its holder's figure file names it), and its rank
// among the copies equal in all of that, counted in the order of the trees. Segments and figure
// files are compared by their file names (SameFileName), as an action's blocks find their
// segments, so a figure moved or saved elsewhere with its files keeps its copies' keys.
struct CopyIdentity {
    std::vector<std::string> chain;
    std::string file;
    int rank = 1;
};

struct AttachedCopy {
    Figure* figure = nullptr;
    CopyIdentity identity;  // full paths
    std::string key;        // the same for two copies exactly when they are one copy
};

// The copies of the figure's tree, in the order of the trees: each holder's segments in pre-order,
// each copy where its placeholder stands, its own copies after it. A figure the holder lists
// whose placeholder is not in the holder's tree (cut, in the paste buffer) is no copy: it has no
// keys of its own until it stands in the tree again. Asks the system for memory (std::bad_alloc).
std::vector<AttachedCopy> FigureCopies(Figure* figure);
// The copy an attached figure is in the tree of its outermost holder (Figure::holder, climbed),
// as FigureCopies tells it: found by what it is now, whatever changed the tree since it was
// attached or read. False for a figure no other holds, and for one its holder's tree does not
// hold (cut). Asks the system for memory (std::bad_alloc).
bool FindCopyOf(const Figure* figure, AttachedCopy* copy);

// The index file of the action's keys folder.
String KeysIndexFile(const Action* action);

struct KeysIndexEntry {
    std::string name;                // the keys file's name, without ".act"
    int rank = 1;
    std::vector<std::string> chain;  // stored paths, relative to the keys folder
    std::string file;
};

struct KeysIndex {
    std::vector<KeysIndexEntry> entries;
};

// The copy as an index entry of the action's keys folder names it (stored paths relative to the
// keys folder), without a name. False when memory ran out or a path has no stored form.
bool CopyAsEntry(const Action* action, const CopyIdentity& copy, KeysIndexEntry* entry);
// The entry naming that copy, or null.
const KeysIndexEntry* FindCopyEntry(const KeysIndex& index, const KeysIndexEntry& copy);
// A name for a new copy's keys file in `folder` (the keys folder): a number no entry lists and no
// file or folder there has, so no keys file name is ever given to a second copy. Empty when the
// system gave no answer to a look at a name (a drive taken away).
std::string FreshKeysName(const KeysIndex& index, const String& folder);

// What reading an index found.
enum class KeysIndexRead {
    kAbsent,     // no index stands there
    kRead,       // read whole
    kDamaged,    // not an index as this program writes one (message IDS_ACTION_KEYS_INDEX_DAMAGED)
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
