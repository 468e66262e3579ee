#include "foundation/windows/profile.h"

#include <cstdio>
#include <cstring>

#include "foundation/windows/resource_text.h"
#include "foundation/windows/win32.h"
#include "resources/resource_ids.h"

std::string SettingsFileName() {
    std::string name = ResourceText(IDS_SETTINGS_FILE);
    return name.rfind("GRS Failed", 0) == 0 ? std::string("KX3D.ini") : name;
}

namespace {
std::string Read(const std::string& section, const std::string& key, const std::string& defaultValue) {
    char buffer[256] = {};
    GetPrivateProfileStringA(section.c_str(), key.c_str(), defaultValue.c_str(), buffer, sizeof buffer,
                             SettingsFileName().c_str());
    return buffer;
}
}  // namespace

int GetProfileString(const std::string& section, const std::string& key, const std::string& defaultValue,
                     std::string* out) {
    *out = Read(section, key, defaultValue);
    return out->empty() ? 1 : 0;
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
    return WritePrivateProfileStringA(section.c_str(), key.c_str(), value.c_str(), SettingsFileName().c_str());
}

int DeleteProfileKey(const std::string& section, const std::string& key) {
    return WritePrivateProfileStringA(section.c_str(), key.c_str(), nullptr, SettingsFileName().c_str());
}
