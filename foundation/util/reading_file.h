// A document's file open for reading, and the one place where a read the system fails becomes a
// fact that every reader sees alike.
//
// A file a document names may stand on a drive taken away or a share that went away, or be
// held by another program: the system then fails its open or one of its reads, at any line, the
// first included (a file of a few kilobytes is read in one system read, so that is where a lost
// drive fails it). A reader's loop meets such a failure as it meets the end of the file: no
// line. So no reader guesses from what it got: every line reader of the program (ReadLine,
// ReadPathLine, the model's TextLines) that gets no line asks ReadFailed, and for a file held by
// a ReadingFile the first failure refuses the document whole, once: the user is told which file
// could not be read (message 13482), the file's stamp is marked unread so a later save asks
// before it writes over the file (NoteFileUnread), and the read it is part of fails
// (NoteLoadDamaged), so the program keeps what it held. An open the system refuses for any cause
// but "nothing there" (access refused, a lost drive, no handles left) is such a refusal too;
// memory the system refused to it is the read's Low Memory. A folder standing at the name is
// no file there, as nothing is. The file's text is taken as an editor saved it as the file
// opens (TextToRead, foundation/util/text_form.h): its first line is its own, past a UTF-8
// byte-order mark, and Unicode text is read converted to the code page, or refused naming
// the file (a character the code page has no place for, or text that is not whole), as the
// failures above are.
#pragma once

#include <cstdio>

#include "foundation/util/text_string.h"

class ReadingFile {
public:
    // Opens path for reading through FileOpenStream ("rb"). A name refused as it entered (a
    // device, half a character) has said so there; a file that is not there is no refusal.
    explicit ReadingFile(const String& path, const char* mode = "rb");
    // Takes over a stream the caller opened itself by the host name `path` (std::fopen), or
    // the failure of that open just now (null: errno says why, so `path` is made before the
    // open, not as an argument beside it).
    ReadingFile(std::FILE* opened, const String& path);
    ~ReadingFile();
    ReadingFile(const ReadingFile&) = delete;
    ReadingFile& operator=(const ReadingFile&) = delete;

    std::FILE* get() const { return stream_; }
    explicit operator bool() const { return stream_ != nullptr; }
    // True once the system failed the open or a read of the file (and the refusal was told).
    // Asks the stream too: a read of the reader's own (fgetc, fread) that failed is told now.
    bool Refused();
    // Closes the file before the reader is done (a read failed and not yet met is told first);
    // what it told is kept until the object goes.
    void Close();

private:
    void OpenFailed(int error);
    void Refuse();
    void Link();
    friend bool ReadFailed(std::FILE* stream);
    friend bool UnreadableTold(const String& path);

    std::FILE* stream_ = nullptr;
    String path_;
    bool told_ = false;
    int exceptions_ = 0;  // the exceptions passing when it was made
    ReadingFile* prev_ = nullptr;
    ReadingFile* next_ = nullptr;
};

// For the tests of readers: `hook` (null: none) runs as each ReadingFile has opened its file,
// with the stream and the name it was opened by, so a test can have the system fail the
// stream's reads from some byte on (its handle taken over by one that fails, as a drive taken
// away leaves it).
void WhenReadingFileOpensForTests(void (*hook)(std::FILE* stream, const String& path));

// Whether the system failed a read of `stream` (its error mark): for a line reader that got no
// line, which is then no end of the file. A stream a ReadingFile holds is refused as above,
// once (the refusal may ask for memory: a refusal of that leaves by the exception).
bool ReadFailed(std::FILE* stream);

// True when a ReadingFile of this thread named `path` has told that it could not be read: a
// reader's own refusal of the same failure (RefuseDamagedFile) adds nothing.
bool UnreadableTold(const String& path);

// What a look at a file found: nothing there, something there, or no answer: the system
// failed the look (a drive taken away, a share gone, a folder that may not be looked into) or
// memory was refused to the name. A reader takes no answer for a refusal, never for "absent".
enum class FileLook { kNothing, kThere, kNoAnswer };
FileLook LookAtFile(const String& path);

// LookAtFile for a file a reader would open: a folder standing at the name holds no such file
// (kNothing), as a ReadingFile takes it (a folder named as a companion file is no companion).
FileLook LookAtFileToRead(const String& path);

// A look that had no answer, or an open the system refused, for a reader that does not read
// through a ReadingFile: the user is told the file could not be read, its stamp is marked
// unread and the read fails, as for a read the system failed.
void RefuseUnreadableFile(const String& path);
