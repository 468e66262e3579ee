// The files one read of a document names (a view's template picture, a decal's picture, a
// material file, a projection map's picture, a figure's segment file, a scene's figure and
// action files, an action's muscle and spine files), taken before anything opens them: a
// stored name is resolved against the document's folder (the base directory the reader
// set) in the document's path style, so a bare name is a file of that folder, not of the
// folder the program runs in. A device or a data stream is refused with its message. A
// file on a network share outside the document's folder is opened only once the user
// agreed, asked once a folder for the read (opening a share reaches another machine, and a
// name a document holds may be anyone's); the question says what the file is for.
#pragma once

#include <functional>
#include <string>
#include <vector>

enum DocumentNameResult {
    kDocumentNameFile = 0,    // the name is now the file to open
    kDocumentNameUnresolved,  // a project the user would not name, or nothing but ".." parts
    kDocumentNameRefused,     // a device or a stream (said so), or a share the user declined
    kDocumentNameNoMemory,    // memory ran out: the read fails whole
};

class DocumentNames {
public:
    explicit DocumentNames(int pathStyle) : style_(pathStyle) {}

    // Takes the stored name in place: the resolved file, or an empty text for any result
    // but kDocumentNameFile (kDocumentNameNoMemory leaves it as it was). questionId: the
    // string-table question "Open this ... on the network?\n\n[" that a share's file name
    // follows; an answer holds for the folder's tree through the read, whatever the file.
    DocumentNameResult Take(std::string* name, int questionId) { return Take(name, questionId, style_); }
    // Take for a name stored in the path style given: one set of answers over names of
    // several styles (those a loaded action keeps from its file and from its saves).
    DocumentNameResult Take(std::string* name, int questionId, int pathStyle);
    // Files in the folder's tree are the document's own (an attached figure's copy's muscle
    // and spine files in its action's keys folder): taken without asking, as the base
    // directory's are.
    void Own(const std::string& folder) { agreed_.push_back(folder); }
    // Take as a reader's name filter (a template's picture through ReadRotoscopeBlock): false
    // only when memory ran out.
    std::function<bool(std::string*)> Filter(int questionId) {
        return
            [this, questionId](std::string* name) { return Take(name, questionId) != kDocumentNameNoMemory; };
    }

private:
    bool AskForShare(const std::string& file, int questionId);

    int style_;
    std::vector<std::string> agreed_, declined_;
};

// The questions of the documents' files on a share, each followed by the file's name.
constexpr int kMsgTemplateOnNetwork = 13352;       // a view's template picture
constexpr int kMsgDecalOnNetwork = 13360;          // a decal's picture
constexpr int kMsgMaterialOnNetwork = 13361;       // a material file
constexpr int kMsgProjectionMapOnNetwork = 13362;  // a projection map's picture
constexpr int kMsgSegmentOnNetwork = 13363;        // a figure's segment file
constexpr int kMsgFigureOnNetwork = 13364;         // a scene's figure file
constexpr int kMsgActionOnNetwork = 13365;         // a scene's action file
constexpr int kMsgMotionFileOnNetwork = 13366;     // an action's muscle or spine file
