// Saving a figure under a new name: the figure, its attached figures and every file its
// segments use move into the new figure's folder, so the folder can later be moved or
// copied as a whole.
#pragma once

#include "character/figure.h"

// Numbers the control points of every model of the list from 1 (children first), loading
// models that are not loaded. Skin pairs, groups, and the decal items and colour entries a
// segment holds follow the new numbers. 0 when a model could not be loaded, or its group file
// did not read (its numbers stay, and the file as it is names them still).
int RenumberSegmentTree(Segment* first);

// Moves the figure to newPath and writes it (SaveFigure):
//  - the preview and capture files (".pre", ".cap", ".ca2") are copied beside it;
//  - each attached figure moves to <new folder>\<its name>\<its file name>;
//  - with renumber, every model is renumbered (but one whose group file does not read: it
//    keeps its numbers, and the file goes to its new place as it is), and its decal and colour
//    files name their patches' corners by the new numbers;
//  - every segment's model goes to <figure folder>\<base>\<base>.<ext> (base: the model's
//    name cut to at most eight bytes on whole characters, without the blanks and dots at its
//    end that a folder's name loses, and made unique with a number among the names the file
//    system takes as one), its material files to <figure folder>\Material
//    (this figure only: other figures keep the originals; a material whose file name another
//    material of the figure took gets a number), its pictures to a "maps" folder beside the
//    model.
// A place where a file stands already (an earlier figure's there, the user's own), or that
// another file of the figure holds, is passed by for a numbered one (arm1\arm1.seg,
// red1.mat, sword1\sword1.fig): the Save As writes over no file in the new folders and
// takes none for the figure's own. So is a place whose name another model or figure file of
// the save has with another extension (the model sword.seg beside the attached figure
// sword.fig goes to sword1\sword1.seg): each keeps its preview and export forms of its own.
// A model opened under a companion's extension ("part.grp") goes to part\part.seg.
// The files copied into the new folders are copied first; a copy that cannot be made (the disk
// full, its move refused) fails the save, naming the file. Then every file the save writes
// takes its name together with the others, once all were written. A save that fails (a
// request the pools refused too: it says Low Memory) leaves the figure as it was and every
// file that stood there as it was, and takes back the files it copied.
// 1 when the figure was written.
int SaveFigureAs(Figure* figure, const String& newPath, bool renumber);

// The Save As command after the name was typed: the figure goes to
// <folder>\<name>\<name>.fig; the extension as typed ("qtm", "ctm" or "obj", lower case)
// sets the export flags, whose form is written beside the figure file.
int SaveFigureAsNamed(Figure* figure, const String& folder, const String& typedName, bool renumber);
