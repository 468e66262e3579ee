// Fuzz target of the material file: the input is read as a material the way a segment or
// patch names it, brought to a few frames, sampled at a few points as the renderer does,
// its swatch painted as the Material window paints it, and the material saved again.
#include <string>

#include "materials/attribute.h"
#include "materials/material_file.h"
#include "materials/noise.h"
#include "testing/fuzz/fuzz_harness.h"

namespace {

// A swatch painted nowhere.
class NullCanvas : public SwatchCanvas {
public:
    void FillRect(int, int, int, int, uint32_t) override {}
    void SetPixel(int, int, uint32_t) override {}
};

void Body(const std::uint8_t* data, std::size_t size) {
    static const bool noise = InitNoiseTables() != 0;
    (void)noise;
    const std::string path = fuzz::WriteInput(data, size, "in.mat");
    Attribute* root = ReadMaterialRef(String(path.c_str()));
    if (!root) return;
    for (float frame : {1.0f, 2.5f, 30.0f}) {
        root->SetFrame(frame);
        for (const Vec3& point : {Vec3(0, 0, 0), Vec3(1.5f, -2, 7), Vec3(100, 50, -30)}) {
            SurfaceAttrValues values;
            root->Evaluate(point, 0.5f, values, 1.0f);
            (void)root->Pattern(point, 0.5f, 1.0f);
        }
    }
    NullCanvas canvas;
    root->DrawSwatch(0, 0, 24, 24, canvas);
    root->name = fuzz::InFolder("out/saved.mat").c_str();
    root->flags |= kAttrModified;
    WriteMaterialFile(root);
    DestroyMaterial(root);
}

}  // namespace

KX_FUZZ_TARGET(Body)
