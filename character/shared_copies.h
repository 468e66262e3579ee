// Files that several copies of one attached figure hold (a sword in each hand, both read from
// lib\sword.fig): the figure file with its attribute and skin files, and the files of their
// models (a model file with its decal, colour and group files). A figure's save writes each such
// file once, from the copy the user changed; the copies of a file are one document to the
// file's stamps, so the program's own write for one copy is never taken for another program's
// when another copy is saved.
#pragma once

#include <string>
#include <vector>

#include "character/figure.h"

class SharedCopies {
public:
    SharedCopies() = default;
    SharedCopies(const SharedCopies&) = delete;
    SharedCopies& operator=(const SharedCopies&) = delete;

    // Before the save of `figure` writes anything. For each file several copies hold and more
    // than one of them changed (their marks say so), the versions they would write are
    // compared: one alike is written once; where two copies changed it differently the user is
    // asked which copy's version to keep (Yes/No/Cancel, naming the file and both copies). The
    // copies whose version is not written give way: their mark for the file is cleared (the
    // save puts it back if it fails), so each file is written once. False when the user chose
    // Cancel: nothing is to be saved.
    bool Decide(Figure* figure);
    // True when another copy of `copy`'s figure file writes the export form they share.
    bool ExportByAnother(const Figure* copy) const;
    // Once the save's files took their names: each copy takes the stamps of what the save wrote
    // for another copy of its file. Asks the pools for nothing.
    void ShareStamps() const;

private:
    std::vector<std::vector<Figure*>> figures_;    // the copies of one figure file, two or more
    std::vector<std::vector<Segment*>> segments_;  // the segments of one model file, two or more
    std::vector<const Figure*> exportByAnother_;
};
