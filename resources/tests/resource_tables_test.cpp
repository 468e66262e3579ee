// The program's resources as Windows loads them: every string table block, menu and dialog
// exists in English and in Japanese, the Japanese string tables hold a text for every id
// the English ones do, and each menu has the same commands in the same places in both; no
// string id is given a text twice in the resource files (the compiler keeps the last one
// silently, so one window's text would show in another's place).
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/windows/win32.h"

namespace {

constexpr WORD kEnglish = MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US);
constexpr WORD kJapanese = MAKELANGID(LANG_JAPANESE, SUBLANG_DEFAULT);

// A resource name as text: "#id" for numbered ones.
std::string NameText(LPCSTR name) {
    if (IS_INTRESOURCE(name)) return "#" + std::to_string(reinterpret_cast<ULONG_PTR>(name));
    return name;
}

LPCSTR NameFromText(const std::string& text) {
    if (!text.empty() && text[0] == '#') return MAKEINTRESOURCEA(std::stoul(text.substr(1)));
    return text.c_str();
}

struct LanguageWalk {
    std::map<std::string, std::set<WORD>> found;
};

BOOL CALLBACK AddLanguage(HMODULE, LPCSTR, LPCSTR, WORD language, LONG_PTR set) {
    reinterpret_cast<std::set<WORD>*>(set)->insert(language);
    return TRUE;
}

BOOL CALLBACK AddName(HMODULE module, LPCSTR type, LPSTR name, LONG_PTR data) {
    auto* walk = reinterpret_cast<LanguageWalk*>(data);
    EnumResourceLanguagesA(module, type, name, AddLanguage, reinterpret_cast<LONG_PTR>(&walk->found[NameText(name)]));
    return TRUE;
}

// Names of one resource type, with the languages each exists in.
std::map<std::string, std::set<WORD>> Languages(LPCSTR type) {
    LanguageWalk walk;
    EnumResourceNamesA(GetModuleHandleA(nullptr), type, AddName, reinterpret_cast<LONG_PTR>(&walk));
    return walk.found;
}

const void* ResourceData(LPCSTR type, const std::string& name, WORD language, DWORD* size) {
    HMODULE module = GetModuleHandleA(nullptr);
    HRSRC found = FindResourceExA(module, type, NameFromText(name), language);
    if (!found) return nullptr;
    *size = SizeofResource(module, found);
    return LockResource(LoadResource(module, found));
}

// The lengths of the sixteen strings of one string-table block.
std::vector<int> BlockLengths(const std::string& name, WORD language) {
    DWORD size = 0;
    const auto* p = static_cast<const WORD*>(ResourceData(RT_STRING, name, language, &size));
    std::vector<int> lengths;
    if (!p) return lengths;
    const WORD* end = p + size / sizeof(WORD);
    for (int i = 0; i < 16 && p < end; ++i) {
        lengths.push_back(*p);
        p += 1 + *p;
    }
    return lengths;
}

// The command ids of a menu in walking order (popups as -1 followed by their items).
void CollectIds(HMENU menu, std::vector<int>* ids) {
    const int count = GetMenuItemCount(menu);
    for (int i = 0; i < count; ++i) {
        if (HMENU sub = GetSubMenu(menu, i)) {
            ids->push_back(-1);
            CollectIds(sub, ids);
        } else {
            ids->push_back(static_cast<int>(GetMenuItemID(menu, i)));
        }
    }
}

std::vector<int> MenuIds(const std::string& name, WORD language) {
    DWORD size = 0;
    const void* data = ResourceData(RT_MENU, name, language, &size);
    std::vector<int> ids;
    if (!data) return ids;
    HMENU menu = LoadMenuIndirectA(data);
    if (!menu) return ids;
    CollectIds(menu, &ids);
    DestroyMenu(menu);
    return ids;
}

TEST(ResourceTables, EveryStringMenuAndDialogExistsInEnglishAndJapanese) {
    for (LPCSTR type : {RT_STRING, RT_MENU, RT_DIALOG}) {
        const auto names = Languages(type);
        EXPECT_FALSE(names.empty());
        for (const auto& [name, languages] : names) {
            EXPECT_TRUE(languages.count(kEnglish)) << NameText(type) << " " << name;
            EXPECT_TRUE(languages.count(kJapanese)) << NameText(type) << " " << name;
        }
    }
}

TEST(ResourceTables, JapaneseStringsCoverEveryEnglishId) {
    for (const auto& [name, languages] : Languages(RT_STRING)) {
        const std::vector<int> english = BlockLengths(name, kEnglish);
        const std::vector<int> japanese = BlockLengths(name, kJapanese);
        const unsigned block = std::stoul(name.substr(1)) - 1;
        for (size_t i = 0; i < english.size(); ++i) {
            const unsigned id = block * 16 + static_cast<unsigned>(i);
            const int other = i < japanese.size() ? japanese[i] : 0;
            EXPECT_EQ(english[i] > 0, other > 0) << "string " << id;
        }
    }
}

TEST(ResourceTables, MenusHaveTheSameCommandsInBothLanguages) {
    const auto menus = Languages(RT_MENU);
    ASSERT_TRUE(menus.count("MENUINIT"));
    ASSERT_TRUE(menus.count("MENUSCULPT"));
    ASSERT_TRUE(menus.count("MENUDIRECT"));
    for (const auto& [name, languages] : menus) {
        const std::vector<int> english = MenuIds(name, kEnglish);
        EXPECT_FALSE(english.empty()) << name;
        EXPECT_EQ(english, MenuIds(name, kJapanese)) << name;
    }
}

// The files of the resource folder with the extension ("rc", "h"), read whole.
std::map<std::string, std::string> ResourceSources(const std::string& extension) {
    const std::string folder = std::string(KX_TEST_DATA) + "/../../";
    std::map<std::string, std::string> files;
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((folder + "*." + extension).c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return files;
    do {
        std::ifstream in(folder + found.cFileName, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        files[found.cFileName] = text.str();
    } while (FindNextFileA(search, &found));
    FindClose(search);
    return files;
}

TEST(ResourceTables, NoStringIdHasTwoTexts) {
    // The numbers the headers give names to.
    std::map<std::string, std::string> names;
    for (const auto& [file, text] : ResourceSources("h")) {
        std::istringstream lines(text);
        for (std::string line; std::getline(lines, line);) {
            std::istringstream words(line);
            std::string define, name, value;
            if (words >> define >> name >> value && define == "#define" && std::isdigit(static_cast<unsigned char>(value[0])))
                names[name] = value;
        }
    }
    const auto sources = ResourceSources("rc");
    ASSERT_GT(sources.size(), 3u);
    // (language, id) -> where its texts are.
    std::map<std::pair<std::string, std::string>, std::vector<std::string>> texts;
    for (const auto& [file, text] : sources) {
        std::istringstream lines(text);
        std::string language;
        bool inTable = false;
        int number = 0;
        for (std::string line; std::getline(lines, line);) {
            ++number;
            if (!line.empty() && line.back() == '\r') line.pop_back();
            std::istringstream words(line);
            std::string first;
            words >> first;
            if (first == "LANGUAGE") {
                words >> language;
            } else if (first == "STRINGTABLE") {
                inTable = true;
            } else if (inTable && first == "END") {
                inTable = false;
            } else if (inTable && first.size() > 1 && first.back() == ',') {
                std::string id = first.substr(0, first.size() - 1);
                if (names.count(id)) id = names[id];
                texts[{language, id}].push_back(file + ":" + std::to_string(number));
            }
        }
    }
    EXPECT_GT(texts.size(), 500u);
    for (const auto& [key, places] : texts) {
        std::string where;
        for (const std::string& p : places) where += " " + p;
        EXPECT_EQ(places.size(), 1u) << key.first << " string " << key.second << ":" << where;
    }
}

// The number at `at` when it stands alone as a first argument ("400 + mode" is a base, not
// a text).
bool LiteralArgument(const std::string& text, size_t at, int* id) {
    size_t end = at;
    while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end]))) ++end;
    if (end == at || end >= text.size() || (text[end] != ')' && text[end] != ',' && text[end] != ';')) return false;
    *id = std::stoi(text.substr(at, end - at));
    return true;
}

// Text ids the code names by number: the first argument of the text and message calls, and
// the kMsg... constants.
void CollectTextIds(const std::string& text, const std::string& file, std::map<int, std::string>* ids) {
    for (const std::string needle : {"ResString(", "ResourceText(", "MessageBoxRes(", "RequestStringRes(",
                                     "constexpr int kMsg"}) {
        for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) {
            if (at > 0 && (std::isalnum(static_cast<unsigned char>(text[at - 1])) || text[at - 1] == '_')) continue;
            size_t number = at + needle.size();
            if (needle.back() == 'g') {  // a constant: its value follows " = "
                const size_t equals = text.find(" = ", number);
                if (equals == std::string::npos || equals > text.find('\n', number)) continue;
                number = equals + 3;
            }
            int id = 0;
            if (LiteralArgument(text, number, &id)) (*ids)[id] = file;
        }
    }
}

// A text missing from the tables shows the user "GRS Failed #n" in its place: every id the
// program's code asks for by number has its English text.
TEST(ResourceTables, EveryTextTheCodeNamesByNumberExists) {
    namespace fs = std::filesystem;
    std::map<int, std::string> ids;
    const fs::path root(KX_SOURCE_ROOT);
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        const std::string name = it->path().filename().string();
        if (it->is_directory()) {
            if (name == "build" || name == "tests" || name == "journeys" || name == "fuzz" || name[0] == '.')
                it.disable_recursion_pending();
            continue;
        }
        if (it->path().extension() != ".cpp") continue;
        std::ifstream in(it->path(), std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        CollectTextIds(text.str(), fs::relative(it->path(), root).generic_string(), &ids);
    }
    EXPECT_GT(ids.size(), 50u);
    for (const auto& [id, file] : ids) {
        const std::vector<int> lengths = BlockLengths("#" + std::to_string(id / 16 + 1), kEnglish);
        const size_t slot = static_cast<size_t>(id % 16);
        EXPECT_TRUE(slot < lengths.size() && lengths[slot] > 0) << "string " << id << " (" << file << ")";
    }
}

TEST(ResourceTables, EveryToolCursorLoads) {
    const char* names[] = {"ADD",         "ADDMARKER",  "BIAS",        "COG",   "EXTRUDE",    "GLUE",
                           "GROUP",       "HELP",       "INNERWHEEL",  "MOVE",  "MOVEMARKER", "NO",
                           "PASTE",       "PICKER",     "PIVOT",       "QUICK", "QUICKLOCK",  "RENDER",
                           "ROTATE",      "ROTATECOG",  "ROTATEPIVOT", "SCALE", "SCALEDECAL", "STARTSTRIDE",
                           "TRANSLATE",   "TURN",       "ZOOM",        "Snooze", "WakeUp"};
    for (const char* name : names) EXPECT_NE(LoadCursorA(GetModuleHandleA(nullptr), name), nullptr) << name;
}

}  // namespace
