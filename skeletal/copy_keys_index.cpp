#include "skeletal/copy_keys_index.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "character/base_directory_scope.h"
#include "character/copy_identities.h"
#include "character/figure.h"
#include "character/figure_file.h"
#include "foundation/util/code_page.h"
#include "foundation/util/file_io.h"
#include "foundation/util/messages.h"
#include "foundation/util/reading_file.h"
#include "foundation/util/stored_path.h"
#include "foundation/util/text_form.h"
#include "foundation/util/unique_identity.h"
#include "model/io/import_text.h"
#include "model/segment/segment.h"
#include "resources/skeletal_ids.h"
#include "skeletal/action.h"

namespace {

constexpr const char* kIndexName = "copies.idx";
// Version 1 named each copy by its place alone; version 2 by its identity too (counted, in
// decimal), and ends in END; version 3 writes identities drawn at random, in hexadecimal.
constexpr int kIndexVersion = 3;
constexpr int kNewerSoftwareMessage = 204;
// The damaged-file messages every reader of a path line gives (stored_line.h).
constexpr int kMsgDamagedFile = 13476;
constexpr int kMsgUnreadableFile = 13482;
// More entries than any figure holds copies (each is a figure file read): a count past it is
// damage, not a list to make room for.
constexpr long kMostEntries = 1000000;
// A keys file's name: a number of at most this many digits.
constexpr std::size_t kMostNameDigits = 9;
// The previous version's identities were counted out, 32-bit numbers; none drawn since is one.
constexpr std::uint64_t kMostCountedNumber = 0xFFFFFFFFull;
// Holders whose counted numbers are tried in every mix with their identities.
constexpr std::size_t kMostCountedMixes = 6;

// The attached figure the holder lists for that placeholder, or null.
Figure* CopyAt(Figure* holder, const Segment* placeholder) {
    for (Figure* a = holder->firstAttached; a; a = a->nextAttached)
        if (a->rootSegment && a->rootSegment == placeholder->attachedRoot) return a;
    return nullptr;
}

// Segments and figure files are told apart by their file names, as the file system compares
// names, as an action's blocks find their segments.
std::string NameKey(const std::string& path) { return FileNameKey(FileNameOf(path).c_str()); }

std::string PlaceKey(const std::vector<std::string>& chain, const std::string& file) {
    std::string key;
    // No name holds a line end: "\n" parts them without ambiguity.
    for (const std::string& s : chain) key += NameKey(s) + "\n";
    return key + NameKey(file);
}

std::string RankedPlaceKey(const std::vector<std::string>& chain, const std::string& file, int rank) {
    return PlaceKey(chain, file) + "\n" + std::to_string(rank);
}

// "#<hex>.<hex>": the same for two copies exactly when they are one copy. Empty for no identity.
std::string IdentityKey(const std::vector<std::uint64_t>& identity) {
    if (identity.empty()) return std::string();
    std::string key = "#";
    for (std::size_t i = 0; i < identity.size(); ++i) key += (i ? "." : "") + IdentityText(identity[i]);
    return key;
}

struct CopyWalk {
    std::vector<AttachedCopy>* copies;
    std::unordered_map<std::string, int> ranks;  // copies met so far of each place
    std::unordered_set<const Figure*> met;        // a damaged tree never gives one copy twice
};

// The holder's segments in pre-order; at each placeholder its copy, then the copy's own tree.
// A placeholder's own children are not walked: a figure read from its file holds none.
void WalkHolder(Figure* holder, Segment* first, const Segment* parent, AttachedCopy* path, CopyWalk* walk) {
    for (Segment* s = first; s; s = s->nextSibling) {
        if (!s->attachedRoot) {
            WalkHolder(holder, s->firstChild, s, path, walk);
            continue;
        }
        Figure* copy = CopyAt(holder, s);
        if (!copy || !walk->met.insert(copy).second || int(path->place.chain.size()) >= kMaxAttachDepth) continue;
        path->place.chain.push_back(parent ? parent->name : std::string());
        path->identity.push_back(s->copyIdentity);
        AttachedCopy found;
        found.figure = copy;
        found.identity = path->identity;
        found.place.chain = path->place.chain;
        found.place.file = s->name;
        found.place.rank = ++walk->ranks[PlaceKey(path->place.chain, s->name)];
        // (A placeholder without an identity, which no holder leaves, is known by its place.)
        const bool identified =
            std::find(found.identity.begin(), found.identity.end(), 0u) == found.identity.end();
        found.key = identified ? IdentityKey(found.identity)
                               : RankedPlaceKey(found.place.chain, found.place.file, found.place.rank);
        walk->copies->push_back(std::move(found));
        WalkHolder(copy, copy->rootSegment, nullptr, path, walk);
        path->identity.pop_back();
        path->place.chain.pop_back();
    }
}

bool NextLine(std::FILE* f, char* line) { return ReadLine(line, kLineSize, f) != nullptr; }

bool AllDigits(const std::string& name) {
    if (name.empty() || name.size() > kMostNameDigits || name[0] == '0') return false;
    for (char c : name)
        if (c < '0' || c > '9') return false;
    return true;
}

// The whole numbers of a line, each of decimal digits alone, from the `hexFrom`-th on (counted
// from 0) of hexadecimal digits alone (identities, at most 16 digits); false for anything else
// on it (a line of "3x" is no count, and a rank line holds no more numbers than it says).
bool LineNumbers(const char* line, std::vector<unsigned long long>* numbers, std::size_t hexFrom = SIZE_MAX) {
    numbers->clear();
    for (const char* p = SkipBlanks(line); *p; p = SkipBlanks(p)) {
        const char* end = p;
        while (*end && SkipBlanks(end) == end) ++end;
        if (numbers->size() >= hexFrom) {
            std::uint64_t value = 0;
            if (!ReadIdentityText(p, std::size_t(end - p), &value)) return false;
            numbers->push_back(value);
            p = end;
            continue;
        }
        if (*p < '0' || *p > '9') return false;
        char* stop = nullptr;
        errno = 0;
        const unsigned long long value = std::strtoull(p, &stop, 10);
        if (stop != end || errno == ERANGE) return false;
        numbers->push_back(value);
        p = end;
    }
    return true;
}

}  // namespace

std::vector<AttachedCopy> FigureCopies(Figure* figure) {
    std::vector<AttachedCopy> copies;
    if (!figure) return copies;
    CopyWalk walk{&copies, {}, {}};
    AttachedCopy path;
    WalkHolder(figure, figure->rootSegment, nullptr, &path, &walk);
    return copies;
}

Figure* OutermostHolder(Figure* figure) {
    Figure* top = figure;
    // A holder chain deeper than any figure file nests (or a loop in a damaged one) holds no copy.
    for (int depth = 0; top && top->holder; ++depth) {
        if (depth > kMaxAttachDepth) return nullptr;
        top = top->holder;
    }
    return top;
}

bool FindCopyOf(const Figure* figure, AttachedCopy* copy) {
    if (!figure || !figure->holder) return false;
    Figure* top = OutermostHolder(const_cast<Figure*>(figure));
    if (!top) return false;
    for (AttachedCopy& c : FigureCopies(top))
        if (c.figure == figure) {
            *copy = std::move(c);
            return true;
        }
    return false;
}

String KeysIndexFile(const Action* action) { return JoinPath(ActionKeysFolder(action), kIndexName); }

bool CopyAsEntry(const Action* action, const AttachedCopy& copy, KeysIndexEntry* entry) {
    BaseDirectoryScope base(ActionKeysFolder(action));
    const auto stored = [](const std::string& path, std::string* out) {
        out->clear();
        if (path.empty()) return true;
        String made;
        if (!MakeStoredPath(String(path.c_str()), &made) || made.IsEmpty()) return false;
        *out = made.Text();
        return true;
    };
    entry->identity = copy.identity;
    entry->counted.clear();
    for (const std::uint64_t id : copy.identity) entry->counted.push_back(CountedCopyIdentity(id));
    entry->rank = copy.place.rank;
    entry->chain.assign(copy.place.chain.size(), std::string());
    for (std::size_t i = 0; i < copy.place.chain.size(); ++i)
        if (!stored(copy.place.chain[i], &entry->chain[i])) return false;
    return stored(copy.place.file, &entry->file) && !entry->file.empty();
}

std::vector<CopyEntryMatch> MatchCopyEntries(const KeysIndex& index, const std::vector<KeysIndexEntry>& copies,
                                             const std::vector<std::uint64_t>& aside, const std::vector<bool>& others) {
    std::vector<CopyEntryMatch> matched(copies.size());
    std::vector<bool> taken(index.entries.size(), false);
    // Another figure's entry is found by its identity alone, drawn for one copy.
    const auto ours = [&](std::size_t e) { return e >= others.size() || !others[e]; };
    // The entries by identity, and by place (in their order: the first free one is taken).
    std::unordered_map<std::string, std::size_t> byIdentity;
    std::unordered_map<std::string, std::vector<std::size_t>> atPlace;
    for (std::size_t e = 0; e < index.entries.size(); ++e) {
        const KeysIndexEntry& entry = index.entries[e];
        if (!entry.identity.empty()) byIdentity.emplace(IdentityKey(entry.identity), e);
        atPlace[RankedPlaceKey(entry.chain, entry.file, entry.rank)].push_back(e);
    }
    // Each copy takes the entry of its identity, or of the numbers the previous version counted
    // out for it in its holders (each in place of its identity there, or not).
    for (std::size_t c = 0; c < copies.size(); ++c) {
        const KeysIndexEntry& copy = copies[c];
        if (copy.identity.empty()) continue;
        std::vector<std::size_t> counted;
        for (std::size_t k = 0; k < copy.identity.size() && k < copy.counted.size(); ++k)
            if (copy.counted[k] != 0 && copy.counted[k] != copy.identity[k]) counted.push_back(k);
        const auto take = [&](const std::vector<std::uint64_t>& identity, bool counting) {
            const auto found = byIdentity.find(IdentityKey(identity));
            if (found == byIdentity.end() || taken[found->second] || (counting && !ours(found->second))) return false;
            matched[c].entry = int(found->second);
            taken[found->second] = true;
            return true;
        };
        // (No figure nests copies deep enough for many holders counting: past a few, all of them.)
        const std::size_t mixes = counted.size() > kMostCountedMixes ? 2 : std::size_t(1) << counted.size();
        bool found = take(copy.identity, copy.identity[0] <= kMostCountedNumber);
        for (std::size_t mix = 1; !found && mix < mixes; ++mix) {
            std::vector<std::uint64_t> tried = copy.identity;
            for (std::size_t i = 0; i < counted.size(); ++i)
                if (mixes == 2 || ((mix >> i) & 1)) tried[counted[i]] = copy.counted[counted[i]];
            found = take(tried, true);
        }
    }
    // An entry of a copy set aside (cut, to be pasted back) waits for it.
    if (!aside.empty()) {
        const std::unordered_set<std::uint64_t> held(aside.begin(), aside.end());
        for (std::size_t e = 0; e < index.entries.size(); ++e)
            for (const std::uint64_t id : index.entries[e].identity)
                if (held.count(id)) taken[e] = true;
    }
    // How many copies, and how many entries left, hang at each place (segments and figure file).
    std::unordered_map<std::string, int> copiesAt, entriesLeftAt;
    for (const KeysIndexEntry& c : copies) ++copiesAt[PlaceKey(c.chain, c.file)];
    for (std::size_t e = 0; e < index.entries.size(); ++e)
        if (!taken[e] && ours(e)) ++entriesLeftAt[PlaceKey(index.entries[e].chain, index.entries[e].file)];
    // The rest by their places, in the order of the trees (as version 1 found every copy).
    for (std::size_t c = 0; c < copies.size(); ++c) {
        if (matched[c].entry >= 0) continue;
        const auto at = atPlace.find(RankedPlaceKey(copies[c].chain, copies[c].file, copies[c].rank));
        if (at == atPlace.end()) continue;
        for (const std::size_t e : at->second) {
            if (taken[e] || !ours(e)) continue;
            const KeysIndexEntry& entry = index.entries[e];
            const std::string place = PlaceKey(entry.chain, entry.file);
            matched[c].entry = int(e);
            matched[c].byPlace = true;
            // A place where more copies or entries hang is told apart by ranks, which a cut or
            // a paste there changes: the entry keeps naming the copy it names, for the figure
            // that holds that copy.
            matched[c].rewrite = entry.identity.empty() || (copiesAt[place] == 1 && entriesLeftAt[place] == 1);
            taken[e] = true;
            break;
        }
    }
    return matched;
}

std::vector<bool> OtherFiguresEntries(const Action* action, const KeysIndex& index, Figure* top) {
    std::vector<bool> others(index.entries.size(), false);
    if (index.entries.empty() || !top) return others;
    // The folders of the figure's own segments, stored as the index stores its paths.
    BaseDirectoryScope base(ActionKeysFolder(action));
    std::unordered_set<std::string> folders;
    const auto folderKey = [](const std::string& stored) {
        return FilePathKey(String(stored.c_str()).Directory().Text());
    };
    const auto collect = [&](const Segment* first, const auto& self) -> void {
        for (const Segment* s = first; s; s = s->nextSibling) {
            String stored;
            if (!s->attachedRoot && !s->name.empty() && MakeStoredPath(String(s->name.c_str()), &stored) &&
                !stored.IsEmpty())
                folders.insert(folderKey(stored.Text()));
            self(s->firstChild, self);
        }
    };
    collect(top->rootSegment, collect);
    // (An entry at a holder's root names no segment to tell it by.)
    for (std::size_t e = 0; e < index.entries.size(); ++e) {
        const KeysIndexEntry& entry = index.entries[e];
        if (!entry.chain.empty() && !entry.chain[0].empty()) others[e] = !folders.count(folderKey(entry.chain[0]));
    }
    return others;
}

const KeysIndexEntry* FindCopyEntry(const KeysIndex& index, const KeysIndexEntry& copy) {
    const int found = MatchCopyEntries(index, {copy})[0].entry;
    return found < 0 ? nullptr : &index.entries[std::size_t(found)];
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
    // every copy would take a new file. A folder at its name is no index.
    switch (LookAtFileToRead(file)) {
        case FileLook::kNothing: return KeysIndexRead::kAbsent;
        case FileLook::kNoAnswer: return KeysIndexRead::kUnreadable;
        case FileLook::kThere: break;
    }
    std::FILE* f = FileOpenStream(file, "rb");
    if (!f) return KeysIndexRead::kUnreadable;
    // Its text as an editor saved it, as for every reader (TextToRead): past a byte-order mark,
    // converted from Unicode text, or refused.
    TextForm form;
    f = TextToRead(f, file, &form);
    if (!f) return RefusesText(form) ? KeysIndexRead::kDamaged : KeysIndexRead::kUnreadable;
    ScopedFile closer(f);
    if (form == TextForm::kUnreadable) return KeysIndexRead::kUnreadable;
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
    const bool identities = version >= 2;
    // Version 2 counted identities out in decimal (32 bits); version 3 draws them, in hex.
    const bool hex = version >= 3;
    std::vector<unsigned long long> numbers;
    if (!NextLine(f, line) || !LineNumbers(line, &numbers) || numbers.size() != 1 ||
        numbers[0] > static_cast<unsigned long long>(kMostEntries))
        return ended(KeysIndexRead::kDamaged);
    const long count = static_cast<long>(numbers[0]);
    std::unordered_set<std::string> names, identified;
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
        // The rank, the depth, and (version 2) an identity for each holder: all of them, or 0s.
        if (!NextLine(f, line) || !LineNumbers(line, &numbers, hex ? 2 : SIZE_MAX) || numbers.size() < 2)
            return ended(KeysIndexRead::kDamaged);
        const unsigned long long rank = numbers[0], depth = numbers[1];
        if (rank < 1 || rank > 1000000000ull || depth < 1 || depth > static_cast<unsigned long long>(kMaxAttachDepth) ||
            numbers.size() != (identities ? 2 + depth : 2))
            return KeysIndexRead::kDamaged;
        e.rank = static_cast<int>(rank);
        std::size_t zeros = 0;
        for (std::size_t k = 2; k < numbers.size(); ++k) {
            if (!hex && numbers[k] > 0xFFFFFFFFull) return KeysIndexRead::kDamaged;
            if (numbers[k] == 0) ++zeros;
            e.identity.push_back(static_cast<std::uint64_t>(numbers[k]));
        }
        if (zeros == e.identity.size()) {
            e.identity.clear();
        } else if (zeros != 0 || !identified.insert(IdentityKey(e.identity)).second) {
            // Half an identity, or one named twice, is no copy's.
            return KeysIndexRead::kDamaged;
        }
        e.chain.resize(static_cast<std::size_t>(depth));
        for (std::string& s : e.chain)
            if (const KeysIndexRead got = pathLine(&s); got != KeysIndexRead::kRead) return got;
        if (const KeysIndexRead got = pathLine(&e.file); got != KeysIndexRead::kRead) return got;
        if (e.file.empty()) return KeysIndexRead::kDamaged;
        index->entries.push_back(std::move(e));
    }
    // Version 2 says it is whole with its last line; version 1 ends with its last entry. Either
    // way a last line that lost its line end was cut, and nothing but blank lines (or an
    // editor's Ctrl-Z) may follow: more would be entries it does not count.
    if (identities && (!NextLine(f, line) || std::strcmp(line, "END") != 0)) return ended(KeysIndexRead::kDamaged);
    switch (AfterClosingLine(f, identities ? LastLine::kClosing : LastLine::kCouldBeCut)) {
        case PathLine::kEnd: return KeysIndexRead::kRead;
        case PathLine::kUnreadable: return KeysIndexRead::kUnreadable;
        default: return KeysIndexRead::kDamaged;
    }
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
        // An entry that names no identity (version 1 wrote it, and no copy has taken it since).
        for (std::size_t k = 0; k < e.chain.size(); ++k)
            std::fprintf(f, " %s", IdentityText(k < e.identity.size() ? e.identity[k] : 0).c_str());
        WriteNewline(f);
        for (const std::string& s : e.chain) {
            std::fputs(s.c_str(), f);
            WriteNewline(f);
        }
        std::fputs(e.file.c_str(), f);
        WriteNewline(f);
    }
    std::fputs("END", f);
    WriteNewline(f);
    return out.Commit();
}
