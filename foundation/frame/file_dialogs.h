// The program's open and save dialogs: the platform's file dialog on the program's own
// template with a Projects list of the logical drives, a Modify button for projects,
// directories and files, and a preview square; the directory chooser that names a project;
// and the last file of each document kind, kept in section FILES.
#pragma once

#include <string>

#include "foundation/windows/win32.h"

// Template ids.
constexpr int kOpenTemplate = 1536;
constexpr int kSelectDirectoryTemplate = 1537;

// 1 chosen (path holds the file; in save mode with an extension, `extension` takes the
// chosen type's), 0 cancelled.
int FileDialog(HWND parent, int titleId, int okTextId, int filterId, std::string* path, std::string* extension,
               bool save);
// Open: an empty path starts from FILES Last<kind>Name (or "*." + extension); the choice
// is remembered under the same key.
int OpenFileDialog(HWND parent, int titleId, int filterId, std::string* path, std::string* extension,
                   const std::string& kind);
// Save: a name without "." gets the chosen extension; the folder is made when missing.
int SaveFileDialog(int titleId, int filterId, std::string* path, std::string* extension, const std::string& kind,
                   int okTextId);
// Picks a directory and names a project for it: 1 on OK.
int SelectDirectoryDialog(int titleId, std::string* projectName, std::string* directory, bool nameEditable);
int SelectDirectoryDialogTitled(const std::string& title, std::string* projectName, std::string* directory,
                                bool nameEditable);
// The seam's directory question answered by the Select-a-Directory dialog.
bool ChooseDirectory(const std::string& title, std::string* directory);
// The seam's "Locate this File:" question answered by the open dialog, titled with the
// missing file's name and starting with an empty name.
bool LocateFileDialog(const std::string& prompt, const std::string& name, std::string* path);
// "DLGMODIFY": 1 Modify, 401 New, 402 Delete, 0 Cancel (or no name). `name` is read back.
int RunDlgModify(int titleId, std::string* name, int kind);
// Kind 1 project, 2 directory, 3 file: 1 done, 0 cancelled.
int ModifyProjectEntry(int kind, std::string* name);

UINT_PTR CALLBACK FileDialogHook(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
