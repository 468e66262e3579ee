// Frame-sequence exports: the choreography stepped through its render range and posed at
// every frame, each frame written as a DXF file of the posed figures' surfaces (one file a
// frame), or as the transforms of the posed segments in one QTM or MOT file for the whole
// range. The output name is the choreography's render output name.
#pragma once

#include <functional>
#include <string>

#include "choreography/choreography.h"

enum SequenceKind : int { kSequenceDxf = 4, kSequenceQtm = 5, kSequenceMot = 8 };

// What the run shows while it goes: the status meter's caption and percentage (-1 and an
// empty caption at the end).
using SequenceMeter = std::function<void(const std::string& caption, int percent)>;

// Runs the export over frames first..last by step (a step of 0 or less counts as 1; a
// fractional step numbers the DXF files one after the other). The frame numbers of DXF
// files replace the output name's trailing digits; a range of one frame keeps the name.
// Escape (the seam's abort) stops after the frame in progress; QTM and MOT files then
// hold the frames before it. An output outside the scene's folder tree is asked about
// first (RenderOutputScope). Result: 1 when done or stopped; 0 when the output was
// declined or refused, when a DXF file could not
// be written (message 60, earlier files kept), when the scene has no action for a QTM or MOT file
// (message 691 or 14191: nothing is written), when the QTM or MOT file could not be opened or completed (566, 582), or
// when a frame could not be posed (its render error's message, e.g. "Low Memory").
int ExportFrameSequence(SequenceKind kind, Choreography* c, float first, float last, float step,
                        const SequenceMeter& meter);

// Every shown posed patch as the four 3DFACEs of its 3 x 3 grid, into the open DXF file.
// 1, or 0 when no file is open.
class PosedScene;
int WritePosedDxfFaces(const PosedScene& scene);

// The message a window other than the Direction window gets: 590, 591 or 592.
int SequenceWrongWindowMessage(SequenceKind kind);
