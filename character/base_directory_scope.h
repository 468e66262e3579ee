// Stored paths of a document are relative to its own folder: a scope that sets the base
// directory for one read or write and puts the previous one back.
#pragma once

#include "foundation/util/stored_path.h"

class BaseDirectoryScope {
public:
    explicit BaseDirectoryScope(const String& directory) : saved_(GetBaseDirectory()) {
        SetBaseDirectory(directory);
    }
    ~BaseDirectoryScope() { SetBaseDirectory(saved_); }
    BaseDirectoryScope(const BaseDirectoryScope&) = delete;
    BaseDirectoryScope& operator=(const BaseDirectoryScope&) = delete;

private:
    String saved_;
};
