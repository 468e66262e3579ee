#include "model/channel/channel_record.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "foundation/util/code_page.h"
#include "foundation/util/file_io.h"
#include "foundation/util/messages.h"
#include "foundation/util/stored_line.h"
#include "model/channel/channel_eval.h"
#include "model/channel/path.h"

namespace {

constexpr int kRecordVersion = 2;
constexpr const char* kNoPathName = "dummypathname";
constexpr int kNewerSoftwareMessage = 204;

// A name as it can be read back: one line of at most kLineTextBytes, so line ends inside it
// become blanks and a longer name is cut, between characters (a lone lead byte at the end
// would make another name, and take the line end with it on reading). The names are made to
// fit where they are given, so this changes none the program made.
std::string LineSafe(const char* text) { return NameForLine(text ? text : ""); }

bool IsDefaultSide(float alpha, float gamma, float magnitude) {
    return alpha == 0 && gamma == 0 && magnitude == 1.0f;  // either sign of zero
}

void WriteSide(std::FILE* f, float alpha, float gamma, float magnitude) {
    if (IsDefaultSide(alpha, gamma, magnitude))
        std::fputs("0", f);
    else
        std::fputs(FloatTexts({alpha, gamma, magnitude}).c_str(), f);
    WriteNewline(f);
}

}  // namespace

void WriteChannelKeys(std::FILE* f, const ControlPoint* first) {
    std::fprintf(f, "%hd", static_cast<short>(CountSplinePoints(first).count));
    WriteNewline(f);
    for (const ControlPoint* k = first; k; k = SplineWalkNext(k)) {
        std::fprintf(f, "%hd", static_cast<short>(k->flags & 0xFF9F));  // hidden and selected are not kept
        WriteNewline(f);
        std::fputs(FloatTexts({k->vectors[0], k->vectors[1]}).c_str(), f);
        WriteNewline(f);
        WriteSide(f, k->alphaIn, k->gammaIn, k->magnitudeIn);
        WriteSide(f, k->alphaOut, k->gammaOut, k->magnitudeOut);
        if (k->next == first) break;
    }
}

int WriteChannelSet(std::FILE* f, const ChannelSet* set) {
    for (int depth = 0; set; ++depth) {
        std::fprintf(f, "%hd %hd %hd", static_cast<short>(set->count), static_cast<short>(set->kind),
                     static_cast<short>(kRecordVersion));
        WriteNewline(f);
        std::fprintf(f, "%hd %hd %hd %hd %ld %g %g %g %g", set->view[0], set->view[1], set->view[2], set->view[3],
                     static_cast<long>(set->viewLong), set->viewRange[0], set->viewRange[1], set->viewRange[2],
                     set->viewRange[3]);
        WriteNewline(f);
        std::fputs(LineSafe(set->name.c_str()).c_str(), f);
        WriteNewline(f);
        std::fputs(set->path ? LineSafe(set->path->name.c_str()).c_str() : kNoPathName, f);
        WriteNewline(f);
        for (int i = 0; i < set->count; ++i) {
            std::fprintf(f, "%hd", static_cast<short>(set->channels[i].flags));
            WriteNewline(f);
            WriteChannelKeys(f, set->channels[i].first);
        }
        // The target follows as a complete block of its own.
        const bool hasTarget = set->target && set->target != set && depth < kMaxTargetDepth;
        std::fputs(hasTarget ? "1" : "0", f);
        WriteNewline(f);
        set = hasTarget ? set->target : nullptr;
    }
    return std::ferror(f) ? 0 : 1;
}

namespace {

// Reads one line; false at the end of the file.
bool NextLine(std::FILE* f, char* line) { return ReadLine(line, kLineSize, f) != nullptr; }

bool ReadSide(std::FILE* f, char* line, float* alpha, float* gamma, float* magnitude) {
    if (!NextLine(f, line)) return false;
    const int n = std::sscanf(line, "%f %f %f", alpha, gamma, magnitude);
    if (n == 1) {
        *gamma = 0;
        *magnitude = 1.0f;
    } else if (n != 3) {
        return false;
    }
    return std::isfinite(*alpha) && std::isfinite(*gamma) && std::isfinite(*magnitude);
}

}  // namespace

int ReadChannelKeys(std::FILE* f, ControlPoint** holder, SplineAllocFn allocate, float xScale, float yScale) {
    char line[kLineSize];
    short count = 0;
    if (!NextLine(f, line) || std::sscanf(line, "%hd", &count) != 1 || count < 0) return 0;
    ControlPoint* last = nullptr;
    for (short i = 0; i < count; ++i) {
        void* mem = allocate(sizeof(ControlPoint));
        if (!mem) return 0;
        ControlPoint* key = new (mem) ControlPoint();
        // Linked at once, so the caller frees it with the set however the read ends.
        if (last) {
            last->next = key;
            key->prev = last;
        } else {
            *holder = key;
        }
        last = key;
        float* block = static_cast<float*>(allocate(sizeof(float) * kVectorBlockFloats));
        if (!block) return 0;
        key->vectors = block;
        key->inTangent = block + 3;
        key->outTangent = block + 6;
        key->number = NextKeyNumber();
        short flags = 0;
        if (!NextLine(f, line) || std::sscanf(line, "%hd", &flags) != 1) return 0;
        // Channel curves are open chains: a loop-end flag would make every walk circle.
        key->flags = static_cast<std::uint16_t>(flags) & ~CP_LOOP_END;
        float x = 0, y = 0, z = 0;
        if (!NextLine(f, line) || std::sscanf(line, "%f %f %f", &x, &y, &z) < 2) return 0;
        x *= xScale;
        y *= yScale;
        // A key lies on a frame the program can show (x is the frame less 1), and its value
        // is a number: everything that counts frames or evaluates keys relies on it.
        if (!(x >= -kLastFrame && x <= kLastFrame) || !std::isfinite(y)) return 0;
        block[0] = x;
        block[1] = y;
        if (!ReadSide(f, line, &key->alphaIn, &key->gammaIn, &key->magnitudeIn)) return 0;
        if (!ReadSide(f, line, &key->alphaOut, &key->gammaOut, &key->magnitudeOut)) return 0;
    }
    for (ControlPoint* k = *holder; k && count > 0; k = k->next) UpdateKeyTangents(k);
    return 1;
}

namespace {

int ReadChannelSetAt(std::FILE* f, ChannelSet** holder, Path* paths, void* passOn, SplineAllocFn allocate,
                     int depth) {
    void* mem = allocate(sizeof(ChannelSet));
    if (!mem) return 0;
    ChannelSet* set = new (mem) ChannelSet();
    *holder = set;
    char line[kLineSize];
    short h[5] = {0, 0, 0, 0, 0};
    if (!NextLine(f, line)) return 0;
    const int fields = std::sscanf(line, "%hd %hd %hd %hd %hd", &h[0], &h[1], &h[2], &h[3], &h[4]);
    int version;
    float xScale = 1.0f, yDivisor = 1.0f;
    if (fields == 5) {
        version = 0;
        // Old blocks scale their keys by divisors from the file; 0 would make every key
        // infinite.
        if (h[2] == 0 || h[4] == 0) return 0;
        xScale = 1.0f / h[2];
        yDivisor = h[4];
    } else if (fields == 3) {
        version = h[2];
        if (version > kRecordVersion) {
            MessageBoxRes(kNewerSoftwareMessage, 0);
            return 0;
        }
        if (version < 0) return 0;
    } else {
        return 0;
    }
    // The count is a byte: a larger one would be cut and the channels after it misread.
    if (h[0] < 0 || h[0] > 255 || h[1] < 0 || h[1] > 255) return 0;
    set->count = static_cast<std::uint8_t>(h[0]);
    set->kind = static_cast<std::uint8_t>(h[1]);
    if (version == 2) {
        long viewLong = 0;
        if (!NextLine(f, line) ||
            std::sscanf(line, "%hd %hd %hd %hd %ld %f %f %f %f", &set->view[0], &set->view[1], &set->view[2],
                        &set->view[3], &viewLong, &set->viewRange[0], &set->viewRange[1], &set->viewRange[2],
                        &set->viewRange[3]) != 9)
            return 0;
        set->viewLong = static_cast<std::int32_t>(viewLong);
    } else {
        for (auto& v : set->view) v = -1;
        set->viewRange[0] = 0;
        set->viewRange[1] = 5.0f;
        set->viewRange[2] = -1.0f;
        set->viewRange[3] = 1.0f;
    }
    if (!NextLine(f, line)) return 0;
    set->name = line;
    char pathName[kLineSize];
    if (!NextLine(f, pathName)) return 0;
    if (set->count > 0) {
        void* channels = allocate(sizeof(Channel) * set->count);
        if (!channels) {
            set->count = 0;  // nothing for the caller's free to walk
            return 0;
        }
        set->channels = static_cast<Channel*>(channels);
        for (int i = 0; i < set->count; ++i) set->channels[i] = Channel{nullptr, nullptr, 0};
    }
    for (int i = 0; i < set->count; ++i) {
        short c[3] = {0, 0, 0};
        if (!NextLine(f, line)) return 0;
        const int n = std::sscanf(line, "%hd %hd %hd", &c[0], &c[1], &c[2]);
        if ((version == 0 && n != 3) || (version == 1 && n != 1) || n < 1) return 0;
        set->channels[i].flags = static_cast<std::uint16_t>(c[0]);
        const float yScale = version == 0 ? c[1] / yDivisor : 1.0f;
        if (!ReadChannelKeys(f, &set->channels[i].first, allocate, version == 0 ? xScale : 1.0f, yScale)) return 0;
    }
    short hasTarget = 0;
    if (!NextLine(f, line) || std::sscanf(line, "%hd", &hasTarget) != 1) return 0;
    if (hasTarget != 0) {
        // A target that cannot be read fails the whole read: the stream would otherwise be
        // left inside the target's block.
        if (depth >= kMaxTargetDepth) return 0;
        const int ok = ReadChannelSetAt(f, &set->target, paths, passOn, allocate, depth + 1);
        if (set->target) {
            // Owned by this set from here on, so a partly read target is freed with it.
            set->target->type = kChannelSetType;
            set->target->defaults = GetDefaultChannelValues();
        }
        if (!ok) return 0;
    }
    set->path = FindPathByName(String(pathName), paths);
    return 1;
}

}  // namespace

int ReadChannelSet(std::FILE* f, ChannelSet** holder, Path* paths, void* passOn, SplineAllocFn allocate) {
    return ReadChannelSetAt(f, holder, paths, passOn, allocate, 0);
}
