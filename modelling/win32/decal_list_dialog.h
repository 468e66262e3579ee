// "DlgDecalList", the Decal List dialog of the Sculpture window: the decals of the segment,
// each a picture laid on the model, with its type and strength, how a sequence or movie
// advances over an animation's frames, its transparent colour, whether the picture stays
// cached, and a preview of it. The rules live in decal_list.h; this is the dialog.
#pragma once

#include <functional>
#include <string>

#include "foundation/windows/win32.h"
#include "model/patch/decal.h"
#include "model/segment/segment.h"

// What the dialog edits: the segment's decal list and the window's current decal. When the
// current decal changes or goes, `release` lets the window drop its decal sprite and glue
// mask, which decal mode builds again from the new one.
struct DecalListTarget {
    Segment* segment = nullptr;
    Decal** current = nullptr;
    std::function<void()> release;
    // "Glue To Selected": the window glues the decal to the patches whose corners are
    // selected, as its view shows them; the number glued, -1 when it could not.
    std::function<int(Decal*)> glueSelected;
};

// The modal dialog over `owner`; returns when it is closed.
void RunDecalListDialog(HWND owner, const DecalListTarget& target);
// The target of a dialog made without RunDecalListDialog (tests).
void SetDecalListTarget(const DecalListTarget& target);
INT_PTR CALLBACK DlgDecalListProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// "&Add" and "Replace" after the picture was chosen: 1 when the list changed.
int AddDecalFile(HWND dialog, const std::string& path);
int ReplaceDecalFile(HWND dialog, const std::string& path);
