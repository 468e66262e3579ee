// Gives a test a project list of its own (the logical drives a stored path may begin with);
// the previous list comes back afterwards.
#pragma once

#include <string>

#include "foundation/util/code_page.h"
#include "foundation/util/logical_drives.h"
#include "testing/temp_dir.h"

class ProjectListScope {
public:
    explicit ProjectListScope(const std::string& text) : saved_(GetProjectListPath()) {
        path_ = Folder() + "\\PROJECTS.QPX";
        WriteFileBytes(path_, text);
        LoadLogicalDrivesFrom(String(path_.c_str()));
    }
    ~ProjectListScope() {
        ClearLogicalDrives();
        SetProjectListPath(saved_);
        if (!saved_.IsEmpty()) LoadLogicalDrivesFrom(saved_);
    }
    // The list's folder, in Windows form without a closing "\".
    std::string Folder() const {
        std::string path = dir_.Path();
        for (char& c : path) {
            if (c == '/') c = '\\';
        }
        while (path.size() > 3 && EndsWithSeparator(path.c_str())) path.pop_back();
        return path;
    }
    std::string ListText() const { return ReadFileBytes(path_); }

private:
    TempDir dir_;
    String saved_;
    std::string path_;
};
