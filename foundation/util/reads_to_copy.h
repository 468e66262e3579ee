// Reads of files a save copies or converts to another place.
#pragma once

// While one stands on this thread, a file refused (RefuseDamagedFile, RefuseFile, and so a
// ReadingFile's refusal or RefuseUnreadableFile) is one read only to be copied or converted to
// another place (a Save As's decal and colour files, the pictures they name): the refusal is
// told and fails what it is part of, but marks no stamp unread. No document is read from the
// file, and one that read it before still holds what it read: its next save of the file has
// nothing to ask.
class ReadsToCopy {
public:
    ReadsToCopy();
    ~ReadsToCopy();
    ReadsToCopy(const ReadsToCopy&) = delete;
    ReadsToCopy& operator=(const ReadsToCopy&) = delete;
};
