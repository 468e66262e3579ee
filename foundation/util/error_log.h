// The temporary directory and the error log "ERROR.LOG": while logging is on, every
// AppendLog adds one line, the text, five blanks and the local time in ctime form.
#pragma once

#include <ctime>

#include "foundation/util/text_string.h"

void SetTempDirectory(const String& directory);
String GetTempDirectory();
void ClearTempDirectory();

void SetLogFileName(const String& path);
String GetLogFileName();
void EnableLog();
void DisableLog();
bool IsLogEnabled();

// Appends "text     Www Mmm dd hh:mm:ss yyyy\n" when logging is on and a file name is set;
// silently nothing otherwise or when the file cannot be opened.
void AppendLog(const String& text);
// The same for a C text; it takes no pool memory unless the log file name has a logical
// drive, so it can report running out of pool memory.
void AppendLog(const char* text);

// The clock of the log lines (local broken-down time); null restores the system clock.
using LogClock = std::tm (*)();
void SetLogClock(LogClock clock);
// The ctime form of a time: "Sat Dec 12 14:02:39 2026\n".
String FormatLogTime(const std::tm& time);
