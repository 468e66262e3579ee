/*
 * Runs one motion capture from the Skeletal window's commands down to the driver's source. The
 * commands call CaptureMotion or CaptureSingleFrame, which give the session a handle network
 * through CaptureHandles, run the source, then pose the figure while that network still stands.
 * One program-wide flag is shared by all sessions: a capture asked for while it is set returns 1
 * at once, and clearing it is how a running capture is told to end. The settings readers let
 * unusable text fall back to the defaults of CaptureSettings.
 */
#include "skeletal/capture.h"

#include <chrono>
#include <cmath>
#include <cstdlib>

#include "character/figure.h"
#include "foundation/util/messages.h"
#include "foundation/util/text_string.h"
#include "foundation/util/user_seam.h"
#include "skeletal/action.h"
#include "skeletal/capture_pose.h"
#include "skeletal/capture_sources.h"
#include "skeletal/forward_kinematics.h"
#include "skeletal/handles.h"

namespace {

constexpr int kCaptureFailed = 205;
constexpr int kSingleFrameNotSupported = 583;
constexpr int kUnknownCaptureDevice = 611;
constexpr int kReducingChannels = 696;
constexpr int kCapturingMotion = 697;

bool g_capturing = false;

// Leaves *out alone on failure, so callers keep their default. Text after the digits is ignored
// ("12ab" reads as 12), and a number too big for long is clamped by strtol to a limit that lies
// outside the callers' ranges, so it is refused too.
bool ReadWhole(const std::string& text, long low, long high, long* out) {
    char* end = nullptr;
    const long v = std::strtol(text.c_str(), &end, 10);
    if (end == text.c_str() || v < low || v > high) return false;
    *out = v;
    return true;
}

// Counts from its own first call, which gives about 0, so only differences between two readings
// mean anything.
double ProcessMilliseconds() {
    using Clock = std::chrono::steady_clock;
    static const Clock::time_point start = Clock::now();
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Runs the driver's source; 0 for a driver this program has not.
int RunSource(CaptureSession* session) {
    const char* driver = session->settings.driver.c_str();
    if (EqualNoCase(driver, "FastTrak")) return CaptureFastTrak(session);
    if (EqualNoCase(driver, "PolhemusFile")) return CapturePolhemusFile(session);
    if (EqualNoCase(driver, "ActiFile")) return CaptureActiFile(session);
    if (EqualNoCase(driver, "UltraTrak")) return CaptureUltraTrak(session);
    ShowMessage(ResString(kUnknownCaptureDevice) + driver, 0);
    return 0;
}

// After a capture or a frame capture: without the model drawn while capturing, the
// figure is posed and drawn once now.
void ShowCapturedFigure(CaptureSession* session) {
    if (session->settings.displayModel) return;
    session->figure->figureFlags |= kFigureRepose;
    // The handles are null when CaptureSingleFrame comes here after its network could not be
    // built; the window is still redrawn then.
    if (session->handles) ComputeSkeletonPose(session->handles, session->figure, session->frame, POSE_PLAIN);
    if (session->host) session->host->Redraw();
}

// The capture's handle network: the window's, or one of its own for the run.
class CaptureHandles {
public:
    // The window's network is posed at the session's frame before use. When building an own one
    // fails, session->handles stays null and Ready() is false.
    explicit CaptureHandles(CaptureSession* session) : session_(session), window_(session->handles) {
        if (window_) {
            ComputeSkeletonPose(window_, session->figure, session->frame, POSE_PLAIN);
            ready_ = true;
        } else if (InitSkeletalEditState(&own_, session->figure, session->frame)) {
            session->handles = &own_;
            ready_ = true;
        }
    }
    // The order matters: the goals are cleared while session->handles still names the network they
    // belong to, and an own network is freed only if it was installed. Putting window_ back, null
    // in that case, leaves the session no pointer into this object.
    ~CaptureHandles() {
        ClearCaptureGoals(session_);
        if (session_->handles == &own_) FreeSkeletalEditState(&own_);
        session_->handles = window_;
    }
    // A copy would break the addresses held elsewhere: session->handles may point at own_, and
    // gone_ calls back with this.
    CaptureHandles(const CaptureHandles&) = delete;
    CaptureHandles& operator=(const CaptureHandles&) = delete;
    bool Ready() const { return ready_; }

private:
    // A segment of the figure destroyed while the capture runs (another window's command, which
    // the capture's messages reach, cut and let go of it, or read the figure again) ends the
    // capture before its next sample: nothing keys or poses it, and the capture's own network
    // names it no more (the windows' networks let go of it themselves).
    static void Gone(void* context, const Segment* gone) {
        auto* self = static_cast<CaptureHandles*>(context);
        bool named = false;
        for (IKState* network : {self->window_, &self->own_}) {
            if (!network) continue;
            for (HandleLink* l = network->links; l; l = l->next) {
                if (l->segment == gone) named = true;
                // Only the pointer is cleared and the link stays in the list, so the walk goes on
                // and later passes must expect links without a segment.
                if (network == &self->own_ && l->segment == gone) l->segment = nullptr;
                if (network == &self->own_ && l->parent == gone) l->parent = nullptr;
            }
            if (network == &self->own_)
                for (Handle* h = network->handles; h; h = h->next)
                    if (h->chainTop == gone) h->chainTop = nullptr;
        }
        // A destroyed segment that no link names, such as one of another figure, leaves the
        // capture running.
        if (named) EndCaptureFlag();
    }

    CaptureSession* session_;
    IKState* window_;
    IKState own_;
    bool ready_ = false;
    SegmentGoneCall gone_{Gone, this};
};

void MarkActionChanged(CaptureSession* session) {
    session->action->flags |= ACTION_CHANGED;
    session->action->length = GetActionLength(session->figure);
}

}  // namespace

CaptureSettings ReadCaptureSettings(const SkeletalSettingReader& read) {
    CaptureSettings s;
    // The match is exact: any other text, "on" included, turns the setting off.
    s.realTime = read("RealTime", "ON") == "ON";
    s.displayModel = read("DisplayModel", "ON") == "ON";
    long v = 0;
    // The range is that of int16_t, so the cast loses nothing. A negative step is accepted here,
    // and CaptureIntervalFrames turns it into 0.
    if (ReadWhole(read("CaptureRate", "1"), -32768, 32767, &v)) s.captureRate = static_cast<std::int16_t>(v);
    s.driver = read("CaptureDriver", "PolhemusFile");
    const std::string reduce = read("CaptureReduce", "5.0");
    char* end = nullptr;
    const double tolerance = std::strtod(reduce.c_str(), &end);
    // The upper bound keeps the conversion to float in range; "abc", "-1" or "inf" leaves the
    // default of 5.0.
    if (end != reduce.c_str() && std::isfinite(tolerance) && tolerance >= 0 && tolerance < 1e30)
        s.reduce = static_cast<float>(tolerance);
    if (ReadWhole(read("UltraTrakPort", "5100"), 1, 65535, &v)) s.ultraTrakPort = static_cast<int>(v);
    s.ultraTrakAddress = read("UltraTrakAddress", "127.0.0.1");
    if (ReadWhole(read("UltraTrakServerPort", "0"), 0, 65535, &v))
        s.ultraTrakServerPort = static_cast<int>(v);
    return s;
}

float CaptureIntervalFrames(const CaptureSettings& settings) {
    return settings.captureRate > 0 ? static_cast<float>(settings.captureRate) : 0.0f;
}

float GetFrameRateF(const CaptureSettings& settings) {
    // A NaN or infinite rate fails the first test; 0.5 and 2000 fall outside the bounds and also
    // give 30.
    const float rate = settings.frameRate;
    return std::isfinite(rate) && rate >= 1.0f && rate <= 1000.0f ? rate : 30.0f;
}

bool IsCapturing() {
    return g_capturing;
}
void BeginCaptureFlag() {
    g_capturing = true;
}
void EndCaptureFlag() {
    g_capturing = false;
}

void SetCaptureFrame(CaptureSession* session, float frame) {
    session->frame = frame;
    if (session->host) session->host->SetCurrentFrame(frame);
}

double CaptureClockMilliseconds(const CaptureSession* session) {
    return session->clockMilliseconds ? session->clockMilliseconds() : ProcessMilliseconds();
}

int CaptureMotion(CaptureSession* session) {
    if (IsCapturing()) return 1;
    if (!session->figure || !session->action) return 0;
    const float current = session->host ? session->host->CurrentFrame() : 1.0f;
    // Frames start at 1. Written this way round, the test also turns a NaN into 1.
    session->frame = current >= 1.0f ? current : 1.0f;
    // A map's "standardscale" line sets this, and "scalesegment" lines divide by it. Without the
    // reset, a map with no such line would take over the last run's scale.
    session->standardScale = 1.0f;
    session->anchorUsed = false;
    int result = 0;
    {
        // The capture is over on every way out (memory refused to it leaves by an exception):
        // a flag left on would end every later capture at once.
        struct CaptureEnd {
            ~CaptureEnd() { EndCaptureFlag(); }
        } end;
        // Declared after end, so it is destroyed first: the goals are cleared and the network
        // given back before the flag is finally lowered.
        CaptureHandles handles(session);
        if (handles.Ready()) {
            const ProgressTextScope capturing(ResString(kCapturingMotion).Text());
            const BusyScope busy;
            result = RunSource(session);
            // Done whatever the result, so keys from a source that failed partway are reduced as
            // well.
            const float reduce = session->settings.reduce;
            if (reduce > 0) {
                Seam().ProgressText(ResString(kReducingChannels).Text());
                ReduceCapturedChannels(session->figure->rootSegment, reduce);
            }
            // Has to stay inside this block, as the network it poses with may be the one handles
            // frees.
            ShowCapturedFigure(session);
        }
    }
    return result;
}

int CaptureSingleFrame(CaptureSession* session) {
    if (IsCapturing()) return 1;
    if (!session->figure || !session->action) return 0;
    int result = 1;
    if (EqualNoCase(session->settings.driver.c_str(), "FastTrak")) {
        CaptureHandles handles(session);
        result = handles.Ready() ? CaptureFastTrakFrame(session) : 0;
        ShowCapturedFigure(session);
    } else {
        // Told why nothing was captured, the user needs no second message.
        MessageBoxRes(kSingleFrameNotSupported, 0);
    }
    EndCaptureFlag();
    return result;
}

int CaptureSequenceCommand(CaptureSession* session) {
    const int result = CaptureMotion(session);
    if (!result) MessageBoxRes(kCaptureFailed, 0);
    // Not tied to the result: a "scalesegment" line of the map keys the action while the map is
    // read, even if a later line then fails the capture. CaptureMotion returns 0 for a missing
    // figure or action, which leaves nothing to mark.
    if (session->figure && session->action) MarkActionChanged(session);
    return result;
}

int CaptureFrameCommand(CaptureSession* session) {
    const int result = CaptureSingleFrame(session);
    // Drivers other than FastTrak return 1 after their own message, so this one appears for a
    // failed FastTrak frame or a session without figure or action.
    if (!result) MessageBoxRes(kCaptureFailed, 0);
    if (session->figure && session->action) MarkActionChanged(session);
    return result;
}
