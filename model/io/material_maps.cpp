#include "model/io/material_maps.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <utility>

#include "foundation/util/code_page.h"
#include "foundation/util/file_io.h"
#include "foundation/util/stored_line.h"
#include "foundation/util/stored_path.h"
#include "imaging/image.h"
#include "imaging/image_cache.h"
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
bool g_lineRefused = false;  // this export told the user of a map line too long for it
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
// The most a map's file name takes besides the stem: "_trmap_", the grid number as any int,
// ".tga".
constexpr std::size_t kMapNameBesidesStem = 7 + 10 + 4;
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

// "<folder>\<export>_opmap_<n>.tga": the export's name keeps apart the maps of the models
// exported into one folder (without one, as a caller that names none gets them, "opmap_<n>").
String MapPath(int kind, int gridNumber) {
    char name[40];
    std::snprintf(name, sizeof name, kKinds[kind].pattern, gridNumber);
    const String file = g_mapStem.IsEmpty() ? String(name) : g_mapStem + "_" + name;
    // A name the pool could not hold would be another model's map, or the folder itself.
    if (file.Length() != g_mapStem.Length() + (g_mapStem.IsEmpty() ? 0 : 1) + std::strlen(name))
        throw std::bad_alloc();
    return JoinPath(g_mapFolder, file);
}

// Fills the line; false when it does not hold the whole text. A map path the line cannot hold
// is named to the user, once an export (every later patch would meet it again); the export
// then fails and none of its files takes effect.
bool PrintLine(char* line, const char* format, const String& path, int n, float value) {
    const int written = std::snprintf(line, kMapLineBytes + 1, format, path.Text(), n, n, value);
    if (written >= 0 && static_cast<std::size_t>(written) <= kMapLineBytes) return true;
    if (written >= 0 && !g_lineRefused) {
        g_lineRefused = true;
        const std::size_t besides = static_cast<std::size_t>(written) - path.Length();
        PathFitsLine(path, besides >= kMapLineBytes ? 0 : kMapLineBytes - besides);
    }
    return false;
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
    int handle = -1;
    std::string hostPath;
    if (!block) {
        if (g_watcher) g_watcher(path);
        if (!CreateDirectoryPath(path)) return false;
        String resolved;
        ResolveFilePath(path, &resolved);
        hostPath = HostPath(resolved).Text();
        handle = TgaCreateFile(hostPath, n, n, 32, true);
        if (handle < 0) return false;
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
        if (!block) ok = TgaWriteRow(handle, n, 32, row.data()) == 1;
    }
    if (block) return true;
    const float key[3] = {255, 255, 255};
    // A map that failed part way is dropped by the writer; the older one stays.
    if (!ok) {
        TgaAbandon(handle);
        return false;
    }
    return TgaClose(handle, key, 1.0f, 32, 0, kTgaStraightAlpha) == 1;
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

void SetExportMapFolder(const String& folder, const String& exportName) {
    // Memory refused to the stem leaves the last export's folder and stem together.
    String stem = ExportMapStem(folder, exportName);
    String place = WholeCopy(folder);
    g_mapFolder = std::move(place);
    g_mapStem = std::move(stem);
    g_lineRefused = false;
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

int WriteSurfaceMaps(PatchGrid* grid, const Patch& patch, const PatchBoundary& boundary, bool toFiles,
                     int gridNumber, std::vector<std::uint16_t>* block) {
    if (block) block->clear();
    Vec3 net[16];
    BuildCtmPatchGrid(boundary, net);
    // 1. The colour line and the colour source of the pixels. Colours are kept blue, green,
    // red; the line lists red first.
    ColourSource source;
    // The material of the patch's colour-map entry, as a one-entry list (the entry holds
    // the material's list node, not a reference on it).
    AttrRef patchMaterial;
    bool coloured = false;
    const bool hasColour = patch.color != nullptr || patch.colorNode != nullptr;
    if (patch.flags & PATCH_PLAIN_COLOR) {
        source.fixed = true;
        source.colour = Vec3(patch.color[2], patch.color[1], patch.color[0]);
        coloured = true;
    } else if (!hasColour && g_attributes && !g_attributes->next) {
        Vec3 origin;
        SampleAttributeColor(&origin, g_attributes, &source.colour);
        source.fixed = true;
        coloured = true;
    } else {
        source.list = g_attributes;
        if (hasColour && patch.colorNode) {
            patchMaterial.material = static_cast<MaterialListNode*>(patch.colorNode->material);
            source.list = patchMaterial.material ? &patchMaterial : nullptr;
        }
    }
    if (coloured)
        std::snprintf(grid->colorLine, 256, "COLOR %f %f %f", source.colour.z, source.colour.y, source.colour.x);
    else
        std::snprintf(grid->colorLine, 256, "NO_COLOR");

    const int n = g_mapSize;
    // 2. No decals: a coloured patch needs no map; any other gets one of its materials.
    if (!patch.mapItems) {
        if (coloured) {
            if (toFiles) {
                std::snprintf(grid->opaqueLine, 256, "%s", kKinds[0].noneLine);
                FileDeleteWithSave(MapPath(0, gridNumber));
            }
            return 1;
        }
        String path = MapPath(0, gridNumber);
        if (toFiles && !PrintLine(grid->opaqueLine, kKinds[0].lineFormat, path, n, 1.0f)) return 0;
        if (!BakeMap(net, source, nullptr, true, path, toFiles ? nullptr : block)) return 0;
        if (toFiles)
            for (int k = 1; k < 3; ++k) {
                std::snprintf(LineOf(grid, k + 1), 256, "%s", kKinds[k].noneLine);
                FileDeleteWithSave(MapPath(k, gridNumber));
            }
        return 1;
    }
    // 3. Decals of the three map kinds. Memory mode bakes the first of them in list order.
    // A kind has one file and one line a patch: the later decal of a kind is the one that
    // counts, and it alone is baked, so no map is written twice in one save.
    const DecalPatchItem* last[3] = {nullptr, nullptr, nullptr};
    for (const DecalPatchItem* item = patch.mapItems; item; item = item->next) {
        int k = item->owner ? KindIndex(item->owner->kind) : -1;
        if (k < 0) continue;
        if (!toFiles) return BakeMap(net, source, item, false, String(), block) ? 1 : 0;
        last[k] = item;
    }
    if (!toFiles) return 1;
    for (int k = 0; k < 3; ++k) {
        const DecalPatchItem* item = last[k];
        String path = MapPath(k, gridNumber);
        if (!item) {
            std::snprintf(LineOf(grid, k + 1), 256, "%s", kKinds[k].noneLine);
            FileDeleteWithSave(path);
            continue;
        }
        if (!PrintLine(LineOf(grid, k + 1), kKinds[k].lineFormat, path, n, item->owner->parameter)) return 0;
        if (!BakeMap(net, source, item, false, path, nullptr)) return 0;
    }
    return 1;
}
