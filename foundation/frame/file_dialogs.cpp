#include "foundation/frame/file_dialogs.h"

#include <cderr.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "foundation/frame/file_dialog_rules.h"
#include "foundation/frame/file_preview.h"
#include "foundation/util/code_page.h"
#include "foundation/util/file_io.h"
#include "foundation/util/host_files.h"
#include "foundation/util/logical_drives.h"
#include "foundation/util/messages.h"
#include "foundation/util/stored_line.h"
#include "foundation/util/stored_path.h"
#include "foundation/util/text_string.h"
#include "foundation/util/user_seam.h"
#include "foundation/windows/app_handles.h"
#include "foundation/windows/dialog_controls.h"
#include "foundation/windows/input_state.h"
#include "foundation/windows/profile.h"
#include "foundation/windows/resource_text.h"
#include "foundation/windows/window_registry.h"
#include "imaging/win32/movie_player.h"
#include "resources/resource_ids.h"

namespace {

// Controls of the open template.
enum : int {
    kFileNameEdit = 1152,
    kFilesList = 1120,
    kTypesCombo = 1136,
    kDirectoriesList = 1121,
    kDrivesCombo = 1137,
    kProjectsList = 206,
    kModifyButton = 208,
    kShowPreview = 212,
    kPreviewSquare = 13005,
    kProjectNameEdit = 211,
    kSelectOk = 100,
    kModifyNameEdit = 403,
    kModifyNew = 401,
    kModifyDelete = 402,
};

enum LastList { kNoList, kProjects, kDirectories, kFiles };

// Messages.
constexpr int kMsgFileExists = 27;       // "This File Already Exists. Overwrite Existing File?"
constexpr int kMsgNameTooLong = 13496;   // "The name chosen is too long for a path ..."
constexpr int kMsgDialogFailed = 13497;  // "The file dialog could not be shown (error %s)."

// The system's longest path (MAX_PATH characters with the end) in bytes of the code page,
// where a character may take two: the dialogs' buffer holds every path the system takes.
constexpr std::size_t kPathBytes = 2 * MAX_PATH;

// Settings values come back in at most this many bytes: a longer one comes back cut.
constexpr std::size_t kSettingsValueBytes = 255;

struct DialogState {
    std::string selection;
    std::string previewFile;
    LastList lastList = kNoList;
    bool preview = true;
    std::string okText;
    HWND dialog = nullptr;
};
DialogState g_state;

// A control's whole text: a path of the code page may pass 256 bytes well inside the
// system's limit.
std::string EditText(HWND dialog, int id) {
    return WindowText(GetDlgItem(dialog, id));
}

// True when the text's last byte is the lead byte of a character that is not there.
bool EndsInHalfCharacter(const char* text) {
    for (const char* p = text; *p; p = NextChar(p))
        if (IsLeadByte(*p) && p[1] == '\0') return true;
    return false;
}

// What the system's dialog gave back in `buffer` is a whole path: not cut at the buffer's
// end nor inside a character. Says so when it is not.
bool WholePathReturned(const std::vector<char>& buffer) {
    const std::size_t length = strnlen(buffer.data(), buffer.size());
    if (length + 1 < buffer.size() && !EndsInHalfCharacter(buffer.data())) return true;
    MessageBoxRes(kMsgNameTooLong, 0);
    return false;
}

// The system's word on a dialog that did not give a name: nothing for Cancel, a message for
// a failure (kept for the debugger output too).
void ReportDialogFailure() {
    const DWORD error = CommDlgExtendedError();
    if (!error) return;
    char line[64];
    std::snprintf(line, sizeof line, "ERR = %ld\n", static_cast<long>(error));
    OutputDebugStringA(line);
    if (error == FNERR_BUFFERTOOSMALL) {
        MessageBoxRes(kMsgNameTooLong, 0);
        return;
    }
    char code[32];
    std::snprintf(code, sizeof code, "%#lx", static_cast<unsigned long>(error));
    ShowMessage(ResStringFormat(kMsgDialogFailed, code), 0);
}

// The buffer a dialog starts with: the name given, cut on whole characters to what a path
// can hold.
std::vector<char> PathBuffer(const std::string& start) {
    std::vector<char> buffer(kPathBytes, '\0');
    std::memcpy(buffer.data(), start.c_str(), WholeCharsWithin(start.c_str(), buffer.size() - 1));
    return buffer;
}

std::string ListSelection(HWND dialog, int id) {
    const int index = static_cast<int>(SendDlgItemMessageA(dialog, id, LB_GETCURSEL, 0, 0));
    if (index < 0) return "";
    const int length = static_cast<int>(SendDlgItemMessageA(dialog, id, LB_GETTEXTLEN, index, 0));
    if (length <= 0) return "";
    std::vector<char> text(static_cast<std::size_t>(length) + 1);
    SendDlgItemMessageA(dialog, id, LB_GETTEXT, index, reinterpret_cast<LPARAM>(text.data()));
    return text.data();
}

void FillProjects(HWND dialog) {
    SendDlgItemMessageA(dialog, kProjectsList, LB_RESETCONTENT, 0, 0);
    for (LogicalDrive* d = GetLogicalDriveList(); d; d = d->next)
        ListBoxAddText(dialog, kProjectsList, d->name.Text());
}

void SetPreview(HWND dialog, const std::string& file) {
    g_state.previewFile = file;
    StopMovie();
    DrawFilePreview(dialog, file, g_state.preview, kPreviewSquare);
}

std::string ProjectDirectory(const std::string& name) {
    String resolved;
    ResolveFilePath(String(name.c_str()), &resolved);
    std::string directory = resolved.Text() ? resolved.Text() : "";
    if (directory == name) return "";
    return directory;
}

// The directory a drive list names, or "" for a drive entry.
std::string DirectoryEntryName(const std::string& entry) {
    if (entry.size() > 2 && entry.front() == '[' && entry.back() == ']' && entry[1] != '-')
        return entry.substr(1, entry.size() - 2);
    return "";
}

void Modify(HWND dialog) {
    std::string name;
    int kind = 0;
    switch (g_state.lastList) {
        case kProjects:
            kind = 1;
            name = ListSelection(dialog, kProjectsList);
            break;
        case kDirectories:
            kind = 2;
            name = DirectoryEntryName(ListSelection(dialog, kDirectoriesList));
            break;
        case kFiles:
            kind = 3;
            name = ListSelection(dialog, kFilesList);
            if (!name.empty() && name.back() == '.') name.pop_back();
            break;
        default:
            return;
    }
    if (!ModifyProjectEntry(kind, &name)) return;
    if (kind == 1) {
        FillProjects(dialog);
        SetEditBoxText(dialog, kFileNameEdit, name.empty() ? "." : ProjectDirectory(name));
    } else {
        SetEditBoxText(dialog, kFileNameEdit, ".");
    }
    PostMessageA(dialog, WM_COMMAND, IDOK, 0);  // the dialog reads the directory again
}

UINT_PTR Command(HWND dialog, int id, int code) {
    switch (id) {
        case kProjectsList:
            g_state.lastList = kProjects;
            EnableDlgControl(dialog, kModifyButton, true);
            if (code == LBN_SELCHANGE) {
                g_state.selection = ListSelection(dialog, kProjectsList);
                SetEditBoxText(dialog, kFileNameEdit, ProjectDirectory(g_state.selection));
            } else if (code == LBN_DBLCLK) {
                const std::string directory = EditText(dialog, kFileNameEdit);
                if (HostEntryAt(String(directory.c_str())) != HostEntry::kFolder) {
                    std::string name = g_state.selection, chosen = directory;
                    if (SelectDirectoryDialog(IDS_INVALID_PROJECT, &name, &chosen, false)) {
                        if (LogicalDrive* d = FindLogicalDrive(String(name.c_str()))) RemoveLogicalDrive(d);
                        AddLogicalDriveAndSave(String(name.c_str()), String(chosen.c_str()));
                        SetEditBoxText(dialog, kFileNameEdit, chosen);
                    }
                }
                PostMessageA(dialog, WM_COMMAND, IDOK, 0);
            }
            SetPreview(dialog, "");
            return 0;
        case kFilesList:
            g_state.lastList = kFiles;
            EnableDlgControl(dialog, kModifyButton, true);
            if (code == LBN_SELCHANGE) SetPreview(dialog, ListSelection(dialog, kFilesList));
            return 0;
        case kDirectoriesList:
            g_state.lastList = kDirectories;
            EnableDlgControl(dialog, kModifyButton, true);
            if (code == LBN_SELCHANGE) {
                const std::string directory = DirectoryEntryName(ListSelection(dialog, kDirectoriesList));
                // A folder robot previews the document robot\robot inside it.
                SetPreview(dialog, directory.empty() || directory == ".." ? "" : directory + "\\" + directory);
            }
            return 0;
        case kTypesCombo:
            if (code == CBN_SELCHANGE) {
                const LRESULT index = SendDlgItemMessageA(dialog, kTypesCombo, CB_GETCURSEL, 0, 0);
                const LRESULT length = SendDlgItemMessageA(dialog, kTypesCombo, CB_GETLBTEXTLEN, index, 0);
                std::vector<char> description(length > 0 ? static_cast<std::size_t>(length) + 1 : 1, '\0');
                if (length > 0)
                    SendDlgItemMessageA(dialog, kTypesCombo, CB_GETLBTEXT, index,
                                        reinterpret_cast<LPARAM>(description.data()));
                const std::string extension = ExtensionFromDescription(description.data());
                const std::string name = EditText(dialog, kFileNameEdit);
                if (!extension.empty() && !name.empty() && name.find('*') == std::string::npos)
                    SetEditBoxText(dialog, kFileNameEdit, ReplaceExtension(name, extension));
                SetPreview(dialog, "");
            }
            return 0;
        case kDrivesCombo:
            SetPreview(dialog, "");
            return 0;
        case kFileNameEdit:
            // Typing a name drops the preview; the dialog copying the chosen file into the
            // name keeps it, or the next repaint of the square would lose the picture.
            if (code == EN_CHANGE && EditText(dialog, kFileNameEdit) != g_state.previewFile)
                g_state.previewFile.clear();
            return 0;
        case kModifyButton:
            Modify(dialog);
            return 1;
        case kShowPreview:
            g_state.preview = !g_state.preview;
            SetDlgButtonCheck(dialog, kShowPreview, g_state.preview);
            WriteProfileString("GLOBAL", "ShowPreviewFiles", g_state.preview ? "ON" : "OFF");
            DrawFilePreview(dialog, g_state.previewFile, g_state.preview, kPreviewSquare);
            return 1;
        case IDOK: {
            // A project name ("Models:") moves the dialog to the project's directory.
            const std::string name = EditText(dialog, kFileNameEdit);
            if (name.size() > 2 && name.back() == ':') {
                const bool known = FindLogicalDrive(String(name.c_str())) != nullptr;
                const std::string directory = ProjectDirectory(name);
                if (!known) FillProjects(dialog);
                if (!directory.empty()) SetEditBoxText(dialog, kFileNameEdit, directory);
            }
            return 0;
        }
        case IDCANCEL:
            StopMovie();
            return 0;
        default:
            return 0;
    }
}

void ReplaceSeparators(std::string* filter) { *filter = MakeDialogFilter(*filter); }

}  // namespace

UINT_PTR CALLBACK FileDialogHook(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_INITDIALOG: {
            g_state.dialog = dialog;
            g_state.previewFile.clear();
            std::string show;
            GetProfileString("GLOBAL", "ShowPreviewFiles", "ON", &show);
            g_state.preview = show == "ON";
            SetDlgButtonCheck(dialog, kShowPreview, g_state.preview);
            DisableAllWindows();
            CenterWindow(dialog);
            SetDlgControlText(dialog, IDOK, g_state.okText);
            EnableDlgControl(dialog, kModifyButton, false);
            FillProjects(dialog);
            SendDlgItemMessageA(dialog, kFileNameEdit, EM_SETSEL, 0, -1);
            FocusDlgControl(dialog, kFileNameEdit);
            g_state.lastList = kNoList;
            return 1;
        }
        case WM_COMMAND:
            return Command(dialog, LOWORD(wParam), HIWORD(wParam));
        case WM_DRAWITEM: {
            DlgMessage m;
            m.Set(dialog, message, wParam, lParam);
            if (m.DrawItemControlId() == kPreviewSquare) {
                DrawPreviewItem(&m, g_state.previewFile, g_state.preview);
                return 1;
            }
            return 0;
        }
        case WM_DESTROY:
            StopMovie();
            EnableAllWindows();
            g_state.dialog = nullptr;
            return 0;
        default:
            return 0;
    }
}

int FileDialog(HWND parent, int titleId, int okTextId, int filterId, std::string* path, std::string* extension,
               bool save) {
    SetAbortDragFlag(false);
    // The parent is given back as it was found: one held disabled (the Material window's
    // preview holds the frame) stays so.
    const bool parentEnabled = parent && IsWindowEnabled(parent);
    if (parent) EnableWindow(parent, FALSE);
    std::string title = ResourceText(titleId);
    std::string start = *path;
    if (titleId == IDS_LOCATE_FILE) {
        String name(path->c_str());
        title += " (" + std::string(name.FileName().Text() ? name.FileName().Text() : "") + ") ";
        start.clear();
    }
    g_state.okText = OkButtonText(ResourceText(okTextId));
    const std::string filterText = ResourceText(filterId);
    std::string filter = filterText;
    ReplaceSeparators(&filter);
    filter.push_back('\0');
    LogicalDrivesToOffer();

    String resolved;
    ResolveFilePath(String(start.c_str()), &resolved);
    std::string file = resolved.Text() ? resolved.Text() : start;
    std::string directory;
    const std::size_t slash = LastSeparatorIndex(file);
    if (slash != std::string::npos) {
        directory = file.substr(0, slash);
        file = file.substr(slash + 1);
    }
    std::vector<char> buffer = PathBuffer(file);

    OPENFILENAMEA ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = parent;
    ofn.hInstance = GetInstance();
    ofn.lpstrFilter = filter.c_str();
    ofn.nFilterIndex = extension ? static_cast<DWORD>(FilterIndexForExtension(filterText, *extension)) : 1;
    ofn.lpstrFile = buffer.data();
    ofn.nMaxFile = static_cast<DWORD>(buffer.size());
    ofn.lpstrInitialDir = directory.empty() ? nullptr : directory.c_str();
    ofn.lpstrTitle = title.c_str();
    ofn.Flags = OFN_HIDEREADONLY | OFN_ENABLEHOOK | OFN_ENABLETEMPLATE | (save ? OFN_OVERWRITEPROMPT : 0);
    ofn.lpfnHook = FileDialogHook;
    ofn.lpTemplateName = MAKEINTRESOURCEA(kOpenTemplate);
    // Under Wine a path longer than the buffer comes back as a success, cut: it is refused
    // as the system refuses it elsewhere.
    bool chosen = (save ? GetSaveFileNameA(&ofn) : GetOpenFileNameA(&ofn)) != FALSE;
    if (!chosen) {
        ReportDialogFailure();
    } else if ((chosen = WholePathReturned(buffer))) {
        if (save && extension) {
            const std::string chosenExtension = FilterExtension(filterText, static_cast<int>(ofn.nFilterIndex));
            if (!chosenExtension.empty() && chosenExtension != "*") *extension = chosenExtension;
        }
        *path = buffer.data();
    }
    if (parentEnabled) {
        EnableWindow(parent, TRUE);
        SetFocus(parent);
    }
    return chosen ? 1 : 0;
}

namespace {

// The file chosen last of a kind, where the next dialog of that kind starts. A path longer
// than a setting's value would come back cut, naming another file or folder: none is kept
// then, and the next dialog starts from its pattern.
void RememberLastFile(const std::string& kind, const std::string& path) {
    if (kind.empty()) return;
    if (LineHolds(path))
        WriteProfileString("FILES", LastFileKey(kind), path);
    else
        DeleteProfileKey("FILES", LastFileKey(kind));
}

}  // namespace

int OpenFileDialog(HWND parent, int titleId, int filterId, std::string* path, std::string* extension,
                   const std::string& kind) {
    const std::string pattern = "*." + (extension ? *extension : std::string("*"));
    if (path->empty() && !kind.empty()) {
        GetProfileString("FILES", LastFileKey(kind), pattern, path);
        // A path longer than a settings value comes back cut, naming another file or folder:
        // the dialog starts from the pattern instead.
        if (path->size() + 1 >= kSettingsValueBytes &&
            (EndsInHalfCharacter(path->c_str()) || HostEntryAt(String(path->c_str())) == HostEntry::kNothing))
            *path = pattern;
    }
    if (path->empty()) *path = " ";
    if (!FileDialog(parent, titleId, IDS_OPEN, filterId, path, extension, false)) return 0;
    RememberLastFile(kind, *path);
    return 1;
}

int SaveFileDialog(int titleId, int filterId, std::string* path, std::string* extension, const std::string& kind,
                   int okTextId) {
    if (path->empty()) *path = " ";
    if (!FileDialog(GetFrameWindow(), titleId, okTextId, filterId, path, extension, true)) return 0;
    const std::string name = FileNameOf(*path);
    if (name.find('.') == std::string::npos && extension && !extension->empty()) {
        *path += "." + *extension;
        // The dialog asked about the name as typed ("walk"); the file the save would replace
        // is the one with the type's extension ("walk.cho"), asked about here.
        if (HostEntryAt(ResolvedFileName(String(path->c_str()))) == HostEntry::kFile &&
            MessageBoxRes(kMsgFileExists, 1) != 1)
            return 0;
    }
    if (!CreateDirectoryPath(String(path->c_str()))) return 0;
    RememberLastFile(kind, *path);
    return 1;
}

// ---- Select a directory -------------------------------------------------------------------

namespace {
struct SelectState {
    std::string name;
    std::string directory;  // the one the dialog showed at OK
    bool editable = true;
};
SelectState g_select;

UINT_PTR CALLBACK SelectDirectoryHook(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    if (message == WM_INITDIALOG) {
        SetEditBoxText(dialog, kProjectNameEdit, g_select.name);
        EnableDlgControl(dialog, kProjectNameEdit, g_select.editable);
        FocusDlgControl(dialog, kProjectNameEdit);
        CenterWindow(dialog);
        return 0;
    }
    if (message == WM_COMMAND && LOWORD(wParam) == kSelectOk) {
        std::string name = EditText(dialog, kProjectNameEdit);
        if (name.empty() || name.back() != ':') name += ':';
        g_select.name = name;
        g_select.directory = HostCurrentFolder().Text();
        // A dummy file name makes the platform accept the directory it shows.
        SetEditBoxText(dialog, kFileNameEdit, "dummy");
        PostMessageA(dialog, WM_COMMAND, IDOK, 0);
        return 1;
    }
    return 0;
}
}  // namespace

int SelectDirectoryDialog(int titleId, std::string* projectName, std::string* directory, bool nameEditable) {
    return SelectDirectoryDialogTitled(ResourceText(titleId), projectName, directory, nameEditable);
}

bool LocateFileDialog(const std::string&, const std::string& name, std::string* path) {
    std::string chosen = name;  // the dialog builds its title from this name, then starts empty
    if (!FileDialog(GetFrameWindow(), IDS_LOCATE_FILE, IDS_OPEN, IDS_ALL_FILES_FILTER, &chosen, nullptr, false)) {
        return false;
    }
    *path = chosen;
    return true;
}

bool ChooseDirectory(const std::string& title, std::string* directory) {
    std::string name;
    return SelectDirectoryDialogTitled(title, &name, directory, false) != 0;
}

int SelectDirectoryDialogTitled(const std::string& title, std::string* projectName, std::string* directory,
                                bool nameEditable) {
    g_select.name = *projectName;
    g_select.editable = nameEditable;
    std::vector<char> buffer = PathBuffer("dummy");
    OPENFILENAMEA ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = GetFrameWindow();
    ofn.hInstance = GetInstance();
    ofn.lpstrFilter = "*.*\0*.*\0";
    ofn.lpstrFile = buffer.data();
    ofn.nMaxFile = static_cast<DWORD>(buffer.size());
    ofn.lpstrInitialDir = directory->empty() ? nullptr : directory->c_str();
    ofn.lpstrTitle = title.c_str();
    ofn.Flags = OFN_HIDEREADONLY | OFN_ENABLEHOOK | OFN_ENABLETEMPLATE | OFN_NOVALIDATE;
    ofn.lpfnHook = SelectDirectoryHook;
    ofn.lpTemplateName = MAKEINTRESOURCEA(kSelectDirectoryTemplate);
    if (!GetOpenFileNameA(&ofn)) {
        ReportDialogFailure();
        return 0;
    }
    if (!WholePathReturned(buffer)) return 0;
    *projectName = g_select.name;
    std::string chosen = buffer.data();
    const std::size_t slash = LastSeparatorIndex(chosen);
    *directory = slash == std::string::npos ? g_select.directory : chosen.substr(0, slash);
    return 1;
}

// ---- Modify --------------------------------------------------------------------------------

namespace {
struct ModifyState {
    int titleId = 0;
    std::string name;
    int kind = 0;
};
ModifyState g_modify;

INT_PTR CALLBACK ModifyDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
        case WM_INITDIALOG:
            SetWindowTextA(dialog, ResourceText(g_modify.titleId).c_str());
            SetEditBoxText(dialog, kModifyNameEdit, g_modify.name);
            SendDlgItemMessageA(dialog, kModifyNameEdit, EM_LIMITTEXT, g_modify.name.size(), 0);
            EnableDlgControl(dialog, IDOK, g_modify.kind != 2);
            EnableDlgControl(dialog, kModifyNew, g_modify.kind != 3);
            CenterWindow(dialog);
            return 1;
        case WM_COMMAND: {
            const int id = LOWORD(wParam);
            if (id == IDOK || id == kModifyNew || id == kModifyDelete) {
                g_modify.name = EditText(dialog, kModifyNameEdit);
                EndDialog(dialog, id);
            } else if (id == IDCANCEL) {
                EndDialog(dialog, 0);
            }
            return 1;
        }
        case WM_CLOSE:
            EndDialog(dialog, 0);
            return 1;
        default:
            return 0;
    }
}

bool AskText(int promptId, std::string* text) { return Seam().RequestText(ResourceText(promptId), text); }
}  // namespace

int RunDlgModify(int titleId, std::string* name, int kind) {
    if (name->empty()) return 0;
    g_modify = ModifyState{titleId, *name, kind};
    const INT_PTR pressed = DialogBoxParamA(GetInstance(), "DLGMODIFY", GetFrameWindow(), ModifyDlgProc, 0);
    *name = g_modify.name;
    return pressed > 0 ? static_cast<int>(pressed) : 0;
}

int ModifyProjectEntry(int kind, std::string* name) {
    static const int kTitles[] = {0, IDS_MODIFY_PROJECT, IDS_MODIFY_DIRECTORY, IDS_MODIFY_FILE};
    if (kind < 1 || kind > 3) return 0;
    const int button = RunDlgModify(kTitles[kind], name, kind);
    if (kind == 1) {
        if (button == 1) {
            LogicalDrive* drive = FindLogicalDrive(String(name->c_str()));
            if (!drive) return 0;
            std::string newName = drive->name.Text(), directory = drive->directory.Text();
            if (!SelectDirectoryDialog(IDS_MODIFY_THIS_PROJECT, &newName, &directory, true)) return 0;
            RemoveLogicalDrive(drive);
            AddLogicalDriveAndSave(String(newName.c_str()), String(directory.c_str()));
            *name = newName;
            return 1;
        }
        if (button == 401) {
            std::string newName, directory;
            if (!SelectDirectoryDialog(IDS_ENTER_NEW_PROJECT, &newName, &directory, true)) return 0;
            if (!AddLogicalDriveAndSave(String(newName.c_str()), String(directory.c_str()))) return 0;
            *name = newName;
            return 1;
        }
        if (button == 402) {
            if (LogicalDrive* drive = FindLogicalDrive(String(name->c_str()))) RemoveLogicalDrive(drive);
            SaveLogicalDrives();
            name->clear();
            if (g_state.dialog) SetEditBoxText(g_state.dialog, kFileNameEdit, ".");
            return 1;
        }
        return 0;
    }
    if (kind == 2) {
        if (button == 401) {
            std::string directory;
            if (!AskText(IDS_NEW_DIRECTORY_NAME, &directory) || directory.empty()) return 0;
            return HostMakeFolder(String(directory.c_str())) ? 1 : 0;
        }
        if (button == 402) {
            const std::string directory = *name;
            name->clear();
            if (directory.empty() || directory == "." || directory == "..") return 0;
            // The folder list names the current folder's own folders, so the name is taken
            // where the dialog stands, before it steps out to the parent (no folder can be
            // removed while it is the current one). Only a name that is no folder here but
            // the current folder's own name means the current folder itself.
            const std::string current = HostCurrentFolder().Text();
            if (current.empty()) return 0;  // a folder the code page cannot name
            std::string target = current + "\\" + directory;
            if (HostEntryAt(String(target.c_str())) == HostEntry::kNothing &&
                SameFileName(FileNameOf(current).c_str(), directory.c_str()))
                target = current;
            SetCurrentDirectoryA("..");
            return RemoveDirectoryA(target.c_str()) ? 1 : 0;
        }
        return 0;
    }
    if (button == 1) {
        std::string newName = *name;
        if (!AskText(IDS_NEW_NAME, &newName) || newName.empty()) return 0;
        if (!MoveFileA(name->c_str(), newName.c_str())) return 0;
        *name = newName;
        return 1;
    }
    if (button == 402) {
        const bool removed = HostRemoveFile(String(name->c_str()));
        name->clear();
        return removed ? 1 : 0;
    }
    return 0;
}
