// Paths and names a document keeps on lines: the one rule every writer of such a line goes
// through, and the reader of the lines that hold a path.
//
// A line is written only as long as its reader takes it back whole:
// - A path a document keeps (a stored path, a file name) stands on a line of its own, and the
//   readers take such a line whole (ReadPathLine), however long the earlier versions of the
//   program wrote it, up to kPathLineBytes; a longer one is never cut into another name, nor
//   taken for the end of its file, nor is a read the system failed: the reader refuses the
//   whole file, naming it (RefuseDamagedFile). Its writer gets the line's text from StoredPathForLine (or
//   PathFitsLine for a path kept as it stands): a path whose line would pass what its reader
//   takes is refused before anything is written, with a message that names it.
// - Every other line (numbers, words, the names the program and the user give: paths',
//   lights', groups', colours', snapshots', channel sets') is read at most kLineTextBytes long
//   (ReadLine). A name is made to fit its line when it is given (NameForLine: cut on whole
//   characters, so the name shown is the name that reads back), and a name made of another
//   (a path's name made unique, a light target's name) is made to fit the same way.
// - A setting's value is read at most kLineTextBytes long: a path a setting keeps goes through
//   PathFitsLine with that limit.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

#include "foundation/util/file_io.h"
#include "foundation/util/reading_file.h"
#include "foundation/util/text_string.h"

// The most bytes a line takes, without its line end, that every reader reads back whole (the
// line reader's buffer of kLineSize holds it with its NUL).
constexpr std::size_t kLineTextBytes = kLineSize - 1;
// The most bytes a line holding a path takes, read whole by ReadPathLine: more than any path
// the system takes (259 characters, up to 518 bytes in a code page of two-byte characters),
// also in the stored forms that climb folders ("..\..\").
constexpr std::size_t kPathLineBytes = 4095;

// True when a line of `limit` bytes holds the text whole (and it holds no line end): for a
// writer that keeps nothing rather than a text that would read back cut.
bool LineHolds(const std::string& text, std::size_t limit = kLineTextBytes);

// The name cut to what a line of kLineTextBytes holds beside `besides` bytes of other text,
// on whole characters; line ends in it become blanks. A name that fits comes back as it is.
std::string NameForLine(const std::string& name, std::size_t besides = 0);

// The text a document writes on its line for `path`: its stored form against the base
// directory (MakeStoredPath; the path as it stands where there is none). True when the line
// holds it whole. False when it does not fit a line ReadPathLine takes (or holds a line end):
// *out is then empty, nothing of the path is to be written, and the user is told which path
// the document cannot keep, and why; also false, without a word, when memory was refused to
// the stored form (the save fails as one refused memory). An empty path is an empty line.
bool StoredPathForLine(const String& path, String* out);
// A path kept on a line as it stands (a name already in its stored form, a setting's value):
// true when a line of `limit` bytes holds it; otherwise the refusal as above.
bool PathFitsLine(const String& path, std::size_t limit = kPathLineBytes);

// A path a document's line would keep refused for a cause of the caller's own: the user is
// told by `messageId`, which names it ("[ %s ]"), and the refusal counts as the ones above
// (LongPathRefusals). Always false.
bool RefusePathForLine(const String& path, int messageId);

// Whether a save may write its file at `path`: false when a folder stands at the name (a
// folder at a companion's name is no companion to a read, but no save can put the file
// there), after the user was told which (message 13542) and that nothing was saved; the
// refusal counts as the ones above (LongPathRefusals), so a save that tries every name first
// fails before it writes anything, saying so once.
bool NoFolderAtSavedFile(const String& path);

// Whether a path was refused as too long for its line while this stands: a save that failed
// so has said why, and shows no message of its own.
class LongPathRefusals {
public:
    LongPathRefusals();
    bool Any() const;

private:
    unsigned long before_;
};

// What ReadPathLine read. Three answers, not two, none to leave unlooked at: a loop that
// reads lines until the end of its file cannot take a line too long for any path for that end.
enum class [[nodiscard]] PathLine {
    kRead,        // a line, whole
    kEnd,         // the end of the file: no line
    kTooLong,     // a line longer than kPathLineBytes: no line any writer of the program makes
    kUnreadable,  // the system failed a read (a drive taken away, a share gone): no line
};

// True for the answers on which a reader refuses its whole file (RefuseDamagedFile): a line
// too long for any path, or a read the system failed. Neither is the end of the file: the rest
// of it was not read, and a save of what was read would drop it.
inline bool RefusesFile(PathLine got) { return got == PathLine::kTooLong || got == PathLine::kUnreadable; }

// Reads one line that holds a path, whole, into *line without its line end ("\n", "\r\n" or
// "\r": ReadLineBytes); the last line of a file may have none. A line longer than kPathLineBytes is never
// cut into a path: its rest is read past, *line is left empty, and the answer is kTooLong, on
// which the reader refuses its file (RefuseDamagedFile). A read the system fails, on the line
// or before it, answers kUnreadable (*line empty), never kEnd: the reader refuses its file too.
PathLine ReadPathLine(std::FILE* stream, std::string* line);

// What ended a reader's loop over `stream`, given what its path lines answered (`ended`): a
// read the system failed anywhere, on a path line or on any other (ReadLine, a number line
// the reader took for the file's end or a block's), is kUnreadable, so the reader refuses its
// file rather than keeping what it read before the failure as the whole of it (the file's
// ReadingFile has said so: ReadFailed).
inline PathLine EndOfReading(std::FILE* stream, PathLine ended) {
    return !RefusesFile(ended) && ReadFailed(stream) ? PathLine::kUnreadable : ended;
}

// A reader's answer to a line too long for any path in `file` (ReadPathLine's kTooLong), or to
// a read of it the system failed (kUnreadable, `why`; said already when a ReadingFile holds
// the file, and not again): the file is refused whole. The user is
// told which file, why, and that it was not read and is left as it is; the read it is part of
// fails whole (NoteLoadDamaged), leaving what the program held as it was; and a save asks
// before it writes over the file (NoteFileUnread), since the document does not hold what the
// file holds.
void RefuseDamagedFile(const String& file, PathLine why = PathLine::kTooLong);

// Why a reader refuses a file it could read, but not as its kind.
enum class FileFault {
    kOtherKind,        // its first line is not the one its kind begins with (another kind of file)
    kCutShort,         // it ends before what it holds is complete: a record or a count not met, or
                       // its last line without its line end (a full disk, a copy broken off)
    kNewer,            // a newer version of the program wrote it ("Requires Newer Software")
    kNotInCodePage,    // it is Unicode text (UTF-16, or UTF-8 with its mark or read as UTF-8
                       // without one) holding a character the system's code page cannot hold
                       // (text_form.h)
    kUnicodeNotWhole,  // it is UTF-16 text that is not whole: an odd count of bytes, half a pair
                       // of surrogates, or a pair in the wrong order
};
// A file a reader found at its name and refuses, as RefuseDamagedFile refuses one: the user is
// told which file and why, that it was not read and is left as it is; the read it is part of
// fails whole (NoteLoadDamaged); and a save asks before it writes over the file (NoteFileUnread),
// never taking it for a document of nothing (an action that looks elsewhere, a figure without
// attributes or skins). A file whose read the system failed was refused as it failed, and is
// not refused again.
void RefuseFile(const String& file, FileFault why);

// The end of a file of records, as every reader of the program's text files takes it. An
// editor may leave after the last record one or more blank lines, lines of blanks, or a
// Ctrl-Z (its end-of-file mark, past which nothing is read): all of that is the end of the
// file. A last line that lost its line end counts as cut there only where it could itself be
// cut: "12" may be what is left of "125", a name or a path of a longer one; a closing word the
// reader read whole ("END", "nosurface") is whole whatever follows it.
enum class LastLine {
    kCouldBeCut,  // numbers, a name, a path: cut inside, it reads as another
    kClosing,     // a word the reader checked, read whole
};
enum class [[nodiscard]] RecordsEnd {
    kEnd,         // nothing but what an editor leaves after the last record
    kMore,        // another line follows: the stream stands at its start, for the next record
    kCutShort,    // the last line lost its line end where it could be cut, or a blank line
                  // stands amid the records: the file is refused as cut short (RefuseFile)
    kUnreadable,  // a read the system failed (said by the file's ReadingFile)
};
// Asked by a reader where its next record would begin (after its last line, `last`): whether
// the file ends there. Reads past the editor's end it finds; a line that follows is left to
// be read.
RecordsEnd EndOfRecords(std::FILE* stream, LastLine last);
// The same after the records a file counts (or a structure that closes itself: a figure's
// tree), all read: kCutShort only where the last line lost its line end and could be cut;
// what follows is no record of the file's, never read, and leaves it whole (kEnd), as the
// program's readers always took it.
RecordsEnd EndOfCountedRecords(std::FILE* stream, LastLine last);

// Whether nothing but what an editor leaves at the end (blank lines, blanks, a Ctrl-Z) follows
// where a reader stopped, for a reader that could not read its document: one that found a line
// missing there, or a last line it could not read, was cut short (RefuseFile's kCutShort);
// one that met such a line amid the file is damaged otherwise. Reads past what it looks at.
bool OnlyEndRemains(std::FILE* stream);
// Whether the line a reader just read met the end of the file before its line end: the file
// was cut inside it (a reader that could not read that line was cut short there).
bool LastLineCut(std::FILE* stream);

// What follows the closing line of a file whose last line says the file is whole (just read by
// ReadLine or ReadPathLine and found to be that line): kEnd when nothing follows but what an
// editor leaves after it (EndOfRecords), whatever the closing line's own line end; kRead when
// something else follows; kUnreadable for a read the system failed. A format whose last record
// closes it without a word of its own (an earlier version's) gives that record's last line.
PathLine AfterClosingLine(std::FILE* stream, LastLine last = LastLine::kClosing);
