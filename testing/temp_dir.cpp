/*
 * Gives tests a scratch folder that lives as long as its object, and helpers to fill, list and
 * read files. The constructor claims a new name under the system's temporary folder, and the
 * destructor empties and removes it. On Windows both the removal and FilesBelow walk the tree
 * through VisitExact, whose paths start from ExactName. The file helpers report failure through
 * their return values, while the constructor throws.
 */
#include "testing/temp_dir.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "foundation/util/code_page.h"
#include "foundation/util/file_io.h"
#include "foundation/util/windows_system.h"

namespace fs = std::filesystem;

TempDir::TempDir() {
    // Shared by every TempDir in the process, so two made in the same clock tick still get
    // different names.
    static std::atomic<unsigned> counter{0};
    auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    const fs::path temp = fs::temp_directory_path();
    // A name taken (by another test program started at the same moment) moves on to the
    // next; a folder that cannot be made at all fails the test at once, never spins.
    for (int attempt = 0; path_.empty(); ++attempt) {
        fs::path p = temp / ("kx3d-test-" + std::to_string(stamp) + "-" + std::to_string(counter++));
        std::error_code ec;
        // An existing directory gives false with ec clear, so the loop tries again with the
        // counter moved on: after "kx3d-test-500-3" comes "kx3d-test-500-4".
        if (fs::create_directory(p, ec)) {
            path_ = p.string();
        } else if (ec || attempt >= 1000) {
            throw std::runtime_error("cannot make a temporary folder " + p.string() + ": " +
                                     (ec ? ec.message() : std::string("every name taken")));
        }
    }
    char sep = path_.find('\\') != std::string::npos ? '\\' : '/';
    path_ += sep;
}

namespace {

#ifdef _WIN32
// A folder's name in the "\\?\" form, which Windows takes exactly as it stands: an ordinary
// path loses the trailing blanks and dots of its last name (a test's crafted names).
std::string ExactName(const std::string& folder) {
    std::string exact = folder;
    for (char& c : exact)
        if (c == '/') c = '\\';
    while (!exact.empty() && EndsWithSeparator(exact.c_str())) exact.pop_back();
    return exact.size() > 2 && exact[1] == ':' ? "\\\\?\\" + exact : exact;
}

// Calls visit(relative name, is a folder) for every entry below folder (an exact name),
// a folder's entries before the folder itself.
void VisitExact(const std::string& folder, const std::string& relative,
                const std::function<void(const std::string&, bool)>& visit) {
    WIN32_FIND_DATAA entry;
    HANDLE find = FindFirstFileA((folder + "\\*").c_str(), &entry);
    if (find == INVALID_HANDLE_VALUE) return;
    do {
        const std::string name = entry.cFileName;
        // In a do-while, continue still evaluates the condition, so the search moves on to the
        // next entry.
        if (name == "." || name == "..") continue;
        const std::string inner = relative.empty() ? name : relative + "/" + name;
        const bool isFolder = (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        // Recursing before the visit lets the destructor's callback remove each folder once its
        // contents are gone.
        if (isFolder) VisitExact(folder + "\\" + name, inner, visit);
        visit(inner, isFolder);
    } while (FindNextFileA(find, &entry));
    FindClose(find);
}
#endif

}  // namespace

TempDir::~TempDir() {
    std::error_code ec;
#ifdef _WIN32
    const std::string exact = ExactName(path_);
    VisitExact(exact, "", [&](const std::string& name, bool isFolder) {
        std::string path = exact + "\\" + name;
        for (char& c : path)
            if (c == '/') c = '\\';
        // DeleteFileA refuses a read-only file, so the attributes are reset first.
        SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
        if (isFolder)
            RemoveDirectoryA(path.c_str());
        else
            DeleteFileA(path.c_str());
    });
    RemoveDirectoryA(exact.c_str());
#endif
    // Does the whole removal where the Windows block is not built; ec keeps ordinary file errors
    // from throwing out of the destructor.
    fs::remove_all(fs::path(path_), ec);
}

std::vector<std::string> FilesBelow(const std::string& folder) {
    std::vector<std::string> files;
#ifdef _WIN32
    VisitExact(ExactName(folder), "", [&](const std::string& name, bool isFolder) {
        if (!isFolder) files.push_back(name);
    });
#else
    std::error_code ec;
    for (const auto& e : fs::recursive_directory_iterator(fs::path(folder), ec))
        if (e.is_regular_file()) files.push_back(e.path().lexically_relative(folder).generic_string());
#endif
    // Directory order is unspecified; sorting by bytes makes lists comparable, with "B" before
    // "a".
    std::sort(files.begin(), files.end());
    return files;
}

std::string ReadFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return "";
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

bool WriteFileBytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

std::string CopyInto(const std::string& from, const TempDir& dir, const std::string& as) {
    std::error_code ec;
    const fs::path to = dir.File(as);
    // fs::copy does not make missing parent folders. Its own result then replaces ec, so a failure
    // here shows up only through the copy.
    fs::create_directories(to.parent_path(), ec);
    fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::overwrite_existing, ec);
    return ec ? from + ": " + ec.message() : std::string();
}

std::string StreamText(const std::function<void(std::FILE*)>& write) {
    std::FILE* f = OpenScratchFile();
    if (!f) return "";
    write(f);
    std::fflush(f);
    // C requires a repositioning or flush between writing and reading the same stream.
    std::rewind(f);
    std::string text;
    char buffer[512];
    // Appending by count keeps zero bytes: 700 bytes arrive as 512, then 188, then 0 ends the
    // loop.
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) text.append(buffer, n);
    std::fclose(f);
    return text;
}

std::vector<std::string> SplitLines(const std::string& text) {
    // "a\n\nb" gives "a", "" and "b"; an empty text gives no lines, and a carriage return stays in
    // its line.
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) lines.push_back(line);
    return lines;
}
