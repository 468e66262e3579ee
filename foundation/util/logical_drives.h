// Logical drives: named project folders ("Data:" standing for C:\proj) kept in the
// project list file "PROJECTS.QPX", one "name<tab>directory" line per drive, sorted by
// upper-cased name.
#pragma once

#include "foundation/util/text_string.h"

struct LogicalDrive {
    LogicalDrive* next;
    String name;       // ends with ":", at least two characters before it
    String directory;  // absolute, no trailing separator except on a drive root (C:\)
};

// Head of the list (sorted by upper-cased name).
LogicalDrive* GetLogicalDriveList();
// Empties the list, then reads the project list file: the first time the current directory
// + "\PROJECTS.QPX", a path kept for every later load and save. A missing file leaves the
// list empty. A file that cannot be read (damaged, said naming it, or memory ran out) leaves
// the list as it was, and is not written over until a later load reads it.
void LoadLogicalDrives();
// The list a file dialog offers: the kept project list is read first while the list holds no
// drive, but not again while the kept file is one the last load could not read (it said so
// once; every dialog would say it again).
LogicalDrive* LogicalDrivesToOffer();
// Reads the project list from path and keeps path for later saves; a file that cannot be read
// leaves the list and the path kept as they were.
void LoadLogicalDrivesFrom(const String& path);
// The project list file kept for saves (the empty String before the first load).
String GetProjectListPath();
void SetProjectListPath(const String& path);
// Adds a drive; null when the name does not end with ":" (or is too short), when a drive
// of that name exists (ignoring case) or when memory runs out.
LogicalDrive* AddLogicalDrive(const String& name, const String& directory);
// Writes the whole list to the project list file (an empty list writes an empty list, so
// removing the last drive lasts). 1 on success; 0, saying so, while the kept file is one the
// last load could not read: the list does not hold its drives.
int SaveLogicalDrives();
LogicalDrive* AddLogicalDriveAndSave(const String& name, const String& directory);
// The drive of that name (ignoring case, colon included), or null.
LogicalDrive* FindLogicalDrive(const String& name);
// Unlinks and frees one drive.
void RemoveLogicalDrive(LogicalDrive* drive);
// Frees every drive.
void ClearLogicalDrives();
