// Names as characters of the system's code page. The program's text is single bytes in the
// code page the system gives it (1252 on a Western system, 932 on a Japanese one); there a
// character may take two bytes, and its second byte may be "\" or an ASCII letter (ソ is
// 83 5C, 山 is 8E 52 and 屍 8E 72). So a name is scanned character by character, never
// byte by byte, and case is folded on whole characters as the file system folds it.
//
// Native builds name files in UTF-8, whose characters of several bytes never hold an ASCII
// byte, and compare file names literally; their tests can take names as code page 932 does
// (SimulateCodePageForTests) to run the same scans.
#pragma once

#include <cstddef>
#include <string>

// True when the byte begins a character of two bytes in the system's code page.
bool IsLeadByte(char c);

// The character after the one at p: a lead byte takes the byte after it along (unless that
// is the end). At the end of the text, p itself.
const char* NextChar(const char* p);
inline char* NextChar(char* p) { return const_cast<char*>(NextChar(static_cast<const char*>(p))); }

// The last "\" or "/" of the text (with `colonToo`, also ":"), taken on whole characters;
// null when there is none (or the text is null).
const char* LastSeparator(const char* text, bool colonToo = false);
// True when the text's last character is "\" or "/".
bool EndsWithSeparator(const char* text);
// True when the text ends in half a character: a lead byte with nothing after it. The
// system's calls disagree about such a name (the "A" calls drop the byte, the C library's
// opens turn it into "・"), so it is never handed to them.
bool EndsInHalfChar(const char* text);
// The text cut to at most `bytes` bytes without cutting a character (a lead byte at the very
// end of the text counts as a character of its own here).
std::size_t WholeCharsWithin(const char* text, std::size_t bytes);
// The length of the text as the system counts a path: UTF-16 units on Windows (a kanji is
// one, whatever its bytes), bytes on native hosts.
std::size_t SystemUnits(const char* text);
// The bytes of the longest start of the text, on whole characters, that is at most `units`
// long as SystemUnits counts.
std::size_t SystemUnitsWithin(const char* text, std::size_t units);
// The bytes of the longest start of a name, on whole characters, that a folder whose names
// hold at most `limit` units takes in every form the system may keep it in: its code-page
// bytes, UTF-16 units on a Windows disk, UTF-8 bytes where Wine keeps it on a Unix disk
// (ソ is two, one and three).
std::size_t NameStartWithin(const char* name, std::size_t limit);

// Texts compared with the letters A-Z folded (the program's names: segments, materials,
// logical drives), a character of two bytes compared as it stands: strcmp-like.
int CompareNoCaseChars(const char* a, const char* b);
// The letters a-z to upper case in place, characters of two bytes left as they are.
void UpperAsciiChars(char* text);

// File names as the file system compares them: on Windows each character is converted as
// the opens convert it (so a code the code page leaves unassigned, 85 40 in 932, is the "・"
// the opens make of it) and case is folded on whole characters (É is é, Ａ is ａ, 山 is not
// 屍); native hosts compare bytes.
bool SameFileName(const char* a, const char* b);
// A key that is the same for two names exactly when SameFileName takes them as one (for
// maps of files); not a name to open.
std::string FileNameKey(const char* name);
// The bytes of `text` that its start `prefix` covers, compared as SameFileName compares
// (whole characters); 0 when text does not start with prefix (or prefix is empty).
std::size_t FileNamePrefixLength(const char* text, const char* prefix);
// The longest start two paths share, compared as SameFileName compares but folding the
// letters A-Z on native hosts too (stored paths are compared so everywhere): the bytes of a
// and of b it covers. Never cuts a character.
void CommonNameStart(const char* a, const char* b, std::size_t* inA, std::size_t* inB);

// Paths kept in std::string, scanned as LastSeparator scans them: the index of the last
// "\" or "/" (with `colonToo`, also ":"), std::string::npos when there is none (never the
// second byte of a character, as find_last_of would take it).
std::size_t LastSeparatorIndex(const std::string& text, bool colonToo = false);
// The file name of a path: what follows its last "\", "/" or ":" (the whole text without
// one).
std::string FileNameOf(const std::string& path);
// strpbrk on whole characters: the first character of the text that is one of the ASCII
// characters of `set` ("\\/:" in "ソファ" finds none); null when there is none.
const char* FirstCharOf(const char* text, const char* set);
// Two spellings of one file's path: "/" and "\" alike, case folded as CommonNameStart
// folds it (on Windows as the file system does; native hosts fold the letters A-Z, so a
// name a document keeps in another case still finds its file's record).
bool SameFilePath(const char* a, const char* b);
// A key that is the same for two paths exactly when SameFilePath takes them as one (for maps
// of paths); not a path to open.
std::string FilePathKey(const char* path);

// Native tests: names taken as code page `codePage` (932) takes them, or as the host does
// (0). No effect in Windows builds, whose code page is the system's.
void SimulateCodePageForTests(int codePage);
