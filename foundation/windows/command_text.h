// Small text rules of the start-up and the shell: the command line's quotes, the status
// bar's "key|text" hints and the commands that the registry associates with a file type.
#pragma once

#include <string>

// The file named on the command line: a text wrapped in a pair of double quotes loses
// both quotes; anything else (a lone quote included) is used as it stands.
std::string CommandLineFileName(const std::string& commandLine);

// A hint text split at its first '|' (a character of its own, never the second byte of
// one) into the key field and the text field; without a '|' the key is " " and the text is
// the whole hint.
void SplitHint(const std::string& hint, std::string* key, std::string* text);

// How a registered "open" command starts a program on a document.
struct ShellLaunch {
    std::string program;
    std::string parameters;
};

// Builds the launch for `command` (as stored under ...\shell\<verb>\command) and the
// document `path`: the document replaces the first %1 / %L / %* placeholder (or is
// appended), always quoted so paths with blanks stay one argument; a quoted program path
// keeps its blanks. An empty command gives an empty program.
ShellLaunch MakeShellLaunch(const std::string& command, const std::string& path);

// Milliseconds since start in sixtieths of a second, in 64 bits (no overflow after hours).
unsigned long long MillisecondsToSixtieths(unsigned long long milliseconds);
