#include "foundation/util/document_names.h"

#include "foundation/util/file_name_checks.h"
#include "foundation/util/load_scope.h"
#include "foundation/util/messages.h"
#include "foundation/util/pool_faults.h"
#include "foundation/util/stored_path.h"
#include "foundation/util/text_string.h"

namespace {

constexpr int kYesNoBox = 3;

bool InAny(const std::vector<std::string>& folders, const std::string& file) {
    for (const std::string& folder : folders)
        if (IsInFolderTree(file.c_str(), folder.c_str())) return true;
    return false;
}

}  // namespace

DocumentNameResult DocumentNames::Take(std::string* name, int questionId, int pathStyle) {
    const long long failed = FailedPoolRequests();
    String path(name->c_str());
    const int resolved = ResolveStoredPath(pathStyle, &path);
    // A name that memory running out turned into another fails the read whole.
    if (FailedPoolRequests() != failed) return kDocumentNameNoMemory;
    if (!resolved || path.Length() == 0) {
        // The resolver has shown a device's or a stream's refusal already; a project no list
        // names is no stream.
        const bool refused = path.Length() > 0 && !IsOnUnknownLogicalDrive(path) &&
                             CheckFileName(path.Text()) != kFileNameSound;
        name->clear();
        return refused ? kDocumentNameRefused : kDocumentNameUnresolved;
    }
    *name = path.Text();
    if (!IsNetworkPath(name->c_str()) || AskForShare(*name, questionId)) return kDocumentNameFile;
    name->clear();
    return kDocumentNameRefused;
}

bool DocumentNames::AskForShare(const std::string& file, int questionId) {
    // A share the document itself lies on is where its files are meant to be.
    const String base = GetResolvedBaseDirectory();
    if (base.Length() > 0 && IsInFolderTree(file.c_str(), base.Text())) return true;
    if (InAny(agreed_, file)) return true;
    if (InAny(declined_, file)) return false;
    const bool open = ShowMessage(ResString(questionId) + file.c_str() + "]", kYesNoBox) == 1;
    // A read that ran out of memory answers its questions unseen: that is no answer of the
    // user's to keep for names taken later (a loaded action keeps its answers).
    if (!InFailedLoad()) (open ? agreed_ : declined_).push_back(String(file.c_str()).Directory().Text());
    return open;
}
