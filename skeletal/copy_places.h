// Where each copy of an attached figure hangs as its figure's files say, and the keys indexes of
// the figure's actions kept saying the same. An index entry names a copy by its identity and by
// its place (copy_keys_index.h); a figure read without the identities file that describes it
// (copied or restored without it) finds its copies' entries by their places alone, so a place
// an index names must be the place the figure file names. A copy's place changes in the
// program (the segment it hangs from deleted, renamed by its Sculpture window's Save As, cut and
// pasted, the figure's Save As), and the figure file takes the change with its save: that save
// writes the places of the indexes of every action it knows in the same commit, so whatever
// the user answers about each action, a later match by place finds each copy's own entry.
//
// The actions a figure knows: those the program holds for it (its windows', the scene's:
// ActionsOfFigure), and those in its own action folder (<figure folder>\Action, where its
// actions are made, saved as and opened), read or not.
#pragma once

#include "skeletal/copy_keys_index.h"

class Figure;

// Installs what the figure files tell (character/figure_file.h FigureFileListeners): each
// figure's copies' places noted as its files were read or saved, and the indexes of its actions
// brought up to date within its save.
void InstallCopyPlaceListeners();

// Whether the copy hangs elsewhere than the figure's files say (they were read or saved in this
// run): deleted holding segment, rename, paste. False for a copy the files do not hold yet.
bool CopyMovedSinceItsFile(const AttachedCopy& copy);
// The copy as its figure's files hold it: where they say it hangs (where it hangs now, for a
// copy they do not hold yet). An action's index names each copy so, whenever it is saved or
// read: a figure read from those files without its identities finds it there.
AttachedCopy CopyAsFiled(const AttachedCopy& copy);

// Within the save of the figure (an outermost one), once its files were written: the index of
// each action the figure knows names each of its copies by its identity and where it hangs
// now; an entry found by the copy's identity (or the number the previous version counted out
// for it), or by the place its figure's files gave it (where that place names the copy alone),
// takes them. Each index changed is written through a ReplacingFile, taking its name with the
// figure's files. An index that does not read is left as it is (its action's read and save
// refuse it, saying why). False when one could not be written.
bool WriteCopyPlacesOfActions(Figure* figure);
