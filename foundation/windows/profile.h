// Typed access to the settings file "KX3D.ini" (in the Windows directory). Callers pass
// defaults as text, so a missing key reads like a stored value.
#pragma once

#include <string>

// Reads a value (the default when missing, at most 255 characters). Answers 1 when the
// text read is EMPTY, else 0.
int GetProfileString(const std::string& section, const std::string& key, const std::string& defaultValue,
                     std::string* out);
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
// The settings file's name (string 6).
std::string SettingsFileName();
