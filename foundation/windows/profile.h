// Typed access to the settings file "KX3D.ini" (in the Windows directory), in the format
// the Windows profile functions read (foundation/util/profile_text.h). Callers pass
// defaults as text, so a missing key reads like a stored value. Every write replaces the
// whole file in one step; a SettingsSave makes one step of many writes.
#pragma once

#include <string>

// Reads a value (the default when missing, at most 255 characters). Answers 1 when the
// text read is EMPTY, else 0.
int GetProfileString(const std::string& section, const std::string& key, const std::string& defaultValue,
                     std::string* out);
// True when the key's value is longer than GetProfileString gives back whole (an older
// settings file's): it would come back cut, and a path cut so names another file.
bool ProfileValueTooLong(const std::string& section, const std::string& key);
// The same into a 256-byte caller buffer; answers 1 when the text read is NOT empty.
int GetProfileStringBuf(const std::string& section, const std::string& key, const std::string& defaultValue,
                        char* out);
// The value scanned as a number into *out (unchanged when it is none); 1 when the text
// read is not empty.
int GetProfileFloat(const std::string& section, const std::string& key, const std::string& defaultValue,
                    float* out);
int GetProfileShort(const std::string& section, const std::string& key, const std::string& defaultValue,
                    short* out);
int GetProfileInt(const std::string& section, const std::string& key, const std::string& defaultValue, int* out);
// Non-zero on success.
int WriteProfileString(const std::string& section, const std::string& key, const std::string& value);
int DeleteProfileKey(const std::string& section, const std::string& key);
// The same in another profile file (a name without a folder is in the Windows directory).
int WriteProfileStringIn(const std::string& file, const std::string& section, const std::string& key,
                         const std::string& value);

// Holds every write of one settings file while it stands and writes the whole file once,
// aside and in one step, when it goes: a dialog's preferences are saved whole or not at
// all. Reads meanwhile see the writes held. Nested ones on the same file make one save;
// one on another file while a first stands writes through at once. The file is
// SettingsFileName() unless named.
class SettingsSave {
public:
    explicit SettingsSave(const std::string& file = std::string());
    ~SettingsSave();
    SettingsSave(const SettingsSave&) = delete;
    SettingsSave& operator=(const SettingsSave&) = delete;

private:
    bool nested_ = false;  // this one holds (or joined) the held file
};
// The settings file's name (string 6).
std::string SettingsFileName();
