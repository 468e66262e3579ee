#include "skeletal/copy_keys_index.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "character/base_directory_scope.h"
#include "character/figure.h"
#include "character/figure_file.h"
#include "foundation/util/code_page.h"
#include "foundation/util/file_io.h"
#include "foundation/util/messages.h"
#include "foundation/util/reading_file.h"
#include "foundation/util/stored_path.h"
#include "model/io/import_text.h"
#include "model/segment/segment.h"
#include "resources/skeletal_ids.h"
#include "skeletal/action.h"

namespace {

constexpr const char* kIndexName = "copies.idx";
constexpr int kIndexVersion = 1;
constexpr int kNewerSoftwareMessage = 204;
// The damaged-file messages every reader of a path line gives (stored_line.h).
constexpr int kMsgDamagedFile = 13476;
constexpr int kMsgUnreadableFile = 13482;
// More entries than any figure holds copies (each is a figure file read): a count past it is
// damage, not a list to make room for.
constexpr long kMostEntries = 1000000;
// A keys file's name: a number of at most this many digits.
constexpr std::size_t kMostNameDigits = 9;

// The attached figure the holder lists for that placeholder, or null.
Figure* CopyAt(Figure* holder, const Segment* placeholder) {
    for (Figure* a = holder->firstAttached; a; a = a->nextAttached)
        if (a->rootSegment && a->rootSegment == placeholder->attachedRoot) return a;
    return nullptr;
}

// Segments and figure files are told apart by their file names, as the file system compares
// names, as an action's blocks find their segments: an action goes on finding its copies' keys
// for a figure moved, or saved elsewhere, with its files.
std::string NameKey(const std::string& path) { return FileNameKey(FileNameOf(path).c_str()); }

std::string KeyOf(const std::vector<std::string>& chain, const std::string& file) {
    std::string key;
    // No name holds a line end: "\n" parts them without ambiguity.
    for (const std::string& s : chain) key += NameKey(s) + "\n";
    return key + NameKey(file);
}

struct CopyWalk {
    std::vector<AttachedCopy>* copies;
    std::unordered_map<std::string, int> ranks;  // copies met so far of each chain and file
    std::unordered_set<const Figure*> met;        // a damaged tree never gives one copy twice
};

// The holder's segments in pre-order; at each placeholder its copy, then the copy's own tree.
// A placeholder's own children are not walked: a figure read from its file holds none.
void WalkHolder(Figure* holder, Segment* first, const Segment* parent, std::vector<std::string>* chain,
                CopyWalk* walk) {
    for (Segment* s = first; s; s = s->nextSibling) {
        if (!s->attachedRoot) {
            WalkHolder(holder, s->firstChild, s, chain, walk);
            continue;
        }
        Figure* copy = CopyAt(holder, s);
        if (!copy || !walk->met.insert(copy).second || int(chain->size()) >= kMaxAttachDepth) continue;
        chain->push_back(parent ? parent->name : std::string());
        AttachedCopy found;
        found.figure = copy;
        found.identity.chain = *chain;
        found.identity.file = s->name;
        const std::string key = KeyOf(*chain, s->name);
        found.identity.rank = ++walk->ranks[key];
        found.key = key + "\n" + std::to_string(found.identity.rank);
        walk->copies->push_back(std::move(found));
        WalkHolder(copy, copy->rootSegment, nullptr, chain, walk);
        chain->pop_back();
    }
}

bool NextLine(std::FILE* f, char* line) { return ReadLine(line, kLineSize, f) != nullptr; }

// Nothing but blanks is left of a number line: "3x" is no count, "1 2 3" no rank and depth.
bool RestBlank(const char* rest) {
    while (*rest == ' ' || *rest == '\t') ++rest;
    return *rest == '\0';
}

bool AllDigits(const std::string& name) {
    if (name.empty() || name.size() > kMostNameDigits || name[0] == '0') return false;
    for (char c : name)
        if (c < '0' || c > '9') return false;
    return true;
}

// Two paths of the index name one segment or figure file: their file names are one to the file
// system (NameKey).
bool SameStored(const std::string& a, const std::string& b) {
    if (a.empty() || b.empty()) return a.empty() && b.empty();
    return SameFileName(FileNameOf(a).c_str(), FileNameOf(b).c_str());
}

}  // namespace

std::vector<AttachedCopy> FigureCopies(Figure* figure) {
    std::vector<AttachedCopy> copies;
    if (!figure) return copies;
    CopyWalk walk{&copies, {}, {}};
    std::vector<std::string> chain;
    WalkHolder(figure, figure->rootSegment, nullptr, &chain, &walk);
    return copies;
}

bool FindCopyOf(const Figure* figure, AttachedCopy* copy) {
    if (!figure || !figure->holder) return false;
    // A holder chain deeper than any figure file nests (or a loop in a damaged one) holds no copy.
    const Figure* top = figure;
    for (int depth = 0; top->holder; ++depth) {
        if (depth > kMaxAttachDepth) return false;
        top = top->holder;
    }
    for (AttachedCopy& c : FigureCopies(const_cast<Figure*>(top)))
        if (c.figure == figure) {
            *copy = std::move(c);
            return true;
        }
    return false;
}

String KeysIndexFile(const Action* action) { return JoinPath(ActionKeysFolder(action), kIndexName); }

bool CopyAsEntry(const Action* action, const CopyIdentity& copy, KeysIndexEntry* entry) {
    BaseDirectoryScope base(ActionKeysFolder(action));
    const auto stored = [](const std::string& path, std::string* out) {
        out->clear();
        if (path.empty()) return true;
        String made;
        if (!MakeStoredPath(String(path.c_str()), &made) || made.IsEmpty()) return false;
        *out = made.Text();
        return true;
    };
    entry->rank = copy.rank;
    entry->chain.assign(copy.chain.size(), std::string());
    for (std::size_t i = 0; i < copy.chain.size(); ++i)
        if (!stored(copy.chain[i], &entry->chain[i])) return false;
    return stored(copy.file, &entry->file) && !entry->file.empty();
}

const KeysIndexEntry* FindCopyEntry(const KeysIndex& index, const KeysIndexEntry& copy) {
    for (const KeysIndexEntry& e : index.entries) {
        if (e.rank != copy.rank || e.chain.size() != copy.chain.size() || !SameStored(e.file, copy.file)) continue;
        bool same = true;
        for (std::size_t i = 0; same && i < e.chain.size(); ++i) same = SameStored(e.chain[i], copy.chain[i]);
        if (same) return &e;
    }
    return nullptr;
}

std::string FreshKeysName(const KeysIndex& index, const String& folder) {
    std::unordered_set<std::string> listed;
    for (const KeysIndexEntry& e : index.entries) listed.insert(FileNameKey(e.name.c_str()));
    for (long n = 1;; ++n) {
        const std::string name = std::to_string(n);
        if (listed.count(FileNameKey(name.c_str()))) continue;
        // A file or folder there that no entry lists (a save killed before its commit put
        // nothing there; anything else is not this index's to give) is passed by.
        // A look the system gave no answer to gives no name: what stands there is not known.
        const String stem = JoinPath(folder, String(name.c_str()));
        const FileLook file = LookAtFile(stem + ".act");
        const FileLook folderLook = file == FileLook::kNothing ? LookAtFile(stem) : file;
        if (folderLook == FileLook::kNoAnswer) return std::string();
        if (folderLook == FileLook::kThere) continue;
        return name;
    }
}

KeysIndexRead ReadKeysIndex(const String& file, KeysIndex* index) {
    index->entries.clear();
    // A look with no answer is no absent index: a save would write a fresh one over it, and
    // every copy would take a new file.
    switch (LookAtFile(file)) {
        case FileLook::kNothing: return KeysIndexRead::kAbsent;
        case FileLook::kNoAnswer: return KeysIndexRead::kUnreadable;
        case FileLook::kThere: break;
    }
    std::FILE* f = FileOpenStream(file, "rb");
    if (!f) return KeysIndexRead::kUnreadable;
    ScopedFile closer(f);
    char line[kLineSize];
    const auto ended = [&](KeysIndexRead otherwise) {
        return std::ferror(f) ? KeysIndexRead::kUnreadable : otherwise;
    };
    char magic[8] = {0};
    short version = 0, counts[5] = {0, 0, 0, 0, 0};
    if (!NextLine(f, line) || std::sscanf(line, "%4s %hd %hd %hd %hd %hd %hd", magic, &version, &counts[0],
                                          &counts[1], &counts[2], &counts[3], &counts[4]) != 7 ||
        std::strcmp(magic, "KEYX") != 0 || version < 1)
        return ended(KeysIndexRead::kDamaged);
    if (version > kIndexVersion) return KeysIndexRead::kNewer;
    long count = -1;
    int used = 0;
    if (!NextLine(f, line) || std::sscanf(line, "%ld%n", &count, &used) != 1 || !RestBlank(line + used) || count < 0 ||
        count > kMostEntries)
        return ended(KeysIndexRead::kDamaged);
    std::unordered_set<std::string> names;
    for (long i = 0; i < count; ++i) {
        KeysIndexEntry e;
        const auto pathLine = [&](std::string* out) {
            const PathLine got = ReadPathLine(f, out);
            if (got == PathLine::kTooLong) return KeysIndexRead::kTooLong;
            if (got == PathLine::kUnreadable) return KeysIndexRead::kUnreadable;
            return got == PathLine::kRead ? KeysIndexRead::kRead : KeysIndexRead::kDamaged;
        };
        if (const KeysIndexRead got = pathLine(&e.name); got != KeysIndexRead::kRead) return got;
        // Each name once: a keys file is one copy's.
        if (!AllDigits(e.name) || !names.insert(e.name).second) return KeysIndexRead::kDamaged;
        int depth = 0;
        if (!NextLine(f, line) || std::sscanf(line, "%d %d%n", &e.rank, &depth, &used) != 2 || !RestBlank(line + used) ||
            e.rank < 1 || depth < 1 || depth > kMaxAttachDepth)
            return ended(KeysIndexRead::kDamaged);
        e.chain.resize(static_cast<std::size_t>(depth));
        for (std::string& s : e.chain)
            if (const KeysIndexRead got = pathLine(&s); got != KeysIndexRead::kRead) return got;
        if (const KeysIndexRead got = pathLine(&e.file); got != KeysIndexRead::kRead) return got;
        if (e.file.empty()) return KeysIndexRead::kDamaged;
        index->entries.push_back(std::move(e));
    }
    // Nothing follows the entries it counts: more would be entries it does not list.
    std::string rest;
    const PathLine after = ReadPathLine(f, &rest);
    if (after == PathLine::kUnreadable || std::ferror(f)) return KeysIndexRead::kUnreadable;
    if (after != PathLine::kEnd) return KeysIndexRead::kDamaged;
    return KeysIndexRead::kRead;
}

String KeysIndexRefusal(const String& file, KeysIndexRead why) {
    switch (why) {
        case KeysIndexRead::kTooLong:
            return ResStringFormat(kMsgDamagedFile, file.Text(), static_cast<int>(kPathLineBytes));
        case KeysIndexRead::kUnreadable: return ResStringFormat(kMsgUnreadableFile, file.Text());
        case KeysIndexRead::kNewer: return ResString(kNewerSoftwareMessage);
        default: return ResStringFormat(IDS_ACTION_KEYS_INDEX_DAMAGED, file.Text());
    }
}

bool WriteKeysIndex(const String& file, const KeysIndex& index) {
    if (!CreateDirectoryPath(file)) return false;
    ReplacingFile out;
    if (!out.Open(file)) return false;
    std::FILE* f = out.Stream();
    std::fprintf(f, "KEYX %d %d %d %d %d %d", kIndexVersion, 0, 1, 0, 0, 0);
    WriteNewline(f);
    std::fprintf(f, "%ld", static_cast<long>(index.entries.size()));
    WriteNewline(f);
    for (const KeysIndexEntry& e : index.entries) {
        std::fputs(e.name.c_str(), f);
        WriteNewline(f);
        std::fprintf(f, "%d %d", e.rank, static_cast<int>(e.chain.size()));
        WriteNewline(f);
        for (const std::string& s : e.chain) {
            std::fputs(s.c_str(), f);
            WriteNewline(f);
        }
        std::fputs(e.file.c_str(), f);
        WriteNewline(f);
    }
    return out.Commit();
}
