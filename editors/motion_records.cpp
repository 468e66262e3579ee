/*
 * Holds the steps that the muscle and spine code share: releasing a segment's motion data,
 * comparing segment names, measuring keys and boxes, and framing the text files. A file is written
 * by CreateMotionFile, which puts down the header line, then the caller's body, then
 * CloseMotionFile, without which nothing is put in place. Reading starts with OpenMotionFile,
 * which checks that header and leaves the stream at the next line. Frame files get their path from
 * AskMotionFramePath, which passes the typed name through MotionFramePath.
 */
#include "editors/motion_records.h"

#include <cmath>
#include <cstring>
#include <string>

#include "editors/muscle_keys.h"
#include "editors/spine.h"
#include "foundation/util/code_page.h"
#include "foundation/util/file_io.h"
#include "foundation/util/load_scope.h"
#include "foundation/util/messages.h"
#include "foundation/util/reading_file.h"
#include "foundation/util/stored_line.h"
#include "foundation/util/user_seam.h"
#include "model/channel/channel_set.h"
#include "model/segment/segment.h"
#include "skeletal/action.h"

SegmentMotion::~SegmentMotion() {
    FreeMuscleData(this);
    FreeSegmentSpine(this);
}

bool MotionKeysRecord(const Segment* segment, const Action* action, String* record) {
    // The registries keep the keys of actions alone: keys of no action have no record.
    return action && ActionKeysRecordOf(segment, action, record);
}

void PlayAction(Segment* segment, Action* action) {
    if (segment && action && !segment->action) segment->action = action;
}

String SegmentFilePart(const char* path) {
    if (!path) return String("");
    // The last separator of any kind (stored paths mix backslashes and slashes), on whole
    // characters: the second byte of ソ is a backslash.
    return String(FileNameOf(path).c_str());
}

// Folders play no part: "C:\work\Arm" and "old/arm" match. Two null paths match too, as both give
// an empty part.
bool SameSegmentName(const char* a, const char* b) {
    return EqualNoCase(SegmentFilePart(a).Text(), SegmentFilePart(b).Text());
}

float ModelSizeOf(const float boxMin[3], const float boxMax[3]) {
    const double dx = boxMax[0] - boxMin[0], dy = boxMax[1] - boxMin[1], dz = boxMax[2] - boxMin[2];
    const float size = float(std::sqrt(dx * dx + dy * dy + dz * dz));
    // A box of 3 by 4 by 0 gives 5, while a single point gives 1, so the result can be divided by.
    return size >= 1.0f ? size : 1.0f;
}

int LastKeyFrameOfSet(const ChannelSet* set) {
    int last = 0;
    if (!set || !set->channels) return 0;
    for (int c = 0; c < set->count; ++c) {
        const ControlPoint* first = set->channels[c].first;
        const ControlPoint* k = first;
        // Keys are an open chain; the bound guards against a corrupted loop.
        for (int guard = 0; k && guard < 1000000; ++guard) {
            // Keys hold their time counted from 0 and frames count from 1: a key at 9.0 is on
            // frame 10, and so is one at 9.5, as the fraction is cut off.
            const int frame = int(k->vectors[0]) + 1;
            if (frame > last) last = frame;
            if (!k->next || k->next == first) break;
            k = k->next;
        }
    }
    return last;
}

void NegateChannelKeys(ChannelSet* set, short c) {
    if (!set || c >= set->count) return;
    ControlPoint* first = set->channels[c].first;
    for (ControlPoint* k = first; k; k = k->next) {
        k->vectors[1] = -k->vectors[1];
        // Stops when the chain leads back to its start, or the first key would be negated twice.
        if (k->next == first) break;
    }
    UpdateChannelTangents(set, c);
}

int ScanMotionHeader(const char* line, const char* magic, short* version, short* format) {
    char word[kMotionLineSize];
    short v = 0, a = 0, b = 0, c = 0, d = 0, e = 0;
    // All seven fields must scan, and the outputs are set only after the magic matches too. "SPIN
    // 2 0 1 0 0 0" gives version 2 and format 1, the third number. The width 255 leaves room in
    // word for the closing null.
    if (std::sscanf(line, "%255s %hd %hd %hd %hd %hd %hd", word, &v, &a, &b, &c, &d, &e) != 7) return 0;
    if (std::strncmp(word, magic, 4) != 0) return 0;
    *version = v;
    *format = b;
    return 1;
}

bool ReadMotionLine(std::FILE* f, char* line) {
    return ReadLine(line, kMotionLineSize, f) != nullptr;
}

std::FILE* CreateMotionFile(ReplacingFile* file, const String& path, const char* magic, short version) {
    if (!CreateDirectoryPath(path) || !file->Open(path)) return nullptr;
    std::FILE* f = file->Stream();
    std::fprintf(f, "%s %hd %hd %hd %hd %hd %hd", magic, version, short(0), short(1), short(0), short(0),
                 short(0));
    WriteNewline(f);
    return f;
}

std::FILE* OpenMotionFile(ReadingFile* file, const char* magic, short newest, short* version,
                          const String* document) {
    std::FILE* f = file->get();
    if (!f) return nullptr;
    char line[kMotionLineSize];
    short format = 0;
    // The order matters: the line is scanned only once it has been read, and *version is compared
    // below only when the scan has set it.
    const bool kind = ReadMotionLine(f, line) && ScanMotionHeader(line, magic, version, &format);
    const bool ok = kind && *version <= newest;
    if (ok) return f;
    // (A read the system failed has said so.)
    if (document && !file->Refused())
        RefuseFile(*document, kind ? FileFault::kNewer : FileFault::kOtherKind);
    else if (kind)
        MessageBoxRes(kNewerSoftwareMessage, 0);
    file->Close();
    return nullptr;
}

void RefuseCutMotionFile(ReadingFile* file, const String& document) {
    if (!file->Refused() && !InFailedLoad()) RefuseFile(document, FileFault::kCutShort);
}

int CloseMotionFile(ReplacingFile* file) { return file->Commit() ? 1 : 0; }

bool MotionFramePath(const char* segmentName, const char* folder, const char* name, String* path) {
    // Refuses before *path is touched. The test for ".." takes it anywhere in the name, so "a..b"
    // is refused as well.
    if (!name || !*name || FirstCharOf(name, "\\/:") || std::strstr(name, "..")) return false;
    String file = String(segmentName).Directory();
    file.AppendPathPart(folder);
    file.AppendPathPart(name);
    *path = file;
    return true;
}

bool AskMotionFramePath(const char* segmentName, const char* folder, int promptId, const char* extension,
                        String* path) {
    std::string typed;
    if (!Seam().RequestText(ResString(promptId).Text(), &typed) || typed.empty()) return false;
    // Only the last ending goes: with the extension ".spf", "bent.old" becomes "bent.spf" and
    // "a.b.c" becomes "a.b.spf". The extension must bring its own dot. The name is checked after
    // this, in the form it will have on disk.
    const std::size_t dot = typed.rfind('.');
    if (dot != std::string::npos) typed.erase(dot);
    typed += extension;
    if (!MotionFramePath(segmentName, folder, typed.c_str(), path)) {
        MessageBoxRes(kFrameNameRefusedMessage, 0);
        return false;
    }
    // The question comes up only when the file exists, and any answer but 1 counts as a cancel.
    // *path is already set by then, so callers must go by the result.
    return !(FileExists(*path) && MessageBoxRes(27, 1) != 1);
}
