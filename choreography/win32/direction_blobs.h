// The blobs of the scene's blobby objects in the Direction views: brought to the frame a
// view shows (run on from the frame they last reached, or again from the start when the
// view went back in time) and drawn over the scene in red.
#pragma once

#include "foundation/math/transform.h"
#include "foundation/math/view_transform.h"
#include "imaging/win32/frame_buffer.h"

struct Choreography;

// Brings the blobs to the frame. Nothing while the scene wears no Blobby material. Call it
// before the figures are posed for the view: the blobs' run poses the scene at the frames
// on the way.
void UpdateDirectionBlobs(Choreography* c, float frame);
// Every blob drawn into the view's frame buffer; toView takes world points into the view.
void DrawDirectionBlobs(FrameBuffer* frame, const ViewGeometry& view, const Transform& toView);
