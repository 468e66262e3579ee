#include "materials/segment/material_rows.h"

#include <cstdio>

#include "foundation/util/error_log.h"
#include "foundation/util/file_io.h"
#include "foundation/util/file_stamps.h"
#include "foundation/util/reading_file.h"
#include "foundation/util/stored_path.h"
#include "foundation/util/text_form.h"
#include "materials/attribute.h"
#include "materials/material_list.h"
#include "model/patch/color_map.h"
#include "model/patch/color_map_file.h"
#include "model/segment/segment.h"
#include "model/segment/segment_commands.h"
#include "resources/material_ids.h"

namespace {

constexpr int kMaxDepth = 64;

void AddTree(std::vector<MaterialRow>* rows, MaterialRow top) {
    struct Walk {
        std::vector<MaterialRow>* rows;
        MaterialRow like;
        void Below(Attribute* node, unsigned short depth) {
            for (; node && depth <= kMaxDepth; node = node->nextSibling) {
                MaterialRow row = like;
                row.node = node;
                row.depth = depth;
                row.entry = nullptr;  // only the top row stands for the entry
                rows->push_back(row);
                Below(node->firstChild, static_cast<unsigned short>(depth + 1));
            }
        }
    };
    rows->push_back(top);
    MaterialRow like = top;
    Walk{rows, like}.Below(top.node->firstChild, 1);
}

// The colour map of a segment whose model is not in memory, read from its ".col" file.
void ReadColorMapOf(Segment* segment) {
    const bool loaded = segment->record && segment->record->splines;
    if (loaded || segment->colorMap || segment->name.empty()) return;
    const std::string path = CompanionFileName(segment->name, ".col");
    // The segment's own stamp: a Sculpture window on the same file keeps its own.
    KeepFileStamp(String(path.c_str()), segment);
    // Read by the rule every reader of the file keeps (its text as any editor saves it, its
    // end, a last line cut: TextToRead and the colour map's reader). A file this look cannot
    // read (another program holds it, it is damaged, cut, Unicode text beyond the code page)
    // is told when the model's own read meets it; here, where the list is made again and
    // again, it is only marked unread, so a save of colours chosen meanwhile asks before it
    // writes over it.
    const String named(path.c_str());
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        if (LookAtFileToRead(named) != FileLook::kNothing) NoteFileUnread(named);
        return;
    }
    TextForm form;
    f = TextToRead(f, named, &form);
    if (!f || form == TextForm::kUnreadable) {
        if (f) std::fclose(f);
        NoteFileUnread(named);
        return;
    }
    const String saved = GetBaseDirectory();
    SetBaseDirectory(String(segment->name.c_str()).Directory());
    MapReadResult why = kMapOk;
    if (!ReadColorMapWhy(f, &segment->colorMap, &why)) {
        NoteFileUnread(named);
        AppendLog(String("Can't Open Color File: [") + path.c_str() + "]");
    }
    SetBaseDirectory(saved);
    std::fclose(f);
}

Attribute* EntryMaterial(const ColorMapNode* entry) {
    if (entry->IsPlainColor() || !entry->material) return nullptr;
    return static_cast<MaterialListNode*>(entry->material)->attribute;
}

}  // namespace

short MaterialRow::TypeCode() const { return node ? node->GetType() : static_cast<short>(kind); }

std::vector<MaterialRow> BuildMaterialRows(Segment* segment) {
    std::vector<MaterialRow> rows;
    if (!segment) return rows;
    for (AttrRef* ref = segment->attributes; ref; ref = ref->next) {
        if (!ref->material || !ref->material->attribute) continue;
        MaterialRow top;
        top.kind = kRowSegmentMaterial;
        top.node = ref->material->attribute;
        top.ref = ref;
        AddTree(&rows, top);
    }
    rows.push_back(MaterialRow{});
    ReadColorMapOf(segment);
    for (ColorMapNode* entry = segment->colorMap; entry; entry = entry->next) {
        MaterialRow top;
        top.entry = top.owner = entry;
        if (Attribute* material = EntryMaterial(entry)) {
            top.kind = kRowPatchMaterial;
            top.node = material;
            AddTree(&rows, top);
        } else {
            top.kind = kRowPatchColor;
            rows.push_back(top);
        }
    }
    return rows;
}

String RowText(const MaterialRow& row) {
    switch (row.kind) {
        case kRowHeading: return AttributeText(IDS_PATCH_MATERIALS, "Patch Materials");
        case kRowPatchColor: return String(row.entry ? row.entry->name.c_str() : "");
        default: break;
    }
    if (row.node->GetType() == kAttrBase) return AttributeText(IDS_BASE_ATTRIBUTE, "Base Attribute");
    if (row.node->parent) return row.node->parameters ? row.node->parameters->name : String("");
    return row.node->name.BaseName();
}

String RowLabel(const MaterialRow& row) {
    switch (row.kind) {
        case kRowHeading: return String("");
        case kRowPatchColor: return AttributeText(IDS_SIMPLE_COLOR, "Simple Color");
        default: return row.node->GetName();
    }
}

std::vector<TypeChoice> TypeChoicesFor(const MaterialRow& row) {
    std::vector<TypeChoice> choices;
    // Fixed-value nodes come from attribute files and a turbulence only disturbs its
    // pattern: neither changes type.
    if (row.kind == kRowHeading) return choices;
    if (row.node && (row.node->GetType() == kAttrBase || row.node->GetType() == kAttrTurbulence)) return choices;
    const bool root = !row.node || !row.node->parent;
    const TypeChoice all[] = {{kAttrBasic, IDS_TYPE_ATTRIBUTE},    {kAttrChecker, IDS_TYPE_CHECKER},
                              {kAttrGradient, IDS_TYPE_GRADIENT},  {kAttrNoise, IDS_TYPE_NOISE},
                              {kAttrSpherical, IDS_TYPE_SPHERICAL}, {kAttrBlobby, IDS_TYPE_BLOBBY},
                              {kAttrWave, IDS_TYPE_WAVE}};
    for (const TypeChoice& c : all) {
        // Blobby and Wave stand only at a root (a plain colour becomes a root material).
        if ((c.type == kAttrBlobby || c.type == kAttrWave) && !root) continue;
        choices.push_back(c);
    }
    if (row.kind == kRowPatchColor || (row.kind == kRowPatchMaterial && row.entry))
        choices.push_back({kChoiceSimpleColor, IDS_SIMPLE_COLOR});
    return choices;
}
