#include "character/copy_identities.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "character/base_directory_scope.h"
#include "foundation/util/code_page.h"
#include "foundation/util/error_log.h"
#include "foundation/util/file_io.h"
#include "foundation/util/file_stamps.h"
#include "foundation/util/load_scope.h"
#include "foundation/util/messages.h"
#include "foundation/util/reading_file.h"
#include "foundation/util/stored_line.h"
#include "foundation/util/stored_path.h"
#include "foundation/util/unique_identity.h"
#include "foundation/util/write_approval.h"
#include "model/io/import_text.h"

namespace {

// Version 1 kept a count and decimal identities; version 2 identities drawn at random, in hex.
constexpr int kIdentitiesVersion = 2;
// More placeholders than any figure file holds records of: a count past it is damage.
constexpr unsigned long long kMostPlaceholders = 1000000;
// Version 1's identities were 32-bit numbers.
constexpr unsigned long long kMostCountedIdentity = 0xFFFFFFFFull;

// Each record of the figure file's segment tree, in the file's order (pre-order over the
// firstChild lists, as WriteSegmentRecord writes them): visit(segment, record number).
template <typename Visit>
void ForEachRecord(Segment* first, unsigned long long* record, const Visit& visit) {
    for (Segment* s = first; s; s = s->nextSibling) {
        visit(s, (*record)++);
        ForEachRecord(s->firstChild, record, visit);
    }
}

// One placeholder as the identities file describes it.
struct Described {
    unsigned long long record = 0;
    std::uint64_t identity = 0;
    std::string file;  // as stored
};

// What the file holds.
struct IdentitiesText {
    unsigned long long records = 0;
    std::vector<Described> copies;
    bool counted = false;  // the previous version's: each identity counted out by the figure
};

// What reading the file found: it is whole, or why it is refused.
enum class IdentitiesParse { kWhole, kOtherKind, kCutShort, kNewer, kUnreadable };

// A line of `count` whole numbers, each of decimal digits alone, or (`hexLast`) the last of
// hexadecimal digits.
bool NumbersLine(std::FILE* f, unsigned long long* values, int count, bool hexLast = false) {
    char line[kLineSize];
    if (!ReadLine(line, sizeof line, f)) return false;
    const char* p = line;
    for (int i = 0; i < count; ++i) {
        p = SkipBlanks(p);
        if (hexLast && i == count - 1) {
            const char* end = p;
            while (*end && SkipBlanks(end) == end) ++end;
            std::uint64_t value = 0;
            if (!ReadIdentityText(p, std::size_t(end - p), &value)) return false;
            values[i] = value;
            p = end;
            continue;
        }
        if (*p < '0' || *p > '9') return false;
        char* end = nullptr;
        errno = 0;
        values[i] = std::strtoull(p, &end, 10);
        if (errno == ERANGE) return false;
        p = end;
    }
    return *SkipBlanks(p) == '\0';
}

// Reads the file whole, or says why not. A file at the name that is not whole as this program
// writes one (another kind of file, one cut short, a newer version's) is never taken for a figure
// whose copies have no identities: its copies would take others, and the next save would write
// them over the file.
IdentitiesParse ParseIdentities(std::FILE* f, IdentitiesText* text) {
    const auto refused = [f](IdentitiesParse why) { return ReadFailed(f) ? IdentitiesParse::kUnreadable : why; };
    char line[kLineSize];
    char magic[8] = {0};
    short version = 0, counts[5] = {0, 0, 0, 0, 0};
    if (!ReadLine(line, sizeof line, f) || std::strncmp(line, "CIDS", 4) != 0)
        return refused(IdentitiesParse::kOtherKind);
    if (std::sscanf(line, "%4s %hd %hd %hd %hd %hd %hd", magic, &version, &counts[0], &counts[1], &counts[2],
                    &counts[3], &counts[4]) != 7 ||
        std::strcmp(magic, "CIDS") != 0 || version < 1)
        return refused(IdentitiesParse::kCutShort);
    if (version > kIdentitiesVersion) return IdentitiesParse::kNewer;
    const bool counted = version == 1;
    text->counted = counted;
    // Version 1: the number the figure was to count out next; every identity below it.
    unsigned long long next = 0;
    if (counted && (!NumbersLine(f, &next, 1) || next == 0 || next > kMostCountedIdentity + 1))
        return refused(IdentitiesParse::kCutShort);
    unsigned long long counts2[2] = {0, 0};
    if (!NumbersLine(f, counts2, 2) || counts2[1] > counts2[0] || counts2[1] > kMostPlaceholders)
        return refused(IdentitiesParse::kCutShort);
    text->records = counts2[0];
    std::unordered_set<std::uint64_t> given;  // each identity once
    for (unsigned long long i = 0; i < counts2[1]; ++i) {
        Described d;
        unsigned long long pair[2] = {0, 0};
        if (!NumbersLine(f, pair, 2, !counted)) return refused(IdentitiesParse::kCutShort);
        d.record = pair[0];
        d.identity = pair[1];
        const PathLine got = ReadPathLine(f, &d.file);
        if (got == PathLine::kUnreadable) return IdentitiesParse::kUnreadable;
        if (got != PathLine::kRead || d.file.empty()) return IdentitiesParse::kCutShort;
        // Records in the file's order, each identity given (in version 1, below the next) and
        // given once.
        if (d.identity == 0 || (counted && d.identity >= next) || d.record >= text->records ||
            (!text->copies.empty() && d.record <= text->copies.back().record) || !given.insert(d.identity).second)
            return IdentitiesParse::kCutShort;
        text->copies.push_back(std::move(d));
    }
    if (!ReadLine(line, sizeof line, f) || std::strcmp(line, "END") != 0) return refused(IdentitiesParse::kCutShort);
    switch (AfterClosingLine(f)) {
        case PathLine::kEnd: return IdentitiesParse::kWhole;
        case PathLine::kUnreadable: return IdentitiesParse::kUnreadable;
        default: return IdentitiesParse::kCutShort;
    }
}

// Whether the file describes the figure file as it was read: as many records, and a
// placeholder at each record it names, of the figure file it names (by file name, as the file
// system compares them), and no other.
bool Describes(const IdentitiesText& text, Figure* figure) {
    unsigned long long records = 0;
    std::size_t next = 0;
    bool same = true;
    ForEachRecord(figure->rootSegment, &records, [&](Segment* s, unsigned long long record) {
        if (!IsCopyPlaceholder(s)) return;
        if (next >= text.copies.size() || text.copies[next].record != record ||
            !SameFileName(FileNameOf(text.copies[next].file).c_str(), FileNameOf(s->name).c_str()))
            same = false;
        ++next;
    });
    return same && records == text.records && next == text.copies.size();
}

// The identities given in this run to the copies of figure files read without identities that
// describe them, in the order of the placeholders, by the figure file and its tree as read (each
// record's file name): the same figure file read again in the run (a second placement in a
// scene, a Revert) gives each copy the identity it gave it before, so the actions' keys loaded
// for it stay its own; a tree changed since (another program wrote the file) gives new ones.
std::unordered_map<std::string, std::vector<std::uint64_t>>& IdentitiesOfTheRun() {
    static std::unordered_map<std::string, std::vector<std::uint64_t>> given;
    return given;
}

// The number the previous version counted out for each copy given an identity in its place.
std::unordered_map<std::uint64_t, std::uint64_t>& CountedOfTheRun() {
    static std::unordered_map<std::uint64_t, std::uint64_t> counted;
    return counted;
}

}  // namespace

String CopyIdentitiesFileName(const Figure* figure) { return figure->path.WithoutExtension() + ".cid"; }

CopyIdentitiesRead ReadCopyIdentities(Figure* figure) {
    const String file = CopyIdentitiesFileName(figure);
    IdentitiesText text;
    CopyIdentitiesRead found = CopyIdentitiesRead::kNone;
    // A look with no answer is no absent file: the copies would take new identities, and the
    // figure's next save would write them over those the file gives.
    // (A folder standing at the name is no identities file, as it is no attribute file.)
    switch (LookAtFileToRead(file)) {
        case FileLook::kNoAnswer: RefuseUnreadableFile(file); return CopyIdentitiesRead::kRefused;
        case FileLook::kNothing: break;
        case FileLook::kThere: {
            KeepFileStamp(file, figure);
            ReadingFile reading(file);
            std::FILE* f = reading.get();
            if (!f) {
                // (An open the system refused has been said, naming the file.)
                if (reading.Refused()) return CopyIdentitiesRead::kRefused;
                break;  // gone since the look
            }
            const IdentitiesParse parsed = ParseIdentities(f, &text);
            // (A read the system failed has been said, naming the file.)
            if (parsed == IdentitiesParse::kUnreadable || reading.Refused()) return CopyIdentitiesRead::kRefused;
            if (parsed != IdentitiesParse::kWhole) {
                // Said, naming it; marked unread, so a save asks before it writes over it. (Memory
                // that ran out is the read's to say.)
                if (!InFailedLoad())
                    RefuseFile(file, parsed == IdentitiesParse::kNewer      ? FileFault::kNewer
                                     : parsed == IdentitiesParse::kOtherKind ? FileFault::kOtherKind
                                                                             : FileFault::kCutShort);
                return CopyIdentitiesRead::kRefused;
            }
            // Its saves write it again, whatever copies the figure holds then.
            figure->figureFlags |= kFigureIdentitiesFile;
            found = Describes(text, figure) ? CopyIdentitiesRead::kRead : CopyIdentitiesRead::kMismatch;
            break;
        }
    }
    if (found == CopyIdentitiesRead::kRead && !text.counted) {
        std::size_t next = 0;
        unsigned long long records = 0;
        ForEachRecord(figure->rootSegment, &records, [&](Segment* s, unsigned long long) {
            if (IsCopyPlaceholder(s)) s->copyIdentity = text.copies[next++].identity;
        });
        return found;
    }
    // New identities, the run's for each record of this figure file: none is another copy's,
    // and an action finds each copy's keys by its place until it names the identity. The
    // previous version's numbers (1, 2, ... in every figure) are unique only within their figure
    // file: two figures would hold one, and play and save each other's keys. Each copy takes an
    // identity of its own too, and its number is kept beside it (CountedCopyIdentity), for the
    // entries of that version's actions; the figure's next save writes the new ones.
    if (found == CopyIdentitiesRead::kMismatch) AppendLog(String("Copies Given New Identities: [") + file + "]");
    std::string tree = FilePathKey(figure->path.Text());
    if (found == CopyIdentitiesRead::kRead)
        for (const Described& d : text.copies) tree += "\n#" + std::to_string(d.identity);
    std::vector<Segment*> placeholders;
    unsigned long long records = 0;
    ForEachRecord(figure->rootSegment, &records, [&](Segment* s, unsigned long long) {
        tree += "\n" + FileNameKey(FileNameOf(s->name).c_str());
        if (IsCopyPlaceholder(s)) placeholders.push_back(s);
    });
    std::vector<std::uint64_t>& given = IdentitiesOfTheRun()[tree];
    if (given.size() != placeholders.size()) {
        given.clear();
        // (Each drawn apart from those drawn before it: time in proportion to the copies.)
        std::unordered_set<std::uint64_t> drawn;
        for (std::size_t i = 0; i < placeholders.size(); ++i) {
            std::uint64_t id = NewUniqueIdentity();
            while (!drawn.insert(id).second) id = NewUniqueIdentity();
            given.push_back(id);
        }
    }
    for (std::size_t i = 0; i < placeholders.size(); ++i) placeholders[i]->copyIdentity = given[i];
    if (found == CopyIdentitiesRead::kRead)
        for (std::size_t i = 0; i < placeholders.size(); ++i) CountedOfTheRun()[given[i]] = text.copies[i].identity;
    return found;
}

std::uint64_t CountedCopyIdentity(std::uint64_t identity) {
    // (Below 2^32 an identity is a counted one itself: none is drawn there.)
    if (identity != 0 && identity <= kMostCountedIdentity) return identity;
    const auto found = CountedOfTheRun().find(identity);
    return found == CountedOfTheRun().end() ? 0 : found->second;
}

bool WritesCopyIdentities(Figure* figure) {
    if (figure->figureFlags & kFigureIdentitiesFile) return true;
    unsigned long long records = 0;
    bool placeholder = false;
    ForEachRecord(figure->rootSegment, &records,
                  [&](Segment* s, unsigned long long) { placeholder = placeholder || IsCopyPlaceholder(s); });
    return placeholder;
}

bool WriteCopyIdentities(Figure* figure) {
    if (!WritesCopyIdentities(figure)) return true;
    unsigned long long records = 0, copies = 0;
    // A placeholder that has none (a segment named for a figure file, added as a model) takes
    // its identity now, apart from every other: it is a copy once the figure is read again.
    std::unordered_set<std::uint64_t> held;
    ForEachRecord(figure->rootSegment, &records, [&](Segment* s, unsigned long long) {
        if (IsCopyPlaceholder(s) && s->copyIdentity) held.insert(s->copyIdentity);
    });
    records = 0;
    ForEachRecord(figure->rootSegment, &records, [&](Segment* s, unsigned long long) {
        if (!IsCopyPlaceholder(s)) return;
        if (!s->copyIdentity) {
            std::uint64_t id = NewUniqueIdentity();
            while (!held.insert(id).second) id = NewUniqueIdentity();
            s->copyIdentity = id;
        }
        ++copies;
    });
    BaseDirectoryScope base(figure->path.Directory());
    const String path = CopyIdentitiesFileName(figure);
    FileStampOwner document(figure);
    if (!ApproveReplacing(path) || !CreateDirectoryPath(path)) return false;
    ReplacingFile out;
    if (!out.Open(path)) return false;
    std::FILE* f = out.Stream();
    std::fprintf(f, "CIDS %d %d %d %d %d %d", kIdentitiesVersion, 0, 1, 0, 0, 0);
    WriteNewline(f);
    std::fprintf(f, "%llu %llu", records, copies);
    WriteNewline(f);
    bool sound = true;
    records = 0;
    ForEachRecord(figure->rootSegment, &records, [&](Segment* s, unsigned long long record) {
        if (!sound || !IsCopyPlaceholder(s)) return;
        // (A path no line holds has been said: the figure file itself cannot be written either.)
        String stored;
        if (!StoredPathForLine(String(s->name.c_str()), &stored) || stored.IsEmpty()) {
            sound = false;
            return;
        }
        std::fprintf(f, "%llu %s", record, IdentityText(s->copyIdentity).c_str());
        WriteNewline(f);
        std::fputs(stored.Text(), f);
        WriteNewline(f);
    });
    std::fputs("END", f);
    WriteNewline(f);
    if (!sound) out.Fail();
    if (!out.Commit()) return false;
    figure->figureFlags |= kFigureIdentitiesFile;
    return true;
}
