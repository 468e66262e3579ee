// The one door through which engine code reaches the user: message boxes, the string
// table, the busy cursor, abort polling, progress text and the few prompts engine code
// needs. The program installs its Win32 body at start-up; tests install a recorder that
// answers from a script, so nothing ever waits on a modal box.
#pragma once

#include <cstddef>
#include <string>

class UserSeam {
public:
    virtual ~UserSeam() = default;

    // Shows text in a modal box of kind 0..7 with the given caption. textId is the
    // string-table id the text came from, 0 when it was built by the caller.
    // Returns 1 for OK/Yes/Retry, 0 for No/Abort, -1 for Cancel or close, 2 for Ignore.
    virtual short MessageBox(int textId, const std::string& text, int kind, const std::string& caption) = 0;

    // Text of string-table entry id; false when the table has no such entry.
    virtual bool LoadText(int id, std::string* text) = 0;

    // Busy cursor on ("Snooze") or back to normal ("WakeUp").
    virtual void SetBusy(bool busy) = 0;

    // True once the user asked the running long operation to stop (Escape).
    virtual bool AbortRequested() = 0;

    // One line of progress or hint text for the status bar.
    virtual void ProgressText(const std::string& text) = 0;

    // Asks for a directory, starting at *directory; false when cancelled.
    virtual bool SelectDirectory(const std::string& title, std::string* directory) = 0;

    // Asks where the file `name` is now ("Locate this File:"); false when cancelled.
    virtual bool LocateFile(const std::string& prompt, const std::string& name, std::string* path) = 0;

    // One-line text request, *text offered and replaced on OK; false when cancelled.
    virtual bool RequestText(const std::string& prompt, std::string* text) = 0;
};

// The installed seam (the default one until something else is installed).
UserSeam& Seam();

// The busy cursor for the lifetime of the object.
class BusyScope {
public:
    BusyScope() { Seam().SetBusy(true); }
    ~BusyScope() { Seam().SetBusy(false); }
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;
};

// A progress text for the lifetime of the object, and `after` (a text of a byte or none) in
// its place at its end, however the work leaves: memory refused to it leaves by an exception.
class ProgressTextScope {
public:
    explicit ProgressTextScope(const std::string& text, const char* after = "") : after_(after) {
        Seam().ProgressText(text);
    }
    ~ProgressTextScope() { Seam().ProgressText(after_); }
    ProgressTextScope(const ProgressTextScope&) = delete;
    ProgressTextScope& operator=(const ProgressTextScope&) = delete;

private:
    const char* after_;
};

// Installs seam and returns the previous one; null reinstalls the default.
UserSeam* InstallSeam(UserSeam* seam);

// Result a box of this kind gives when nobody answers: OK for the boxes that have only
// OK, Cancel for the others.
short DefaultBoxAnswer(int kind);

// A built-in copy of the string table, for builds and tests without the resource file.
struct StringTableEntry {
    int id;
    const char* text;
};
void RegisterStringTable(const StringTableEntry* entries, std::size_t count);
bool LookupBuiltinString(int id, std::string* text);
