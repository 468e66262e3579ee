#include "staging/sequence_export.h"

#include <cmath>
#include <cstdio>
#include <new>

#include "foundation/util/messages.h"
#include "foundation/util/user_seam.h"
#include "model/io/dxf_export.h"
#include "model/io/mot_export.h"
#include "model/io/qtm_export.h"
#include "model/patch/patch_eval.h"
#include "model/segment/segment.h"
#include "staging/posed_scene.h"
#include "staging/render_output.h"
#include "render/render_errors.h"

namespace {

constexpr int kMessageNoActions = 691;      // ... as a QTM file
constexpr int kMessageNoMotActions = 14191;  // ... as a MOT file
constexpr int kStopped = 110;
constexpr int kCaptionIds[] = {587, 588, 589};  // "Creating DXF Frame: ", QTM, MOT

int CaptionId(SequenceKind kind) {
    return kind == kSequenceDxf ? kCaptionIds[0] : kind == kSequenceQtm ? kCaptionIds[1] : kCaptionIds[2];
}

// The first action of the first figure: its name (file name without folder and
// extension), its own length and its stride; false when the scene has none.
bool FirstAction(const Choreography* c, String* name, short* length, float* stride) {
    if (!c->figures || !c->figures->script) return false;
    const ScriptEntry* e = c->figures->script;
    *name = e->path.BaseName();
    *length = e->actionLength;
    *stride = e->stride;
    return true;
}

bool HasPosedChildren(const Segment* s) {
    return s->attachedRoot || s->firstChild;
}

void WriteMotion(SequenceKind kind, const PosedScene& scene) {
    if (kind == kSequenceQtm)
        WriteFrameHeader();
    else
        NextRealtimeFrame();
    for (const PosedSegment& posed : scene.Segments()) {
        const Segment* s = posed.segment;
        const std::string name = String(s->name.c_str()).BaseName().Text();
        if (kind == kSequenceQtm) {
            WriteMatrixLines(posed.placement, String(name.c_str()), s->nextSibling != nullptr,
                             HasPosedChildren(s));
        } else {
            float values[12];
            for (int r = 0; r < 3; ++r)
                for (int col = 0; col < 3; ++col) values[3 * r + col] = posed.placement.m[r][col];
            values[9] = posed.placement.t.x, values[10] = posed.placement.t.y,
            values[11] = posed.placement.t.z;
            WriteRealtimeChannel(values,
                                 MotSegmentInfo{name, s->nextSibling != nullptr, HasPosedChildren(s)});
        }
    }
}

// The run's files and its meter, on the ways out that did not complete them: memory refused
// to a step (the meter's text, a frame's posing) leaves by an exception, and the file being
// written must not stay open beside the older one until the next export, nor the meter stay
// up. A file that was completed or given up is not open any more, and goes nowhere here.
class SequenceRunEnd {
public:
    SequenceRunEnd(SequenceKind kind, const SequenceMeter& meter) : kind_(kind), meter_(meter) {}
    ~SequenceRunEnd() {
        if (kind_ == kSequenceDxf)
            DxfAbandon();
        else if (kind_ == kSequenceQtm)
            AbandonQtmFile();
        else
            AbandonRealtimeFile();
        if (!meterDown_ && meter_) {
            // The exception in flight tells the user already: memory refused again here (of
            // either kind: the meter's text is all it asks for) leaves the meter as it stands
            // rather than ending the program.
            try {
                meter_("", -1);
            } catch (...) {
            }
        }
    }
    SequenceRunEnd(const SequenceRunEnd&) = delete;
    SequenceRunEnd& operator=(const SequenceRunEnd&) = delete;
    // The meter taken down on the normal way out.
    void MeterDown() {
        meterDown_ = true;
        if (meter_) meter_("", -1);
    }

private:
    SequenceKind kind_;
    const SequenceMeter& meter_;
    bool meterDown_ = false;
};

std::string FrameText(float frame) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", frame);
    return text;
}

}  // namespace

int WritePosedDxfFaces(const PosedScene& scene) {
    PatchGrid grid;
    for (const PosedSegment& posed : scene.Segments()) {
        if (!posed.patches || !posed.Shown()) continue;
        for (const Patch& patch : *posed.patches) {
            EvaluatePatchInto(patch, &grid);
            for (int i = 0; i < 2; ++i)
                for (int j = 0; j < 2; ++j) {
                    const int k[4] = {3 * i + j, 3 * (i + 1) + j, 3 * (i + 1) + j + 1, 3 * i + j + 1};
                    if (!DxfWriteFace(grid.points[k[0]], grid.points[k[1]], grid.points[k[2]],
                                      grid.points[k[3]]))
                        return 0;
                }
        }
    }
    return 1;
}

int SequenceWrongWindowMessage(SequenceKind kind) {
    return kind == kSequenceDxf ? 590 : kind == kSequenceQtm ? 591 : 592;
}

int ExportFrameSequence(SequenceKind kind, Choreography* c, float first, float last, float step,
                        const SequenceMeter& meter) {
    String actionName;
    short actionLength = 0;
    float stride = 0;
    const bool hasAction = FirstAction(c, &actionName, &actionLength, &stride);
    // A motion file without an action would have no name, length or stride to give.
    if ((kind == kSequenceQtm || kind == kSequenceMot) && !hasAction) {
        MessageBoxRes(kind == kSequenceQtm ? kMessageNoActions : kMessageNoMotActions, 0);
        return 0;
    }
    const RenderRange range = MakeRenderRange(first, last, step);
    // The meter runs to one more than the frames, as the scene's own count does. It is kept
    // as a float: a range of more than 32767 frames would not fit a 16-bit count.
    const float total = std::trunc((last - first + 1.0f) / range.step) + 1.0f;
    const String output(c->outputFile.c_str());
    const RenderOutputScope scope(*c);
    if (!scope.Approved()) return 0;
    if (kind == kSequenceQtm && !OpenQtmFile(output)) {
        ReportQtmFailure();
        return 0;
    }
    if (kind == kSequenceMot && !OpenMotFile(output)) return 0;
    SequenceRunEnd end(kind, meter);
    // Ended on every way out: memory refused to a step (the meter's text, a frame's posing)
    // goes on to the window's command, and a busy spell left open would keep every later one's
    // end from showing the arrow.
    const BusyScope busy;
    // A scene whose action length is unknown still writes every frame of the range.
    const short length = actionLength > 0 ? actionLength : static_cast<short>(range.Count());
    if (kind == kSequenceQtm) WriteActionHeader(actionName, length, stride);
    if (kind == kSequenceMot) WriteActionHeaderEx(total, actionName, stride);
    int result = 1;
    PosedScene scene;
    for (int i = 0; i < range.Count(); ++i) {
        const float frame = range.FrameAt(i);
        if (kind == kSequenceDxf) {
            const int number = first == last ? 0 : range.NumberAt(i);
            if (!DxfBegin(output, number)) {
                result = 0;
                break;
            }
        }
        if (meter)
            meter(ResString(CaptionId(kind)).Text() + FrameText(frame) + " ",
                  static_cast<int>(i / total * 100));
        const int posed = Seam().AbortRequested() ? kStopped : scene.PoseAtFrame(c, frame);
        if (posed == 0) {
            if (kind == kSequenceDxf) {
                WritePosedDxfFaces(scene);
            } else {
                WriteMotion(kind, scene);
            }
        }
        if (kind == kSequenceDxf && !DxfEnd()) {
            result = 0;
            break;
        }
        if (posed == kStopped) break;  // Escape: what was written stays
        if (posed != 0) {
            // A scene that cannot be posed (no memory, a figure that cannot be read) is
            // reported, and the run is not a success.
            ShowRenderError(posed);
            result = 0;
            break;
        }
    }
    scene.Clear();
    // A file whose completion failed (no memory for the recorded channels, a write that
    // failed) has shown its message and is no success either.
    if (kind == kSequenceQtm && !CloseQtmFile()) result = 0;
    if (kind == kSequenceMot && !FinishRealtimeFile()) result = 0;
    end.MeterDown();
    return result;
}
