/*
 * Moves the open choreography's render settings into a dialog's controls and back, and can store
 * the same values as defaults in the profile. Each message goes first to the shared dialog frame,
 * which is handed the fill and discard functions; what it leaves is dispatched by command id. The
 * controls hold most of the pending state, but the full output path and the format's extension
 * live in two file-level variables, because the dialog shows only the bare file name. OK copies
 * controls and variables into the choreography, while Make Default writes them to the profile and
 * leaves the choreography alone. Browsing goes through a replaceable chooser function, and the two
 * variables change only when it answers true.
 */
#include "staging/win32/render_settings_dialog.h"

#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "choreography/choreography.h"
#include "choreography/render_settings.h"
#include "foundation/frame/file_dialog_rules.h"
#include "foundation/frame/file_dialogs.h"
#include "foundation/frame/settings_dialogs.h"
#include "foundation/util/code_page.h"
#include "foundation/util/messages.h"
#include "foundation/util/stored_line.h"
#include "foundation/util/text_string.h"
#include "foundation/util/user_seam.h"
#include "foundation/windows/app_handles.h"
#include "foundation/windows/dialog_controls.h"
#include "foundation/windows/profile.h"
#include "foundation/windows/resource_text.h"
#include "foundation/windows/window.h"
#include "foundation/windows/window_registry.h"
#include "imaging/win32/movie_compressor.h"
#include "render/scan_loops.h"
#include "resources/resource_ids.h"

namespace {

// Pairs a render format code with its extension, written in lower case and without the dot.
struct FormatExtension {
    std::int16_t format;
    const char* extension;
};
// Read in both directions: FillRender goes from format to extension and keeps the last match,
// FormatOfExtension goes back and takes the first. Formats and extensions must therefore each stay
// unique, or a setting would change on its way through the dialog.
const FormatExtension kExtensions[] = {{kFormatAvi, "avi"}, {kFormatTga, "tga"},  {kFormatDxf, "dxf"},
                                       {kFormatQtm, "qtm"}, {kFormatQt, "mov"},   {kFormatPict, "pct"},
                                       {kFormatMot, "mot"}};

// Case is ignored. An empty extension matches no entry, so a name without a dot counts as having
// no type of its own.
bool IsRenderExtension(const std::string& extension) {
    for (const FormatExtension& e : kExtensions)
        if (strcasecmp(e.extension, extension.c_str()) == 0) return true;
    return false;
}

// A type of rendering as the save dialog's type list describes it ("Targa Sequence (tga)"), read
// from the list's text on whole characters (a Japanese description's second bytes may be its
// separator's); "(mov)" for a type the list does not offer.
std::string TypeDescription(const std::string& extension) {
    const std::string filter = ResourceText(IDS_RENDER_FILTER);
    std::vector<std::string> parts(1);
    // The list's text ends in its own separator, so its last byte tells which character that is.
    // For an empty text the value does not matter, since the loop below does not run.
    const char separator = filter.empty() ? '|' : filter.back();
    for (const char* c = filter.c_str(); *c;) {
        const char* next = NextChar(c);
        // Only a one-byte character can separate; a two-byte character that contains the
        // separator's value is appended whole.
        if (next == c + 1 && *c == separator)
            parts.emplace_back();
        else
            parts.back().append(c, static_cast<std::size_t>(next - c));
        c = next;
    }
    // Descriptions and patterns alternate. "Targa Sequence (tga)|*.tga|" splits into the
    // description, "*.tga" and an empty last part; the bound i + 1 < size stops before that
    // unpaired part.
    for (std::size_t i = 0; i + 1 < parts.size(); i += 2) {
        const std::string& pattern = parts[i + 1];
        // The pattern must be exactly "*." and the extension. The size test leaves out a bare
        // "*.", which would otherwise match an empty extension.
        if (pattern.size() > 2 && pattern.compare(0, 2, "*.") == 0 && strcasecmp(pattern.c_str() + 2, extension.c_str()) == 0)
            return parts[i];
    }
    return "(" + extension + ")";
}

// The render output is chosen in the save dialog. A name whose extension differs from the chosen
// type's asks which is meant, saying the name typed and the type chosen: Yes renders the type
// chosen, its extension put on the name; No renders the type the name's extension says under the
// name as typed (an extension of no type renders the type chosen under it); Cancel goes back to
// the save dialog with the name as typed, so no answer drops what the user typed.
bool ChooseRenderFile(HWND, std::string* path, std::string* extension) {
    constexpr int kMsgTypeQuestion = 13586;       // "The name typed, [ %s ], ends in .%s, while the type chosen is %s. ..."
    constexpr int kMsgOtherTypeQuestion = 13587;  // "... which is no type of rendering; the type chosen is %s. ..."
    // Working copies: the caller's strings are written only after the loop is left by a break, so
    // cancelling the save dialog leaves them as they were.
    std::string name = *path, chosen = *extension;
    for (;;) {
        if (!SaveFileDialog(IDS_SAVE_RENDERINGS, IDS_RENDER_FILTER, &name, &chosen, "ANM", IDS_OPEN)) return false;
        if (strcasecmp(chosen.c_str(), "avi") == 0) name = ReplaceExtension(name, "avi");
        // A dot counts only after the last separator. In "shots.v2\walk" the dot belongs to the
        // folder, so the name's own extension is empty.
        const std::size_t dot = name.find_last_of('.');
        const std::size_t slash = LastSeparatorIndex(name, true);
        const std::string own =
            (dot != std::string::npos && (slash == std::string::npos || dot > slash)) ? name.substr(dot + 1) : "";
        // "WALK.TGA" with tga chosen passes here without a question and keeps its capitals.
        if (strcasecmp(own.c_str(), chosen.c_str()) == 0) break;
        // With "walk.mov" typed and tga chosen, the question offers "walk.tga" for Yes and
        // "walk.mov" for No.
        const std::string typed = FileNameOf(name), asChosen = ReplaceExtension(name, chosen);
        const std::string chosenType = TypeDescription(chosen);
        const bool ownType = IsRenderExtension(own);
        const int textId = ownType ? kMsgTypeQuestion : kMsgOtherTypeQuestion;
        // The arguments must follow the order of the placeholders in the two message texts. The
        // text for a known extension takes seven, the other six, without the description of the
        // typed type.
        const String question =
            ownType ? ResStringFormat(textId, typed.c_str(), own.c_str(), chosenType.c_str(), chosenType.c_str(),
                                      FileNameOf(asChosen).c_str(), TypeDescription(own).c_str(), typed.c_str())
                    : ResStringFormat(textId, typed.c_str(), own.c_str(), chosenType.c_str(), chosenType.c_str(),
                                      FileNameOf(asChosen).c_str(), typed.c_str());
        // (Kind 4: Yes, No and Cancel; a box of Yes and No alone has no Cancel to go back by.)
        const short answer = Seam().MessageBox(textId, question.Text(), 4, ResourceText(IDS_PROGRAM_TITLE));
        // 1 is Yes and 0 is No; any other answer falls through to the next turn of the loop.
        if (answer == 1) {
            name = asChosen;
            break;
        }
        if (answer == 0) {
            // "walk.MOV" switches the type to "mov", put in lower case to match the table's
            // spelling. "walk.xyz" leaves the chosen type alone, so a tga rendering is written
            // under that very name.
            if (ownType) {
                chosen = own;
                for (char& c : chosen) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
            }
            break;
        }
        // Cancel: the save dialog again, with the name as typed.
    }
    *path = name;
    *extension = chosen;
    return true;
}

// May be null, in which case Browse does nothing.
RenderFileChooser g_chooser = ChooseRenderFile;

bool Checked(HWND d, int id) { return GetDlgButtonCheck(d, id) != 0; }

// The dialog's working output name and chosen extension.
std::string g_workingName;
// Shared by the whole file, so two of these dialogs open at once would overwrite each other's
// choice. FillRender sets both variables anew from the choreography.
std::string g_extension = "avi";

// The mode is 8 for photo or 4 for fast; any other value is shown as wireframe. Groups are only
// hidden, not cleared: shadows ticked in photo mode stay ticked after a switch to wireframe, and
// ApplyRender and SaveRender still read them.
void ShowRenderGroups(HWND d, int mode) {
    CheckRadioButton(d, IDC_RS_WIREFRAME, IDC_RS_PHOTO,
                     mode == 8 ? IDC_RS_PHOTO : (mode == 4 ? IDC_RS_FAST : IDC_RS_WIREFRAME));
    ShowDlgControlIf(d, IDC_RS_WIRE_GROUP, mode != 4 && mode != 8);
    const int fastIds[] = {IDC_RS_FAST_GROUP, IDC_RS_FLAT, IDC_RS_DECALS, IDC_RS_Z_GROUP,
                           IDC_RS_Z_NONE,     IDC_RS_Z_ANIM, IDC_RS_Z_BLUR};
    const int photoIds[] = {IDC_RS_PHOTO_GROUP, IDC_RS_SHADOWS,  IDC_RS_REFLECTIONS, IDC_RS_RAY_GROUP,
                            IDC_RS_RAY_NONE,    IDC_RS_RAY_ANIM, IDC_RS_RAY_STILL};
    for (int id : fastIds) ShowDlgControlIf(d, id, mode == 4);
    for (int id : photoIds) ShowDlgControlIf(d, id, mode == 8);
    EnableDlgControl(d, IDC_RS_ALPHA, mode == 4 || mode == 8);
}

// Relies on the resource ids running without a gap from the first preset to the aspect field. A
// control given an id inside that range is switched along with them.
void EnableSizeControls(HWND d, bool enable) {
    for (int id = IDC_RS_PRESET_FIRST; id <= IDC_RS_ASPECT; ++id) EnableDlgControl(d, id, enable);
}

// An unknown preset number leaves the three fields as they are.
void FillPreset(HWND d, int number) {
    const SizePreset* p = FindSizePreset(number);
    if (!p) return;
    SetEditBoxText(d, IDC_RS_WIDTH, std::to_string(p->width));
    SetEditBoxText(d, IDC_RS_HEIGHT, std::to_string(p->height));
    char aspect[32];
    std::snprintf(aspect, sizeof aspect, "%.3f", p->aspect);
    SetEditBoxText(d, IDC_RS_ASPECT, aspect);
}

void FillRender(HWND d) {
    const Choreography& c = GetChoreography();
    // The photo bit wins over the fast bit, so 0x0C gives 8; with neither set the mode is 1.
    const int mode = (c.renderMode & 0x08) ? 8 : ((c.renderMode & 0x04) ? 4 : 1);
    ShowRenderGroups(d, mode);
    SetDlgButtonCheck(d, IDC_RS_FLAT, (c.renderFlags & kRenderFlat) != 0);
    SetDlgButtonCheck(d, IDC_RS_DECALS, (c.renderFlags & kRenderDecals) != 0);
    SetDlgButtonCheck(d, IDC_RS_SHADOWS, (c.renderFlags & kRenderShadows) != 0);
    SetDlgButtonCheck(d, IDC_RS_REFLECTIONS, (c.renderFlags & kRenderReflections) != 0);
    SetDlgButtonCheck(d, IDC_RS_FRAME_NUMBER, (c.renderFlags & kRenderFrameNumber) != 0);
    SetDlgButtonCheck(d, IDC_RS_ALPHA, (c.renderOptions & 0x01) != 0);
    // One byte holds both anti-alias settings, Z-buffer in the high four bits and ray tracing in
    // the low four: 0x21 gives z 2 (blur) and ray 1 (anim). Values above 2 have no button and are
    // shown as None.
    const int z = (c.antiAlias >> 4) & 0x0F, ray = c.antiAlias & 0x0F;
    CheckRadioButton(d, IDC_RS_Z_NONE, IDC_RS_Z_BLUR, IDC_RS_Z_NONE + (z > 2 ? 0 : z));
    CheckRadioButton(d, IDC_RS_RAY_NONE, IDC_RS_RAY_STILL, IDC_RS_RAY_NONE + (ray > 2 ? 0 : ray));
    // Should both eye flags be set, the right eye wins, since the radio group can show only one.
    const int stereo = (c.renderFlags & kRenderRightEye) ? IDC_RS_RIGHT_EYE
                                                         : ((c.renderFlags & kRenderLeftEye) ? IDC_RS_LEFT_EYE : IDC_RS_MONO);
    CheckRadioButton(d, IDC_RS_MONO, IDC_RS_RIGHT_EYE, stereo);
    // The full path is kept here because the control shows only its last part and could not give
    // the folder back.
    g_workingName = c.outputFile;
    SetDlgControlText(d, IDC_RS_FILE_NAME, FileNameOf(g_workingName));
    SetDlgButtonCheck(d, IDC_RS_SELECTION, 0);
    // Presets count from 1: a stored 3 ticks the third button, and 0 ticks none.
    for (int id = IDC_RS_PRESET_FIRST; id <= IDC_RS_PRESET_LAST; ++id)
        SetDlgButtonCheck(d, id, id - IDC_RS_PRESET_FIRST + 1 == c.sizePreset);
    // 10 means the Selection box rather than a preset button. The size fields are disabled but
    // still filled below, and ApplyRender reads them all the same.
    if (c.sizePreset == 10) {
        SetDlgButtonCheck(d, IDC_RS_SELECTION, 1);
        EnableSizeControls(d, false);
    }
    SetEditBoxText(d, IDC_RS_WIDTH, std::to_string(c.outputWidth));
    SetEditBoxText(d, IDC_RS_HEIGHT, std::to_string(c.outputHeight));
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", c.pixelAspect);
    SetEditBoxText(d, IDC_RS_ASPECT, text);
    SetEditBoxText(d, IDC_RS_FPS, std::to_string(c.frameRate));
    // The threads that ray trace a frame: the machine's cores unless the settings name a number.
    SetEditBoxText(d, IDC_RS_THREADS, std::to_string(RenderThreads(c)));
    std::snprintf(text, sizeof text, "%g", c.frameStep);  // a fractional step is shown as it is
    SetEditBoxText(d, IDC_RS_STEP, text);
    // A format missing from the table is shown as avi, the same fallback as in FormatOfExtension.
    g_extension = "avi";
    for (const FormatExtension& e : kExtensions) {
        if (e.format == c.renderFormat) g_extension = e.extension;
    }
}

// Selection is asked first because ticking it only disables the preset buttons, and one may still
// be checked underneath. 0 means a size typed by hand.
int CheckedPreset(HWND d) {
    if (Checked(d, IDC_RS_SELECTION)) return 10;
    const int id = CheckedButtonIn(d, IDC_RS_PRESET_FIRST, IDC_RS_PRESET_LAST);
    return id ? id - IDC_RS_PRESET_FIRST + 1 : 0;
}

std::int16_t FormatOfExtension(const std::string& extension) {
    for (const FormatExtension& e : kExtensions) {
        if (strcasecmp(e.extension, extension.c_str()) == 0) return e.format;
    }
    return kFormatAvi;
}

// A field that cannot be read as a number keeps the choreography's old value; nothing here refuses
// the OK.
void ApplyRender(HWND d) {
    Choreography& c = GetChoreography();
    c.renderMode = Checked(d, IDC_RS_PHOTO) ? 8 : (Checked(d, IDC_RS_FAST) ? 4 : 1);
    // Assigned rather than merged, so an unticked box clears its flag simply because nothing below
    // sets it again.
    c.renderFlags = Checked(d, IDC_RS_FLAT) ? kRenderFlat : kRenderPhong;
    if (Checked(d, IDC_RS_SHADOWS)) c.renderFlags |= kRenderShadows;
    if (Checked(d, IDC_RS_REFLECTIONS)) c.renderFlags |= kRenderReflections;
    if (Checked(d, IDC_RS_DECALS)) c.renderFlags |= kRenderDecals;
    if (Checked(d, IDC_RS_FRAME_NUMBER)) c.renderFlags |= kRenderFrameNumber;
    if (Checked(d, IDC_RS_ALPHA)) {
        // Only the lowest bit belongs to this dialog; the other option bits are kept.
        c.renderOptions |= 0x01;
    } else {
        c.renderOptions &= static_cast<std::uint8_t>(~0x01);
    }
    // The reverse of the unpacking in FillRender: blur with still gives (2 << 4) | 2, which is
    // 0x22.
    const int z = Checked(d, IDC_RS_Z_ANIM) ? 1 : (Checked(d, IDC_RS_Z_BLUR) ? 2 : 0);
    const int ray = Checked(d, IDC_RS_RAY_ANIM) ? 1 : (Checked(d, IDC_RS_RAY_STILL) ? 2 : 0);
    c.antiAlias = static_cast<std::uint8_t>((z << 4) | ray);
    c.sizePreset = static_cast<std::int16_t>(CheckedPreset(d));
    c.outputFile = g_workingName;
    short value = 0;
    // A readable 0 or -5 becomes 1, so the stored size is at least one pixel each way.
    if (GetEditBoxValue(d, IDC_RS_WIDTH, &value)) c.outputWidth = value < 1 ? 1 : value;
    if (GetEditBoxValue(d, IDC_RS_HEIGHT, &value)) c.outputHeight = value < 1 ? 1 : value;
    float aspect = c.pixelAspect;
    if (GetEditBoxValue(d, IDC_RS_ASPECT, &aspect)) c.pixelAspect = aspect < 0.001f ? 0.001f : aspect;
    // A rate below 1 or a step of 0 or less cannot drive the frame loop: the old value stays.
    if (GetEditBoxValue(d, IDC_RS_FPS, &value) && value >= 1) c.frameRate = value;
    // A count below 1 keeps the old number, and one above kMaxRenderThreads is cut down to it.
    if (GetEditBoxValue(d, IDC_RS_THREADS, &value) && value >= 1) c.renderThreads = std::min<short>(value, kMaxRenderThreads);
    float step = c.frameStep;
    if (GetEditBoxValue(d, IDC_RS_STEP, &step) && step > 0.0f) c.frameStep = step;  // fractions kept
    c.renderFormat = FormatOfExtension(g_extension);
    c.renderFlags &= ~(kRenderRightEye | kRenderLeftEye);
    if (Checked(d, IDC_RS_RIGHT_EYE)) c.renderFlags |= kRenderRightEye;
    if (Checked(d, IDC_RS_LEFT_EYE)) c.renderFlags |= kRenderLeftEye;
}

// Reads the controls and the two working variables, not the choreography, so defaults can be
// stored without pressing OK, and a later Cancel does not take them back.
void SaveRender(HWND d) {
    // A setting's value is read back at most a line long: an output name longer than that
    // would come back as another file's name, so the settings are not made the default then,
    // and the message names it.
    if (!PathFitsLine(String(g_workingName.c_str()), kLineTextBytes)) return;
    SettingsSave save;  // the dialog's keys in one step
    WriteProfileString("RENDER", "Filename", g_workingName);
    WriteProfileString("RENDER", "RenderMode",
                       Checked(d, IDC_RS_PHOTO) ? "RAYTRACE" : (Checked(d, IDC_RS_FAST) ? "ZBUFFER" : "WIREFRAME"));
    WriteProfileString("RENDER", "ZBufferMode", Checked(d, IDC_RS_FLAT) ? "FLAT" : "PHONG");
    WriteProfileString("RENDER", "Shadows", OnOff(Checked(d, IDC_RS_SHADOWS)));
    WriteProfileString("RENDER", "Reflections", OnOff(Checked(d, IDC_RS_REFLECTIONS)));
    WriteProfileString("RENDER", "ShowDecals", OnOff(Checked(d, IDC_RS_DECALS)));
    WriteProfileString("RENDER", "ShowFrameNumber", OnOff(Checked(d, IDC_RS_FRAME_NUMBER)));
    WriteProfileString("RENDER", "AlphaBuffer", OnOff(Checked(d, IDC_RS_ALPHA)));
    // The key is written only for a readable count of 1 or more, under the same cap as in
    // ApplyRender; otherwise the stored count stays.
    short threads = 0;
    if (GetEditBoxValue(d, IDC_RS_THREADS, &threads) && threads >= 1)
        WriteProfileString("RENDER", "Threads", std::to_string(std::min<short>(threads, kMaxRenderThreads)));
    WriteProfileString("RENDER", "RayTraceAntiAliasMode",
                       Checked(d, IDC_RS_RAY_ANIM) ? "LOW" : (Checked(d, IDC_RS_RAY_STILL) ? "HIGH" : "NONE"));
    WriteProfileString("RENDER", "ZBufferAntiAliasMode",
                       Checked(d, IDC_RS_Z_ANIM) ? "LOW" : (Checked(d, IDC_RS_Z_BLUR) ? "BLUR" : "NONE"));
    const int preset = CheckedPreset(d);
    WriteProfileString("RENDER", "OutputMode", preset == 10 ? "SELECTION" : "SPECIFIC");
    // The button is read again because CheckedPreset answers 10 whenever Selection is ticked. With
    // Selection over the third preset, OutputMode becomes SELECTION while OutputSizePreset still
    // records preset 3.
    const int id = CheckedButtonIn(d, IDC_RS_PRESET_FIRST, IDC_RS_PRESET_LAST);
    WriteProfileString("RENDER", "OutputSizePreset", SizePresetWord(id ? id - IDC_RS_PRESET_FIRST + 1 : 0));
    std::string text;
    GetEditBoxString(d, IDC_RS_WIDTH, &text);
    WriteProfileString("RENDER", "OutputWidth", text);
    GetEditBoxString(d, IDC_RS_HEIGHT, &text);
    WriteProfileString("RENDER", "OutputHeight", text);
    GetEditBoxString(d, IDC_RS_ASPECT, &text);
    WriteProfileString("RENDER", "OutputAspectRatio", text);
    GetEditBoxString(d, IDC_RS_FPS, &text);
    WriteProfileString("RENDER", "FrameRate", text);
    GetEditBoxString(d, IDC_RS_STEP, &text);
    WriteProfileString("RENDER", "Step", text);
    WriteProfileString("RENDER", "RenderFormat", RenderFormatWord(FormatOfExtension(g_extension)));
    WriteProfileString("RENDER", "StereoMode",
                       Checked(d, IDC_RS_RIGHT_EYE) ? "RIGHTEYE" : (Checked(d, IDC_RS_LEFT_EYE) ? "LEFTEYE" : "MONO"));
}

void BrowseRender(HWND d) {
    if (!g_chooser) return;
    // Keeps the user from pressing OK or Browse again while the chooser runs; ChooseRenderFile
    // makes no use of the owner handle it is passed.
    EnableWindow(d, FALSE);
    // The chooser works on copies, so whatever it writes before answering false is dropped.
    std::string name = g_workingName, extension = g_extension;
    if (g_chooser(d, &name, &extension)) {
        g_workingName = name;
        g_extension = extension;
    }
    // Must come before SetFocus, since a disabled window cannot take the focus.
    EnableWindow(d, TRUE);
    SetFocus(d);
    SetDlgControlText(d, IDC_RS_FILE_NAME, FileNameOf(g_workingName));
}

void DiscardRender(HWND d) { EndDialog(d, 0); }  // the close box discards here

}  // namespace

// Takes effect at the next Browse; passing null turns the button off.
void SetRenderFileChooser(RenderFileChooser chooser) { g_chooser = chooser; }

// Ends the dialog with 1 only for OK, after the settings are applied, and with 0 for Cancel and
// the close box.
INT_PTR RenderSettingsDlg(Window*, DlgMessage* m) {
    HWND d = m->window;
    INT_PTR result = 0;
    // When the frame handler answers true the message is finished and its result is passed on; the
    // code below treats the rest as commands.
    if (HandleSettingsDialogFrame(m, FillRender, DiscardRender, &result)) return result;
    const int id = m->CommandId();
    switch (id) {
        case IDOK:
            ApplyRender(d);
            EndDialog(d, 1);
            break;
        case IDCANCEL: EndDialog(d, 0); break;
        case IDC_HELP_BUTTON: ShowSettingsHelp(12002); break;
        case IDC_MAKE_DEFAULT: SaveRender(d); break;
        case IDC_RS_BROWSE: BrowseRender(d); break;
        // ShowRenderGroups also checks the mode's radio button, so these three cases need no check
        // of their own.
        case IDC_RS_WIREFRAME: ShowRenderGroups(d, 1); break;
        case IDC_RS_FAST: ShowRenderGroups(d, 4); break;
        case IDC_RS_PHOTO: ShowRenderGroups(d, 8); break;
        case IDC_RS_SELECTION:
            // The box is flipped first, and the size controls then follow its new state: ticked
            // disables them, unticked enables them.
            ToggleDlgButton(d, id);
            EnableSizeControls(d, !Checked(d, id));
            break;
        case IDC_RS_WIDTH:
        case IDC_RS_HEIGHT:
        case IDC_RS_ASPECT:
            // Entering a size field drops the preset, because a typed size need not match it. Only
            // the focus counts: FillPreset also changes these texts, and reacting to a change
            // would clear the preset just chosen.
            if (m->IsSetFocus()) {
                for (int b = IDC_RS_PRESET_FIRST; b <= IDC_RS_PRESET_LAST; ++b) SetDlgButtonCheck(d, b, 0);
            }
            break;
        case IDC_RS_FLAT:
        case IDC_RS_DECALS:
        case IDC_RS_SHADOWS:
        case IDC_RS_REFLECTIONS:
        case IDC_RS_FRAME_NUMBER:
        case IDC_RS_ALPHA: ToggleDlgButton(d, id); break;
        case IDC_RS_AVI_SETTINGS:
            // The movie writer's compressor and its settings, kept in section AVI.
            if (ChooseCompressor(d)) SaveCompressorOptions(SettingsFileName());
            break;
        default:
            // Each test covers one radio group and relies on its ids being consecutive. A preset
            // also writes its size into the fields; the other groups only move their check mark.
            if (id >= IDC_RS_PRESET_FIRST && id <= IDC_RS_PRESET_LAST) {
                CheckRadioButton(d, IDC_RS_PRESET_FIRST, IDC_RS_PRESET_LAST, id);
                FillPreset(d, id - IDC_RS_PRESET_FIRST + 1);
            } else if (id >= IDC_RS_Z_NONE && id <= IDC_RS_Z_BLUR) {
                CheckRadioButton(d, IDC_RS_Z_NONE, IDC_RS_Z_BLUR, id);
            } else if (id >= IDC_RS_RAY_NONE && id <= IDC_RS_RAY_STILL) {
                CheckRadioButton(d, IDC_RS_RAY_NONE, IDC_RS_RAY_STILL, id);
            } else if (id >= IDC_RS_MONO && id <= IDC_RS_RIGHT_EYE) {
                CheckRadioButton(d, IDC_RS_MONO, IDC_RS_RIGHT_EYE, id);
            }
            break;
    }
    return 0;
}

// The procedure in the form Windows calls; RunSettingsHandler is given RenderSettingsDlg, which
// takes the message as a DlgMessage instead of raw parameters.
INT_PTR CALLBACK RenderSettingsDlgProc(HWND d, UINT message, WPARAM wParam, LPARAM lParam) {
    return RunSettingsHandler(RenderSettingsDlg, d, message, wParam, lParam);
}
