// Skeletal frames ".skf" ("SKEF" 1): one pose of a segment and everything below it, saved
// from an action at one frame and keyed back at another, scaled to the figure's size.
#pragma once

#include "foundation/util/text_string.h"

class Segment;
struct Action;

// Asks for a name (prompt 163) and writes <figure folder>\Action\<name>.skf. 1 also when
// cancelled; 0 when the write failed.
int SaveSkeletalFrame(Segment* top, float frame);
// 1 when written; 0 when the folder or the file cannot be made.
int WriteSkeletalFrameFile(const String& path, Segment* top, float frame);
// Keys the pose of the file at frame in the action. 1 when the header was read (the
// segment blocks follow as far as they go); 0 when the file cannot be opened, is no
// skeletal frame or its header is incomplete, and when memory ran out or the file is damaged
// (a line too long for any path: said, naming it; LastLoadSaidWhy), nothing keyed;
// kFrameFileNewer (foundation/util/messages.h) when a newer program wrote it (message 204
// shown, nothing keyed).
int ReadSkeletalFrameFile(const String& path, Segment* top, float frame, Action* action);
