#include "foundation/util/user_seam.h"

namespace {

const StringTableEntry* g_table = nullptr;
std::size_t g_tableCount = 0;

// Without a user interface every question is answered as if the user cancelled it.
class DefaultSeam final : public UserSeam {
public:
    short MessageBox(int, const std::string&, int kind, const std::string&) override { return DefaultBoxAnswer(kind); }
    bool LoadText(int id, std::string* text) override { return LookupBuiltinString(id, text); }
    void SetBusy(bool) override {}
    bool AbortRequested() override { return false; }
    void ProgressText(const std::string&) override {}
    bool SelectDirectory(const std::string&, std::string*) override { return false; }
    bool LocateFile(const std::string&, const std::string&, std::string*) override { return false; }
    bool RequestText(const std::string&, std::string*) override { return false; }
};

DefaultSeam g_default;
UserSeam* g_seam = &g_default;

}  // namespace

UserSeam& Seam() { return *g_seam; }

UserSeam* InstallSeam(UserSeam* seam) {
    UserSeam* previous = g_seam;
    g_seam = seam ? seam : &g_default;
    return previous == &g_default ? nullptr : previous;
}

short DefaultBoxAnswer(int kind) { return (kind == 0 || kind == 7) ? 1 : -1; }

void RegisterStringTable(const StringTableEntry* entries, std::size_t count) {
    g_table = entries;
    g_tableCount = count;
}

bool LookupBuiltinString(int id, std::string* text) {
    for (std::size_t i = 0; i < g_tableCount; ++i) {
        if (g_table[i].id == id) {
            *text = g_table[i].text;
            return true;
        }
    }
    return false;
}
