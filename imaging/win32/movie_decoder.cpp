#include "imaging/win32/movie_decoder.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>
#include <stdexcept>
#include <utility>

#include "foundation/util/checked_size.h"
#include "foundation/util/unique_identity.h"
#include "foundation/windows/win32.h"
#include "imaging/image_source.h"
#include "imaging/movie_frames.h"

namespace {

using namespace movie_decoder;

// How long a worker may take to answer one request (a frame's decode, or its rows) before it is
// taken for hung: a frame takes a few milliseconds, so only a decompressor that never returns
// comes near it, and the user waits for it once for each version of the movie's file.
constexpr DWORD kDecodeAnswerTime = 5000;
// How long the worker may take to start and connect: a program's start on a busy machine.
constexpr DWORD kStartTime = 30000;
// Workers running at once (the picture cache is read by the renderer's threads too), and how
// long one unused is kept.
constexpr std::size_t kMostWorkers = 4;
constexpr ULONGLONG kIdleTime = 60000;

std::atomic<unsigned> g_answerTimeForTests{0}, g_startTimeForTests{0};
// For tests: how many of the next starts of a worker the system is taken to refuse.
std::atomic<int> g_refuseStartsForTests{0};
std::mutex g_programLock;
std::string g_programForTests;
std::string g_startError;
std::atomic<std::uint64_t> g_started{0};
// The event that gives up this thread's decodes (SetMovieDecodeCancel), or null.
thread_local HANDLE t_cancel = nullptr;
// Whether this thread's last worker was given up because it gave no answer within its time (not
// because it ended, broke its pipe or answered amiss).
thread_local bool t_silent = false;

bool CancelledHere() {
    return t_cancel && WaitForSingleObject(t_cancel, 0) == WAIT_OBJECT_0;
}

DWORD AnswerTime() {
    const unsigned set = g_answerTimeForTests.load();
    return set ? set : kDecodeAnswerTime;
}
DWORD StartTime() {
    const unsigned set = g_startTimeForTests.load();
    return set ? set : kStartTime;
}

// The worker's program beside the program's own, as a wide path (the folder may hold names the
// code page does not).
std::wstring ProgramBeside() {
    std::wstring path(32768, L'\0');
    const DWORD n = GetModuleFileNameW(nullptr, &path[0], static_cast<DWORD>(path.size()));
    if (n == 0 || n >= path.size()) return std::wstring();
    path.resize(n);
    const std::size_t slash = path.find_last_of(L"\\/");
    path.resize(slash == std::wstring::npos ? 0 : slash + 1);
    return path + L"KX3DDecode.exe";
}

std::wstring WorkerProgram() {
    std::lock_guard<std::mutex> lock(g_programLock);
    if (g_programForTests.empty()) return ProgramBeside();
    const int n = MultiByteToWideChar(CP_ACP, 0, g_programForTests.c_str(), -1, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(n > 0 ? n : 1), L'\0');
    MultiByteToWideChar(CP_ACP, 0, g_programForTests.c_str(), -1, &wide[0], n);
    wide.resize(wcslen(wide.c_str()));
    return wide;
}

std::string SystemWords(DWORD error) {
    char text[512] = "";
    DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0, text,
                             sizeof text, nullptr);
    while (n > 0 && (text[n - 1] == '\n' || text[n - 1] == '\r' || text[n - 1] == ' ' || text[n - 1] == '.'))
        text[--n] = 0;
    if (n == 0) std::snprintf(text, sizeof text, "%lu", static_cast<unsigned long>(error));
    return text;
}

// A worker process and its end of the pipe. What it decoded last is known, so a movie's next
// frame (a player's) is one request, not a decode from the key frame.
class Worker {
public:
    ~Worker() { End(); }

    // Starts the worker; false (with g_startError set) where it could not be, `*made` whether its
    // process was made (one that then never connected, or ended, failed as a worker fails).
    bool Start(bool* made) {
        *made = false;
        char name[96];
        std::snprintf(name, sizeof name, "\\\\.\\pipe\\kx3d-decode-%lu-%016llx", static_cast<unsigned long>(GetCurrentProcessId()),
                      static_cast<unsigned long long>(NewUniqueIdentity()));
        pipe_ = CreateNamedPipeA(name, PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE,
                                 PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1, 64 * 1024,
                                 64 * 1024, 0, nullptr);
        event_ = CreateEventA(nullptr, TRUE, FALSE, nullptr);
        if (pipe_ == INVALID_HANDLE_VALUE || !event_) return Refused(GetLastError());
        const std::wstring program = WorkerProgram();
        char id[32];
        std::snprintf(id, sizeof id, " %lu", static_cast<unsigned long>(GetCurrentProcessId()));
        std::wstring line = L"\"" + program + L"\" ";
        for (const char* c : {static_cast<const char*>(kSwitch), " ", static_cast<const char*>(name),
                              static_cast<const char*>(id)})
            for (; *c; ++c) line += static_cast<wchar_t>(*c);  // all ASCII
        STARTUPINFOW start = {};
        start.cb = sizeof start;
        PROCESS_INFORMATION started = {};
        // Nothing of the program's is handed down: the worker opens the pipe by its name, so no
        // file the program holds stays open in it; and it works in its own folder, not in the
        // folder the program is in now (a folder a process works in cannot be removed).
        const std::size_t slash = program.find_last_of(L"\\/");
        const std::wstring folder = slash == std::wstring::npos ? std::wstring() : program.substr(0, slash + 1);
        // A start the system refused is tried once more, but for a program that is not there: the
        // system may refuse one start in some hundreds for no fault of the program's (Wine does,
        // saying "Internal error").
        for (int attempt = 0;; ++attempt) {
            BOOL created = FALSE;
            if (g_refuseStartsForTests > 0) {
                --g_refuseStartsForTests;
                SetLastError(ERROR_INTERNAL_ERROR);
            } else {
                created = CreateProcessW(program.c_str(), &line[0], nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr,
                                         folder.empty() ? nullptr : folder.c_str(), &start, &started);
            }
            if (created) break;
            const DWORD error = GetLastError();
            if (attempt > 0 || error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return Refused(error);
        }
        CloseHandle(started.hThread);
        process_ = started.hProcess;
        processId_ = started.dwProcessId;
        *made = true;
        ++g_started;
        // The worker connects; one that ends or never comes is not started.
        OVERLAPPED o = {};
        o.hEvent = event_;
        ResetEvent(event_);
        if (!ConnectNamedPipe(pipe_, &o)) {
            const DWORD error = GetLastError();
            if (error == ERROR_IO_PENDING) {
                DWORD ignored = 0;
                bool silent = false;
                if (!Wait(&o, StartTime(), &ignored, &silent)) return Refused(ERROR_TIMEOUT);
            } else if (error != ERROR_PIPE_CONNECTED) {
                return Refused(error);
            }
        }
        // Only the worker started here may be at the pipe's other end (one the system cannot name
        // is none of ours).
        ULONG client = 0;
        if (!GetNamedPipeClientProcessId(pipe_, &client) || client != processId_) return Refused(ERROR_ACCESS_DENIED);
        return true;
    }

    // Memory shared with the worker for the rows of `bytes`: kShared, kPipe where none could be
    // had (the rows go through the pipe), kLost where the worker did not answer (it is ended).
    enum class Rows { kShared, kPipe, kLost };
    Rows ShareRows(std::uint64_t bytes) {
        if (view_ && viewBytes_ >= bytes) return Rows::kShared;
        char name[96];
        std::snprintf(name, sizeof name, "Local\\kx3d-rows-%lu-%016llx", static_cast<unsigned long>(GetCurrentProcessId()),
                      static_cast<unsigned long long>(NewUniqueIdentity()));
        SetLastError(0);
        HANDLE section = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE,
                                            static_cast<DWORD>(bytes >> 32), static_cast<DWORD>(bytes), name);
        if (!section) return Rows::kPipe;
        if (GetLastError() == ERROR_ALREADY_EXISTS) {  // (never: the name is new)
            CloseHandle(section);
            return Rows::kPipe;
        }
        void* view = MapViewOfFile(section, FILE_MAP_READ, 0, 0, static_cast<SIZE_T>(bytes));
        if (!view) {
            CloseHandle(section);
            return Rows::kPipe;
        }
        std::uint32_t status = 0;
        const bool answered = Ask(kShare, static_cast<std::uint32_t>(bytes), reinterpret_cast<const std::uint8_t*>(name),
                                  static_cast<std::uint32_t>(std::strlen(name)), &status, nullptr, 0);
        if (!answered || status != kDone) {
            UnmapViewOfFile(view);
            CloseHandle(section);
            return answered ? Rows::kPipe : Rows::kLost;
        }
        Unshare();
        section_ = section;
        view_ = view;
        viewBytes_ = bytes;
        return Rows::kShared;
    }
    const std::uint8_t* SharedRows() const { return static_cast<const std::uint8_t*>(view_); }

    // Ends the worker: its pipe closed (it ends itself then), and it is ended where it does not.
    void End() {
        Unshare();
        if (pipe_ != INVALID_HANDLE_VALUE) CloseHandle(pipe_);
        pipe_ = INVALID_HANDLE_VALUE;
        if (process_) {
            if (WaitForSingleObject(process_, 0) != WAIT_OBJECT_0) TerminateProcess(process_, 1);
            WaitForSingleObject(process_, 2000);
            CloseHandle(process_);
        }
        process_ = nullptr;
        if (event_) CloseHandle(event_);
        event_ = nullptr;
        movie_.reset();
    }
    bool Running() const { return process_ != nullptr; }

    // One request the worker answers later, handed over within the answer time; false where it
    // was not (the worker is ended then).
    bool Tell(std::uint32_t command, std::uint32_t flags, const std::uint8_t* bytes, std::uint32_t count) {
        const ULONGLONG until = GetTickCount64() + AnswerTime();
        const std::uint32_t head[3] = {command, flags, count};
        if (!Move(true, const_cast<std::uint32_t*>(head), sizeof head, until) ||
            (count > 0 && !Move(true, const_cast<std::uint8_t*>(bytes), count, until)))
            return Lost();
        return true;
    }

    // One request and its answer within the answer time; false where the worker did not answer
    // as asked (it is ended then). `*status` and `*answer` are its answer.
    bool Ask(std::uint32_t command, std::uint32_t flags, const std::uint8_t* bytes, std::uint32_t count,
             std::uint32_t* status, std::vector<std::uint8_t>* answer, std::uint32_t mostAnswer) {
        const ULONGLONG until = GetTickCount64() + AnswerTime();
        const std::uint32_t head[3] = {command, flags, count};
        std::uint32_t back[2] = {0, 0};
        if (!Move(true, const_cast<std::uint32_t*>(head), sizeof head, until) ||
            (count > 0 && !Move(true, const_cast<std::uint8_t*>(bytes), count, until)) ||
            !Move(false, back, sizeof back, until) || back[1] > mostAnswer)
            return Lost();
        if (answer) {
            try {
                answer->resize(back[1]);
            } catch (...) {
                // Memory refused to the program: its answer is left unread, so the worker goes.
                End();
                throw;
            }
        } else if (back[1] != 0) {
            return Lost();
        }
        if (back[1] > 0 && !Move(false, answer->data(), back[1], until)) return Lost();
        *status = back[0];
        return true;
    }

    // The checked movie the worker's decompressor is open for, and the frame it decoded last
    // (-1: none since it opened).
    std::shared_ptr<const MovieFrames> movie_;
    std::vector<std::uint8_t> rows_;  // the rows' format it gave
    long decoded_ = -1;
    bool busy_ = false;
    ULONGLONG used_ = 0;

private:
    void Unshare() {
        if (view_) UnmapViewOfFile(view_);
        if (section_) CloseHandle(section_);
        view_ = nullptr;
        section_ = nullptr;
        viewBytes_ = 0;
    }
    bool Refused(DWORD error) {
        {
            std::lock_guard<std::mutex> lock(g_programLock);
            g_startError = SystemWords(error);
        }
        End();
        return false;
    }
    bool Lost() {
        End();
        return false;
    }

    // Waits for an overlapped transfer until `ms` have passed or the worker ended; false (the
    // transfer cancelled) where it did not complete, `*silent` where the time passed.
    bool Wait(OVERLAPPED* o, DWORD ms, DWORD* moved, bool* silent) {
        // (The reader's event that gives the decode up ends the wait too.)
        HANDLE waits[3] = {event_, nullptr, nullptr};
        DWORD count = 1;
        if (process_) waits[count++] = process_;
        if (t_cancel) waits[count++] = t_cancel;
        const DWORD woke = WaitForMultipleObjects(count, waits, FALSE, ms);
        if (woke == WAIT_OBJECT_0 && GetOverlappedResult(pipe_, o, moved, FALSE)) return true;
        *silent = woke == WAIT_TIMEOUT;
        // Given up: the transfer is cancelled and done with before its OVERLAPPED goes.
        CancelIo(pipe_);
        DWORD ignored = 0;
        GetOverlappedResult(pipe_, o, &ignored, TRUE);
        return false;
    }

    bool Move(bool write, void* bytes, std::size_t count, ULONGLONG until) {
        auto* at = static_cast<unsigned char*>(bytes);
        while (count > 0) {
            const ULONGLONG now = GetTickCount64();
            if (pipe_ == INVALID_HANDLE_VALUE) return false;
            if (now >= until) return t_silent = true, false;
            OVERLAPPED o = {};
            o.hEvent = event_;
            ResetEvent(event_);
            const DWORD n = count > 0x100000 ? 0x100000 : static_cast<DWORD>(count);
            const BOOL done = write ? WriteFile(pipe_, at, n, nullptr, &o) : ReadFile(pipe_, at, n, nullptr, &o);
            DWORD moved = 0;
            if (done) {
                if (!GetOverlappedResult(pipe_, &o, &moved, TRUE)) return false;
            } else if (GetLastError() != ERROR_IO_PENDING) {
                return false;
            } else if (!Wait(&o, static_cast<DWORD>(until - now), &moved, &t_silent)) {
                return false;
            }
            if (moved == 0) return false;
            at += moved;
            count -= moved;
        }
        return true;
    }

    HANDLE pipe_ = INVALID_HANDLE_VALUE;
    HANDLE event_ = nullptr;
    HANDLE section_ = nullptr;
    void* view_ = nullptr;
    std::uint64_t viewBytes_ = 0;
    HANDLE process_ = nullptr;
    DWORD processId_ = 0;
};

// The workers, each used by one reader at a time.
std::mutex g_lock;
std::condition_variable g_free;
std::vector<std::unique_ptr<Worker>> g_workers;

// A worker for the movie: one that decoded it last where one is free, else a free one open for
// no movie still read, else a new one while fewer than the most run, else a free one open for another movie,
// else the first to come free. Workers unused for a while are ended on the way.
Worker* TakeWorker(const std::shared_ptr<const MovieFrames>& movie) {
    std::unique_lock<std::mutex> lock(g_lock);
    for (;;) {
        const ULONGLONG now = GetTickCount64();
        for (auto it = g_workers.begin(); it != g_workers.end();) {
            if (!(*it)->busy_ && (!(*it)->Running() || now - (*it)->used_ > kIdleTime))
                it = g_workers.erase(it);
            else
                ++it;
        }
        // (A worker open for another movie still read is taken only where no other can be had:
        // taken back and forth by two movies read at once, two players, it would open each afresh
        // and decode from its key frame at every frame. Of those, the one unused longest. A movie
        // no one holds but the worker, a version of a file since checked again, is read no more.)
        Worker* free = nullptr;
        Worker* other = nullptr;
        for (const auto& w : g_workers) {
            if (w->busy_) continue;
            if (w->movie_ == movie) {
                free = w.get();
                break;
            }
            if (!w->movie_ || w->movie_.use_count() == 1) {
                if (!free) free = w.get();
            } else if (!other || w->used_ < other->used_) {
                other = w.get();
            }
        }
        if (!free && g_workers.size() < kMostWorkers) {
            g_workers.push_back(std::make_unique<Worker>());
            free = g_workers.back().get();
        }
        if (!free) free = other;
        if (free) {
            free->busy_ = true;
            return free;
        }
        // (A reader that gives its read up does not wait for another's worker.)
        if (CancelledHere()) return nullptr;
        g_free.wait_for(lock, std::chrono::milliseconds(50));
    }
}

// Gives the worker back on every way out; one that was lost goes.
struct WorkerTaken {
    Worker* worker;
    ~WorkerTaken() {
        std::lock_guard<std::mutex> lock(g_lock);
        worker->busy_ = false;
        worker->used_ = GetTickCount64();
        if (!worker->Running()) {
            for (auto it = g_workers.begin(); it != g_workers.end(); ++it)
                if (it->get() == worker) {
                    g_workers.erase(it);
                    break;
                }
        }
        g_free.notify_one();
    }
};

// A worker's status as a fault; an answer it was never to give ends it.
DecodeFault FaultOf(std::uint32_t status) {
    switch (status) {
        case kNoKind: return DecodeFault::kKind;
        case kRefused: return DecodeFault::kFailed;
        case kNoMemory: return DecodeFault::kMemory;
        default: return DecodeFault::kWorker;  // an answer it was never to give
    }
}

// A worker that did not decode as asked: one that answered what it was never to answer is
// ended, one refused memory starts the movie afresh (its decompressor was closed), one whose
// decompressor refused a frame decodes from a key frame again.
DecodeFault Failed(Worker& w, std::uint32_t status) {
    const DecodeFault fault = FaultOf(status);
    if (fault == DecodeFault::kWorker)
        w.End();
    else if (fault == DecodeFault::kMemory || fault == DecodeFault::kKind)
        w.movie_.reset();
    w.decoded_ = -1;
    return fault;
}

// The rows' format the worker gave, held to what the movie's frames are.
bool RowsFit(const MovieFrames& movie, const std::vector<std::uint8_t>& rows) {
    if (rows.size() < sizeof(BITMAPINFOHEADER) || movie.format.size() < sizeof(BITMAPINFOHEADER)) return false;
    BITMAPINFOHEADER in, out;
    std::memcpy(&in, movie.format.data(), sizeof in);
    std::memcpy(&out, rows.data(), sizeof out);
    MovieFrames plain;
    plain.format = rows;
    return out.biWidth == in.biWidth && (out.biHeight == in.biHeight || out.biHeight == -in.biHeight) &&
           PlainMovieRows(plain);
}

std::uint64_t RowBytes(const std::vector<std::uint8_t>& rows) {
    BITMAPINFOHEADER out;
    std::memcpy(&out, rows.data(), sizeof out);
    const CheckedSize stride = CheckedSize((static_cast<std::uint64_t>(out.biWidth) * out.biBitCount + 31) / 32 * 4);
    const CheckedSize size = stride * static_cast<std::uint64_t>(out.biHeight < 0 ? -out.biHeight : out.biHeight);
    return size.Good() ? size.Value() : 0;
}

}  // namespace

namespace {

DecodeFault DecodeInWorker(const std::shared_ptr<const MovieFrames>& movie, ImageSource& source, long shown,
                           std::vector<std::uint8_t>* format, std::vector<std::uint8_t>* bits) {
    Worker* worker = TakeWorker(movie);
    if (!worker) return DecodeFault::kCancelled;
    WorkerTaken taken{worker};
    Worker& w = *taken.worker;
    std::uint32_t status = kDone;
    bool made = false;
    if (!w.Running() && !w.Start(&made)) return made ? DecodeFault::kWorker : DecodeFault::kStart;
    if (w.movie_ != movie) {
        w.movie_.reset();
        w.decoded_ = -1;
        std::vector<std::uint8_t> rows;
        if (!w.Ask(kOpen, 0, movie->format.data(), static_cast<std::uint32_t>(movie->format.size()), &status, &rows,
                   kMostFormatBytes + 4096))
            return DecodeFault::kWorker;
        if (status != kDone) return Failed(w, status);
        if (!RowsFit(*movie, rows) || RowBytes(rows) == 0 || RowBytes(rows) > kMostBytes) {
            w.End();
            return DecodeFault::kWorker;
        }
        w.rows_ = std::move(rows);
        w.movie_ = movie;
    }
    // From the key frame before, or on from the frame decoded last where it lies between.
    const long key = KeyFrameBefore(*movie, shown);
    long from = key;
    if (w.decoded_ >= key && w.decoded_ <= shown) from = w.decoded_ + 1;
    w.decoded_ = -1;  // until the frames below are decoded
    // The frames go one after the other and only the last is answered (each answer is a round
    // trip through the system, a backdrop's frame a dozen of them): the worker answers then the
    // first that failed. A frame that could not be read from the file (or memory refused on the
    // way) ends the run with a request that decodes nothing, so the worker's answers stay in
    // step, and its decompressor is opened afresh for the next frame.
    std::vector<std::uint8_t> bytes;
    long last = -1;
    for (long at = shown; at >= from && last < 0; --at)
        if (movie->frames[static_cast<std::size_t>(at)].bytes != 0) last = at;
    bool told = false;  // a frame the worker is to answer later was handed over
    auto stop = [&]() {
        w.movie_.reset();
        return !told || (w.Ask(kDecode, kSkip, nullptr, 0, &status, nullptr, 0) && status == kRefused);
    };
    for (long at = from; at <= last; ++at) {
        const MovieFrame& frame = movie->frames[static_cast<std::size_t>(at)];
        if (frame.bytes == 0) continue;
        bool read = false;
        try {
            read = ReadMovieFrameBytes(source, *movie, at, &bytes) && bytes.size() <= kMostBytes;
        } catch (...) {
            if (!stop()) w.End();
            throw;
        }
        if (!read) return stop() ? DecodeFault::kSource : (w.End(), DecodeFault::kWorker);
        const std::uint32_t flags = (frame.key ? 0 : kNotKey) | (at < last ? kAnswerLater : 0);
        if (at < last) {
            if (!w.Tell(kDecode, flags, bytes.data(), static_cast<std::uint32_t>(bytes.size())))
                return DecodeFault::kWorker;
            told = true;
        } else {
            if (!w.Ask(kDecode, flags, bytes.data(), static_cast<std::uint32_t>(bytes.size()), &status, nullptr, 0))
                return DecodeFault::kWorker;
            if (status != kDone) return Failed(w, status);
        }
    }
    // The rows, through memory shared with the worker where it can be had.
    const std::uint64_t size = RowBytes(w.rows_);
    const Worker::Rows rows = w.ShareRows(size);
    if (rows == Worker::Rows::kLost) return DecodeFault::kWorker;
    if (rows == Worker::Rows::kShared) {
        if (!w.Ask(kBits, kIntoShared, nullptr, 0, &status, nullptr, 0)) return DecodeFault::kWorker;
        if (status != kDone) return Failed(w, status);
        bits->assign(w.SharedRows(), w.SharedRows() + size);
    } else {
        if (!w.Ask(kBits, 0, nullptr, 0, &status, bits, static_cast<std::uint32_t>(size))) return DecodeFault::kWorker;
        if (status != kDone) return Failed(w, status);
        if (bits->size() != size) {
            w.End();
            return DecodeFault::kWorker;
        }
    }
    w.decoded_ = shown;
    *format = w.rows_;
    return DecodeFault::kNone;
}

}  // namespace

DecodeFault DecodeMovieFrame(const std::shared_ptr<const MovieFrames>& movie, ImageSource& source, long shown,
                             std::vector<std::uint8_t>* format, std::vector<std::uint8_t>* bits) {
    if (!movie || shown < 0 || static_cast<std::size_t>(shown) >= movie->frames.size() ||
        movie->format.size() < sizeof(BITMAPINFOHEADER) || movie->format.size() > kMostFormatBytes)
        return DecodeFault::kKind;
    t_silent = false;
    DecodeFault fault = DecodeInWorker(movie, source, shown, format, bits);
    // A worker that gave no answer within its time may only have been kept from running (a machine
    // busy with other work): the frame is asked once more of a fresh worker, and only a second
    // silence is held against the movie. (A crash, an end or an answer amiss is the movie's at once.)
    if (fault == DecodeFault::kWorker && t_silent && !CancelledHere()) {
        t_silent = false;
        fault = DecodeInWorker(movie, source, shown, format, bits);
    }
    // A worker given up because its reader gave the read up (the wait ended by the reader's
    // event) failed for no fault of its movie's.
    if ((fault == DecodeFault::kWorker || fault == DecodeFault::kStart) && CancelledHere())
        return DecodeFault::kCancelled;
    return fault;
}

void SetMovieDecodeCancel(void* event) { t_cancel = static_cast<HANDLE>(event); }

std::string MovieDecoderProgram() {
    const std::wstring wide = WorkerProgram();
    const int n = WideCharToMultiByte(CP_ACP, 0, wide.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string text(static_cast<std::size_t>(n > 0 ? n : 1), '\0');
    WideCharToMultiByte(CP_ACP, 0, wide.c_str(), -1, &text[0], n, nullptr, nullptr);
    text.resize(std::strlen(text.c_str()));
    return text;
}

std::string MovieDecoderStartError() {
    std::lock_guard<std::mutex> lock(g_programLock);
    return g_startError;
}

void EndMovieDecoders() {
    std::unique_lock<std::mutex> lock(g_lock);
    // Workers in use end when given back (WorkerTaken); the others now.
    for (auto it = g_workers.begin(); it != g_workers.end();) {
        if ((*it)->busy_) {
            ++it;
        } else {
            it = g_workers.erase(it);
        }
    }
}

int MovieDecodersRunning() {
    std::lock_guard<std::mutex> lock(g_lock);
    int n = 0;
    for (const auto& w : g_workers) n += w->Running() ? 1 : 0;
    return n;
}

std::uint64_t MovieDecodersStarted() { return g_started.load(); }

void SetMovieDecoderTimeForTests(unsigned answerMilliseconds, unsigned startMilliseconds) {
    g_answerTimeForTests = answerMilliseconds;
    g_startTimeForTests = startMilliseconds;
}

void RefuseMovieDecoderStartsForTests(int starts) { g_refuseStartsForTests = starts; }

void SetMovieDecoderProgramForTests(const std::string& path) {
    std::lock_guard<std::mutex> lock(g_programLock);
    g_programForTests = path;
}
