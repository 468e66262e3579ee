// What a Direction view draws of the scene besides the figures, worked out without a window:
// where the camera, its target and the lights stand at a frame, the icons that mark them
// (pixel shapes around a projected point), the camera's view pyramid and the beams of the
// lights and the fog circle as view-space lines, with their pens. The window draws them.
#pragma once

#include <cstdint>
#include <vector>

#include "choreography/choreography.h"
#include "foundation/math/transform.h"
#include "foundation/math/view_transform.h"

// The point shared by every view window at which a camera that sits on no path stands
// (kept in the windows' states).
Vec3& GlobalViewVector();

// Positions at a frame. The camera on its path, else at the global view vector; its target
// on its path, else at the origin; a light on its path, else at (0, 0, 2000) (a fixed
// ".LIT" light where it was last placed); a light's aim: its target on its path, else the
// camera target. A set that is not of type 2 stands at the origin.
Vec3 CameraPositionAt(const Choreography* c, float frame);
Vec3 CameraTargetAt(const Choreography* c, float frame);
Vec3 LightPositionAt(const Choreography* c, const SceneLight* light, float frame);
Vec3 LightAimAt(const Choreography* c, const SceneLight* light, float frame);
// The eye of a stereo frame: with the right-eye or left-eye render flag the camera's eye
// moves its Stereo Spacing (camera channel 11) to its right or left, across the line to the
// target; else, or looking straight up or down, the eye as it is.
Vec3 StereoEyeAt(const Choreography* c, float frame, const Vec3& eye, const Vec3& target);
// The camera's roll, pan and tilt (degrees) and its focal value at a frame (0 and a focal
// value of 100 without a camera).
void CameraLensAt(const Choreography* c, float frame, float* roll, float* pan, float* tilt, float* focal);
// The position of a target set on its path (the origin without one).
Vec3 TargetPositionAt(const Choreography* c, const ChannelSet* target, float frame);

// A pixel shape around a projected point (x right, y down).
struct PixelShape {
    const std::int8_t (*points)[2];
    int count;
};
PixelShape LightStarShape();       // a four-pointed star, 9 points
PixelShape BowTieShape();          // light and figure targets, 7 points
PixelShape CameraMarkerShape();    // a square, 5 points
PixelShape TargetMarkerShape();    // a diamond, 5 points

// The pixel of a world point for an icon: through the drawing transform, in a perspective
// view only at depth -1 or nearer than that, and only inside the view rectangle (edges
// included). False when it is not drawn.
bool IconPixel(const ViewGeometry& view, const Transform& drawing, const Vec3& world, int* x, int* y);

// Lines in view space, drawn with a pen of the colour (0x00BBGGRR) and width.
struct OverlayLines {
    std::uint32_t colour = 0;
    int width = 1;
    std::vector<Vec3> from, to;
    void Add(const Vec3& a, const Vec3& b) {
        from.push_back(a);
        to.push_back(b);
    }
};

// The camera's view pyramid at a frame under the view transform: the far rectangle at the
// target's distance (the picture's proportions), a tick over its top edge, and the four
// edges from the camera through its corners on to 200 times the distance. None in the
// camera view (7), none when the camera stands on its target.
OverlayLines CameraConeLines(const Choreography* c, float frame, const Transform& view, int viewNumber);

// A light's beam at a frame in a view without perspective: a Sun a line to its aim, a Bulb a
// circle of its distance, a Spot two parallel lines its width apart toward its aim, a Klieg
// two lines opening by its focal length; in the light's colour, the pen as wide as its
// intensity asks (at least one pixel).
OverlayLines LightBeamLines(const Choreography* c, const SceneLight* light, float frame, const Transform& view);

// The fog circle around the camera (its Fog Distance, in the background colour); none for a
// fog distance below 1.
OverlayLines FogCircleLines(const Choreography* c, float frame, const Transform& view);

// A circle of 48 chords about a view-space centre in the view plane.
void AddViewCircle(OverlayLines* lines, const Vec3& centre, float radius);
