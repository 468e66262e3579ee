// Blobby objects over time: their simulation runs in steps of one frame from the scene's
// start, with the figures posed and the render scene built at every step so that the blobs
// meet the scene of that moment. A frame before the last one reached (or a forced
// rebuild) clears every blob and runs again from the start, so a frame always shows the
// same blobs however it was reached.
#pragma once

#include "choreography/choreography.h"

class PosedScene;

// Steps every blobby object from the scene's simulation time to the time of the frame
// ((frame - 1) x seconds per frame), each step seeded with its frame. 0 when the time was
// reached; else the code of the posing that stopped it (110 when Escape stopped it, or the
// posing's error), and the time stays at the last step made.
int AdvanceBlobbiesToFrame(Choreography* c, PosedScene* scene, float frame);

// The blobs at the frame: cleared and simulated again from the start when the frame lies
// before the last one reached or force is set, else advanced. 0, or a code as above.
int UpdateBlobbyObjectsAtFrame(Choreography* c, PosedScene* scene, float frame, bool force);

// Binds the Blobby materials of the posed segments to their particle objects: each object
// emits from the patches of the segment its material is on and takes the material's
// values at the posed frame. The number of objects bound.
int BindBlobbyEmitters(PosedScene* scene);
