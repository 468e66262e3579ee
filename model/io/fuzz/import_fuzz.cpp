// Fuzz target for the mesh import readers: the input bytes become a file that the reader
// named by KX_FUZZ_READER (dxf, obj or qtms) imports. Built by build.sh with libFuzzer.
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "foundation/util/user_seam.h"
#include "model/io/dxf_import.h"
#include "model/io/obj_import.h"
#include "model/io/qtms_import.h"

namespace {

// Answers nothing and never asks to stop; message boxes get their default answer.
class QuietSeam : public UserSeam {
public:
    short MessageBox(int, const std::string&, int kind, const std::string&) override { return DefaultBoxAnswer(kind); }
    bool LoadText(int, std::string*) override { return false; }
    void SetBusy(bool) override {}
    bool AbortRequested() override { return false; }
    void ProgressText(const std::string&) override {}
    bool SelectDirectory(const std::string&, std::string*) override { return false; }
    bool LocateFile(const std::string&, const std::string&, std::string*) override { return false; }
    bool RequestText(const std::string&, std::string*) override { return false; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static QuietSeam seam;
    static bool installed = (InstallSeam(&seam), true);
    (void)installed;
    std::FILE* file = fmemopen(const_cast<std::uint8_t*>(data), size, "rb");
    if (!file) return 0;
    SplineNode* list = nullptr;
    int ok = KX_FUZZ_READ(file, &list);
    std::fclose(file);
    if (ok) FreeAttachedSplines(&list);
    return 0;
}
