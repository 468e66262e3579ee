// Fuzz target of the mesh imports (KX_FUZZ_ROLE "dxf", "obj" or "qtm"): the input is
// imported into a segment the way the Import command does it, then the patches are found
// and evaluated and the segment is saved.
#include <string>

#include "model/io/model_import.h"
#include "model/patch/patch_eval.h"
#include "model/segment/segment.h"
#include "model/segment/segment_commands.h"
#include "testing/fuzz/fuzz_harness.h"

namespace {

void Body(const std::uint8_t* data, std::size_t size) {
    const std::string path = fuzz::WriteInput(data, size, std::string("in.") + KX_FUZZ_ROLE);
    {
        Segment segment;
        segment.name = fuzz::InFolder("out/imported.seg");
        if (ImportIntoSegment(&segment, String(path.c_str())) && FindSegmentPatches(&segment, 1)) {
            for (int i = 0; i < segment.patchCount && i < 64; ++i) EvaluatePatch(segment.patches[i]);
            segment.flags |= SEG_MODEL_CHANGED;
            SaveSegment(&segment);
        }
    }
    ClearModelRecords();
}

}  // namespace

KX_FUZZ_TARGET(Body)
