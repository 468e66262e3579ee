// Fuzz target of the project list "PROJECTS.QPX": the input is loaded as the program loads
// its logical drives, every drive is used both ways (a stored path through it resolved, a
// path inside its folder made a stored path), and the list is saved again.
#include <string>

#include "foundation/util/logical_drives.h"
#include "foundation/util/stored_path.h"
#include "testing/fuzz/fuzz_harness.h"

namespace {

void Body(const std::uint8_t* data, std::size_t size) {
    const std::string path = fuzz::WriteInput(data, size, "PROJECTS.QPX");
    LoadLogicalDrivesFrom(String(path.c_str()));
    for (LogicalDrive* d = GetLogicalDriveList(); d; d = d->next) {
        String stored = d->name + "\\parts\\body.seg";
        ResolveStoredPath(0, &stored);
        String made;
        MakeStoredPath(d->directory + "\\parts\\body.seg", &made);
        (void)FindLogicalDrive(d->name);
    }
    SetProjectListPath(String(fuzz::InFolder("saved.qpx").c_str()));
    SaveLogicalDrives();
    ClearLogicalDrives();
}

}  // namespace

KX_FUZZ_TARGET(Body)
