#include "foundation/util/stored_line.h"

#include <atomic>
#include <cstring>

#include "foundation/util/code_page.h"
#include "foundation/util/file_io.h"
#include "foundation/util/file_stamps.h"
#include "foundation/util/load_scope.h"
#include "foundation/util/messages.h"
#include "foundation/util/pool_faults.h"
#include "foundation/util/reading_file.h"
#include "foundation/util/reads_to_copy.h"
#include "foundation/util/stored_path.h"

namespace {

// "[ %s ] is too long to be kept: its line would take %d bytes, ..."
constexpr int kMsgPathTooLongForLine = 13475;
// "[ %s ] is damaged: one of its lines is longer than %d bytes, ..."
constexpr int kMsgDamagedFile = 13476;
// "[ %s ] cannot be kept: its path holds a line end, ..."
constexpr int kMsgPathHoldsLineEnd = 13477;
// "[ %s ] could not be read: the system failed to open or read it, ..."
constexpr int kMsgUnreadableFile = 13482;
// "[ %s ] is not a file of the kind its name says: ..."; "[ %s ] is cut short: ..."
constexpr int kMsgFileOfOtherKind = 13540;
constexpr int kMsgFileCutShort = 13541;
// "[ %s ] is saved as Unicode text holding characters ..."
constexpr int kMsgTextNotInCodePage = 13543;
// "[ %s ] is saved as Unicode text that is damaged or not whole: ..."
constexpr int kMsgUnicodeNotWhole = 13597;
// "[ %s ] cannot be saved: a folder stands at its name. ..."
constexpr int kMsgFolderAtSavedFile = 13542;
// "Requires Newer Software"
constexpr int kMsgRequiresNewerSoftware = 204;

std::atomic<unsigned long> g_refusals{0};

bool HoldsLineEnd(const char* text) { return std::strpbrk(text, "\r\n") != nullptr; }

// The user is told which path its document cannot keep, and why; the save writes nothing.
bool Refuse(const String& path, std::size_t bytes, std::size_t limit) {
    ++g_refusals;
    if (HoldsLineEnd(path.Text()))
        ShowMessage(ResStringFormat(kMsgPathHoldsLineEnd, path.Text()), 7);
    else
        ShowMessage(ResStringFormat(kMsgPathTooLongForLine, path.Text(), static_cast<int>(bytes),
                                    static_cast<int>(limit)),
                    7);
    return false;
}

}  // namespace

bool LineHolds(const std::string& text, std::size_t limit) {
    return text.size() <= limit && !HoldsLineEnd(text.c_str());
}

std::string NameForLine(const std::string& name, std::size_t besides) {
    const std::size_t room = besides >= kLineTextBytes ? 0 : kLineTextBytes - besides;
    std::string line = name;
    if (line.size() > room) line.resize(WholeCharsWithin(line.c_str(), room));
    for (char& c : line)
        if (c == '\n' || c == '\r') c = ' ';
    return line;
}

bool PathFitsLine(const String& path, std::size_t limit) {
    if (!LineHolds(path.Text(), limit)) return Refuse(path, path.Length(), limit);
    return true;
}

bool RefusePathForLine(const String& path, int messageId) {
    ++g_refusals;
    ShowMessage(ResStringFormat(messageId, path.Text()), 7);
    return false;
}

bool NoFolderAtSavedFile(const String& path) {
    return !DirectoryExists(path) || RefusePathForLine(path, kMsgFolderAtSavedFile);
}

bool StoredPathForLine(const String& path, String* out) {
    *out = String();
    if (path.IsEmpty()) return true;
    // Memory refused to the stored form would write another path: the save fails instead.
    const long long failed = FailedPoolRequests();
    String stored;
    if (!MakeStoredPath(path, &stored) || stored.IsEmpty()) stored = path;
    if (FailedPoolRequests() != failed) return false;
    if (!LineHolds(stored.Text(), kPathLineBytes)) return Refuse(path, stored.Length(), kPathLineBytes);
    *out = std::move(stored);
    return true;
}

LongPathRefusals::LongPathRefusals() : before_(g_refusals.load()) {}

bool LongPathRefusals::Any() const { return g_refusals.load() != before_; }

PathLine ReadPathLine(std::FILE* stream, std::string* line) {
    line->clear();
    if (!stream) return PathLine::kEnd;
    char text[kPathLineBytes];
    const LineBytes got = ReadLineBytes(stream, text, kPathLineBytes);
    // A failed read ends the line as the end does: the rest of the file is not read, so the
    // reader must not take what it read for the whole file.
    if (got.failed) return PathLine::kUnreadable;
    if (!got.any) return PathLine::kEnd;
    if (got.length > kPathLineBytes) return PathLine::kTooLong;
    line->assign(text, got.length);
    return PathLine::kRead;
}

namespace {
thread_local int t_readsToCopy = 0;

// The file is not read, and a save asks before it writes over it; the read fails whole.
void RefusedAsRead(const String& file) {
    if (t_readsToCopy == 0) NoteFileUnread(file);
    NoteLoadDamaged();
}
}  // namespace

ReadsToCopy::ReadsToCopy() { ++t_readsToCopy; }
ReadsToCopy::~ReadsToCopy() { --t_readsToCopy; }

void RefuseDamagedFile(const String& file, PathLine why) {
    // A read the system failed of a file a ReadingFile holds was refused as it failed.
    if (why == PathLine::kUnreadable && UnreadableTold(file)) return;
    // Said before the read is failed: a failed read's boxes go unseen.
    if (why == PathLine::kUnreadable)
        ShowMessage(ResStringFormat(kMsgUnreadableFile, file.Text()), 7);
    else
        ShowMessage(ResStringFormat(kMsgDamagedFile, file.Text(), static_cast<int>(kPathLineBytes)), 7);
    RefusedAsRead(file);
}

void RefuseFile(const String& file, FileFault why) {
    // What did not come of a read the system failed is no fault of the file's.
    if (UnreadableTold(file)) return;
    switch (why) {
        case FileFault::kOtherKind:
            ShowMessage(ResStringFormat(kMsgFileOfOtherKind, file.Text()), 7);
            break;
        case FileFault::kCutShort:
            ShowMessage(ResStringFormat(kMsgFileCutShort, file.Text()), 7);
            break;
        case FileFault::kNewer:
            MessageBoxRes(kMsgRequiresNewerSoftware, 0);
            break;
        case FileFault::kNotInCodePage:
            ShowMessage(ResStringFormat(kMsgTextNotInCodePage, file.Text()), 7);
            break;
        case FileFault::kUnicodeNotWhole:
            ShowMessage(ResStringFormat(kMsgUnicodeNotWhole, file.Text()), 7);
            break;
    }
    RefusedAsRead(file);
}

namespace {
bool IsBlankByte(int c) { return c == ' ' || c == '\t'; }
bool IsLineEndByte(int c) { return c == '\r' || c == '\n'; }

// The rest of the file after a blank line where a record would begin: the end, when nothing
// but blank lines, blanks and line ends follow up to the end of the file or a Ctrl-Z; a record
// after it stands amid the records, which no writer of the program leaves.
RecordsEnd AfterBlankLine(std::FILE* stream) {
    for (int c; (c = std::fgetc(stream)) != EOF;) {
        if (c == kEndOfTextMark) {
            std::ungetc(c, stream);
            return RecordsEnd::kEnd;
        }
        if (!IsBlankByte(c) && !IsLineEndByte(c)) return RecordsEnd::kCutShort;
    }
    return ReadFailed(stream) ? RecordsEnd::kUnreadable : RecordsEnd::kEnd;
}
}  // namespace

namespace {
// The end of the file just met after the last line: before that line's end (the file was cut
// there, or an editor dropped it), or just after a "\r" alone, as it looked for a "\n" to go
// with it (a file of CR line ends, whole): its last byte tells which.
RecordsEnd AtTheEnd(std::FILE* stream, LastLine last) {
    if (ReadFailed(stream)) return RecordsEnd::kUnreadable;
    const bool ended = LastLineEnded(stream);
    if (ReadFailed(stream)) return RecordsEnd::kUnreadable;
    return ended || last == LastLine::kClosing ? RecordsEnd::kEnd : RecordsEnd::kCutShort;
}
}  // namespace

RecordsEnd EndOfCountedRecords(std::FILE* stream, LastLine last) {
    if (ReadFailed(stream)) return RecordsEnd::kUnreadable;
    const int c = std::fgetc(stream);
    if (c == EOF) return AtTheEnd(stream, last);
    std::ungetc(c, stream);
    return RecordsEnd::kEnd;
}

RecordsEnd EndOfRecords(std::FILE* stream, LastLine last) {
    if (ReadFailed(stream)) return RecordsEnd::kUnreadable;
    const int c = std::fgetc(stream);
    if (c == EOF) return AtTheEnd(stream, last);
    if (c == kEndOfTextMark) {
        std::ungetc(c, stream);
        return RecordsEnd::kEnd;
    }
    if (IsLineEndByte(c)) return AfterBlankLine(stream);
    if (!IsBlankByte(c)) {
        std::ungetc(c, stream);
        return RecordsEnd::kMore;
    }
    // A line that begins with a blank: a line of blanks, or a record's line that begins so (a
    // name may). Looked at to its end, and read again from its start when it holds more.
    const std::int64_t start = FileStreamTell(stream) - 1;
    for (int d; (d = std::fgetc(stream)) != EOF;) {
        if (IsBlankByte(d)) continue;
        if (d == kEndOfTextMark) {
            std::ungetc(d, stream);
            return RecordsEnd::kEnd;
        }
        if (IsLineEndByte(d)) return AfterBlankLine(stream);
        // (A stream that cannot go back leaves the line without its first blanks: such a
        // record does not read, and the file is refused, never taken short.)
        if (start < 0 || FileStreamSeek(stream, start, SEEK_SET) != 0) return RecordsEnd::kCutShort;
        return RecordsEnd::kMore;
    }
    return ReadFailed(stream) ? RecordsEnd::kUnreadable : RecordsEnd::kEnd;
}

bool OnlyEndRemains(std::FILE* stream) {
    if (!stream || std::ferror(stream)) return false;
    for (int c; (c = std::fgetc(stream)) != EOF;) {
        if (c == kEndOfTextMark) {
            std::ungetc(c, stream);
            return true;
        }
        if (!IsBlankByte(c) && !IsLineEndByte(c)) return false;
    }
    return !std::ferror(stream);
}

bool LastLineCut(std::FILE* stream) {
    if (!stream || std::ferror(stream) || !std::feof(stream)) return false;
    const bool ended = LastLineEnded(stream);
    return !std::ferror(stream) && !ended;
}

PathLine AfterClosingLine(std::FILE* stream, LastLine last) {
    switch (EndOfRecords(stream, last)) {
        case RecordsEnd::kEnd: return PathLine::kEnd;
        case RecordsEnd::kUnreadable: return PathLine::kUnreadable;
        default: return PathLine::kRead;
    }
}
