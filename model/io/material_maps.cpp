#include "model/io/material_maps.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "foundation/util/code_page.h"
#include "foundation/util/file_io.h"
#include "foundation/util/file_stamps.h"
#include "foundation/util/stored_line.h"
#include "foundation/util/stored_path.h"
#include "imaging/image.h"
#include "imaging/image_cache.h"
#include "imaging/image_source.h"
#include "imaging/targa.h"
#include "materials/attribute.h"
#include "materials/material_list.h"
#include "model/io/patch_net.h"
#include "model/patch/color_map.h"
#include "model/patch/decal.h"

namespace {

std::int32_t g_mapSize = 32;
const AttrRef* g_attributes = nullptr;
Transform g_rotation;
Vec3 g_offset;
String g_mapFolder;
String g_mapStem;  // the export's own name, or its start and digest: its maps' names begin with it
String g_mapForm;  // the export's form ("qtm", "ctm"), after the stem in its maps' names
std::string g_markKey;       // the export's name and form as the file system tells them apart
std::size_t g_export = 0;    // the export the maps are baked for (ExportNumber)
bool g_lineRefused = false;  // this export told the user of a map line too long for it
// The maps' places this export found taken by files it did not bake, not told yet: told all
// in one message once the export has walked its patches (TellMapPlacesTaken).
std::vector<String> g_placesTaken;
DecalImageSampler g_sampler = nullptr;
MapFileWatcher g_watcher = nullptr;

struct MapKind {
    std::uint8_t decalKind;
    const char* pattern;
    const char* lineFormat;
    const char* noneLine;
};
const MapKind kKinds[3] = {{0, "opmap_%d.tga", "OPAQUEMAP %s %d %d %f", "NO_OPAQUE_MAP"},
                           {1, "trmap_%d.tga", "TRANSPARENCYMAP %s %d %d %f", "NO_TRANSPARENCY_MAP"},
                           {17, "ccmap_%d.tga", "COOKIECUTMAP %s %d %d %f", "NO_COOKIECUT_MAP"}};

char* LineOf(PatchGrid* grid, int i) {
    char* lines[4] = {grid->colorLine, grid->opaqueLine, grid->transparencyLine, grid->cookieLine};
    return lines[i];
}

int KindIndex(std::uint8_t decalKind) {
    for (int i = 0; i < 3; ++i)
        if (kKinds[i].decalKind == decalKind) return i;
    return -1;
}

// What a material line holds: the grid's line of 256 bytes with its NUL, which the exports
// write whole.
constexpr std::size_t kMapLineBytes = sizeof(PatchGrid::opaqueLine) - 1;
// The most a map line takes besides its path, as the stem of the export's maps is chosen: the
// longest line's word ("TRANSPARENCYMAP "), then the map size twice as any int and the decal's
// parameter as "%f" writes one below a thousand million ("-999999999.999999"). A line longer
// still (a wilder parameter) is refused when it is made.
constexpr std::size_t kMapLineBesidesPath = 16 + 2 * (1 + 10) + 1 + 17;
// The most a map's file name takes besides the stem: the form ("_qtm"), "_trmap_", the grid
// number as any int, ".tga".
constexpr std::size_t kMapNameBesidesStem = 4 + 7 + 10 + 4;
// The digest that follows a cut stem: "~" and eight hexadecimal digits.
constexpr std::size_t kDigestBytes = 9;
// The longest name of a file in a folder, in every form the system may keep it in
// (NameStartWithin).
constexpr std::size_t kLongestFileName = 255;

// A short digest of the whole name, the same for two names the file system takes as one.
std::string NameDigest(const std::string& name) {
    std::uint32_t h = 2166136261u;
    for (unsigned char c : FileNameKey(name.c_str())) h = (h ^ c) * 16777619u;
    char text[kDigestBytes + 1];
    std::snprintf(text, sizeof text, "~%08x", static_cast<unsigned>(h));
    return text;
}

// A map's path: "<folder>\<stem>_<form>_opmap_<n>.tga" under the export's own name (the form
// left out where the export names none), or "<folder>\opmap_<n>.tga", the name every map had
// before exports named theirs (also the own name of an export that names none).
String MapPath(int kind, int gridNumber, bool own) {
    char name[40];
    std::snprintf(name, sizeof name, kKinds[kind].pattern, gridNumber);
    std::string file = name;
    if (own && !g_mapStem.IsEmpty())
        file =
            std::string(g_mapStem.Text()) + (g_mapForm.IsEmpty() ? "" : "_") + g_mapForm.Text() + "_" + name;
    // A name the pool could not hold would be another model's map, or the folder itself.
    const String made(file.c_str());
    if (made.Length() != file.size()) throw std::bad_alloc();
    String path = JoinPath(g_mapFolder, made);
    if (path.Length() < g_mapFolder.Length() + made.Length()) throw std::bad_alloc();
    return path;
}

// Fills the kind's line for the map at path (its size, twice, and the value), true when the
// line holds it whole; *length is what the whole line takes.
bool PrintLine(char* line, int kind, const String& path, float value, std::size_t* length) {
    const int written = std::snprintf(line, kMapLineBytes + 1, kKinds[kind].lineFormat, path.Text(),
                                      g_mapSize, g_mapSize, value);
    *length = written < 0 ? 0 : static_cast<std::size_t>(written);
    return written >= 0 && static_cast<std::size_t>(written) <= kMapLineBytes;
}

// The mark every baked map carries in its Targa image ID: a digest of the export it was baked
// for (its name and form, as the file system tells them apart) and of the map's own file name.
// The maps' folder stands beside the export's file, so that names the export in any run of the
// program, also after the folder was moved whole.
std::string MapMark(const String& path) {
    const char* file = path.FileNamePart();
    const std::string key = g_markKey + "\\" + FileNameKey(file ? file : "");
    std::uint64_t h = 14695981039346656037ull;
    for (unsigned char c : key) h = (h ^ c) * 1099511628211ull;
    char text[40];
    std::snprintf(text, sizeof text, "KX3D Pro map %016llx", static_cast<unsigned long long>(h));
    return text;
}

// "The map [ %s ] is not written: a file stands at that name that this export did not bake ..."
constexpr int kMsgMapPlaceTaken = 13483;
// "These maps are not written: at each of their names stands a file ...\n\n%s"
constexpr int kMsgMapPlacesTaken = 13484;

// Whether a map may be baked at path: nothing stands there, or a map baked for this same
// export under this name (its mark says so). A picture of the user's, another export's map, or
// a map of a version that marked none is a place taken: it stays as it is. A name no call of
// the system takes is no place at all.
enum class MapPlace { kFree, kTaken, kNone };
MapPlace MapPlaceForThisExport(const String& path) {
    if (ResolvedFileName(path).IsEmpty()) return MapPlace::kNone;
    if (!FileExists(path)) return MapPlace::kFree;
    std::FILE* file = FileOpenStream(path, "rb");
    if (!file) return MapPlace::kTaken;
    unsigned char head[18 + 255];
    const std::size_t got = std::fread(head, 1, sizeof head, file);
    std::fclose(file);
    MemorySource source(head, got);
    std::string id;
    return TgaImageId(source, &id) && id == MapMark(path) ? MapPlace::kFree : MapPlace::kTaken;
}

// Fills the kind's line for the map of grid n: under the export's own name where the line
// holds its path, else under the name maps had before (so an export whose maps' lines fitted
// then still fits, in a folder too deep for even a digest); *own says which. That name is
// shared by every export into the folder, so it is taken only where nothing stands at it or
// the map there was baked for this export: the disk, not this run's memory, tells, and the
// plain Save's check of its exports' lines asks the same. False when neither name is had, told
// to the user once an export (every later patch would meet it again): the file standing at the
// older name where that is what keeps it, else the path under the export's own name as too
// long; the export then fails and none of its files takes effect.
bool FillMapLine(char* line, int kind, int n, float value, String* path, bool* own) {
    std::size_t length = 0;
    const String ownPath = MapPath(kind, n, true);
    *own = true;
    if (PrintLine(line, kind, ownPath, value, &length)) {
        *path = ownPath;
        return true;
    }
    MapPlace bare = MapPlace::kNone;
    String barePath;
    if (!g_mapStem.IsEmpty()) {
        std::size_t bareLength = 0;
        barePath = MapPath(kind, n, false);
        if (PrintLine(line, kind, barePath, value, &bareLength)) bare = MapPlaceForThisExport(barePath);
        if (bare == MapPlace::kFree) {
            *path = std::move(barePath);
            *own = false;
            return true;
        }
    }
    line[0] = '\0';
    if (g_lineRefused) return false;
    if (bare == MapPlace::kTaken) {
        // The path is not at fault: the file at the older name is, and the user can move it.
        // Every such file of the export is named in one message, once its patches are walked.
        g_placesTaken.push_back(barePath);
        return false;
    }
    if (length > 0) {
        g_lineRefused = true;
        const std::size_t besides = length - ownPath.Length();
        PathFitsLine(ownPath, besides >= kMapLineBytes ? 0 : kMapLineBytes - besides);
    }
    return false;
}

// The maps baked in this run of the program, each with the export that baked it last (its
// number, ExportNumber), by the map's file as the file system knows it: a map is an export's
// to remove only while it is the last to have baked it. (Kept in the heap: a full pool loses
// no entry.)
std::unordered_map<std::string, std::size_t>& BakedMaps() {
    static auto* baked = new std::unordered_map<std::string, std::size_t>;
    return *baked;
}

// One number for every export (its maps' folder, name and form), given once in a run.
std::size_t ExportNumber(const std::string& key) {
    static auto* numbers = new std::unordered_map<std::string, std::size_t>;
    return numbers->emplace(key, numbers->size() + 1).first->second;
}

// The key of a map's file; empty for a name no call of the system takes (nothing is its then).
std::string MapFileKey(const String& path) {
    const String resolved = ResolvedFileName(path);
    return resolved.IsEmpty() ? std::string() : FilePathKey(resolved.Text());
}

// The stamps of baked maps are kept as this one document's, whichever save or export bakes
// them: each look compares a map with the program's last write of it.
const char g_bakedMapsDocument = 0;

// True when the map at path is one this export baked (the last to bake it) and is there as
// the program wrote it: a map the program never wrote, or one changed since (the user's own
// picture of that name), is no stale map of the export.
bool BakedByThisExport(const String& path) {
    const std::string key = MapFileKey(path);
    if (key.empty()) return false;
    const auto baked = BakedMaps().find(key);
    if (baked == BakedMaps().end() || baked->second != g_export) return false;
    const FileStampOwner maps(&g_bakedMapsDocument);
    return UnchangedSinceKept(path);
}

// Removes the export's earlier maps of the kind for grid n that it no longer needs (with the
// save, while one stands: FileDeleteWithSave): under both names, or under the other name than
// the one it bakes now (`keep`: own, bare, or none). Only a map this export baked goes.
enum class Keep { kNone, kOwn, kBare };
void RemoveStaleMaps(int kind, int n, Keep keep) {
    for (const bool own : {true, false}) {
        // Without a name of its own an export's maps have one name.
        if (!own && g_mapStem.IsEmpty()) continue;
        if (keep == (own ? Keep::kOwn : Keep::kBare)) continue;
        const String path = MapPath(kind, n, own);
        if (BakedByThisExport(path)) FileDeleteWithSave(path);
    }
}

std::uint8_t Byte255(float v) { return static_cast<std::uint8_t>(static_cast<int>(v * 255.0f) & 0xFF); }
std::uint16_t Bits31(float v) { return static_cast<std::uint16_t>(static_cast<int>(v * 31.0f) & 0x1F); }

// Where a pixel's colour comes from: a fixed colour, or materials sampled on the patch.
struct ColourSource {
    bool fixed = false;
    Vec3 colour;  // blue, green, red
    const AttrRef* list = nullptr;

    Vec3 At(const Vec3& point) const {
        if (fixed) return colour;
        Vec3 p = point, c;
        SampleAttributeColor(&p, list, &c);
        return c;
    }
};

// The decal's own picture at (x, y): blue, green, red and alpha of the pixel. 0 outside the
// picture, without one (or when its pixels cannot be loaded), and on its key colour.
int SampleDecalImage(const Decal* decal, float x, float y, Vec3* colour, float* alpha) {
    Image* image = decal ? decal->image : nullptr;
    if (!image || (image->flags & kImageMissing) || image->width == 0 || image->height <= 0) return 0;
    // Decal pictures are listed by their header; the pixels come with the first sample.
    if (!HasAllRows(*image) && (LoadImageFile(*image, 0, kLoadKeyColor) != kImageOk || !HasAllRows(*image)))
        return 0;
    if (!(x >= 0 && y >= 0 && x < image->width && y < image->height)) return 0;
    std::uint32_t pixel = GetImagePixel(*image, static_cast<int>(x), static_cast<int>(y));
    if ((pixel & 0xFFFFFF) == (image->keyColor & 0xFFFFFF)) return 0;
    *colour = Vec3(float(pixel >> 16 & 0xFF) / 255.0f, float(pixel >> 8 & 0xFF) / 255.0f, float(pixel & 0xFF) / 255.0f);
    *alpha = image->channels == 4 ? float(pixel >> 24) / 255.0f : 1.0f;
    return 1;
}

// One N x N map: rows run from the patch's side 1 to side 3, pixels from side 4 to side 2.
// Decal pixels come from the decal's picture where it covers them, else from the source.
bool BakeMap(const Vec3 net[16], const ColourSource& source, const DecalPatchItem* item, bool fillAlpha,
             const String& path, std::vector<std::uint16_t>* block) {
    const int n = g_mapSize;
    // The Targa file while it is being written: memory refused to a sample (an exception)
    // leaves its slot free and its unfinished file gone, the older map as it was.
    struct Unfinished {
        int handle = -1;
        ~Unfinished() {
            if (handle >= 0) TgaAbandon(handle);
        }
    } file;
    std::string key;
    if (!block) {
        if (g_watcher) g_watcher(path);
        if (!CreateDirectoryPath(path)) return false;
        String resolved;
        ResolveFilePath(path, &resolved);
        const std::string hostPath = HostPath(resolved).Text();
        key = MapFileKey(path);
        // Watched from now on: once the map takes its name its stamp is the program's write.
        const FileStampOwner maps(&g_bakedMapsDocument);
        KeepFileStamp(path);
        file.handle = TgaCreateFile(hostPath, n, n, 32, true, false, MapMark(path));
        if (file.handle < 0) return false;
    } else {
        block->assign(static_cast<std::size_t>(n) * n, 0);
    }
    std::vector<std::uint8_t> row(static_cast<std::size_t>(n) * 4);
    const float* v = item ? item->vectors : nullptr;
    bool ok = true;
    for (int r = 0; r < n && ok; ++r) {
        float s = float(r) / n;
        for (int x = 0; x < n; ++x) {
            float t = 1.0f - float(x) / n;
            Vec3 colour;
            float alpha = fillAlpha ? 1.0f : 0.0f;
            bool sampled = false;
            if (item) {
                // Picture coordinates: corner 1 to corner 4 down the rows, corner 2 to 3.
                float px = (1 - s) * ((1 - t) * v[3] + t * v[0]) + s * ((1 - t) * v[6] + t * v[9]);
                float py = (1 - s) * ((1 - t) * v[4] + t * v[1]) + s * ((1 - t) * v[7] + t * v[10]);
                DecalImageSampler sampler = g_sampler ? g_sampler : SampleDecalImage;
                sampled = sampler(item->owner, px, py, &colour, &alpha) != 0;
            }
            if (!sampled) {
                // Only materials vary over the patch; a fixed colour needs no surface point.
                colour = source.list ? source.At(NetPoint(net, s, t)) : source.colour;
                // Where the picture does not cover the patch the map is clear; a decal
                // without a picture fills the patch with its colour.
                if (item) alpha = item->owner && item->owner->image ? 0.0f : 1.0f;
            }
            if (block) {
                (*block)[static_cast<std::size_t>(r) * n + x] =
                    static_cast<std::uint16_t>(Bits31(colour.z) << 10 | Bits31(colour.y) << 5 | Bits31(colour.x));
            } else {
                std::uint8_t* p = &row[static_cast<std::size_t>(x) * 4];
                p[0] = Byte255(colour.x), p[1] = Byte255(colour.y), p[2] = Byte255(colour.z), p[3] = Byte255(alpha);
            }
        }
        if (!block) ok = TgaWriteRow(file.handle, n, 32, row.data()) == 1;
    }
    if (block) return true;
    // A map that failed part way is dropped by the writer (Unfinished); the older one stays.
    if (!ok) return false;
    const float key255[3] = {255, 255, 255};
    // The close gives the slot back on every way out, an exception too.
    const int handle = file.handle;
    file.handle = -1;
    const FileStampOwner maps(&g_bakedMapsDocument);
    if (TgaClose(handle, key255, 1.0f, 32, 0, kTgaStraightAlpha) != 1) return false;
    // This export's map now, whichever baked it before. (A name no call takes has no key: no
    // export removes what stands there.)
    if (!key.empty()) BakedMaps()[key] = g_export;
    return true;
}

}  // namespace

void SetMapSize(std::int32_t size) { g_mapSize = size > 0 ? size : 32; }
std::int32_t MapSize() { return g_mapSize; }
void SetExportAttributes(const AttrRef* list) { g_attributes = list; }
const AttrRef* ExportAttributes() { return g_attributes; }

void SetExportTransform(const Transform& transform) {
    g_rotation = transform;
    g_offset = transform.t;
    g_rotation.t = Vec3();
}

const Vec3& ExportOffset() { return g_offset; }
namespace {

// A copy of the text, or std::bad_alloc: a copy the pool quietly refused would be empty, and an
// empty stem names maps as no export's (another export's maps in the folder would be taken).
String WholeCopy(const String& text) {
    String copy(text);
    if (copy.Length() != text.Length()) throw std::bad_alloc();
    return copy;
}

}  // namespace

String ExportMapStem(const String& folder, const String& exportName) {
    const std::string name = exportName.Text();
    if (name.empty()) return String();
    // The bytes before a map's file name in its path, and what its line leaves the path: the
    // folder and a separator (one byte more than a folder ending in one takes, which only
    // cuts such a name a byte sooner; counted, not joined, so nothing is asked of the pool).
    const std::size_t before = folder.Length() + 1;
    const std::size_t pathRoom = kMapLineBytes - kMapLineBesidesPath - kMapNameBesidesStem;
    const std::size_t room = pathRoom > before ? pathRoom - before : 0;
    if (name.size() <= room && NameStartWithin(name.c_str(), kLongestFileName - kMapNameBesidesStem) == name.size())
        return WholeCopy(exportName);
    // Cut on whole characters (in code page 932 a cut inside one would leave a lead byte that
    // takes the next byte of the name along), to what the line and a file's name leave.
    std::size_t keep = NameStartWithin(name.c_str(), kLongestFileName - kMapNameBesidesStem - kDigestBytes);
    keep = WholeCharsWithin(name.c_str(), std::min(keep, room > kDigestBytes ? room - kDigestBytes : 0));
    const std::string stem = name.substr(0, keep) + NameDigest(name);
    String made(stem.c_str());
    if (made.Length() != stem.size()) throw std::bad_alloc();
    return made;
}

void SetExportMapFolder(const String& folder, const String& exportName, const String& form) {
    // Memory refused to the stem leaves the last export's folder and stem together.
    String stem = ExportMapStem(folder, exportName);
    String place = WholeCopy(folder);
    String kind = WholeCopy(form);
    std::string markKey = FileNameKey(exportName.Text()) + "\\" + FileNameKey(form.Text());
    // The export, as the file system tells its maps' folder and names apart.
    const std::size_t number = ExportNumber(FilePathKey(folder.Text()) + "\\" + markKey);
    g_mapFolder = std::move(place);
    g_mapStem = std::move(stem);
    g_mapForm = std::move(kind);
    g_markKey = std::move(markKey);
    g_export = number;
    g_lineRefused = false;
    g_placesTaken.clear();
}
const String& ExportMapFolder() { return g_mapFolder; }
void SetDecalImageSampler(DecalImageSampler sampler) { g_sampler = sampler; }
void SetMapFileWatcher(MapFileWatcher watcher) { g_watcher = watcher; }
MapFileWatcher GetMapFileWatcher() { return g_watcher; }

void SampleAttributeColor(Vec3* point, const AttrRef* list, Vec3* colour) {
    SurfaceAttrValues values;
    if (!list) {
        *colour = Vec3();
        return;
    }
    const Vec3 given = *point;
    *point = *point + g_offset;
    TransformPoint(g_rotation, point);
    for (const AttrRef* ref = list; ref; ref = ref->next) {
        if (!ref->material || !ref->material->attribute) continue;
        Vec3 p = (ref->word & 1) ? given : *point;
        float w = ref->weight != 0 ? ref->weight : 1.0f;
        p = Vec3(p.x / w, p.y / w, p.z / w);
        Attribute* attribute = ref->material->attribute;
        short type = attribute->GetType();
        if (type == kAttrBlobby || type == 88 || type == kAttrWave) continue;
        attribute->Evaluate(p, 1.0f, values, 1.0f);
    }
    *colour = Vec3(values.blue, values.green, values.red);
}

namespace {

// The colour line's colour and the colour source of a patch's pixels (colours kept blue, green,
// red); true when the patch counts as coloured. `patchMaterial` holds the material of the patch's
// colour-map entry as a one-entry list (the entry holds the material's list node, not a
// reference on it) while the source samples it.
bool PatchColourSource(const Patch& patch, ColourSource* source, AttrRef* patchMaterial) {
    const bool hasColour = patch.color != nullptr || patch.colorNode != nullptr;
    if (patch.flags & PATCH_PLAIN_COLOR) {
        source->fixed = true;
        source->colour = Vec3(patch.color[2], patch.color[1], patch.color[0]);
        return true;
    }
    if (!hasColour && g_attributes && !g_attributes->next) {
        Vec3 origin;
        SampleAttributeColor(&origin, g_attributes, &source->colour);
        source->fixed = true;
        return true;
    }
    source->list = g_attributes;
    if (hasColour && patch.colorNode) {
        patchMaterial->material = static_cast<MaterialListNode*>(patch.colorNode->material);
        source->list = patchMaterial->material ? patchMaterial : nullptr;
    }
    return false;
}

// Of each map kind, the decal item whose map the patch gets in file mode: the later one of a
// kind counts, and it alone is baked, so no map is written twice in one save.
void LastDecalOfEachKind(const Patch& patch, const DecalPatchItem* last[3]) {
    last[0] = last[1] = last[2] = nullptr;
    for (const DecalPatchItem* item = patch.mapItems; item; item = item->next) {
        const int k = item->owner ? KindIndex(item->owner->kind) : -1;
        if (k >= 0) last[k] = item;
    }
}

}  // namespace

bool TellMapPlacesTaken() {
    if (g_placesTaken.empty()) return false;
    std::vector<String> taken;
    taken.swap(g_placesTaken);
    if (g_lineRefused) return true;
    g_lineRefused = true;
    if (taken.size() == 1) return !RefusePathForLine(taken[0], kMsgMapPlaceTaken);
    String list;
    for (const String& path : taken) list += String("[ ") + path + " ]\n";
    return !RefusePathForLine(list, kMsgMapPlacesTaken);
}

bool MapLinesFit(const Patch& patch, int gridNumber) {
    ColourSource source;
    AttrRef patchMaterial;
    const bool coloured = PatchColourSource(patch, &source, &patchMaterial);
    char line[kMapLineBytes + 1];
    String path;
    bool own;
    if (!patch.mapItems) return coloured || FillMapLine(line, 0, gridNumber, 1.0f, &path, &own);
    const DecalPatchItem* last[3];
    LastDecalOfEachKind(patch, last);
    for (int k = 0; k < 3; ++k)
        if (last[k] && !FillMapLine(line, k, gridNumber, last[k]->owner->parameter, &path, &own))
            return false;
    return true;
}

int WriteSurfaceMaps(PatchGrid* grid, const Patch& patch, const PatchBoundary& boundary, bool toFiles,
                     int gridNumber, std::vector<std::uint16_t>* block) {
    if (block) block->clear();
    Vec3 net[16];
    BuildCtmPatchGrid(boundary, net);
    // 1. The colour line and the colour source of the pixels. The line lists red first.
    ColourSource source;
    AttrRef patchMaterial;
    const bool coloured = PatchColourSource(patch, &source, &patchMaterial);
    if (coloured)
        std::snprintf(grid->colorLine, 256, "COLOR %f %f %f", source.colour.z, source.colour.y, source.colour.x);
    else
        std::snprintf(grid->colorLine, 256, "NO_COLOR");

    String path;
    bool own = true;
    // 2. No decals: a coloured patch needs no map; any other gets one of its materials.
    if (!patch.mapItems) {
        if (coloured) {
            if (toFiles) {
                std::snprintf(grid->opaqueLine, 256, "%s", kKinds[0].noneLine);
                RemoveStaleMaps(0, gridNumber, Keep::kNone);
            }
            return 1;
        }
        if (!toFiles) return BakeMap(net, source, nullptr, true, String(), block) ? 1 : 0;
        if (!FillMapLine(grid->opaqueLine, 0, gridNumber, 1.0f, &path, &own)) return 0;
        if (!BakeMap(net, source, nullptr, true, path, nullptr)) return 0;
        RemoveStaleMaps(0, gridNumber, own ? Keep::kOwn : Keep::kBare);
        for (int k = 1; k < 3; ++k) {
            std::snprintf(LineOf(grid, k + 1), 256, "%s", kKinds[k].noneLine);
            RemoveStaleMaps(k, gridNumber, Keep::kNone);
        }
        return 1;
    }
    // 3. Decals of the three map kinds. Memory mode bakes the first of them in list order.
    if (!toFiles) {
        for (const DecalPatchItem* item = patch.mapItems; item; item = item->next)
            if (item->owner && KindIndex(item->owner->kind) >= 0)
                return BakeMap(net, source, item, false, String(), block) ? 1 : 0;
        return 1;
    }
    const DecalPatchItem* last[3];
    LastDecalOfEachKind(patch, last);
    for (int k = 0; k < 3; ++k) {
        const DecalPatchItem* item = last[k];
        if (!item) {
            std::snprintf(LineOf(grid, k + 1), 256, "%s", kKinds[k].noneLine);
            RemoveStaleMaps(k, gridNumber, Keep::kNone);
            continue;
        }
        if (!FillMapLine(LineOf(grid, k + 1), k, gridNumber, item->owner->parameter, &path, &own)) return 0;
        if (!BakeMap(net, source, item, false, path, nullptr)) return 0;
        RemoveStaleMaps(k, gridNumber, own ? Keep::kOwn : Keep::kBare);
    }
    return 1;
}
