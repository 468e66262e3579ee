// The program's own folder: where its project list, help file and graphics-assist drivers
// lie. The system names the program's file in UTF-16; the name is turned into the code page
// once, refusing every character the code page would hold only by a "best fit" (under 932
// the folder A¥B would come back as A\B, another folder, and ā would come back as a). Where
// the code page cannot hold the folder's name the program goes on in it all the same: by
// the folder's short name when it has one the code page holds, else as the current folder,
// where bare names reach it; and it says so once, at start.
//
// The other names the system gives the program take the same way in: the temporary folder,
// the Windows folder (where the settings file lives), a whole path made in the current
// folder, the registry's texts and the command line. Each is asked for in UTF-16 and turned
// into the code page by CodePageName alone, never by the system's "A" calls, which convert
// with a best fit.
#pragma once

#include <string>

// How the code page holds the name of a folder the system gave (the program's, the
// temporary folder, the Windows folder).
enum class FolderNaming {
    kWhole,      // as it is
    kShortName,  // only by its short name
    kUnnamed,    // not at all (the program's folder: bare names reach it while it is the current folder)
};

// The program's folder in the code page, ending in a separator; empty when the code page
// cannot name it. Taken from the system on the first call (or by EnterProgramFolder).
const std::string& ProgramFolder();
FolderNaming ProgramFolderNamed();

// At start: takes the program's folder, makes it the current folder and, when the code page
// cannot hold its name, says so (messages 13480 and 13481).
void EnterProgramFolder();

// The file of a module of the program (null: the program itself) in the code page; false
// when the system gives no name or the code page cannot hold it.
bool ModuleFileName(void* module, std::string* name);

#ifdef _WIN32
// A name of the system's wide calls in the code page, only when the code page holds every
// character of it as it is and the name converts back to the same one (no best fit, no
// default character).
bool CodePageName(const wchar_t* wide, std::string* name);

// The short name the system gives a file or folder it names in UTF-16, only when that name
// leads to the same file or folder (the same file identity): a short name may be a hash of
// the long name (Wine makes them so), which two names can share, and an open of it reaches
// whichever the folder lists first. Empty when there is none, or none that leads there.
std::wstring SameShortName(const std::wstring& path);

#ifdef _WIN32
// True when both wide names reach one file or folder (the same disk and number there); false
// when either reaches nothing, or the disk numbers no files (which tells nothing).
bool SameWideFile(const std::wstring& a, const std::wstring& b);
#endif

// A name of the code page as the system's wide calls take it; false for bytes that are no
// text of the code page.
bool WideSystemName(const std::string& name, std::wstring* wide);

// EnterProgramFolder with the program's file given (a test puts the program anywhere).
void EnterProgramFolderOf(const std::wstring& programFile);

// A folder the system names in UTF-16, in the code page and ending in a separator: by its
// whole name, else by its short name (one that leads to that folder); empty (kUnnamed) when
// the code page holds neither.
FolderNaming CodePageFolder(const std::wstring& folder, std::string* name);

// The system's temporary folder (TMP, TEMP, ...) as CodePageFolder names it. When the code
// page cannot name it (kUnnamed) the name is the Windows folder's Temp folder, else the
// program's folder, so temporary files still go to a folder of their own.
// systemName, when given, receives the folder as the system names it (for a message).
FolderNaming SystemTempFolder(std::string* name, std::wstring* systemName = nullptr);

// The Windows folder, where the settings file lives, as CodePageFolder names it.
FolderNaming WindowsFolder(std::string* name);

// The whole path of a name of the code page (a relative one is taken in the current folder,
// whose name the code page may not hold: the program enters its own folder by its wide
// name); false when the code page cannot hold the whole path exactly.
bool WholePathName(const std::string& name, std::string* whole);

// The program's command line as the system holds it (UTF-16), after the program's own name
// and the blanks that follow it: the text WinMain's ANSI line is made from with a best fit.
std::wstring ProgramArguments();
// The same cut of a command line given.
std::wstring ArgumentsOf(const wchar_t* commandLine);

// A name of the system's wide calls shown in the code page: a character it cannot hold is
// shown as its default character ("?"), never as a look-alike. Without a last separator.
std::string ShownSystemName(std::wstring wide);
#endif
