// Every dialog, in English and in Japanese, shows each of its texts whole: each text measured
// in the dialog's own font fits its control (buttons, check boxes, group boxes, labels, the
// selection fields and items of drop-down lists, edit fields and list boxes).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/windows/app_handles.h"
#include "foundation/windows/win32.h"
#include "program/tests/text_fit.h"

namespace {

INT_PTR CALLBACK Passive(HWND, UINT, WPARAM, LPARAM) { return FALSE; }

struct DialogResource {
    std::string name;  // or "#number"
    LPCSTR id;
    LANGID language;
};

// The system's calls of the listings below: of the system's calling convention, which a
// lambda is not in the 32-bit program.
BOOL CALLBACK ListDialogName(HMODULE, LPCSTR, LPSTR name, LONG_PTR into) {
    auto* list = reinterpret_cast<std::vector<std::pair<std::string, ULONG_PTR>>*>(into);
    if (IS_INTRESOURCE(name))
        list->push_back({"#" + std::to_string(reinterpret_cast<ULONG_PTR>(name)), reinterpret_cast<ULONG_PTR>(name)});
    else
        list->push_back({name, 0});
    return TRUE;
}

BOOL CALLBACK ListDialogLanguage(HMODULE, LPCSTR, LPCSTR, WORD language, LONG_PTR into) {
    reinterpret_cast<std::vector<LANGID>*>(into)->push_back(language);
    return TRUE;
}

// Every dialog template the program holds, in each language it holds it in.
std::vector<DialogResource> DialogResources() {
    std::vector<std::pair<std::string, ULONG_PTR>> names;
    EnumResourceNamesA(GetInstance(), reinterpret_cast<LPCSTR>(RT_DIALOG), ListDialogName,
                       reinterpret_cast<LONG_PTR>(&names));
    std::vector<DialogResource> out;
    for (const auto& [name, number] : names) {
        std::vector<LANGID> languages;
        const LPCSTR id = number ? MAKEINTRESOURCEA(number) : name.c_str();
        EnumResourceLanguagesA(GetInstance(), reinterpret_cast<LPCSTR>(RT_DIALOG), id, ListDialogLanguage,
                               reinterpret_cast<LONG_PTR>(&languages));
        for (LANGID language : languages) out.push_back({name, nullptr, language});
    }
    for (DialogResource& d : out)
        d.id = d.name[0] == '#' ? MAKEINTRESOURCEA(std::stoul(d.name.substr(1))) : d.name.c_str();
    return out;
}

TEST(DialogLayout, EveryTextFitsItsControlInEnglishAndJapanese) {
    const std::vector<DialogResource> dialogs = DialogResources();
    int japanese = 0;
    for (const DialogResource& d : dialogs) {
        const bool inJapanese = PRIMARYLANGID(d.language) == LANG_JAPANESE;
        japanese += inJapanese;
        SCOPED_TRACE(d.name + (inJapanese ? " (Japanese)" : " (English)"));
        HRSRC found = FindResourceExA(GetInstance(), reinterpret_cast<LPCSTR>(RT_DIALOG), d.id, d.language);
        ASSERT_NE(found, nullptr);
        auto* dialogTemplate = static_cast<const DLGTEMPLATE*>(LockResource(LoadResource(GetInstance(), found)));
        HWND dialog = CreateDialogIndirectParamW(GetInstance(), dialogTemplate, nullptr, Passive, 0);
        ASSERT_NE(dialog, nullptr);
        for (const std::string& cut : CutTextsOfChildren(dialog)) ADD_FAILURE() << cut;
        DestroyWindow(dialog);
    }
    // Every dialog is there in both languages.
    EXPECT_GT(japanese, 20);
    EXPECT_EQ(2 * japanese, static_cast<int>(dialogs.size()));
}

}  // namespace
