// Where a save may write without asking. Documents name other files (a figure its
// segments, a scene its figures and its output name, an action its muscle and spine
// files beside each segment), and saving or rendering writes at those names. A save or a
// render run therefore opens a WriteScope on the folder of the document the user chose;
// while one is open, every file the program writes and every folder it makes (the file
// primitives ask ApproveWrite first) outside that folder tree first shows the resolved
// folder, through the seam, and asks. Removing a file (a companion a save no longer needs:
// a segment's group file when its last group went) is asked about where a write would be.
// Device names and data streams are refused whether a scope is open or not, and so is every
// write and removal of a save that met a refused pool request (save_scope.h).
#pragma once

#include "foundation/util/text_string.h"

class WriteScope {
public:
    // The trees the save may write in: the document's own folder, and for some saves one
    // more (the scene's, the older place of a document saved under a new name). Empty
    // texts and roots (a whole disk or share) are left out. Only the outermost scope
    // counts: a figure saved as part of a scene's save writes where the scene's save may.
    explicit WriteScope(const String& folder = String(), const String& alsoFolder = String());
    ~WriteScope();
    WriteScope(const WriteScope&) = delete;
    WriteScope& operator=(const WriteScope&) = delete;
    // One more tree this save writes in without asking (a render run's temporary folder).
    void Allow(const String& folder);
    // The same for the outermost scope standing, from within a save it holds (an action the
    // program holds for a figure, whose keys index the figure's save writes); none standing:
    // nothing.
    static void AllowInStanding(const String& folder);

private:
    bool outermost_;
};

// 1 when a file may be written at path (or its folder made): no save under way met a refused
// pool request (else 0, unasked), its name is no device or stream (else the refusal is shown,
// 0), and no scope is open, or the file lies in one of the scope's trees, the program's
// temporary folder or is the project list, or the user agreed to its folder. The question
// names the resolved folder, says when it is on the network, and comes once a folder a scope:
// the answer holds for the folder's tree until the scope ends (No: 0 without asking again).
int ApproveWrite(const String& path);
// The same for removing the file at path: the question names the file. An answer for its
// folder holds for writes and removals alike.
int ApproveDelete(const String& path);
// True while a scope is open and the user has answered No for one of its folders: a save
// that then fails failed by the user's choice, and needs no message saying it failed.
bool WriteDeclined();
