// Files that several copies of one attached figure hold (a sword in each hand, both read from
// lib\sword.fig): the figure file with its attribute and skin files, and the files of their
// models (a model file with its decal, colour and group files). A figure's save writes each such
// file once, from the copy the user changed, and the other copies then show what it holds; the
// copies of a file are one document to the file's stamps, so the program's own write for one
// copy is never taken for another program's when another copy is saved, and never hides that a
// copy holds another version than the file's.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "character/figure.h"

class SharedCopies {
public:
    SharedCopies() = default;
    SharedCopies(const SharedCopies&) = delete;
    SharedCopies& operator=(const SharedCopies&) = delete;

    // Before the save of `figure` writes anything. For each file several copies hold and at
    // least one of them changed (their marks say so), the versions they would write are
    // compared: one alike is written once; where two copies changed it differently the user is
    // asked which copy's version to keep (Yes/No/Cancel, naming the file and both copies); where
    // the only version to write is a copy's that does not hold what the file holds (the file
    // was written from another copy that it could not take, HoldsOtherVersion), the user is
    // asked whether to write it over the file. The copies whose version is not written give
    // way: their mark for the file is cleared for the save (it is put back if the save fails),
    // so each file is written once. False when the user chose Cancel: nothing is to be saved.
    bool Decide(Figure* figure);
    // True when another copy of `copy`'s figure file writes the export form they share.
    bool ExportByAnother(const Figure* copy) const;
    // Once the save of `figure` ended; `moved`: its files took their names. Every other copy of
    // a file the save wrote takes what was written, where it can (a copy of the same tree takes
    // the written placement of each segment), so it shows what the file holds; one that cannot
    // is kept as holding another version, so a later save of its changes asks first, and one
    // whose changes the user turned down stays marked, so the next Save asks again. Each copy
    // takes the stamps of what the save wrote for another copy of its file, so the program's
    // own write is never taken for another program's. (The marks of a save whose files did not
    // move are put back by the save itself.)
    void Settle(Figure* figure, bool moved);

    // One file several copies hold, and what the save does with it.
    template <typename Holder, typename Mark>
    struct Choice {
        std::vector<Holder*> copies;    // every copy holding the file, two or more
        std::vector<std::string> texts;  // each one's version, as it stood before the save
        std::vector<char> made;          // whether that version could be had
        Mark mark = 0;                   // the mark that says a copy's version is to be written
        std::vector<std::string> keys;   // the stamps' keys of the files the mark writes
        int writer = -1;                 // the copy whose version is written; -1: none, the file kept
        std::vector<int> turnedDown;     // changed copies whose version the user did not keep
    };

private:
    std::vector<Choice<Figure, std::uint8_t>> figureChoices_;
    std::vector<Choice<Segment, std::uint16_t>> segmentChoices_;
    std::vector<const Figure*> exportByAnother_;
};
