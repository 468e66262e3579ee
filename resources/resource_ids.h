// Ids shared by the resource scripts and the program: string ids, command ids and
// control ids of the dialogs that the program's own code fills.
#pragma once

// Strings.
#define IDS_LOW_MEMORY 3
#define IDS_HELP_FILE 5
#define IDS_SETTINGS_FILE 6
#define IDS_HELP_NOT_FOUND 294
#define IDS_PROGRAM_TITLE 301
#define IDS_VIEW_FIRST 308
#define IDS_HIDE_TOOLS_PANEL 260
#define IDS_SHOW_TOOLS_PANEL 261
#define IDS_HIDE_INFO_PANEL 262
#define IDS_SHOW_INFO_PANEL 263
#define IDS_HIDE_ATTRIBUTES_PANEL 510
#define IDS_SHOW_ATTRIBUTES_PANEL 511
#define IDS_UNDO_KEY 745
#define IDS_REDO_KEY 746
#define IDS_UNDO_PREFIX 747
#define IDS_REDO_PREFIX 748

// Commands of "MenuInit" and "INITACCEL".
#define CMD_UNDO 1610
#define CMD_GLOBAL_PREFERENCES 1968
#define CMD_HELP_ON_HELP 1972
#define CMD_HELP_CONTENTS 1974
#define CMD_ABOUT 1980
#define CMD_EXIT 1990
#define CMD_SAVE_CHOREOGRAPHY 1994
#define CMD_OPEN_CHOREOGRAPHY 1996
#define CMD_NEW_CHOREOGRAPHY 1998

// "DlgStringRequest": the prompt and the edited text.
#define IDC_REQUEST_PROMPT 30000
#define IDC_REQUEST_TEXT 4
// "DlgAbout": the program title line.
#define IDC_ABOUT_TITLE 30001
