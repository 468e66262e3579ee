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

#include "model/segment/edit_state.h"

using ViewRotoscopes = std::array<Rotoscope, 6>;

bool HasAnyRotoscope(const ViewRotoscopes& rotoscopes);

// Writes one entry, the picture under its stored name: relative to the base directory the
// writer set (the document's folder), as every document keeps the files it names; as it
// stands when none is set. False on a write error, or when the picture's path is too long for
// the line it goes on (StoredPathForLine has said so: nothing more is to be written).
bool WriteRotoscope(std::FILE* f, const Rotoscope& r);

// Reads one entry through next(). resolve, when given, turns the stored name back into a
// picture path (the reader's DocumentNames, foundation/util/document_names.h, asking with
// kMsgTemplateOnNetwork): a name it empties (a device, a stream, a share declined, a project
// not named) leaves the entry without a picture and the document opens, and false from it
// (memory ran out) fails the read. False when a line is missing or malformed (an empty name,
// a number that is missing, out of range or not finite), with *out untouched. The entry's
// first line (the picture's path) comes through nextPath when given, which reads it whole
// (ReadPathLine, foundation/util/stored_line.h), else through next.
bool ReadRotoscope(const std::function<bool(std::string*)>& next, Rotoscope* out,
                   const std::function<bool(std::string*)>& resolve = nullptr,
                   const std::function<bool(std::string*)>& nextPath = nullptr);

// Writes the block (null or every slot empty: "NOROTOSCOPES"). False on a write error.
bool WriteRotoscopeBlock(std::FILE* f, const ViewRotoscopes* rotoscopes);

// Reads the block through next(), each entry's name through resolve when given. True with
// *present false for "NOROTOSCOPES" (any case); true with *present true and *out filled for
// "ROTOSCOPES" and six entries; false when the keyword is neither or an entry is missing or
// malformed, with *out untouched.
bool ReadRotoscopeBlock(const std::function<bool(std::string*)>& next, ViewRotoscopes* out, bool* present,
                        const std::function<bool(std::string*)>& resolve = nullptr,
                        const std::function<bool(std::string*)>& nextPath = nullptr);
