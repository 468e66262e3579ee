#include "skeletal/capture_sources.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <thread>

#include "foundation/util/file_io.h"
#include "foundation/util/memory_pool.h"
#include "foundation/util/user_seam.h"
#include "skeletal/capture.h"
#include "skeletal/capture_map.h"
#include "skeletal/capture_pose.h"

namespace {

// Polhemus files hold 30 samples a second.
constexpr float kPolhemusRate = 30.0f;
// Acti files name their sensors; more than this is no capture file.
constexpr int kMostActiSensors = 4096;
// Frame differences closer than this to the capture step count as the step: file
// steps are fractions summed in floats.
constexpr float kPacingSlack = 0.001f;

constexpr int kPolhemusTitle = 600, kPolhemusFilter = 601, kActiTitle = 602, kActiFilter = 603;

// Keys a sample when the capture step has passed since the last key: the file sources'
// pacing. The first sample is always keyed.
class FilePacing {
public:
    FilePacing(CaptureSession* session, float step)
        : session_(session),
          interval_(CaptureIntervalFrames(session->settings)),
          last_(-interval_),
          step_(step) {
        frame_ = session->frame;
    }
    // Keys the converted sample when due, then moves on to the next sample's frame. False
    // when a key could not be set.
    bool Sample() {
        if (frame_ - last_ >= interval_ - kPacingSlack) {
            if (!ApplyCapturedFrame(session_)) return false;
            last_ = frame_;
        }
        frame_ += step_;
        SetCaptureFrame(session_, frame_);
        return true;
    }

private:
    CaptureSession* session_;
    float interval_;
    float last_;
    float step_;
    float frame_;
};

bool FiniteValues(const float* v, int n) {
    for (int i = 0; i < n; ++i)
        if (!std::isfinite(v[i])) return false;
    return true;
}

// One Polhemus block: its header and records.
bool ReadPolhemusBlock(std::FILE* file, CaptureInput* input) {
    char line[kLineSize];
    if (!ReadCaptureLine(line, sizeof line, file)) return false;
    int L = 0, H = 0, S = 0;
    if (std::sscanf(line, "%*s %*d %*s %d %*s %d %*s %d", &L, &H, &S) != 3) return false;
    // A record length of 0 declares no records that could be counted.
    if (S == 0) return false;
    const long long records = (static_cast<long long>(L) - H) / S;
    for (long long i = 0; i < records; ++i) {
        if (!ReadCaptureLine(line, sizeof line, file)) return false;
        if (ParseSensorRecord(line, input, true) == RECORD_BAD) return false;
    }
    return true;
}

bool ChooseFile(CaptureSession* session, int title, int filter, const char* extension, std::string* path) {
    return session->host && session->host->ChooseCaptureFile(title, filter, extension, path);
}

// Waits until the clock reaches frames (in whole frames), a millisecond at a time.
double WaitForClock(const CaptureSession* session, double frames) {
    double now = std::trunc(CaptureClockFrames(session));
    while (now < frames) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        now = std::trunc(CaptureClockFrames(session));
    }
    return now;
}

}  // namespace

char* ReadCaptureLine(char* buffer, int size, std::FILE* file) {
    if (size < 1) return nullptr;
    int n = 0;
    while (n < size - 1) {
        const int c = std::fgetc(file);
        if (c == EOF) {
            if (std::ferror(file)) return nullptr;
            break;
        }
        buffer[n++] = c == 0 ? ' ' : static_cast<char>(c);
        if (c == '\n') break;
    }
    buffer[n] = 0;
    return buffer;
}

SensorRecordResult ParseSensorRecord(const char* line, CaptureInput* input, bool testStatus) {
    int unit = 0, station = 0;
    char status = 0;
    float v[7] = {0, 0, 0, 0, 0, 0, 0};
    const int fields = std::sscanf(line, "%*1c%1d%1c%1d%*1c %f %f %f %f %f %f %f", &unit, &status, &station,
                                   &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6]);
    if (fields != 6 && fields != 7 && fields != 9 && fields != 10) return RECORD_BAD;
    if (!FiniteValues(v, fields - 3)) return RECORD_BAD;
    if (testStatus && status != '1' && status != '*') return RECORD_SKIPPED;
    // One digit each, so a unit 0 or 9 or a station 0 or past 4 would name a sensor
    // outside the 32 there are.
    if (unit < 1 || unit > kTransmitterCount || station < 1 || station > kCaptureGroupSize)
        return RECORD_SKIPPED;
    const int index = (unit - 1) * kCaptureGroupSize + (station - 1);
    if (index >= input->sensorCount) return RECORD_SKIPPED;
    CaptureSensor& sensor = input->sensors[index];
    const bool hasPosition = fields != 7;
    if (hasPosition) sensor.position = Vec3(v[0], v[1], v[2]);
    if (fields == 7) std::memcpy(sensor.quaternion, v, sizeof sensor.quaternion);
    if (fields == 9) std::memcpy(sensor.euler, v + 3, sizeof sensor.euler);
    if (fields == 10) std::memcpy(sensor.quaternion, v + 3, sizeof sensor.quaternion);
    // The offset moves positions only: a record without one would otherwise shift the
    // sensor's last position again with every sample.
    if (hasPosition && input->offsets) sensor.position.y += input->offsets[unit - 1];
    return RECORD_USED;
}

int ReadPolhemusFrame(CaptureSession* session, std::FILE* file, CaptureInput* input) {
    for (int block = 0; block < 2; ++block)
        if (!ReadPolhemusBlock(file, input)) return 0;
    return ConvertCaptureSample(session, input->map, input->sensors);
}

int ReadActiHeader(std::FILE* file, int* frames, int* sensors, int* sampleRate) {
    char line[kLineSize];
    if (!ReadCaptureLine(line, sizeof line, file)) return 0;
    if (std::sscanf(line, "%*s %*1c %d %*s %*1c %d %*s %*1c %d", frames, sensors, sampleRate) != 3) return 0;
    return *frames >= 0 && *sensors >= 1 && *sensors <= kMostActiSensors && *sampleRate > 0 ? 1 : 0;
}

int ReadActiFrame(CaptureSession* session, std::FILE* file, CaptureInput* input) {
    char line[kLineSize];
    for (int i = 0; i < input->sensorCount; ++i) {
        float v[3];
        if (!ReadCaptureLine(line, sizeof line, file)) return 0;
        if (std::sscanf(line, "%f %f %f", &v[0], &v[1], &v[2]) != 3 || !FiniteValues(v, 3)) return 0;
        input->sensors[i].position = Vec3(v[0], v[1], v[2]);
    }
    return ConvertCaptureSample(session, input->map, input->sensors);
}

int CapturePolhemusFile(CaptureSession* session) {
    TrackerSensors tracker;
    CaptureInput& input = tracker.input;
    if (!OpenCaptureMap(session, ".ca2", &input, kCaptureGroupSize)) return 0;
    std::string path;
    if (!ChooseFile(session, kPolhemusTitle, kPolhemusFilter, "dat", &path)) {
        FreeCaptureMap(&input.map);
        return 1;
    }
    std::FILE* file = FileOpenStream(String(path.c_str()), "rb");
    if (!file) {
        FreeCaptureMap(&input.map);
        return 0;
    }
    int result = 1;
    BeginCaptureFlag();
    FilePacing pacing(session, GetFrameRateF(session->settings) / kPolhemusRate);
    // A sample that does not read ends the capture unkeyed: at the end of the file it is
    // no sample at all, and a broken one would key half of its sensors.
    while (IsCapturing() && ReadPolhemusFrame(session, file, &input)) {
        if (!pacing.Sample()) {
            result = 0;
            break;
        }
        if (std::feof(file)) break;
    }
    std::fclose(file);
    FreeCaptureMap(&input.map);
    return result;
}

int CaptureActiFile(CaptureSession* session) {
    std::string path;
    if (!ChooseFile(session, kActiTitle, kActiFilter, "akt", &path)) return 0;
    std::FILE* file = FileOpenStream(String(path.c_str()), "rb");
    if (!file) return 0;
    int frames = 0, count = 0, rate = 0;
    void* memory = nullptr;
    if (!ReadActiHeader(file, &frames, &count, &rate) ||
        !(memory = PoolAlloc(sizeof(CaptureSensor) * count))) {
        std::fclose(file);
        return 0;
    }
    CaptureInput input;
    input.sensors = static_cast<CaptureSensor*>(memory);
    for (int i = 0; i < count; ++i) new (&input.sensors[i]) CaptureSensor();
    input.sensorCount = count;
    int result = OpenCaptureMap(session, ".ca3", &input, 0);
    if (result) {
        // Set here too, so a key in the window ends this capture as it ends the others.
        BeginCaptureFlag();
        FilePacing pacing(session, GetFrameRateF(session->settings) / static_cast<float>(rate));
        for (int f = 0; f < frames && result && IsCapturing(); ++f) {
            result = ReadActiFrame(session, file, &input) && pacing.Sample();
            if (Seam().AbortRequested()) break;
        }
        FreeCaptureMap(&input.map);
    }
    std::fclose(file);
    PoolFree(memory);
    return result;
}

int CaptureFastTrak(CaptureSession*) {
    return 0;
}
int CaptureFastTrakFrame(CaptureSession*) {
    return 0;
}

// ---- The UltraTrak client --------------------------------------------------------------

char* NextToken(TokenCursor* cursor, char* text, const char* delimiters) {
    if (text) {
        cursor->next = text;
    } else if (cursor->cut) {
        // Only a delimiter the last token replaced goes back: a token that ended at the
        // text's own end keeps that end.
        *cursor->cut = cursor->cutCharacter;
    }
    cursor->cut = nullptr;
    char* p = cursor->next;
    if (!p) return nullptr;
    p += std::strspn(p, delimiters);
    if (!*p) {
        cursor->next = p;
        return nullptr;
    }
    char* end = p + std::strcspn(p, delimiters);
    if (*end) {
        cursor->cut = end;
        cursor->cutCharacter = *end;
        *end = 0;
        cursor->next = end + 1;
    } else {
        cursor->next = end;
    }
    return p;
}

bool UltraTrakLengthMatches(const char* text, int n) {
    int declared = -1;
    return std::sscanf(text, "%*s %*d %*s %d", &declared) == 1 && declared == n;
}

int ParseUltraTrakDatagram(char* text, CaptureInput* input) {
    int L = 0, H = 0, S = 0;
    if (std::sscanf(text, "%*s %*d %*s %d %*s %d %*s %d", &L, &H, &S) != 3 || S == 0) return 2;
    const long long records = (static_cast<long long>(L) - H) / S;
    TokenCursor cursor;
    if (!NextToken(&cursor, text, "\r\n")) return 2;
    for (long long i = 0; i < records; ++i) {
        const char* record = NextToken(&cursor, nullptr, "\r\n");
        if (!record || ParseSensorRecord(record, input, false) == RECORD_BAD) return 2;
    }
    return 1;
}

int UltraTrakSend(CaptureSession* session, const char* text) {
    return session->transport ? session->transport->Send(text) : -1;
}

int UltraTrakReceive(CaptureSession* session, char* buffer, int size) {
    if (!session->transport || size < 2) return 0;
    // Silence is measured in waits rather than in polls, whose number says little of the
    // time they take; and every datagram counts against the attempts, so a stream of
    // wrong ones cannot hold the capture up for ever. The zero goes after at most size - 1
    // bytes received.
    int waits = 0, datagrams = 0;
    while (waits < kUltraTrakSilentWaits && datagrams < kUltraTrakAttempts) {
        const int n = session->transport->Receive(buffer, size - 1, kUltraTrakWaitMicroseconds);
        if (n < 0) {
            ++waits;
            continue;
        }
        ++datagrams;
        if (n == 0 || n > size - 1) continue;
        buffer[n] = 0;
        if (UltraTrakLengthMatches(buffer, n)) return 1;
    }
    return 0;
}

int UltraTrakReadFrame(CaptureSession* session, CaptureInput* input) {
    char buffer[kUltraTrakDatagramSize + 1];
    if (!UltraTrakReceive(session, buffer, sizeof buffer)) return 0;
    if (ParseUltraTrakDatagram(buffer, input) != 1) return 2;
    return ConvertCaptureSample(session, input->map, input->sensors);
}

int UltraTrakOpen(CaptureSession* session, CaptureInput* input) {
    if (!session->transport) return 0;
    if (!OpenCaptureMap(session, ".ca2", input, kCaptureGroupSize)) return 0;
    const CaptureSettings& s = session->settings;
    const int serverPort = s.ultraTrakServerPort > 0 ? s.ultraTrakServerPort : s.ultraTrakPort;
    if (!session->transport->Open(s.ultraTrakPort, s.ultraTrakAddress, serverPort)) {
        FreeCaptureMap(&input->map);
        return 0;
    }
    UltraTrakSend(session, "[RUN]\n");
    return 1;
}

void UltraTrakClose(CaptureSession* session, CaptureInput* input) {
    FreeCaptureMap(&input->map);
    if (!session->transport) return;
    UltraTrakSend(session, "[STOP]\n");
    session->transport->Close();
}

double CaptureClockFrames(const CaptureSession* session) {
    return CaptureClockMilliseconds(session) * GetFrameRateF(session->settings) * 0.001;
}

int CaptureUltraTrak(CaptureSession* session) {
    TrackerSensors tracker;
    CaptureInput& input = tracker.input;
    const double interval = std::trunc(CaptureIntervalFrames(session->settings));
    if (!UltraTrakOpen(session, &input)) return 0;
    // The first datagram shows the server is there; it is a sample like the others.
    int read = UltraTrakReadFrame(session, &input);
    bool failed = read == 0;
    if (!failed) {
        BeginCaptureFlag();
        float frame = std::trunc(session->frame);
        SetCaptureFrame(session, frame);
        double clock = std::trunc(CaptureClockFrames(session));
        while (IsCapturing()) {
            if (read == 0 || (read == 1 && !ApplyCapturedFrame(session))) {
                failed = true;
                break;
            }
            if (!IsCapturing()) break;
            const double now = WaitForClock(session, clock + interval);
            if (interval > 0) {
                frame += static_cast<float>(now - clock);
                SetCaptureFrame(session, frame);
            }
            clock = now;
            read = UltraTrakReadFrame(session, &input);
        }
    }
    UltraTrakClose(session, &input);
    return failed ? 0 : 1;
}
