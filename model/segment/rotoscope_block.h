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

// Writes one entry; a non-empty storedName replaces the picture name on disk (documents that
// keep pictures relative to their base directory). False on a write error.
bool WriteRotoscope(std::FILE* f, const Rotoscope& r, const std::string& storedName = std::string());

// Reads one entry through next(). resolve, when given, turns the stored name back into a
// picture path and may refuse it. False when a line is missing or malformed (an empty name,
// a number that is missing, out of range or not finite), with *out untouched.
bool ReadRotoscope(const std::function<bool(std::string*)>& next, Rotoscope* out,
                   const std::function<bool(std::string*)>& resolve = nullptr);

// Writes the block (null or every slot empty: "NOROTOSCOPES"). False on a write error.
bool WriteRotoscopeBlock(std::FILE* f, const ViewRotoscopes* rotoscopes);

// Reads the block through next(). True with *present false for "NOROTOSCOPES" (any case); true
// with *present true and *out filled for "ROTOSCOPES" and six entries; false when the keyword is
// neither or an entry is missing or malformed, with *out untouched.
bool ReadRotoscopeBlock(const std::function<bool(std::string*)>& next, ViewRotoscopes* out, bool* present);
