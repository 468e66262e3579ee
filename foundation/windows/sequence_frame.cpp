/*
 * Finds a picture by replaying the sequence frame by frame from its start, so no state is kept
 * between calls and the cost grows with the distance from the start. GetSequenceFrameOf only puts
 * a record's values in order for it.
 */
#include "foundation/windows/sequence_frame.h"

#include <algorithm>
#include <cmath>

std::uint16_t GetSequenceFrame(short frame, short first, short last, short start, short step, short hold,
                               short mode) {
    if (frame <= start) return 65535;
    const int n = frame - start;
    const int dir = first <= last ? 1 : -1;
    const int stride = std::max<int>(step, 1) * dir;
    const int holdFrames = std::max<int>(hold, 1);
    // Past `limit` in the running direction `d`.
    auto beyond = [](int image, int limit, int d) { return d > 0 ? image > limit : image < limit; };
    int cur = first;
    // Frames the current picture still has to stay. With a hold of 3 the first picture shows at n
    // = 1, 2 and 3, and the next one at n = 4.
    int counter = holdFrames - 1;
    bool backwards = false, stopped = false;
    for (int k = 2; k <= n && !stopped; ++k) {
        if (counter > 0) {
            --counter;
            continue;
        }
        counter = holdFrames - 1;
        int next = cur + (backwards ? -stride : stride);
        if (!backwards && beyond(next, last, dir)) {
            switch (mode) {
                case kSequencePingPong:
                    backwards = true;
                    // Pictures 1 to 3 run 1, 2, 3, 2, 1, 2: the end pictures are not doubled.
                    next = cur - stride;  // the picture before the last one shown
                    break;
                case kSequenceLoop:
                    next = first;
                    break;
                case kSequenceOnce:
                    return 65535;
                default:  // hold the last picture for good
                    stopped = true;
                    next = cur;
                    break;
            }
        } else if (backwards && beyond(next, first, -dir)) {
            backwards = false;
            next = cur + stride;
        }
        cur = next;
    }
    const int lo = std::min(first, last), hi = std::max(first, last);
    // A stride longer than the range can turn outside it: pictures 1 to 2 with step 5 turn from 1
    // to -4, which gives 1 here.
    return static_cast<std::uint16_t>(std::clamp(cur, lo, hi));
}

std::uint16_t GetSequenceFrameOf(short frame, const short s[6]) {
    return GetSequenceFrame(frame, s[1], s[2], s[0], s[3], s[4], s[5]);
}

double Atan2Safe(double y, double x) { return (y == 0.0 && x == 0.0) ? 0.0 : std::atan2(y, x); }
