// Fuzz target for the segment document readers: the input bytes become a segment file
// (KX_FUZZ_SEG), a colour map (KX_FUZZ_COL) or a surface map (KX_FUZZ_SUR) and are read the
// way a load reads them (the default seam answers every box and prompt). Built by build.sh
// with libFuzzer.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

#include "foundation/util/stored_path.h"
#include "imaging/image.h"
#include "imaging/image_cache.h"
#include "imaging/targa.h"
#include "materials/material_list.h"
#include "model/patch/color_map_file.h"
#include "model/patch/surface_map_file.h"
#include "model/segment/segment_file.h"

namespace {

// A folder of its own with the picture the seed maps name ("pic.tga", 640 x 4).
std::string WorkFolder() {
    std::string folder = "/tmp/kx-document-fuzz-" + std::to_string(getpid()) + "/";
    std::filesystem::create_directories(folder);
    std::unique_ptr<Image> image(CreateImage(640, 4, 3, nullptr));
    if (image) SaveImageAsTga(*image, folder + "pic.tga", false);
    SetBaseDirectory(String(folder.c_str()));
    return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static std::string folder = WorkFolder();
#if defined(KX_FUZZ_SEG)
    std::string path = folder + "in.seg";
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (!out) return 0;
    std::fwrite(data, 1, size, out);
    std::fclose(out);
    Segment segment;
    ModelRecord* record = nullptr;
    float bmin[3], bmax[3];
    std::int32_t highest = 0;
    if (ReadModelFile(&segment, path, &record, nullptr, nullptr, bmin, bmax, &highest)) ReleaseModelRecord(record);
    // The same bytes imported into a model that has points numbered up to 57.
    SplineNode* list = nullptr;
    highest = 57;
    if (ReadModelFile(nullptr, path, nullptr, &list, nullptr, bmin, bmax, &highest)) FreeAttachedSplines(&list);
#else
    std::FILE* file = fmemopen(const_cast<std::uint8_t*>(data), size, "rb");
    if (!file) return 0;
#if defined(KX_FUZZ_COL)
    ColorMapNode* list = nullptr;
    ReadColorMap(file, &list);
    FreeColorMapList(&list);
    ClearMaterialList();
#else
    Decal* list = nullptr;
    ReadSurfaceMap(file, &list);
    FreePatchMapList(&list);
#endif
    std::fclose(file);
#endif
    return 0;
}
