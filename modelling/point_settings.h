// The Info panel's values of the control points: the alpha, gamma and magnitude of the
// selected points (dragged with the Bias tools or typed), the position fields that move the
// selection to typed coordinates, and the number field that makes a point current by its
// number. The side of a point a value belongs to follows the stepping direction: the In
// side while it runs forwards, else the Out side; a smooth point takes it on both.
#pragma once

#include "foundation/math/vec3.h"
#include "model/segment/segment.h"

// Tool modes of the three Bias tools, which name the value they change.
enum : int { kSettingAlpha = 3, kSettingGamma = 5, kSettingMagnitude = 10 };

// A point's alpha, gamma and magnitude on the side the stepping direction chooses.
struct PointSettings {
    float alpha = 0, gamma = 0, magnitude = 1.0f;
};
PointSettings CurrentSideSettings(const ControlPoint* cp, bool forward);

// Alpha and gamma stay within -180 .. 180 degrees; a magnitude is at least 0.05.
float LimitSetting(int which, float value);
// A typed field value as the setting: magnitudes are typed in percent.
float SettingFromField(int which, float typed);

// Writes the value into every selected point and its partner on the side the direction
// chooses (both sides of smooth points), and brings the curves up to date.
void SetSelectedSetting(Segment* segment, int which, float value);

// A Bias drag: the mouse x at the press and the value there.
struct SettingDrag {
    int which = kSettingAlpha;
    int pressX = 0;
    float startValue = 0;
};
// Starts from the current point's value (else the first selected point's). False when
// nothing is selected and there is no current point.
bool BeginSettingDrag(Segment* segment, int which, int mouseX, SettingDrag* drag);
// One degree a pixel for alpha and gamma, a hundredth for magnitude; at a limit the drag
// starts again from there, so turning back changes the value at once. Answers the value set.
float SettingDragTo(Segment* segment, SettingDrag* drag, int mouseX);

// The position fields: the selection moves by the typed position less the current
// point's. False when there is no current point (nothing moves).
bool MoveCurrentPointTo(Segment* segment, const Vec3& typed);

// The number field: |n| names the point; a negative number steps backwards. The point
// becomes the current point and joins the selection (the current point alone in the
// selection leaves it first). A number no point has changes nothing. Answers the number
// the field shows afterwards: the current point's, negated while stepping backwards
// (0 without a current point).
long SelectCpByNumber(Segment* segment, long typed);
