#include "character/attribute_file.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "character/base_directory_scope.h"
#include "character/projection_map.h"
#include "foundation/util/document_names.h"
#include "foundation/util/file_io.h"
#include "foundation/util/file_stamps.h"
#include "foundation/util/load_scope.h"
#include "foundation/util/reading_file.h"
#include "foundation/util/stored_line.h"
#include "foundation/util/stored_path.h"
#include "materials/attribute.h"
#include "materials/material_list.h"
#include "materials/material_lookup.h"
#include "materials/procedural_textures.h"
#include "model/io/import_text.h"
#include "model/io/skin_file.h"

namespace {

constexpr int kAttributeVersion = 6;
const char kDefaultName[] = "default";

// Materials kept in files of their own; every other reference is written inline.
bool IsFileMaterialType(short type) {
    return (type >= 80 && type <= 89) || type == 100;
}

const SurfaceAttrValues& InlineValues(const Attribute* a) {
    static const SurfaceAttrValues fresh;
    if (a->GetType() == kAttrBase || IsTextureCode(a->GetType()))
        return static_cast<const BaseAttribute*>(a)->values;
    return fresh;  // a node without a value record of its own
}

// False when the material's path cannot be kept (said already): nothing more is written.
bool WriteReference(std::FILE* f, const AttrRef* ref) {
    const Attribute* a = ref->material ? ref->material->attribute : nullptr;
    short type = a ? a->GetType() : short(kAttrBase);
    if (a && IsFileMaterialType(type)) {
        String stored;
        if (!StoredPathForLine(a->name, &stored)) return false;
        std::fprintf(f, "%d \n%s\n", int(type), stored.Text());
    } else {
        static const SurfaceAttrValues fresh;
        const SurfaceAttrValues& v = a ? InlineValues(a) : fresh;
        std::fprintf(f, "%d %g %g %g %g %g\n", 0, v.roughness, v.specularSize, v.refraction,
                     v.specularIntensity, v.edgeThreshold);
        std::fprintf(f, "%g 0 0 %g %g 0 %g %g %g\n", v.transparency[0], v.ambiance[0], v.reflectivity[0],
                     v.blue, v.green, v.red);
    }
    std::fprintf(f, "%g %hd\n", ref->weight, short(ref->word));
    return true;
}

int Count(const AttrRef* r) {
    int n = 0;
    for (; r; r = r->next) ++n;
    return n;
}

int Count(const ProjectionMap* m) {
    int n = 0;
    for (; m; m = m->next) ++n;
    return n;
}

void AppendRef(Segment* s, AttrRef* ref) {
    AttrRef** tail = &s->attributes;
    while (*tail) tail = &(*tail)->next;
    *tail = ref;
}

AttrRef* DefaultReference() {
    SurfaceAttrValues fresh;
    return FindOrLoadMaterial(String(kDefaultName), &fresh, 1.0f);
}

bool NamesDefault(const AttrRef* ref) {
    return ref && ref->material && ref->material->attribute && ref->material->attribute->name == kDefaultName;
}

bool InMaterialList(const String& name) { return FindLoadedMaterial(name) != nullptr; }

void CallForSegments(Segment* first, void (*fn)(Segment*)) {
    for (Segment* s = first; s; s = s->nextSibling) {
        CallForSegments(s->firstChild, fn);
        fn(s);
    }
}

Segment* FindByName(Segment* first, const String& name) {
    for (Segment* s = first; s; s = s->nextSibling) {
        if (SamePath(s->name.c_str(), name.Text())) return s;
        if (Segment* found = FindByName(s->firstChild, name)) return found;
    }
    return nullptr;
}

// One attribute file being read.
class AttributeReader {
public:
    AttributeReader(std::FILE* file, int version, int style)
        : file_(file), version_(version), style_(style), names_(style) {}

    bool Next() { return ReadLine(line_, sizeof line_, file_) != nullptr; }
    const char* Line() const { return line_; }
    // A line that holds a path (a segment's model, a material, a map's picture), read whole;
    // false at the end of the file, or for a line too long for any path or a failed read
    // (Damaged).
    bool NextPath(std::string* line) {
        const PathLine got = ReadPathLine(file_, line);
        if (refusal_ == PathLine::kRead && RefusesFile(got)) refusal_ = got;
        return got == PathLine::kRead;
    }
    // A line read was too long for any path, or a read failed: the file is refused whole.
    bool Damaged() const { return Refusal() != PathLine::kRead; }
    // What refused the file (RefuseDamagedFile says it): a line too long, or a failed read.
    PathLine Refusal() const { return EndOfReading(file_, refusal_); }

    // A segment record (versions 4 to 6) after its name line.
    bool ReadRecord(Segment* s) {
        short h[3];
        if (!Next()) return false;
        int n = std::sscanf(line_, "%hd %hd %hd", &h[0], &h[1], &h[2]);
        if (n < 1) return false;
        short mode = h[0];
        if (n >= 2) s->attributeByte = std::uint8_t(h[1]);
        short count = n >= 3 ? h[2] : 1;
        if (!ReadReferences(s, count)) return false;
        // The record's last line: the maps' last picture, "nosurface", or (before version 6)
        // a number. Only "nosurface" read whole closes it whatever its line end.
        last_ = LastLine::kCouldBeCut;
        if (mode == 2) {
            if (!ReadMaps(s)) return false;
        } else if (!Next()) {
            return false;
        } else if (IsWord(line_, "nosurface")) {
            last_ = LastLine::kClosing;
        }
        if (version_ < 6) {
            if (!Next()) return false;
            last_ = LastLine::kCouldBeCut;
        }
        ApplyConeRule(s);
        return true;
    }

    // What the last line read was, for the end of the file (EndOfRecords).
    LastLine Last() const { return last_; }

    // A record of versions 1 to 3 (no name line).
    bool ReadOldRecord(Segment* s) {
        short h[3];
        if (!Next()) return false;
        int n = std::sscanf(line_, "%hd %hd %hd", &h[0], &h[1], &h[2]);
        if (n < 1) return false;
        short count = h[0], mode = 1;
        if (n == 2) s->attributeByte = std::uint8_t(h[1]);
        if (n == 3) mode = h[1], s->attributeByte = std::uint8_t(h[2]);
        textures_.clear();
        if (!ReadReferences(s, count)) return false;
        if (mode == 2 && !ReadMaps(s)) return false;
        for (ProceduralTexture* t : textures_)
            if (!t->ReadParameters(file_)) return false;
        if (version_ >= 2) {
            float end;
            if (!Next() || !ScanFloats(line_, &end, 1)) return false;
        }
        ApplyConeRule(s);
        return true;
    }

    int style() const { return style_; }

private:
    bool ReadReferences(Segment* s, short count) {
        if (count < 0 || count > kMaxAttributeItems) return false;
        for (short i = 0; i < count; ++i) {
            AttrRef* ref = nullptr;
            if (!ReadReference(&ref)) return false;
            if (ref) AppendRef(s, ref);
        }
        return true;
    }

    bool ReadReference(AttrRef** out) {
        long code;
        if (!Next() || !ScanInts(line_, &code, 1)) return false;
        SurfaceAttrValues v;
        AttrRef* ref = nullptr;
        if ((code >= 80 && code <= 88) || code == 100) {
            std::string named;
            if (!NextPath(&named)) return false;
            const DocumentNameResult taken = names_.Take(&named, kMsgMaterialOnNetwork);
            if (taken == kDocumentNameNoMemory) return false;
            const String path(named.c_str());
            if (taken == kDocumentNameFile && (FileExists(path) || InMaterialList(path))) {
                ref = FindOrLoadMaterial(path, &v, 1.0f);
                if (ref && ref->material) ref->material->attribute->flags &= std::uint16_t(~kAttrModified);
            } else {
                ref = FindOrLoadMaterial(String(kDefaultName), &v, 1.0f);
            }
        } else {
            float f[6];
            int n = 0;
            const char* p = line_;
            long ignored;
            if (!ScanInts(p, &ignored, 1)) return false;
            p = SkipBlanks(p);
            while (*p && *p != ' ' && *p != '\t') ++p;
            while (n < 5) {
                p = SkipBlanks(p);
                if (!*p || !ScanFloat(p, &f[n], &p)) break;
                ++n;
            }
            if (n < 3) return false;
            v.roughness = f[0], v.specularSize = f[1], v.refraction = f[2];
            v.specularIntensity = n >= 4 ? f[3] : 1.0f;
            v.edgeThreshold = n >= 5 ? f[4] : 0.0f;
            float w[9];
            if (!Next() || !ScanFloats(line_, w, 9)) return false;
            for (int i = 0; i < 3; ++i)
                v.transparency[i] = w[0], v.ambiance[i] = w[3], v.reflectivity[i] = w[4];
            v.blue = w[6], v.green = w[7], v.red = w[8];
            if (IsTextureCode(short(code))) {
                ProceduralTexture* t = CreateProceduralTexture(short(code), v);
                if (t) {
                    t->name = kDefaultName;
                    ref = AddMaterial(t);
                    if (!ref) {
                        DestroyMaterial(t);
                    } else {
                        ref->material->useCount = 1;
                        if (version_ <= 3) textures_.push_back(t);
                    }
                }
            } else {
                ref = FindOrLoadMaterial(String(kDefaultName), &v, 1.0f);
            }
        }
        if (!ref) return false;
        ref->weight = 1.0f;
        if (version_ >= 6) {
            float weight;
            short word;
            if (!Next() || std::sscanf(line_, "%f %hd", &weight, &word) != 2 || !std::isfinite(weight)) {
                // The reference goes with its record: the material's use count and the
                // reference's memory are given back.
                ReleaseMaterial(ref->material->attribute);
                delete ref;
                return false;
            }
            ref->weight = weight;
            ref->word = std::uint16_t(word);
        }
        *out = ref;
        return true;
    }

    bool ReadMaps(Segment* s) {
        long count;
        if (!Next() || !ScanInts(line_, &count, 1) || count < 0 || count > kMaxAttributeItems) return false;
        ProjectionMap** tail = &s->projectionMaps;
        while (*tail) tail = &(*tail)->next;
        for (long i = 0; i < count; ++i) {
            ProjectionMap m;
            short k[4];
            if (!Next()) return false;
            int n = std::sscanf(line_, "%hd %hd %hd %hd", &k[0], &k[1], &k[2], &k[3]);
            if (n < 1) return false;
            m.type = std::uint8_t(k[0]);
            if (n == 4)
                for (int c = 0; c < 3; ++c) m.colorKey[c] = std::uint8_t(k[c + 1]);
            short r[2], technique, zero;
            float value;
            short t[6];
            if (!Next() || std::sscanf(line_, "%hd %hd", &r[0], &r[1]) != 2) return false;
            if (!Next() || std::sscanf(line_, "%hd", &technique) != 1) return false;
            if (!Next() || std::sscanf(line_, "%f %hd", &value, &zero) < 1 || !std::isfinite(value))
                return false;
            if (!Next() ||
                std::sscanf(line_, "%hd %hd %hd %hd %hd %hd", &t[0], &t[1], &t[2], &t[3], &t[4], &t[5]) != 6)
                return false;
            std::string picture;
            if (!NextPath(&picture)) return false;
            m.xRepeat = r[0], m.yRepeat = r[1], m.technique = std::uint8_t(technique), m.value = value;
            m.wait = t[0], m.start = t[1], m.end = t[2], m.step = t[3], m.hold = t[4], m.playMode = t[5];
            // A map whose picture cannot be had (none there, refused or declined) is dropped.
            const DocumentNameResult taken = names_.Take(&picture, kMsgProjectionMapOnNetwork);
            if (taken == kDocumentNameNoMemory) return false;
            if (taken != kDocumentNameFile || !FileExists(String(picture.c_str()))) continue;
            m.image = HostPath(String(picture.c_str()));
            auto* kept = NewReadRecord<ProjectionMap>(m);
            if (!kept) return false;
            *tail = kept;
            tail = &kept->next;
        }
        return true;
    }

    // The cone's edge shows through its first (unshared, fixed-value) material.
    static void ApplyConeRule(Segment* s) {
        if (!EqualNoCase(String(s->name.c_str()).FileName().Text(), "cone.rec") || !s->attributes ||
            !s->attributes->material)
            return;
        Attribute* a = s->attributes->material->attribute;
        if (a && a->GetType() == kAttrBase) static_cast<BaseAttribute*>(a)->values.edgeThreshold = 1.0f;
    }

    // The line holds the word alone, blanks around it aside.
    static bool IsWord(const char* line, const char* word) {
        line = SkipBlanks(line);
        const std::size_t n = std::strlen(word);
        return std::strncmp(line, word, n) == 0 && *SkipBlanks(line + n) == '\0';
    }

    std::FILE* file_;
    int version_;
    int style_;
    LastLine last_ = LastLine::kCouldBeCut;
    PathLine refusal_ = PathLine::kRead;  // kRead while no line refused the file
    DocumentNames names_;  // the material files and the maps' pictures the file names
    char line_[kLineSize];
    std::vector<ProceduralTexture*> textures_;
};

// Tree order of the old files: children first below version 3.
bool ReadOldTree(AttributeReader* reader, Segment* first, bool childrenFirst) {
    for (Segment* s = first; s; s = s->nextSibling) {
        if (childrenFirst && !ReadOldTree(reader, s->firstChild, true)) return false;
        if (!reader->ReadOldRecord(s)) return false;
        if (!childrenFirst && !ReadOldTree(reader, s->firstChild, false)) return false;
    }
    return true;
}

void PrependDefault(Segment* s) {
    if (NamesDefault(s->attributes)) return;
    if (AttrRef* ref = DefaultReference()) {
        ref->next = s->attributes;
        s->attributes = ref;
    }
}

void AppendDefaultWhenNoSurface(Segment* s) {
    for (AttrRef* r = s->attributes; r; r = r->next) {
        short type =
            r->material && r->material->attribute ? r->material->attribute->GetType() : short(kAttrBase);
        if (type != 100 && type != 87 && type != 88) return;
    }
    if (AttrRef* ref = DefaultReference()) AppendRef(s, ref);
}

}  // namespace

String AttributeFileName(const Figure* figure) {
    return figure->path.WithoutExtension() + ".att";
}

bool WriteSegmentAttributes(std::FILE* f, Segment* first) {
    for (Segment* s = first; s; s = s->nextSibling) {
        String stored;
        if (!StoredPathForLine(String(s->name.c_str()), &stored)) return false;
        int mode = s->projectionMaps ? 2 : 1;
        std::fprintf(f, "%s\n%d %hd %hd\n", stored.Text(), mode, short(s->attributeByte),
                     short(Count(s->attributes)));
        for (AttrRef* r = s->attributes; r; r = r->next)
            if (!WriteReference(f, r)) return false;
        if (mode == 2) {
            std::fprintf(f, "%d\n", Count(s->projectionMaps));
            for (ProjectionMap* m = s->projectionMaps; m; m = m->next) {
                String image;
                if (!StoredPathForLine(m->image, &image)) return false;
                std::fprintf(f, "%d %hd %hd %hd\n", int(m->type), short(m->colorKey[0]),
                             short(m->colorKey[1]), short(m->colorKey[2]));
                std::fprintf(f, "%d %d\n%d\n", int(m->xRepeat), int(m->yRepeat), int(m->technique));
                std::fprintf(f, "%g %hd\n", m->value, short(0));
                std::fprintf(f, "%hd %hd %hd %hd %hd %hd\n", m->wait, m->start, m->end, m->step, m->hold,
                             m->playMode);
                std::fprintf(f, "%s\n", image.Text());
            }
        } else {
            std::fprintf(f, "nosurface\n");
        }
        if (!WriteSegmentAttributes(f, s->firstChild)) return false;
    }
    return !std::ferror(f);
}

int WriteAttributeFile(Figure* figure) {
    if (!(figure->figureFlags & kFigureAttributesChanged)) return 1;
    BaseDirectoryScope base(figure->path.Directory());
    String path = AttributeFileName(figure);
    FileStampOwner document(figure);
    if (!ApproveReplacing(path) || !CreateDirectoryPath(path)) return 0;
    ReplacingFile file;
    if (!file.Open(path)) return 0;
    std::FILE* f = file.Stream();
    std::fprintf(f, "ATTR %d %hd %hd %hd %hd %hd\n%ld\n", kAttributeVersion, short(0), short(1), short(0),
                 short(0), short(0), 0L);
    if (!WriteSegmentAttributes(f, figure->rootSegment)) file.Fail();
    if (!file.Commit()) return 0;
    figure->figureFlags &= std::uint8_t(~kFigureAttributesChanged);
    return 1;
}

void EnsureDefaultMaterials(Segment* first) {
    CallForSegments(first, AppendDefaultWhenNoSurface);
}

int ReadAttributeFile(Figure* figure) {
    BaseDirectoryScope base(figure->path.Directory());
    int status = kAttributesRead;
    KeepFileStamp(AttributeFileName(figure), figure);
    // An open or a read the system failed (the first included) refuses the file, saying so
    // (ReadingFile): it is never a figure without attributes.
    ReadingFile file(AttributeFileName(figure));
    std::FILE* f = file.get();
    if (!f) {
        EnsureDefaultMaterials(figure->rootSegment);
        return file.Refused() ? kAttributesDamaged : kAttributesMissing;
    }
    char line[kLineSize];
    char magic[16];
    short h[6];
    long number;
    // A file that stands at the name is the figure's attribute file: one that is not (its
    // first line another kind's), a newer version's, or one cut short is refused, saying so,
    // never taken for a figure without attributes that a save would then write over.
    const String path = AttributeFileName(figure);
    auto refuse = [&](int why, FileFault fault) {
        EnsureDefaultMaterials(figure->rootSegment);
        // (A read the system failed has said so; memory that ran out is the read's to say.)
        if (file.Refused()) return int(kAttributesDamaged);
        if (!InFailedLoad()) RefuseFile(path, fault);
        return why;
    };
    if (!ReadLine(line, sizeof line, f) ||
        std::sscanf(line, "%15s %hd %hd %hd %hd %hd %hd", magic, &h[0], &h[1], &h[2], &h[3], &h[4], &h[5]) !=
            7 ||
        std::strncmp(magic, "ATTR", 4) != 0)
        return refuse(kAttributesBadMagic, FileFault::kOtherKind);
    if (h[0] > kAttributeVersion) return refuse(kAttributesNewer, FileFault::kNewer);
    if (!ReadLine(line, sizeof line, f) || !ScanInts(line, &number, 1))
        return refuse(kAttributesBadRecord, FileFault::kCutShort);
    int version = h[0];
    AttributeReader reader(f, version, h[2]);
    // The format has no end mark: the records end where the file does, or where an editor's
    // end begins (blank lines, blanks, a Ctrl-Z); a last line cut there is refused.
    RecordsEnd end = RecordsEnd::kEnd;
    if (version >= 4) {
        std::string line;
        LastLine last = LastLine::kCouldBeCut;
        while ((end = EndOfRecords(f, last)) == RecordsEnd::kMore) {
            if (!reader.NextPath(&line)) {
                status = kAttributesBadRecord;
                break;
            }
            String name(line.c_str());
            ResolveStoredPath(reader.style(), &name);
            Segment* s = FindByName(figure->rootSegment, name);
            Segment scratch;  // a record of a segment the figure no longer has
            bool ok = reader.ReadRecord(s ? s : &scratch);
            FreeSegmentFigureData(&scratch);
            if (!ok) {
                status = kAttributesBadRecord;
                break;
            }
            last = reader.Last();
        }
    } else if (!ReadOldTree(&reader, figure->rootSegment, version < 3)) {
        status = kAttributesBadRecord;
    } else {
        end = EndOfRecords(f, LastLine::kCouldBeCut);
        // (Records past the figure's segments are those of segments it no longer has.)
        if (end == RecordsEnd::kMore) end = RecordsEnd::kEnd;
    }
    if (status == kAttributesRead && end != RecordsEnd::kEnd) status = kAttributesBadRecord;
    if (status == kAttributesRead && version >= 4) CallForSegments(figure->rootSegment, PrependDefault);
    if (reader.Damaged() || file.Refused()) {
        if (reader.Damaged()) RefuseDamagedFile(path, reader.Refusal());
        status = kAttributesDamaged;
    }
    if (file.Refused()) status = kAttributesDamaged;
    if (status == kAttributesBadRecord) return refuse(kAttributesBadRecord, FileFault::kCutShort);
    if (status != kAttributesRead) EnsureDefaultMaterials(figure->rootSegment);
    return status;
}
