// The identities file of a figure (".cid", "CIDS" 2, beside its figure file): the identity of
// each copy of an attached figure the figure holds, so each copy keeps one identity for life
// (its keys in every action go by it: skeletal/copy_keys_index.h), whatever renames, Save As,
// Delete, cut and paste do to the names and places it is otherwise known by.
//
//   CIDS 2 0 1 0 0 0          magic, version, five counts (the second the path style)
//   <records> <copies>        the figure file's segment records, and how many are placeholders
//   then for each placeholder, in the figure file's order:
//   <record> <identity>       its record's place among the figure file's records (from 0), and
//                             its identity: 16 hexadecimal digits (unique_identity.h)
//   <figure file>             the figure file it names, as the figure file's line names it
//   END                       the file is whole
//
// Version 1 (the build before identities were drawn at random) held the next number a figure
// counted out after the header, and each identity as a decimal number below it. Those numbers
// are unique only within their figure file (every figure counted 1, 2, ...): read, each copy
// takes an identity drawn at random (the same in every read of the file in the run) and keeps
// its number beside it (CountedCopyIdentity), which the entries of that version's actions name
// it by; the next save writes version 2, the new identities.
// An identity is drawn at random when a copy is attached (NewUniqueIdentity): unique beyond
// the figure, its copies on disk and in memory, the run and every Revert, so none is ever
// given twice, nor equal to one an action names for another copy.
//
// The figure file ("FIGU" 6) is as it always was: other programs, and earlier versions, read it
// and may write it without this file. So a figure is read with its identities only where this
// file describes its figure file's placeholders as they stand; where there is none, or it does
// not match (another program wrote one of the two, the figure file was copied or renamed
// without it, an older one was restored), each copy takes a new identity, the same in every
// read of that figure file, unchanged, in the program's run (two placements of the figure in a
// scene, a Revert), and an action finds its keys by its place (copy_keys_index.h). A file at
// the name that is not whole as this program writes one (another kind of file, one cut short,
// a newer version's) refuses the figure's read, naming it, as its attribute and skin files do:
// it is never taken for no file, nor written over unasked.
#pragma once

#include "character/figure.h"

// The ".cid" path of a figure.
String CopyIdentitiesFileName(const Figure* figure);

// What reading a figure's identities file found.
enum class CopyIdentitiesRead {
    kRead,      // the file describes the figure file: each copy has the identity it gave it
    kNone,      // no file: new identities (the run's for the figure file as read)
    kMismatch,  // a whole file that does not describe the figure file: new identities, as kNone
    kRefused,   // the system gave no answer to a look at it or failed a read of it, or it is not
                // whole (another kind, cut short, newer): said, naming it, and marked unread; the
                // figure's read fails
};
// Gives the placeholders of the figure's tree (just read from its file) their identities.
CopyIdentitiesRead ReadCopyIdentities(Figure* figure);

// Writes the identities file of the figure beside its figure file, through a ReplacingFile (so
// it takes its name with the figure file, in the ReplaceTogether the caller stands in); a
// placeholder that has no identity yet is given one first. A figure that holds no placeholder
// and had no identities file writes none. False when the file could not be written (or the
// user kept another program's version).
bool WriteCopyIdentities(Figure* figure);
// Whether the figure's save writes its identities file (it holds a placeholder, or an
// identities file stood beside it when it was read or saved: it goes on saying what it holds).
bool WritesCopyIdentities(Figure* figure);
// The number the previous version counted out for the copy of that identity (its figure read
// from a version 1 file), or the identity itself where it is such a number (below 2^32); 0 for
// none. Unique only within the figure file that gave it.
std::uint64_t CountedCopyIdentity(std::uint64_t identity);
