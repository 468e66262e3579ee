/*
 * Writes a colour map as text lines and reads it back in stages. A reader first parses the whole
 * stream into pending nodes, which are then linked into a private list; next all material names
 * are resolved, then the materials are bound, and only at the end does the new list replace the
 * holder's. Binding touches the program's shared material list, so a failure in that stage has to
 * give uses back as well as free nodes. Memory failures are noticed by comparing the pool's count
 * of failed requests before and after.
 */
#include "model/patch/color_map_file.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "foundation/util/document_names.h"
#include "foundation/util/error_log.h"
#include "foundation/util/messages.h"
#include "foundation/util/pool_faults.h"
#include "foundation/util/stored_line.h"
#include "foundation/util/stored_path.h"
#include "materials/attribute.h"
#include "materials/material_list.h"
#include "materials/material_lookup.h"
#include "model/patch/map_file_lines.h"
#include "model/segment/text_lines.h"

namespace {

constexpr int kVersion = 4;
constexpr int kMsgRequiresNewerSoftware = 204;
// More nodes or entries than this is no colour map this program wrote.

float Clamp01(float x) { return x < 0.0f ? 0.0f : x > 1.0f ? 1.0f : x; }

// The line of a material node's file: its stored form (a name never resolved stays as it was
// read). False when the line cannot hold it (said already).
bool StoredMaterialPath(const ColorMapNode& node, std::string* line) {
    std::string path = node.materialPath;
    // A node without a path of its own falls back to the name held by its bound material's
    // attribute; with neither, the path stays empty.
    if (path.empty() && node.material) {
        const auto* material = static_cast<const MaterialListNode*>(node.material);
        if (material->attribute) path = material->attribute->name.Text();
    }
    // An unresolved name is only checked for length and written as it was read; converting it to a
    // stored path could change a reference that should survive a load and save.
    if (!node.materialResolved) {
        if (!PathFitsLine(String(path.c_str()))) return false;
        *line = path;
        return true;
    }
    String stored;
    if (!StoredPathForLine(String(path.c_str()), &stored)) return false;
    *line = stored.Text();
    return true;
}

// A node being read: the material is bound only when the whole file has been read.
struct PendingNode {
    std::unique_ptr<ColorMapNode> node;
    bool isMaterial = false;
    std::string storedPath;
};

// Parses the stream without touching the material list or the caller's holder. Nodes stay owned by
// the pending entries until released, so a parse that stops halfway frees what it had read.
class ColorMapReader {
public:
    explicit ColorMapReader(std::FILE* f) : lines_(f) {}

    MapReadResult Read() {
        long count;
        MapReadResult begun = lines_.Begin("COLO", kVersion, &count);
        if (begun != kMapOk) return begun;
        for (long i = 0; i < count; ++i)
            if (!ReadNode()) return kMapMalformed;
        // Content left after the announced number of nodes makes the file malformed, just as too
        // few nodes do.
        return lines_.AtEnd() ? kMapOk : kMapMalformed;
    }

    std::vector<PendingNode>& Nodes() { return nodes_; }
    int Style() const { return lines_.Style(); }

private:
    // Rejects infinities and NaN in either mode. With clamp, 1.5 becomes 1 and -0.2 becomes 0, so
    // a plain colour cannot turn into a material node through a negative red.
    bool ReadColor(ColorMapNode* node, bool clamp) {
        float c[3];
        if (!lines_.Scan("%f %f %f", 3, &c[0], &c[1], &c[2])) return false;
        for (int i = 0; i < 3; ++i) {
            if (!std::isfinite(c[i])) return false;
            node->rgb[i] = clamp ? Clamp01(c[i]) : c[i];
        }
        return true;
    }

    // The version decides the line order after the entry count. Version 1 has just a colour;
    // version 2 a kind, then a colour or path; version 3 puts a name before the kind; version 4
    // puts the name after the kind, for plain colours only. The name version 3 gives a material
    // node is read to keep the lines in step, then dropped.
    bool ReadNode() {
        long entries;
        if (!lines_.ScanCount(&entries)) return false;
        PendingNode pending;
        pending.node.reset(new ColorMapNode);
        ColorMapNode* node = pending.node.get();
        if (lines_.Version() == 1) {
            if (!ReadColor(node, false)) return false;
            node->name = "Untitled";
        } else {
            std::string v3Name = "Untitled";
            if (lines_.Version() == 3 && !lines_.Next(&v3Name)) return false;
            long kind;
            if (!lines_.Scan("%ld", 1, &kind)) return false;
            if (kind == 0) {
                if (lines_.Version() == 4) {
                    if (!lines_.Next(&node->name)) return false;
                } else {
                    node->name = v3Name;
                }
                if (!ReadColor(node, true)) return false;
            } else {
                // Red of -1 has the bits 0xBF800000, above the 0x80000000 limit of IsPlainColor,
                // so the node counts as a material even before one is bound.
                node->rgb[0] = -1.0f;
                pending.isMaterial = true;
                if (!lines_.NextPath(&pending.storedPath)) return false;
            }
        }
        for (long e = 0; e < entries; ++e) {
            long ids[4];
            if (!lines_.Scan("%ld %ld %ld %ld", 4, &ids[0], &ids[1], &ids[2], &ids[3])) return false;
            // Value initialisation clears the flags, so entries start unclaimed until a patch
            // search marks them.
            ColorMapEntry entry{};
            for (int k = 0; k < 4; ++k) entry.ids[k] = static_cast<std::int32_t>(ids[k]);
            node->entries.push_back(entry);
        }
        nodes_.push_back(std::move(pending));
        return true;
    }

    MapFileLines lines_;
    std::vector<PendingNode> nodes_;
};

}  // namespace

void* BindColorMapMaterial(const std::string& path, bool resolved) {
    // The colour map binds materials at the start of the animation; a missing file gives
    // a plain material of that name, an unresolved path the material "default".
    return FindOrLoadMaterialB(String(resolved ? path.c_str() : "default"), 0.0f);
}

std::vector<MaterialListNode*> ListedMaterials() {
    std::vector<MaterialListNode*> listed;
    for (MaterialListNode* m = GetMaterialList(); m; m = m->next) listed.push_back(m);
    return listed;
}

// Gives back one use per bound node. If two nodes share a material with a use count of 2, the
// first leaves 1 and the second reaches 0; only then is it removed, and only if it is not in
// `listed`.
void FreeUnkeptColorMap(ColorMapNode** list, const std::vector<MaterialListNode*>& listed) {
    for (ColorMapNode* n = *list; n; n = n->next) {
        auto* bound = static_cast<MaterialListNode*>(n->material);
        if (!bound) continue;
        n->material = nullptr;
        if (--bound->useCount <= 0 && std::find(listed.begin(), listed.end(), bound) == listed.end())
            RemoveMaterialNode(bound);
    }
    FreeColorMapList(list);
}

int WriteColorMapBody(std::FILE* stream, const ColorMapNode* list) {
    int count = 0;
    for (const ColorMapNode* n = list; n; n = n->next) ++count;
    bool ok = WriteLine(stream, "COLO %d %hd %hd %hd %hd %hd", kVersion, 0, 1, 0, 0, 0) && WriteLine(stream, "0") &&
              WriteLine(stream, "%d", count);
    for (const ColorMapNode* n = list; ok && n; n = n->next) {
        ok = WriteLine(stream, "%d", static_cast<int>(n->entries.size()));
        // The kind written follows the red component, not the material pointer, so it agrees with
        // how the patch lookup treats the node.
        if (ok && n->IsPlainColor())
            ok = WriteLine(stream, "0") && WriteLine(stream, "%s", n->name.empty() ? "untitled" : n->name.c_str()) &&
                 WriteLine(stream, "%g %g %g", n->rgb[0], n->rgb[1], n->rgb[2]);
        else if (ok) {
            std::string material;
            ok = StoredMaterialPath(*n, &material) && WriteLine(stream, "1") &&
                 WriteLine(stream, "%s", material.c_str());
        }
        for (std::size_t i = 0; ok && i < n->entries.size(); ++i) {
            const std::int32_t* ids = n->entries[i].ids;
            ok = WriteLine(stream, "%ld %ld %ld %ld", static_cast<long>(ids[0]), static_cast<long>(ids[1]),
                           static_cast<long>(ids[2]), static_cast<long>(ids[3]));
        }
    }
    // The stream's error flag is tested too, so an earlier failure on the stream also gives 0.
    return ok && !std::ferror(stream) ? 1 : 0;
}

int ReadColorMap(std::FILE* stream, ColorMapNode** holder) {
    MapReadResult why = kMapOk;
    const int read = ReadColorMapWhy(stream, holder, &why);
    if (why == kMapTooNew) MessageBoxRes(kMsgRequiresNewerSoftware, 0);
    return read;
}

// A return of 0 with *why at kMapOk means the file parsed but memory ran out afterwards.
int ReadColorMapWhy(std::FILE* stream, ColorMapNode** holder, MapReadResult* why) {
    ColorMapReader reader(stream);
    MapReadResult result = reader.Read();
    *why = result;
    if (result != kMapOk) return 0;
    ColorMapNode* list = nullptr;
    ColorMapNode** tail = &list;
    for (PendingNode& p : reader.Nodes()) {
        // The list takes ownership here, but the pending entries keep their kind and stored path.
        // Both stay in the same order, which lets the later loops step through them side by side.
        ColorMapNode* node = p.node.release();
        *tail = node;
        tail = &node->next;
    }
    // Materials are bound once the whole file has read and every path is resolved; running
    // out of memory on the way leaves the holder, and the program's list of materials, as
    // they were.
    const long long failed = FailedPoolRequests();
    // This snapshot has to come before any binding; taken later, it would include newly loaded
    // materials, and undoing the read would leave them in the program's list.
    const std::vector<MaterialListNode*> listed = ListedMaterials();
    auto unbind = [&] { FreeUnkeptColorMap(&list, listed); };
    try {
        // Each material file is taken as every file a document names is, before any is
        // opened; one refused or declined binds "default" and keeps its stored name.
        DocumentNames names(reader.Style());
        ColorMapNode* node = list;
        for (PendingNode& p : reader.Nodes()) {
            if (p.isMaterial) {
                std::string path = p.storedPath;
                node->materialResolved = names.Take(&path, kMsgMaterialOnNetwork) == kDocumentNameFile;
                node->materialPath = node->materialResolved ? path : p.storedPath;
                if (!node->materialResolved)
                    AppendLog(String("Can't Find Material File: [") + p.storedPath.c_str() + "]");
            }
            node = node->next;
        }
        // Nothing is bound yet, so freeing the nodes is enough and no use counts need giving back.
        if (FailedPoolRequests() != failed) {
            FreeColorMapList(&list);
            return 0;
        }
        node = list;
        for (PendingNode& p : reader.Nodes()) {
            if (p.isMaterial) node->material = BindColorMapMaterial(node->materialPath, node->materialResolved);
            node = node->next;
        }
    } catch (...) {
        // Nodes not yet bound still have a null material and are skipped, so this works wherever
        // the exception came from.
        unbind();
        throw;
    }
    if (FailedPoolRequests() != failed) {
        unbind();
        return 0;
    }
    FreeColorMapList(holder);
    *holder = list;
    return 1;
}
