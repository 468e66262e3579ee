// From one sample of all sensors to keys: the map turns sensor data into bone handle
// positions and goals on the handle links (direction, roll, translation), and the keying
// walk turns those into skeletal keys of the capture's action at its current frame.
#pragma once

#include <cstdint>

#include "foundation/math/matrix3.h"
#include "foundation/math/vec3.h"

struct CaptureSession;
struct CaptureMapEntry;
struct CaptureSensor;

// Goal flags.
enum : std::uint8_t { GOAL_ROLL = 0x01, GOAL_TRANSLATION = 0x02, GOAL_DIRECTION = 0x04 };

// What a sample asks of one segment (pool A, zero-filled, on its handle link).
struct CaptureGoal {
    std::uint8_t flags;
    Vec3 direction;    // world direction of the bone
    Vec3 rollVector;   // world direction the segment's -z should face
    float rollValue;   // degrees added to the roll
    Vec3 translation;  // world position of the pivot
};

// Rotation of Euler angles a, b, c in degrees, rows (ca cb, ca sb sc + sa cc, sa sc -
// ca sb cc), (-sa cb, ca cc - sa sb sc, sa sb cc + ca sc), (sb, -cb sc, cb cc).
void EulerToMatrix(Matrix3* out, float a, float b, float c);
// The rotation of the quaternion with scalar part q0 (not normalised first).
void QuaternionToMatrix(Matrix3* out, float q0, float q1, float q2, float q3);

// Applies every entry of the map to the handle links of the session's figure: handle
// positions (link flag LINK_FROM_SENSORS) and goals. Positions are divided by the
// standard scale. 1, or 0 when memory runs out for a goal.
int ConvertCaptureSample(CaptureSession* session, CaptureMapEntry* list, const CaptureSensor* sensors);

// Keys the converted pose of the figure at the session's frame, walking its tree as the
// pose pass does: Orient from handle positions or direction goals, Roll and Translate
// from goals, each segment in the frame its parent has after its own keys. The goals are
// freed and the sensor marks cleared. 0 when a key could not be set (the walk stops there).
int RecordPoseKeys(CaptureSession* session);

// Keys the converted sample (RecordPoseKeys over the figure, then the anchored chains),
// shows it, and ends the capture when Escape was pressed. 0 when a key could not be set.
int ApplyCapturedFrame(CaptureSession* session);

// Frees the goals left on the session's handle links and clears the links' sensor marks.
void ClearCaptureGoals(CaptureSession* session);
