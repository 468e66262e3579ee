// Fuzz target of a segment document: the input is the segment file (KX_FUZZ_ROLE "seg") or
// one of its companions beside a segment with one patch ("col", "sur", "grp"). It is
// opened the way the Sculpture window opens a segment, then the patches are found and
// evaluated, the model is exported and imported again, and everything is saved under
// another name.
#include <memory>
#include <string>

#include "imaging/image.h"
#include "imaging/image_cache.h"
#include "imaging/targa.h"
#include "materials/material_list.h"
#include "model/patch/patch_eval.h"
#include "model/segment/segment.h"
#include "model/segment/segment_commands.h"
#include "model/segment/segment_file.h"
#include "testing/fuzz/fuzz_harness.h"

namespace {

const std::string kRole = KX_FUZZ_ROLE;

// The picture the decal seeds name ("pic.tga", 640 x 4) and the segment the companions
// belong to.
void Prepare() {
    static const bool done = [] {
        std::unique_ptr<Image> image(CreateImage(640, 4, 3, nullptr));
        if (image) SaveImageAsTga(*image, fuzz::InFolder("pic.tga"), false);
        if (image) FreeImageContents(*image);
        if (kRole != "seg") fuzz::CopyFile(fuzz::Fixture("model/segment/fuzz/seeds/patch.seg"), fuzz::InFolder("in.seg"));
        return true;
    }();
    (void)done;
}

void Body(const std::uint8_t* data, std::size_t size) {
    Prepare();
    fuzz::WriteInput(data, size, "in." + kRole);
    {
        Segment segment;
        segment.name = fuzz::InFolder("in.seg");
        if (LoadSegmentModel(&segment) && CopyModelToWorking(&segment) && FindSegmentPatches(&segment, 1)) {
            for (int i = 0; i < segment.patchCount && i < 64; ++i) EvaluatePatch(segment.patches[i]);
            ExportSegment(&segment, fuzz::InFolder("out/export.obj"));
            ImportSegmentModel(&segment, fuzz::InFolder("in.seg"));
            segment.name = fuzz::InFolder("out/saved.seg");
            segment.flags |= SEG_MODEL_CHANGED | SEG_SURFACE_MAP_CHANGED | SEG_COLOR_MAP_CHANGED | SEG_GROUPS_CHANGED;
            SaveSegment(&segment);
        }
    }
    ClearModelRecords();
    FreeAllImages();
    ClearMaterialList();
}

}  // namespace

KX_FUZZ_TARGET(Body)
