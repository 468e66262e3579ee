// File primitives: every path the program opens may be a stored path with a logical
// drive ("Temp:frame.tga"), so each primitive resolves it first (which may ask the user to
// locate a missing file). Also the line reader and writer of every text document, the
// byte-order helpers of the binary picture formats, and the creation of missing
// directories before a save.
#pragma once

#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>
#include <fcntl.h>

#include "foundation/util/host_files.h"
#include "foundation/util/save_scope.h"
#include "foundation/util/text_string.h"

#ifndef O_BINARY
#define O_BINARY 0
#endif

// Longest line of a text document, with its NUL.
constexpr int kLineSize = 256;

// The path resolved as the file functions open it; the empty String for a name that is no
// file of a folder (a device, a data stream) or that no call of the system would take as
// given (half a character at its end, a path past the system's limit), which nothing then
// opens.
String ResolvedFileName(const String& path);
// The same for a name the program is about to open or give a file: a name that looks whole
// to the user but reaches another file or none (half a character at its end, a path past the
// system's limit) is refused with the reason through the seam. (A write's approval says so for
// every refused name; devices and streams are said where a document names them.)
String ResolvedToActOn(const String& path);

// Resolves path, then opens it with the open flags (O_RDONLY | O_BINARY, ...); a created
// file gets read and write permission. Returns the handle, -1 on failure.
int FileOpen(const String& path, int flags);
int FileClose(int handle);
// Bytes read / written, -1 on error.
int FileRead(int handle, void* buffer, unsigned count);
int FileWrite(int handle, const void* buffer, unsigned count);
long FileSeek(int handle, long offset, int origin);
// fseek and ftell of a stream with 64-bit offsets (a long is 32 bits on Windows, and a
// picture may be larger than 2 GB).
int FileStreamSeek(std::FILE* stream, std::int64_t offset, int origin);
std::int64_t FileStreamTell(std::FILE* stream);

// Resolves path, then fopen(resolved, mode); null on failure. The one opener of all text
// documents (open them in binary mode: "rb", "wb").
std::FILE* FileOpenStream(const String& path, const char* mode);
// The same; when the system's open itself failed, *openError is its error (errno), else 0 (a
// name refused as it entered, which said why, or memory refused to the name).
std::FILE* FileOpenStream(const String& path, const char* mode, int* openError);
// 1 when the file was removed; 0 for an empty path, a directory (never removed here), no
// file (nor a name no call reaches: see ResolvedFileName), a removal the user declined
// (while a save is open, outside its folders: see ApproveDelete) or a failure.
int FileDelete(const String& path);
// FileDelete for a save's own file (a group file whose last group went): while a
// ReplaceTogether stands the removal is part of its commit, done only once every file saved
// with it took its name and undone if the commit fails; without one, at once. 1 when the
// file was removed or goes with the commit; 0 as FileDelete.
int FileDeleteWithSave(const String& path);
// Why work already written (ReplacingFile::KeepAs) did not take a name.
enum class KeepFault {
    kNone,
    kTaken,     // a file stands at a name taken only while free
    kFolder,    // a folder stands at the name
    kReadOnly,  // a read-only file stands at the name: it is never replaced unasked
    kHeld,      // another program holds the unfinished file open and does not let it move
    kRefused,   // the system refused the move or the copy (its error code says why)
    kGone,      // no unfinished file is there to keep
};

// A file as a look at its name found it: which file it is (its disk's and its own number),
// its length and its write time; `there` false when nothing stood there.
struct FileSeen {
    bool there = false;
    std::uint64_t volume = 0, index = 0, bytes = 0, written = 0;
    bool operator==(const FileSeen& o) const {
        return there == o.there && volume == o.volume && index == o.index && bytes == o.bytes &&
               written == o.written;
    }
};
// Looks at the resolved name without asking for memory; false when the system refused the
// look (nothing is known then), true with `seen->there` false when nothing stands there.
bool SeeFile(const char* resolved, FileSeen* seen);

// A file written beside its target and moved over the target in one step only after every
// write, the close and a flush to the disk succeeded, so a failed save leaves the older file
// byte-identical and a save cut short at any moment (a crash, a power cut) leaves the whole
// older or the whole newer file. Every writer of a document, picture or export saves
// through one of these.
//
// The unfinished file is created exclusively (never a file that exists) under a name of
// this process's own in the target's folder: "<target>.~<process id>-<mark>-<n>.new", the
// mark made from the moment the process started; where that would not fit the system's
// limits the target's name is cut short in it (on whole characters, the same way for every
// process). A file of that form left by a process that no longer runs (a killed save, also
// when its id now names another process, whose mark differs) is the program's own, and the
// next save of the same target removes it.
//
// Memory refused to a save (the pools' OutOfMemory while a recovery point is armed) leaves
// it by the exception as a failed save ends: the unfinished file removed, the older file as
// it was. A file changing hands (its move) and its removal (Discard, the destructor) ask for
// no memory, so they end soundly while such a refusal passes.
class ReplacingFile {
public:
    // A scratch file the program deletes itself (the ray tracer's temporary pictures of a
    // frame) still takes its name in one step, but nothing waits for it to reach the disk.
    enum Durability { kFlushedToDisk, kScratch };

    ReplacingFile() = default;
    ~ReplacingFile() { Discard(); }
    ReplacingFile(ReplacingFile&& other) noexcept;
    ReplacingFile& operator=(ReplacingFile&& other) noexcept;
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;

    // Resolves target and creates the unfinished file beside it, open with mode ("wb"; "w+b"
    // for a writer that reads back what it wrote). False when a directory stands at the
    // target's name or no file can be made: nothing is then open and nothing on disk changed
    // (but for unfinished files a killed save left). A name the system would not take as
    // given, or a folder whose path leaves no room for the unfinished file's name, is said so
    // through the seam. The target's folder must exist (CreateDirectoryPath).
    bool Open(const String& target, const char* mode = "wb", Durability durability = kFlushedToDisk);
    // True when the last Open that failed said why through the seam (a name refused, no room
    // for the unfinished file's name, a write the user declined).
    bool OpenRefusalSaid() const { return refusalSaid_; }
    bool IsOpen() const { return stream_ != nullptr; }
    std::FILE* Stream() const { return stream_; }
    // The resolved target.
    const String& Target() const { return target_; }
    // The unfinished file's name (resolved; as the host names it).
    const String& Unfinished() const { return unfinished_; }
    // Marks the output bad (a refused write of the caller's own); Commit then fails.
    void Fail() { failed_ = true; }
    // Closes the stream and leaves the unfinished file to a writer that opens it by its name
    // (Unfinished(): a system library writing a movie); Commit and Discard still finish or
    // remove it. False when the data written so far could not be flushed.
    bool HandOver();
    // Flushes the file to the disk, closes it and moves it over the target. False (the
    // unfinished file removed, the target as it was) when a write, the flush, the close or
    // the move failed, or when it stands in a save that met a refused request (InFailedSave);
    // memory refused to it leaves by the exception the same way. While a ReplaceTogether
    // stands the move waits for it.
    bool Commit();
    // Closes and removes the unfinished file; the target stays as it was.
    void Discard();
    // Flushes the file to the disk and gives it another name beside the target instead (a
    // stopped movie kept next to the older one), only when nothing is at that name. False
    // when something is, or the file could not be flushed or moved, or memory was refused to
    // the name: it is still this object's then. `taken` (when given) tells the first of these
    // from the others: true only when something stands at the name, asked without the pools.
    bool MoveAside(const String& name, bool* taken = nullptr);
    // True when something stands at the target's name now; asks the pools for nothing, so a
    // refusal never makes a taken name look free.
    bool TargetTaken() const;
    // True while the unfinished file is there and this object's (Discard removes it).
    bool Holds() const { return holding_; }
    // After a failed Commit: the system's code of the step that failed (the flush, the close,
    // the move into place; SystemErrorText says it), 0 when none is known (a write the caller
    // marked failed, a save that met a refused request).
    int Error() const { return error_; }

    // Work already written that must never be lost (a rendered movie's frames) takes the
    // resolved name `name`, flushed to the disk first as far as the system lets it (a flush
    // refused is no reason to lose it). With `replace` a file standing at the name is
    // replaced, but never a read-only one (Wine's move would replace it without a word) nor a
    // folder; without, the name is taken only while nothing is there. Asks for no memory
    // (no stamp is kept of such a file: it is no document) and never waits for files saved
    // together, so no refusal and no rule of a commit loses the work; the caller builds
    // `name` in room of its own. False, the file still this object's, with the reason in
    // `fault` and the system's error code in `error`.
    bool KeepAs(const char* name, bool replace, KeepFault* fault = nullptr, int* error = nullptr);
    // The same by a copy made only where nothing stands, for a file that cannot take a name
    // itself (another program holds it open). The unfinished file goes after the copy where
    // the system lets it; where it does not, it stays this object's (Holds), for a later
    // Discard to remove once it is let go.
    bool KeepCopyAs(const char* name, KeepFault* fault = nullptr, int* error = nullptr);
    // KeepAs over the older file `older` (SeeTarget when the work began): it replaces the file
    // at the name only while that is the very file seen then (never a read-only one nor a
    // folder); a file put there since, by another program or another run of the same name,
    // is kept (kTaken), and a name left free is taken while it is.
    bool KeepOver(const char* name, const FileSeen& older, KeepFault* fault = nullptr, int* error = nullptr);
    // What stands at the target's name now (SeeFile).
    bool SeeTarget(FileSeen* seen) const;
    // The unfinished file opened for reading and writing by its own name (once handed over and
    // let go by the writer that had it), to make work cut short whole; asks for no memory.
    bool ReopenForKeeping(std::FILE** file);
    // The last way to keep work already written: the file stays under its unfinished name
    // (Unfinished()), marked read-only, which no clean-up of left files removes; where the
    // system refuses the mark, a note beside it ("....own") keeps the clean-up from it all the
    // same. False only when the system says no file is there: a look it refuses keeps the
    // work. Asks for no memory.
    bool KeepWhereItIs();

private:
    void FlushForKeeping();

    std::FILE* stream_ = nullptr;
    String target_;
    String unfinished_;
    bool holding_ = false;  // the unfinished file is there and is this object's
    bool failed_ = false;
    bool scratch_ = false;
    int error_ = 0;
    bool refusalSaid_ = false;
};

// Why files saved together did not take their places.
enum class ReplaceFault {
    kNone,
    kFolderAtName,  // a folder stands at a target's name
    kHeldOpen,      // another program holds a target open and does not let it be replaced
    kReadOnly,      // a target is read-only
    kRefused,       // the system refused the move (its error code says why)
    kNamedTwice,    // two files of the save would be one file on the disk
    kPoolRefused,   // the pools refused a request since the save began: nothing moved
};

// Several files saved as one: while one of these stands (on this thread), each
// ReplacingFile's Commit writes, flushes and closes its file but leaves it beside its target;
// Commit here moves them all over their targets, in the order they were committed. Without
// that Commit (a write failed, the caller gave up) every file goes and no target changes. An
// inner one joins the outer one.
//
// The targets are all new or all as they were: every target is looked at before any file
// moves (two of them that are one file on the disk, as the system takes names, fail the
// save: the second would replace or remove what the first put there), and each older file
// takes a second name beside its target ("<target>.~<process id>-<mark>-<n>.old": a link to
// it, or a copy where the file system has no links) before the new file replaces it, so a
// move the system refuses part way puts back every file that had moved (a name that was
// free is taken only while it is: a file another program put there meanwhile is kept aside
// the same way, not lost when the save is undone). A target's name
// never stands empty, so a kill at any moment leaves a whole file (older or newer) at every
// name; the older files a killed commit kept aside are the program's own, and the next save
// of their targets removes them. A file the save removes (FileDeleteWithSave) goes the same
// way, after every file took its name: it keeps a name of its own beside its target until
// the commit is done, and comes back if a move is refused. An older file that could not be
// put back is kept under "<target>.older" (or "<target>.older2", ...; the target's name cut
// short where the addition would not fit), a name no save removes, and the failure names it.
//
// Each one is a save of its own (SaveScope): a pool request refused since the outermost save
// began (quietly, a name may have come back empty or cut), the commit's own looks at its
// names included, fails the commit before anything moves (one refused between the moves puts
// back what had moved), and the save says Low Memory as it ends. A file committed on its own
// (ReplacingFile::Commit with no ReplaceTogether standing) follows the same rule.
class ReplaceTogether {
public:
    ReplaceTogether();
    ~ReplaceTogether();
    ReplaceTogether(const ReplaceTogether&) = delete;
    ReplaceTogether& operator=(const ReplaceTogether&) = delete;
    // True when every file was written and moved. Otherwise no target changed (but for one
    // that could not be put back, which FailureText names). Memory refused part way leaves
    // by the exception once every file that had moved is back (one that cannot go back is
    // kept read-only under the save's own name, which no clean-up removes) and the files
    // not moved are gone; the putting back asks for no memory.
    bool Commit();
    // After a failed Commit: the (resolved) target that could not be replaced and why;
    // kNone when a file failed in its writing, which its writer reports itself;
    // kPoolRefused (no target) when memory ran out, which the save's scope reports.
    ReplaceFault Fault() const { return fault_; }
    const String& FailedTarget() const { return failedTarget_; }
    // The same for the user, in the program's language: "[ C:\work\arm.col ] is
    // read-only." and whether every file is as it was, or which could not be put back and
    // where its older file is kept. Empty for kNone, and for kPoolRefused unless a file could
    // not be put back.
    String FailureText() const;
    // True while one of these stands on this thread and has not committed: a save begun now
    // joins it, and its files take their names with the outer save's.
    static bool AnyStanding() { return Standing() != nullptr; }

private:
    friend class ReplacingFile;
    friend int FileDeleteWithSave(const String& path);
    // The save a file written now joins: the innermost one standing that has not committed
    // yet. A file written after its save committed moves on its own Commit, as it would with
    // none standing.
    static ReplaceTogether* Standing();
    // False when the record could not be made (a name refused memory): the file is not the
    // save's then.
    bool Add(const String& unfinished, const String& target, bool scratch);
    bool AddRemoval(const String& target);
    void Drop();
    void Note(const String& target, ReplaceFault fault, int error);
    SaveScope save_;
    ReplaceTogether* outer_;
    struct Finished {
        String unfinished, target;
        bool scratch;
        const void* owner;  // the document saving it (FileStampOwner)
    };
    std::vector<Finished> finished_;
    std::vector<String> removals_;  // targets that go with the commit
    bool failed_ = false;
    bool done_ = false;
    ReplaceFault fault_ = ReplaceFault::kNone;
    String failedTarget_;
    int error_ = 0;
    // Kept without the pools: they are made as a failed commit is taken back.
    struct NotBack {
        std::string target, older;  // older: where the target's older file is kept
        bool removed;               // the save was removing the target
    };
    std::vector<NotBack> notBack_;
    bool removalFailed_ = false;          // the failed target was one the save was removing
};

// The system's code of the last failure of this thread (GetLastError on Windows, errno
// elsewhere), and the system's own words for such a code.
int LastSystemError();
String SystemErrorText(int error);

// Whether a file written on this thread while this stands met a full disk: a write, the flush
// or the close of a ReplacingFile failed, and the disk then took nothing more into the file
// (it is full, or takes no larger file). A save that failed so says it once, as a full disk,
// naming the file (TellDiskFull, save_scope.h), rather than a trouble message per file it
// could not write: every file it writes fails alike.
class DiskFullWrites {
public:
    DiskFullWrites();
    ~DiskFullWrites();
    DiskFullWrites(const DiskFullWrites&) = delete;
    DiskFullWrites& operator=(const DiskFullWrites&) = delete;
    bool Any() const;
    // The first file (resolved) that met it since this stood; empty for none.
    String File() const;

private:
    std::size_t before_;
};

// Whether a save waits for its data to reach the disk before the file takes its name (on
// unless a benchmark turns it off to weigh what the flush costs).
void SetSavesFlushedToDisk(bool on);
// For the tests of savers: the n-th move of a finished file into its place from now on (1:
// the next) is refused as the system refuses one; 0 refuses none.
void RefuseMoveIntoPlace(int n);
// For the same tests: no file takes a second name (a link), as on a file system without
// links (FAT, some network shares); saves of several files then keep copies of the older
// files instead.
void RefuseLinks(bool on);
// For the same tests: `hook` (null: none) runs just before a file saved with others takes a
// name nothing was at when the save looked, so a test can put another program's file there.
void BeforeFreeNameIsTakenForTests(void (*hook)(const String& target));
// For the same tests: `hook` (null: none) runs as work already written is about to be kept
// (ReplacingFile::KeepAs, KeepCopyAs, KeepWhereItIs), with the unfinished file's name, so a
// test can hold the file open as another program would.
void BeforeWorkIsKeptForTests(void (*hook)(const String& unfinished));
// For the same tests: the looks at work about to be kept (whether its file is still there)
// are refused from now on, as a system that cannot answer refuses them.
void RefuseLooksAtWorkForTests(bool on);
// For the same tests: the read-only mark of work kept where it was written is refused.
void RefuseReadOnlyMarksForTests(bool on);
// For the same tests: after a refused move, the n-th putting back of an older file from now
// on (1: the next) is refused too; 0 refuses none.
void RefusePutBack(int n);
// For the same tests: an older file that could not be put back cannot be renamed to the
// name it is kept under (`renames`), nor take that name as a link or a copy (`newNames`), as
// when another program holds it or the folder takes no new names.
void RefuseNamesForKeptFiles(bool renames, bool newNames);
// For the same tests: the saves from now on are those of a later session of the program,
// which takes the files this session's saves left as those of a process that ended.
void StartSaveSessionForTests();
// For the same tests: the mark a running process's saves give their unfinished files (the
// "<mark>" of "<target>.~<id>-<mark>-<n>.new"); 0 when it does not run or cannot be read.
std::uint32_t SaveMarkOfProcessForTests(unsigned long processId);

// 1 when the (resolved) path exists.
int FileExists(const String& path);
// 1 when the (resolved) path is a directory. The current directory is never changed.
int DirectoryExists(const String& path);
// Makes every missing directory of a file path (the file name itself is never made).
// 1 when they exist or were made; 0 after the "Create Directory Error [ dir ]." message.
int CreateDirectoryPath(const String& filePath);

// A fresh read-write binary stream ("w+b") on a file of this process's own, removed when
// the stream is closed: for text a writer puts in a stream and a caller wants back. Null on
// failure. (std::tmpfile is no use on Windows: it makes its file in the drive's root, which
// a normal user may not write, and Wine hands one name to two processes at once.)
std::FILE* OpenScratchFile();

// One line of a text document as every line reader of the program takes it (ReadLine,
// ReadPathLine, the model's TextLines). A line ends at "\n", at "\r\n", or at "\r" alone, as
// an editor of another system ends its lines; the last line of a file may have no end. A
// Ctrl-Z (kEndOfTextMark), which editors of older systems put after the text, ends the text:
// nothing past it is read, by this read or any later one. The program writes "\n" alone.
constexpr int kEndOfTextMark = 0x1A;
struct LineBytes {
    bool any = false;        // a line was there: false at the end of the file
    bool failed = false;     // the system failed a read, on the line or before it (ReadFailed)
    bool ended = false;      // the line had its line end
    std::size_t length = 0;  // the line's whole length without its end, past `keep` too
};
// Reads the next line into buffer, at most `keep` bytes of it (not ended by a NUL); a longer
// line is read past to its end, its length told. A read the system failed, also part way
// through the line, answers `failed` and refuses the file a ReadingFile holds
// (foundation/util/reading_file.h).
LineBytes ReadLineBytes(std::FILE* stream, char* buffer, std::size_t keep);

// Reads one line of at most size - 1 characters into buffer and strips its line end ("\n",
// "\r\n" or "\r": ReadLineBytes). A longer line is cut on a whole character of the code page
// and the rest of it is skipped, so it never turns into a record of its own. Null at the end
// of the file or on error (the buffer is then not to be used); a read the system failed, also
// part way through the line, is null and refuses the file a ReadingFile holds
// (foundation/util/reading_file.h).
char* ReadLine(char* buffer, int size, std::FILE* stream);

// (An editor's byte-order mark, and Unicode text, are taken as a ReadingFile opens its file,
// or by TextToRead for a reader that opens a text file itself: foundation/util/text_form.h.)
// Whether the text file's last byte ends a line (an empty file too), as every writer of the
// program leaves it: the one look of the rule for the end of the file (EndOfRecords,
// foundation/util/stored_line.h), which readers ask. Leaves the stream at the end of the
// file; true where the stream cannot say (it cannot seek).
bool LastLineEnded(std::FILE* stream);
// Writes "\n".
void WriteNewline(std::FILE* stream);

// A number as the fewest digits (six at least, as "%g" writes) whose text a reader's "%f"
// turns back into the value: a save never rounds a position, a key or a setting, and a
// number six digits hold is written as it always was.
std::string FloatText(float value);
// The same for a number the file holds in other units: `shown` is written, `fromText` is
// what the reader makes of it, `kept` what must come back. Such a number cannot always come
// back to the last bit, so one step of a float either way is taken as the same (a bounce
// of 0.3 is still written "30" percent).
std::string FloatText(float shown, float kept, float (*fromText)(float));
// The numbers' FloatText, a blank between them.
std::string FloatTexts(std::initializer_list<float> values);

void FillBytes(void* destination, unsigned char value, std::size_t count);
// Copies count bytes; the source comes first, the regions do not overlap.
void CopyBytes(const void* source, void* destination, std::size_t count);

// Big-endian file field <-> host order, in place (2 or 4 bytes).
void BigEndian16(void* field);
void BigEndian32(void* field);
// Little-endian file field <-> host order, in place (nothing on little-endian hosts).
void LittleEndian16(void* field);
void LittleEndian32(void* field);
