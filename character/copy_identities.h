// The identities file of a figure (".cid", "CIDS" 1, beside its figure file): the identity of
// each copy of an attached figure the figure holds, so each copy keeps one identity for life
// (its keys in every action go by it: skeletal/copy_keys_index.h), whatever renames, Save As,
// Delete, cut and paste do to the names and places it is otherwise known by.
//
//   CIDS 1 0 1 0 0 0          magic, version, five counts (the second the path style)
//   <next>                    the identity the next copy attached takes (none is given twice)
//   <records> <copies>        the figure file's segment records, and how many are placeholders
//   then for each placeholder, in the figure file's order:
//   <record> <identity>       its record's place among the figure file's records (from 0)
//   <figure file>             the figure file it names, as the figure file's line names it
//   END                       the file is whole
//
// The figure file ("FIGU" 6) is as it always was: other programs, and earlier versions, read it
// and may write it without this file. So a figure is read with its identities only where this
// file describes its figure file's placeholders as they stand; where there is none, each copy
// takes its identity by its place in the tree (1, 2, ... in pre-order, as the previous version
// numbered copies), and where it does not match (another program wrote one of the two), each
// takes a new identity past every one the file says was given, marked as given by place
// (kFigureCopiesByPlace) until the figure is saved: no copy is ever given another's identity.
// A file at the name that is not whole as this program writes one (another kind of file, one
// cut short, a newer version's) refuses the figure's read, naming it, as its attribute and skin
// files do: it is never taken for no file, nor written over unasked.
#pragma once

#include "character/figure.h"

// The ".cid" path of a figure.
String CopyIdentitiesFileName(const Figure* figure);

// What reading a figure's identities file found.
enum class CopyIdentitiesRead {
    kRead,      // the file describes the figure file: each copy has the identity it gave it
    kNone,      // no file: identities by place (1, 2, ...)
    kMismatch,  // a whole file that does not describe the figure file: new identities by place,
                // past the file's, the figure marked kFigureCopiesByPlace
    kRefused,   // the system gave no answer to a look at it or failed a read of it, or it is not
                // whole (another kind, cut short, newer): said, naming it, and marked unread; the
                // figure's read fails
};
// Gives the placeholders of the figure's tree (just read from its file) their identities, and
// the figure its next identity.
CopyIdentitiesRead ReadCopyIdentities(Figure* figure);

// Writes the identities file of the figure beside its figure file, through a ReplacingFile (so
// it takes its name with the figure file, in the ReplaceTogether the caller stands in); a
// placeholder that has no identity yet is given one first. A figure that never gave an
// identity and holds no placeholder writes none. False when the file could not be written (or
// the user kept another program's version).
bool WriteCopyIdentities(Figure* figure);
// Whether the figure's save writes its identities file (it holds a placeholder, or gave an
// identity once).
bool WritesCopyIdentities(Figure* figure);
