/*
 * Starts programs with fork and exec, either as one bounded command whose output is collected
 * (RunCommand) or as a kept process spoken to line by line over pipes (Child). Both go through
 * ExecChild, which gives each program its own process group so that KillGroup reaches whatever it
 * started too. Guard forks a watcher that reads clean-up orders from a pipe and carries them out
 * when that pipe closes without a "done" line. Timeouts are deadlines computed from NowMs.
 */
#include "testing/journey/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

extern char** environ;

namespace journey {

// Read from the steady clock, so a change of the wall clock cannot stretch or cut a timeout; only
// differences between two readings mean anything.
long long NowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void SleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// Inherited entries whose key is in env are left out before env's own are added, so an override
// never stands beside the old value: PATH=/bin with env PATH=/x gives only PATH=/x. An empty value
// sets the variable to empty and does not remove it.
std::vector<std::string> MergedEnvironment(const Environment& env) {
    std::vector<std::string> out;
    for (char** e = environ; e && *e; ++e) {
        const std::string entry = *e;
        const std::string key = entry.substr(0, entry.find('='));
        if (!env.count(key)) out.push_back(entry);
    }
    for (const auto& kv : env) out.push_back(kv.first + "=" + kv.second);
    return out;
}

namespace {

// The pointers lead into the given strings, which must outlive the result and stay unchanged; the
// closing null is the end mark exec needs.
std::vector<char*> Pointers(std::vector<std::string>& strings) {
    std::vector<char*> out;
    for (std::string& s : strings) out.push_back(&s[0]);
    out.push_back(nullptr);
    return out;
}

// In the child after fork: its own process group, the given descriptors, then exec.
[[noreturn]] void ExecChild(const std::vector<std::string>& argv, const Environment& env, int in, int out,
                            int err, int pass = -1, const std::string& directory = "") {
    setpgid(0, 0);
    // Exit code 126 means the directory could not be entered, 127 below that exec failed. _exit
    // keeps the forked copy from running the test's exit handlers or flushing its buffers a second
    // time.
    if (!directory.empty() && chdir(directory.c_str()) != 0) _exit(126);
    // An ignored signal stays ignored across exec, and the parent ignores SIGPIPE after its first
    // start, so the default is put back here.
    signal(SIGPIPE, SIG_DFL);
    if (in >= 0) dup2(in, 0);
    if (out >= 0) dup2(out, 1);
    if (err >= 0) dup2(err, 2);
    if (pass >= 0) {
        // dup2 clears close-on-exec on the copy but does nothing when pass is already 3, so the
        // flag is cleared separately for both cases.
        if (pass != 3) dup2(pass, 3);
        fcntl(3, F_SETFD, 0);  // kept across exec
    }
    // Nothing else of the test leaks into the child (Wine and the X server keep their own).
    const long maxFd = sysconf(_SC_OPEN_MAX);
    // A limit of 1024 closes up to 1023; an unknown limit, or one of 65536 or more, falls back to
    // 4096 to keep the loop short.
    for (int fd = pass >= 0 ? 4 : 3; fd < (maxFd > 0 && maxFd < 65536 ? maxFd : 4096); ++fd) close(fd);
    std::vector<std::string> args = argv;
    std::vector<std::string> environment = MergedEnvironment(env);
    std::vector<char*> a = Pointers(args), e = Pointers(environment);
    execvpe(a[0], a.data(), e.data());
    _exit(127);
}

// The check matters: kill with 0 would hit the caller's own group, and with -1 every process it
// may signal. The second kill reaches a child that has not made its group yet.
void KillGroup(pid_t pid) {
    if (pid <= 0) return;
    kill(-pid, SIGKILL);
    kill(pid, SIGKILL);
}

// Waits for a child, at most timeoutMs (-1: without limit); true with its status when it ended.
bool WaitChild(pid_t pid, int timeoutMs, int* status) {
    const long long end = NowMs() + timeoutMs;
    for (;;) {
        const pid_t r = waitpid(pid, status, WNOHANG);
        if (r == pid) return true;
        // Any other error, such as ECHILD for a child already reaped, counts as ended and leaves
        // status as the caller set it.
        if (r < 0 && errno != EINTR) return true;
        if (timeoutMs >= 0 && NowMs() >= end) return false;
        SleepMs(5);
    }
}

}  // namespace

// Standard output and error share one pipe, so they arrive mixed in the order written. finished is
// set only when the command's end is seen; after a timeout the output gathered so far is still
// returned.
CommandResult RunCommand(const std::vector<std::string>& argv, const Environment& env, int timeoutMs,
                         const std::string& input) {
    CommandResult result;
    int outPipe[2], inPipe[2];
    if (pipe2(outPipe, O_CLOEXEC) != 0) return result;
    if (pipe2(inPipe, O_CLOEXEC) != 0) {
        close(outPipe[0]);
        close(outPipe[1]);
        return result;
    }
    const pid_t pid = fork();
    if (pid == 0) ExecChild(argv, env, inPipe[0], outPipe[1], outPipe[1]);
    // While the parent held its own copy of the write end, reading would never report the end of
    // the output.
    close(outPipe[1]);
    close(inPipe[0]);
    if (pid < 0) {
        close(outPipe[0]);
        close(inPipe[1]);
        return result;
    }
    // A command that ends without reading its input would otherwise kill the test on the write
    // below. The setting holds for the whole process.
    signal(SIGPIPE, SIG_IGN);
    if (!input.empty()) {
        ssize_t unused = write(inPipe[1], input.data(), input.size());
        (void)unused;
    }
    close(inPipe[1]);
    const long long end = NowMs() + timeoutMs;
    // Without this, drain would block on an empty pipe and the deadline would not be checked; now
    // an empty pipe gives false and open stays true.
    fcntl(outPipe[0], F_SETFL, O_NONBLOCK);
    auto drain = [&] {
        char buffer[65536];
        for (;;) {
            const ssize_t n = read(outPipe[0], buffer, sizeof buffer);
            if (n > 0) {
                result.output.append(buffer, static_cast<size_t>(n));
            } else if (n < 0 && errno == EINTR) {
                continue;
            } else {
                return n == 0;  // true at the end of the output
            }
        }
    };
    // The command's end, not the end of its output, ends the wait: a server it started in
    // the background may hold the output open for ever.
    int status = 0;
    bool open = true;
    for (;;) {
        if (open) open = !drain();
        const pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid || (r < 0 && errno != EINTR)) {
            // Takes what the command wrote between the last drain and its end.
            if (open) drain();
            result.finished = true;
            // A death by signal is reported as shells do: SIGKILL, 9, gives 137.
            result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            break;
        }
        const long long left = end - NowMs();
        if (left <= 0) {
            KillGroup(pid);
            WaitChild(pid, 2000, &status);
            break;
        }
        pollfd p{outPipe[0], POLLIN, 0};
        // poll does not notice the command's end, so it sleeps 10 ms at most: 300 ms left waits
        // 10, 4 left waits 4. Once the output has ended, a count of 0 makes it a plain sleep.
        poll(&p, open ? 1 : 0, static_cast<int>(std::min<long long>(left, 10)));
    }
    close(outPipe[0]);
    return result;
}

// --- Child ---------------------------------------------------------------------------------

Child::~Child() { Kill(); }

// Ends any earlier child first. With pipes, standard output goes to ReadLine and only errors to
// the log; without them both go to the log, or to /dev/null when there is none. True means the
// fork worked: a failed exec shows only as a child that soon ends.
bool Child::Start(const std::vector<std::string>& argv, const Environment& env, const std::string& logPath,
                  bool pipes, int passFd, const std::string& directory) {
    Kill();
    int toChild[2] = {-1, -1}, fromChild[2] = {-1, -1};
    int log = -1;
    if (pipes) {
        if (pipe2(toChild, O_CLOEXEC) != 0 || pipe2(fromChild, O_CLOEXEC) != 0) return false;
    }
    if (!logPath.empty()) log = open(logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    const int devNull = open("/dev/null", O_RDWR | O_CLOEXEC);
    const pid_t pid = fork();
    if (pid == 0) {
        ExecChild(argv, env, pipes ? toChild[0] : devNull, pipes ? fromChild[1] : (log >= 0 ? log : devNull),
                  log >= 0 ? log : devNull, passFd, directory);
    }
    if (log >= 0) close(log);
    close(devNull);
    if (pipes) {
        close(toChild[0]);
        close(fromChild[1]);
        in_ = toChild[1];
        out_ = fromChild[0];
    }
    if (pid < 0) {
        // pid_ is not set yet, so this only closes the pipe ends stored above.
        Kill();
        return false;
    }
    // Also here, so that a kill of the group cannot miss a child that has not run yet.
    setpgid(pid, pid);
    pid_ = pid;
    signal(SIGPIPE, SIG_IGN);
    return true;
}

// Reaps the child when it has ended and forgets its pid, so a later Kill cannot hit a stranger
// given the same number. The pipes stay open, and output left in them can still be read.
bool Child::Running() {
    if (pid_ <= 0) return false;
    int status = 0;
    const pid_t r = waitpid(pid_, &status, WNOHANG);
    if (r == pid_ || (r < 0 && errno == ECHILD)) {
        pid_ = -1;
        return false;
    }
    return true;
}

bool Child::Wait(int timeoutMs) {
    if (pid_ <= 0) return true;
    int status = 0;
    if (!WaitChild(pid_, timeoutMs, &status)) return false;
    pid_ = -1;
    return true;
}

void Child::Kill() {
    if (in_ >= 0) close(in_);
    if (out_ >= 0) close(out_);
    in_ = out_ = -1;
    // A half-read line of this child must not run into the first line of the next one.
    buffered_.clear();
    if (pid_ > 0) {
        KillGroup(pid_);
        int status = 0;
        WaitChild(pid_, 2000, &status);
        pid_ = -1;
    }
}

bool Child::WriteLine(const std::string& line) {
    if (in_ < 0) return false;
    const std::string text = line + "\n";
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = write(in_, text.data() + done, text.size() - done);
        // A write may take only part of the text, so the loop goes on from done. Start has SIGPIPE
        // ignored, so a child that has gone gives false here.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// Buffered lines are served before the deadline or the pipe is looked at. After reading "a\r\nb"
// it returns "a" and keeps "b", which stays buffered over a timeout until its newline comes.
bool Child::ReadLine(std::string* line, int timeoutMs) {
    const long long end = NowMs() + timeoutMs;
    for (;;) {
        const size_t eol = buffered_.find('\n');
        if (eol != std::string::npos) {
            *line = buffered_.substr(0, eol);
            if (!line->empty() && line->back() == '\r') line->pop_back();
            buffered_.erase(0, eol + 1);
            return true;
        }
        if (out_ < 0) return false;
        const long long left = end - NowMs();
        if (left <= 0) return false;
        pollfd p{out_, POLLIN, 0};
        const int r = poll(&p, 1, static_cast<int>(left));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return false;
        char buffer[65536];
        const ssize_t n = read(out_, buffer, sizeof buffer);
        if (n <= 0) return false;
        buffered_.append(buffer, static_cast<size_t>(n));
    }
}

// --- Guard ---------------------------------------------------------------------------------

namespace {

struct CrashCommand {
    std::vector<std::string> argv;
    Environment env;
};

// The read ends when the last write end closes, which the kernel also does for a test that was
// killed. Only "done" tells an orderly end from a crash. After a crash the commands run first, in
// the order given and up to 10 seconds each, then the groups are killed.
[[noreturn]] void GuardMain(int in) {
    // Out of the test's process group, so that whatever kills the test leaves the guard.
    setpgid(0, 0);
    signal(SIGINT, SIG_IGN);
    signal(SIGTERM, SIG_IGN);
    std::vector<pid_t> groups;
    std::vector<CrashCommand> commands;
    std::string pending;
    bool done = false;
    char buffer[4096];
    for (;;) {
        const ssize_t n = read(in, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        pending.append(buffer, static_cast<size_t>(n));
        size_t eol;
        while ((eol = pending.find('\n')) != std::string::npos) {
            const std::string line = pending.substr(0, eol);
            pending.erase(0, eol + 1);
            if (line == "done") {
                done = true;
            } else if (line.rfind("group ", 0) == 0) {
                groups.push_back(static_cast<pid_t>(std::atol(line.c_str() + 6)));
            } else if (line == "command") {
                commands.emplace_back();
            } else if (line.rfind("arg ", 0) == 0 && !commands.empty()) {
                commands.back().argv.push_back(line.substr(4));
            } else if (line.rfind("env ", 0) == 0 && !commands.empty()) {
                const std::string kv = line.substr(4);
                // Split at the first '=', so "A=b=c" gives A the value "b=c".
                commands.back().env[kv.substr(0, kv.find('='))] = kv.substr(kv.find('=') + 1);
            }
        }
    }
    if (!done) {
        for (const CrashCommand& c : commands) RunCommand(c.argv, c.env, 10000);
        for (pid_t g : groups) KillGroup(g);
    }
    _exit(0);
}

}  // namespace

Guard::Guard() {
    int p[2];
    if (pipe2(p, O_CLOEXEC) != 0) return;
    const pid_t pid = fork();
    if (pid == 0) {
        // With its own copy of the write end open, the guard would never see the pipe close. The
        // other inherited descriptors go too, so it holds no one else's pipe open.
        close(p[1]);
        const long maxFd = sysconf(_SC_OPEN_MAX);
        for (int fd = 3; fd < (maxFd > 0 && maxFd < 65536 ? maxFd : 4096); ++fd)
            if (fd != p[0]) close(fd);
        GuardMain(p[0]);
    }
    close(p[0]);
    if (pid < 0) {
        close(p[1]);
        return;
    }
    pipe_ = p[1];
    pid_ = pid;
}

Guard::~Guard() {
    // "done" must go before the close, or the guard would take the end of the pipe for a crash.
    Send("done");
    if (pipe_ >= 0) close(pipe_);
    if (pid_ > 0) {
        int status = 0;
        WaitChild(pid_, 5000, &status);
    }
}

void Guard::Send(const std::string& line) {
    if (pipe_ < 0) return;
    const std::string text = line + "\n";
    ssize_t unused = write(pipe_, text.data(), text.size());
    (void)unused;
}

void Guard::KillGroupOnCrash(pid_t group) { Send("group " + std::to_string(group)); }

// "command" opens a new entry and the lines after it attach to the latest one, so the order
// matters. Arguments and values must hold no newline, which ends a line for the guard.
void Guard::RunOnCrash(const std::vector<std::string>& argv, const Environment& env) {
    Send("command");
    for (const std::string& a : argv) Send("arg " + a);
    for (const auto& kv : env) Send("env " + kv.first + "=" + kv.second);
}

}  // namespace journey
