// A file type registered the way installers do it (HKLM\SOFTWARE\Classes: the extension's
// type name, the type's verb and the verb's command), removed again afterwards. An extension
// the prefix has registered already is left exactly as it is.
#pragma once

#include <cstring>
#include <string>

#include "foundation/windows/win32.h"

class RegisteredType {
public:
    // verbAsDefault: "open" is named as the type's default verb; else it is found as the
    // first verb. An empty command registers the verb without one.
    RegisteredType(const std::string& extension, const std::string& typeName, const std::string& command,
                   bool verbAsDefault = true)
        : extension_(Classes() + extension), type_(Classes() + typeName) {
        HKEY handle;
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, extension_.c_str(), 0, KEY_READ, &handle) == ERROR_SUCCESS) {
            RegCloseKey(handle);
            return;
        }
        owned_ = true;
        Set(extension_, typeName);
        Set(type_ + "\\shell", verbAsDefault ? "open" : "");
        Set(type_ + "\\shell\\open\\command", command);
    }
    ~RegisteredType() {
        if (!owned_) return;
        RegDeleteTreeA(HKEY_LOCAL_MACHINE, extension_.c_str());
        RegDeleteTreeA(HKEY_LOCAL_MACHINE, type_.c_str());
    }
    RegisteredType(const RegisteredType&) = delete;
    RegisteredType& operator=(const RegisteredType&) = delete;

private:
    static std::string Classes() { return "SOFTWARE\\Classes\\"; }
    static void Set(const std::string& key, const std::string& value) {
        HKEY handle;
        if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &handle,
                            nullptr) != ERROR_SUCCESS)
            return;
        if (!value.empty())
            RegSetValueExA(handle, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                           static_cast<DWORD>(value.size() + 1));
        RegCloseKey(handle);
    }

    std::string extension_, type_;
    bool owned_ = false;
};
