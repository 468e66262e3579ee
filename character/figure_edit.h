// Building a figure without its window: adding segments (a ghost, a named segment whose
// model file is made, a segment file, an attached figure file), deleting one, and the paste
// buffer of Cut, Copy and Paste. Messages reach the user through the seam.
#pragma once

#include <cstdint>
#include <vector>

#include "character/figure.h"
#include "model/segment/segment_commands.h"  // kMsgFileExists, kMsgNewSegmentName, kMsgSegmentNameUsed

// String ids of these operations' messages.
enum : int {
    kMsgNoSegmentSelected = 136,
    kMsgRemoveSegment = 251,
    kMsgCantDeleteSubstitution = 581,
    kMsgCantPasteUnderPlaceholder = 13601,  // "[ prop ] stands for a prop ...: nothing can be pasted under it"
    kMsgCantCopyPlaceholder = 13602,        // "[ prop ] ... could not be read: Copy cannot take it"
    kMsgCutTheHoldingSegment = 13603,       // "[ segment ] is part of a prop ...: cut [ holder ]"
};

// New Segment: a ghost named "ghost<n>" (the first number no segment uses) under parent, or
// the root of an empty figure. Null when memory runs out.
Segment* CreateNewSegment(Figure* figure, Segment* parent);

// Results of AddSegmentByName.
enum AddByNameResult { kSegmentAdded, kSegmentNameUsed, kSegmentNotAdded };
// The Add Segment dialog's OK: the typed name (its file-name part) becomes
// <figure folder>\<name without extension>\<name>, ".seg" added to a name without one. A path
// some segment of the figure uses already: message 295, kSegmentNameUsed. An existing file:
// "Overwrite Existing File?" (Cancel: kSegmentNotAdded). Then an empty model under parent,
// marked for writing, so the figure's next save creates its file; *added gets the segment.
AddByNameResult AddSegmentByName(Figure* figure, Segment* parent, const String& typedName, Segment** added);

// A segment file under parent, its model read (a file that does not exist adds nothing, a
// model that does not read is taken out again), or a figure file (".fig") attached there
// (message 280 when it does not exist). *added gets the new segment (the attached figure's
// root for a figure file). 1 on success.
int AddSegmentFromFile(Figure* figure, Segment* parent, const String& path, Segment** added);

// Results of DeleteFigureSegment.
enum DeleteResult { kSegmentDeleted, kNothingDeleted, kDeleteRefused };
// The Delete command after its question: no segment (message 136), a segment of an attached
// figure or its placeholder (message 581) are refused; else the segment goes, its children
// taking its place, and *nextCurrent gets its next sibling (or its parent).
DeleteResult DeleteFigureSegment(Figure* figure, Segment* segment, Segment** nextCurrent);
// Message 136 without a segment, 581 for one that belongs to an attached figure; true when the
// segment may be deleted.
bool SegmentMayBeDeleted(Figure* figure, const Segment* segment);

// --- The paste buffer: one segment with its subtree, program-wide ------------------------------
// The buffer owns what it holds: the tree, and the attached figures whose placeholders stand in
// it (cut with it), so no Revert, Close or removal from the scene of the figure it was cut from
// leaves it, or a figure it is pasted into, pointing at anything freed.

Segment* PasteBuffer();
// The attached figures the buffer's tree holds copies of (a list by nextAttached), or null.
Figure* PasteBufferFigures();
// The identities of the copies the buffer's tree holds (its placeholders'): set aside, to be
// pasted back, their keys wait for them (MatchCopyEntries).
std::vector<std::uint64_t> PasteBufferCopyIdentities();
// Frees what the buffer holds (its tree and the attached figures it holds) and empties it.
// Every segment freed is told (SegmentGoneListener): no Undo record, handle or window keeps it.
void FreePasteBuffer();
// True while the buffer holds a tree cut from the figure (not a copy): what it holds is the
// figure's to save (SaveFigure writes its changed models and attached figures) or to ask
// about as the figure goes.
bool PasteBufferCutFrom(const Figure* figure);
// True while the buffer holds a cut (from `figure`; null: from any) with changes no file holds
// yet: a model of its tree, or an attached figure cut with it (its own file, its models).
bool PasteBufferChanged(const Figure* figure);
// Before what the buffer holds of a cut goes unsaved (the buffer letting go of it, the figure it
// was cut from taken out of the scene, the scene closing, the program leaving): each changed
// model of its tree ("Segment [..] has changed") and each changed attached figure cut with it
// ("Figure: [sword] Has Changed") is asked about, Yes saving it, No forgetting the change.
// `figure`: only a cut from that figure (null: any). A copy is never asked about: its original
// holds whatever it holds. False when the user cancelled, or a save failed.
bool AskSaveCutContent(const Figure* figure);
// A Cut refused: no segment (message 136), or one of an attached figure (a prop) or its
// placeholder (message 13603, naming the segment of the figure the prop hangs on, which moves
// it). True when the segment may be cut.
bool SegmentMayBeCut(Figure* figure, const Segment* segment);
// The segment of the figure's own tree a prop's segment or placeholder hangs on, through every
// prop holding it (the one whose Cut moves it); null when none.
Segment* HoldingSegmentOf(Figure* figure, const Segment* segment);
// Cut: the segment leaves the figure with its subtree for the buffer (its offset cleared, its
// skin freed, no owner), and the attached figures hanging in the subtree leave the list of the
// figure that held them for the buffer's; what the buffer held is freed. 1 when cut.
int CutSegment(Figure* figure, Segment* segment);
// Copy: a duplicate of the segment's placement and model (marked for writing) goes into the
// buffer; the figure is unchanged. 1 when copied. A prop's placeholder copies as another copy of
// the prop: its figure read from its file under a placeholder of its own (message 13602 when the
// file does not read), which a paste attaches as a copy of its own.
int CopySegment(Figure* figure, Segment* segment);
// Copy refused: no segment (message 136). True when the segment may be copied.
bool SegmentMayBeCopied(const Segment* segment);
// Paste, before the click that places it: while the buffer's model path is used in the figure,
// asks for a new name (prompt 282), giving <two folders above>\<name>\<name>.seg. False when
// the buffer is empty or the user cancelled.
bool NamePastedSegment(Figure* figure);
// Places the buffer's segment as the last child of parent (as the root of an empty figure);
// the attached figures it holds join the list of the figure that holds parent, where their
// placeholders stand; the buffer empties. Null when the buffer is empty or there is nowhere to
// put it; a prop's placeholder takes no child (message 13601: its figure file would not keep
// it), the buffer kept.
Segment* PlacePastedSegment(Figure* figure, Segment* parent);
