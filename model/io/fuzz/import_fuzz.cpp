// Fuzz target for the mesh import readers: the input bytes become a file that the reader
// named by KX_FUZZ_READER (dxf, obj or qtms) imports. Built by build.sh with libFuzzer.
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "model/io/dxf_import.h"
#include "model/io/obj_import.h"
#include "model/io/qtms_import.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The default seam answers every question as cancelled, so nothing waits on a user.
    std::FILE* file = fmemopen(const_cast<std::uint8_t*>(data), size, "rb");
    if (!file) return 0;
    SplineNode* list = nullptr;
    int ok = KX_FUZZ_READ(file, &list);
    std::fclose(file);
    if (ok) FreeAttachedSplines(&list);
    return 0;
}
