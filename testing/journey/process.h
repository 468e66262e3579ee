// Child processes for the journey tests: every one in a process group of its own, every
// wait bounded, and a guard process that ends them all should the test itself be killed
// (a CTest time-out), so that no X server or Wine process outlives its journey.
#pragma once

#include <sys/types.h>

#include <map>
#include <string>
#include <vector>

namespace journey {

using Environment = std::map<std::string, std::string>;

struct CommandResult {
    bool finished = false;  // false: it ran past its time and was killed
    int exitCode = -1;
    std::string output;     // standard output and standard error together
};

// Runs a command to its end, at most `timeoutMs`; past that its whole group is killed.
CommandResult RunCommand(const std::vector<std::string>& argv, const Environment& env, int timeoutMs,
                         const std::string& input = "");

// A process started in the background, in a new process group.
class Child {
public:
    Child() = default;
    ~Child();
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    // Starts argv; its output goes to `logPath` (appended) unless `pipes`, in which case
    // WriteLine and ReadLine talk to its standard input and output. `passFd`, when given,
    // becomes the child's descriptor 3; `directory`, when given, its working directory.
    bool Start(const std::vector<std::string>& argv, const Environment& env, const std::string& logPath,
               bool pipes = false, int passFd = -1, const std::string& directory = "");
    bool Running();
    // Waits for the end, at most timeoutMs; true when it ended.
    bool Wait(int timeoutMs);
    // Kills the whole group and reaps the process.
    void Kill();
    pid_t Pid() const { return pid_; }

    bool WriteLine(const std::string& line);
    // One line without its end; false at end of output or after timeoutMs.
    bool ReadLine(std::string* line, int timeoutMs);

private:
    pid_t pid_ = -1;
    int in_ = -1, out_ = -1;
    std::string buffered_;
};

// The guard: a process forked at the start of a journey that outlives the test's crash or
// kill. It is told what to clean up; when the test ends without saying "done" it kills
// the process groups it was given and runs the cleanup commands.
class Guard {
public:
    Guard();
    ~Guard();  // a clean end: nothing left for the guard to do
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;

    void KillGroupOnCrash(pid_t group);
    // A command (with its environment) that the guard runs when the test dies.
    void RunOnCrash(const std::vector<std::string>& argv, const Environment& env);

private:
    void Send(const std::string& line);
    int pipe_ = -1;
    pid_t pid_ = -1;
};

// The environment of this process with the given values added or replaced.
std::vector<std::string> MergedEnvironment(const Environment& env);

// Milliseconds of a monotonic clock.
long long NowMs();
void SleepMs(int ms);

}  // namespace journey
