// The background pictures a document keeps for its views (segments, figures and choreographies
// alike). One entry is "norotoscope" for an empty slot, else three lines: the picture name (the
// whole line, so names with blanks survive), "x y scale", and "start first last step hold mode".
// The block of six fixed views is "NOROTOSCOPES" when every slot is empty, else "ROTOSCOPES"
// and six entries.
#pragma once

#include <array>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "model/segment/edit_state.h"

using ViewRotoscopes = std::array<Rotoscope, 6>;

bool HasAnyRotoscope(const ViewRotoscopes& rotoscopes);

// Writes one entry, the picture under its stored name: relative to the base directory the
// writer set (the document's folder), as every document keeps the files it names; as it
// stands when none is set. False on a write error.
bool WriteRotoscope(std::FILE* f, const Rotoscope& r);

// Reads one entry through next(). resolve, when given, turns the stored name back into a
// picture path (RotoscopeNames); a name it empties leaves the entry without a picture, and
// false from it fails the read. False when a line is missing or malformed (an empty name,
// a number that is missing, out of range or not finite), with *out untouched.
bool ReadRotoscope(const std::function<bool(std::string*)>& next, Rotoscope* out,
                   const std::function<bool(std::string*)>& resolve = nullptr);

// Writes the block (null or every slot empty: "NOROTOSCOPES"). False on a write error.
bool WriteRotoscopeBlock(std::FILE* f, const ViewRotoscopes* rotoscopes);

// Reads the block through next(), each entry's name through resolve when given. True with
// *present false for "NOROTOSCOPES" (any case); true with *present true and *out filled for
// "ROTOSCOPES" and six entries; false when the keyword is neither or an entry is missing or
// malformed, with *out untouched.
bool ReadRotoscopeBlock(const std::function<bool(std::string*)>& next, ViewRotoscopes* out, bool* present,
                        const std::function<bool(std::string*)>& resolve = nullptr);

// The picture names of one read of a document's rotoscope entries (segment, figure and scene
// files alike), taken as the document's other linked files are: a stored name is resolved
// against the document's folder (the base directory the reader set) in the document's path
// style, so a bare name is a picture of that folder, not of the folder the program runs in.
// A name that is no file (a device, a data stream: refused with its message) or that could
// not be resolved (a project the user would not name) leaves its view without a picture and
// the document opens; a picture on a network share outside the document's folder is opened
// only once the user agreed, asked once a folder for the read. Only memory running out
// fails the read (false).
class RotoscopeNames {
public:
    explicit RotoscopeNames(int pathStyle) : style_(pathStyle) {}
    bool operator()(std::string* name);

private:
    int style_;
    std::vector<std::string> agreed_, declined_;
};
