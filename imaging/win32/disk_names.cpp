#include "imaging/win32/disk_names.h"

#include "foundation/util/code_page.h"
#include "foundation/windows/win32.h"

namespace {

// The code page of the Unix side's names under Wine (its CP_UNIXCP); no code page on Windows.
constexpr UINT kUnixCodePage = 65010;
// What a Unix file system keeps of one name, in bytes.
constexpr std::size_t kUnixNameBytes = 255;

}  // namespace

DiskNames DiskNamesOf(const std::string& path) {
    DiskNames disk;
    char root[MAX_PATH * 2] = "";
    DWORD longest = 0;
    if (GetVolumePathNameA(path.c_str(), root, sizeof root) &&
        GetVolumeInformationA(root, nullptr, 0, nullptr, &longest, nullptr, nullptr, 0) && longest > 0)
        disk.units = longest;
    disk.unixBytes = WideCharToMultiByte(kUnixCodePage, 0, L"a", 1, nullptr, 0, nullptr, nullptr) > 0;
    return disk;
}

std::size_t NameStartKept(const char* name, const DiskNames& disk) {
    std::size_t bytes = 0, units = 0, unixBytes = 0;
    for (const char* p = name; *p;) {
        const char* next = NextChar(p);
        const int n = static_cast<int>(next - p);
        wchar_t wide[2];
        const int w = MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, p, n, wide, 2);
        // A character the system cannot convert is counted at its widest.
        const std::size_t nextUnits = units + static_cast<std::size_t>(w > 0 ? w : n);
        if (nextUnits > disk.units) break;
        if (disk.unixBytes) {
            const int u = w > 0 ? WideCharToMultiByte(kUnixCodePage, 0, wide, w, nullptr, 0, nullptr, nullptr) : 0;
            const std::size_t nextBytes = unixBytes + static_cast<std::size_t>(u > 0 ? u : 3 * n);
            if (nextBytes > kUnixNameBytes) break;
            unixBytes = nextBytes;
        }
        bytes += static_cast<std::size_t>(n);
        units = nextUnits;
        p = next;
    }
    return bytes;
}
