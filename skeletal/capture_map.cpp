#include "skeletal/capture_map.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "character/base_directory_scope.h"
#include "character/figure.h"
#include "foundation/util/file_io.h"
#include "foundation/util/load_scope.h"
#include "foundation/util/reading_file.h"
#include "foundation/util/memory_pool.h"
#include "foundation/util/messages.h"
#include "foundation/util/stored_path.h"
#include "model/channel/channel_eval.h"
#include "model/io/skin_file.h"
#include "model/segment/segment.h"
#include "skeletal/capture.h"
#include "skeletal/forward_kinematics.h"
#include "skeletal/skeletal_channels.h"

namespace {

constexpr int kUnrecognizedCommand = 279;
constexpr int kCantFindSegment = 607;
constexpr int kBadMapLine = 608;
constexpr int kCantOpenMap = 609;

// The fields of each keyword, in order after it.
enum MapLayout {
    LAYOUT_ORIENTATION,      // sensor, reverse, roll, [angle when roll], segment
    LAYOUT_POSITION,         // sensor, segment
    LAYOUT_ROLL_PAIR,        // sensor, second sensor, value, segment
    LAYOUT_POSITION_PAIR,    // sensor, second sensor, segment
    LAYOUT_QUATERNION_PAIR,  // sensor, second sensor, reverse, segment
    LAYOUT_LENGTH,           // length, segment
    LAYOUT_OFFSET            // unit number, value
};

enum MapAction { ENTRY, STANDARD_SCALE, SCALE_SEGMENT, TRANSMIT_OFFSET };

struct Keyword {
    const char* word;
    MapLayout layout;
    MapAction action;
    std::int16_t kind;
    std::uint16_t usage;
};

const Keyword kKeywords[] = {
    {"quaternion", LAYOUT_ORIENTATION, ENTRY, CAPTURE_QUATERNION, SENSOR_QUATERNION},
    {"quaternionanchor", LAYOUT_ORIENTATION, ENTRY, CAPTURE_QUATERNION_ANCHOR,
     SENSOR_QUATERNION | SENSOR_POSITION},
    {"translate", LAYOUT_POSITION, ENTRY, CAPTURE_TRANSLATE, SENSOR_POSITION},
    {"endposition", LAYOUT_POSITION, ENTRY, CAPTURE_END_POSITION, SENSOR_POSITION},
    {"pivotposition", LAYOUT_POSITION, ENTRY, CAPTURE_PIVOT_POSITION, SENSOR_POSITION},
    {"rolldata2", LAYOUT_ROLL_PAIR, ENTRY, CAPTURE_ROLL_DATA2, SENSOR_POSITION},
    {"eulerdata", LAYOUT_ORIENTATION, ENTRY, CAPTURE_EULER, SENSOR_EULER},
    {"standardscale", LAYOUT_LENGTH, STANDARD_SCALE, 0, 0},
    {"scalesegment", LAYOUT_LENGTH, SCALE_SEGMENT, 0, 0},
    {"transmitoffset", LAYOUT_OFFSET, TRANSMIT_OFFSET, 0, 0},
    {"translate2", LAYOUT_POSITION_PAIR, ENTRY, CAPTURE_TRANSLATE2, SENSOR_POSITION},
    {"endposition2", LAYOUT_POSITION_PAIR, ENTRY, CAPTURE_END_POSITION2, SENSOR_POSITION},
    {"pivotposition2", LAYOUT_POSITION_PAIR, ENTRY, CAPTURE_PIVOT_POSITION2, SENSOR_POSITION},
    {"quaternion2", LAYOUT_QUATERNION_PAIR, ENTRY, CAPTURE_QUATERNION2, SENSOR_QUATERNION},
};

const Keyword* FindKeyword(const std::string& word) {
    for (const Keyword& k : kKeywords)
        if (EqualNoCase(k.word, word.c_str())) return &k;
    return nullptr;
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// The fields of one map line, taken from the left.
class MapFields {
public:
    explicit MapFields(const char* line) : at_(line) {}

    // The next field; false when the line has none left.
    bool Next(std::string* field) {
        while (IsBlank(*at_)) ++at_;
        if (!*at_) return false;
        const char* start = at_;
        while (*at_ && !IsBlank(*at_)) ++at_;
        field->assign(start, at_);
        return true;
    }
    // The rest of the line without its leading and trailing blanks (a segment name may
    // hold blanks); false when nothing is left.
    bool Rest(std::string* rest) {
        while (IsBlank(*at_)) ++at_;
        const char* end = at_ + std::strlen(at_);
        while (end > at_ && IsBlank(end[-1])) --end;
        rest->assign(at_, end);
        return !rest->empty();
    }

private:
    const char* at_;
};

bool ReadNumber(MapFields* fields, double* value) {
    std::string field;
    if (!fields->Next(&field)) return false;
    char* end = nullptr;
    errno = 0;
    *value = std::strtod(field.c_str(), &end);
    return end && *end == 0 && end != field.c_str() && errno == 0 && std::isfinite(*value);
}

bool ReadYesNo(MapFields* fields, std::uint32_t* flag) {
    std::string field;
    if (!fields->Next(&field)) return false;
    const char c = field[0];
    *flag = (c == 'Y' || c == 'y' || c == 'T' || c == 't' || c == '1' || c == 'D' || c == 'd') ? 1 : 0;
    return true;
}

bool ReadSensor(MapFields* fields, int groupSize, int sensorCount, std::int16_t* sensor) {
    std::string field;
    if (!fields->Next(&field)) return false;
    const int index = ParseSensorIndex(field.c_str(), groupSize, sensorCount);
    if (index < 0) return false;
    *sensor = static_cast<std::int16_t>(index);
    return true;
}

// A whole decimal number of the text from start to end; false for anything else.
bool WholeNumber(const char* start, const char* end, long long* value) {
    if (start == end || end - start > 9) return false;
    long long v = 0;
    for (const char* p = start; p < end; ++p) {
        if (*p < '0' || *p > '9') return false;
        v = v * 10 + (*p - '0');
    }
    *value = v;
    return true;
}

float BoneLength(const Segment* segment) {
    const HandleLink* link = segment->handleLink;
    if (!link || !link->start || !link->end) return 0;
    return PointDistance(&link->start->position, &link->end->position);
}

float CurrentYScale(const Segment* segment, float frame) {
    ChannelSet* set = SkeletalChannelsOf(segment);
    return set ? GetChannelValue(set, SKEL_Y_SCALE, frame) / 100.0f : 1.0f;
}

bool UsableFactor(double v) {
    return std::isfinite(v) && v > 0 && v < 1e30;
}

// "standardscale": sensor units per model unit, from the segment's bone as posed.
bool SetStandardScale(CaptureSession* session, Segment* segment, double length) {
    const double scale = length / BoneLength(segment);
    if (!UsableFactor(scale)) return false;
    session->standardScale = static_cast<float>(scale);
    return true;
}

// "scalesegment": scales the segment's bone to the length at the current frame and gives
// its child the inverse, so the segments below keep their size. 1, 0 for a length that
// cannot be reached, -1 when a key could not be set.
int ScaleSegmentToLength(CaptureSession* session, Segment* segment, double length) {
    const double s = length / (double(BoneLength(segment)) * session->standardScale);
    if (!UsableFactor(s)) return 0;
    const float frame = session->frame;
    // A channel keyed first here gets its rest key at frame 1 at the full 100 percent.
    const float rest = GetSkeletalDefaults()[SKEL_Y_SCALE];
    const float own = static_cast<float>(s * CurrentYScale(segment, frame) * 100.0);
    if (!SetSkeletalChannelKey(SKEL_Y_SCALE, segment, frame, own, rest, session->action)) return -1;
    if (Segment* child = segment->attachedRoot ? segment->attachedRoot : segment->firstChild) {
        const float inverse = static_cast<float>(CurrentYScale(child, frame) / s * 100.0);
        if (!SetSkeletalChannelKey(SKEL_Y_SCALE, child, frame, inverse, rest, session->action)) return -1;
    }
    if (session->handles) ComputeSkeletonPose(session->handles, session->figure, frame, POSE_PLAIN);
    return 1;
}

enum LineResult { LINE_READ, LINE_BAD, LINE_FAILED };

// The memory of an entry, taken before its segment is looked for, so that a pool with
// no memory left fails the read without blaming the line.
class EntryMemory {
public:
    explicit EntryMemory(bool wanted) : memory_(wanted ? PoolAlloc(sizeof(CaptureMapEntry)) : nullptr) {}
    ~EntryMemory() { PoolFree(memory_); }
    EntryMemory(const EntryMemory&) = delete;
    EntryMemory& operator=(const EntryMemory&) = delete;
    bool Missing() const { return !memory_; }
    // Puts the entry on the front of the list.
    void Push(const CaptureMapEntry& fields, CaptureInput* input) {
        CaptureMapEntry* entry = new (memory_) CaptureMapEntry(fields);
        memory_ = nullptr;
        entry->next = input->map;
        input->map = entry;
    }

private:
    void* memory_;
};

LineResult ReadMapLine(CaptureSession* session, const Keyword& k, MapFields* fields, CaptureInput* input,
                       int groupSize) {
    EntryMemory memory(k.action == ENTRY);
    if (k.action == ENTRY && memory.Missing()) return LINE_FAILED;
    CaptureMapEntry entry{};
    entry.kind = k.kind;
    double number = 0;
    const int count = input->sensorCount;
    switch (k.layout) {
        case LAYOUT_ORIENTATION:
            if (!ReadSensor(fields, groupSize, count, &entry.sensor) ||
                !ReadYesNo(fields, &entry.reverseFlag) || !ReadYesNo(fields, &entry.rollFlag))
                return LINE_BAD;
            if (entry.rollFlag) {
                if (!ReadNumber(fields, &number)) return LINE_BAD;
                entry.value = static_cast<float>(number);
            }
            break;
        case LAYOUT_POSITION:
            if (!ReadSensor(fields, groupSize, count, &entry.sensor)) return LINE_BAD;
            break;
        case LAYOUT_ROLL_PAIR:
            if (!ReadSensor(fields, groupSize, count, &entry.sensor) ||
                !ReadSensor(fields, groupSize, count, &entry.secondSensor) || !ReadNumber(fields, &number))
                return LINE_BAD;
            entry.value = static_cast<float>(number);
            break;
        case LAYOUT_POSITION_PAIR:
            if (!ReadSensor(fields, groupSize, count, &entry.sensor) ||
                !ReadSensor(fields, groupSize, count, &entry.secondSensor))
                return LINE_BAD;
            break;
        case LAYOUT_QUATERNION_PAIR:
            if (!ReadSensor(fields, groupSize, count, &entry.sensor) ||
                !ReadSensor(fields, groupSize, count, &entry.secondSensor) ||
                !ReadYesNo(fields, &entry.reverseFlag))
                return LINE_BAD;
            break;
        case LAYOUT_LENGTH:
            if (!ReadNumber(fields, &number)) return LINE_BAD;
            entry.scale = static_cast<float>(number);
            break;
        case LAYOUT_OFFSET: {
            double unit = 0;
            if (!ReadNumber(fields, &unit) || !ReadNumber(fields, &number)) return LINE_BAD;
            if (!input->offsets) return LINE_READ;  // the source has no transmitters
            // Only the units of the sensors there are have an offset.
            if (unit != std::floor(unit) || unit < 1 || unit > kTransmitterCount) return LINE_BAD;
            input->offsets[static_cast<int>(unit) - 1] = static_cast<float>(number);
            return LINE_READ;
        }
    }
    std::string name;
    if (!fields->Rest(&name)) return LINE_BAD;
    entry.segment = FindCaptureSegment(session, name.c_str());
    if (!entry.segment) return LINE_FAILED;
    switch (k.action) {
        case STANDARD_SCALE:
            return SetStandardScale(session, entry.segment, number) ? LINE_READ : LINE_BAD;
        case SCALE_SEGMENT: {
            const int scaled = ScaleSegmentToLength(session, entry.segment, number);
            return scaled > 0 ? LINE_READ : scaled == 0 ? LINE_BAD : LINE_FAILED;
        }
        case TRANSMIT_OFFSET:
            return LINE_READ;
        case ENTRY:
            break;
    }
    input->sensors[entry.sensor].usage |= k.usage;
    if (k.layout == LAYOUT_ROLL_PAIR || k.layout == LAYOUT_POSITION_PAIR ||
        k.layout == LAYOUT_QUATERNION_PAIR)
        input->sensors[entry.secondSensor].usage |= k.usage;
    memory.Push(entry, input);
    return LINE_READ;
}

Segment* FindInTree(Segment* first, const String& path) {
    for (Segment* s = first; s; s = s->nextSibling)
        if (SamePath(s->name.c_str(), path.Text())) return s;
    for (Segment* s = first; s; s = s->nextSibling) {
        Segment* child = s->firstChild ? s->firstChild : s->attachedRoot;
        if (Segment* found = FindInTree(child, path)) return found;
    }
    return nullptr;
}

}  // namespace

int ParseSensorIndex(const char* token, int groupSize, int sensorCount) {
    if (!token || sensorCount < 1) return -1;
    const char* end = token + std::strlen(token);
    long long index = 0;
    if (groupSize <= 0) {
        long long n = 0;
        if (!WholeNumber(token, end, &n) || n < 1) return -1;
        index = n - 1;
    } else {
        const char* dash = std::strchr(token, '-');
        long long unit = 0, station = 0;
        if (!dash || !WholeNumber(token, dash, &unit) || !WholeNumber(dash + 1, end, &station)) return -1;
        // A unit 0 or a station past the group would alias another sensor.
        if (unit < 1 || station < 1 || station > groupSize) return -1;
        index = (unit - 1) * groupSize + (station - 1);
    }
    return index >= sensorCount ? sensorCount - 1 : static_cast<int>(index);
}

Segment* FindCaptureSegment(CaptureSession* session, const char* name) {
    Figure* figure = session ? session->figure : nullptr;
    String path(name);
    {
        BaseDirectoryScope base(figure ? figure->path.Directory() : String());
        ResolveStoredPath(kPathStyleNative, &path);
    }
    if (Segment* found = figure ? FindInTree(figure->rootSegment, path) : nullptr) return found;
    ShowMessage(ResString(kCantFindSegment) + name, 7);
    return nullptr;
}

int ReadCaptureMap(CaptureSession* session, std::FILE* file, CaptureInput* input, int groupSize) {
    for (int i = 0; i < input->sensorCount; ++i) input->sensors[i].usage = 0;
    char line[kLineSize];
    while (ReadLine(line, sizeof line, file)) {
        MapFields fields(line);
        std::string word;
        if (!fields.Next(&word)) continue;
        const Keyword* keyword = FindKeyword(word);
        if (!keyword) {
            if (line[0] != '/' && line[0] != ',') MessageBoxRes(kUnrecognizedCommand, 0);
            continue;
        }
        const LineResult result = ReadMapLine(session, *keyword, &fields, input, groupSize);
        if (result == LINE_BAD) ShowMessage(ResString(kBadMapLine) + line, 0);
        if (result != LINE_READ) return 0;
    }
    return 1;
}

void FreeCaptureMap(CaptureMapEntry** list) {
    while (CaptureMapEntry* e = *list) {
        *list = e->next;
        PoolFree(e);
    }
}

int OpenCaptureMap(CaptureSession* session, const char* extension, CaptureInput* input, int groupSize) {
    if (!session->figure) return 0;
    // A segment name that could not be had would drive no segment, or another one.
    LoadScope scope;
    const String path = session->figure->path.WithoutExtension() + extension;
    // A failed open or read refuses the map, saying so (ReadingFile): a capture never drives
    // the segments of the lines read before the failure alone.
    ReadingFile file(path);
    if (!file) {
        if (!file.Refused()) ShowMessage(ResString(kCantOpenMap) + path, 0);
        return 0;
    }
    int read = ReadCaptureMap(session, file.get(), input, groupSize);
    file.Close();
    if (scope.Failed()) read = 0;
    if (!read) FreeCaptureMap(&input->map);
    return read;
}
