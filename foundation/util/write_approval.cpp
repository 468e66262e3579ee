#include "foundation/util/write_approval.h"

#include <string>
#include <vector>

#include "foundation/util/error_log.h"
#include "foundation/util/file_name_checks.h"
#include "foundation/util/logical_drives.h"
#include "foundation/util/messages.h"
#include "foundation/util/stored_path.h"

namespace {

constexpr int kMsgWriteHere = 13342;        // "Write into this folder?\n\n["
constexpr int kMsgOutsideDocument = 13343;  // "]\n\nIt lies outside the folder of ..."
constexpr int kMsgWriteOnNetwork = 13344;   // "Write into this folder on the network?\n\n["
constexpr int kMsgUnrecognizedProject = 30;
constexpr int kYesNoBox = 3;

// The open save: its trees, and the folders the user agreed to or declined. Kept in
// std::string, so no answer is lost to a full memory pool.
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
    const std::string tree = NormalPath(Resolved(folder).c_str()).Text();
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
    if (!temp.IsEmpty() && temp.Length() > 0 &&
        IsInFolderTree(file.c_str(), NormalPath(Resolved(temp).c_str()).Text()))
        return true;
    const String projects = GetProjectListPath();
    return !projects.IsEmpty() && projects.Length() > 0 &&
           EqualNoCase(file.c_str(), NormalPath(Resolved(projects).c_str()).Text());
}

// The folder a file goes into, its root with the separator ("C:\" for "C:\x.tga").
std::string FolderOf(const std::string& file) {
    std::string folder = String(file.c_str()).Directory().Text();
    if (folder.size() == 2 && folder[1] == ':') folder += "\\";
    if (folder.empty() && !file.empty() && IsPathSeparator(file[0])) folder = "\\";
    return folder;
}

bool AskForFolder(const std::string& folder) {
    OpenScope& s = Scope();
    String text =
        ResString(IsNetworkPath(folder.c_str()) ? kMsgWriteOnNetwork : kMsgWriteHere) + folder.c_str();
    if (!s.trees.empty()) text += ResString(kMsgOutsideDocument) + s.trees.front().c_str();
    text += "]";
    return ShowMessage(text, kYesNoBox) == 1;
}

}  // namespace

WriteScope::WriteScope(const String& folder, const String& alsoFolder) : outermost_(Scope().depth == 0) {
    OpenScope& s = Scope();
    ++s.depth;
    if (!outermost_) return;
    s.trees.clear();
    s.agreed.clear();
    s.declined.clear();
    AddTree(&s.trees, folder);
    AddTree(&s.trees, alsoFolder);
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

int ApproveWrite(const String& path) {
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
    const std::string file = NormalPath(resolved.c_str()).Text();
    if (InAny(s.trees, file) || InAny(s.agreed, file) || IsProgramsOwn(file)) return 1;
    if (InAny(s.declined, file)) return 0;
    const std::string folder = FolderOf(file);
    if (AskForFolder(folder)) {
        s.agreed.push_back(folder);
        return 1;
    }
    s.declined.push_back(folder);
    return 0;
}

bool WriteDeclined() {
    const OpenScope& s = Scope();
    return s.depth > 0 && !s.declined.empty();
}
