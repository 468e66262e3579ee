// The text rules of the program's file dialogs: filter strings with their own separator,
// the type chosen for an extension, the OK button's text and the remembered last file
// of each document kind.
#pragma once

#include <string>

// A filter "Desc|*.ext|Desc2|*.e2|" in the platform's form: its last character (the
// separator) replaced by NUL everywhere, however long the filter.
std::string MakeDialogFilter(const std::string& filter);
// The 1-based index of the type whose pattern is "*." + extension (any case), else 1.
int FilterIndexForExtension(const std::string& filter, const std::string& extension);
// The lower-cased extension of the pattern of type `index` (1-based), "" when none.
std::string FilterExtension(const std::string& filter, int index);
// The OK button's text: "&" + text unless it begins with "C".
std::string OkButtonText(const std::string& text);
// The three characters after "(" in a type's description ("Segment Files (seg)" -> "seg").
std::string ExtensionFromDescription(const std::string& description);
// `name` with its extension replaced (or added) by `extension`.
std::string ReplaceExtension(const std::string& name, const std::string& extension);
// The FILES key that remembers the last file of a kind ("CHO" -> "LastCHOName").
std::string LastFileKey(const std::string& kind);
