// Figure file (".fig", "FIGU" version 6; versions 1 to 5 are read too): the guide markers
// and rotoscopes of the figure's views, then one record per segment in pre-order (the
// stored path of its model file and its placement). The models, the attribute file
// (".att") and the skin file (".ski") are written beside it. The same text can also be
// written under ".qtm", ".ctm" or ".obj" as the figure's export form.
#pragma once

#include "character/figure.h"

// String-table ids of the figure files' messages.
constexpr int kMsgLowMemory = 3;
constexpr int kMsgTroubleSavingFigure = 132;
constexpr int kMsgTroubleOpeningFigure = 133;
constexpr int kMsgTroubleSavingAttributes = 138;
constexpr int kMsgTroubleSavingSkin = 139;
constexpr int kMsgFigureDoesNotExist = 280;
constexpr int kMsgFigureRequiresNewer = 204;

// Deepest segment tree and most attached-figure levels a file may describe.
constexpr int kMaxSegmentDepth = 200;
constexpr int kMaxAttachDepth = 16;

// Writes the figure: every attached figure, the changed segments, the attribute and skin
// files, then the figure file when the figure changed (an export form, when an export flag
// is set, in addition to the figure file, never in its place). The changed bit is cleared
// only once the figure file is written. 1 on success, 0 when anything failed.
int WriteFigureFile(Figure* figure);
// WriteFigureFile of every figure of an attached list (and, through it, theirs); message
// 132 for each failure. 0 when any failed.
int SaveAttachedFigures(Figure* first);
// The Save Figure command: busy cursor, WriteFigureFile, message 132 on failure. The
// result of the write.
int SaveFigure(Figure* figure);
// Writes the records of a list and its children.
bool WriteSegmentRecord(Segment* first, std::FILE* file);
// The figure file's text after its header and number lines: the view guides, then every
// segment record (stored paths against the base folder standing).
bool WriteFigureBody(std::FILE* file, Figure* figure);

// Reads a figure file into *head (which must be empty). The figure, when given, receives
// the markers and rotoscopes. A model file that cannot be found is asked for ("Locate this
// File:"); cancelling fails the read. 1 on success; 0 with *head left empty on failure.
int ReadFigureFile(Figure* figure, const String& path, Segment** head);
// Bounds of a segment from its model file's header; 1 on success.
int ReadSegmentBounds(Segment* segment);

// Reads every figure file named by a segment of the tree as an attached figure, hung
// under that segment. A file already being read above (a figure attaching itself, directly
// or through others) fails the whole load. 1 on success, 0 on a cycle or out of memory;
// a placeholder whose file cannot be read stays an unattached segment.
int LoadAttachedFigures(Figure* figure);

// Reads a whole figure: its file, owners, attribute file, skin file and attached figures.
// Null on failure (nothing else changes).
Figure* LoadFigure(const String& path);

// Where a figure's copies of attached figures hang as its files say it is kept by the keys
// indexes of its actions (skeletal/copy_places.h installs these): told of a figure whose whole
// tree was read from its files (LoadFigure); asked, within the save of a figure (SaveFigure) that
// writes a figure file of its tree, once its files were written, to write what goes with them in
// the same commit (false fails the save); told once that save's files took their names. Null:
// none.
struct FigureFileListeners {
    void (*read)(Figure* figure);
    bool (*writing)(Figure* figure);
    void (*saved)(Figure* figure);
};
void SetFigureFileListeners(const FigureFileListeners* listeners);
// Tells them the figure's save went through (SaveFigure, or the Save As it stands in once its
// own files took their names).
void TellFigureFilesSaved(Figure* figure);
// A figure with no segments yet for a file still to be written (its flags say so); null
// when memory runs out.
Figure* NewEmptyFigure(const String& path);
// Reads the figure's file again and replaces its contents only when the whole read
// succeeded; message 133 and the figure as it was otherwise. 1 on success.
int ReloadFigure(Figure* figure);
// The Revert command: nothing while the figure, its attributes, skins and models are
// unchanged; else asks "Character: [name] has Changed.\nAbandon Changes?" and on Yes reloads
// it. 1 when the figure was read again. ConfirmRevertFigure is the question alone (true: Yes).
int RevertFigure(Figure* figure);
bool ConfirmRevertFigure(Figure* figure);

// True while the figure, its attached figures or the models of their segments hold changes
// that are not written.
bool IsFigureModified(const Figure* figure);
// Forgets those changes (the figure and its attached figures; models are the segments').
void ClearFigureModified(Figure* figure);
// Before a changed figure is dropped: "Figure: [name] Has Changed. Do You Want To Save
// Changes?" (Yes/No/Cancel). 1 to go on (unchanged, No, or saved), 0 to keep it (Cancel, or a
// save that failed).
int AskSaveChangedFigure(Figure* figure);

// Attaches a figure file under a segment of figure (the placeholder segment is appended
// to parent's children). On any failure the figure is left exactly as it was. 1 on success.
int AttachFigureFile(Figure* figure, Segment* parent, const String& path);
