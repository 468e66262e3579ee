#include "model/segment/segment_file.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "foundation/util/document_names.h"
#include "foundation/util/load_scope.h"
#include "foundation/util/reading_file.h"
#include "foundation/util/messages.h"
#include "foundation/util/stored_line.h"
#include "foundation/util/stored_path.h"
#include "model/segment/edit_state.h"
#include "foundation/util/file_io.h"
#include "foundation/util/file_stamps.h"
#include "model/segment/text_lines.h"
#include "model/spline/cubic_segment.h"
#include "model/spline/spline_edit.h"
#include "model/segment/marker_block.h"
#include "model/segment/rotoscope_block.h"

namespace {

constexpr int kVersion = 4;
constexpr long kMaxCount = 0x7FFFFFFF;

ModelExportForm g_exportForm = nullptr;
ModelExportFormCheck g_exportFormCheck = nullptr;

const float* ZeroPivot() {
    static const float zero[3] = {0, 0, 0};
    return zero;
}

void ShowBox(int id) { MessageBoxRes(id, 0); }

bool IsDefaultSide(float alpha, float gamma, float magnitude) {
    return alpha == 0.0f && gamma == 0.0f && magnitude == 1.0f;
}

bool WriteSide(std::FILE* f, float alpha, float gamma, float magnitude) {
    if (IsDefaultSide(alpha, gamma, magnitude)) return WriteLine(f, "0");
    return WriteLine(f, "%g %g %g", alpha, gamma, magnitude);
}

bool WriteMarkerBlock(std::FILE* f, const EditState* state) {
    return WriteMarkerBlock(f, state ? &state->markers : nullptr);
}

bool WriteRotoscopeBlock(std::FILE* f, const EditState* state) {
    return WriteRotoscopeBlock(f, state ? &state->rotoscopes : nullptr);
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

bool RestIsBlank(const char* p) {
    while (IsBlank(*p)) ++p;
    return *p == 0;
}

bool ParseNumber(const char* p, float* v, char** end) {
    *v = std::strtof(p, end);
    return *end != p;
}
bool ParseNumber(const char* p, long* v, char** end) {
    *v = std::strtol(p, end, 10);
    return *end != p;
}
bool ParseNumber(const char* p, short* v, char** end) {
    const long value = std::strtol(p, end, 10);
    *v = static_cast<short>(value);
    return *end != p;
}

// sscanf(line, format, out...) for a format of blank-separated numeric conversions whose
// pointers match it ("%f", "%ld", "%hd"). Lines of plain numbers, nearly all that a
// segment file holds, are read by hand, as sscanf would read them: sscanf itself is most of
// the time a large model takes to read. Any other line is left to sscanf.
template <typename... T>
int ScanNumbers(const std::string& line, const char* format, T*... out) {
    const char* p = line.c_str();
    int fields = 0;
    bool stopped = false, plain = true;
    auto one = [&](auto* v) {
        if (stopped || !plain) return;
        char* end = nullptr;
        typename std::remove_pointer<decltype(v)>::type value;
        if (!ParseNumber(p, &value, &end)) {
            stopped = true;
            plain = RestIsBlank(p);  // the line ends here; anything else is sscanf's to judge
            return;
        }
        if (*end && !IsBlank(*end)) {
            plain = false;
            return;
        }
        *v = value;
        p = end;
        ++fields;
    };
    (one(out), ...);
    if (!plain) return std::sscanf(line.c_str(), format, out...);
    return fields == 0 && stopped ? EOF : fields;
}

// Owns the splines of a read in progress until they are handed over.
struct PendingSplines {
    SplineNode* list = nullptr;
    ~PendingSplines() { FreeSplines(&list); }
};

struct PointRecord {
    ControlPoint* cp;
    long attachTo;  // number of the chain predecessor, 0 when not attached
};

class SegmentReader {
public:
    SegmentReader(std::FILE* f) : lines_(f) {}

    enum Result { kOk, kMalformed, kTooNew, kNoMemory, kCutShort };

    // A read that ends before the model is complete (a line looked for at the end of the
    // file, or the last line cut: EndOfCountedRecords) is kCutShort.
    Result Read(bool keepBlocks) {
        const Result read = ReadModel(keepBlocks);
        // (A line looked for at the end, a line cut by the end, or a first line that did not
        // read, the file ending there. A whole line that does not read, or a first line of
        // another kind followed by more, is a damaged file's, or another kind's.)
        // Only a file whose first line names the kind (or an empty one) is this kind's cut.
        const bool ofKind = magic_ || (!firstLine_ && lines_.Ended());
        if (read == kMalformed && ofKind &&
            (lines_.Ended() || LastLineCut(lines_.Stream()) ||
             (version_ == 0 && OnlyEndRemains(lines_.Stream()))))
            return kCutShort;
        if (read != kOk) return read;
        switch (EndOfCountedRecords(lines_.Stream(), LastLine::kCouldBeCut)) {
            case RecordsEnd::kEnd: return kOk;
            case RecordsEnd::kCutShort: return kCutShort;
            default: return kMalformed;  // (a read the system failed is the file's to say)
        }
    }

    Result ReadModel(bool keepBlocks) {
        std::string line;
        if (!lines_.Next(&line)) return kMalformed;
        firstLine_ = true;
        magic_ = line.compare(0, 4, "SCUL") == 0;
        char magic[16];
        short v[6];
        if (std::sscanf(line.c_str(), "%15s %hd %hd %hd %hd %hd %hd", magic, &v[0], &v[1], &v[2], &v[3], &v[4],
                        &v[5]) != 7)
            return kMalformed;
        if (std::strcmp(magic, "SCUL") != 0) return kMalformed;
        version_ = v[0];
        style_ = v[2];
        if (version_ > kVersion) return kTooNew;
        if (version_ < 1) return kMalformed;
        long reserved;
        if (!Scan("%ld", 1, &reserved)) return kMalformed;
        // Coordinates, like every other the file holds, are finite numbers ("nan(1)" is none).
        if (!Scan("%f %f %f %f %f %f", 6, &bmin_[0], &bmin_[1], &bmin_[2], &bmax_[0], &bmax_[1], &bmax_[2]) ||
            !Finite(bmin_, 3) || !Finite(bmax_, 3))
            return kMalformed;
        if (!Scan("%f %f %f", 3, &pivot_[0], &pivot_[1], &pivot_[2]) || !Finite(pivot_, 3)) return kMalformed;
        if (version_ <= 2) {
            float lo = bmin_[2];
            bmin_[2] = -bmax_[2];
            bmax_[2] = -lo;
            pivot_[2] = -pivot_[2];
        }
        if (version_ == 4) {
            if (!ReadMarkers(keepBlocks) || !ReadRotoscopes(keepBlocks)) return kMalformed;
        }
        long splineCount;
        if (!Scan("%ld", 1, &splineCount) || splineCount < 0) return kMalformed;
        SplineNode** tail = &pending_.list;
        long running = 0;
        for (long s = 0; s < splineCount; ++s) {
            long pointCount;
            if (!Scan("%ld", 1, &pointCount) || pointCount < 0 || pointCount > kMaxCount) return kMalformed;
            if (pointCount == 0) continue;
            SplineNode* node = NewSplineNode(nullptr);
            if (!node) return kNoMemory;
            *tail = node;
            tail = &node->next;
            ControlPoint* last = nullptr;
            for (long i = 0; i < pointCount; ++i) {
                ControlPoint* cp = ReadPoint(&running);
                if (!cp) return noMemory_ ? kNoMemory : kMalformed;
                if (last) {
                    last->next = cp;
                    cp->prev = last;
                } else {
                    node->first = cp;
                }
                last = cp;
                if (cp->flags & CP_LOOP_END) {
                    if (cp == node->first) {
                        cp->flags &= ~CP_LOOP_END;
                    } else {
                        cp->next = node->first;
                        node->first->prev = cp;
                        // Points after a loop end would be lost from every walk.
                        if (i + 1 != pointCount) return kMalformed;
                    }
                }
            }
        }
        return ResolveNumbersAndChains() ? kOk : kMalformed;
    }

    void Discard() {
        SplineNode* list = TakeSplines();
        FreeSplines(&list);
    }

    SplineNode* TakeSplines() {
        SplineNode* list = pending_.list;
        pending_.list = nullptr;
        return list;
    }
    const float* BoundsMin() const { return bmin_; }
    const float* BoundsMax() const { return bmax_; }
    const float* Pivot() const { return pivot_; }
    std::unique_ptr<EditState>& Blocks() { return blocks_; }
    const std::vector<PointRecord>& Points() const { return points_; }

private:
    template <typename... Args>
    bool Scan(const char* format, int fields, Args... args) {
        std::string line;
        if (!lines_.Next(&line)) return false;
        return ScanNumbers(line, format, args...) == fields;
    }

    bool Finite(float x) { return std::isfinite(x); }
    bool Finite(const float* v, int n) {
        for (int i = 0; i < n; ++i)
            if (!Finite(v[i])) return false;
        return true;
    }

    ControlPoint* ReadPoint(long* running) {
        std::string line;
        if (!lines_.Next(&line)) return nullptr;
        short flagsRead = 0, attached = 0;
        long number = 0;
        float parameter = 0;
        int fields;
        if (version_ == 1) {
            short ignored;
            if (std::sscanf(line.c_str(), "%hd %hd %hd", &flagsRead, &ignored, &attached) != 3) return nullptr;
        } else {
            long att = 0;
            fields = ScanNumbers(line, "%hd %ld %ld %f", &flagsRead, &att, &number, &parameter);
            if (fields < 2 || att < 0 || att > 1) return nullptr;
            attached = static_cast<short>(att);
            if (fields < 3) number = 0;
            if (number < 0 || number >= static_cast<long>(kUnassignedNumber)) return nullptr;
            std::uint16_t f = static_cast<std::uint16_t>(flagsRead);
            if ((f & CP_HOOK) && (fields < 4 || !Finite(parameter))) return nullptr;
        }
        std::uint16_t flags = static_cast<std::uint16_t>(flagsRead);
        ControlPoint* cp = (flags & CP_HOOK) ? NewHookControlPoint() : NewControlPoint();
        if (!cp) {
            noMemory_ = true;
            return nullptr;
        }
        ++*running;
        cp->flags = flags;
        cp->number = (version_ == 1 || number == 0) ? static_cast<std::uint32_t>(*running)
                                                     : static_cast<std::uint32_t>(number);
        if (flags & CP_HOOK) SetHookParameter(cp, parameter);
        // Owned by the pending list from here on; links are made by the caller at once.
        PointRecord rec{cp, 0};
        bool ok = true;
        if (attached) {
            long to;
            ok = Scan("%ld", 1, &to) && to > 0 && to < static_cast<long>(kUnassignedNumber);
            rec.attachTo = ok ? to : 0;
        } else {
            float p[3];
            ok = Scan("%f %f %f", 3, &p[0], &p[1], &p[2]) && Finite(p[0]) && Finite(p[1]) && Finite(p[2]);
            if (ok) {
                if (version_ <= 2) p[2] = -p[2];
                cp->SetPosition(Vec3(p[0], p[1], p[2]));
            }
        }
        ok = ok && ReadSide(&cp->alphaIn, &cp->gammaIn, &cp->magnitudeIn) &&
             ReadSide(&cp->alphaOut, &cp->gammaOut, &cp->magnitudeOut);
        if (flags & CP_TANGENT_PLANE) {
            cp->alphaOut = 0;
            cp->planeLength = 0;
            cp->planeSign = -1.0f;
        }
        points_.push_back(rec);
        return ok ? cp : Orphan(cp);
    }

    ControlPoint* Orphan(ControlPoint* cp) {
        points_.pop_back();
        FreeControlPoint(cp);
        return nullptr;
    }

    bool ReadSide(float* alpha, float* gamma, float* magnitude) {
        std::string line;
        if (!lines_.Next(&line)) return false;
        float a = 0, g = 0, m = 1.0f;
        int n = ScanNumbers(line, "%f %f %f", &a, &g, &m);
        if (n == 1) {
            g = 0;
            m = 1.0f;
        } else if (n != 3) {
            return false;
        }
        if (!Finite(a) || !Finite(g) || !Finite(m)) return false;
        *alpha = a, *gamma = g, *magnitude = m;
        return true;
    }

    bool ReadMarkers(bool keep) {
        MarkerBlock markers;
        bool present = false;
        if (!ReadMarkerBlock([this](std::string* line) { return lines_.Next(line); }, &markers, &present))
            return false;
        if (keep && present) {
            EnsureBlocks();
            blocks_->markers = std::move(markers);
        }
        return true;
    }

    bool ReadRotoscopes(bool keep) {
        ViewRotoscopes slots;
        bool present = false;
        // Pictures a read drops are not looked for: no message, no question.
        DocumentNames names(style_);
        if (!ReadRotoscopeBlock([this](std::string* line) { return lines_.Next(line); }, &slots, &present,
                                keep ? names.Filter(kMsgTemplateOnNetwork) : nullptr,
                                [this](std::string* line) { return lines_.NextPath(line); }))
            return false;
        if (keep && present) {
            EnsureBlocks();
            blocks_->rotoscopes = std::move(slots);
        }
        return true;
    }

    void EnsureBlocks() {
        if (!blocks_) blocks_.reset(new EditState);
    }

    // Numbers: a repeated number goes to a fresh one after the highest (attach links name
    // the first point that carries a number). Chains: each attached point, with whatever
    // already follows it, goes to the end of its predecessor's chain; links to a missing
    // point, to itself or round in a circle make the file malformed.
    bool ResolveNumbersAndChains() {
        std::unordered_map<std::uint32_t, ControlPoint*> byNumber;
        byNumber.reserve(points_.size());
        std::uint32_t highest = 0;
        for (const PointRecord& r : points_) highest = std::max(highest, r.cp->number);
        for (const PointRecord& r : points_) {
            if (!byNumber.emplace(r.cp->number, r.cp).second) {
                if (highest + 1 >= kUnassignedNumber) return false;
                r.cp->number = ++highest;
                byNumber.emplace(r.cp->number, r.cp);
            }
        }
        for (const PointRecord& r : points_) {
            if (!r.attachTo) continue;
            auto at = byNumber.find(static_cast<std::uint32_t>(r.attachTo));
            if (at == byNumber.end()) return false;
            ControlPoint* pred = at->second;
            ControlPoint* head = pred;
            int guard = 0;
            while (head->attachPrev) {
                head = head->attachPrev;
                if (++guard > static_cast<int>(points_.size())) return false;
            }
            if (head == r.cp) return false;  // itself, or a circle
            ControlPoint* tail = pred;
            while (tail->attachNext) tail = tail->attachNext;
            tail->attachNext = r.cp;
            r.cp->attachPrev = tail;
        }
        // Members take the position of their chain's head; hooks ride on their segment.
        for (const PointRecord& r : points_) {
            if (r.cp->attachPrev) continue;
            Vec3 p = r.cp->Position();
            for (ControlPoint* m = r.cp->attachNext; m; m = m->attachNext) m->SetPosition(p);
        }
        for (const PointRecord& r : points_) {
            if (!(r.cp->flags & CP_HOOK)) continue;
            ControlPoint* s = FindHookSegmentStart(r.cp);
            if (!s || !s->next) continue;
            Vec3 at;
            EvalCubicSegment(s->Position(), s->In(), s->next->Out(), s->next->Position(), HookParameter(r.cp), at);
            r.cp->SetPosition(at);
        }
        return true;
    }

    TextLines lines_;
    int version_ = 0;
    int style_ = kPathStyleNative;
    bool noMemory_ = false;  // a point could not be had under the memory limit
    bool firstLine_ = false;  // the file had a first line
    bool magic_ = false;      // which began with the kind's word
    float bmin_[3] = {}, bmax_[3] = {}, pivot_[3] = {};
    PendingSplines pending_;
    std::vector<PointRecord> points_;
    std::unique_ptr<EditState> blocks_;
};

}  // namespace

void SetModelExportForm(ModelExportForm form, ModelExportFormCheck check) {
    g_exportForm = form;
    g_exportFormCheck = form ? check : nullptr;
}

int ModelFileLinesFit(Segment* segment, const std::string& name) {
    // Its export form's lines (the maps' paths) first, as the writer writes the form first.
    if (g_exportFormCheck && !g_exportFormCheck(segment, name)) return 0;
    EditState* state = segment ? segment->editState : nullptr;
    if (!state) return 1;
    // The templates' pictures, written into a scratch stream against the segment's own folder
    // as the writer writes them; without one the writer still refuses such a path itself.
    std::FILE* scratch = OpenScratchFile();
    if (!scratch) return 1;
    const LongPathRefusals refused;
    {
        BaseDirectoryScope base(String(name.c_str()).Directory());
        if (WriteMarkerBlock(scratch, state)) WriteRotoscopeBlock(scratch, state);
    }
    std::fclose(scratch);
    return refused.Any() ? 0 : 1;
}

namespace {
// The model's lines with the bounds given (below).
bool WriteModelLines(std::FILE* f, Segment* segment, const std::string& name, SplineNode* splines,
                     const float bmin[3], const float bmax[3]);
}  // namespace

int WriteModelFile(Segment* segment, const std::string& name, SplineNode* splines) {
    std::int32_t highest = segment ? segment->highestNumber : 0;
    NumberControlPoints(splines, &highest);
    if (segment) segment->highestNumber = highest;
    if (!CreateDirectoryPath(String(name.c_str()))) return 0;
    float bmin[3], bmax[3];
    ComputeMeshBounds(splines, bmin, bmax, false);
    if (g_exportForm && !g_exportForm(segment, name, bmin, bmax)) return 0;
    FileStampOwner document(segment);
    if (!ApproveReplacing(String(name.c_str()))) return 0;
    ReplacingFile file;
    if (!file.Open(String(name.c_str()))) return 0;
    if (!WriteModelLines(file.Stream(), segment, name, splines, bmin, bmax)) file.Fail();
    const bool ok = file.Commit();
    if (ok && segment) segment->flags &= ~SEG_MODEL_CHANGED;
    return ok ? 1 : 0;
}

bool WriteModelText(std::FILE* f, Segment* segment, const std::string& name, SplineNode* splines) {
    float bmin[3], bmax[3];
    ComputeMeshBounds(splines, bmin, bmax, false);
    return WriteModelLines(f, segment, name, splines, bmin, bmax);
}

namespace {

bool WriteModelLines(std::FILE* f, Segment* segment, const std::string& name, SplineNode* splines,
                     const float bmin[3], const float bmax[3]) {
    // The templates' pictures are kept relative to the segment's own folder.
    BaseDirectoryScope base(String(name.c_str()).Directory());
    const float* pivot = segment && segment->Pivot() ? segment->Pivot() : ZeroPivot();
    EditState* state = segment ? segment->editState : nullptr;
    bool ok = WriteLine(f, "SCUL %d %hd %hd %hd %hd %hd", kVersion, 0, 1, 0, 0, 0) && WriteLine(f, "0") &&
              WriteLine(f, "%g %g %g %g %g %g", bmin[0], bmin[1], bmin[2], bmax[0], bmax[1], bmax[2]) &&
              WriteLine(f, "%g %g %g", pivot[0], pivot[1], pivot[2]) && WriteMarkerBlock(f, state) &&
              WriteRotoscopeBlock(f, state) && WriteLine(f, "%d", CountSplines(splines));
    for (SplineNode* node = splines; ok && node; node = node->next) {
        ok = WriteLine(f, "%d", CountSplinePoints(node->first).count);
        for (ControlPoint* cp = node->first; ok && cp; cp = SplineWalkNext(cp)) {
            short flags = static_cast<short>(cp->flags & 0xFF9F);
            int attached = cp->attachPrev ? 1 : 0;
            if (cp->flags & CP_HOOK)
                ok = WriteLine(f, "%hd %d %ld %f", flags, attached, static_cast<long>(cp->number), HookParameter(cp));
            else
                ok = WriteLine(f, "%hd %d %ld", flags, attached, static_cast<long>(cp->number));
            if (ok && attached)
                ok = WriteLine(f, "%ld", static_cast<long>(cp->attachPrev->number));
            else if (ok)
                ok = WriteLine(f, "%g %g %g", cp->vectors[0], cp->vectors[1], cp->vectors[2]);
            ok = ok && WriteSide(f, cp->alphaIn, cp->gammaIn, cp->magnitudeIn) &&
                 WriteSide(f, cp->alphaOut, cp->gammaOut, cp->magnitudeOut);
        }
    }
    return ok;
}

}  // namespace

int ReadModelFile(Segment* segment, const std::string& name, ModelRecord** record, SplineNode** appendAt,
                  float* pivotOut, float boundsMin[3], float boundsMax[3], std::int32_t* highest) {
    LoadScope scope(kMsgSegmentNeedsMemory);
    // An open the system refused (not a missing file) or a read it failed, at any line, the
    // first included, refuses the file, saying so (ReadingFile): never a model cut short.
    const String named(name.c_str());
    ReadingFile file(std::fopen(name.c_str(), "rb"), named);
    std::FILE* f = file.get();
    if (!f) return 0;
    // The templates' pictures are named relative to the segment's own folder.
    BaseDirectoryScope base(String(name.c_str()).Directory());
    SegmentReader reader(f);
    SegmentReader::Result result = reader.Read(segment != nullptr);
    const bool refused = file.Refused();
    file.Close();
    // A request that failed anywhere (a name of a marker or a picture) fails the read whole.
    if (scope.Failed()) result = SegmentReader::kNoMemory;
    // What a failed read made goes before the message: its text needs memory of its own.
    if (result != SegmentReader::kOk) reader.Discard();
    if (refused) return 0;
    if (result == SegmentReader::kTooNew) {
        ShowBox(kMsgRequiresNewerSoftware);
        return 0;
    }
    if (result == SegmentReader::kNoMemory) {
        ShowBox(kMsgSegmentNeedsMemory);
        return 0;
    }
    // Cut short (a copy broken off, a full disk): said, naming it, and marked unread, so no
    // save writes over it unasked.
    if (result == SegmentReader::kCutShort) {
        RefuseFile(named, FileFault::kCutShort);
        return 0;
    }
    if (result != SegmentReader::kOk) {
        ShowBox(kMsgTroubleOpeningSegment);
        return 0;
    }
    bool load = *highest == 0;
    if (!load && *highest > 0) {
        for (const PointRecord& p : reader.Points()) {
            std::uint64_t shifted = std::uint64_t(p.cp->number) + std::uint64_t(*highest);
            if (shifted >= kUnassignedNumber) {
                SplineNode* list = reader.TakeSplines();
                FreeSplines(&list);
                ShowBox(kMsgTroubleOpeningSegment);
                return 0;
            }
        }
        for (const PointRecord& p : reader.Points()) p.cp->number += static_cast<std::uint32_t>(*highest);
    }
    SplineNode* list = reader.TakeSplines();
    // Tangents first, so that hooks are placed on their carrying segments as drawn.
    ForEachListPoint(list, [](ControlPoint* cp) { ComputeTangents(cp); });
    UpdateSplines(list);
    if (scope.Failed()) {
        FreeSplines(&list);
        ShowBox(kMsgSegmentNeedsMemory);
        return 0;
    }
    *highest = static_cast<std::int32_t>(MaxCpNumber(list));
    for (int i = 0; i < 3; ++i) {
        boundsMin[i] = reader.BoundsMin()[i];
        boundsMax[i] = reader.BoundsMax()[i];
    }
    if (load) {
        ModelRecord* r = NewEmptyModelRecord();
        r->name = name;
        r->splines = list;
        for (int i = 0; i < 3; ++i) r->pivot[i] = reader.Pivot()[i];
        *record = r;
    } else {
        *SplineListTail(appendAt) = list;
        if (pivotOut)
            for (int i = 0; i < 3; ++i) pivotOut[i] = reader.Pivot()[i];
    }
    if (segment) {
        if (std::unique_ptr<EditState>& blocks = reader.Blocks()) {
            if (!segment->editState) segment->editState = new EditState;
            if (blocks->HasMarkers()) segment->editState->markers = std::move(blocks->markers);
            if (blocks->HasRotoscopes()) segment->editState->rotoscopes = blocks->rotoscopes;
        }
        segment->flags |= SEG_ALIGN_NORMALS;
    }
    return 1;
}

int LoadSegmentModel(Segment* segment, const std::string& name) {
    LoadScope scope(kMsgSegmentNeedsMemory);
    ModelRecord* record = nullptr;
    float bmin[3], bmax[3];
    std::int32_t highest = 0;
    if (!ReadModelFile(segment, name, &record, nullptr, nullptr, bmin, bmax, &highest)) return 0;
    SplineNode* copy = nullptr;
    if (!CopySplines(record->splines, &copy) || scope.Failed()) {
        // The model read, but its working copy does not fit under the memory limit.
        FreeAttachedSplines(&copy);
        ReleaseModelRecord(record);
        ShowBox(kMsgSegmentNeedsMemory);
        return 0;
    }
    FreePatchArray(segment);
    FreeAttachedSplines(&segment->workingSplines);
    segment->SetModelRecord(record);
    segment->workingSplines = copy;
    UpdateSplines(copy);
    segment->name = name;
    segment->highestNumber = highest;
    for (int i = 0; i < 3; ++i) {
        segment->boundsMin[i] = bmin[i];
        segment->boundsMax[i] = bmax[i];
    }
    segment->flags |= SEG_PATCHES_STALE;
    return 1;
}

int ImportSegmentModel(Segment* segment, const std::string& name) {
    LoadScope scope(kMsgSegmentNeedsMemory);
    if (!segment->record) segment->SetModelRecord(NewEmptyModelRecord());
    SplineNode** model = segment->ModelSplines();
    SplineNode** tail = SplineListTail(model);
    std::int32_t highest = static_cast<std::int32_t>(MaxCpNumber(*model));
    if (highest <= 0) highest = -1;
    float bmin[3], bmax[3];
    if (!ReadModelFile(nullptr, name, nullptr, tail, nullptr, bmin, bmax, &highest)) return 0;
    SplineNode* added = *tail;
    OffsetMesh(added, Vec3(segment->Pivot()[0], segment->Pivot()[1], segment->Pivot()[2]));
    std::int32_t n = segment->highestNumber;
    if (highest > n) n = highest;
    NumberControlPoints(*model, &n);
    UpdateSplines(added);
    // The model keeps the new splines only with their working copy.
    if (scope.Failed() || !CopyModelToWorking(segment)) {
        *tail = nullptr;
        FreeSplines(&added);
        return 0;
    }
    segment->highestNumber = n;
    for (int i = 0; i < 3; ++i) {
        segment->boundsMin[i] = bmin[i];
        segment->boundsMax[i] = bmax[i];
    }
    segment->flags |= SEG_MODEL_CHANGED;
    return 1;
}
