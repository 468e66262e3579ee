// Choreography files (".cho", magic "CHOR"): the whole scene as text. Written as version
// 13; versions 1 to 13 are read (older output, rotoscope, figure-channel, entry and tilt
// layouts converted). The trailing block carries the fixed frames, the states of the open
// windows, the Direction window's guide markers (views 0 to 7, the view-window form; the
// document form of earlier saves is read too) and the dynamics settings.
#pragma once

#include <cstdio>

#include "choreography/choreography.h"

constexpr int kChoreographyVersion = 13;

// Mode bits of the reader.
enum : int { kReadHeader = 0x01, kReadObjects = 0x02 };

// The open windows' states as the program writes them: a count line, then each window's kind
// line and its twelve lines. Without a writer the file holds no window state.
using WindowStateWriter = bool (*)(std::FILE* file);
void SetWindowStateWriter(WindowStateWriter writer);
// Window kinds whose states a file may hold (Direction, Character, Sculpture, Skeletal,
// Muscle, Spine).
bool IsWindowStateKind(int kind);

// Writes the scene. The base directory for stored paths must be the file's directory.
// 1, or 0 when the stream failed.
int WriteChoreography(std::FILE* file, Choreography* c);
// Writes the scene to path through a temporary file that replaces it only when every write
// succeeded; the old file is kept otherwise. Shows "Trouble Saving Choreography" on failure.
// A file another program wrote since the scene was opened or saved is asked about first
// (ApproveReplacing): No gives 0 and leaves that file as it is.
int SaveChoreography(Choreography* c, const String& path);

// Reads a scene into c (which should hold no objects: the objects of the file are linked
// into it). 1 on success; 0 on failure, the trailing block's included, with what was read
// left in c. A newer file shows
// "Requires Newer Software".
int ReadChoreography(std::FILE* file, Choreography* c, int mode);

// Opens the file at path into c: the file is read into a scene of its own, which replaces
// c's objects (and, with kReadHeader, its header) only when the whole read succeeded. On
// failure "Trouble Opening Choreography" is shown and c is left as it was. With the objects
// come the window states of the file (c->windowStates).
int OpenChoreography(const String& path, Choreography* c, int mode = kReadHeader | kReadObjects);

// Import Choreography: the file's figures, paths and lights join the open scene (each path
// renamed to the first free "path<n>", the scene's default light giving way to the file's
// lights); the file's camera and camera target are dropped. The scene's first figure and
// first light become current and the scene is changed. 1, or 0 when the file cannot be read
// ("Trouble Opening Choreography" shown, the scene as it was).
int ImportChoreography(Choreography* c, const String& path);

// Numbers the control points of every path 1, 2, 3, ... in list order.
void NumberPathControlPoints(Choreography* c);

// Reads the header of an action file: its frame count and stride. 0 when the file cannot
// be opened or is not an action file.
int ReadActionFileHeader(const String& path, std::int16_t* frames, float* stride);
// The same for a morph file (".mor", "MORP"), whose stride is kept from version 5 on.
int ReadMorphFileHeader(const String& path, std::int16_t* frames, float* stride);
