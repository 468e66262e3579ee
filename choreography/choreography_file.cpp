#include "choreography/choreography_file.h"

#include "choreography/choreography_views.h"
#include "choreography/dynamics.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "foundation/util/code_page.h"
#include "foundation/util/document_names.h"
#include "foundation/util/file_io.h"
#include "foundation/util/save_scope.h"
#include "foundation/util/file_stamps.h"
#include "foundation/util/file_name_checks.h"
#include "foundation/util/file_utils.h"
#include "foundation/util/load_scope.h"
#include "foundation/util/memory_pool.h"
#include "foundation/util/messages.h"
#include "foundation/util/reading_file.h"
#include "foundation/util/stored_line.h"
#include "foundation/util/stored_path.h"
#include "foundation/util/user_seam.h"
#include "model/channel/channel_eval.h"
#include "model/channel/channel_record.h"
#include "model/spline/cubic_segment.h"
#include "model/segment/marker_block.h"
#include "model/segment/rotoscope_block.h"

namespace {

constexpr int kMsgTroubleOpening = 192;
constexpr int kMsgTroubleSaving = 193;
constexpr int kMsgNewerSoftware = 204;
constexpr int kMsgLoading = 292;     // "Loading ["
constexpr int kMsgLoadingEnd = 293;  // "]"
// Most window states a file may hold.
constexpr int kMaxWindowStates = 1000;

WindowStateWriter g_windowStateWriter = nullptr;
// Display flag the file never keeps.
constexpr std::int32_t kDisplayNotSaved = 0x100;
// Display flag given to scenes saved before the frame rate was kept.
constexpr std::int32_t kDisplayOldTiming = 0x1000;

// Old figure sets: Ease, X, Y, Z Scale, a uniform Scale, Roll, Tilt, Swivel.
constexpr int kOldFigureChannels = 8;

void Line(std::FILE* f, const char* format, ...) __attribute__((format(printf, 2, 3)));
void Line(std::FILE* f, const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::vfprintf(f, format, args);
    va_end(args);
    WriteNewline(f);
}

// The dynamics record keeps a mass and a bounce in percent; the block holds the inverse
// mass and the bounce as a fraction.
float InverseMassOf(float mass) { return std::fabs(mass) == 0.0f ? 0.0f : 1.0f / mass; }
float BounceOf(float percent) { return percent * 0.01f; }

// The numbers on one line, a blank between them.
void NumLine(std::FILE* f, std::initializer_list<float> values, const char* tail = "") {
    Line(f, "%s%s", FloatTexts(values).c_str(), tail);
}
void NumLine(std::FILE* f, std::initializer_list<std::string> texts, const char* tail = "") {
    std::string text;
    for (const std::string& t : texts) {
        if (!text.empty()) text += ' ';
        text += t;
    }
    Line(f, "%s%s", text.c_str(), tail);
}

// The stored form of a file path against the base directory (the path itself without one),
// written on a line of its own. False when the line cannot hold it (said already): the save
// writes nothing more.
bool StoredLine(std::FILE* f, const String& path) {
    String stored;
    if (!StoredPathForLine(path, &stored)) return false;
    Line(f, "%s", stored.Text());
    return true;
}

// The first blank-separated word of a line ("%s" of an older form, not cut).
std::string FirstWord(const std::string& line) {
    const std::size_t start = line.find_first_not_of(" \t");
    if (start == std::string::npos) return std::string();
    return line.substr(start, line.find_first_of(" \t", start) - start);
}

// --- Writing -------------------------------------------------------------------------------

bool SideIsDefault(float alpha, float gamma, float magnitude) {
    return std::fabs(alpha) == 0.0f && std::fabs(gamma) == 0.0f && magnitude == 1.0f;
}

void WriteSide(std::FILE* f, float alpha, float gamma, float magnitude) {
    if (SideIsDefault(alpha, gamma, magnitude))
        Line(f, "0");
    else
        NumLine(f, {alpha, gamma, magnitude});
}

void WritePath(std::FILE* f, const Path* path) {
    // As every set on the path names it (model/channel/channel_record.cpp), so the two agree.
    Line(f, "%s", NameForLine(path->name.Text()).c_str());
    Line(f, "%hd", short(CountSplinePoints(path->spline).count));
    for (const ControlPoint* cp = path->spline; cp; cp = SplineWalkNext(cp)) {
        Line(f, "%hd", short(cp->flags & 0xFF9F));
        NumLine(f, {cp->vectors[0], cp->vectors[1], cp->vectors[2]});
        WriteSide(f, cp->alphaIn, cp->gammaIn, cp->magnitudeIn);
        WriteSide(f, cp->alphaOut, cp->gammaOut, cp->magnitudeOut);
    }
}

// A set without its target: lights keep their target as a block of its own.
void WriteSetAlone(std::FILE* f, const ChannelSet* set) {
    ChannelSet alone = *set;
    alone.target = nullptr;
    WriteChannelSet(f, &alone);
}

void WriteOptionalSet(std::FILE* f, const ChannelSet* set) {
    Line(f, "%hd", short(set ? set->type : 0));
    if (set && set->type == kChannelSetType) WriteSetAlone(f, set);
}

void WriteDynamics(std::FILE* f, const DynamicsBlock* d, const FigureNode* root) {
    if (!d) {
        Line(f, "0");
        return;
    }
    Line(f, "1");
    Line(f, "%d", 2);
    const float mass = d->inverseMass != 0 ? 1.0f / d->inverseMass : 0.0f;
    NumLine(f,
            {FloatText(mass, d->inverseMass, InverseMassOf), FloatText(d->bounce * 100.0f, d->bounce, BounceOf),
             FloatText(d->restingVelocity), FloatText(d->spin)},
            (" " + std::to_string(long(d->flags))).c_str());
    NumLine(f, {d->velocityDirection.x, d->velocityDirection.y, d->velocityDirection.z, d->speed});
    NumLine(f, {d->spinAxis.x, d->spinAxis.y, d->spinAxis.z, d->spinSpeed});
    Line(f, "%d", int(d->collideMode));
    if (d->collideMode == 3) {
        int count = 0;
        for (const FigureNode* other : d->listed)
            if (GetFigureIndex(root, other) >= 0) ++count;
        Line(f, "%d", count);
        for (const FigureNode* other : d->listed) {
            const int position = GetFigureIndex(root, other);
            if (position >= 0) Line(f, "%hd", short(position));
        }
    }
    Line(f, "%d", int(d->ranges.size()));
    // Without ranges the record ends at its count, as every reader of the format expects:
    // simulated keys would be nothing but a trap there (a body without ranges follows its
    // path, and a reader would take their "1" for the figure's script line).
    if (d->ranges.empty()) return;
    for (const FrameRange& r : d->ranges) NumLine(f, {r.start, r.end});
    if (!d->motion) {
        Line(f, "0");
        return;
    }
    Line(f, "1");
    WriteChannelSet(f, d->motion);
}

bool WriteFigures(std::FILE* f, const FigureNode* figure, const FigureNode* root, const String& base) {
    for (; figure; figure = figure->next) {
        SetBaseDirectory(base);
        if (!StoredLine(f, figure->path)) return false;
        Line(f, "%hd %hd %hd", short(figure->set ? figure->set->type : 0), short(figure->drawMode),
             short(figure->tracking));
        if (figure->set && figure->set->type == kChannelSetType) WriteChannelSet(f, figure->set);
        WriteDynamics(f, figure->dynamics, root);
        int tracks = 0, firstCount = 0;
        for (const ScriptEntry* t = figure->script; t; t = t->nextTrack) ++tracks;
        for (const ScriptEntry* e = figure->script; e; e = e->next) ++firstCount;
        Line(f, "%d %d", firstCount, tracks);
        for (const ScriptEntry* t = figure->script; t; t = t->nextTrack) {
            if (t != figure->script) {
                int n = 0;
                for (const ScriptEntry* e = t; e; e = e->next) ++n;
                Line(f, "%d", n);
            }
            for (const ScriptEntry* e = t; e; e = e->next) {
                SetBaseDirectory(base);
                if (e->flags & kEntryTween)
                    Line(f, "%s", kTweenName);
                else if (!StoredLine(f, e->path))
                    return false;
                Line(f, "%d %d %d %d %d %d %d", e->hold, e->length, (e->flags & kEntryOverlap) ? 1 : 0, e->start,
                     e->end, e->wait, (e->flags & kEntryStride) ? 1 : 0);
            }
        }
        Line(f, "0");
        Line(f, "%d %d", figure->next ? 1 : 0, figure->firstAttached ? 1 : 0);
        if (figure->firstAttached && !WriteFigures(f, figure->firstAttached, root, base)) return false;
    }
    return true;
}


void WriteKeyList(std::FILE* f, const KeyNode* list) {
    int n = 0;
    for (const KeyNode* k = list; k; k = k->next) ++n;
    Line(f, "%hd", short(n));
    for (const KeyNode* k = list; k; k = k->next) Line(f, "%ld %g", long(k->point ? k->point->number : 0), k->frame);
}

// Which lights and figures get key lists in the file: those holding keys, and one without
// any that comes before another of its path or file holding keys. A reader gives each list
// to the first light of its path (figure of its file) still without lists, so without the
// empty lists of the earlier one the later one's keys would go to it.
template <typename Object, typename KeyOf>
std::vector<const Object*> ObjectsWithKeyLists(const Object* first, KeyOf keyOf) {
    std::unordered_map<std::string, const Object*> lastKeyed;
    for (const Object* o = first; o; o = o->next)
        if (o->keys || o->targetKeys)
            if (auto key = keyOf(o)) lastKeyed[*key] = o;
    std::vector<const Object*> listed;
    for (const Object* o = first; o; o = o->next) {
        auto key = keyOf(o);
        if (!key) continue;
        auto last = lastKeyed.find(*key);
        if (last == lastKeyed.end()) continue;
        listed.push_back(o);
        if (last->second == o) lastKeyed.erase(last);
    }
    return listed;
}

bool WriteObjectKeyLists(std::FILE* f, Choreography* c, const String& base) {
    WriteKeyList(f, c->cameraKeys);
    WriteKeyList(f, c->cameraTargetKeys);
    const auto lights = ObjectsWithKeyLists(c->lights, [](const SceneLight* l) -> std::optional<std::string> {
        if (!l->set || !l->set->path) return std::nullopt;
        return NameForLine(l->set->path->name.Text());
    });
    Line(f, "%hd", short(lights.size()));
    for (const SceneLight* l : lights) {
        Line(f, "%s", NameForLine(l->set->path->name.Text()).c_str());
        WriteKeyList(f, l->keys);
        WriteKeyList(f, l->targetKeys);
    }
    const auto figures = ObjectsWithKeyLists(c->figures, [](const FigureNode* fig) -> std::optional<std::string> {
        return FilePathKey(fig->path.Text());
    });
    Line(f, "%hd", short(figures.size()));
    for (const FigureNode* fig : figures) {
        SetBaseDirectory(base);
        if (!StoredLine(f, fig->path)) return false;
        WriteKeyList(f, fig->keys);
        WriteKeyList(f, fig->targetKeys);
    }
    return true;
}

// --- Reading -------------------------------------------------------------------------------

// A record of the scene being read, or null when the system refused memory for it: the read
// then fails as memory running out (NoteLoadRefused), and the open says Low Memory.
template <typename T, typename... Args>
T* NewRecord(Args&&... args) {
    T* made = new (std::nothrow) T{std::forward<Args>(args)...};
    if (!made) NoteLoadRefused();
    return made;
}

class ChoreographyReader {
public:
    ChoreographyReader(std::FILE* file, Choreography* c, int mode) : file_(file), c_(c), mode_(mode) {}

    int Read() {
        const int read = ReadScene();
        // A scene that ends before it is whole (a line missing at the end of the file, or its
        // last line, a number, cut: EndOfRecords) was cut short; a file whose first line is
        // another kind's is no scene cut.
        if (!read && !hasPending_ && ofKind_) cut_ = cut_ || OnlyEndRemains(file_);
        return read;
    }
    bool CutShort() const { return cut_; }

    int ReadScene() {
        base_ = GetBaseDirectory();
        if (!ReadHeader()) return 0;
        if (!(mode_ & kReadObjects)) return 1;
        if (!ReadObjects()) return 0;
        SetBaseDirectory(base_);
        // A trailing block that does not read fails the whole read: its markers and dynamics
        // settings would otherwise be lost without a word.
        if (version_ >= 6 && !ReadTrailingBlock()) return 0;
        // Its last line, numbers, without its line end was cut there.
        if (hasPending_) return 1;
        switch (EndOfCountedRecords(file_, LastLine::kCouldBeCut)) {
            case RecordsEnd::kEnd: return 1;
            case RecordsEnd::kCutShort: cut_ = true; return 0;
            default: return 0;
        }
    }

    // A line was too long for any path, or a read failed: the file is refused whole.
    bool Damaged() const { return Refusal() != PathLine::kRead; }
    // What refused the file (RefuseDamagedFile says it): a line too long, or a failed read.
    PathLine Refusal() const { return EndOfReading(file_, refusal_); }

private:
    bool Next() {
        if (hasPending_) {
            std::memcpy(line_, pending_, kLineSize);
            hasPending_ = false;
            return true;
        }
        return ReadLine(line_, kLineSize, file_) != nullptr;
    }
    // A line that holds a path (the output, a figure's or an action's file, a picture, the
    // file names of a snapshot), read whole however long a line it was written on.
    bool NextPath(std::string* line) {
        if (hasPending_) {
            hasPending_ = false;
            *line = pending_;
            return true;
        }
        const PathLine got = ReadPathLine(file_, line);
        if (refusal_ == PathLine::kRead && RefusesFile(got)) refusal_ = got;
        return got == PathLine::kRead;
    }
    ChoreographyViews* Views() {
        if (!c_->views) c_->views = NewRecord<ChoreographyViews>();
        return c_->views;
    }
    bool NextShort(short* value) { return Next() && std::sscanf(line_, "%hd", value) == 1; }
    bool NextInt(int* value) { return Next() && std::sscanf(line_, "%d", value) == 1; }

    bool ReadHeader() {
        char magic[kLineSize];
        short h[6];
        const bool read = Next();
        ofKind_ = !read || std::strncmp(line_, "CHOR", 4) == 0;
        if (!read || std::sscanf(line_, "%255s %hd %hd %hd %hd %hd %hd", magic, &h[0], &h[1], &h[2], &h[3], &h[4],
                                 &h[5]) != 7)
            return false;
        // The magic is compared first, so that another kind of file is not taken for a newer one.
        if (std::strncmp(magic, "CHOR", 4) != 0) return false;
        version_ = h[0];
        style_ = h[2];
        names_ = DocumentNames(style_);
        if (version_ > kChoreographyVersion) {
            MessageBoxRes(kMsgNewerSoftware, 0);
            ofKind_ = false;  // (said: no cut of this version's)
            return false;
        }
        if (version_ < 1) return false;
        const bool header = mode_ & kReadHeader;
        short length = 0;
        float start = 0, end = 0, step = 0;
        if (!Next()) return false;
        const int n = std::sscanf(line_, "%hd %f %f %f", &length, &start, &end, &step);
        if (n < 1 || length < 1) return false;
        if (header) {
            c_->length = length;
            if (n >= 4) {
                c_->renderStart = start;
                c_->renderEnd = end;
                c_->frameStep = step;
            } else {
                c_->renderStart = 1.0f;
                c_->renderEnd = float(length);
                c_->frameStep = 1.0f;
            }
        }
        short rate = 30;
        if (version_ >= 12 && (!NextShort(&rate) || rate < 1)) return false;
        if (header || c_->frameRate == 0) c_->frameRate = rate;
        c_->secondsPerFrame = 1.0f / float(c_->frameRate);

        short preset = 2, width = 320, height = 240;
        float aspect = 1.0f;
        if (version_ >= 3 && version_ <= 5) {
            // "%hd %hd %hd %f %s": the picture's name is the word after the four numbers, whole.
            std::string line;
            int at = 0;
            if (!NextPath(&line) ||
                std::sscanf(line.c_str(), "%hd %hd %hd %f%n", &preset, &width, &height, &aspect, &at) < 4)
                return false;
            preset = 0;
            std::string name = FirstWord(line.substr(std::size_t(at)));
            if (!name.empty() && names_.Take(&name, kMsgTemplateOnNetwork) == kDocumentNameNoMemory)
                return false;
            if (!name.empty()) {
                if (!Views()) return false;
                c_->views->cameraRotoscope.picture = name;
                c_->cameraPicture = name.c_str();
            }
        } else if (version_ >= 6) {
            if (!Views()) return false;
            for (Rotoscope& r : c_->views->rotoscopes)
                if (!ReadRotoscope(&r)) return false;
            if (!ReadRotoscope(&c_->views->cameraRotoscope)) return false;
            c_->cameraPicture = c_->views->cameraRotoscope.picture.c_str();
            if (!Next() || std::sscanf(line_, "%hd %hd %hd %f", &preset, &width, &height, &aspect) < 4) return false;
        }
        if (aspect <= 0.001f || !(aspect == aspect)) aspect = 1.0f;
        if (header) {
            c_->sizePreset = preset;
            c_->outputWidth = width;
            c_->outputHeight = height;
            c_->pixelAspect = aspect;
        }
        std::int32_t flags = c_->displayFlags;
        if (version_ >= 8) {
            std::string outputLine;
            if (!NextPath(&outputLine)) return false;
            String output(outputLine.c_str());
            // The output is only written by a render: a logical drive no project names yet
            // is kept as it stands and asked for when the scene renders, not while it opens.
            const bool later = style_ == kPathStyleNative && IsOnUnknownLogicalDrive(output);
            // A device or stream output name has been refused with its message; the scene
            // opens and keeps the name, which a render refuses again.
            if (!later && !ResolveStoredPath(style_, &output) && CheckFileName(output.Text()) == kFileNameSound)
                return false;
            if (header) c_->outputFile = output.Text();
            long word = 0;
            if (!Next() || std::sscanf(line_, "%ld", &word) != 1) return false;
            flags = std::int32_t(word);
        }
        if (version_ < 12) flags |= kDisplayOldTiming;
        c_->displayFlags = flags;
        return true;
    }

    // A picture record, its stored name resolved against the base directory.
    bool ReadRotoscope(Rotoscope* r) {
        return ::ReadRotoscope(
            [this](std::string* line) {
                if (!Next()) return false;
                *line = line_;
                return true;
            },
            r, names_.Filter(kMsgTemplateOnNetwork), [this](std::string* line) { return NextPath(line); });
    }

    bool ReadSide(float* alpha, float* gamma, float* magnitude) {
        if (!Next()) return false;
        const int n = std::sscanf(line_, "%f %f %f", alpha, gamma, magnitude);
        if (n == 1) {
            *gamma = 0;
            *magnitude = 1.0f;
            return true;
        }
        return n == 3;
    }

    bool ReadPath(Path* path) {
        if (!Next()) return false;
        path->name = line_;
        short count;
        if (!NextShort(&count) || count < 0) return false;
        ControlPoint* last = nullptr;
        for (short i = 0; i < count; ++i) {
            short flags;
            if (!NextShort(&flags)) return false;
            ControlPoint* cp = NewControlPoint();
            if (!cp) return false;
            cp->number = kUnassignedNumber;
            cp->flags = std::uint16_t(flags) & ~CP_LOOP_END;
            AppendPathPoint(path, last, cp);
            last = cp;
            float v[3];
            if (!Next() || std::sscanf(line_, "%f %f %f", &v[0], &v[1], &v[2]) != 3) return false;
            if (version_ <= 9) v[2] = -v[2];
            cp->SetPosition(Vec3(v[0], v[1], v[2]));
            if (!ReadSide(&cp->alphaIn, &cp->gammaIn, &cp->magnitudeIn)) return false;
            if (!ReadSide(&cp->alphaOut, &cp->gammaOut, &cp->magnitudeOut)) return false;
            NextKeyNumber();
            if (flags & CP_LOOP_END) {
                // The loop end closes the spline onto its first point; nothing after it is read.
                cp->flags |= CP_LOOP_END;
                cp->next = path->spline;
                path->spline->prev = cp;
                break;
            }
        }
        for (ControlPoint* cp = path->spline; cp; cp = SplineWalkNext(cp)) ComputeTangents(cp);
        return true;
    }

    bool ReadSet(ChannelSet** holder) {
        const int ok = ReadChannelSet(file_, holder, c_->paths, nullptr, ChannelPoolAlloc);
        // A partly read set is owned from here on and freed with its holder.
        if (*holder) (*holder)->type = kChannelSetType;
        return ok == 1;
    }

    // A camera set of an older file has fewer channels: the missing ones start without keys.
    bool WidenCamera() {
        ChannelSet* set = c_->camera;
        if (set->count == kCameraChannels) return true;
        if (set->count > kCameraChannels) return false;
        auto* channels = static_cast<Channel*>(ChannelPoolAlloc(sizeof(Channel) * kCameraChannels));
        if (!channels) return false;
        for (int i = 0; i < kCameraChannels; ++i)
            channels[i] = i < set->count ? set->channels[i] : Channel{nullptr, nullptr, CHANNEL_SHOWN};
        if (set->channels) ChannelPoolFree(set->channels);
        set->channels = channels;
        set->count = kCameraChannels;
        return true;
    }

    bool ReadObjects() {
        short count;
        if (!NextShort(&count) || count < 0) return false;
        Path** link = &c_->paths;
        for (short i = 0; i < count; ++i) {
            Path* path = NewRecord<Path>(nullptr, nullptr, String());
            if (!path) return false;
            *link = path;
            link = &path->next;
            if (!ReadPath(path)) return false;
        }
        short type;
        if (!NextShort(&type)) return false;
        if (type == kChannelSetType) {
            if (!ReadSet(&c_->camera)) return false;
            c_->camera->defaults = GetDefaultCameraChannels();
            if (!WidenCamera()) return false;
        }
        if (!NextShort(&type)) return false;
        if (type == kChannelSetType) {
            if (!ReadSet(&c_->cameraTarget)) return false;
            c_->cameraTarget->defaults = GetDefaultChannelValues();
        }
        if (!NextShort(&count) || count < 0) return false;
        SceneLight** lightLink = &c_->lights;
        for (short i = 0; i < count; ++i) {
            SceneLight* light = NewRecord<SceneLight>();
            if (!light) return false;
            *lightLink = light;
            lightLink = &light->next;
            // A light is its channel set: one without it (a damaged file) is refused, so that
            // nothing later meets a light with no name, path or channels.
            if (!NextShort(&type) || type != kChannelSetType) return false;
            if (!ReadSet(&light->set)) return false;
            // Every channel a light holds needs a default.
            if (light->set->count > kLightChannels) return false;
            light->set->defaults = GetDefaultLightChannels();
            if (version_ >= 2) {
                short hasTarget;
                if (!NextShort(&hasTarget)) return false;
                if (hasTarget) {
                    FreeChannelSet(&light->set->target, ChannelPoolFree);
                    if (!ReadSet(&light->set->target)) return false;
                    light->set->target->defaults = GetDefaultChannelValues();
                }
            }
        }
        if (!c_->currentLight) c_->currentLight = c_->lights;
        if (!NextShort(&count)) return false;
        if (count != 0 && !ReadFigure(&c_->figures, 0)) return false;
        if (!c_->currentFigure) c_->currentFigure = c_->figures;
        ResolveListedCharacters();
        return true;
    }

    // Listed characters are stored as pre-order positions in the figure tree, attached
    // figures counted; a position that names no figure is dropped.
    void ResolveListedCharacters() {
        for (auto& [block, positions] : listed_)
            for (short position : positions)
                if (FigureNode* other = GetFigureByIndex(c_->figures, position)) block->listed.push_back(other);
        listed_.clear();
    }

    // Old figure sets: eight channels with a uniform Scale; its keys, when it has any, become
    // the keys of all three axis scales.
    bool ConvertOldFigureSet(FigureNode* figure) {
        ChannelSet* old = figure->set;
        if (old->count != kOldFigureChannels) return old->count == kFigureChannels;
        ChannelSet* set = NewFigureSet(String(figure->path.Text()).FileName());
        if (!set) return false;
        auto move = [&](int from, int to) {
            set->channels[to] = old->channels[from];
            old->channels[from] = Channel{nullptr, nullptr, 0};
        };
        move(0, kFigEase);
        if (old->channels[4].first) {
            for (const ControlPoint* key = old->channels[4].first; key; key = SplineWalkNext(key))
                for (short axis = kFigXScale; axis <= kFigZScale; ++axis)
                    if (!SetChannelKeyWithAlloc(set, axis, key->vectors[0] + 1.0f, key->vectors[1], ChannelPoolAlloc,
                                                ChannelPoolFree)) {
                        FreeChannelSet(&set, ChannelPoolFree);
                        return false;
                    }
        } else {
            move(1, kFigXScale);
            move(2, kFigYScale);
            move(3, kFigZScale);
        }
        move(5, kFigRoll);
        move(6, kFigTilt);
        move(7, kFigSwivel);
        set->path = old->path;
        set->target = old->target;
        old->target = nullptr;
        FreeChannelSet(&figure->set, ChannelPoolFree);
        figure->set = set;
        return true;
    }

    bool ReadDynamics(FigureNode* figure) {
        int present;
        if (!NextInt(&present)) return false;
        if (!present) return true;
        int version;
        if (!NextInt(&version)) return false;
        if (version > 2) {
            MessageBoxRes(kMsgNewerSoftware, 0);
            return false;
        }
        DynamicsBlock* d = NewRecord<DynamicsBlock>();
        if (!d) return false;
        figure->dynamics = d;  // freed with the figure when the read fails later
        float mass = 0, percent = 0;
        long flags = d->flags;
        if (!Next() || std::sscanf(line_, "%f %f %f %f %ld", &mass, &percent, &d->restingVelocity, &d->spin, &flags) < 3)
            return false;
        d->flags = std::int32_t(flags);
        d->bounce = BounceOf(percent);
        d->inverseMass = InverseMassOf(mass);
        if (version >= 2) {
            Vec3& v = d->velocityDirection;
            Vec3& s = d->spinAxis;
            if (!Next() || std::sscanf(line_, "%f %f %f %f", &v.x, &v.y, &v.z, &d->speed) != 4) return false;
            if (!Next() || std::sscanf(line_, "%f %f %f %f", &s.x, &s.y, &s.z, &d->spinSpeed) != 4) return false;
            int mode;
            if (!NextInt(&mode)) return false;
            d->collideMode = mode;
            if (mode == 3) {
                int n;
                if (!NextInt(&n) || n < 0) return false;
                std::vector<short> positions;
                for (int i = 0; i < n; ++i) {
                    short position;
                    if (!NextShort(&position)) return false;
                    positions.push_back(position);
                }
                listed_.push_back({d, std::move(positions)});
            }
        }
        int ranges;
        if (!NextInt(&ranges) || ranges < 0) return false;
        if (ranges == 0) {
            // Files written before the record kept to its form may hold simulated keys after
            // a count of 0: a line that is "1" alone (a script line has two numbers).
            if (version_ < 13 || !Next()) return version_ < 13;
            int one = 0;
            char extra = 0;
            if (std::sscanf(line_, "%d %c", &one, &extra) == 1 && one == 1) {
                if (!ReadSet(&d->motion)) return false;
                d->motion->defaults = GetDefaultMotionChannels();
                return true;
            }
            std::memcpy(pending_, line_, kLineSize);  // the script line: read again next
            hasPending_ = true;
            return true;
        }
        for (int i = 0; i < ranges; ++i) {
            FrameRange r;
            if (!Next() || std::sscanf(line_, "%f %f", &r.start, &r.end) != 2) return false;
            d->ranges.push_back(r);
        }
        int motion;
        if (!NextInt(&motion)) return false;
        if (motion) {
            if (!ReadSet(&d->motion)) return false;
            // The simulation makes its motion with every default 0: a channel without keys
            // reads back as it was written.
            d->motion->defaults = GetDefaultMotionChannels();
        }
        return true;
    }

    // The entry, or null; memory a container is refused on the way leaves by an exception, the
    // entry going first.
    ScriptEntry* NewEntry(const String& stored) {
        ScriptEntry* e = NewRecord<ScriptEntry>();
        if (!e) return nullptr;
        try {
            return FillEntry(e, stored);
        } catch (...) {
            delete e;
            throw;
        }
    }

    ScriptEntry* FillEntry(ScriptEntry* e, const String& stored) {
        e->path = stored;
        // A tween names no file: it is not looked for.
        if (stored == kTweenName) {
            e->flags |= kEntryTween;
            e->actionLength = 1;
            return e;
        }
        SetBaseDirectory(base_);
        // Taken as every file a document names is, before its header is read: a file that
        // is refused, declined or not resolved fails the read, as the scene needs it.
        std::string named = stored.Text();
        if (names_.Take(&named, kMsgActionOnNetwork) != kDocumentNameFile) {
            delete e;
            return nullptr;
        }
        e->path = named.c_str();
        if (e->path.Extension() == "mor")
            ReadMorphFileHeader(e->path, &e->actionLength, &e->stride);
        else
            ReadActionFileHeader(e->path, &e->actionLength, &e->stride);
        return e;
    }

    // "%s %hd %hd %hd": action path, hold, length, overlap of an older entry.
    ScriptEntry* ReadOldEntry() {
        std::string line;
        short hold, length, overlap;
        if (!NextPath(&line)) return nullptr;
        // The action's path is the first word, whole; the three numbers follow it.
        const std::string path = FirstWord(line);
        const std::size_t after = line.find_first_not_of(" \t") + path.size();
        if (path.empty() || std::sscanf(line.c_str() + after, "%hd %hd %hd", &hold, &length, &overlap) != 3)
            return nullptr;
        ScriptEntry* e = NewEntry(String(path.c_str()));
        if (!e) return nullptr;
        e->hold = hold;
        e->length = length;
        e->end = length;
        if (overlap) e->flags |= kEntryOverlap;
        return e;
    }

    ScriptEntry* ReadEntry() {
        if (version_ < 5) return ReadOldEntry();
        std::string line;
        if (!NextPath(&line)) return nullptr;
        const String stored(line.c_str());
        short v[7];
        if (!Next() || std::sscanf(line_, "%hd %hd %hd %hd %hd %hd %hd", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5],
                                   &v[6]) != 7)
            return nullptr;
        ScriptEntry* e = NewEntry(stored);
        if (!e) return nullptr;
        e->hold = v[0];
        e->length = v[1];
        if (v[2]) e->flags |= kEntryOverlap;
        e->start = v[3];
        e->end = v[4];
        e->wait = v[5];
        if (v[6]) e->flags |= kEntryStride;
        return e;
    }

    bool ReadTrack(ScriptEntry** head, int count) {
        ScriptEntry** link = head;
        for (int i = 0; i < count; ++i) {
            ScriptEntry* e = ReadEntry();
            if (!e) return false;
            *link = e;
            link = &e->next;
        }
        return true;
    }

    bool ReadScript(FigureNode* figure) {
        int first = 0, tracks = 0;
        if (!Next()) return false;
        const int n = std::sscanf(line_, "%d %d", &first, &tracks);
        if (n < 1 || first < 0) return false;
        if (n == 1) tracks = first ? 1 : 0;
        if (tracks < 0 || (tracks > 0 && first == 0)) return false;  // overloads need a first track
        ScriptEntry** trackLink = &figure->script;
        for (int t = 0; t < tracks; ++t) {
            int count = first;
            if (t > 0 && (!NextInt(&count) || count < 1)) return false;
            // Each entry joins the figure as it is read, and goes with the scene whichever way
            // the read ends.
            if (!ReadTrack(trackLink, count)) return false;
            trackLink = &(*trackLink)->nextTrack;
        }
        // An older list of entries, held against the first track position by position.
        int legacy;
        if (!NextInt(&legacy) || legacy < 0) return false;
        ScriptEntry* chain = nullptr;
        ScriptEntry** link = &chain;
        for (int i = 0; i < legacy; ++i) {
            ScriptEntry* e;
            try {
                e = ReadOldEntry();
            } catch (...) {
                FreeScript(chain);
                throw;
            }
            if (!e) {
                FreeScript(chain);
                return false;
            }
            *link = e;
            link = &e->next;
        }
        MergeLegacy(figure, chain);
        return true;
    }

    void MergeLegacy(FigureNode* figure, ScriptEntry* chain) {
        if (!figure->script) {
            figure->script = chain;
            return;
        }
        ScriptEntry* track = figure->script;
        ScriptEntry* previous = nullptr;
        while (chain) {
            if (!track) {
                previous->next = chain;  // the track ran out: the rest goes on after it
                return;
            }
            // Another spelling of the same file is the same action.
            if (!SameFilePath(chain->path.Text(), track->path.Text())) break;  // differs: the rest is not used
            ScriptEntry* same = chain;
            chain = chain->next;
            delete same;
            previous = track;
            track = track->next;
        }
        FreeScript(chain);
    }

    bool ReadModes(FigureNode* figure, short* type) {
        short a = 0, b = 0, mode = 0;
        if (!Next()) return false;
        const int n = std::sscanf(line_, "%hd %hd %hd", &a, &b, &mode);
        *type = a;
        if (n == 3) {
            figure->drawMode = b == 4 ? std::uint8_t(kDrawHidden) : std::uint8_t(b);
            if (mode >= kTrackNormal && mode <= kTrackTarget) figure->tracking = std::uint8_t(mode);
            return true;
        }
        if (n != 2) return false;
        switch (b & 0xF0) {
        case 0x00: figure->tracking = kTrackNormal; break;
        case 0x10: figure->tracking = kTrackNone; break;
        case 0x20: figure->tracking = kTrackBend; break;
        case 0x40: figure->tracking = kTrackTarget; break;
        default: break;
        }
        switch (b & 0x0F) {
        case 1: figure->drawMode = 1; break;
        case 2: figure->drawMode = 2; break;
        case 4: figure->drawMode = 3; break;
        case 8: figure->drawMode |= kDrawHidden; break;
        default: break;
        }
        return true;
    }

    bool ReadFigure(FigureNode** link, int depth) {
        if (depth > 64) return false;  // a file cannot nest attached figures without end
        for (;;) {
            FigureNode* figure = NewRecord<FigureNode>();
            if (!figure) return false;
            *link = figure;
            figure->state = kStateRepose | kStatePlacement;
            SetBaseDirectory(base_);
            std::string named;
            if (!NextPath(&named)) return false;
            if (names_.Take(&named, kMsgFigureOnNetwork) != kDocumentNameFile) return false;
            figure->path = named.c_str();
            short type;
            if (!ReadModes(figure, &type)) return false;
            if (type == kChannelSetType) {
                if (!ReadSet(&figure->set)) return false;
                if (version_ < 13 && !ConvertOldFigureSet(figure)) return false;
                if (figure->set->count != kFigureChannels) return false;
                if (version_ < 10) {
                    for (ControlPoint* key = figure->set->channels[kFigTilt].first; key; key = SplineWalkNext(key))
                        key->vectors[1] = -key->vectors[1];
                    UpdateChannelTangents(figure->set, kFigTilt);
                }
                figure->set->defaults = GetDefaultFigureChannels();
            }
            if (version_ >= 9 && !ReadDynamics(figure)) return false;
            if (!ReadScript(figure)) return false;
            short next = 0, attached = 0;
            if (!Next() || std::sscanf(line_, "%hd %hd", &next, &attached) != 2) return false;
            if (attached && !ReadFigure(&figure->firstAttached, depth + 1)) return false;
            if (!next) return true;
            link = &figure->next;
        }
    }

    // --- Trailing block ---

    // The Direction window's markers, views 0 to 7; scenes saved in the document form
    // ("NOMARKERS" or six lists) read too. A line read past the block is read again next.
    bool ReadMarkers() {
        MarkerBlock markers;
        GuideMarker* camera = nullptr;
        std::optional<std::string> following;
        if (!ReadViewMarkerBlock(
                [this](std::string* line) {
                    if (!Next()) return false;
                    *line = line_;
                    return true;
                },
                &markers, &camera, &following))
            return false;
        if (following) {
            std::snprintf(pending_, kLineSize, "%s", following->c_str());
            hasPending_ = true;
        }
        if (!markers.Any() && !camera) return true;
        if (!Views()) {
            FreeMarkerList(&camera);
            return false;
        }
        c_->views->markers = std::move(markers);
        FreeMarkerList(&c_->views->cameraMarkers);
        c_->views->cameraMarkers = camera;
        return true;
    }

    bool ReadKeyList(KeyNode** head, const ChannelSet* set) {
        short count;
        if (!NextShort(&count) || count < 0) return false;
        KeyNode** tail = head;  // the keys go after what the list holds, each after the last
        while (*tail) tail = &(*tail)->next;
        for (short i = 0; i < count; ++i) {
            long number;
            float frame;
            if (!Next() || std::sscanf(line_, "%ld %f", &number, &frame) != 2) return false;
            if (!set || !set->path) continue;
            if (ControlPoint* cp = PathPointNumbered(set->path, number))
                if (!AppendKey(&tail, cp, frame)) return false;
        }
        return true;
    }

    static bool AppendKey(KeyNode*** tail, ControlPoint* point, float frame) {
        KeyNode* node = NewRecord<KeyNode>(point, frame, nullptr);
        if (!node) return false;
        **tail = node;
        *tail = &node->next;
        return true;
    }

    // The point of the path that bears the number, or null. The trailing block numbers the
    // points of every path 1, 2, 3 ... in list order before its first key list; they are
    // listed by number once instead of searched for every key.
    ControlPoint* PathPointNumbered(const Path* path, long number) {
        if (pointsByNumber_.empty())
            for (const Path* p = c_->paths; p; p = p->next)
                for (ControlPoint* cp = p->spline; cp; cp = SplineWalkNext(cp))
                    pointsByNumber_.emplace_back(cp, p);
        if (number < 1 || static_cast<unsigned long>(number) > pointsByNumber_.size()) return nullptr;
        const auto& at = pointsByNumber_[static_cast<std::size_t>(number - 1)];
        return at.second == path && long(at.first->number) == number ? at.first : nullptr;
    }

    std::vector<std::pair<ControlPoint*, const Path*>> pointsByNumber_;

    // The view snapshots: each a name, a record count and its records of eight lines.
    bool ReadSnapshots() {
        int count;
        if (!NextInt(&count) || count < 0 || count > kMaxWindowStates) return false;
        // Snapshots name figures and segments by the stored form of this program only.
        if (count > 0 && style_ != 1) return false;
        for (int i = 0; i < count; ++i) {
            SnapshotSet set;
            int records;
            if (!Next()) return false;
            set.name = line_;
            if (!NextInt(&records) || records < 0 || records > kMaxWindowStates) return false;
            for (int r = 0; r < records; ++r) {
                std::vector<std::string> lines;
                // The first three lines are the file names of the record's segment, figure
                // and action, read whole.
                for (int l = 0; l < 8; ++l) {
                    std::string line;
                    if (l < 3 ? !NextPath(&line) : !Next()) return false;
                    lines.push_back(l < 3 ? line : std::string(line_));
                }
                SnapshotText record;
                if (!ReadSnapshotRecord(lines, &record)) return false;
                set.records.push_back(record);
            }
            c_->snapshots.push_back(std::move(set));
        }
        return true;
    }

    // A light's or figure's key list and its target's, given to the object; an object that
    // is not in the scene (null) has its lists read past all the same.
    template <typename Object>
    bool ReadObjectKeyLists(Object* object) {
        KeyNode* keys = nullptr;
        KeyNode* targetKeys = nullptr;
        bool ok = ReadKeyList(&keys, object ? object->set : nullptr) &&
                  ReadKeyList(&targetKeys, object && object->set ? object->set->target : nullptr);
        if (object) {
            object->keys = keys;
            object->targetKeys = targetKeys;
        }
        return ok;
    }

    // The lights of one path, or the placements of one figure, that have no key lists yet, in
    // scene order; `next` is the first of them.
    template <typename Object>
    struct ObjectsWaiting {
        std::vector<Object*> objects;
        std::size_t next = 0;
    };

    // The lists for the first object waiting, if any, which then waits no more: empty lists
    // are written only for an object before another of its name that holds keys.
    template <typename Object>
    bool ReadObjectKeyLists(ObjectsWaiting<Object>* waiting) {
        Object* object = waiting && waiting->next < waiting->objects.size() ? waiting->objects[waiting->next] : nullptr;
        if (object) ++waiting->next;
        return ReadObjectKeyLists(object);
    }

    // The placements still without key lists, in scene order, each waiting under its file's
    // path as the scene spells it and under its file's key (FilePathKey, another spelling of
    // one file). A list goes to the first placement whose path its line spells byte for byte:
    // the program writes a placement's list with the very line of the placement's own path,
    // and so did its earlier versions, which wrote no lists for a placement without keys: in
    // their scenes a keyless "Robot.fig" placed before a keyed "robot.fig" (one file where
    // names fold case) must not take the keyed one's list. Only a list no placement spells so
    // (a file edited by hand) goes to the first placement of another spelling of its file.
    // Each placement is taken once, whichever way, and the queues are walked once: the lists
    // find their placements in time in step with the scene.
    class FiguresWaiting {
    public:
        explicit FiguresWaiting(FigureNode* first) {
            for (FigureNode* figure = first; figure; figure = figure->next) {
                if (figure->keys || figure->targetKeys) continue;
                spelt_[figure->path.Text()].push_back(figures_.size());
                files_[FilePathKey(figure->path.Text())].push_back(figures_.size());
                figures_.push_back(figure);
            }
            taken_.assign(figures_.size(), 0);
        }
        // The placement the lists of `path` go to, taken from the queues; null for none.
        FigureNode* Take(const String& path) {
            if (FigureNode* figure = TakeFirst(&spelt_, path.Text())) return figure;
            return TakeFirst(&files_, FilePathKey(path.Text()));
        }

    private:
        struct Queue : std::vector<std::size_t> {
            std::size_t next = 0;
        };
        FigureNode* TakeFirst(std::unordered_map<std::string, Queue>* queues, const std::string& key) {
            const auto found = queues->find(key);
            if (found == queues->end()) return nullptr;
            Queue& queue = found->second;
            while (queue.next < queue.size() && taken_[queue[queue.next]]) ++queue.next;
            if (queue.next == queue.size()) return nullptr;
            const std::size_t at = queue[queue.next++];
            taken_[at] = 1;
            return figures_[at];
        }
        std::vector<FigureNode*> figures_;
        std::vector<char> taken_;
        std::unordered_map<std::string, Queue> spelt_, files_;
    };

    bool ReadTrailingBlock() {
        NumberPathControlPoints(c_);
        if (!ReadKeyList(&c_->cameraKeys, c_->camera)) return false;
        if (!ReadKeyList(&c_->cameraTargetKeys, c_->cameraTarget)) return false;
        // Lists go to the first object of that path or file that has none yet, so two lights
        // on one path or two placements of one figure each get their own. The objects still
        // without lists wait in scene order under their path's name or their file's key,
        // so each list finds its object without a walk of every light or figure.
        std::unordered_map<std::string, ObjectsWaiting<SceneLight>> lights;
        for (SceneLight* light = c_->lights; light; light = light->next)
            if (light->set && light->set->path && !light->keys && !light->targetKeys)
                lights[light->set->path->name.Text()].objects.push_back(light);
        short count;
        if (!NextShort(&count) || count < 0) return false;
        for (short i = 0; i < count; ++i) {
            if (!Next()) return false;
            auto named = lights.find(line_);
            if (!ReadObjectKeyLists(named == lights.end() ? nullptr : &named->second)) return false;
        }
        FiguresWaiting figures(c_->figures);
        if (!NextShort(&count) || count < 0) return false;
        for (short i = 0; i < count; ++i) {
            std::string named;
            if (!NextPath(&named)) return false;
            String path(named.c_str());
            SetBaseDirectory(base_);
            ResolveStoredPath(style_, &path);
            if (!ReadObjectKeyLists(figures.Take(path))) return false;
        }
        // The windows' states wait as text until the scene is in place.
        int windows;
        if (!NextInt(&windows) || windows < 0 || windows > kMaxWindowStates) return false;
        for (int i = 0; i < windows; ++i) {
            WindowStateText state;
            if (!NextInt(&state.kind) || !IsWindowStateKind(state.kind)) return false;
            for (int l = 0; l < kWindowStateLines; ++l) {
                if (!Next()) return false;
                state.lines.emplace_back(line_);
            }
            c_->windowStates.push_back(std::move(state));
        }
        if (version_ >= 7 && !ReadSnapshots()) return false;
        if (version_ >= 11 && !ReadMarkers()) return false;
        if (version_ >= 12) {
            float g, b, r, v;
            short samples;
            if (!Next() || std::sscanf(line_, "%f %f %f %f %hd", &g, &b, &r, &v, &samples) != 5) return false;
            c_->gravity = g;
            c_->bounce = b;
            c_->reduceDynamics = r;
            c_->viscosity = v;
            c_->timeSamples = samples;
        }
        return true;
    }

    std::FILE* file_;
    Choreography* c_;
    int mode_;
    bool cut_ = false;
    bool ofKind_ = true;  // the first line began with the kind's word, or there was none
    int version_ = 0;
    int style_ = kPathStyleNative;
    DocumentNames names_{kPathStyleNative};  // the templates' pictures, the figures and the actions
    String base_;
    char line_[kLineSize];
    char pending_[kLineSize];
    bool hasPending_ = false;
    PathLine refusal_ = PathLine::kRead;  // kRead while no line refused the file
    std::vector<std::pair<DynamicsBlock*, std::vector<short>>> listed_;
};

// Lets go of a scene's objects and the current ones among them, without freeing them: they
// belong to another scene, or the scene is to be read anew.
void DropObjects(Choreography* c) {
    c->paths = nullptr;
    c->camera = c->cameraTarget = nullptr;
    c->lights = nullptr;
    c->figures = nullptr;
    c->cameraKeys = c->cameraTargetKeys = nullptr;
    c->currentPath = nullptr;
    c->currentLight = nullptr;
    c->currentFigure = nullptr;
}

// Takes the objects of one scene into another; the source is left without objects.
void MoveObjects(Choreography* from, Choreography* to) {
    to->paths = from->paths;
    to->camera = from->camera;
    to->cameraTarget = from->cameraTarget;
    to->lights = from->lights;
    to->figures = from->figures;
    to->cameraKeys = from->cameraKeys;
    to->cameraTargetKeys = from->cameraTargetKeys;
    to->currentPath = from->currentPath;
    to->currentLight = from->currentLight;
    to->currentFigure = from->currentFigure;
    DropObjects(from);
}

}  // namespace

void NumberPathControlPoints(Choreography* c) {
    std::uint32_t number = 1;
    for (Path* p = c->paths; p; p = p->next)
        for (ControlPoint* cp = p->spline; cp; cp = SplineWalkNext(cp)) cp->number = number++;
}

int WriteChoreography(std::FILE* f, Choreography* c) {
    const String base = GetBaseDirectory();
    Line(f, "CHOR %d %hd %hd %hd %hd %hd", kChoreographyVersion, short(0), short(1), short(0), short(0), short(0));
    Line(f, "%hd %g %g %g", c->length, c->renderStart, c->renderEnd, c->frameStep);
    Line(f, "%hd", c->frameRate);
    static const ChoreographyViews kNoViews;
    const ChoreographyViews& views = c->views ? *c->views : kNoViews;
    for (const Rotoscope& r : views.rotoscopes)
        if (!WriteRotoscope(f, r)) return 0;
    if (!WriteRotoscope(f, views.cameraRotoscope)) return 0;
    Line(f, "%hd %hd %hd %g", c->sizePreset, c->outputWidth, c->outputHeight, c->pixelAspect);
    SetBaseDirectory(base);
    // An output name still on a logical drive no project names (the settings' default before
    // the first render) is already in its stored form: written as it stands, without asking
    // for the drive's folder while saving.
    const String output(c->outputFile.c_str());
    if (IsOnUnknownLogicalDrive(output)) {
        if (!PathFitsLine(output)) return 0;
        Line(f, "%s", output.Text());
    } else if (!StoredLine(f, output)) {
        return 0;
    }
    Line(f, "%ld", long(c->displayFlags & ~kDisplayNotSaved));
    int paths = 0;
    for (const Path* p = c->paths; p; p = p->next) ++paths;
    Line(f, "%hd", short(paths));
    for (const Path* p = c->paths; p; p = p->next) WritePath(f, p);
    WriteOptionalSet(f, c->camera);
    WriteOptionalSet(f, c->cameraTarget);
    int lights = 0;
    for (const SceneLight* l = c->lights; l; l = l->next) ++lights;
    Line(f, "%hd", short(lights));
    for (const SceneLight* l = c->lights; l; l = l->next) {
        WriteOptionalSet(f, l->set);
        const ChannelSet* target = l->set ? l->set->target : nullptr;
        if (target && target->type == kChannelSetType) {
            Line(f, "1");
            WriteSetAlone(f, target);
        } else {
            Line(f, "0");
        }
    }
    Line(f, "%hd", short(CountFigureNodes(c->figures)));
    if (!WriteFigures(f, c->figures, c->figures, base)) return 0;
    SetBaseDirectory(base);
    NumberPathControlPoints(c);
    if (!WriteObjectKeyLists(f, c, base)) return 0;
    SetBaseDirectory(base);
    if (g_windowStateWriter) {
        if (!g_windowStateWriter(f)) return 0;
    } else {
        Line(f, "%d", 0);  // no window states
    }
    if (!WriteSnapshotBlock(f, c->snapshots)) return 0;
    WriteViewMarkerBlock(f, views.markers, views.cameraMarkers);
    NumLine(f, {c->gravity, c->bounce, c->reduceDynamics, c->viscosity}, (" " + std::to_string(c->timeSamples)).c_str());
    return std::ferror(f) ? 0 : 1;
}

int SaveChoreography(Choreography* c, const String& path) {
    // A scene another program wrote since it was opened is replaced only when the user
    // says so; No is the answer, and no failure is shown.
    if (!ApproveReplacing(path)) return 0;
    String directory(path);
    directory.StripFileName();
    SetBaseDirectory(directory);
    // The old file is replaced only by a complete new one.
    ReplacingFile file;
    // A path the scene cannot keep whole is named when it is met; the older file stays.
    const LongPathRefusals tooLong;
    const DiskFullWrites full;
    bool ok = file.Open(path);
    if (ok) {
        const BusyScope busy;
        if (WriteChoreography(file.Stream(), c) != 1) file.Fail();
        ok = file.Commit();
    }
    if (!ok) {
        // A full disk is said as such, once for the scene's save with its figures.
        if (full.Any())
            TellDiskFull(full.File());
        else if (!tooLong.Any())
            MessageBoxRes(kMsgTroubleSaving, 0);
        return 0;
    }
    c->filePath = path;
    return 1;
}

int ReadChoreography(std::FILE* file, Choreography* c, int mode) {
    ChoreographyReader reader(file, c, mode);
    return reader.Read();
}

void SetWindowStateWriter(WindowStateWriter writer) { g_windowStateWriter = writer; }

bool IsWindowStateKind(int kind) { return kind >= 3 && kind <= 8; }

int OpenChoreography(const String& path, Choreography* c, int mode) {
    LoadScope scope;
    // The scene that is the file's from now on (an import only takes its objects).
    if (mode & kReadHeader) KeepFileStamp(path);
    // An open or a read the system failed, the first included, refuses the file, saying so
    // (ReadingFile).
    ReadingFile file(path);
    std::FILE* f = file.get();
    if (!f) {
        if (!file.Refused()) MessageBoxRes(kMsgTroubleOpening, 7);
        return 0;
    }
    String directory(path);
    directory.StripFileName();
    // The scene read aside, until the open scene takes what it read: on every other way out (a
    // failed read, or memory refused where a recovery point is armed, which leaves by an
    // exception) the file is closed, the scene goes with its objects and the base folder is
    // the one before.
    struct ReadAside {
        ReadingFile* file;
        BaseDirectoryState oldBase = TakeBaseDirectory();
        Choreography* scene = nullptr;
        bool done = false;
        void Drop() {
            done = true;
            if (file) file->Close();
            if (scene) FreeChoreographyObjects(scene);
            delete scene;
            PutBaseDirectory(std::move(oldBase));
        }
        ~ReadAside() {
            if (!done) Drop();
        }
    } aside{&file};
    SetBaseDirectory(directory);
    int ok = 0;
    {
        const BusyScope busy;
        const ProgressTextScope loading(
            (ResString(kMsgLoading) + path.FileName() + ResString(kMsgLoadingEnd)).Text());
        // The file is read aside: the open scene changes only when the whole file was read.
        try {
            // (The copy's members may be refused memory too: the open answers that alike.)
            aside.scene = new Choreography(*c);
            Choreography* scene = aside.scene;
            DropObjects(scene);
            scene->views = nullptr;
            scene->windowStates.clear();
            scene->snapshots.clear();
            ChoreographyReader reader(f, scene, mode);
            ok = reader.Read();
            // A line too long for any path is no scene's: the file is named, and left as it is;
            // so is a scene cut short.
            if (reader.Damaged())
                RefuseDamagedFile(path, reader.Refusal());
            else if (!ok && reader.CutShort() && !file.Refused() && !scope.Failed())
                RefuseFile(path, FileFault::kCutShort);
        } catch (...) {
            // Memory refused of any kind fails the open as memory running out: the scope
            // says so (the pools' refusal it knows of; the system's is noted).
            const MemoryRefusal refusal = RefusalBeingHandled();
            if (refusal == MemoryRefusal::kNone) throw;
            if (refusal == MemoryRefusal::kSystem) NoteLoadRefused();
            ok = 0;
        }
    }
    file.Close();
    aside.file = nullptr;
    // What the open scene takes besides the objects is had before it changes: from there on
    // nothing asks for memory.
    String filePath(path);
    SetBaseDirectory(directory);
    BaseDirectoryState sceneBase = TakeBaseDirectory();
    // A name, a path or a key that could not be had would leave a scene that saves another
    // one over the good file: memory that ran out anywhere fails the open, which then says
    // only that memory ran out (the scope's message; this one goes unseen).
    if (!ok || scope.Failed()) {
        aside.Drop();
        MessageBoxRes(kMsgTroubleOpening, 7);
        return 0;
    }
    const std::unique_ptr<Choreography> taken(aside.scene);
    aside.done = true;
    Choreography* scene = taken.get();
    PutBaseDirectory(std::move(sceneBase));
    ChoreographyViews* views = scene->views;
    scene->views = nullptr;
    if (mode & kReadObjects) {
        FreeChoreographyObjects(c);
        MoveObjects(scene, c);
    }
    std::vector<WindowStateText> windowStates = std::move(scene->windowStates);
    std::vector<SnapshotSet> snapshots = std::move(scene->snapshots);
    delete c->views;
    c->views = views;
    if (mode & kReadHeader) {
        // Everything but the objects, which have moved already.
        Choreography header = std::move(*scene);
        MoveObjects(c, &header);
        header.views = c->views;
        *c = std::move(header);
        MoveObjects(&header, c);
    } else {
        c->cameraPicture = std::move(scene->cameraPicture);
        c->displayFlags = scene->displayFlags;
    }
    c->windowStates.clear();
    c->snapshots.clear();
    if (mode & kReadObjects) {
        c->windowStates = std::move(windowStates);
        c->snapshots = std::move(snapshots);
    }
    c->filePath = std::move(filePath);
    c->secondsPerFrame = 1.0f / float(c->frameRate > 0 ? c->frameRate : 30);
    return 1;
}

namespace {

// The frame count and stride of an action ("ACTI") or morph ("MORP") file; a morph file
// keeps its stride from version 5 on.
int ReadMotionHeader(const String& path, const char* magicWanted, int strideVersion, std::int16_t* frames,
                     float* stride) {
    *frames = 0;
    *stride = 0;
    // The scene needs its actions: a failed open or read of one refuses it, saying so, and
    // fails the scene's read (ReadingFile), never a script entry of no frames.
    ReadingFile file(path);
    std::FILE* f = file.get();
    if (!f) return 0;
    char line[256], magic[256];
    short h[6];
    long word;
    short count;
    float s = 0;
    int ok = ReadLine(line, sizeof line, f) &&
             std::sscanf(line, "%255s %hd %hd %hd %hd %hd %hd", magic, &h[0], &h[1], &h[2], &h[3], &h[4], &h[5]) == 7 &&
             std::strncmp(magic, magicWanted, 4) == 0 && ReadLine(line, sizeof line, f) &&
             std::sscanf(line, "%ld", &word) == 1 && ReadLine(line, sizeof line, f) &&
             std::sscanf(line, "%hd", &count) == 1;
    if (ok) {
        *frames = count;
        if (h[0] >= strideVersion && ReadLine(line, sizeof line, f) &&
            std::sscanf(line, "%*f %*f %*f %*f %*f %*f %f", &s) == 1)
            *stride = s;
    }
    return ok && !file.Refused() ? 1 : 0;
}

}  // namespace

int ImportChoreography(Choreography* c, const String& path) {
    LoadScope scope;
    // The base folder comes back as it was when the import fails.
    BaseDirectoryState before = TakeBaseDirectory();
    Choreography imported;
    imported.displayFlags = c->displayFlags;
    if (!OpenChoreography(path, &imported, kReadObjects)) {
        PutBaseDirectory(std::move(before));
        return 0;
    }
    BusyScope busy;
    // The imported paths take names of their own behind the scene's; memory that runs out
    // for a name leaves the scene as it was.
    Path* firstNew = imported.paths;
    Path** paths = &c->paths;
    while (*paths) paths = &(*paths)->next;
    *paths = imported.paths;
    for (Path* p = firstNew; p; p = p->next) {
        p->name = String();
        MakeUniquePathName(c->paths, p);
    }
    // The default light of a new scene (alone, on no path, not a fixed ".LIT" light) gives
    // way to the file's lights, as it gives way to a light the user adds.
    SceneLight* first = c->lights;
    const bool replaceFirst = imported.lights && first && !first->next && first->set && !first->set->path &&
                              !(first->set->name.Extension() == "LIT");
    if (scope.Failed()) {
        *paths = nullptr;
        FreeChoreographyObjects(&imported);
        PutBaseDirectory(std::move(before));
        return 0;
    }
    imported.paths = nullptr;
    FigureNode** figures = &c->figures;
    while (*figures) figures = &(*figures)->next;
    *figures = imported.figures;
    imported.figures = nullptr;
    c->currentFigure = c->figures;
    if (replaceFirst) RemoveLight(c, first);
    SceneLight** lights = &c->lights;
    while (*lights) lights = &(*lights)->next;
    *lights = imported.lights;
    imported.lights = nullptr;
    c->currentLight = c->lights;
    MarkChoreographyChanged(c);
    FreeChoreographyObjects(&imported);
    return 1;
}

int ReadActionFileHeader(const String& path, std::int16_t* frames, float* stride) {
    return ReadMotionHeader(path, "ACTI", 0, frames, stride);
}

int ReadMorphFileHeader(const String& path, std::int16_t* frames, float* stride) {
    return ReadMotionHeader(path, "MORP", 5, frames, stride);
}
