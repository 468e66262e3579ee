#include "imaging/win32/kept_movie_checks.h"

#include <atomic>
#include <map>
#include <mutex>
#include <new>
#include <stdexcept>

#include "foundation/util/file_change.h"
#include "foundation/util/memory_pool.h"
#include "foundation/util/pool_faults.h"
#include "foundation/windows/win32.h"
#include "imaging/movie_frames.h"

namespace {

std::atomic<bool> changeTimesUnknownForTests{false};
std::atomic<std::uint64_t> clockForTests{0};  // 0: the system's clock

// The clock, in the 100 ns of a FILETIME (as the system's change times count).
std::uint64_t SystemNow() {
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    return static_cast<std::uint64_t>(now.dwHighDateTime) << 32 | now.dwLowDateTime;
}
std::uint64_t Now() {
    const std::uint64_t set = clockForTests.load();
    return set ? set : SystemNow();
}

// Verdicts of sound movies with their frames, each kept with the look its file had when it was
// checked: a movie used as a picture is read again at every rendered frame, and the check of a
// long one walks thousands of chunk headers and index entries (20 to 58 ms for 2,400 frames of
// 640 x 480 with the file in memory, up to a second and more from the disk). A file still the
// same one is not checked again, however many movies a scene reads (one verdict a file: a new
// version takes the older one's place).
//
// The same one: its look, the system's change time with it, which no program sets. A file
// written over in place at the same length with its write time set back by hand (a restore that
// keeps times) bears a later change time, so it is never taken for the one checked; where the
// disk keeps no change time (FAT) nothing tells such a file, and the movie is checked at every
// read. A verdict is kept only once the file has settled, so that no write within the change
// time's own tick can pass: its change time lay a few seconds before the check began, or, whatever
// the file's times say (a clock of another machine ahead of this one), the same look was seen a
// few seconds before the check began. Until then the file is checked at every read.
struct KeptVerdict {
    MovieLook look;
    std::shared_ptr<const MovieFrames> movie;
    std::uint64_t firstSeen = 0;  // on the clock: when a check first began on this look
    bool settled = false;
};
constexpr std::uint64_t kSettledTicks = 3ull * 10000000ull;  // 3 seconds in the 100 ns of a FILETIME
std::map<MovieFileKey, KeptVerdict> keptVerdicts;
std::mutex keptLock;
std::atomic<std::uint64_t> checksMade{0};

}  // namespace

bool LookAtMovie(const std::string& name, MovieLook* look) {
    const long long refused = FailedPoolRequests();
    const String resolved = ResolvedFileName(String(name.c_str()));
    if (FailedPoolRequests() != refused || resolved.IsEmpty() ||
        !SeeFileAndChange(resolved.Text(), &look->seen, &look->changed) || !look->seen.there)
        return false;
    if (changeTimesUnknownForTests) look->changed = 0;
    return true;
}

MovieFault CheckedMovie(const std::string& name, std::shared_ptr<const MovieFrames>* movie) {
    MovieLook before;
    const bool told = LookAtMovie(name, &before) && before.changed != 0;
    const std::uint64_t began = Now();
    std::uint64_t firstSeen = began;
    if (told) {
        std::lock_guard<std::mutex> lock(keptLock);
        const auto kept = keptVerdicts.find(MovieFileKeyOf(before));
        if (kept != keptVerdicts.end() && kept->second.look == before) {
            if (kept->second.settled) {
                *movie = kept->second.movie;
                return MovieFault::kSound;
            }
            firstSeen = kept->second.firstSeen;
        }
    }
    ++checksMade;
    auto listed = std::make_shared<MovieFrames>();
    const MovieFault fault = ListMovieFramesOfFile(name, listed.get());
    if (fault != MovieFault::kSound) return fault;
    *movie = listed;
    MovieLook after;
    if (told && LookAtMovie(name, &after) && after == before) {
        // (A clock set back since the look was first seen settles nothing.)
        const bool settled = (before.changed < began && began - before.changed >= kSettledTicks) ||
                             (firstSeen <= began && began - firstSeen >= kSettledTicks);
        try {
            std::lock_guard<std::mutex> lock(keptLock);
            keptVerdicts[MovieFileKeyOf(before)] = KeptVerdict{before, listed, firstSeen, settled};
        } catch (const std::bad_alloc&) {
            // Not kept: the movie is checked again at its next read.
        } catch (const std::length_error&) {
        }
    }
    return fault;
}

std::uint64_t MovieChecksMade() { return checksMade.load(); }

void SetMovieChangeTimesUnknownForTests(bool unknown) { changeTimesUnknownForTests = unknown; }

void SetMovieClockForTests(bool stopped, std::int64_t seconds) {
    clockForTests = stopped ? SystemNow() + static_cast<std::uint64_t>(seconds * 10000000) : 0;
}

MovieFault CheckMovieForSystem(const std::string& fileName) {
    std::shared_ptr<const MovieFrames> movie;
    MovieFault fault = MovieFault::kUnreadable;
    bool refused = true;
    CodeWhenRefused(0, [&] {
        fault = CheckedMovie(fileName, &movie);
        refused = false;
        return 0;
    });
    // Memory refused for the frames' list or the kept verdict: the check alone, which asks for
    // none, still stands between the file and the player.
    return refused ? CheckMovieFile(fileName, nullptr) : fault;
}

