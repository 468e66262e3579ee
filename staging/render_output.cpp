#include "staging/render_output.h"

#include <string>
#include <utility>
#include <vector>

#include "foundation/util/code_page.h"
#include "foundation/util/file_name_checks.h"

namespace {

// Output folders the user agreed to for a scene, kept while the program runs: rendering
// the same scene there again asks no more.
std::vector<std::pair<std::string, std::string>>& AgreedFolders() {
    static auto* agreed = new std::vector<std::pair<std::string, std::string>>;
    return *agreed;
}

bool WasAgreed(const std::string& scene, const std::string& folder) {
    for (const auto& a : AgreedFolders())
        if (SameFileName(a.first.c_str(), scene.c_str()) && SameFileName(a.second.c_str(), folder.c_str()))
            return true;
    return false;
}

}  // namespace

RenderOutputScope::RenderOutputScope(const Choreography& c, const String& tempFolder) {
    const String sceneFolder = c.filePath.Directory();
    const String outputFolder = String(c.outputFile.c_str()).Directory();
    const std::string scene = NormalPath(c.filePath.Text()).Text();
    const std::string folder = NormalFolder(outputFolder.Text()).Text();
    if (sceneFolder.Length() > 0) {
        scope_.emplace(sceneFolder);
        if (tempFolder.Length() > 0) scope_->Allow(tempFolder);
        // Allowed as named: the scope takes the folder's names as the file system does.
        if (WasAgreed(scene, folder)) scope_->Allow(outputFolder);
    }
    approved_ = ApproveWrite(String(c.outputFile.c_str())) == 1;
    if (approved_ && scope_ && !WasAgreed(scene, folder)) AgreedFolders().emplace_back(scene, folder);
}
