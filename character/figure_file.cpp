#include "character/figure_file.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "character/attribute_file.h"
#include "character/base_directory_scope.h"
#include "character/copy_identities.h"
#include "character/figure_edit.h"
#include "character/pose.h"
#include "character/shared_copies.h"
#include "foundation/math/transform.h"
#include "foundation/util/document_names.h"
#include "foundation/util/file_io.h"
#include "foundation/util/file_stamps.h"
#include "foundation/util/load_scope.h"
#include "foundation/util/messages.h"
#include "foundation/util/reading_file.h"
#include "foundation/util/save_scope.h"
#include "foundation/util/stored_line.h"
#include "foundation/util/text_form.h"
#include "foundation/util/stored_path.h"
#include "foundation/util/user_seam.h"
#include "foundation/util/write_approval.h"
#include "model/io/import_text.h"
#include "model/io/skin_file.h"
#include "model/segment/marker_block.h"
#include "model/segment/rotoscope_block.h"
#include "model/segment/segment_commands.h"

namespace {

// "Character: [" name "] has Changed.\nAbandon Changes?"
constexpr int kMsgCharacterChanged = 768;
constexpr int kMsgAbandonChanges = 585;
constexpr int kMsgFigureChangedStart = 270;  // "Figure: ["
constexpr int kMsgFigureChangedEnd = 271;    // "] Has Changed.\n\nDo You Want To Save Changes?"
constexpr std::uint8_t kFigureUnsaved = kFigureChanged | kFigureAttributesChanged | kFigureSkinsChanged;

constexpr int kFigureVersion = 6;
constexpr int kLocateFileId = 757;

// Busy cursor for the lifetime of the object.
class BusyCursor {
public:
    BusyCursor() { Seam().SetBusy(true); }
    ~BusyCursor() { Seam().SetBusy(false); }
};

// Up to max floats from the start of text; the number read.
int ScanSomeFloats(const char* text, float* values, int max) {
    int n = 0;
    const char* p = text;
    while (n < max) {
        p = SkipBlanks(p);
        if (!*p || !ScanFloat(p, &values[n], &p)) break;
        ++n;
    }
    return n;
}

bool WriteGuides(std::FILE* f, const FigureViewGuides* guides) {
    return WriteMarkerBlock(f, guides ? &guides->markers : nullptr) &&
           WriteRotoscopeBlock(f, guides ? &guides->rotoscopes : nullptr);
}

bool WriteFigureText(Figure* figure, const String& target) {
    if (!CreateDirectoryPath(target)) return false;
    ReplacingFile file;
    if (!file.Open(target)) return false;
    std::FILE* f = file.Stream();
    std::fprintf(f, "FIGU %d %hd %hd %hd %hd %hd\n", kFigureVersion, short(0), short(1), short(0), short(0),
                 short(0));
    std::fprintf(f, "%ld\n", 0L);
    // A path its line cannot hold whole (said already) leaves the older file as it was.
    if (!WriteFigureBody(f, figure)) file.Fail();
    return file.Commit();
}

// One figure file being read.
class FigureReader {
public:
    FigureReader(std::FILE* file) : file_(file) {}

    bool ReadHeader() {
        char magic[16];
        short h[6];
        // (A file with no first line, or one that begins with the kind's word, is a figure
        // file: cut, it is cut short, where another kind is not.)
        const bool read = Next();
        ofKind_ = !read || std::strncmp(line_, "FIGU", 4) == 0;
        if (!read || !ofKind_ ||
            std::sscanf(line_, "%15s %hd %hd %hd %hd %hd %hd", magic, &h[0], &h[1], &h[2], &h[3], &h[4],
                        &h[5]) != 7 ||
            std::strncmp(magic, "FIGU", 4) != 0)
            return false;
        version_ = h[0];
        style_ = h[2];
        names_ = DocumentNames(style_);
        if (version_ > kFigureVersion) {
            MessageBoxRes(kMsgFigureRequiresNewer, 0);
            newer_ = true;
            return false;
        }
        long number;
        return Next() && ScanInts(line_, &number, 1);
    }
    // The header said a newer version wrote the file (and the user was told so).
    bool Newer() const { return newer_; }
    // The file is a figure file by its first line, or has none.
    bool OfKind() const { return ofKind_; }

    bool ReadGuides(FigureViewGuides* keep) {
        if (version_ < 6) return true;
        const auto next = [this](std::string* line) {
            if (!Next()) return false;
            *line = line_;
            return true;
        };
        const auto nextPath = [this](std::string* line) { return NextPath(line); };
        MarkerBlock markers;
        ViewRotoscopes rotoscopes;
        bool hasMarkers = false, hasRotoscopes = false;
        // Pictures a read drops are not looked for: no message, no question.
        if (!ReadMarkerBlock(next, &markers, &hasMarkers) ||
            !ReadRotoscopeBlock(next, &rotoscopes, &hasRotoscopes,
                                keep ? names_.Filter(kMsgTemplateOnNetwork) : nullptr, nextPath))
            return false;
        if (keep) {
            if (hasMarkers) keep->markers = std::move(markers);
            if (hasRotoscopes) keep->rotoscopes = std::move(rotoscopes);
        }
        return true;
    }

    // Records of one sibling list into *head; false on any missing or short line.
    bool ReadList(Segment** head, int depth) {
        if (depth > kMaxSegmentDepth) return false;
        Segment** tail = head;
        for (;;) {
            // (Refused, the read fails as memory running out: Low Memory, not a damaged file.)
            auto* s = NewReadRecord<Segment>();
            if (!s) return false;
            *tail = s;
            tail = &s->nextSibling;
            bool hasNext, hasChildren;
            if (!ReadRecord(s, &hasNext, &hasChildren)) return false;
            if (hasChildren && !ReadList(&s->firstChild, depth + 1)) return false;
            if (!hasNext) return true;
        }
    }

    // Nothing follows but what an editor leaves at the end (EndOfRecords): a figure with no
    // segments yet, as a new one is saved. (A read the system failed is no end: the records'
    // read meets it and refuses the file.)
    bool AtEnd() { return EndOfRecords(file_, LastLine::kClosing) == RecordsEnd::kEnd; }
    // After the tree: its last record's links ("0 0") close it, read whole, whatever follows.
    // False for a read the system failed.
    bool EndsAfterTree() { return EndOfCountedRecords(file_, LastLine::kClosing) == RecordsEnd::kEnd; }

    bool located() const { return located_; }
    // A line was too long for any path, or a read failed: the file is refused whole.
    bool Damaged() const { return Refusal() != PathLine::kRead; }
    // What refused the file (RefuseDamagedFile says it): a line too long, or a failed read.
    PathLine Refusal() const { return EndOfReading(file_, refusal_); }

private:
    bool Next() { return ReadLine(line_, sizeof line_, file_) != nullptr; }
    // A line that holds a path, read whole; false at the end of the file or for a line too
    // long for any path or a failed read (Damaged).
    bool NextPath(std::string* line) {
        const PathLine got = ReadPathLine(file_, line);
        if (refusal_ == PathLine::kRead && RefusesFile(got)) refusal_ = got;
        return got == PathLine::kRead;
    }

    bool ReadRecord(Segment* s, bool* hasNext, bool* hasChildren) {
        // The model's path is read whole, however long a line it was written on.
        std::string line;
        if (!NextPath(&line)) return false;
        String path;
        int drawMode = 2;
        if (version_ >= 4) {
            path = line.c_str();
            long mode;
            if (!Next() || !ScanInts(line_, &mode, 1)) return false;
            drawMode = int(mode);
        } else {
            // "%s %d": the path is the first word, the draw mode the number after it.
            const std::size_t start = line.find_first_not_of(" \t");
            const std::size_t end = start == std::string::npos ? start : line.find_first_of(" \t", start);
            path = start == std::string::npos ? "" : line.substr(start, end - start).c_str();
            int mode = 0;
            if (end != std::string::npos && std::sscanf(line.c_str() + end, "%d", &mode) == 1 && version_ == 3)
                drawMode = mode;
        }
        if (path.Length() == 0) path = "ghost";
        if (drawMode == 4) drawMode = 129;
        s->drawMode = std::uint8_t(drawMode);
        // The model file is taken as every file a document names is before it is looked for:
        // one refused or declined is asked for as a file that is not there.
        std::string named = path.Text();
        const DocumentNameResult taken = names_.Take(&named, kMsgSegmentOnNetwork);
        if (taken == kDocumentNameNoMemory) return false;
        if (taken == kDocumentNameFile) path = named.c_str();
        if (!FindModelFile(&path, taken != kDocumentNameRefused)) return false;
        s->name = HostPath(path).Text();

        if (!ReadSegmentBounds(s)) {
            for (int i = 0; i < 3; ++i) s->boundsMin[i] = -10, s->boundsMax[i] = 10;
        }
        double dx = s->boundsMax[0] - s->boundsMin[0], dy = s->boundsMax[1] - s->boundsMin[1],
               dz = s->boundsMax[2] - s->boundsMin[2];
        s->modelSize = float(std::sqrt(dx * dx + dy * dy + dz * dz));
        if (s->modelSize < 1.0f) s->modelSize = 1.0f;

        float v[6];
        if (!Next() || !ScanFloats(line_, v, 3)) return false;
        s->offset = Vec3(v[0], v[1], version_ < 5 ? -v[2] : v[2]);
        if (!Next() || !ScanFloats(line_, v, 3)) return false;
        s->scale = Vec3(v[0], v[1], v[2]);
        if (!Next() || !ScanFloats(line_, v, 3)) return false;
        if (version_ >= 2) {
            s->orientation = Vec3(v[2], v[1], v[0]);  // stored as roll, longitude, latitude
            if (!Next() || !ScanFloats(line_, v, 3)) return false;
            s->cogRotation = Vec3(v[0], v[1], v[2]);
            if (!Next()) return false;
            int n = ScanSomeFloats(line_, v, 6);
            for (int i = 0; i < n && i < 4; ++i) s->limits[i] = v[i];
            if (n == 6 && v[5] >= 0 && v[5] <= 255) s->fileFlag = std::uint8_t(v[5]);
        } else {
            // Old files kept three Euler angles: the rest direction is turned by them.
            Transform t;
            MakeTransformXZY(&t, ZeroVector, Vec3(v[2], v[1], v[0]));
            Vec3 d(0, -1, 0);
            TransformPoint(t, &d);
            float longitude = float(Atan2Degrees(-d.x, -d.z));
            float latitude = float(Atan2Degrees(std::sqrt(double(d.z) * d.z + double(d.x) * d.x), -d.y));
            s->orientation = Vec3(latitude, longitude, v[0]);
            s->limits[0] = 0, s->limits[1] = 360, s->limits[2] = 0, s->limits[3] = 180;
        }
        MakeTransformYXY(&s->cogTransform, ZeroVector, s->cogRotation);
        long link[2];
        if (!Next() || !ScanInts(line_, link, 2)) return false;
        *hasNext = link[0] != 0;
        *hasChildren = link[1] != 0;
        return true;
    }

    // A model file that is not where the figure says (or that may not be looked for there)
    // is asked for; false when cancelled.
    bool FindModelFile(String* path, bool lookThere) {
        String ext = path->Extension();
        if (ext.IsEmpty() || ext == "prm" || (lookThere && FileExists(*path))) return true;
        String fileName = path->FileName();
        std::string answer;
        String prompt = ResString(kLocateFileId) + " (" + fileName + ") ";
        if (!Seam().LocateFile(prompt.Text(), fileName.Text(), &answer) || answer.empty() ||
            !FileExists(String(answer.c_str())))
            return false;
        *path = answer.c_str();
        located_ = true;
        return true;
    }

    std::FILE* file_;
    char line_[kLineSize];
    int version_ = 0;
    int style_ = 1;
    DocumentNames names_{kPathStyleNative};  // the templates' pictures and the model files
    bool located_ = false;
    bool newer_ = false;
    bool ofKind_ = true;
    PathLine refusal_ = PathLine::kRead;  // kRead while no line refused the file
};

// Paths of the figure files being read, outermost first.
std::vector<std::string>& LoadingStack() {
    static std::vector<std::string> stack;
    return stack;
}

bool SameFile(const String& a, const String& b) {
    return SamePath(a.Text(), b.Text());
}

// A figure read from path, without attached figures; null when it cannot be read. Memory a
// container is refused on the way leaves by an exception, the figure going with it.
Figure* ReadFigureParts(const String& path) {
    auto* figure = NewReadRecord<Figure>();
    if (!figure) return nullptr;
    try {
        figure->path = path;
        if (!InitFigureViewGuides(figure) || !ReadFigureFile(figure, path, &figure->rootSegment)) {
            DestroyFigure(figure);
            return nullptr;
        }
        if (figure->viewGuides->currentSegment == nullptr)
            figure->viewGuides->currentSegment = figure->rootSegment;
        // Each copy it holds takes the identity it keeps for life (a file the system would not
        // let be read fails the figure, said).
        if (ReadCopyIdentities(figure) == CopyIdentitiesRead::kRefused) {
            DestroyFigure(figure);
            return nullptr;
        }
        SetSegmentOwners(figure);
        // An attribute or skin file that stands there and does not read (another kind of file,
        // a newer version's, one cut short or damaged: said, naming it) fails the figure, which
        // would otherwise be saved over it without what it holds.
        bool damaged = AttributesRefused(ReadAttributeFile(figure));
        SkinFigure skin{figure->path, figure->rootSegment, figure->figureFlags};
        if (!damaged) {
            FileStampOwner document(figure);
            damaged = SkinRefused(ReadSkinFile(&skin));
        }
        if (damaged) {
            DestroyFigure(figure);
            return nullptr;
        }
        figure->figureFlags = skin.flags;
    } catch (...) {
        DestroyFigure(figure);
        throw;
    }
    return figure;
}

// LoadAttachedFigures for one list; cursor is the link where the next attached figure goes.
int LoadAttachedInList(Figure* figure, Segment* first, Figure*** cursor) {
    for (Segment* s = first; s; s = s->nextSibling) {
        String name(s->name.c_str());
        if (NamesFigureFile(name) && !s->attachedRoot) {
            auto& stack = LoadingStack();
            for (const std::string& open : stack)
                if (SameFile(String(open.c_str()), name)) return 0;  // a figure inside itself
            if (int(stack.size()) >= kMaxAttachDepth) return 0;
            Figure* sub = FileExists(name) ? ReadFigureParts(name) : nullptr;
            if (sub) {
                sub->self = sub;
                sub->figureFlags |= kFigureRepose;
                int ok;
                try {
                    stack.push_back(name.Text());
                    ok = LoadAttachedFigures(sub);
                } catch (...) {  // memory refused: the figure goes, and the stack is the outer one's
                    DestroyFigure(sub);
                    if (!stack.empty() && stack.back() == name.Text()) stack.pop_back();
                    throw;
                }
                stack.pop_back();
                if (!ok) {
                    DestroyFigure(sub);
                    return 0;
                }
                s->attachedRoot = sub->rootSegment;
                s->drawMode |= 0x80;
                **cursor = sub;
                *cursor = &sub->nextAttached;
                continue;
            }
        }
        if (!LoadAttachedInList(figure, s->firstChild, cursor)) return 0;
    }
    return 1;
}

void SwapFigureContents(Figure* a, Figure* b) {
    std::swap(a->rootSegment, b->rootSegment);
    std::swap(a->firstAttached, b->firstAttached);
    std::swap(a->viewGuides, b->viewGuides);
    std::swap(a->figureFlags, b->figureFlags);
}

}  // namespace

bool WriteFigureBody(std::FILE* f, Figure* figure) {
    return WriteGuides(f, figure->viewGuides) && WriteSegmentRecord(figure->rootSegment, f);
}

bool WriteSegmentRecord(Segment* first, std::FILE* f) {
    for (Segment* s = first; s; s = s->nextSibling) {
        String stored;
        if (!StoredPathForLine(String(s->name.c_str()), &stored)) return false;
        std::fprintf(f, "%s\n%d\n", stored.Text(), int(s->drawMode));
        std::fprintf(f, "%s\n", FloatTexts({s->offset.x, s->offset.y, s->offset.z}).c_str());
        std::fprintf(f, "%s\n", FloatTexts({s->scale.x, s->scale.y, s->scale.z}).c_str());
        std::fprintf(f, "%s\n", FloatTexts({s->orientation.z, s->orientation.y, s->orientation.x}).c_str());
        std::fprintf(f, "%s\n", FloatTexts({s->cogRotation.x, s->cogRotation.y, s->cogRotation.z}).c_str());
        std::fprintf(f, "%s 0 %d\n", FloatTexts({s->limits[0], s->limits[1], s->limits[2], s->limits[3]}).c_str(),
                     int(s->fileFlag));
        std::fprintf(f, "%d %d\n", s->nextSibling ? 1 : 0, s->firstChild ? 1 : 0);
        if (!WriteSegmentRecord(s->firstChild, f)) return false;
    }
    return !std::ferror(f);
}

namespace {

// The figure's skin file, compared with what this figure read or saved itself.
int WriteFigureSkinFile(Figure* figure, SkinFigure* skin) {
    FileStampOwner document(figure);
    return WriteSkinFile(skin);
}

// Every line the models of a segment tree will be saved with, walked as SaveSegmentTree walks
// it: their files' and their exports' (the maps of a QTM or CTM form).
bool SegmentTreeLinesFit(Segment* first) {
    for (Segment* s = first; s; s = s->nextSibling)
        if (!SegmentLinesFit(s) || !SegmentTreeLinesFit(PosedChildren(s))) return false;
    return true;
}

// Every path the files of the figure and of its attached figures keep, tried before any of
// them (or a model) is written: the writers of the figure's and its attributes' lines write
// into a scratch stream first, and every model's lines are tried as its save tries them, so a
// path too long for its line refuses the save, saying which, while nothing is written yet; so
// does a folder standing where a companion goes.
// (The skin file names the same segments.)
bool FigureLinesFit(Figure* figure) {
    for (Figure* sub = figure->firstAttached; sub; sub = sub->nextAttached)
        if (!FigureLinesFit(sub)) return false;
    if (!SegmentTreeLinesFit(figure->rootSegment)) return false;
    // A folder where its attribute or its skin file goes refuses the save before anything is
    // written, naming it (a folder at a companion's name reads as none).
    if ((figure->figureFlags & kFigureAttributesChanged) && !NoFolderAtSavedFile(AttributeFileName(figure)))
        return false;
    if ((figure->figureFlags & kFigureChanged) && WritesCopyIdentities(figure) &&
        !NoFolderAtSavedFile(CopyIdentitiesFileName(figure)))
        return false;
    const SkinFigure skin{figure->path, figure->rootSegment, figure->figureFlags};
    if ((figure->figureFlags & kFigureSkinChanged) && TreeHasSkinList(figure->rootSegment) &&
        !NoFolderAtSavedFile(SkinFileName(skin)))
        return false;
    ScopedFile scratch(OpenScratchFile());
    // Without a scratch stream the writers still refuse such a path, each in its own file.
    if (!scratch.get()) return true;
    BaseDirectoryScope base(figure->path.Directory());
    LongPathRefusals refused;
    if (WriteFigureBody(scratch.get(), figure)) WriteSegmentAttributes(scratch.get(), figure->rootSegment);
    return !refused.Any();
}

// The models' QTM and CTM exports bake their maps at the display detail's size (the maps'
// lines name it, so it is set before they are tried).
void SetMapSizeForExports() {
    if (GetExportQtm() || GetExportCtm())
        SetExportSubdivisions(g_displayDetailLevel == 0 ? 32
                                                        : int(std::pow(2.0, double(g_displayDetailLevel))));
}

// The copies of figure files the save standing writes once each (SaveFigure); null otherwise.
const SharedCopies* g_shared = nullptr;

const FigureFileListeners* g_fileListeners = nullptr;

// The marks the save of the figure clears, of the figure, its attached figures and every
// segment of theirs, kept before anything is written.
void KeepFigureMarks(Figure* figure, MarksKept<std::uint8_t>* figures, MarksKept<std::uint16_t>* segments) {
    struct Count {
        std::size_t figures = 0, segments = 0;
    } count;
    const auto countFigures = [](Figure* f, auto& self, Count* c) -> void {
        ++c->figures;
        for (Figure* sub = f->firstAttached; sub; sub = sub->nextAttached) self(sub, self, c);
    };
    countFigures(figure, countFigures, &count);
    ForEachFigureSegment(&count, figure, 0, nullptr,
                         [](void* c, Segment*, short, void*) { ++static_cast<Count*>(c)->segments; });
    figures->Room(count.figures);
    segments->Room(count.segments);
    const auto keepFigures = [figures](Figure* f, auto& self) -> void {
        figures->Keep(&f->figureFlags, kFigureUnsaved);
        for (Figure* sub = f->firstAttached; sub; sub = sub->nextAttached) self(sub, self);
    };
    keepFigures(figure, keepFigures);
    ForEachFigureSegment(segments, figure, 0, nullptr, [](void* kept, Segment* s, short, void*) {
        static_cast<MarksKept<std::uint16_t>*>(kept)->Keep(&s->flags, kSegmentMarksUnsaved);
    });
}

int WriteFigureFiles(Figure* figure) {
    int result = 1;
    for (Figure* sub = figure->firstAttached; sub; sub = sub->nextAttached)
        if (!WriteFigureFiles(sub)) result = 0;
    if (!SaveSegmentTree(figure->rootSegment)) result = 0;
    const LongPathRefusals tooLong;
    // (A full disk is said once, by the save.)
    const DiskFullWrites full;
    // A file the user chose to leave to another program, or a path a line could not hold
    // (named already), is no trouble to report.
    if (ReplaceRefusals refused; !WriteAttributeFile(figure)) {
        if (!refused.Any() && !tooLong.Any() && !full.Any()) MessageBoxRes(kMsgTroubleSavingAttributes, 7);
        result = 0;
    }
    SkinFigure skin{figure->path, figure->rootSegment, figure->figureFlags};
    if (ReplaceRefusals refused; !WriteFigureSkinFile(figure, &skin)) {
        // A skin file the user would not have replaced or removed there: the answer said it.
        if (!refused.Any() && !tooLong.Any() && !full.Any() && !WriteDeclined())
            MessageBoxRes(kMsgTroubleSavingSkin, 7);
        result = 0;
    }
    figure->figureFlags = skin.flags;

    const char* exportExtension = GetExportQtm()   ? ".qtm"
                                  : GetExportCtm() ? ".ctm"
                                  : GetExportObj() ? ".obj"
                                                   : nullptr;
    if (!(figure->figureFlags & kFigureChanged) && !exportExtension) return result;
    BaseDirectoryScope base(figure->path.Directory());
    // The figure file is always written; an export form goes beside it, never in its place.
    if (figure->figureFlags & kFigureChanged) {
        FileStampOwner document(figure);
        // Its copies' identities go with it, in one step.
        ReplaceTogether withIdentities;
        if (ApproveReplacing(figure->path) && WriteFigureText(figure, figure->path) && WriteCopyIdentities(figure) &&
            withIdentities.Commit())
            figure->figureFlags &= std::uint8_t(~kFigureChanged);
        else
            result = 0;
    }
    // (Another copy of a figure file two copies share writes their export form.)
    if (exportExtension && !(g_shared && g_shared->ExportByAnother(figure)) &&
        !WriteFigureText(figure, figure->path.WithoutExtension() + exportExtension))
        result = 0;
    return result;
}

}  // namespace

int WriteFigureFile(Figure* figure) {
    SetMapSizeForExports();
    return FigureLinesFit(figure) ? WriteFigureFiles(figure) : 0;
}

int SaveAttachedFigures(Figure* first) {
    int result = 1;
    for (Figure* f = first; f; f = f->nextAttached) {
        ReplaceRefusals refused;
        LongPathRefusals tooLong;
        const DiskFullWrites full;
        if (!WriteFigureFile(f)) {
            if (full.Any())
                TellDiskFull(full.File());
            else if (!refused.Any() && !tooLong.Any())
                MessageBoxRes(kMsgTroubleSavingFigure, 7);
            result = 0;
        }
    }
    return result;
}

int SaveFigure(Figure* figure) {
    BusyCursor busy;
    // A request the pools refuse quietly (window commands arm no recovery point: a name comes
    // back empty or cut) would have an attached figure name its model '', the attribute file
    // written without its extension, a stored path whole or cut: from such a refusal on the
    // save writes nothing, none of its files takes its name, and Low Memory is said as it
    // ends (save_scope.h). Refused with a recovery point armed it leaves by the exception, no
    // file moved. Either way the figure, its attached figures and their models keep their
    // marks, so the next Save writes every file.
    const SaveScope save;
    // The figure names its segments, attached figures and materials wherever they are:
    // outside its folder the user is asked before anything is written there.
    WriteScope scope(figure->path.Directory());
    MarksKept<std::uint16_t> segmentMarks;
    MarksKept<std::uint8_t> figureMarks;
    KeepFigureMarks(figure, &figureMarks, &segmentMarks);
    // A cut from the figure waiting in the paste buffer is the figure's to save: the changed
    // models of its tree and the changed attached figures cut with it (a prop changed through its
    // copy keeps the change in its own file), written with the figure's files.
    Segment* cutTree = PasteBufferCutFrom(figure) ? PasteBuffer() : nullptr;
    std::vector<Figure*> cutFigures;
    for (Figure* a = cutTree ? PasteBufferFigures() : nullptr; a; a = a->nextAttached)
        if (IsFigureModified(a)) cutFigures.push_back(a);
    for (Figure* a : cutFigures) KeepFigureMarks(a, &figureMarks, &segmentMarks);
    if (cutTree) {
        std::size_t count = 0;
        ForEachSegmentInList(&count, cutTree, 0, nullptr, [](void* c, Segment*, short, void*) { ++*static_cast<std::size_t*>(c); });
        segmentMarks.Room(count);
        ForEachSegmentInList(&segmentMarks, cutTree, 0, nullptr, [](void* kept, Segment* s, short, void*) {
            static_cast<MarksKept<std::uint16_t>*>(kept)->Keep(&s->flags, kSegmentMarksUnsaved);
        });
    }
    // A file several copies hold (two swords from one sword.fig) is written once, from the copy
    // changed; two copies changed differently ask which to keep, and Cancel saves nothing.
    SharedCopies shared;
    if (!shared.Decide(figure)) return 0;
    struct Standing {
        const SharedCopies* outer = g_shared;
        explicit Standing(const SharedCopies* shared) { g_shared = shared; }
        ~Standing() { g_shared = outer; }
    } standing(&shared);
    // WriteFigureFile writes the attached figures too, each once.
    ReplaceRefusals refused;
    LongPathRefusals tooLong;  // a path the figure cannot keep has been named already
    const DiskFullWrites full;  // a full disk, said once
    // Each file written whole takes its name with the others, and only once all were written:
    // one that could not be written (said by its writer) stays to be saved, as a file the user
    // would not have replaced does.
    // What goes with the figure's files where one of them is written (where its copies hang, in
    // its actions' indexes) takes its names with them.
    const FigureFileListeners* listeners = g_fileListeners;
    bool fileWritten = false;
    const auto changed = [&fileWritten](Figure* f, const auto& self) -> void {
        fileWritten = fileWritten || (f->figureFlags & kFigureChanged);
        for (Figure* sub = f->firstAttached; sub; sub = sub->nextAttached) self(sub, self);
    };
    changed(figure, changed);
    const FilesSaved saved = SaveFilesTogether(save, PartOfSave::kWhatWasWritten, [&] {
        int written = WriteFigureFile(figure);
        if (cutTree && !SaveSegmentTree(cutTree, false)) written = 0;
        for (Figure* a : cutFigures)
            if (!WriteFigureFile(a)) written = 0;
        return written == 1 && (!fileWritten || !listeners || !listeners->writing || listeners->writing(figure));
    });
    if (saved.moved) {
        figureMarks.Settle();
        segmentMarks.Settle();
    }
    // (Within another save, a Save As, its files move with that one's: it tells once they did.)
    if (saved.Saved() && !ReplaceTogether::AnyStanding()) TellFigureFilesSaved(figure);
    // What was written for one copy is each copy's own write, and each other copy shows it or
    // is known to hold another version.
    shared.Settle(figure, saved.moved);
    if (full.Any()) {
        TellDiskFull(full.File());
    } else if (!saved.Saved() && !refused.Any() && !tooLong.Any()) {
        // Written, but a file could not take its name: which and why.
        MessageBoxResWith(kMsgTroubleSavingFigure, saved.failure, 7);
    }
    return saved.Saved() ? 1 : 0;
}

int ReadSegmentBounds(Segment* segment) {
    std::FILE* f = FileOpenStream(String(segment->name.c_str()), "rb");
    if (!f) return 0;
    // Its text as an editor saved it (TextToRead); the model's own read refuses a file that
    // is not, naming it.
    TextForm form;
    f = TextToRead(f, String(segment->name.c_str()), &form, true);
    if (!f) return 0;
    ScopedFile file(f);
    if (form == TextForm::kUnreadable) return 0;
    char line[kLineSize];
    char magic[16];
    short h[6];
    if (!ReadLine(line, sizeof line, f) ||
        std::sscanf(line, "%15s %hd %hd %hd %hd %hd %hd", magic, &h[0], &h[1], &h[2], &h[3], &h[4], &h[5]) !=
            7 ||
        std::strncmp(magic, "SCUL", 4) != 0)
        return 0;
    if (h[0] >= 5) {
        MessageBoxRes(kMsgFigureRequiresNewer, 0);
        return 0;
    }
    long number;
    float b[6];
    if (!ReadLine(line, sizeof line, f) || !ScanInts(line, &number, 1) || !ReadLine(line, sizeof line, f) ||
        !ScanFloats(line, b, 6))
        return 0;
    if (h[0] < 3) {
        float minZ = b[2];
        b[2] = -b[5];
        b[5] = -minZ;
    }
    for (int i = 0; i < 3; ++i) segment->boundsMin[i] = b[i], segment->boundsMax[i] = b[i + 3];
    return 1;
}

int ReadFigureFile(Figure* figure, const String& path, Segment** head) {
    LoadScope scope;
    KeepFileStamp(path, figure);
    // A failed open or read, the first included, refuses the file, saying so (ReadingFile).
    ReadingFile file(path);
    std::FILE* f = file.get();
    if (!f) return 0;
    BaseDirectoryScope base(path.Directory());
    FigureReader reader(f);
    FigureViewGuides scratch;
    if (figure && !InitFigureViewGuides(figure)) return 0;
    // A figure file that ends before its figure is whole (cut short, where nothing but an
    // editor's end follows the line it stopped at) is said, naming it, and marked unread.
    const auto refuseCut = [&] {
        if (reader.OfKind() && !reader.Damaged() && !reader.Newer() && !file.Refused() && !InFailedLoad() &&
            OnlyEndRemains(f))
            RefuseFile(path, FileFault::kCutShort);
    };
    if (!reader.ReadHeader() || !reader.ReadGuides(figure ? &scratch : nullptr)) {
        if (reader.Damaged()) RefuseDamagedFile(path, reader.Refusal());
        refuseCut();
        return 0;
    }
    Segment* list = nullptr;
    // A name that could not be copied would be another segment's, or "ghost": memory that
    // runs out anywhere fails the read. Memory a container is refused leaves the read by an
    // exception (for the window's "Low Memory"), and the segments read so far go with it, as
    // they do when the refusal of a damaged file is refused memory.
    bool listed;
    try {
        if (reader.AtEnd()) {
            listed = true;
        } else {
            listed = reader.ReadList(&list, 0) && reader.EndsAfterTree();
        }
        if (reader.Damaged()) RefuseDamagedFile(path, reader.Refusal());
    } catch (...) {
        DeleteSegmentTree(list);
        throw;
    }
    if (!listed) refuseCut();
    if (!listed || scope.Failed()) {
        DeleteSegmentTree(list);
        return 0;
    }
    *head = list;
    if (figure) {
        if (scratch.HasMarkers()) figure->viewGuides->markers = std::move(scratch.markers);
        if (scratch.HasRotoscopes()) figure->viewGuides->rotoscopes = std::move(scratch.rotoscopes);
        figure->viewGuides->currentSegment = list;
        // A model file found elsewhere is remembered there at the next save.
        if (reader.located()) figure->figureFlags |= kFigureChanged;
    }
    return 1;
}

int LoadAttachedFigures(Figure* figure) {
    Figure** cursor = &figure->firstAttached;
    while (*cursor) cursor = &(*cursor)->nextAttached;
    auto& stack = LoadingStack();
    bool outermost = stack.empty();
    int ok;
    try {
        if (outermost) stack.push_back(figure->path.Text());
        ok = LoadAttachedInList(figure, figure->rootSegment, &cursor);
    } catch (...) {  // memory refused: the next read starts with an empty stack
        if (outermost) stack.clear();
        throw;
    }
    if (outermost) stack.clear();
    if (ok) SetSegmentOwners(figure);
    return ok;
}

Figure* LoadFigure(const String& path) {
    BusyCursor busy;
    LoadScope scope;
    Figure* figure = ReadFigureParts(path);
    if (!figure) return nullptr;
    // The attribute, skin and model files are read into the figure's segments: a request that
    // failed in any of them fails the whole figure (memory refused to a container leaves by
    // an exception, the figure going first).
    int attached;
    try {
        attached = LoadAttachedFigures(figure);
    } catch (...) {
        DestroyFigure(figure);
        throw;
    }
    if (!attached || scope.Failed()) {
        DestroyFigure(figure);
        return nullptr;
    }
    if (g_fileListeners && g_fileListeners->read) g_fileListeners->read(figure);
    return figure;
}

void SetFigureFileListeners(const FigureFileListeners* listeners) { g_fileListeners = listeners; }

void TellFigureFilesSaved(Figure* figure) {
    if (g_fileListeners && g_fileListeners->saved) g_fileListeners->saved(figure);
}

Figure* NewEmptyFigure(const String& path) {
    auto* figure = new (std::nothrow) Figure;
    if (!figure) return nullptr;
    figure->path = path;
    figure->figureFlags = kFigureChanged;
    if (!InitFigureViewGuides(figure)) {
        DestroyFigure(figure);
        return nullptr;
    }
    return figure;
}

bool ConfirmRevertFigure(Figure* figure) {
    if (!IsFigureModified(figure)) return false;
    String question = ResString(kMsgCharacterChanged) + figure->path.BaseName() + ResString(kMsgAbandonChanges);
    return ShowMessage(question, 3) == 1;
}

int RevertFigure(Figure* figure) { return ConfirmRevertFigure(figure) ? ReloadFigure(figure) : 0; }

int ReloadFigure(Figure* figure) {
    Figure* fresh = LoadFigure(figure->path);
    if (!fresh) {
        if (!LastLoadSaidWhy()) MessageBoxRes(kMsgTroubleOpeningFigure, 0);
        return 0;
    }
    // (An abandoned copy's identity was drawn at random: none read or attached later takes it.)
    SwapFigureContents(figure, fresh);
    // What was read is the window's figure's now, and so are the stamps of its files.
    HandFileStampsOver(fresh, figure);
    DestroyFigure(fresh);  // now holds the old contents
    SetSegmentOwners(figure);
    return 1;
}

bool IsFigureModified(const Figure* figure) {
    if (!figure) return false;
    if ((figure->figureFlags & kFigureUnsaved) || TreeHasMarkedSegment(figure->rootSegment)) return true;
    for (const Figure* sub = figure->firstAttached; sub; sub = sub->nextAttached)
        if (IsFigureModified(sub)) return true;
    return false;
}

void ClearFigureModified(Figure* figure) {
    if (!figure) return;
    figure->figureFlags &= std::uint8_t(~kFigureUnsaved);
    ClearTreeMarks(figure->rootSegment);
    for (Figure* sub = figure->firstAttached; sub; sub = sub->nextAttached) ClearFigureModified(sub);
}

int AskSaveChangedFigure(Figure* figure) {
    if (!IsFigureModified(figure)) return 1;
    const String question =
        ResString(kMsgFigureChangedStart) + figure->path.BaseName() + ResString(kMsgFigureChangedEnd);
    switch (ShowMessage(question, 4)) {
        case 1: return SaveFigure(figure);
        case 0:
            ClearFigureModified(figure);
            return 1;
        default: return 0;
    }
}

int AttachFigureFile(Figure* figure, Segment* parent, const String& path) {
    if (!FileExists(path)) {
        MessageBoxRes(kMsgFigureDoesNotExist, 0);
        return 0;
    }
    if (!figure->rootSegment || !parent) return 0;
    // A figure may not hold itself, nor a figure that holds it.
    if (SameFile(figure->path, path)) {
        MessageBoxRes(kMsgTroubleOpeningFigure, 0);
        return 0;
    }
    LoadScope scope;
    auto& stack = LoadingStack();
    stack.clear();
    stack.push_back(figure->path.Text());
    Figure* sub = ReadFigureParts(path);
    int ok = 0;
    if (sub) {
        stack.push_back(path.Text());
        ok = LoadAttachedFigures(sub);
    }
    stack.clear();
    // Only now, with everything read, does the figure change.
    bool hung = false;
    try {
        hung = ok && !scope.Failed() && HangAttachedFigure(figure, parent, sub, HostPath(path));
    } catch (...) {  // memory refused to the placeholder's name: the figure is as it was
        DestroyFigure(sub);
        throw;
    }
    if (!hung) {
        DestroyFigure(sub);
        MessageBoxRes(ok ? kMsgLowMemory : kMsgTroubleOpeningFigure, 0);
        return 0;
    }
    sub->figureFlags |= kFigureChanged | kFigureRepose;
    figure->figureFlags |= kFigureChanged | kFigureRepose;
    return 1;
}
