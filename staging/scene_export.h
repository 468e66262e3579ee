// The Direction window's export of the scene: the figures posed at a frame written as one
// DXF, RIB, OBJ or QTM file of their surfaces, or the camera's way over the render range
// as a Kuper motion-control file (".kup": one "x y z" line of the camera's position a
// frame).
#pragma once

#include <cstdio>
#include <string>

#include "choreography/choreography.h"

// The file types of the export dialog, in the order of its filter.
enum SceneExportKind : int { kSceneExportNone = -1, kSceneExportDxf, kSceneExportRib, kSceneExportObj,
                             kSceneExportKuper, kSceneExportQtm };

// The type of an extension ("dxf", "RIB", ...); kSceneExportNone for any other.
SceneExportKind SceneExportKindOf(const std::string& extension);
// The chosen name with its extension (if any) replaced by the type's.
std::string SceneExportName(const std::string& chosen, SceneExportKind kind);

// Writes the scene posed at the frame in a geometry format; the file's name takes the whole
// frame's number, as the frame files of a render run do ("scene.dxf" at frame 12 is
// "scene12.dxf"; RIB, OBJ and QTM names are cut to eight characters). Only what the
// pictures show is written. 1 when the file was written; 0 after a message: the exporter's
// own ("Trouble Saving DXF", ...) when the file could not be written (an old file of that
// name is kept), or the render error when the scene could not be posed; 0 with no message
// when the user stopped it.
int ExportChoreographyScene(Choreography* c, SceneExportKind kind, const std::string& name, float frame);

// The Kuper file: one line a frame from the render start (a whole frame) through the render
// end, by the render step (a step of 0 or less counts as 1; a fractional step visits the
// fractional frames). Escape stops it and keeps the lines written. 1; 0 after "Trouble
// Saving Kuper File" when the file could not be made or written.
int ExportFrameRange(Choreography* c, const std::string& path);
// One Kuper line: the camera's position at the frame ("%12f %12f %12f\n"); a camera on no
// path stands at the views' eye point.
int WriteExportFrame(const Choreography* c, float frame, std::FILE* stream);
