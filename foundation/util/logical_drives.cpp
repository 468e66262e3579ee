#include "foundation/util/logical_drives.h"

LogicalDrive* GetLogicalDriveList() { return nullptr; }
void LoadLogicalDrives() {}
void LoadLogicalDrivesFrom(const String&) {}
String GetProjectListPath() { return String(); }
void SetProjectListPath(const String&) {}
LogicalDrive* AddLogicalDrive(const String&, const String&) { return nullptr; }
int SaveLogicalDrives() { return 0; }
LogicalDrive* AddLogicalDriveAndSave(const String&, const String&) { return nullptr; }
LogicalDrive* FindLogicalDrive(const String&) { return nullptr; }
void RemoveLogicalDrive(LogicalDrive*) {}
void ClearLogicalDrives() {}
