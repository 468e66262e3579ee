#include "foundation/util/write_approval.h"

#include <string>
#include <vector>

#include "foundation/util/code_page.h"
#include "foundation/util/error_log.h"
#include "foundation/util/file_name_checks.h"
#include "foundation/util/logical_drives.h"
#include "foundation/util/messages.h"
#include "foundation/util/save_scope.h"
#include "foundation/util/stored_path.h"

namespace {

constexpr int kMsgWriteHere = 13342;        // "Write into this folder?\n\n["
constexpr int kMsgOutsideDocument = 13343;  // "]\n\nIt lies outside the folder of ..."
constexpr int kMsgWriteOnNetwork = 13344;   // "Write into this folder on the network?\n\n["
constexpr int kMsgRemoveHere = 13350;       // "Remove this file?\n\n["
constexpr int kMsgRemoveOnNetwork = 13351;  // "Remove this file on the network?\n\n["
constexpr int kMsgUnrecognizedProject = 30;
constexpr int kYesNoBox = 3;

// The open save: its trees, and the folders the user agreed to or declined. Kept in
// std::string, so no answer is lost to a full memory pool, and as they were resolved: the
// names are taken as the file system takes them when they are compared (once: Windows
// drops a trailing dot of a folder's name each time a path is made full).
struct OpenScope {
    int depth = 0;
    std::vector<std::string> trees;
    std::vector<std::string> agreed;
    std::vector<std::string> declined;
};

OpenScope& Scope() {
    static OpenScope* scope = new OpenScope;
    return *scope;
}

std::string Resolved(const String& path) {
    String resolved;
    ResolveFilePath(path, &resolved);
    return resolved.Text();
}

// A root is never a save's tree: that would be the whole disk or share.
void AddTree(std::vector<std::string>* trees, const String& folder) {
    if (folder.IsEmpty() || folder.Length() == 0) return;
    const std::string tree = Resolved(folder);
    if (!IsRootFolder(tree.c_str())) trees->push_back(tree);
}

bool InAny(const std::vector<std::string>& trees, const std::string& path) {
    for (const std::string& tree : trees)
        if (IsInFolderTree(path.c_str(), tree.c_str())) return true;
    return false;
}

// What the program writes for itself wherever it is: the temporary folder and the
// project list (a save may name a new project on the way).
bool IsProgramsOwn(const std::string& file) {
    const String temp = GetTempDirectory();
    if (!temp.IsEmpty() && temp.Length() > 0 && IsInFolderTree(file.c_str(), Resolved(temp).c_str())) return true;
    const String projects = GetProjectListPath();
    return !projects.IsEmpty() && projects.Length() > 0 &&
           SameFileName(NormalPath(file.c_str()).Text(), NormalPath(Resolved(projects).c_str()).Text());
}

// The folder a file goes into, its root with the separator ("C:\" for "C:\x.tga").
std::string FolderOf(const std::string& file) {
    std::string folder = String(file.c_str()).Directory().Text();
    if (folder.size() == 2 && folder[1] == ':') folder += "\\";
    if (folder.empty() && !file.empty() && IsPathSeparator(file[0])) folder = "\\";
    return folder;
}

// Asks about writing into the folder, or about removing the file there.
bool AskForFolder(const std::string& folder, const std::string& removed) {
    OpenScope& s = Scope();
    const bool network = IsNetworkPath(folder.c_str());
    // Shown as the file system takes them: "doc." may be the folder "doc".
    String text = removed.empty()
                      ? ResString(network ? kMsgWriteOnNetwork : kMsgWriteHere) + NormalFolder(folder.c_str())
                      : ResString(network ? kMsgRemoveOnNetwork : kMsgRemoveHere) + NormalPath(removed.c_str());
    if (!s.trees.empty()) text += ResString(kMsgOutsideDocument) + NormalFolder(s.trees.front().c_str());
    text += "]";
    return ShowMessage(text, kYesNoBox) == 1;
}

int Approve(const String& path, bool removal) {
    // A save that met a refused request writes and removes nothing more: the name may have
    // come back empty or cut, and name the current folder or another file.
    if (InFailedSave()) return 0;
    const std::string resolved = Resolved(path);
    if (const FileNameFault fault = CheckFileName(resolved.c_str())) {
        // A project no list names (its folder not given) is no stream: it is said so.
        if (IsOnUnknownLogicalDrive(String(resolved.c_str())))
            ShowMessage(ResString(kMsgUnrecognizedProject) + ": [" + resolved.c_str() + "]", 0);
        else
            ShowFileNameRefusal(fault, String(resolved.c_str()));
        return 0;
    }
    OpenScope& s = Scope();
    if (s.depth == 0 || resolved.empty()) return 1;
    const std::string& file = resolved;
    if (InAny(s.trees, file) || InAny(s.agreed, file) || IsProgramsOwn(file)) return 1;
    if (InAny(s.declined, file)) return 0;
    const std::string folder = FolderOf(file);
    if (AskForFolder(folder, removal ? file : std::string())) {
        s.agreed.push_back(folder);
        return 1;
    }
    s.declined.push_back(folder);
    return 0;
}

}  // namespace

WriteScope::WriteScope(const String& folder, const String& alsoFolder) : outermost_(Scope().depth == 0) {
    OpenScope& s = Scope();
    ++s.depth;
    if (!outermost_) return;
    s.trees.clear();
    s.agreed.clear();
    s.declined.clear();
    // Memory refused to the names leaves by an exception, which runs no destructor: the save
    // must not stay standing (every later write would be asked about as outside its folders).
    try {
        AddTree(&s.trees, folder);
        AddTree(&s.trees, alsoFolder);
    } catch (...) {
        --s.depth;
        s.trees.clear();
        throw;
    }
}

WriteScope::~WriteScope() {
    OpenScope& s = Scope();
    --s.depth;
    if (!outermost_) return;
    s.trees.clear();
    s.agreed.clear();
    s.declined.clear();
}

void WriteScope::Allow(const String& folder) {
    if (outermost_) AddTree(&Scope().trees, folder);
}

void WriteScope::AllowInStanding(const String& folder) {
    if (Scope().depth > 0) AddTree(&Scope().trees, folder);
}

int ApproveWrite(const String& path) { return Approve(path, false); }

int ApproveDelete(const String& path) { return Approve(path, true); }

bool WriteDeclined() {
    const OpenScope& s = Scope();
    return s.depth > 0 && !s.declined.empty();
}
