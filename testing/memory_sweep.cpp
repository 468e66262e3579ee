/*
 * Repeats a document load, or the making of a frame, while memory requests are made to fail at
 * chosen points, and records each rule the outcome breaks. Both sweeps begin with a warm-up run
 * and a counted run without failures; the count bounds the failure points, and the results are
 * what later runs are compared with. Each point is then tried in two modes, one request failing or
 * all from that one on. The fault setting, the pool error mark and the base folder are shared by
 * all runs, so they are put back around each one. Describe turns the gathered result into text.
 */
#include "testing/memory_sweep.h"

#include <algorithm>
#include <random>
#include <set>
#include <sstream>

#include "foundation/util/large_block.h"
#include "foundation/util/memory_pool.h"
#include "foundation/util/stored_path.h"
#include "testing/recording_seam.h"

namespace memory_sweep {

namespace {

// The base folder as text (taken with no failures set).
std::string BaseFolder() {
    // Both the folder as set and its resolved form go in, so a change in either shows when two
    // texts are compared.
    const String directory = GetBaseDirectory(), resolved = GetResolvedBaseDirectory();
    return std::string(directory.IsEmpty() ? "(none)" : directory.Text()) + " | " + resolved.Text();
}

// What the user was shown: every box by id, every prompt by kind.
std::string Shown(const RecordingSeam& seam) {
    // A box with id 0 is told by its text, since the id says nothing about it. Boxes are listed
    // before prompts, so the order between a box and a prompt is not kept.
    std::string shown;
    for (const RecordingSeam::Box& box : seam.boxes)
        shown += "box " + std::to_string(box.textId) + (box.textId ? "" : " \"" + box.text + "\"") + "; ";
    for (const RecordingSeam::Prompt& prompt : seam.prompts) shown += prompt.kind + " prompt; ";
    return shown;
}

// What a failed load may show: the out-of-memory message once, last, and before it only the
// boxes and prompts the load without failures shows too (a question met before memory ran out).
bool SaidOutOfMemoryAlone(const RecordingSeam& seam, const std::vector<int>& boxesLoaded,
                          const std::vector<std::string>& promptsLoaded, const Options& options) {
    const std::vector<int> ids = seam.BoxIds();
    if (ids.empty()) return false;
    // Prompts are matched by kind and text, in the same form Sweep stores them in; how often one
    // came is not compared.
    for (const RecordingSeam::Prompt& p : seam.prompts)
        if (!std::count(promptsLoaded.begin(), promptsLoaded.end(), p.kind + ": " + p.prompt)) return false;
    auto outOfMemory = [&](int id) {
        return std::count(options.outOfMemoryMessages.begin(), options.outOfMemoryMessages.end(), id) > 0;
    };
    if (!outOfMemory(ids.back())) return false;
    // With 3 as the out-of-memory message and 7 shown by the load without failures, {3} and {7, 3}
    // pass, while {3, 7}, {3, 3} and {9, 3} do not.
    for (std::size_t i = 0; i + 1 < ids.size(); ++i)
        if (outOfMemory(ids[i]) || !std::count(boxesLoaded.begin(), boxesLoaded.end(), ids[i])) return false;
    return true;
}

// The failure points tried for a load of `requests` requests.
std::vector<long long> FailurePoints(long long requests, const Options& options, PoolFaultMode mode) {
    // A load with few enough requests has each of them tried; one with no requests gives no
    // points.
    std::vector<long long> points;
    if (requests <= options.mostPerMode) {
        for (long long n = 1; n <= requests; ++n) points.push_back(n);
        return points;
    }
    // The first two and last two requests are included whatever the random choice. The set drops
    // duplicates and keeps the points in rising order. For 1000 requests and a limit of 50, 46
    // random points join these four.
    std::set<long long> chosen = {1, 2, requests - 1, requests};
    // The two modes get different generators from one seed, 10 and 11 for seed 5, and the same
    // seed chooses the same points again.
    std::mt19937_64 random(options.seed * 2 + (mode == PoolFaultMode::kNth ? 0 : 1));
    // There are more requests than points wanted here, so the range holds enough different numbers
    // for the loop below to end.
    std::uniform_int_distribution<long long> pick(1, requests);
    while (static_cast<int>(chosen.size()) < options.mostPerMode) chosen.insert(pick(random));
    return std::vector<long long>(chosen.begin(), chosen.end());
}

// Worded to fit Describe: "request 4 failing" or "every request from 4 failing".
const char* ModeName(PoolFaultMode mode) { return mode == PoolFaultMode::kNth ? "request" : "every request from"; }

// The first line where two texts part: "expected / found".
std::string FirstDifference(const std::string& expected, const std::string& found) {
    // When one text is the beginning of the other, this stops at the end of the shorter.
    std::size_t at = 0;
    while (at < expected.size() && at < found.size() && expected[at] == found[at]) ++at;
    auto lineAt = [](const std::string& text, std::size_t i) {
        // The search starts one before i, so that a line end at i itself is not taken for the
        // start of the line. "a\nbc" and "a\nbd" part at 3, the line starts at 2, and the answer
        // shows "bc" and "bd".
        const std::size_t start = text.rfind('\n', i == 0 ? 0 : i - 1);
        const std::size_t from = start == std::string::npos ? 0 : start + 1;
        return text.substr(from, text.find('\n', from) - from);
    };
    return "\"" + lineAt(expected, at) + "\" / \"" + lineAt(found, at) + "\"";
}

// Runs what the sweep asks of the load (a save, a look, a close) with the base folder put
// back afterwards: writers set it to their document's folder.
template <class Work>
auto KeepingBaseFolder(Work work) {
    // The folder is read before the work runs, because the work may change it. The result is held
    // in a variable meanwhile, so the work has to return a value.
    const String folder = GetBaseDirectory();
    auto result = work();
    SetBaseDirectory(folder);
    return result;
}

}  // namespace

// Faults are on only while load.Read runs; saving, looking and closing happen without them. A load
// that fails even without faults ends the sweep at once, as there is then nothing to compare with.
Result Sweep(Load& load, const Options& options) {
    Result result;
    auto find = [&](const std::string& rule, PoolFaultMode mode, long long n, const std::string& detail) {
        // At most 24 findings are kept and later ones dropped, while the counts of loads and
        // failed loads go on.
        if (result.findings.size() < 24) result.findings.push_back({rule, mode, n, detail});
    };

    // Once to make what the program makes on first use and keeps, then the load without
    // failures that every other is held to. Each load starts from the same base folder.
    const String startFolder = GetBaseDirectory();
    auto saved = [&] { return KeepingBaseFolder([&] { return load.Saved(); }); };
    auto visible = [&] { return KeepingBaseFolder([&] { return load.Visible(); }); };
    // The 0 is there only because KeepingBaseFolder needs a value to store.
    auto close = [&] { KeepingBaseFolder([&] { load.Close(); return 0; }); };
    {
        RecordingSeam seam;
        // Saving belongs to the warm-up too: what a first save makes and keeps would otherwise
        // look like blocks lost by the counted load.
        if (load.Read()) (void)saved();
        close();
    }
    SetBaseDirectory(startFolder);
    // Taken after the warm-up, so that blocks the program keeps from first use are already in the
    // count.
    const long long blocksAtStart = PoolBlocksInUse();
    const std::string folderBefore = BaseFolder();
    const std::string visibleBefore = visible();
    std::string savedLoaded, visibleLoaded, folderLoaded, shownLoaded;
    std::vector<int> boxesLoaded;
    std::vector<std::string> promptsLoaded;
    {
        RecordingSeam seam;
        SetPoolFaults(PoolFaultMode::kCount);
        const bool ok = load.Read();
        // Read before saving and looking, so the number covers the load's own requests alone.
        result.requests = CountedPoolRequests();
        SetPoolFaults(PoolFaultMode::kOff);
        // The folder the load itself left, noted before anything else runs.
        folderLoaded = BaseFolder();
        if (!ok) {
            find("the load without failures fails", PoolFaultMode::kOff, 0, Shown(seam));
            close();
            return result;
        }
        savedLoaded = saved();
        visibleLoaded = visible();
        shownLoaded = Shown(seam);
        boxesLoaded = seam.BoxIds();
        for (const RecordingSeam::Prompt& p : seam.prompts) promptsLoaded.push_back(p.kind + ": " + p.prompt);
    }
    close();
    SetBaseDirectory(startFolder);
    if (PoolBlocksInUse() != blocksAtStart)
        find("the pools are not back where they were after the load without failures", PoolFaultMode::kOff, 0,
             std::to_string(blocksAtStart) + " blocks before, " + std::to_string(PoolBlocksInUse()) + " after");

    // With 10 requests, all tried, this makes 20 loads. For n = 4 the first mode fails request 4
    // and lets the load go on with memory again; the second fails 4 and whatever follows.
    for (PoolFaultMode mode : {PoolFaultMode::kNth, PoolFaultMode::kFromNth}) {
        for (long long n : FailurePoints(result.requests, options, mode)) {
            SetBaseDirectory(startFolder);
            // An error mark left by an earlier load would otherwise be charged to this one.
            ClearPoolError();
            // Counted anew for each load, so blocks lost by one are reported once and not again
            // for those after it.
            const long long blocks = PoolBlocksInUse();
            bool ok;
            std::string shown, folder;
            {
                RecordingSeam seam;
                SetPoolFaults(mode, n);
                ok = load.Read();
                // Switched off before anything is looked at, or the checks themselves could run
                // into the failure.
                SetPoolFaults(PoolFaultMode::kOff);
                folder = BaseFolder();
                shown = Shown(seam);
                if (!ok && !SaidOutOfMemoryAlone(seam, boxesLoaded, promptsLoaded, options))
                    find("a failed load does not say so with the out-of-memory message alone", mode, n, shown);
            }
            ++result.loads;
            // Getting through a failed request is allowed, but then the load must match the one
            // without failures in folder, saved text, visible state and messages.
            if (ok) {
                if (folder != folderLoaded) find("the base folder changed", mode, n, folder);
                if (const std::string now = saved(); now != savedLoaded)
                    find("a load that reports success saves another document", mode, n,
                         FirstDifference(savedLoaded, now));
                if (const std::string now = visible(); now != visibleLoaded)
                    find("a load that reports success leaves other things visible", mode, n,
                         FirstDifference(visibleLoaded, now));
                if (shown != shownLoaded) find("a load that reports success shows other messages", mode, n, shown);
            } else {
                ++result.failedLoads;
                // A failed load is held to the state before any load: the starting folder and what
                // was visible then.
                if (folder != folderBefore) find("the base folder changed", mode, n, folder);
                if (const std::string now = visible(); now != visibleBefore)
                    find("a failed load leaves something visible (the older document or a list changed)", mode, n,
                         FirstDifference(visibleBefore, now));
            }
            // Failed loads are closed as well, and only after that are the blocks compared.
            close();
            SetBaseDirectory(startFolder);
            // The error mark is tested beside the count, since the count can agree although a free
            // met a wrong pointer.
            if (PoolBlocksInUse() != blocks || PoolErrorOccurred())
                find("the pools are not back where they were", mode, n,
                     std::to_string(blocks) + " blocks before, " + std::to_string(PoolBlocksInUse()) + " after" +
                         (PoolErrorOccurred() ? "; a free met a foreign pointer" : ""));
        }
    }
    SetBaseDirectory(startFolder);
    return result;
}

namespace {

// One frame made with the large-block faults set: its code (or the exception that left it),
// the boxes it showed, and the large-block requests it made.
struct FrameRun {
    // 0 means the frame was made; SweepLargeBlocks takes other values as failure.
    int code = 0;
    std::string escaped;  // what() of an exception that left the frame
    std::vector<int> boxes;
    std::string shown;
    long long requests = 0;
};

// Catches whatever leaves Make, so the faults are switched off on every path and the sweep can go
// on. The frame stays open: the caller looks at its picture first and then closes it.
FrameRun MakeFrame(Frame& frame, PoolFaultMode mode, long long n) {
    FrameRun run;
    RecordingSeam seam;
    SetLargeBlockFaults(mode, n);
    try {
        run.code = frame.Make();
    } catch (const std::exception& e) {
        run.escaped = e.what();
    } catch (...) {
        run.escaped = "an exception of no standard kind";
    }
    // Read while the faults are still set, and before they are switched off for gathering the
    // messages.
    run.requests = CountedLargeBlockRequests();
    SetLargeBlockFaults(PoolFaultMode::kOff);
    run.boxes = seam.BoxIds();
    run.shown = Shown(seam);
    return run;
}

// Pool blocks and large blocks in use, as text.
std::string Holdings() {
    // One text for both counts, so a single comparison covers them and a finding can quote it as
    // it is.
    return std::to_string(PoolBlocksInUse()) + " pool blocks, " + std::to_string(LargeBlocksInUse()) +
           " large blocks";
}

}  // namespace

// Only large-block requests are made to fail here, and each one is tried, with no limit. Six
// requests mean 12 frames with failures, besides the warm-up, the counted frame and a last one: 15
// in all.
Result SweepLargeBlocks(Frame& frame, const FrameOptions& options) {
    Result result;
    auto find = [&](const std::string& rule, PoolFaultMode mode, long long n, const std::string& detail) {
        if (result.findings.size() < 24) result.findings.push_back({rule, mode, n, detail});
    };
    auto contains = [](const std::vector<int>& list, int value) {
        return std::find(list.begin(), list.end(), value) != list.end();
    };
    // Once to make what the program makes on first use and keeps, then the frame without
    // failures that every other is held to.
    frame.Make();
    frame.Close();
    const std::string held = Holdings();
    std::string expected;
    std::vector<int> boxesMade;
    {
        const FrameRun run = MakeFrame(frame, PoolFaultMode::kCount, 0);
        result.requests = run.requests;
        if (!run.escaped.empty() || run.code != 0) {
            find("the frame without failures fails", PoolFaultMode::kOff, 0,
                 run.escaped.empty() ? "code " + std::to_string(run.code) + "; " + run.shown : run.escaped);
            frame.Close();
            return result;
        }
        // The picture is taken before Close, as for each frame it is later compared with.
        expected = frame.Picture();
        boxesMade = run.boxes;
        frame.Close();
        // Empty pictures would compare equal and prove nothing, so this is a finding of its own,
        // though the sweep goes on.
        if (expected.empty()) find("the frame without failures makes no picture", PoolFaultMode::kOff, 0, "");
    }
    if (Holdings() != held)
        find("the pools or the large blocks are not back where they were after the frame without failures",
             PoolFaultMode::kOff, 0, held + " before, " + Holdings() + " after");

    for (PoolFaultMode mode : {PoolFaultMode::kNth, PoolFaultMode::kFromNth}) {
        for (long long n = 1; n <= result.requests; ++n) {
            ClearPoolError();
            const std::string before = Holdings();
            // Read before the faults are set, and only when a failed frame must leave the picture
            // as it was.
            const std::string pictureBefore = options.failureKeepsPicture ? frame.Picture() : std::string();
            const FrameRun run = MakeFrame(frame, mode, n);
            ++result.loads;
            // Such a frame is not counted as failed and its picture is not judged, but it is still
            // closed and its memory compared.
            if (!run.escaped.empty()) {
                find("an exception leaves the frame", mode, n, run.escaped);
            } else if (run.code == 0) {
                if (frame.Picture() != expected) find("a frame that reports done makes another picture", mode, n, "");
                if (run.boxes != boxesMade) find("a frame that reports done shows other messages", mode, n, run.shown);
            } else {
                ++result.failedLoads;
                if (!contains(options.outOfMemoryCodes, run.code))
                    find("a failed frame does not answer out of memory", mode, n, "code " + std::to_string(run.code));
                // Unlike in the load sweep, the order of boxes does not matter. With one message
                // wanted, 3 for out of memory and 7 in the frame without failures, {3, 7} passes;
                // {3, 3} tells it twice and {9, 3} shows a strange box.
                int told = 0;
                bool others = false;
                for (int id : run.boxes) {
                    if (contains(options.outOfMemoryMessages, id))
                        ++told;
                    else
                        others = others || !contains(boxesMade, id);
                }
                if (told != options.boxesOnFailure || others)
                    find("a failed frame does not say so with the out-of-memory message " +
                             std::to_string(options.boxesOnFailure) + " time(s)",
                         mode, n, run.shown);
                if (options.failureKeepsPicture && frame.Picture() != pictureBefore)
                    find("a failed frame changes the picture", mode, n, "");
            }
            frame.Close();
            if (Holdings() != before || PoolErrorOccurred())
                find("the pools or the large blocks are not back where they were", mode, n,
                     before + " before, " + Holdings() + " after" +
                         (PoolErrorOccurred() ? "; a free met a foreign pointer" : ""));
        }
    }
    // The program goes on: the frame is made as at first.
    const FrameRun again = MakeFrame(frame, PoolFaultMode::kOff, 0);
    // Damage from an earlier failure may only show in the next frame, so one more is made without
    // faults and held to the first picture.
    if (!again.escaped.empty() || again.code != 0 || frame.Picture() != expected)
        find("the frame without failures is not made again as at first", PoolFaultMode::kOff, 0,
             again.escaped.empty() ? "code " + std::to_string(again.code) : again.escaped);
    frame.Close();
    return result;
}

// The first line reads like "6 requests, 12 loads with failures, 9 of them failed"; each finding
// follows on an indented line.
std::string Describe(const Result& result) {
    std::ostringstream out;
    out << result.requests << " requests, " << result.loads << " loads with failures, " << result.failedLoads
        << " of them failed";
    for (const Finding& f : result.findings) {
        out << "\n  " << f.rule;
        // Findings from runs without failures carry kOff and have no failure point to name.
        if (f.mode != PoolFaultMode::kOff) out << " (" << ModeName(f.mode) << " " << f.n << " failing)";
        if (!f.detail.empty()) out << ": " << f.detail;
    }
    return out.str();
}

}  // namespace memory_sweep
