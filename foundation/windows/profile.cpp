#include "foundation/windows/profile.h"

#include <cstdio>
#include <cstring>

#include "foundation/util/code_page.h"
#include "foundation/util/profile_text.h"
#include "foundation/util/stored_line.h"
#include "foundation/util/program_folder.h"
#include "foundation/windows/resource_text.h"
#include "foundation/windows/win32.h"
#include "resources/resource_ids.h"

std::string SettingsFileName() {
    std::string name = ResourceText(IDS_SETTINGS_FILE);
    return name.rfind("GRS Failed", 0) == 0 ? std::string("KX3D.ini") : name;
}

namespace {

// The text a SettingsSave holds back, of the one file it was opened on.
struct Held {
    std::string path;
    std::string text;
    bool read = false;     // the file's text has been read into text
    bool changed = false;  // a write changed text
    bool failed = false;   // the file could not be read: nothing is written over it
    int depth = 0;
};
Held g_held;

// Where the profile functions keep a file named without a folder: the Windows folder, by
// the name the code page holds (its short name where the whole one has characters it cannot
// hold: a best fit would be another folder). Where it cannot name that folder at all, the
// settings stay beside the program, one file every run finds again.
std::string FullPath(const std::string& file) {
    if (LastSeparator(file.c_str(), true)) return file;
    std::string windows;
    if (WindowsFolder(&windows) == FolderNaming::kUnnamed) return ProgramFolder() + file;
    return windows + file;
}

bool IsHeld(const std::string& path) { return g_held.depth > 0 && g_held.path == path; }

// The file's text as the next write sees it: the held text, or the file as it is.
bool CurrentText(const std::string& path, std::string* text) {
    if (IsHeld(path)) {
        if (!g_held.read) {
            g_held.failed = !ReadProfileFile(path, &g_held.text);
            g_held.read = true;
        }
        *text = g_held.text;
        return !g_held.failed;
    }
    return ReadProfileFile(path, text);
}

// A change of the file's text: held, or written whole at once.
int Change(const std::string& file, std::string (*edit)(const std::string&, const std::string&, const std::string&,
                                                         const std::string&),
           const std::string& section, const std::string& key, const std::string& value) {
    const std::string path = FullPath(file);
    std::string text;
    if (!CurrentText(path, &text)) return 0;
    const std::string changed = edit(text, section, key, value);
    if (IsHeld(path)) {
        g_held.changed = g_held.changed || changed != text;
        g_held.text = changed;
        return 1;
    }
    return changed == text || WriteProfileFile(path, changed) ? 1 : 0;
}

std::string SetValue(const std::string& text, const std::string& section, const std::string& key,
                     const std::string& value) {
    return WithProfileValue(text, section, key, value);
}
std::string RemoveKey(const std::string& text, const std::string& section, const std::string& key, const std::string&) {
    return WithoutProfileKey(text, section, key);
}
std::string Read(const std::string& section, const std::string& key, const std::string& defaultValue) {
    std::string text, value;
    CurrentText(FullPath(SettingsFileName()), &text);
    if (!ProfileValue(text, section, key, &value)) {
        // The profile functions give the default without its trailing blanks.
        value = defaultValue;
        while (!value.empty() && value.back() == ' ') value.pop_back();
    }
    // As a 256-byte buffer holds it, cut between characters: a double-byte character split
    // at the edge would leave its lead byte to swallow whatever text follows the value.
    if (value.size() > kLineTextBytes) value.resize(WholeCharsWithin(value.c_str(), kLineTextBytes));
    return value;
}

}  // namespace

SettingsSave::SettingsSave(const std::string& file) {
    const std::string path = FullPath(file.empty() ? SettingsFileName() : file);
    if (g_held.depth > 0 && g_held.path != path) {
        // Another file is held already: this one's writes go straight to its file.
        nested_ = false;
        return;
    }
    if (g_held.depth++ == 0) g_held = Held{path, std::string(), false, false, false, 1};
    nested_ = true;
}

SettingsSave::~SettingsSave() {
    if (!nested_ || --g_held.depth > 0) return;
    if (g_held.changed && !g_held.failed) WriteProfileFile(g_held.path, g_held.text);
    g_held = Held();
}

int GetProfileString(const std::string& section, const std::string& key, const std::string& defaultValue,
                     std::string* out) {
    *out = Read(section, key, defaultValue);
    return out->empty() ? 1 : 0;
}

bool ProfileValueTooLong(const std::string& section, const std::string& key) {
    std::string text, value;
    CurrentText(FullPath(SettingsFileName()), &text);
    return ProfileValue(text, section, key, &value) && !LineHolds(value);
}

int GetProfileStringBuf(const std::string& section, const std::string& key, const std::string& defaultValue,
                        char* out) {
    const std::string text = Read(section, key, defaultValue);
    std::snprintf(out, 256, "%s", text.c_str());
    return text.empty() ? 0 : 1;
}

int GetProfileFloat(const std::string& section, const std::string& key, const std::string& defaultValue,
                    float* out) {
    const std::string text = Read(section, key, defaultValue);
    std::sscanf(text.c_str(), "%g", out);
    return text.empty() ? 0 : 1;
}

int GetProfileShort(const std::string& section, const std::string& key, const std::string& defaultValue,
                    short* out) {
    const std::string text = Read(section, key, defaultValue);
    std::sscanf(text.c_str(), "%hd", out);
    return text.empty() ? 0 : 1;
}

int GetProfileInt(const std::string& section, const std::string& key, const std::string& defaultValue, int* out) {
    const std::string text = Read(section, key, defaultValue);
    std::sscanf(text.c_str(), "%d", out);
    return text.empty() ? 0 : 1;
}

int WriteProfileString(const std::string& section, const std::string& key, const std::string& value) {
    return WriteProfileStringIn(SettingsFileName(), section, key, value);
}

int WriteProfileStringIn(const std::string& file, const std::string& section, const std::string& key,
                         const std::string& value) {
    return Change(file, SetValue, section, key, value);
}

int DeleteProfileKey(const std::string& section, const std::string& key) {
    return Change(SettingsFileName(), RemoveKey, section, key, std::string());
}
