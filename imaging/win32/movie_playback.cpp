/*
 * Plays a movie's several files as one run of frames and reads those frames on a thread of their
 * own. A request passes to the reader's thread under its lock; the thread opens or steps its own
 * movie, and a copy of that movie with the frame it read goes back through Take. The owner puts
 * the copy into the movie it draws, while Start and Due choose the next position from the clock
 * alone. The lock guards the request, the flags and the answer, but not the reader's movie, which
 * just its thread touches. The cancel event is what cuts a long read short.
 */
#include "imaging/win32/movie_playback.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <system_error>

#include "foundation/util/memory_pool.h"
#include "imaging/win32/movie_decoder.h"
#include "imaging/win32/movie_files.h"
#include "imaging/win32/movie_player.h"

namespace {

std::atomic<bool> clockStopped{false};
std::atomic<std::uint64_t> clockForTests{0};
std::atomic<MovieReadAround> readsAroundForTests{nullptr};

}  // namespace

std::uint64_t PlaybackNow() {
    return clockStopped ? clockForTests.load() : GetTickCount64();
}

void SetMovieReadsAroundForTests(MovieReadAround around) { readsAroundForTests = around; }

void SetPlaybackClockForTests(bool stopped, std::uint64_t milliseconds) {
    // The time is stored before the flag, so a thread that sees the clock stopped also sees the
    // time set with it.
    clockForTests = milliseconds;
    clockStopped = stopped;
}

// The files left out are gathered in a local list and reach `leftOut` only on success, so a failed
// open adds nothing to it.
FrameRefusal MoviePlayback::Open(const std::string& fileName, std::vector<MovieFileRefused>* leftOut) {
    Close();
    // A movie this program wrote in several files plays them all as one; without the memory to
    // list them, the first plays alone.
    std::vector<std::string> files, changed;
    try {
        files = MovieFilesOf(fileName, &changed);
    } catch (...) {
        // Only a refusal of memory is absorbed here; any other exception goes on to the caller.
        // Both lists are emptied because either may be partly filled.
        if (RefusalBeingHandled() == MemoryRefusal::kNone) throw;
        files.clear();
        changed.clear();
    }
    if (files.empty()) files.push_back(fileName);
    // A next file another program cut short is no longer the movie as written: said as damaged,
    // not left out in silence.
    std::vector<MovieFileRefused> said;
    for (const std::string& file : changed) said.emplace_back(file, FrameRefusal::kDamaged);
    for (std::size_t i = 0; i < files.size(); ++i) {
        AviInfo info;
        const std::string read = MoviePictureName(files[i]);
        FrameRefusal why = ReadMovieFrame(0, read, &info, nullptr);
        if (why == FrameRefusal::kNone && (info.frameCount <= 0 || info.width <= 0 || info.height <= 0))
            why = FrameRefusal::kUnreadable;
        if (why != FrameRefusal::kNone) {
            // A cancelled read ends the open at any file, since going on would pass off a file
            // that was never judged as one that is damaged.
            if (i == 0 || why == FrameRefusal::kCancelled) {
                Close();
                return why;
            }
            said.emplace_back(files[i], why);
            continue;
        }
        // A first file that fails has returned above, so the first part is always the movie's
        // first file. Its size and rate hold for the whole movie; those of later files are not
        // looked at.
        if (parts_.empty()) {
            width_ = info.width;
            height_ = info.height;
            // (The check refuses a stream whose rate or scale is 0.)
            rate_ = info.rate ? info.rate : 1;
            scale_ = info.scale ? info.scale : 1;
        }
        sound_ = sound_ || info.soundStreams > 0;
        parts_.push_back(Part{files[i], read, info.frameCount});
        frames_ += info.frameCount;
    }
    firstFile_ = fileName;
    // The first frame is read now: a movie whose frames are of a kind no one here reads (its
    // check passes it) is told before anything of it is shown.
    std::vector<MovieFileRefused> first;
    const FrameRefusal shown = Show(0, &first);
    // Show drops a file that fails and may still succeed with the next one, so a kNone alone is
    // not enough: an entry in `first` means that the opening file was lost, and its reason is the
    // one returned.
    if (shown != FrameRefusal::kNone || !first.empty()) {
        Close();
        return first.empty() ? shown : first.front().second;
    }
    if (leftOut) leftOut->insert(leftOut->end(), said.begin(), said.end());
    return FrameRefusal::kNone;
}

void MoviePlayback::Close() {
    firstFile_.clear();
    parts_.clear();
    frames_ = 0;
    position_ = -1;
    width_ = height_ = 0;
    // Both stay at least 1, as Due and LookMilliseconds divide by them.
    rate_ = scale_ = 1;
    sound_ = false;
    bits_.clear();
    bits_.shrink_to_fit();
    bitsWidth_ = bitsHeight_ = 0;
    playing_ = false;
}

// Takes each part's frames off the position until it falls inside one: with parts of 100 and 50
// frames, position 120 gives part 1, frame 20. A position past the end gives the last frame of the
// last part. With no parts the index 0 names nothing, so callers check for that first.
std::size_t MoviePlayback::PartAt(long position, long* frame) const {
    for (std::size_t i = 0; i < parts_.size(); ++i) {
        if (position < parts_[i].frames) {
            *frame = position;
            return i;
        }
        position -= parts_[i].frames;
    }
    *frame = parts_.empty() ? 0 : parts_.back().frames - 1;
    return parts_.empty() ? 0 : parts_.size() - 1;
}

const std::string& MoviePlayback::FileAt(long position) const {
    // Static, so that the reference returned outlives the call.
    static const std::string none;
    if (parts_.empty()) return none;
    long frame = 0;
    return parts_[PartAt(std::max(0L, position), &frame)].file;
}

FrameRefusal MoviePlayback::Show(long position, std::vector<MovieFileRefused>* leftOut) {
    // Each pass either returns or removes one part, so the loop ends at the latest when no part is
    // left.
    while (!parts_.empty() && frames_ > 0) {
        position = std::min(std::max(position, 0L), frames_ - 1);
        long frame = 0;
        const std::size_t at = PartAt(position, &frame);
        AviInfo info;
        std::vector<std::uint8_t> rgb;
        // The picture reader counts frames from 1, positions count from 0.
        FrameRefusal why = ReadMovieFrame(static_cast<int>(std::min<long>(frame + 1, INT_MAX)),
                                          parts_[at].read, &info, &rgb);
        // Returned before anything is changed, which is what leaves the movie as it was.
        if (why == FrameRefusal::kCancelled) return why;
        const std::size_t pixels = static_cast<std::size_t>(std::max(info.width, 0)) *
                                   static_cast<std::size_t>(std::max(info.height, 0));
        if (why == FrameRefusal::kNone && (pixels == 0 || rgb.size() != pixels * 3))
            why = FrameRefusal::kUnreadable;
        if (why == FrameRefusal::kNone) {
            // A file written again since it was opened is taken as it now is.
            if (info.frameCount > 0 && info.frameCount != parts_[at].frames) {
                frames_ += info.frameCount - parts_[at].frames;
                parts_[at].frames = info.frameCount;
                position = std::min(position, frames_ - 1);
            }
            // Each pixel's three bytes are packed with the first one highest: 0x11, 0x22, 0x33
            // become 0x00112233, the layout Draw's 32-bit BI_RGB rows have. The sizes and
            // position_ are set only after this succeeds, so they keep describing the picture held
            // in bits_.
            const int refused = CodeWhenRefused(1, [&] {
                bits_.resize(pixels);
                for (std::size_t p = 0; p < pixels; ++p)
                    bits_[p] = static_cast<std::uint32_t>(rgb[3 * p]) << 16 |
                               static_cast<std::uint32_t>(rgb[3 * p + 1]) << 8 | rgb[3 * p + 2];
                return 0;
            });
            if (refused) return FrameRefusal::kTooLarge;
            bitsWidth_ = info.width;
            bitsHeight_ = info.height;
            position_ = position;
            return FrameRefusal::kNone;
        }
        // The file no longer reads as it did (changed or taken away since): it leaves the movie,
        // and the next file's first frame takes its place.
        if (leftOut) leftOut->emplace_back(parts_[at].file, why);
        // Steps back to the start of the failed part, which becomes the next part's first frame
        // once it is erased. With parts of 100, 50 and 30 frames, position 120 becomes 100, where
        // the 30 now begin. If the last part went, the position is past the end and wraps to 0.
        position -= frame;
        frames_ -= parts_[at].frames;
        parts_.erase(parts_.begin() + static_cast<std::ptrdiff_t>(at));
        if (position >= frames_) position = 0;
        if (position_ >= frames_) position_ = frames_ - 1;
    }
    position_ = -1;
    // No part is left: the answer is the reason of the last entry in `leftOut`, or kUnreadable
    // where there is no list or it is empty.
    return leftOut && !leftOut->empty() ? leftOut->back().second : FrameRefusal::kUnreadable;
}

void MoviePlayback::Draw(HDC dc, int x, int y, int width, int height) const {
    if (bits_.empty() || width <= 0 || height <= 0) return;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = bitsWidth_;
    info.bmiHeader.biHeight = -bitsHeight_;  // rows from the top
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    // COLORONCOLOR drops surplus rows and columns when shrinking instead of combining them, which
    // would spoil colours. The caller's mode is put back afterwards; 0 means the call failed and
    // there is nothing to restore.
    const int mode = SetStretchBltMode(dc, COLORONCOLOR);
    StretchDIBits(dc, x, y, width, height, 0, 0, bitsWidth_, bitsHeight_, bits_.data(), &info, DIB_RGB_COLORS,
                  SRCCOPY);
    if (mode) SetStretchBltMode(dc, mode);
}

RECT MoviePlayback::Fitted(const RECT& area, bool grow) const {
    const int areaWidth = std::max(0, static_cast<int>(area.right - area.left));
    const int areaHeight = std::max(0, static_cast<int>(area.bottom - area.top));
    int width = width_, height = height_;
    // Growing needs both sides smaller than the area. The smaller ratio is used so that both sides
    // fit: 640 by 480 in a 200 by 200 area scales by 0.3125 to 200 by 150, placed 25 below the
    // top. Each scaled side is at least 1, even in an empty area.
    if (width > areaWidth || height > areaHeight || (grow && width < areaWidth && height < areaHeight)) {
        const double scale = std::min(static_cast<double>(areaWidth) / std::max(width, 1),
                                      static_cast<double>(areaHeight) / std::max(height, 1));
        width = std::max(1, static_cast<int>(width * scale));
        height = std::max(1, static_cast<int>(height * scale));
    }
    const int left = area.left + (areaWidth - width) / 2, top = area.top + (areaHeight - height) / 2;
    return RECT{left, top, left + width, top + height};
}

void MoviePlayback::Start(std::uint64_t now, long from) {
    if (parts_.empty()) return;
    playing_ = true;
    startedAt_ = now;
    // A negative `from` means the position shown, and -1, before the first read, becomes 0.
    startedFrom_ = std::min(std::max(from >= 0 ? from : position_, 0L), std::max(frames_ - 1, 0L));
}

void MoviePlayback::TakeShown(const MoviePlayback& read) {
    // The assignment below overwrites every field, including the playing state, so that is saved
    // first. Keeping the start time means that the time a read took does not shift the schedule.
    const bool playing = playing_;
    const std::uint64_t startedAt = startedAt_;
    const long startedFrom = startedFrom_;
    *this = read;
    playing_ = playing && IsOpen();
    startedAt_ = startedAt;
    startedFrom_ = std::min(startedFrom, std::max(frames_ - 1, 0L));
}

// --- The reader ----------------------------------------------------------------------------

MovieReader::MovieReader(std::function<void()> done) : done_(std::move(done)) {
    // A manual-reset event: once set it stays set until Quiet resets it, so a read that looks at
    // it late still finds it.
    cancel_ = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    if (!cancel_) return;
    try {
        thread_ = std::thread([this] { Run(); });
    } catch (const std::system_error&) {
        // No thread: nothing is read (Started() says so).
    }
}

MovieReader::~MovieReader() {
    {
        // Set under the lock, so the thread cannot miss it between testing its condition and going
        // to sleep. The event handle is closed only after the join, as the thread uses it until it
        // ends. `done` may still be called until then, so it must not wait on the thread that runs
        // this destructor.
        const std::lock_guard<std::mutex> lock(lock_);
        ending_ = true;
    }
    if (cancel_) SetEvent(cancel_);
    changed_.notify_all();
    if (thread_.joinable()) thread_.join();
    if (cancel_) CloseHandle(cancel_);
}

void MovieReader::Open(const std::string& fileName, long position) {
    const std::lock_guard<std::mutex> lock(lock_);
    // The name is copied first: if memory for it is refused, the exception leaves before anything
    // is asked for.
    file_ = fileName;
    position_ = position;
    open_ = asked_ = true;
    changed_.notify_all();
}

void MovieReader::Show(long position) {
    const std::lock_guard<std::mutex> lock(lock_);
    // (An open not yet begun stays one, at this position.)
    if (!asked_) open_ = false;
    position_ = position;
    asked_ = true;
    changed_.notify_all();
}

// Clearing asked_ keeps the thread from beginning another read, and quiet_ makes Run drop the one
// under way. The wait lets go of the lock, which Run needs to clear reading_. The event is reset
// only after that; left set, it would give up the next read too.
void MovieReader::Quiet() {
    std::unique_lock<std::mutex> lock(lock_);
    asked_ = false;
    answered_ = false;
    quiet_ = true;
    if (cancel_) SetEvent(cancel_);
    changed_.wait(lock, [this] { return !reading_; });
    if (cancel_) ResetEvent(cancel_);
    quiet_ = false;
    answer_ = Read();
}

bool MovieReader::Take(Read* read) {
    const std::lock_guard<std::mutex> lock(lock_);
    if (!answered_) return false;
    *read = std::move(answer_);
    answer_ = Read();
    answered_ = false;
    return true;
}

bool MovieReader::Busy() const {
    const std::lock_guard<std::mutex> lock(lock_);
    return asked_ || reading_ || answered_;
}

// An answer may still be waiting for Take afterwards. The reader must have started, or nothing
// would ever clear asked_.
void MovieReader::WaitUntilRead() const {
    std::unique_lock<std::mutex> lock(lock_);
    changed_.wait(lock, [this] { return !asked_ && !reading_; });
}

void MovieReader::Run() {
    SetMovieDecodeCancel(cancel_);
    // (The renderer's memory is the program's thread's to release.)
    KeepRenderMemoryOnThisThread();
    for (;;) {
        bool open = false;
        std::string file;
        long position = 0;
        {
            std::unique_lock<std::mutex> lock(lock_);
            changed_.wait(lock, [this] { return ending_ || asked_; });
            if (ending_) break;
            open = open_;
            position = position_;
            try {
                file = file_;
            } catch (...) {
                // (Memory refused for the name: the open is answered as refused below.)
            }
            // Request and read change over under one lock, so Busy never sees a gap between them.
            asked_ = open_ = false;
            reading_ = true;
        }
        Read read;
        auto work = [&] {
            try {
                if (open) {
                    read.opened = true;
                    read.why = file.empty() ? FrameRefusal::kTooLarge : movie_.Open(file, &read.leftOut);
                    // Open has already read frame 0, so only a later position needs another read.
                    // One past the end stays at the first frame: position 250 of 200 frames shows
                    // frame 0.
                    if (read.why == FrameRefusal::kNone && position > 0 && position < movie_.Frames())
                        read.why = movie_.Show(position, &read.leftOut);
                } else {
                    read.why = movie_.Show(position, &read.leftOut);
                }
                // A copy is handed over, because later shows go on from movie_.
                if (read.why != FrameRefusal::kCancelled) read.movie = movie_;
            } catch (...) {
                // An exception leaving the thread's function would end the program, so it is
                // carried to the owner instead.
                read.thrown = std::current_exception();
            }
        };
        // `around` takes a plain function pointer, so the lambda that captures nothing gets `work`
        // back from the data pointer.
        if (const MovieReadAround around = readsAroundForTests.load())
            around([](void* w) { (*static_cast<decltype(work)*>(w))(); }, &work);
        else
            work();
        bool told = false;
        {
            const std::lock_guard<std::mutex> lock(lock_);
            reading_ = false;
            // A read given up (its owner quieted it, or it ends) hands nothing back. One read
            // while the one before was not taken yet takes its place, and keeps what that one
            // said: that it answered an open, and each file it left out.
            if (read.why != FrameRefusal::kCancelled && !quiet_ && !ending_) {
                if (answered_) {
                    read.opened = read.opened || answer_.opened;
                    try {
                        read.leftOut.insert(read.leftOut.begin(), answer_.leftOut.begin(), answer_.leftOut.end());
                    } catch (...) {
                        if (!read.thrown) read.thrown = std::current_exception();
                    }
                }
                answer_ = std::move(read);
                answered_ = told = true;
            }
            // Told even when the read was dropped, since Quiet and WaitUntilRead wait for reading_
            // to clear.
            changed_.notify_all();
        }
        // Called with the lock released, so `done` may itself call Take or Show.
        if (told && done_) done_();
    }
    SetMovieDecodeCancel(nullptr);
}

// Works from the time since Start alone, so a late look skips frames instead of falling behind. At
// rate 25 and scale 1, 2000 ms is 50 frames; started from 80 in a movie of 100, that is 130, which
// wraps to 30. A `now` before the start counts as no time passed.
long MoviePlayback::Due(std::uint64_t now) const {
    if (!playing_ || frames_ <= 0) return position_;
    const std::uint64_t elapsed = now > startedAt_ ? now - startedAt_ : 0;
    // (Both products are exact in a double for any rate a movie gives and days of playing.)
    const double advanced = std::floor(static_cast<double>(elapsed) * rate_ / (1000.0 * scale_));
    const double at = std::fmod(static_cast<double>(startedFrom_) + advanced, static_cast<double>(frames_));
    return static_cast<long>(at);
}

unsigned MoviePlayback::LookMilliseconds() const {
    // Rate 25 with scale 1 gives 40 ms; one frame a second would give 1000 and is held to 100.
    const double frame = 1000.0 * scale_ / rate_;
    return static_cast<unsigned>(std::min(100.0, std::max(10.0, frame)));
}
