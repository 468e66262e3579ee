/*
 * Lets the user pick a plug-in and its services, and moves the open views' contexts between
 * plug-ins. A new choice in the list takes effect at once: the old plug-in gets its contexts back
 * and is shut down before the next one is loaded. The tick boxes only wait in the dialog until OK
 * or closing copies them into the flag word. driverChanged links the two, telling the closing
 * steps that views need contexts of the new plug-in. Start-up takes a shorter path, from the
 * stored name straight to load and init.
 */
#include "foundation/gassist/graphics_assist_dialog.h"

#include <cstring>
#include <string>

#include "foundation/gassist/graphics_assist.h"
#include "foundation/util/code_page.h"
#include "foundation/util/file_utils.h"
#include "foundation/util/messages.h"
#include "foundation/util/program_folder.h"
#include "foundation/views/document_window.h"
#include "foundation/windows/app_handles.h"
#include "foundation/windows/dialog_controls.h"
#include "foundation/windows/profile.h"
#include "foundation/windows/window_registry.h"

namespace {

// Set once the user picks another plug-in while the dialog is open.
int driverChanged = 0;

void ForEachViewReset() { ForEachViewWindow(0, nullptr, nullptr, ResetGraphicsAssistContext); }

int RedrawView(Window* view, void*) {
    view->Redraw(0);
    return 1;
}

// Cuts at the last dot only, so "a.b.gas" gives "a.b". ChangeDriver adds ".gas" again to get the
// file name back.
std::string WithoutExtension(const std::string& name) {
    const std::size_t dot = name.find_last_of('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

// Only the text after the last dot counts: "x.GAS" passes, "x.gas.bak" does not.
bool HasGasExtension(const char* name) {
    const char* dot = std::strrchr(name, '.');
    return dot && EqualNoCase(dot + 1, "gas");
}

// True when the library is a plug-in worth offering; only its type and version entries run.
bool ProbeDriver(const std::string& path) {
    HMODULE module = LoadLibraryA(path.c_str());
    if (!module) return false;
    const auto* table = reinterpret_cast<const GaFunctionTable*>(GetProcAddress(module, kGaTableSymbol));
    bool usable = false;
    if (table) {
        GaFunctionTable copy = *table;
        // Type 0 is refused because UpdateGraphicsAssistChecks reads a type of 0 as no usable
        // plug-in. The type entry is tested for null first, since the shared table check does not
        // cover it.
        usable = copy.getDriverType && copy.getDriverType() != 0 && IsUsableGraphicsAssistTable(copy);
    }
    // Only after the calls above: the copied entries point into this library.
    FreeLibrary(module);
    return usable;
}

// The list's first entry: no driver. Shown in the interface's language; the setting keeps
// the word "None".
constexpr int kMsgNoDriver = 579;  // "None"
std::string NoDriverText() { return ResString(kMsgNoDriver).Text(); }
// Accepts the translated text that the list shows as well as the fixed word that the setting
// stores.
bool IsNoDriver(const std::string& entry) { return entry == NoDriverText() || EqualNoCase(entry.c_str(), "None"); }

void ChangeDriver(HWND dialog) {
    std::string selected;
    ComboBoxGetSelectedText(dialog, kGaDriverList, &selected);
    const String current = GetGraphicsAssistDriverName();
    // Picking the bound plug-in again must not shut it down and start it afresh.
    if (SameFileName((selected + ".gas").c_str(), current.Text())) return;
    if (!EqualNoCase(current.Text(), "None") && !current.IsEmpty()) {
        // With the use bit cleared, the reset deletes each view's context without creating
        // another. This has to happen while the old plug-in is still loaded, since its own entry
        // deletes them. The bit is then put back for the next plug-in: flags 0x05 go to 0x04 and
        // return to 0x05.
        const std::uint16_t use = GetGraphicsAssistFlags() & GA_USE;
        SetGraphicsAssistFlags(static_cast<std::uint16_t>(GetGraphicsAssistFlags() & ~GA_USE));
        ForEachViewReset();  // every view hands its context back
        ShutdownGraphicsAssist();
        SetGraphicsAssistFlags(static_cast<std::uint16_t>(GetGraphicsAssistFlags() | use));
    }
    if (IsNoDriver(selected)) {
        // Still needed after the shutdown, which leaves the old name and capability bits in place.
        // Nothing counts as bound by then, so the use flag is cleared by the check update below,
        // not by the unload.
        LoadGraphicsAssistDriver(String("None"));
    } else if (LoadGraphicsAssistDriver(String((selected + ".gas").c_str()))) {
        // A failed init unbinds the plug-in by itself, so its answer is not needed; the update
        // below reads the resulting state.
        InitGraphicsAssist();
    }
    // Sets the boxes from the flag word, so ticks the user had not yet applied are lost when the
    // plug-in changes.
    UpdateGraphicsAssistChecks(dialog);
    driverChanged = 1;
}

void SetFlag(std::uint16_t bit, bool on) {
    const std::uint16_t f = GetGraphicsAssistFlags();
    SetGraphicsAssistFlags(static_cast<std::uint16_t>(on ? (f | bit) : (f & ~bit)));
}

}  // namespace

// Windows that are not document windows are passed over. The old context is deleted first in
// either case, and the flag word alone decides whether a new one follows, so callers set GA_USE
// before they start the walk.
int ResetGraphicsAssistContext(Window* view, void*) {
    auto* document = dynamic_cast<DocumentWindow*>(view);
    if (!document) return 1;
    document->DeleteAssistContext();
    if (GetGraphicsAssistFlags() & GA_USE) {
        document->CreateAssistContext();
        // The new context learns the view's size at once; no size message is coming.
        document->SetAssistViewport();
    }
    return 1;
}

void UpdateGraphicsAssistChecks(HWND dialog) {
    // With nothing bound the type is 0, and the use box is greyed.
    const bool usable = GraphicsAssistGetDriverType() != 0;
    EnableDlgControl(dialog, kGaBoxUse, usable);
    EnableDlgControl(dialog, kGaBox3DLines, GraphicsAssistCan3DLines() != 0);
    EnableDlgControl(dialog, kGaBoxSplines, GraphicsAssistCanSplines() != 0);
    std::uint16_t f = GetGraphicsAssistFlags();
    // Flags the plug-in cannot serve are dropped before the patch and polygon boxes are worked
    // out, because each of those two blocks the other. With flags 0x29 and no patch capability,
    // 0x21 is left, so the lost patch flag no longer greys the polygon box.
    if (!usable) f &= static_cast<std::uint16_t>(~GA_USE);
    if (!GraphicsAssistCan3DLines()) f &= static_cast<std::uint16_t>(~GA_USE_3DLINES);
    if (!GraphicsAssistCanSplines()) f &= static_cast<std::uint16_t>(~GA_USE_SPLINES);
    if (!GraphicsAssistCanPatches()) f &= static_cast<std::uint16_t>(~GA_USE_PATCHES);
    if (!GraphicsAssistCanPolygons()) f &= static_cast<std::uint16_t>(~GA_USE_POLYGONS);
    EnableDlgControl(dialog, kGaBoxPatches, !(f & GA_USE_POLYGONS) && GraphicsAssistCanPatches());
    EnableDlgControl(dialog, kGaBoxPolygons, !(f & GA_USE_PATCHES) && GraphicsAssistCanPolygons());
    SetDlgButtonCheck(dialog, kGaBoxUse, (f & GA_USE) != 0);
    SetDlgButtonCheck(dialog, kGaBox3DLines, (f & GA_USE_3DLINES) != 0);
    SetDlgButtonCheck(dialog, kGaBoxSplines, (f & GA_USE_SPLINES) != 0);
    SetDlgButtonCheck(dialog, kGaBoxPatches, (f & GA_USE_PATCHES) != 0);
    SetDlgButtonCheck(dialog, kGaBoxPolygons, (f & GA_USE_POLYGONS) != 0);
    if (GraphicsAssistClipsChildren()) f |= GA_CLIP_CHILDREN;
    // Opening the dialog is thus enough to change the flag word. GA_DRIVER_XFORM is left as it
    // was; only ApplyGraphicsAssistChecks sets it.
    SetGraphicsAssistFlags(f);
}

void ListGraphicsAssistDrivers(HWND dialog) {
    ComboBoxResetContent(dialog, kGaDriverList);
    const String current = GetGraphicsAssistDriverName();
    const bool none = current.IsEmpty() || EqualNoCase(current.Text(), "None");
    if (!none) ComboBoxAddString(dialog, kGaDriverList, NoDriverText());
    const std::string currentName = none ? NoDriverText() : WithoutExtension(current.Text());
    ComboBoxAddString(dialog, kGaDriverList, currentName);
    // The index relies on the list keeping the order of adding: no driver at 0, the bound plug-in
    // at 1. The others are added after it.
    ComboBoxSetCurSel(dialog, kGaDriverList, none ? 0 : 1);

    // The drivers lie beside the program; a folder the code page cannot name is searched as
    // the current one, and its drivers load by their bare names.
    const std::string& folder = ProgramFolder();
    FileFinder finder;
    // The folder's last character, its separator, is cut off for the search but kept for the
    // joined path below.
    const std::string searched = folder.size() > 1 ? folder.substr(0, folder.size() - 1) : std::string(".");
    for (int end = finder.First(String(searched.c_str())); !end; end = finder.Next()) {
        const std::string name = finder.Name().Text();
        // The bound plug-in is in the list already, so it is neither added twice nor loaded for a
        // probe.
        if (finder.IsDirectory() || !HasGasExtension(name.c_str()) ||
            SameFileName(name.c_str(), current.Text()))
            continue;
        if (ProbeDriver(folder + name)) ComboBoxAddString(dialog, kGaDriverList, WithoutExtension(name.c_str()));
    }
    finder.Close();
}

void RefreshGraphicsAssistDialog(HWND dialog) {
    UpdateGraphicsAssistChecks(dialog);
    ListGraphicsAssistDrivers(dialog);
}

// GA_USE is written before the views are reset, because the reset reads it. The other bits follow
// one by one, so if the plug-in fails to give a context and is unbound on the way, the cleared use
// bit stays cleared.
void ApplyGraphicsAssistChecks(HWND dialog) {
    const std::uint16_t wasUsing = GetGraphicsAssistFlags() & GA_USE;
    SetFlag(GA_USE, GetDlgButtonCheck(dialog, kGaBoxUse) != 0);
    const std::uint16_t using_ = GetGraphicsAssistFlags() & GA_USE;
    // After a plug-in change the views need contexts only if assist is on, as ChangeDriver has
    // already taken the old ones back. Without a change, only switching assist on or off calls for
    // a reset.
    if (driverChanged ? using_ != 0 : using_ != wasUsing) ForEachViewReset();
    SetFlag(GA_USE_3DLINES, GetDlgButtonCheck(dialog, kGaBox3DLines) != 0);
    SetFlag(GA_USE_SPLINES, GetDlgButtonCheck(dialog, kGaBoxSplines) != 0);
    SetFlag(GA_USE_PATCHES, GetDlgButtonCheck(dialog, kGaBoxPatches) != 0);
    const bool polygons = GetDlgButtonCheck(dialog, kGaBoxPolygons) != 0;
    SetFlag(GA_USE_POLYGONS, polygons);
    // This bit has no box of its own. It follows from the others: on when polygons are unticked
    // and the plug-in can transform, off otherwise.
    SetFlag(GA_DRIVER_XFORM, !polygons && GraphicsAssistCanTransform());
    // What is on the screen was drawn the old way: nothing else repaints the views (a
    // window that a dialog covered gets its old picture back, not a paint message).
    RedrawGraphicsAssistViews();
}

void RedrawGraphicsAssistViews() { ForEachViewWindow(0, nullptr, nullptr, RedrawView); }

// Stores the boxes as they stand, even if the user then cancels. The name is that of the plug-in
// bound now.
void SaveGraphicsAssistSettings(HWND dialog) {
    SettingsSave save;  // the dialog's keys in one step
    const struct {
        const char* key;
        int box;
    } keys[] = {{"UseGAssist", kGaBoxUse},
                {"Use3DLine", kGaBox3DLines},
                {"UseSpline", kGaBoxSplines},
                {"UsePatch", kGaBoxPatches},
                {"UsePolygon", kGaBoxPolygons}};
    for (const auto& k : keys) WriteProfileString("GRAPHICSASSIST", k.key, GetDlgButtonCheck(dialog, k.box) ? "YES" : "NO");
    const String& name = GetGraphicsAssistDriverName();
    WriteProfileString("GRAPHICSASSIST", "GAssistDriver", name.IsEmpty() ? "None" : name.Text());
}

void StartGraphicsAssist() {
    std::string driver;
    GetProfileString("GRAPHICSASSIST", "GAssistDriver", "None", &driver);
    // The answer is not needed: a refused load leaves nothing bound, and the init then has nothing
    // to do.
    LoadGraphicsAssistDriver(String(driver.c_str()));
    InitGraphicsAssist();
}

INT_PTR CALLBACK GraphicsAssistDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
        case WM_INITDIALOG:
            DisableAllWindows();
            CenterWindow(dialog);
            RefreshGraphicsAssistDialog(dialog);
            // The flag outlives the dialog, so each opening has to clear it.
            driverChanged = 0;
            return 1;
        case WM_COMMAND: {
            const int id = LOWORD(wParam);
            switch (id) {
                case kGaBoxUse:
                case kGaBox3DLines:
                case kGaBoxSplines:
                case kGaBoxPatches:
                    // The box is flipped here by code, and this must come before the line below
                    // reads it. Ticking patches greys the polygon box, and unticking frees it
                    // again if the plug-in can draw polygons.
                    ToggleDlgButton(dialog, id);
                    EnableDlgControl(dialog, kGaBoxPolygons,
                                     !GetDlgButtonCheck(dialog, kGaBoxPatches) && GraphicsAssistCanPolygons());
                    return 0;
                case kGaBoxPolygons:
                    ToggleDlgButton(dialog, id);
                    EnableDlgControl(dialog, kGaBoxPatches,
                                     !GetDlgButtonCheck(dialog, kGaBoxPolygons) && GraphicsAssistCanPatches());
                    return 0;
                case IDOK:
                    ApplyGraphicsAssistChecks(dialog);
                    EndDialog(dialog, 1);
                    return 1;
                case IDCANCEL:
                    // The boxes are dropped, but after a driver change the views get contexts
                    // of the new plug-in, so none keeps a context of the old one.
                    if (driverChanged && (GetGraphicsAssistFlags() & GA_USE)) {
                        ForEachViewReset();
                        RedrawGraphicsAssistViews();
                    }
                    EndDialog(dialog, 0);
                    return 1;
                case kGaMakeDefault:
                    // Saves without applying the boxes or closing the dialog.
                    SaveGraphicsAssistSettings(dialog);
                    return 0;
                case kGaDriverList:
                    if (HIWORD(wParam) == CBN_SELCHANGE) ChangeDriver(dialog);
                    return 0;
                default:
                    return 0;
            }
        }
        // Closing the window applies the boxes as OK does; it does not drop them as Cancel does.
        case WM_CLOSE:
            ApplyGraphicsAssistChecks(dialog);
            EndDialog(dialog, 1);
            return 0;
        case WM_DESTROY:
            // Pairs with DisableAllWindows at the start; without it the program's windows would
            // stay disabled.
            EnableAllWindows();
            return 0;
        default:
            return 0;
    }
}

int RunGraphicsAssistDialog(HWND owner) {
    return static_cast<int>(DialogBoxParamA(GetInstance(), "DlgGraphicsAssist", owner, GraphicsAssistDialogProc, 0));
}
