// The settings file's text ("KX3D.ini") as the Windows profile functions read it: "[SECTION]"
// lines opening sections and "key=value" lines in them, names compared without regard to
// case, blanks around names and values not counting, a value in matching quotes read
// without them, ";" lines and lines of no section passed over. Changing a value rewrites
// its one line and keeps every other byte, and the whole file is written aside and
// replaced in one step, so a crash while settings are saved leaves the older or the newer
// file, never one cut short or mixed.
#pragma once

#include <string>

// The value of key in the first section of that name; false when there is none.
bool ProfileValue(const std::string& text, const std::string& section, const std::string& key, std::string* value);
// The text with key set to value in the section: its line rewritten when it is there,
// else added after the section's last entry, or a new section at the end ("\r\n" line
// ends unless the text has "\n" alone).
std::string WithProfileValue(const std::string& text, const std::string& section, const std::string& key,
                             const std::string& value);
// The text without the key's line (the same text when there is none).
std::string WithoutProfileKey(const std::string& text, const std::string& section, const std::string& key);

// The whole file into *text ("" when there is no file); false when it is there but cannot
// be read.
bool ReadProfileFile(const std::string& path, std::string* text);
// Writes the whole text beside the file and replaces it in one step; false (the older file
// as it was) on failure.
bool WriteProfileFile(const std::string& path, const std::string& text);
