// An environment variable of this process set for the lifetime of the object (the system's
// calls that read it, such as the temporary folder's, see the new value), the old one put
// back afterwards.
#pragma once

#ifdef _WIN32
#include <string>

#include "foundation/util/windows_system.h"

class EnvironmentScope {
public:
    EnvironmentScope(const wchar_t* name, const std::wstring& value) : name_(name) {
        const DWORD size = GetEnvironmentVariableW(name, nullptr, 0);
        if (size > 0) {
            std::wstring old(size, L'\0');
            const DWORD n = GetEnvironmentVariableW(name, &old[0], size);
            had_ = n < size;
            if (had_) old_ = old.substr(0, n);
        }
        SetEnvironmentVariableW(name, value.c_str());
    }
    ~EnvironmentScope() { SetEnvironmentVariableW(name_, had_ ? old_.c_str() : nullptr); }
    EnvironmentScope(const EnvironmentScope&) = delete;
    EnvironmentScope& operator=(const EnvironmentScope&) = delete;

private:
    const wchar_t* name_;
    std::wstring old_;
    bool had_ = false;
};
#endif
