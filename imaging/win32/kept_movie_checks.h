// The movie check's verdicts, each kept with the look its file had when it was checked: a movie
// used as a picture is read again at every rendered frame, and a file still the very file
// checked is not walked again.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "foundation/util/file_io.h"
#include "imaging/movie_check.h"

struct MovieFrames;

// What a movie's file was when it was looked at: which file it is (its disk's and its own
// number), its length and write time, and the time the system last changed anything of it (0
// where the disk keeps none of its own).
struct MovieLook {
    FileSeen seen;
    std::uint64_t changed = 0;
    bool operator==(const MovieLook& o) const { return seen == o.seen && changed == o.changed; }
};
// Which file a look is of (its disk's and its own number), whatever its version.
using MovieFileKey = std::pair<std::uint64_t, std::uint64_t>;
inline MovieFileKey MovieFileKeyOf(const MovieLook& look) { return MovieFileKey(look.seen.volume, look.seen.index); }
// Looks at the movie's file; false where nothing is known of it: no file there, the look
// refused, or memory refused for its name (which may then be cut to its folder's: nothing is
// kept or found by it, so no other movie in that folder could be taken for this one).
bool LookAtMovie(const std::string& name, MovieLook* look);

// The movie checked and its frames listed, or both kept from before while its file is the one
// checked. Memory refused on the way is thrown, as every reader's.
MovieFault CheckedMovie(const std::string& name, std::shared_ptr<const MovieFrames>* movie);
// The check a movie gets before anything of it is read, with the verdict kept as the readers
// keep it.
MovieFault CheckMovieForSystem(const std::string& fileName);
// How many times the readers walked a movie's file with CheckMovieFile: a settled file (the
// system changed it a few seconds before its check, or the same look of it was seen a few
// seconds before) that is still the file checked (its disk's and its own number, length, write
// time and the system's change time) keeps its verdict and is not walked again.
std::uint64_t MovieChecksMade();
// For tests: the disk keeps no change time (as FAT keeps none), so every read checks the movie.
void SetMovieChangeTimesUnknownForTests(bool unknown);
// For tests: the clock the kept verdicts settle by stands still at the system's time now and
// `seconds` more (fewer where negative), or (not stopped) is the system's again.
void SetMovieClockForTests(bool stopped, std::int64_t seconds = 0);
