#include "model/io/skin_file.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "foundation/util/code_page.h"
#include "foundation/util/error_log.h"
#include "foundation/util/file_io.h"
#include "foundation/util/file_stamps.h"
#include "foundation/util/load_scope.h"
#include "foundation/util/reading_file.h"
#include "foundation/util/messages.h"
#include "foundation/util/stored_line.h"
#include "foundation/util/stored_path.h"
#include "model/io/import_text.h"

namespace {

constexpr int kSkinVersion = 2;

// Calls fn(segment) for the tree in file order: a segment, its children, then its siblings.
template <typename Fn>
bool ForEachSegment(SkinSegment* first, Fn& fn) {
    for (SkinSegment* s = first; s; s = s->nextSibling) {
        if (!fn(s) || !ForEachSegment(s->firstChild, fn)) return false;
    }
    return true;
}

int CountWrittenRecords(const SkinRecord* r) {
    int n = 0;
    for (; r; r = r->next) n += r->first != 0 && r->second != 0;
    return n;
}

// Reads a count line and that many "%ld %ld" records into *list (appended), or skips
// them when list is null. False on a missing or malformed line or no memory.
bool ReadSkinBlock(std::FILE* file, SkinRecord** list) {
    char line[kLineSize];
    long count;
    if (!ReadLine(line, sizeof line, file) || !ScanInts(line, &count, 1) || count < 0 || count > 32767)
        return false;
    SkinRecord** tail = list;
    while (tail && *tail) tail = &(*tail)->next;
    for (long i = 0; i < count; ++i) {
        if (!ReadLine(line, sizeof line, file)) return false;
        if (!tail) continue;
        long pair[2];
        if (!ScanInts(line, pair, 2)) return false;
        // (Refused, the read fails as memory running out.)
        auto* record =
            NewReadRecord<SkinRecord>(nullptr, std::int32_t(pair[0]), std::int32_t(pair[1]), nullptr);
        if (!record) return false;
        *tail = record;
        tail = &record->next;
    }
    return true;
}

}  // namespace

bool SamePath(const char* a, const char* b) {
    return SameFilePath(a, b);
}

String SkinFileName(const SkinFigure& figure) { return figure.name.WithoutExtension() + ".ski"; }

bool TreeHasSkinList(const SkinSegment* first) {
    for (const SkinSegment* s = first; s; s = s->nextSibling)
        if (s->skins || TreeHasSkinList(s->firstChild)) return true;
    return false;
}

SkinSegment* FindSegmentByName(SkinSegment* first, const String& name) {
    SkinSegment* found = nullptr;
    auto match = [&](SkinSegment* s) {
        if (SamePath(s->name.c_str(), name.Text())) found = s;
        return found == nullptr;
    };
    ForEachSegment(first, match);
    return found;
}

void FreeSkinList(SkinRecord** slot) {
    SkinRecord* r = *slot;
    *slot = nullptr;
    while (r) {
        SkinRecord* following = r->next;
        for (SkinItem* item = r->items; item;) {
            SkinItem* nextItem = item->next;
            FreeControlPoint(item->point);
            delete item;
            item = nextItem;
        }
        delete r;
        r = following;
    }
}

int WriteSkinFile(SkinFigure* figure) {
    if (!(figure->flags & kFigureSkinChanged)) return 1;
    BaseDirectoryScope base(figure->name.Directory());
    String path = SkinFileName(*figure);
    // Removed or replaced, a file another program wrote since is the user's to give up.
    if (!ApproveReplacing(path)) return 0;
    if (!TreeHasSkinList(figure->firstSegment)) {
        // Nothing to keep: a stale file would bring removed skins back on the next read, so
        // one that stays (the user would not have it removed) leaves the skins to save.
        // Within a save of several files it goes with them or stays with them.
        // (Only a file goes: a folder at the name is no skin file.)
        if (FileExists(path) && !DirectoryExists(path) && !FileDeleteWithSave(path)) return 0;
        figure->flags &= ~kFigureSkinChanged;
        return 1;
    }
    if (!CreateDirectoryPath(path)) return 0;
    ReplacingFile output;
    if (!output.Open(path)) return 0;
    std::FILE* file = output.Stream();
    std::fprintf(file, "SKIN %d %hd %hd %hd %hd %hd\n", kSkinVersion, short(0), short(1), short(0), short(0),
                 short(0));
    std::fprintf(file, "%ld\n", 0L);
    auto write = [file](SkinSegment* s) {
        if (!s->skins) return true;
        String stored;
        // A path its line cannot hold (said already) leaves the older file as it was.
        if (!StoredPathForLine(String(s->name.c_str()), &stored)) return false;
        std::fprintf(file, "%s\n", stored.Text());
        std::fprintf(file, "%hd\n", short(CountWrittenRecords(s->skins)));
        for (SkinRecord* r = s->skins; r; r = r->next)
            if (r->first != 0 && r->second != 0) std::fprintf(file, "%ld %ld\n", long(r->first), long(r->second));
        return true;
    };
    if (!ForEachSegment(figure->firstSegment, write)) output.Fail();
    if (!output.Commit()) return 0;
    figure->flags &= ~kFigureSkinChanged;
    return 1;
}

int ReadSkinFile(SkinFigure* figure) {
    if (TreeHasSkinList(figure->firstSegment)) return kSkinRead;
    BaseDirectoryScope base(figure->name.Directory());
    String path = SkinFileName(*figure);
    KeepFileStamp(path);
    // An open or a read the system failed, at any line, the first and a version-1 block's
    // included, refuses the file, saying so (ReadingFile): never a figure without skins, nor
    // one with the skins read before the failure.
    ReadingFile file(path);
    if (!file.get()) return file.Refused() ? kSkinDamaged : kSkinMissing;
    // A file that stands at the name is the figure's skin file: one that is not (its first
    // line another kind's), a newer version's, or one cut short is refused, saying so (no skin
    // of it is kept), never taken for a figure without skins that a save would write over.
    auto refuse = [&](int status, FileFault fault) {
        if (file.Refused()) return int(kSkinDamaged);  // a read the system failed said so
        if (!InFailedLoad()) RefuseFile(path, fault);  // memory that ran out is the read's to say
        return status;
    };

    char line[kLineSize];
    char magic[16];
    short version, reserved, style, h4, h5, h6;
    long number;
    if (!ReadLine(line, sizeof line, file.get()) ||
        std::sscanf(line, "%15s %hd %hd %hd %hd %hd %hd", magic, &version, &reserved, &style, &h4, &h5,
                    &h6) != 7 ||
        std::strncmp(magic, "SKIN", 4) != 0)
        return refuse(kSkinDamaged, FileFault::kOtherKind);
    if (version > kSkinVersion) return refuse(kSkinNewer, FileFault::kNewer);
    if (!ReadLine(line, sizeof line, file.get()) || !ScanInts(line, &number, 1))
        return refuse(kSkinBadRecord, FileFault::kCutShort);

    // A file refused part way gives the figure none of its skins: the tree had none before.
    auto dropRead = [](SkinSegment* s) {
        FreeSkinList(&s->skins);
        return true;
    };
    int status = kSkinRead;
    // The format has no end mark: the blocks end where the file does, or where an editor's
    // end begins (blank lines, blanks, a Ctrl-Z); its last line, a number, cut there is
    // refused.
    RecordsEnd end = RecordsEnd::kEnd;
    if (version < 2) {
        // Version 1 names no segments: one block for every segment, in tree order.
        auto read = [&](SkinSegment* s) { return ReadSkinBlock(file.get(), &s->skins); };
        if (!ForEachSegment(figure->firstSegment, read)) status = kSkinBadRecord;
        if (file.Refused()) {
            ForEachSegment(figure->firstSegment, dropRead);
            return kSkinDamaged;
        }
        end = EndOfRecords(file.get(), LastLine::kCouldBeCut);
        // (Blocks past the figure's segments are those of segments it no longer has.)
        if (end == RecordsEnd::kMore) end = RecordsEnd::kEnd;
        figure->flags |= kFigureSkinChanged;  // the next save writes version 2
    } else {
        // Each block begins with its segment's path, read whole. A line too long for any path
        // refuses the whole file.
        std::string named;
        PathLine got = PathLine::kRead;
        while ((end = EndOfRecords(file.get(), LastLine::kCouldBeCut)) == RecordsEnd::kMore) {
            if ((got = ReadPathLine(file.get(), &named)) != PathLine::kRead) break;
            String name(named.c_str());
            ResolveStoredPath(style, &name);
            SkinSegment* segment = FindSegmentByName(figure->firstSegment, name);
            if (!ReadSkinBlock(file.get(), segment ? &segment->skins : nullptr)) {
                status = kSkinBadRecord;
                break;
            }
        }
        got = EndOfReading(file.get(), got);
        if (RefusesFile(got) || file.Refused()) {
            if (RefusesFile(got)) RefuseDamagedFile(path, got);
            ForEachSegment(figure->firstSegment, dropRead);
            return kSkinDamaged;
        }
    }
    if (status == kSkinRead && end != RecordsEnd::kEnd) status = kSkinBadRecord;
    if (file.Refused()) {
        ForEachSegment(figure->firstSegment, dropRead);
        return kSkinDamaged;
    }
    if (status == kSkinBadRecord) {
        AppendLog(String("Can't Read Skin File: [") + path + "]");
        ForEachSegment(figure->firstSegment, dropRead);
        return refuse(kSkinBadRecord, FileFault::kCutShort);
    }
    return status;
}
