// The files a colour-map (".col") or surface-map (".sur") file names, found line by line: a
// copy of the file that must name them from another folder (a figure saved as a new figure
// elsewhere) changes those lines and keeps every other line as it is.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

#include "model/patch/map_file_lines.h"

// Writes the text of the colour-map or surface-map file `in` to `out` line by line (each
// ended by "\n"), every line as it reads but the stored paths of the files it names (a
// decal's pictures, a colour's material file), which `rename` is given in turn, as the file
// stores them, with the file's path style (the header's fourth number), and may change in
// place. A line that names a file is read whole, as the readers read it (ReadPathLine, up to
// kPathLineBytes); every other line as they read it. False, with `out` to be thrown away, when
// the text is no such file of a version this program reads (the readers would not take it
// either), when `rename` answers false (a name it cannot give: nothing of the copy is to be
// kept), or when a line could not be written.
//
// `renumber`, when given, is handed the four corner ids of each decal item and colour entry
// (the numbers of the model's points where the item hangs), to change in place: a model whose
// points were numbered anew keeps its decals and colours on their patches. A line whose ids
// it changed is written as the writers write it; one whose ids do not read makes the text no
// such file.
//
// `why`, when given, says why the text is no such file, as the readers would refuse it:
// kMapOtherKind (its header is not a colour-map or surface-map file's), kMapTooNew (a newer
// version's), kMapMalformed (what follows the header does not read: cut short or damaged);
// kMapOk where it is one (the copy copied, or failed for `rename` or a line not written).
bool CopyMapFileRenamingPaths(std::FILE* in, std::FILE* out,
                              const std::function<bool(std::string* stored, int style)>& rename,
                              const std::function<void(std::int32_t ids[4])>& renumber = nullptr,
                              MapReadResult* why = nullptr);
