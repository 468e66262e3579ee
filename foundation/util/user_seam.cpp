#include "foundation/util/user_seam.h"

#include "foundation/util/load_scope.h"
#include "foundation/util/save_scope.h"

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

// What a read or a save that ran out of memory meets: its boxes and prompts come from the
// damaged remains of the work (an empty name, a path gone wrong), so they are answered as
// cancelled and never shown; the out-of-memory message alone says what happened. The cursor, texts,
// progress and Escape go on as usual.
class QuietSeam final : public UserSeam {
public:
    short MessageBox(int, const std::string&, int kind, const std::string&) override { return DefaultBoxAnswer(kind); }
    bool LoadText(int id, std::string* text) override { return g_seam->LoadText(id, text); }
    void SetBusy(bool busy) override { g_seam->SetBusy(busy); }
    bool AbortRequested() override { return g_seam->AbortRequested(); }
    void ProgressText(const std::string& text) override { g_seam->ProgressText(text); }
    bool SelectDirectory(const std::string&, std::string*) override { return false; }
    bool LocateFile(const std::string&, const std::string&, std::string*) override { return false; }
    bool RequestText(const std::string&, std::string*) override { return false; }
};

QuietSeam g_quiet;

}  // namespace

UserSeam& Seam() {
    if (InFailedLoad() || InFailedSave()) return g_quiet;
    return *g_seam;
}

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
