// Which picture of an image sequence (rotoscopes, animated textures) shows at a scene
// frame, and the angle helper that never divides zero by zero.
#pragma once

#include <cstdint>

enum SequenceMode : short { kSequenceHold = 0, kSequencePingPong = 1, kSequenceLoop = 2, kSequenceOnce = 3 };

// Picture number at scene frame `frame` for a sequence of pictures first..last (first may
// be above last: the sequence then runs downwards) that starts after scene frame `start`,
// advancing by `step` every `hold` frames. 65535 before the start and, in mode once, after
// the end. A hold or step below 1 counts as 1.
std::uint16_t GetSequenceFrame(short frame, short first, short last, short start, short step, short hold,
                               short mode);

// The same with the six values of a record in the order start, first, last, step, hold, mode.
std::uint16_t GetSequenceFrameOf(short frame, const short sequence[6]);

// atan2(y, x), but 0.0 when both are zero (of either sign).
double Atan2Safe(double y, double x);
