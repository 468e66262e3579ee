// The rules of a segment's decal list as the Decal List dialog edits it: the decal types
// with their value ranges, adding a picture as a new decal, duplicating, removing, clearing
// and replacing decals, moving them up and down. The decals' items are taken off the
// patches around every change and bound again after it, so no patch keeps an item of a
// decal that is gone.
#pragma once

#include <string>

#include "model/patch/decal.h"
#include "model/segment/segment.h"

// The ten types the dialog offers, in its combo box's order.
struct DecalType {
    int type;
    int nameId;  // string id of its name (330 + type)
    int minimum, maximum;  // the value's range in percent
};
constexpr int kDecalTypeCount = 10;
extern const DecalType kDecalTypes[kDecalTypeCount];
// String id of a type's name.
constexpr int kDecalTypeNameBase = 330;

// The combo index of a type, or -1 for a type the dialog does not offer.
int DecalTypeIndex(int type);
// The value range of a type: its own, or the widest for a type the dialog does not offer.
void DecalValueRange(int type, int* minimum, int* maximum);
// The value a user typed (in percent) within the decal's own type's range.
int ClampDecalPercent(int type, long percent);
// The value as the dialog shows it, in percent (truncated towards zero, as "%hd" shows a
// 16-bit number); showing it never changes the decal.
int DecalPercent(const Decal& decal);

// The decal's position in the segment's list (0 for the first), -1 when it is not in it.
int DecalIndex(const Segment* segment, const Decal* decal);
// The n-th decal of the list, or null past its end.
Decal* DecalAt(const Segment* segment, int n);

// A new decal for the picture file, read (size and key colour only) into the image cache
// and inserted after `after`, or at the head when `after` is null: type Normal, value 100
// percent, Wait 0, Start 1, End the picture's frame count, Step 1, Hold 1, play mode Hold
// Last Frame, not yet placed. Null when the picture cannot be read (nothing changes).
Decal* AddDecal(Segment* segment, Decal* after, const std::string& path);
// A copy of the decal (its fields, its own copy of the glued items, the same cached
// picture) inserted after it. Null when memory runs out.
Decal* DuplicateDecal(Segment* segment, Decal* decal);
// Unlinks and frees the decal with its items; returns its successor (null when it was the
// last).
Decal* RemoveDecal(Segment* segment, Decal* decal);
// The decal stays in the list but covers no patch.
void ClearDecalItems(Segment* segment, Decal* decal);
// Puts another picture under the decal, its glued corners scaled from the old picture's
// size to the new one's so the decal keeps its place on the model. False when the new
// picture cannot be read: then the decal and its items are left exactly as they were.
bool ReplaceDecalImage(Segment* segment, Decal* decal, const std::string& path);
// Swaps the decal with its predecessor (up) or successor (down). False when there is none.
bool MoveDecal(Segment* segment, Decal* decal, bool up);
// A new type for the decal; a change to or from Displacement or Fractal has the patches
// found again, since those types move the surface.
void SetDecalType(Segment* segment, Decal* decal, int type);

// What the Edit button may hand to the program registered for a picture's extension.
enum DecalEditCheck {
    kDecalEditPicture = 0,  // *path: the picture file as it was read, a Targa, PCX, ILBM or PICT
    kDecalEditNotRead,      // the picture did not load; *path: the name the document gives
    kDecalEditRefused,      // *path names a device or a stream
    kDecalEditNotPicture,   // *path's extension names no picture the program reads (a movie too)
    kDecalEditNotItsKind,   // *path is not (or no longer) a picture of the kind its extension names
};
// The decal's picture as the program read it, checked before any other program is started
// on it: a name from a document may be anything, and the program registered for its
// extension runs whatever it is given (a page of script, a batch file). Only a picture
// that was read, no device or stream, whose extension names a picture kind the program
// reads and whose content is that kind, is handed over.
DecalEditCheck DecalPictureToEdit(const Decal& decal, std::string* path);
