// Saves cut short: a child process saves a large segment, a scene of 100 figures, a settings
// file, three files saved together (an action with its muscle and spine files) and (in the
// Windows build) a movie, over and over, and is killed (SIGKILL natively, TerminateProcess
// under Wine) at random moments of its saves. After every kill each document's name holds
// the whole older or the whole newer file, and the only files beside it are at most one
// unfinished file of each document's interrupted save and one older file kept aside while
// files saved together took their places, which the next save of that document removes: a
// last child that saves once to the end leaves none.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#ifdef _WIN32
#include "foundation/windows/profile.h"
#include "foundation/windows/win32.h"
#include "imaging/win32/movie_compressor.h"
#include "imaging/win32/movie_writer.h"
#include "testing/test_dib.h"
#else
#include <csignal>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
extern char** environ;
#endif

#include "choreography/choreography.h"
#include "choreography/choreography_file.h"
#include "foundation/util/file_io.h"
#include "foundation/util/memory_pool.h"
#include "foundation/util/profile_text.h"
#include "model/segment/segment_file.h"
#include "staging/tests/large_documents.h"
#include "testing/recording_seam.h"
#include "testing/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kLattice = 80;  // 6,400 points: a segment file of about 0.4 MB
constexpr int kFigures = 100;
constexpr int kSettingsKeys = 60;

const char* const kTogether[] = {"walk.act", "walk.mus", "walk.spi"};
const char* const kDocuments[] = {"lattice.seg", "crowd.cho", "KX3D.ini", "walk.act", "walk.mus", "walk.spi",
#ifdef _WIN32
                                  "walk.avi"
#endif
};

std::string Join(const std::string& folder, const char* name) { return (fs::path(folder) / name).string(); }

// A document's bytes as saved. Every render of a movie marks its files with an identity of its
// own ("KX3D movie <16 hex digits> part 01" in its video stream's name), so two saves of one
// version of the movie differ there alone: the identity's digits are left out.
std::string SavedBytes(const std::string& folder, const char* document) {
    std::string bytes = ReadFileBytes(Join(folder, document));
    const std::string mark = "KX3D movie ";
    const std::size_t at = bytes.find(mark);
    if (at != std::string::npos && at + mark.size() + 16 <= bytes.size()) bytes.replace(at + mark.size(), 16, 16, '0');
    return bytes;
}

// The documents, made once, so that a child spends its time saving: each saves in two
// versions (version 1 moves a point of the segment and makes the scene longer).
class Documents {
public:
    explicit Documents(const std::string& folder) : folder_(folder) {
        // Large documents, in three folders at once in the test's own process.
        if (GetMemoryLimit() < (1LL << 30)) SetMemoryLimit(1LL << 30);
        MakeLatticeSegment(&segment_, Join(folder, "lattice.seg"), kLattice);
        MakeCrowdScene(&scene_, folder, kFigures);
    }
    ~Documents() { FreeChoreographyObjects(&scene_); }

    // One save of every document, in the version given.
    bool SaveAll(int version) {
        float& moved = (*segment_.ModelSplines())->first->vectors[0];
        const float at = moved;
        moved += version ? 0.5f : 0.0f;
        bool ok = WriteModelFile(&segment_, segment_.name, *segment_.ModelSplines()) == 1;
        moved = at;
        scene_.length = version ? 240 : 200;
        {
            RecordingSeam seam;
            ok = SaveChoreography(&scene_, String(Join(folder_, "crowd.cho").c_str())) == 1 && ok;
        }
        ok = SaveSettings(version) && ok;
        ok = SaveTogether(version) && ok;
#ifdef _WIN32
        ok = SaveMovie(version) && ok;
#endif
        return ok;
    }

private:
    // Preferences saved as a settings dialog saves them: every key in one step.
    bool SaveSettings(int version) {
        const std::string path = Join(folder_, "KX3D.ini");
        auto value = [version](int k) { return std::string(version ? "newer " : "older ") + std::to_string(k * 7 + version); };
#ifdef _WIN32
        SettingsSave save(path);
        bool ok = true;
        for (int k = 0; k < kSettingsKeys; ++k)
            ok = WriteProfileStringIn(path, Section(k), "Key" + std::to_string(k), value(k)) && ok;
        return ok;
#else
        std::string text;
        if (!ReadProfileFile(path, &text)) return false;
        for (int k = 0; k < kSettingsKeys; ++k) text = WithProfileValue(text, Section(k), "Key" + std::to_string(k), value(k));
        return WriteProfileFile(path, text);
#endif
    }
    static std::string Section(int k) { return "SECTION" + std::to_string(k / 10); }

    // Three files of about 100 KB that take their places together.
    bool SaveTogether(int version) {
        ReplaceTogether together;
        for (const char* name : kTogether) {
            ReplacingFile file;
            if (!file.Open(String(Join(folder_, name).c_str()))) return false;
            const std::string line = std::string(version ? "newer " : "older ") + name + "\n";
            for (int i = 0; i < 6000; ++i) std::fputs(line.c_str(), file.Stream());
            if (!file.Commit()) return false;
        }
        return together.Commit();
    }

#ifdef _WIN32
    bool SaveMovie(int version) {
        const int w = 160, h = 120, frames = 8 + version;
        std::vector<std::uint8_t> dib = TestDib(w, h);
        auto* header = reinterpret_cast<BITMAPINFOHEADER*>(dib.data());
        RecordingSeam seam;
        MovieCompressorOptions() = CompressorOptions();
        bool ok = true;
        for (int f = 0; f < frames && ok; ++f) {
            for (std::size_t i = sizeof *header; i < dib.size(); ++i)
                dib[i] = static_cast<std::uint8_t>(i * 3 + f * 17 + version);
            ok = AppendAviFrame(f, 0, frames - 1, 1, 12, Join(folder_, "walk.avi"), header) == 1;
        }
        return ok;
    }
#endif

    std::string folder_;
    Segment segment_;
    Choreography scene_;
};

// The files beside a document that are not it: unfinished files ("<name>.~...").
std::map<std::string, std::vector<std::string>> Leftovers(const std::string& folder) {
    std::map<std::string, std::vector<std::string>> left;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        for (const char* document : kDocuments)
            if (name.rfind(std::string(document) + ".~", 0) == 0) left[document].push_back(name);
    }
    return left;
}

// The child's side: saves in turn until killed, or `cycles` times, noting each start and end
// in the progress file.
void AppendLine(const std::string& path, const std::string& line) {
    if (std::FILE* f = std::fopen(path.c_str(), "ab")) {
        std::fprintf(f, "%s\n", line.c_str());
        std::fclose(f);
    }
}

class Child {
public:
    // Starts this test program in the child's role.
    Child(const std::string& folder, int firstVersion, int cycles) {
        const std::string env = folder + "|" + std::to_string(firstVersion) + "|" + std::to_string(cycles);
#ifdef _WIN32
        SetEnvironmentVariableA("KX_SAVE_CRASH_CHILD", env.c_str());
        char exe[MAX_PATH] = {};
        GetModuleFileNameA(nullptr, exe, MAX_PATH);
        std::string command = std::string("\"") + exe +
                              "\" --gtest_brief=1 --gtest_also_run_disabled_tests --gtest_filter=SaveCrashChild.*";
        STARTUPINFOA si = {};
        si.cb = sizeof si;
        PROCESS_INFORMATION pi = {};
        started_ = CreateProcessA(exe, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi) != 0;
        SetEnvironmentVariableA("KX_SAVE_CRASH_CHILD", nullptr);
        if (started_) {
            process_ = pi.hProcess;
            CloseHandle(pi.hThread);
        }
#else
        setenv("KX_SAVE_CRASH_CHILD", env.c_str(), 1);
        std::string self = fs::read_symlink("/proc/self/exe").string();
        std::vector<std::string> args = {self, "--gtest_brief=1", "--gtest_also_run_disabled_tests",
                                         "--gtest_filter=SaveCrashChild.*"};
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        started_ = posix_spawn(&pid_, self.c_str(), nullptr, nullptr, argv.data(), environ) == 0;
        unsetenv("KX_SAVE_CRASH_CHILD");
#endif
    }
    ~Child() { Kill(); }
    bool Started() const { return started_; }
    void Kill() {
#ifdef _WIN32
        if (!process_) return;
        TerminateProcess(process_, 9);
        WaitForSingleObject(process_, INFINITE);
        CloseHandle(process_);
        process_ = nullptr;
#else
        if (pid_ <= 0) return;
        ::kill(pid_, SIGKILL);
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = 0;
#endif
    }
    // Waits for the end; true when the child ended well.
    bool Wait() {
#ifdef _WIN32
        if (!process_) return false;
        WaitForSingleObject(process_, INFINITE);
        DWORD code = 1;
        GetExitCodeProcess(process_, &code);
        CloseHandle(process_);
        process_ = nullptr;
        return code == 0;
#else
        if (pid_ <= 0) return false;
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = 0;
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
#endif
    }

private:
    bool started_ = false;
#ifdef _WIN32
    HANDLE process_ = nullptr;
#else
    pid_t pid_ = 0;
#endif
};

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// Waits until the progress file holds a line starting with `text`; false after `limit`.
bool WaitForLine(const std::string& progress, const std::string& text, double limit) {
    const Clock::time_point until = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                                       std::chrono::duration<double>(limit));
    while (Clock::now() < until) {
        for (const std::string& line : SplitLines(ReadFileBytes(progress)))
            if (line.rfind(text, 0) == 0) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

}  // namespace

// The child's role: run only by the test below, with KX_SAVE_CRASH_CHILD set.
TEST(SaveCrashChild, DISABLED_SavesUntilKilled) {
    const char* task = std::getenv("KX_SAVE_CRASH_CHILD");
    if (!task) GTEST_SKIP() << "started by SaveCrash.EveryKillLeavesAWholeFile only";
    const std::string text = task;
    const std::size_t a = text.find('|'), b = text.find('|', a + 1);
    const std::string folder = text.substr(0, a);
    int version = std::atoi(text.substr(a + 1, b - a - 1).c_str());
    const int cycles = std::atoi(text.substr(b + 1).c_str());
    const std::string progress = Join(folder, "progress.txt");
    Documents documents(folder);
    AppendLine(progress, "ready");
    for (int cycle = 0; cycles == 0 || cycle < cycles; ++cycle, version ^= 1) {
        ASSERT_TRUE(documents.SaveAll(version));
        AppendLine(progress, "saved " + std::to_string(version));
    }
}

TEST(SaveCrash, EveryKillLeavesAWholeFile) {
    const Clock::time_point begun = Clock::now();
    TempDir dir;
    const std::string older = dir.File("older"), newer = dir.File("newer"), work = dir.File("work");
    for (const std::string& folder : {older, newer, work}) fs::create_directory(folder);
    // The two versions each document may hold, saved here in this process; the time a save
    // of all of them takes, with the flush to the disk and without.
    double cycle = 0, unflushed = 0;
    {
        Documents inOlder(older), inNewer(newer);
        Clock::time_point t = Clock::now();
        ASSERT_TRUE(inOlder.SaveAll(0));
        cycle = Seconds(Clock::now() - t);
        ASSERT_TRUE(inNewer.SaveAll(1));
        SetSavesFlushedToDisk(false);
        t = Clock::now();
        ASSERT_TRUE(inNewer.SaveAll(1));
        unflushed = Seconds(Clock::now() - t);
        SetSavesFlushedToDisk(true);
    }
    std::printf("one save of every document: %.0f ms flushed to the disk, %.0f ms without\n", cycle * 1000,
                unflushed * 1000);
    std::map<std::string, std::string> versions[2];
    for (const char* document : kDocuments) {
        versions[0][document] = SavedBytes(older, document);
        versions[1][document] = SavedBytes(newer, document);
        ASSERT_FALSE(versions[0][document].empty()) << document;
        ASSERT_NE(versions[0][document], versions[1][document]) << document;
    }
    {
        Documents inWork(work);
        ASSERT_TRUE(inWork.SaveAll(0));
    }
    const std::string progress = Join(work, "progress.txt");

    // A child takes about a second to start (more under Wine, and under the sanitizers of
    // the native tests), most of it spent waiting: these few kills keep the test's share of
    // a full run of the tests small. The moments differ from run to run (the seed is
    // printed), so the runs add up; KX_SAVE_CRASH_KILLS asks for more kills in one run.
#ifdef _WIN32
    int kills = 8;
#else
    int kills = 12;
#endif
    if (const char* asked = std::getenv("KX_SAVE_CRASH_KILLS"))
        if (std::atoi(asked) > 0) kills = std::atoi(asked);
    const unsigned seed = static_cast<unsigned>(Clock::now().time_since_epoch().count());
    std::mt19937 random(seed);
    int killedInASave = 0;
    double starting = 0;  // the children's time to their first save
    std::map<std::string, int> caughtUnfinished;
    for (int k = 0; k < kills; ++k) {
        SCOPED_TRACE("kill " + std::to_string(k) + " of seed " + std::to_string(seed));
        fs::remove(progress);
        const Clock::time_point start = Clock::now();
        Child child(work, k % 2, 0);
        ASSERT_TRUE(child.Started());
        ASSERT_TRUE(WaitForLine(progress, "ready", 60)) << "the child did not start";
        starting += Seconds(Clock::now() - start);
        // Anywhere in its first save of everything, or the start of its second.
        const double wait = std::uniform_real_distribution<double>(0.0, cycle * 1.3)(random);
        std::this_thread::sleep_for(std::chrono::duration<double>(wait));
        child.Kill();
        for (const char* document : kDocuments) {
            const std::string now = SavedBytes(work, document);
            EXPECT_TRUE(now == versions[0][document] || now == versions[1][document])
                << document << " is neither whole file (" << now.size() << " bytes) after " << wait * 1000 << " ms";
        }
        const auto left = Leftovers(work);
        for (const auto& l : left) {
            // "<name>.~...new" of the save cut short; "<name>.~...old": the older file it kept
            // aside while files saved together took their places.
            const auto aside = std::count_if(l.second.begin(), l.second.end(), [](const std::string& name) {
                return name.size() > 4 && name.compare(name.size() - 4, 4, ".old") == 0;
            });
            EXPECT_LE(aside, 1) << l.first << ": older files kept aside by earlier saves stayed";
            EXPECT_LE(l.second.size() - static_cast<std::size_t>(aside), 1u)
                << l.first << ": unfinished files of earlier saves stayed";
            ++caughtUnfinished[l.first];
        }
        killedInASave += !left.empty();
    }
    // A last child saves once to the end: the unfinished files of the killed saves are gone.
    fs::remove(progress);
    Child last(work, 0, 1);
    ASSERT_TRUE(last.Started());
    EXPECT_TRUE(last.Wait());
    for (const char* document : kDocuments) EXPECT_EQ(SavedBytes(work, document), versions[0][document]);
    for (const auto& l : Leftovers(work))
        for (const auto& name : l.second) ADD_FAILURE() << "left after a whole save: " << name;
    std::printf("%d kills (moments drawn from seed %u), %d inside a save (an unfinished file caught:", kills, seed,
                killedInASave);
    for (const auto& c : caughtUnfinished) std::printf(" %s %d", c.first.c_str(), c.second);
    std::printf("); a child starts in %.2f s; %.1f s in all\n", starting / kills, Seconds(Clock::now() - begun));
}
