// String-table texts and message boxes, through the user seam. Boxes come in eight kinds:
// 0 OK, 1 OK/Cancel, 2 Retry/Cancel, 3 Yes/No, 4 and 6 Yes/No/Cancel, 5 Abort/Retry/Ignore,
// 7 OK with an exclamation. Results: 1 OK/Yes/Retry, 0 No/Abort, -1 Cancel or closed,
// 2 Ignore.
#pragma once

#include <cstddef>

#include "foundation/util/text_string.h"

// Caption of almost every message box: the product title.
constexpr int kCaptionId = 301;

// Loads string-table entry id into buffer. 1 on success; 0 when the table has no such entry,
// and the buffer then holds "GRS Failed #<id>\n", which callers show as it is.
int LoadResString(int id, char* buffer, std::size_t size);
int LoadResStringS(int id, String* out);
String ResString(int id);
// String-table entry id as a printf format, filled with the arguments (names as const
// char*): texts whose words stand around a name in another order in each language.
String ResStringFormat(int id, ...);

// A modal message box of kind with the caption string captionId.
short ShowMessage(const String& text, int kind, void* parent = nullptr, int captionId = kCaptionId);
short MessageBoxRes(int textId, int kind, void* parent = nullptr, int captionId = kCaptionId);
// MessageBoxRes with a paragraph of its own after the entry's text (why it came to that, in
// the program's words); the box is still the entry's.
short MessageBoxResWith(int textId, const String& more, int kind, void* parent = nullptr, int captionId = kCaptionId);

// What a reader of a frame file answers besides 1 (keyed) and 0 (not read: its caller says
// so): the file was written by a newer program, and message 204 "Requires Newer Software"
// has said so already.
constexpr int kFrameFileNewer = 2;
