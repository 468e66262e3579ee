// The seam's Windows body: message boxes, string-table texts from the program's
// resources, the busy cursor, Escape polling, status-bar progress text and the text
// request dialog. WinMain installs it with InstallSeam.
#pragma once

#include <string>

#include "foundation/util/user_seam.h"
#include "foundation/windows/win32.h"

class Win32Seam : public UserSeam {
public:
    short MessageBox(int textId, const std::string& text, int kind, const std::string& caption) override;
    bool LoadText(int id, std::string* text) override;
    void SetBusy(bool busy) override;
    bool AbortRequested() override;
    void ProgressText(const std::string& text) override;
    bool SelectDirectory(const std::string& title, std::string* directory) override;
    bool LocateFile(const std::string& prompt, const std::string& name, std::string* path) override;
    bool RequestText(const std::string& prompt, std::string* text) override;
};

// Where the seam asks for a directory (an unknown project's): by default a text request;
// the program installs its Select-a-Directory dialog.
using DirectoryChooser = bool (*)(const std::string& title, std::string* directory);
void SetDirectoryChooser(DirectoryChooser chooser);

// Where the seam asks for a moved file ("Locate this File:"): by default a text request;
// the program installs its open-file dialog.
using FileLocator = bool (*)(const std::string& prompt, const std::string& name, std::string* path);
void SetFileLocator(FileLocator locator);

// The buttons and icon (MB_... flags) and the sound (MB_ICON... / MB_OK) of a box kind 0..7.
UINT MessageBoxStyle(int kind);
UINT MessageBoxSound(int kind);
// The seam's result for a MessageBoxA result: 1 OK/Yes/Retry, 0 No/Abort, -1 Cancel or
// closed, 2 Ignore.
short MapMessageBoxResult(int result);

// The one-line text request ("DlgStringRequest"): *text offered, replaced on OK. 1 OK, 0 cancelled.
int RequestString(const std::string& prompt, std::string* text);
int RequestStringRes(int promptId, std::string* text);
// Offers the value as "%g", reads the answer with "%f" (unchanged when it is no number).
int RequestFloatRes(int promptId, float* value);
