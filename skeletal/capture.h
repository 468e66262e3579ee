// Motion capture: recorded or live sensor samples keyed into a figure's action. A capture
// runs in one Skeletal window on its figure, action and handle network (the session); the
// driver chosen in the settings names the source: Polhemus ".dat" files, Acti ".akt" files
// or the UltraTrak capture server over UDP. Every source reads the figure's capture map
// (capture_map.h), converts each sample into handle positions and goals and keys the pose
// (capture_pose.h), paced to the frame rate (capture_sources.h).
#pragma once

#include <cstdint>
#include <functional>
#include <string>

class Figure;
struct Action;
struct IKState;

// The SKELETAL settings a capture goes by.
struct CaptureSettings {
    bool displayModel = true;  // DisplayModel: the model is drawn while capturing
    bool realTime = true;      // RealTime
    // CaptureRate: the capture step, in frames between keys. The Skeletal Preferences show
    // it as "Step" beside the target rate (frame rate / step); 0 keys every sample.
    std::int16_t captureRate = 1;
    // CaptureDriver: "PolhemusFile", "ActiFile", "UltraTrak" or "FastTrak".
    std::string driver = "PolhemusFile";
    float reduce = 5.0f;       // CaptureReduce: key-reduction tolerance after a capture; 0 none
    int ultraTrakPort = 5100;  // UltraTrakPort: where samples arrive (any local address)
    std::string ultraTrakAddress = "127.0.0.1";  // UltraTrakAddress: the capture server, dotted IPv4
    // UltraTrakServerPort: the server's own port; 0 (the default) means UltraTrakPort. A
    // server on the same machine cannot share the port the samples arrive on.
    int ultraTrakServerPort = 0;
    float frameRate = 30.0f;  // GLOBAL FrameRate: frames per second of the choreography
};

// Reads a key of section SKELETAL (or its default).
using SkeletalSettingReader = std::function<std::string(const char* key, const char* defaultValue)>;
// The capture keys of section SKELETAL; a value that does not read keeps its default.
// The frame rate is not among them: it stays at its default.
CaptureSettings ReadCaptureSettings(const SkeletalSettingReader& read);

// Frames from one key to the next: the capture step (0 for a step of 0 or below).
float CaptureIntervalFrames(const CaptureSettings& settings);
// Frames per second, 30 when the setting is not a usable rate.
float GetFrameRateF(const CaptureSettings& settings);

// The Skeletal window a capture runs in, as the capture sees it.
class CaptureHost {
public:
    virtual ~CaptureHost() = default;
    // The window's current frame (1 or more).
    virtual float CurrentFrame() = 0;
    // Makes frame the current frame and shows it (as "%hd") in the status bar's frame box.
    virtual void SetCurrentFrame(float frame) = 0;
    // Asks for the capture file with the open dialog (title and filter string ids, default
    // extension); false when cancelled.
    virtual bool ChooseCaptureFile(int titleId, int filterId, const char* extension, std::string* path) = 0;
    // Shows the pose just keyed (the model while DisplayModel is on, else the skeleton)
    // and takes one waiting message, so a key pressed in the window can end the capture.
    virtual void ShowCapturedFrame() = 0;
    // Redraws the window once the capture is over.
    virtual void Redraw() = 0;
};

// The UDP link to the UltraTrak capture server (the Windows build's is WSOCK32's).
class CaptureTransport {
public:
    virtual ~CaptureTransport() = default;
    // Receives on port (on the loopback alone when the server is on this machine) and
    // sends to serverAddress:serverPort; only datagrams from there are received. False
    // when any step fails; nothing stays open then.
    virtual bool Open(int port, const std::string& serverAddress, int serverPort) = 0;
    // Sends text (without its terminating zero), waiting a little while the link is busy;
    // the bytes sent, or -1.
    virtual int Send(const char* text) = 0;
    // One datagram of at most size bytes into buffer, waiting at most waitMicroseconds for
    // it: its length (0 for an empty datagram), or -1 when none came.
    virtual int Receive(char* buffer, int size, int waitMicroseconds) = 0;
    // Closes what Open opened; harmless when nothing is open.
    virtual void Close() = 0;
};

// One capture: the figure and action of the window, its handle network and its settings.
struct CaptureSession {
    Figure* figure = nullptr;
    Action* action = nullptr;
    // The window's handle network; null: the capture builds one of its own for its run.
    IKState* handles = nullptr;
    CaptureHost* host = nullptr;
    CaptureTransport* transport = nullptr;  // null: no UltraTrak source in this build
    CaptureSettings settings;
    bool enforceConstraints = false;  // the window's Enforce Constraints, for anchored chains
    // Milliseconds of a steady clock; null uses the process's own.
    double (*clockMilliseconds)() = nullptr;

    // While a capture runs.
    float frame = 1.0f;          // the frame being keyed
    float standardScale = 1.0f;  // sensor units per model unit ("standardscale")
    bool anchorUsed = false;     // a "quaternionanchor" entry was applied to this sample
};

// The program-wide capturing flag: set while a source samples; a key in the Skeletal
// window or Escape clears it to end the capture.
bool IsCapturing();
void BeginCaptureFlag();
void EndCaptureFlag();

// Makes frame the session's current frame and the window's.
void SetCaptureFrame(CaptureSession* session, float frame);
// Milliseconds of the session's clock.
double CaptureClockMilliseconds(const CaptureSession* session);

// The Skeletal window's Capture Sequence: runs the driver's source, reduces the captured
// keys with CaptureReduce and poses the figure. 1 when the source ended normally (and at
// once while a capture already runs), 0 when it failed.
int CaptureMotion(CaptureSession* session);
// Capture Frame: only the FastTrak driver captures single frames (and it has no device:
// 0); the others are told they cannot (message 583) and give 1.
int CaptureSingleFrame(CaptureSession* session);
// The commands as the menu runs them: message 205 "Motion Capture Failed" when they fail.
int CaptureSequenceCommand(CaptureSession* session);
int CaptureFrameCommand(CaptureSession* session);
