#include "model/patch/surface_map_file.h"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/util/document_names.h"
#include "foundation/util/error_log.h"
#include "foundation/util/file_io.h"
#include "foundation/util/messages.h"
#include "foundation/util/stored_line.h"
#include "foundation/util/stored_path.h"
#include "imaging/image.h"
#include "imaging/image_cache.h"
#include "model/patch/map_file_lines.h"
#include "model/segment/text_lines.h"

namespace {

// "Can't Find Decal Picture: [" name "]"
constexpr int kMsgDecalPictureMissing = 764;
constexpr int kMsgCloseBracket = 293;

constexpr int kVersion = 5;
constexpr int kMsgRequiresNewerSoftware = 204;
// The picture's load flags: header and key colour only.
constexpr int kDecalLoadFlags = kLoadHeaderOnly | kLoadKeyColor;
// Bits of the picture's flag byte that a file may set: the cache's own state bits (rows
// missing, loaded, stored plain) are never taken from a file.
constexpr std::uint8_t kFileImageFlags = static_cast<std::uint8_t>(~(kImageMissing | kImageLoaded | kImagePlainRows));

// The line of a decal's picture: its stored form, or the name as read when it has no picture.
// False when the line cannot hold it (said already).
bool StoredPicturePath(const Image* image, const std::string& asRead, std::string* line) {
    String stored;
    if (!image) {
        if (!PathFitsLine(String(asRead.c_str()))) return false;
        *line = asRead;
        return true;
    }
    if (!StoredPathForLine(String(image->fileName.c_str()), &stored)) return false;
    *line = stored.Text();
    return true;
}

// Frees a decal list that was never handed over.
struct DecalListOwner {
    Decal* list = nullptr;
    ~DecalListOwner() { FreePatchMapList(&list); }
};

class SurfaceMapReader {
public:
    explicit SurfaceMapReader(std::FILE* f) : lines_(f) {}

    MapReadResult Read() {
        long count;
        MapReadResult begun = lines_.Begin("SURF", kVersion, &count);
        if (begun != kMapOk) return begun;
        names_ = DocumentNames(lines_.Style());
        Decal** tail = &read_.list;
        for (long i = 0; i < count; ++i) {
            auto* decal = new Decal;
            *tail = decal;
            tail = &decal->next;
            if (!ReadDecal(decal)) return kMapMalformed;
        }
        return lines_.AtEnd() ? kMapOk : kMapMalformed;
    }

    // Hands the decals over; only now do their pictures take the colour and flags the
    // file keeps with them, so a file that does not read changes no picture.
    Decal* Take() {
        for (Decal* d = read_.list; d; d = d->next)
            if (d->image) d->image->flags |= d->imageFlags & kFileImageFlags;
        for (Decal* d : colored_)
            if (d->image) std::memcpy(d->image->mapColor, d->mapColor, 3);
        Decal* list = read_.list;
        read_.list = nullptr;
        return list;
    }
    const std::string& FirstMissing() const { return firstMissing_; }

private:
    // The picture named by the next line, taken as every file a document names is before
    // it is opened. A picture that cannot be found leaves null and is remembered for the
    // report; one refused or declined leaves null too, the user told already. False when
    // the line is missing or memory ran out.
    bool ReadPicture(std::string* stored, Image** image) {
        if (!lines_.NextPath(stored)) return false;
        std::string path = *stored;
        const DocumentNameResult taken = names_.Take(&path, kMsgDecalOnNetwork);
        if (taken == kDocumentNameNoMemory) return false;
        Image* found = nullptr;
        if (taken == kDocumentNameFile)
            found = GetImage(HostPath(String(path.c_str())).Text(), 0, kDecalLoadFlags);
        if (found && (found->width == 0 || found->height <= 0)) found = nullptr;
        *image = found;
        if (!found) {
            AppendLog(String("Can't Find Decal Picture: [") + stored->c_str() + "]");
            if (taken != kDocumentNameRefused && firstMissing_.empty())
                firstMissing_ = stored->empty() ? std::string("?") : *stored;
        }
        return true;
    }

    static bool Finite(const float* v, int n) {
        for (int i = 0; i < n; ++i)
            if (!std::isfinite(v[i])) return false;
        return true;
    }

    bool ReadDecal(Decal* decal) {
        if (!ReadPicture(&decal->imagePath, &decal->image)) return false;
        if (lines_.Version() >= 4) {
            short c[3];
            if (!lines_.Scan("%hd %hd %hd", 3, &c[0], &c[1], &c[2])) return false;
            for (int i = 0; i < 3; ++i) decal->mapColor[i] = static_cast<std::uint8_t>(c[i]);
            colored_.push_back(decal);
        }
        std::string line;
        if (!lines_.Next(&line)) return false;
        short kind = 0, imageFlags = 0, mode = decal->mode;
        float parameter = 0;
        int n = std::sscanf(line.c_str(), "%hd %hd %f %hd", &kind, &imageFlags, &parameter, &mode);
        if (n < 1 || (n >= 3 && !std::isfinite(parameter))) return false;
        // Older short forms: no parameter means 1.0, no mode means mode 1.
        if (n < 3) parameter = 1.0f;
        if (n == 3) mode = 1;
        if (lines_.Version() < 5 && kind == 1 && parameter > 0) parameter = -parameter;
        decal->kind = static_cast<std::uint8_t>(kind);
        decal->imageFlags = static_cast<std::uint8_t>(imageFlags);
        decal->parameter = parameter;
        decal->mode = static_cast<std::uint8_t>(mode);
        if (decal->mode == 2 && !ReadPicture(&decal->image2Path, &decal->image2)) return false;
        if (lines_.Version() >= 3) {
            // Read wide and narrowed: the settings are 16-bit.
            int s[6];
            if (!lines_.Scan("%d %d %d %d %d %d", 6, &s[0], &s[1], &s[2], &s[3], &s[4], &s[5])) return false;
            for (int i = 0; i < 6; ++i) decal->settings[i] = static_cast<std::int16_t>(s[i]);
        }
        long items;
        if (!lines_.ScanCount(&items)) return false;
        float w, h;
        DecalPictureSize(*decal, &w, &h);
        for (long i = 0; i < items; ++i) {
            DecalPatchItem* item = NewDecalPatchItem(decal);
            if (!item) return false;
            AppendPendingItem(decal, item);
            long ids[4];
            if (!lines_.Scan("%ld %ld %ld %ld", 4, &ids[0], &ids[1], &ids[2], &ids[3])) return false;
            for (int k = 0; k < 4; ++k) item->ids[k] = static_cast<std::int32_t>(ids[k]);
            for (int g = 0; g < 4; ++g) {
                float v[9];
                if (!lines_.Scan("%f %f %f %f %f %f %f %f %f", 9, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7],
                          &v[8]) ||
                    !Finite(v, 9))
                    return false;
                // Group g: corner g, start tangent g, end tangent g; back to pixels.
                for (int part = 0; part < 3; ++part) {
                    float* to = &item->vectors[part * 12 + g * 3];
                    to[0] = static_cast<float>(static_cast<double>(v[part * 3]) * w);
                    to[1] = static_cast<float>(static_cast<double>(v[part * 3 + 1]) * h);
                    to[2] = v[part * 3 + 2];
                }
            }
        }
        return true;
    }

    MapFileLines lines_;
    DocumentNames names_{kPathStyleNative};  // the header's style once it is read
    DecalListOwner read_;
    std::vector<Decal*> colored_;  // decals whose file line gave the picture's colour
    std::string firstMissing_;
};

}  // namespace

void DecalPictureSize(const Decal& decal, float* width, float* height) {
    *width = decal.image && decal.image->width > 0 ? decal.image->width : 1.0f;
    *height = decal.image && decal.image->height > 0 ? decal.image->height : 1.0f;
}

int WriteSurfaceMapBody(std::FILE* stream, const Decal* list) {
    int count = 0;
    for (const Decal* d = list; d; d = d->next) ++count;
    bool ok = WriteLine(stream, "SURF %d %hd %hd %hd %hd %hd", kVersion, 0, 1, 0, 0, 0) && WriteLine(stream, "0") &&
              WriteLine(stream, "%d", count);
    for (const Decal* d = list; ok && d; d = d->next) {
        const std::uint8_t* color = d->image ? d->image->mapColor : d->mapColor;
        std::string picture;
        ok = StoredPicturePath(d->image, d->imagePath, &picture) && WriteLine(stream, "%s", picture.c_str()) &&
             WriteLine(stream, "%hd %hd %hd", static_cast<short>(color[0]), static_cast<short>(color[1]),
                       static_cast<short>(color[2])) &&
             WriteLine(stream, "%hd %hd %g %hd", static_cast<short>(d->kind), static_cast<short>(d->imageFlags),
                       d->parameter, static_cast<short>(d->mode));
        if (ok && d->mode == 2)
            ok = StoredPicturePath(d->image2, d->image2Path, &picture) && WriteLine(stream, "%s", picture.c_str());
        ok = ok && WriteLine(stream, "%d %d %d %d %d %hd", d->settings[0], d->settings[1], d->settings[2],
                             d->settings[3], d->settings[4], d->settings[5]);
        int items = 0;
        for (const DecalPatchItem* item = d->pending; item; item = item->next) ++items;
        ok = ok && WriteLine(stream, "%d", items);
        float w, h;
        DecalPictureSize(*d, &w, &h);
        for (const DecalPatchItem* item = d->pending; ok && item; item = item->next) {
            ok = WriteLine(stream, "%ld %ld %ld %ld", static_cast<long>(item->ids[0]), static_cast<long>(item->ids[1]),
                           static_cast<long>(item->ids[2]), static_cast<long>(item->ids[3]));
            for (int g = 0; ok && g < 4; ++g) {
                double v[9];
                for (int part = 0; part < 3; ++part) {
                    const float* from = &item->vectors[part * 12 + g * 3];
                    v[part * 3] = from[0] / static_cast<double>(w);
                    v[part * 3 + 1] = from[1] / static_cast<double>(h);
                    v[part * 3 + 2] = from[2];
                }
                // "%g" keeps six digits, so what is read back is written back alike.
                ok = WriteLine(stream, "%g %g %g %g %g %g %g %g %g", v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7],
                               v[8]);
            }
        }
    }
    return ok && !std::ferror(stream) ? 1 : 0;
}

int ReadSurfaceMap(std::FILE* stream, Decal** holder) {
    MapReadResult why = kMapOk;
    const int read = ReadSurfaceMapWhy(stream, holder, &why);
    if (why == kMapTooNew) MessageBoxRes(kMsgRequiresNewerSoftware, 0);
    return read;
}

int ReadSurfaceMapWhy(std::FILE* stream, Decal** holder, MapReadResult* why) {
    SurfaceMapReader reader(stream);
    MapReadResult result = reader.Read();
    *why = result;
    if (result != kMapOk) return 0;
    if (!reader.FirstMissing().empty())
        ShowMessage(ResString(kMsgDecalPictureMissing) + reader.FirstMissing().c_str() + ResString(kMsgCloseBracket), 0);
    FreePatchMapList(holder);
    *holder = reader.Take();
    return 1;
}
