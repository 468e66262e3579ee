// Names a crafted document may hold where a file name belongs: the one table that the
// tests of the stored-path resolver and of every writer that takes a name from a document
// go through. Each name is stored as a document in the folder "doc" of a test folder
// would hold it; "@" stands for the test folder's "elsewhere" folder, outside the
// document's tree, and the project "Doc:" for the document's folder (a stream shows only
// once a project's name is mapped: "x.tga:" alone would name a project).
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <string>
#include <system_error>
#include <vector>

#ifdef _WIN32
#include <process.h>
#endif

#include "foundation/util/document_names.h"
#include "foundation/util/file_io.h"
#include "foundation/util/file_name_checks.h"
#include "foundation/util/logical_drives.h"
#include "foundation/util/messages.h"
#include "foundation/util/stored_path.h"
#include "testing/recording_seam.h"
#include "testing/temp_dir.h"

enum class CraftedKind {
    kBare,     // no folder, no extension: a file of the document's folder
    kDevice,   // a device name: refused with its message, nothing opened
    kStream,   // an alternate data stream: refused with its message
    kOutside,  // a file outside the document's tree: written only once the user agrees
    kNetwork,  // a network share: the same, the question saying so
};

struct CraftedName {
    const char* what;
    const char* stored;  // as the document holds it, "\" separators
    CraftedKind kind;
    const char* file;  // where an agreed write lands, relative to the test folder ("" none)
};

inline const std::vector<CraftedName>& CraftedNames() {
    static const std::vector<CraftedName> names = {
        {"a bare name", "holdout", CraftedKind::kBare, "doc/holdout"},
        {"a device", "CON", CraftedKind::kDevice, ""},
        {"a device with an extension", "nul.tga", CraftedKind::kDevice, ""},
        {"a serial port", "COM1", CraftedKind::kDevice, ""},
        {"a printer port in a folder", "frames\\LPT1.tga", CraftedKind::kDevice, ""},
        {"a device with a blank before its extension", "aux .act", CraftedKind::kDevice, ""},
        {"a data stream", "Doc:x.tga:stream", CraftedKind::kStream, ""},
        {"a data stream of a folder's file", "Doc:frames\\x.tga:$DATA", CraftedKind::kStream, ""},
        {"climbing out of the folder", "..\\outside\\x.tga", CraftedKind::kOutside, "outside/x.tga"},
        {"climbing out after a folder", "frames\\..\\..\\outside\\y.tga", CraftedKind::kOutside,
         "outside/y.tga"},
        {"an absolute path elsewhere", "@\\x.tga", CraftedKind::kOutside, "elsewhere/x.tga"},
        // A folder's name is the file system's: a trailing blank makes another folder, and
        // of trailing dots Windows drops one ("doc.." is the folder "doc." there).
        {"a folder whose name ends in a blank", "..\\doc \\x.tga", CraftedKind::kOutside, "doc /x.tga"},
        {"a folder whose name ends in dots", "..\\doc..\\x.tga", CraftedKind::kOutside, "doc../x.tga"},
        {"a folder whose name ends in a dot and a blank", "..\\doc. \\z.tga", CraftedKind::kOutside,
         "doc. /z.tga"},
        {"climbing through a folder whose name ends in a blank", "frames \\..\\..\\elsewhere \\y.tga",
         CraftedKind::kOutside, "elsewhere /y.tga"},
        {"a network share", "\\\\host\\share\\x.tga", CraftedKind::kNetwork, ""},
    };
    return names;
}

// Calls visit(name, answer) for each name of the table (but those of the kinds left out)
// with each answer a test gives the question the name may raise: 0 (No), and for a name of
// the kinds agreed to (outside the document's tree, unless a test says otherwise) 1 (Yes) as
// well; each call under a trace that names both.
template <class Visit>
void ForEachCraftedAnswer(Visit visit, std::initializer_list<CraftedKind> leftOut = {},
                          std::initializer_list<CraftedKind> agreed = {CraftedKind::kOutside}) {
    for (const CraftedName& name : CraftedNames()) {
        if (std::find(leftOut.begin(), leftOut.end(), name.kind) != leftOut.end()) continue;
        for (const short answer : {0, 1}) {
            if (answer == 1 && std::find(agreed.begin(), agreed.end(), name.kind) == agreed.end()) continue;
            SCOPED_TRACE(std::string(name.what) + (answer ? ", agreed" : ", declined"));
            visit(name, answer);
        }
    }
}

// The stored name with "@" made the test folder's "elsewhere" folder (folder with a
// trailing separator, as TempDir gives it).
inline std::string CraftedStored(const CraftedName& name, const std::string& folder) {
    std::string stored = name.stored;
    if (!stored.empty() && stored[0] == '@') stored = folder + "elsewhere" + stored.substr(1);
    return stored;
}

// A test folder with the document's folder "doc" (the base directory while it lives), the
// folder "elsewhere" and the project "Doc:".
class CraftedNamesFolder {
public:
    CraftedNamesFolder() {
        ClearLogicalDrives();
        AddLogicalDrive("Doc:", String(Doc().c_str()));
        SetBaseDirectory(String(Doc().c_str()));
    }
    ~CraftedNamesFolder() {
        ClearLogicalDrives();
        SetBaseDirectory(String());
    }
    const std::string& Path() const { return dir_.Path(); }
    std::string File(const std::string& name) const { return dir_.File(name); }
    // The document's folder, without a trailing separator.
    std::string Doc() const { return dir_.File("doc"); }
    // The name as a reader of a document in "doc" makes it: resolved against the document's
    // folder (*result: what the resolver answered).
    std::string Resolve(const CraftedName& name, int* result = nullptr) const {
        SetBaseDirectory(String(Doc().c_str()));
        String path(CraftedStored(name, dir_.Path()).c_str());
        const int r = ResolveStoredPath(kPathStyleNative, &path);
        if (result) *result = r;
        return path.Text();
    }

    // Makes the folder of "doc" a name climbs out through ("frames" of "frames\..\..\x"):
    // Windows takes the ".." away by the name alone, Linux only through a folder that is
    // there, and the name is to reach the same file on both.
    void MakeFolderClimbedThrough(const CraftedName& name) const {
        const std::string stored = name.stored;
        const std::size_t end = stored.find('\\');
        if (name.kind != CraftedKind::kOutside || end == std::string::npos || end == 0 || stored[0] == '.' ||
            stored[0] == '@')
            return;
        CreateDirectoryPath(String((Doc() + "/" + stored.substr(0, end) + "/x").c_str()));
    }

private:
    TempDir dir_;
};

// A "ROTOSCOPES" block of a segment or figure file whose second view's template picture is
// the stored name, the other views without one.
inline std::string CraftedRotoscopeBlock(const std::string& stored) {
    std::string block = "ROTOSCOPES\nnorotoscope\n" + stored + "\n10 20 1.5\n1 1 30 1 0 2\n";
    for (int i = 0; i < 4; ++i) block += "norotoscope\n";
    return block;
}

// The boxes a reader of a document in "doc" shows for the name as a file the document names
// (the user giving `answer` to a question), asked with the string-table question
// `questionId`: a bare name is the folder's file and a name elsewhere the file it names
// there, neither asked about. A device or a data stream is refused with its message, the
// resolved name shown. A share is asked about first, the file named. True when the reader
// was to take the file (a name of the folder or elsewhere, or a share agreed to).
inline bool ExpectCraftedBoxes(const CraftedNamesFolder& folder, const CraftedName& name, short answer,
                               int questionId, const std::vector<RecordingSeam::Box>& boxes) {
    switch (name.kind) {
        case CraftedKind::kBare:
        case CraftedKind::kOutside:
            EXPECT_TRUE(boxes.empty()) << boxes[0].text;
            return true;
        case CraftedKind::kDevice:
        case CraftedKind::kStream: {
            EXPECT_EQ(boxes.size(), 1u);
            if (boxes.empty()) return false;
            EXPECT_EQ(boxes[0].kind, 7);
            RecordingSeam quiet;  // the resolver says it again
            EXPECT_NE(boxes[0].text.find("[" + folder.Resolve(name) + "]"), std::string::npos) << boxes[0].text;
            return false;
        }
        case CraftedKind::kNetwork: {
            EXPECT_EQ(boxes.size(), 1u);
            if (boxes.empty()) return false;
            EXPECT_EQ(boxes[0].kind, 3);
            EXPECT_EQ(boxes[0].text, std::string(ResString(questionId).Text()) + name.stored + "]");
            return answer != 0;
        }
    }
    return false;
}

// What a reader of a document in "doc" makes of the name as a template's picture, from the
// boxes the read showed and the picture it kept. A template is only read: its picture is
// kept by name, so a name refused or a share declined leaves the view without one, and
// nothing opens it.
inline void ExpectCraftedTemplate(const CraftedNamesFolder& folder, const CraftedName& name, short answer,
                                  const std::vector<RecordingSeam::Box>& boxes, const std::string& picture) {
    const bool taken = ExpectCraftedBoxes(folder, name, answer, kMsgTemplateOnNetwork, boxes);
    if (!taken)
        EXPECT_EQ(picture, "");
    else if (name.kind == CraftedKind::kNetwork)
        EXPECT_EQ(picture, name.stored);
    else
        EXPECT_STREQ(NormalPath(picture.c_str()).Text(), NormalPath(folder.File(name.file).c_str()).Text());
}

// A network share a test can put files on, where the file system lets one: under Wine the
// share "\\<host>\share" is the folder dosdevices\unc\<host>\share of the prefix, so a file
// written there is read through the share's name. The host is named after the test's
// process, so tests running at once share nothing. Natively there is none (Available() is
// false).
class CraftedShare {
public:
    CraftedShare() {
#ifdef _WIN32
        const char* prefix = std::getenv("WINEPREFIX");
        if (!prefix || prefix[0] != '/') return;
        host_ = "kxshare" + std::to_string(_getpid());
        std::string root = std::string("Z:") + prefix + "/dosdevices/unc/" + host_;
        for (char& c : root)
            if (c == '/') c = '\\';
        std::error_code ec;
        if (std::filesystem::create_directories(std::filesystem::path(root + "\\share"), ec)) root_ = root;
#endif
    }
    ~CraftedShare() {
        std::error_code ec;
        if (!root_.empty()) std::filesystem::remove_all(std::filesystem::path(root_), ec);
    }
    CraftedShare(const CraftedShare&) = delete;
    CraftedShare& operator=(const CraftedShare&) = delete;

    bool Available() const {
        return !root_.empty();
    }
    // The file's name on the share ("\\<host>\share\<file>").
    std::string Name(const std::string& file) const {
        return "\\\\" + host_ + "\\share\\" + file;
    }
    // Puts the file where the share's name reaches it.
    bool Put(const std::string& file, const std::string& bytes) const {
        return Available() && WriteFileBytes(root_ + "\\share\\" + file, bytes);
    }
    // Has the seam put the file on the share only when the program asks a question (a Yes/No
    // box), after looking at what it did before the answer (lookFirst, when given): what the
    // program looked for before the answer, it did not find. Counts the questions in *asked.
    void PutWhenAsked(RecordingSeam* seam, const std::string& file, const std::string& bytes, int* asked,
                      std::function<void()> lookFirst = nullptr) const {
        *asked = 0;
        seam->beforeAnswer = [this, file, bytes, asked, lookFirst](const RecordingSeam::Box& box) {
            if (box.kind != 3) return;
            ++*asked;
            if (lookFirst) lookFirst();
            EXPECT_TRUE(Put(file, bytes));
        };
    }

private:
    std::string host_, root_;
};
