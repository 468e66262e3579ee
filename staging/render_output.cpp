#include "staging/render_output.h"

RenderOutputScope::RenderOutputScope(const Choreography& c, const String& tempFolder) {
    const String sceneFolder = c.filePath.Directory();
    if (sceneFolder.Length() > 0) {
        scope_.emplace(sceneFolder);
        if (tempFolder.Length() > 0) scope_->Allow(tempFolder);
    }
    approved_ = ApproveWrite(String(c.outputFile.c_str())) == 1;
}
