#include "model/segment/group_file.h"

#include <cstdio>
#include <cstring>

#include "foundation/util/code_page.h"
#include "foundation/util/file_io.h"
#include "foundation/util/file_name_checks.h"
#include "foundation/util/file_stamps.h"
#include "foundation/util/load_scope.h"
#include "foundation/util/reading_file.h"
#include "foundation/util/stored_line.h"
#include "model/segment/text_lines.h"

std::string GroupFileName(const std::string& segmentName) {
    std::size_t sep = LastSeparatorIndex(segmentName, true);
    std::size_t dot = segmentName.find_last_of('.');
    std::string stem = (dot != std::string::npos && (sep == std::string::npos || dot > sep))
                           ? segmentName.substr(0, dot)
                           : segmentName;
    return stem + ".grp";
}

bool NamesSegmentFile(const std::string& segmentName, const std::string& companion) {
    // Both as every open makes them ("part.grp." is the file "part.grp" on Windows).
    const String model = NormalPath(segmentName.c_str()), other = NormalPath(companion.c_str());
    return SameFilePath(model.Length() ? model.Text() : segmentName.c_str(),
                        other.Length() ? other.Text() : companion.c_str());
}

int WriteGroupFile(Segment* segment) {
    FileStampOwner document(segment);
    // The groups of a segment file named "part.grp" would replace (or remove) the model.
    if (NamesSegmentFile(segment->name, GroupFileName(segment->name))) return 0;
    if (!segment->groups) {
        // The last group was removed: a group file left behind would bring it back.
        const String name(GroupFileName(segment->name).c_str());
        // Only a file goes: a directory at the name is not ours, and leaves no group behind.
        // Within a save of several files (a Save As) it goes with them or stays with them.
        if (FileExists(name) && !DirectoryExists(name) && (!ApproveReplacing(name) || !FileDeleteWithSave(name)))
            return 0;
        // Saved: nothing is left that would bring a group back, so the segment is unchanged.
        segment->flags &= ~SEG_GROUPS_CHANGED;
        return 1;
    }
    const String name(GroupFileName(segment->name).c_str());
    if (!ApproveReplacing(name) || !CreateDirectoryPath(name)) return 0;
    ReplacingFile file;
    if (!file.Open(name)) return 0;
    if (!WriteGroupText(file.Stream(), segment->groups)) file.Fail();
    const bool ok = file.Commit();
    if (ok) segment->flags &= ~SEG_GROUPS_CHANGED;
    return ok ? 1 : 0;
}

bool WriteGroupText(std::FILE* f, const GroupRecord* groups) {
    int count = 0;
    for (const GroupRecord* g = groups; g; g = g->next) ++count;
    bool ok = WriteLine(f, "GROU 1 %hd %hd %hd %hd %hd", 0, 1, 0, 0, 0) && WriteLine(f, "0") &&
              WriteLine(f, "%d", count);
    for (const GroupRecord* g = groups; ok && g; g = g->next) {
        ok = WriteLine(f, "%f %f %f", g->value[0], g->value[1], g->value[2]) && WriteLine(f, "%s", g->name.c_str()) &&
             WriteLine(f, "%d", static_cast<int>(g->members.size()));
        for (std::size_t i = 0; ok && i < g->members.size(); ++i)
            ok = WriteLine(f, "%ld", static_cast<long>(g->members[i]));
    }
    return ok;
}

int ReadGroupFile(const std::string& name, GroupRecord** list) {
    KeepFileStamp(String(name.c_str()));
    // A failed open or read refuses the file, saying so (ReadingFile), and the load it is
    // part of fails: never groups cut short that a save would write over it.
    const String named(name.c_str());
    ReadingFile file(std::fopen(name.c_str(), "rb"), named);
    std::FILE* f = file.get();
    if (!f) return 0;
    TextLines lines(f);
    std::string line;
    GroupRecord* read = nullptr;
    GroupRecord** tail = &read;
    bool ok = false;
    // Why a file that stands there does not read as a group file.
    FileFault fault = FileFault::kCutShort;
    do {
        char magic[16];
        short v[6];
        if (!lines.Next(&line) ||
            std::sscanf(line.c_str(), "%15s %hd %hd %hd %hd %hd %hd", magic, &v[0], &v[1], &v[2], &v[3],
                        &v[4], &v[5]) != 7 ||
            std::strcmp(magic, "GROU") != 0) {
            fault = FileFault::kOtherKind;
            break;
        }
        long reserved, count;
        if (!lines.Next(&line) || std::sscanf(line.c_str(), "%ld", &reserved) != 1) break;
        if (!lines.Next(&line) || std::sscanf(line.c_str(), "%ld", &count) != 1) break;
        bool groupsOk = true;
        for (long i = 0; groupsOk && i < count; ++i) {
            auto* g = new GroupRecord;
            *tail = g;
            tail = &g->next;
            long members;
            groupsOk = lines.Next(&line) &&
                       std::sscanf(line.c_str(), "%f %f %f", &g->value[0], &g->value[1], &g->value[2]) == 3 &&
                       lines.Next(&g->name) && lines.Next(&line) && std::sscanf(line.c_str(), "%ld", &members) == 1 &&
                       members >= 0 && members <= 0x7FFFFFFF;
            for (long k = 0; groupsOk && k < members; ++k) {
                long number;
                groupsOk = lines.Next(&line) && std::sscanf(line.c_str(), "%ld", &number) == 1 && number >= 0;
                if (groupsOk) g->members.push_back(static_cast<std::uint32_t>(number));
            }
        }
        // After the groups it counts, its last line, a number, without its line end was cut
        // there (a member's number cut short reads as another number): EndOfCountedRecords.
        ok = groupsOk && EndOfCountedRecords(f, LastLine::kCouldBeCut) == RecordsEnd::kEnd;
    } while (false);
    if (file.Refused()) ok = false;
    // A group file that stands there and does not read is told, naming it, and marked unread:
    // its groups are never dropped in silence for a save to write the file without them.
    else if (!ok && !InFailedLoad())
        RefuseFile(named, fault);
    file.Close();
    if (!ok) {
        FreeGroupList(&read);
        return 0;
    }
    FreeGroupList(list);
    *list = read;
    return 1;
}
