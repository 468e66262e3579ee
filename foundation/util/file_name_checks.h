// File names as Windows takes them, for names that come from documents: a document may
// hold any text where a file name belongs, and some texts are not files of a folder at all.
// Device names (CON, PRN, AUX, NUL, COM1-9, LPT1-9, CONIN$, CONOUT$, CLOCK$: in any
// folder, with any extension) open the device; a colon after the drive names an alternate
// data stream of a file ("x.tga:stream"); "\\.\" and "\\?\" reach the device namespace.
// Two more names would be one file to some of the system's calls and another (or none) to
// the rest: a name ending in half a character, and a path longer than the system's limit.
// Also the comparisons that say whether a path lies in a folder's tree, its names taken as
// the file system will take them when the file is opened.
#pragma once

#include <cstddef>

#include "foundation/util/text_string.h"

enum FileNameFault {
    kFileNameSound = 0,
    kFileNameDevice,
    kFileNameStream,
    kFileNameHalfChar,
    kFileNameTooLong
};

// The longest path every call of the system takes, in the units SystemUnits counts: on
// Windows MAX_PATH less its NUL, where the "A" calls stop (Wine's take one more; the C
// library's opens take far longer paths, which is why a longer one is never handed on); on
// native hosts PATH_MAX less its NUL.
constexpr std::size_t kLongestPath =
#ifdef _WIN32
    259;
#else
    4095;
#endif
// The length of the path as the system measures it against kLongestPath: on Windows the
// longer of the text and the full path the system makes of it (a relative path is measured
// with the current folder before it).
std::size_t PathLength(const char* path);

// What is wrong with a path whose logical drive, if any, is already mapped; every part is
// looked at, not only the file name. A name that ends in half a character
// (kFileNameHalfChar) or a path past kLongestPath (kFileNameTooLong) reaches no file.
FileNameFault CheckFileName(const char* path);
// True when the text is a device name as Windows sees a path part ("nul", "COM1.tga",
// "con .txt").
bool IsDeviceName(const char* part);
// Says why the path is refused ("... name devices, not files: [path]"), through the seam.
void ShowFileNameRefusal(FileNameFault fault, const String& path);

// True when the text can be one part of a path that the program makes from it (a figure's
// name as a folder): not empty, no separator or colon, not only dots and blanks (".." would
// climb out), no device name and no half character at its end.
bool IsSoundNamePart(const char* part);

// True for a network path: "\\host\share\..." (or with "/").
bool IsNetworkPath(const char* path);
// The path with its "." parts left out and each ".." taking back the part before it (never
// the root: "C:", "\\host\share", "\" or "/"), parts joined by "\". Other names stand as the
// file system keeps them: on Windows a path of a drive or a share is first made full as
// every open makes it ("doc." is the folder "doc", "doc " is not); elsewhere every name is
// literal. A relative path stays relative. Give it a path as it was named, not one it gave:
// each time Windows makes a path full, a folder's name loses another trailing dot.
String NormalPath(const char* path);
// The same for a folder, taken as the opens of its files take it: on Windows its own name
// keeps its trailing blanks there ("C:\\work\\doc " is the folder "doc ", not "doc").
String NormalFolder(const char* folder);
// True for a folder that is a root ("C:\\", "C:", "\\\\host\\share", "\\", "/") or empty: a save's
// folder tree is never a whole disk.
bool IsRootFolder(const char* path);
// True when path is folder or lies below it, taken as NormalPath and NormalFolder give
// them, their names compared as the file system compares them (ignoring case on Windows
// only). A relative path lies in no absolute folder's tree.
bool IsInFolderTree(const char* path, const char* folder);
