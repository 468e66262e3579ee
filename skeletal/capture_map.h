// Capture maps: the text file beside a figure (".ca2" for the Polhemus and UltraTrak
// sensors, numbered unit-station, ".ca3" for Acti sensors, numbered from 1) that says which
// sensor drives which segment and how, one keyword line per use. Also the sensor records
// the sources fill.
#pragma once

#include <cstdint>
#include <cstdio>

#include "foundation/math/vec3.h"

class Segment;
struct CaptureSession;

// Which data the map reads from a sensor.
enum : std::uint16_t { SENSOR_POSITION = 0x01, SENSOR_EULER = 0x02, SENSOR_QUATERNION = 0x04 };

struct CaptureSensor {
    std::uint16_t usage = 0;
    Vec3 position;                       // as delivered, plus the transmitter offset on y
    float euler[3] = {0, 0, 0};          // degrees
    float quaternion[4] = {0, 0, 0, 0};  // q0 (scalar), q1, q2, q3
};

// Polhemus and UltraTrak: 32 sensors, four stations to a unit, so eight units with a
// transmitter offset each.
constexpr int kCaptureSensorCount = 32;
constexpr int kCaptureGroupSize = 4;
constexpr int kTransmitterCount = kCaptureSensorCount / kCaptureGroupSize;

// The sensors a source fills and the map that reads them.
struct CaptureInput {
    CaptureSensor* sensors = nullptr;
    int sensorCount = 0;
    float* offsets = nullptr;  // kTransmitterCount transmitter offsets (unit U at U - 1), or null
    struct CaptureMapEntry* map = nullptr;
};

// The sensors of the Polhemus and UltraTrak sources, with their transmitter offsets.
struct TrackerSensors {
    TrackerSensors() {
        input.sensors = sensors;
        input.sensorCount = kCaptureSensorCount;
        input.offsets = offsets;
    }
    TrackerSensors(const TrackerSensors&) = delete;
    TrackerSensors& operator=(const TrackerSensors&) = delete;

    CaptureSensor sensors[kCaptureSensorCount];
    float offsets[kTransmitterCount] = {};
    CaptureInput input;
};

// Map entry kinds.
enum CaptureKind : std::int16_t {
    CAPTURE_END_POSITION = 1,
    CAPTURE_PIVOT_POSITION = 2,
    CAPTURE_ROLL_DATA2 = 3,
    CAPTURE_TRANSLATE = 4,
    CAPTURE_EULER = 11,
    CAPTURE_QUATERNION = 12,
    CAPTURE_END_POSITION2 = 13,
    CAPTURE_PIVOT_POSITION2 = 14,
    CAPTURE_TRANSLATE2 = 15,
    CAPTURE_QUATERNION_ANCHOR = 16,
    CAPTURE_QUATERNION2 = 17
};

// One map line that drives a segment (pool A, zero-filled; the list is newest first).
struct CaptureMapEntry {
    std::int16_t kind;
    std::int16_t sensor;
    std::int16_t secondSensor;  // two-sensor kinds
    float value;                // the angle of the line (degrees) or its roll value
    float scale;
    std::uint32_t rollFlag;     // roll from the orientation too
    std::uint32_t reverseFlag;  // the bone points along -x of the sensor
    Segment* segment;
    CaptureMapEntry* next;
};

// The sensor index of a map field: "N" (group size 0) is N - 1; "U-S" is (U - 1) x group
// size + (S - 1), with U from 1 and S from 1 to the group size. An index past the sensors
// is the last sensor. -1 when the field is not such a number.
int ParseSensorIndex(const char* token, int groupSize, int sensorCount);

// The segment of the session's figure a map names: the name is a stored path resolved
// against the figure's folder, matched with the segments' paths ignoring case. Null after
// the warning "Can't Find Segment: <name>" when none matches.
Segment* FindCaptureSegment(CaptureSession* session, const char* name);

// Reads a map from file into input's map (newest entry first), marking the sensors it
// uses (their usage is cleared first) and taking "standardscale", "scalesegment" and
// "transmitoffset" lines as they come. groupSize 4 reads "U-S" sensor fields, 0 plain
// numbers. 1 at the end of the file; 0 on the first bad line (after a message naming it)
// or when memory runs out; the entries read so far stay in the list. An unknown keyword
// is shown (message 279) and skipped; lines starting with "/" or "," are comments.
int ReadCaptureMap(CaptureSession* session, std::FILE* file, CaptureInput* input, int groupSize);

// Frees the map's entries.
void FreeCaptureMap(CaptureMapEntry** list);

// The figure's map: its file path with the extension replaced (".ca2" or ".ca3"), read
// into input. 0 after a message when it cannot be opened or read (the entries are freed).
int OpenCaptureMap(CaptureSession* session, const char* extension, CaptureInput* input, int groupSize);
