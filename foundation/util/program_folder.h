// The program's own folder: where its project list, help file and graphics-assist drivers
// lie. The system names the program's file in UTF-16; the name is turned into the code page
// once, refusing every character the code page would hold only by a "best fit" (under 932
// the folder A¥B would come back as A\B, another folder, and ā would come back as a). Where
// the code page cannot hold the folder's name the program goes on in it all the same: by
// the folder's short name when it has one the code page holds, else as the current folder,
// where bare names reach it; and it says so once, at start.
#pragma once

#include <string>

// How the code page holds the name of the program's folder.
enum class ProgramFolderNaming {
    kWhole,      // as it is
    kShortName,  // only by its short name
    kUnnamed,    // not at all: bare names reach it while it is the current folder
};

// The program's folder in the code page, ending in a separator; empty when the code page
// cannot name it. Taken from the system on the first call (or by EnterProgramFolder).
const std::string& ProgramFolder();
ProgramFolderNaming ProgramFolderNamed();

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

// EnterProgramFolder with the program's file given (a test puts the program anywhere).
void EnterProgramFolderOf(const std::wstring& programFile);
#endif
