// Actions: named animations of a figure. The program-wide list of loaded action files
// (ActionLink) holds the skeletal channel sets, so figures that load the same action share
// one set of keys. Also loading and saving an action for a figure, the action length and
// the key-frame searches of the action windows.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "foundation/math/vec3.h"
#include "foundation/util/document_names.h"
#include "foundation/util/stored_path.h"
#include "foundation/util/text_string.h"
#include "skeletal/copy_keys_index.h"

class Figure;
class Segment;
struct ChannelSet;
class WriteScope;

// Action flags: both mean "not saved yet".
enum : std::uint16_t {
    ACTION_NEW = 0x10,     // never saved under its path
    ACTION_CHANGED = 0x20  // changed since the last save
};

// Segment marks (Segment::flags) that make the figure's action count as unsaved.
constexpr std::uint16_t kActionSegmentMarks = 0x44;

struct Action {
    Action* next = nullptr;
    String path;  // full path of the action file; its file name without extension is the name
    std::int16_t length = 0;
    std::int16_t strideStartFrame = 0;
    std::int16_t strideEndFrame = 0;
    std::uint16_t flags = 0;
    float strideLength = 0;
    float referenceHeight = 0;
    Vec3 strideStart;
    Vec3 strideEnd;
};

struct ActionLinkEntry {
    ActionLinkEntry* next = nullptr;
    String segmentName;             // the segment's model path; matched by file name
    ChannelSet* channels = nullptr;  // skeletal set (type 2, 10 channels), owned
};

// The muscle and spine files an action file names for one of its segments, as it names them
// (stored paths, relative to the segment's folder; empty where it names none).
struct ActionMotionFiles {
    ActionMotionFiles* next = nullptr;
    String segmentName;  // the segment's model path; matched by file name
    String files[2];     // muscle (0) and spine (1)
    int style = 0;       // how the file stores its paths
};

struct ActionLink {
    ActionLink* next = nullptr;
    String path;  // matched ignoring case
    // For an attached figure's copy's keys file: the action's own file (its record goes
    // with that one's, RemoveActionLink). Empty for an action's own file.
    String of;
    ActionLinkEntry* entries = nullptr;
    float referenceHeight = 0;
    int users = 0;  // segments whose skeletal slot points into the entries
    // What the file named for each segment: a figure that joins the action later reads its
    // segments' own files, the names the writer gave them.
    ActionMotionFiles* motionFiles = nullptr;
    // Those files are taken as every file a document names is, by these, before they are
    // read: a share is asked about once a folder while the action is loaded, by the reading
    // of its file or by the first figure joining it that meets the folder, and the answer
    // holds for every figure that joins later (a scene poses its figures again and again). A
    // copy's keys file's own folder is the action's: its files are not asked about.
    DocumentNames motionFileNames{kPathStyleNative};
    // Read from (or last saved as) a file whose header does not say it keeps its attached
    // figures' copies' keys in the action's keys folder (the fourth count 0, as the format gives
    // it): the previous version's, whose copies' keys lie where that version put them
    // (AttachedActionFiles::OlderFileOf), or this version's saved while its figure attached
    // nothing. Where the keys folder holds an index, this version wrote it, and its copies' keys
    // are found by it; where none stands, they are read where the previous version put them.
    // False for a file whose header says 1, and for keys made before any file was read.
    bool olderCopies = false;
    // Read from (or last saved as) a file whose header says 1: its copies' keys lie in its keys
    // folder. False for any other, and for keys made before any file was read.
    bool keysFolderMark = false;
    // For such a file read while its keys folder held no index (the version before the index
    // wrote it, each copy's file numbered by the copy's place in the walk of attached figures:
    // each figure, its own attached figures, then the next): the index that version kept without
    // writing it, each walk place named for what its copy is, as the figure first read for the
    // record held them (walkPlacesNamed). Reads go by it; the next save writes it as the keys
    // folder's index, so those files stay those copies' (AttachedActionFiles::WalkPlaces).
    bool walkPlacesNamed = false;
    KeysIndex walkPlaces;
    // Its copies' keys files on the disk are found by the copies' places, not by their
    // identities (an index of the build before identities, or one that does not name a copy's
    // identity: its holder read without its identities file; the walk places of the build
    // before the index, the previous version's folders): a change of the tree that moves a copy makes
    // the action count as changed (NoteCopiesMoved), so it is offered for saving and its save
    // names them by their identities. False once this version saved it.
    bool copiesFoundByPlace = false;
};

// ---- The list of loaded actions ----------------------------------------------------------

ActionLink* GetActionLinkList();
// A record with the action's path and reference height, appended at the tail; null when
// memory runs out.
ActionLink* NewActionLink(const Action* action);
// One file (an action's, a segment's) however its path is spelt: either case (folded on whole
// characters, as the file system folds it), either slash.
bool SameActionFile(const String& a, const String& b);
// The record of that path (any spelling of it), or null.
ActionLink* FindActionLink(const String& path);
// Appends an entry for the segment to the action's record (made when missing), stores the
// action in the segment and returns the entry's set slot. Null when memory runs out; the
// list is then as it was.
ChannelSet** LinkSegmentToAction(Segment* segment, Action* action);
// Unlinks the record of that path, so the next load reads the file again, and frees it
// with its entries and sets; so too the records of its attached figures' files. While
// segments of other figures still point into one, it is kept aside and freed when the last
// of them lets go.
void RemoveActionLink(const String& path);
// Removes every record, kept-aside ones included.
void FreeActionLinkList();
// Points the segment's skeletal slot at slot (an entry's set slot, or null) and its action
// at action, keeping the records' user counts.
void SetSegmentSkeletalSlot(Segment* segment, ChannelSet** slot, Action* action);

// Points the segment's tween slot (the set of the action a tween leaves) at slot, keeping
// the records' user counts; null ends the tween of the segment.
void SetSegmentTweenSlot(Segment* segment, ChannelSet** slot);

// Clears the action, skeletal slot and tween of every segment of a tree (first child, next
// sibling), or of a figure with its attached figures.
void ClearSegmentActionState(Segment* first);
void ClearFigureActionState(Figure* figure);
// Ends the tween of every segment of a figure and its attached figures: they are posed by
// their own action alone again.
void ClearFigureTweens(Figure* figure);
// Releases the set held in every skeletal slot of the figure; the slots stay, empty.
void ReleaseFigureSkeletalChannels(Figure* figure);

// First segment in pre-order (first child, next sibling) whose file name equals that of
// name, ignoring case; null when none.
Segment* FindSegmentByName(const String& name, Segment* tree);
// Notes the muscle (kind 0) or spine (kind 1) file the action's file names for a segment.
// False when memory runs out.
bool NoteActionMotionFile(ActionLink* link, const String& segmentName, int kind, const String& stored, int style);
// The muscle (kind 0) or spine (kind 1) file the loaded action's file names for the segment,
// as stored there (relative to the segment's folder); empty when it names none.
String ActionNamedMotionFile(const Action* action, const Segment* segment, int kind);
// Points each segment of the tree at the entry of its name in the loaded action and at the
// action, and gives it its muscle and spine keys under the action: those already loaded
// for a segment of its name, else the files the action's file named for it (taken through
// the link's motionFileNames: one refused or declined is not read).
void AttachLoadedAction(Segment* tree, ActionLink* link, Action* action);

// ---- Loading and saving -----------------------------------------------------------------

// Reads the action's keys for the figure from the first file that loads: the legacy forms
// by extension, the path, <figure folder>\Action\<name>, then the legacy folders.
void LoadAction(Figure* figure, Action* action);
// LoadAction for the figure; each attached figure's copy reads its own keys: those its record
// holds loaded (ActionKeysRecordOf), else the keys file the keys folder's index names for it
// (AttachedActionFiles), and no other; where no index stands and the action's file says its
// copies' keys are in its keys folder (ActionLink::keysFolderMark), the file at the copy's walk
// place (ActionLink::walkPlaces); where its file is as the format gives it
// (ActionLink::olderCopies), the file the previous version wrote, or where that is not there it
// goes by LoadAction too (as actions written before were read). A copy without keys of its own
// has none, and takes the muscle and spine keys loaded under its record. An index that does
// not read refuses the whole read, saying why. False when memory ran out or the read was refused: the figure's segments then hold none
// of the action's keys, the action its numbers of before, the list of loaded actions nothing of
// the read, and the user has been told.
bool LoadActionsForFigures(Figure* figure, Action* action);
// Writes the action for the figure and for each attached figure, all or none: the files
// of every figure take their names together once all were written. 1 when every file was
// saved; 0 when none was (a file that could not take its name is named in a message with
// why, which with attached figures also says that their files go together).
// The save asks before writing outside AllowActionFolders' trees (a segment elsewhere has
// its muscle and spine files beside it). An attached figure whose keys file's path the system
// would not take whole is refused with that refusal, before anything is written. A
// pool request refused during the save (quietly, where no recovery point is armed: a name
// may have come back empty) fails it: from the refusal on it asks and writes nothing, no file
// moves, and "Low Memory" (message 3) says so once as the save ends (save_scope.h), counted
// for ActionSaveFailuresTold. An action whose file says its copies' keys are in its keys folder
// (ActionLink::keysFolderMark) goes on saying so when saved while its figure holds none of them
// (cut, or saved from another figure): their files stay, found again once the copies are back.
int SaveAction(Figure* figure, Action* action);
// The action's keys folder: beside its file, named after it (Hero\Action\walk.act keeps its
// attached figures' keys in Hero\Action\walk.keys). The mark ".keys" makes it a folder no other
// document names (Hero\Action.act would otherwise keep them among the actions of Hero\Action),
// and it never ends in a dot or a blank, which Windows drops from a folder's name.
String ActionKeysFolder(const Action* action);
// The files the attached figures' keys go to. The action's figure may attach one figure file
// several times, and figures of several actions may attach one figure file (a prop several
// characters hold) under actions of one name: each copy's keys are the action's alone, in its
// keys folder (ActionKeysFolder), one file for each copy (walk.keys\1.act, walk.keys\2.act). The
// folder's index (copy_keys_index.h, written in the same commit as the files) names, for each
// file, the copy it was written for by the identity the copy keeps for life (and where it hangs,
// which an index of the build before identities went by, and a copy whose identity no entry
// names is found by: copy_keys_index.h). So a copy reads the file written for
// it and no other, whatever was attached, renamed, saved as, deleted, cut or pasted since; a
// copy no entry names reads none; a file whose copy is gone keeps its entry and its name (pasted
// back, the copy reads it again), and a new copy takes a name no entry lists. A copy's segments' muscle and spine files go in the
// folder of its file's name (walk.keys\2\muscle\walk.mus), which no keys file's name is.
//
// The previous version wrote each copy's keys to <action path less three parts>\<figure file's
// name>\Action\<action name>, numbering later copies of a name (Arm1, ...): places other
// figures' actions share. Nothing is written there now; for the read of an action whose file is
// that version's (ActionLink::olderCopies), NameOlderPlaces names them as its save and its read
// named them, and OlderFileOf gives each copy's.
class AttachedActionFiles {
public:
    // The copies of the figure's tree (FigureCopies); asks the system for memory
    // (std::bad_alloc), FileOf does not.
    AttachedActionFiles(const Action* action, Figure* figure);
    const std::vector<AttachedCopy>& Copies() const { return copies_; }
    // Names each copy's keys file by the index of the keys folder: a copy an entry names (by
    // its identity, or by its place: MatchCopyEntries) takes that entry's file. With `fresh` (a
    // save) each entry a copy takes names it as it is now, and each other copy (and one found by
    // a place others may share, whose entry stays as it was) takes a name no entry lists nor any
    // file there has, its entry added; the copies' entries come first. False when memory was
    // refused, or (with `fresh`, the user told) a copy's path has no line its index would hold.
    bool NameByIndex(KeysIndex* index, bool fresh);
    // True when NameByIndex failed because the system gave no answer to a look in the keys
    // folder (a new copy's name could not be had).
    bool Unlookable() const { return unlookable_; }
    // True when NameByIndex found a copy's entry by the copy's place, not its identity.
    bool FoundByPlace() const { return byPlace_; }
    // Names the places the previous version wrote the copies' keys to (asks the disk, and the
    // system for memory): for the read of an action that version wrote.
    void NameOlderPlaces(const Figure* firstAttached);
    // The copy's keys file less ".act" (also its own folder); empty for a copy not named.
    String FileOf(const Figure* attached) const;
    // The file the previous version wrote the copy's keys to, less ".act"; empty where not
    // named (NameOlderPlaces), or for a figure whose file name gave that version none.
    String OlderFileOf(const Figure* attached) const;
    // The record the copy's keys are loaded as (ActionKeysRecordOf).
    String RecordOf(const Figure* attached) const;
    // The index the version before the index kept without writing it: each copy of the figure's
    // tree named by its place in the walk of the figure's attached figures (from 1: each figure,
    // its own attached figures, then the next), as that version named its keys file. False when
    // memory was refused (asks the system too: std::bad_alloc).
    bool WalkPlaces(const Figure* figure, KeysIndex* index) const;

private:
    const Action* action_;
    Figure* figure_;
    std::vector<AttachedCopy> copies_;
    std::unordered_map<const Figure*, std::string> names_;  // the keys file's name, by the index
    bool unlookable_ = false;
    bool byPlace_ = false;
    std::unordered_map<const Figure*, std::string> older_;  // the previous version's folders
};
// The record a segment's keys under the action are kept by (its skeletal keys made before any
// save, its muscle and spine keys): for a segment of an attached figure's copy, the copy's own
// (<keys folder>\copy<n>.act), named from the copy's identity in its outermost holder's tree
// (FindCopyOf), one name for each copy for the program's run; so two copies of one figure file, or a copy's segment named like one
// of its holder's, keep keys of their own, the same copy of another figure loading the action
// (a second placement in a scene) shares them, and the save and the read of the copy's keys
// file (AttachedActionFiles::RecordOf) go by the same name whatever changed the tree. Else
// (the figure that plays the action, a figure its holder's tree does not hold: cut) the
// action's own file, shared by every figure that loads it. False when memory ran out naming it.
bool ActionKeysRecordOf(const Segment* segment, const Action* action, String* record);
// A segment of a figure's tree and the model file it named before a change.
struct SegmentNamed {
    Segment* segment;
    std::string name;
};
// Every segment of the figure and of its attached figures, as named now. Asks the system for
// memory (std::bad_alloc).
std::vector<SegmentNamed> FigureSegmentNames(Figure* figure);
// The actions the program holds for a figure beyond those its segments hold: the scene's (the
// Skeletal windows install it). It adds them to the list.
using FigureActionsLister = void (*)(Figure* figure, std::vector<Action*>* actions);
void SetFigureActionsLister(FigureActionsLister lister);
// Every action the program holds for the figure's outermost holder: those its segments and its
// copies' hold, and the lister's. Asks the system for memory (std::bad_alloc).
std::vector<Action*> ActionsOfFigure(Figure* figure);
// After segments of the figure's tree took other model files (the figure's Save As moves and
// renames them, cut to eight bytes or numbered, its copies' too; a Sculpture window's Save As
// renames one): `before` is FigureSegmentNames taken before the change. Every action the
// program holds for the figure (ActionsOfFigure: posing it or not) carries each renamed
// segment's keys under its new name: the loaded record of the action's file, or of the copy's
// keys file for a copy's segment, names it as it is now, and so do its muscle and spine keys;
// each such action counts as changed, so it is offered for saving before it is let go (its
// file, and an action read from it later, names the segment as it was). A copy keeps its keys
// by its identity, whatever its names (NoteCopiesMoved marks the actions that still find them
// by place). False when memory was refused on the way (every action holding the figure is
// marked all the same; the caller says Low Memory).
bool CarryRenamedSegments(Figure* figure, const std::vector<SegmentNamed>& before);
// A segment of a figure saved under a new name (its Sculpture window's Save As; SaveSegmentAs
// tells it, SetSegmentSavedAsNotice): the figure that keeps it in its file names the new file at
// its next save (nothing else of it changed, so a Save would leave its file naming the old one),
// and every action the program holds for the figure keeps the segment's keys under its new name
// (CarryRenamedSegments). False when memory was refused on the way (the caller says Low Memory).
bool SegmentOfFigureSavedAs(Segment* segment, const std::string& before);
// After a change of the tree that may move copies of attached figures (Delete of a segment
// holding one, a paste, a rename): every action the program holds for the figure that names a
// copy now hanging elsewhere than the figure's files say (copy_places.h), or whose copies' keys
// files are found by their places (ActionLink::copiesFoundByPlace), counts as changed, so its
// next save names each copy by its identity. Its index names each copy where the figure's file
// hangs it (copy_places.h): the figure's save records the new place, in the index of every
// action it knows, whatever is answered for each.
void NoteCopiesMoved(Figure* figure);
// The folder trees an action's save writes in without asking: the action's own folder (its
// file and its keys folder) and the folder of the figure it moves.
void AllowActionFolders(WriteScope* scope, const Figure* figure, const Action* action);
// Saves when the action or a segment mark says it is unsaved; message 153 on failure.
int SaveActionIfChanged(Figure* figure, Action* action);
// Asks for a new name (prompt 287) and saves under <figure folder>\Action\<name>.act.
int SaveActionAs(Figure* figure, Action* action);
// The action file a chosen name gives: its extension made ".act" (the writer always writes
// <name>.act), added when it has none.
String ActionFileFor(const String& chosen);
// Writes the action for the figure under the file `path` (ActionFileFor made), in any
// folder: the action takes that path and counts as saved. 0 when a file could not be
// written: the action keeps its old path and still counts as unsaved (no message shown).
int SaveActionUnder(Figure* figure, Action* action, const String& path);
// Asks for a file name (prompt string promptId, offered text preset) and makes it
// <folder>\Action\<name><extension>, the typed extension replaced; an existing file is
// overwritten only after message 27 says OK. False when cancelled.
bool AskActionFolderFile(const String& folder, int promptId, const String& offered, const char* extension,
                         String* path);
// Asks whether to save a changed action: 0 cancel, 1 no or saved.
int ConfirmActionChanged(Figure* figure, Action* action);
// True when the action or a segment mark of the figure says it is unsaved.
bool ActionIsUnsaved(Figure* figure, const Action* action);

// Lets go of the muscle and spine data of every segment of the figure and its attached
// figures (the keys loaded for the action stay in their registries).
void FreeFigureMotionData(Figure* figure);

// Greatest last key frame over the skeletal, muscle and spine channels of the figure and its attached
// figures; at least 1.
std::int16_t GetActionLength(Figure* figure);

// Thins the keys of every channel of the skeletal sets of the tree below first (children
// before their parent, first child and sibling links) with the tolerance: after a capture
// and by Reduce Channels.
void ReduceCapturedChannels(Segment* first, float tolerance);

// ---- Key-frame searches (1-based frames; a key's x is truncated) --------------------------

int SetHasKeyAtFrame(const ChannelSet* set, int frame);
// Smallest key frame after frame; 32000 when none.
int FindNextKeyFrame(const ChannelSet* set, int frame);
// Greatest key frame before frame, from each channel's second key on; at least 1; -1 for
// a set without channels.
int FindPrevKeyFrame(const ChannelSet* set, int frame);
// Per segment: 0 when there is no next key; 32000 when there is no previous key.
int NextKeyFrameOfSegment(const Segment* segment, int frame);
int PrevKeyFrameOfSegment(const Segment* segment, int frame);
