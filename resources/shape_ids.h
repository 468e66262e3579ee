// Ids of the Sculpture window's shape makers and surface tools shared by the resource
// scripts and the program: the Lathe Settings dialog, the text font dialog (template 1543,
// the system's font dialog with the text to import), the Decal List dialog, and their texts.
#pragma once

// "DlgLatheSettings".
#define IDC_LATHE_SECTIONS 1000
#define IDC_LATHE_START 1001
#define IDC_LATHE_SPAN 1002
#define IDC_LATHE_AXIS_X 1003
#define IDC_LATHE_AXIS_Y 1004
#define IDC_LATHE_AXIS_Z 1005
#define IDC_LATHE_MAKE_DEFAULT 4

// The font dialog's template and its own edit box (the others are the system's).
#define DLG_TEXT_FONT 1543
#define IDC_FONT_TEXT 13000

// "DlgDecalList".
#define IDC_DECAL_LIST 13050
#define IDC_DECAL_REMOVE 13051
#define IDC_DECAL_ADD 13052
#define IDC_DECAL_TYPE 13053
#define IDC_DECAL_VALUE 13054
#define IDC_DECAL_FILE 13055
#define IDC_DECAL_REPLACE 13057
#define IDC_DECAL_IMAGE_SEQUENCE 13058
#define IDC_DECAL_IMAGE_TEMP 13059
#define IDC_DECAL_IMAGE_NONE 13060
#define IDC_DECAL_WAIT 13061
#define IDC_DECAL_START 13062
#define IDC_DECAL_END 13063
#define IDC_DECAL_STEP 13064
#define IDC_DECAL_HOLD 13065
#define IDC_DECAL_STOP 13066
#define IDC_DECAL_HOLD_LAST 13067
#define IDC_DECAL_REPEAT 13068
#define IDC_DECAL_PINGPONG 13069
#define IDC_DECAL_SEE_THRU 13070
#define IDC_DECAL_CACHE 13071
#define IDC_DECAL_SHOW_PREVIEW 13072
#define IDC_DECAL_INFO 13073
#define IDC_DECAL_SWATCH 13074
#define IDC_DECAL_SET_COLOR 13075
#define IDC_DECAL_COLOR_GROUP 13076
#define IDC_DECAL_EDIT 13077
#define IDC_DECAL_PREVIEW 13078
#define IDC_DECAL_CLEAR 13081
#define IDC_DECAL_UP 13082
#define IDC_DECAL_DOWN 13083
#define IDC_DECAL_DUPLICATE 13084
#define IDC_DECAL_GLUE_SELECTED 13086

// Texts.
#define IDS_TROUBLE_CREATING_DECAL 82
#define IDS_OPEN_DECAL_IMAGE 95
#define IDS_DECAL_TYPE_NAMES 330
#define IDS_DECAL_FILTER 367
#define IDS_CANT_CREATE_FONT 516
#define IDS_CANT_CONVERT_FONT 517
#define IDS_NO_DECAL_SELECTED 84
#define IDS_TROUBLE_CREATING_MASK 85
#define IDS_UNDO_LATHE 798
#define IDS_UNDO_TEXT 801
#define IDS_DECAL_STATUS_FORMAT 14197
#define IDS_LATHE_SECTIONS_RANGE 12700
#define IDS_DECAL_INFO_FORMAT 14196
#define IDS_NO_PATCH_SELECTED 14198
// Why the decal list's Edit button starts no program; the file's name and "]" follow.
#define IDS_DECAL_NOT_READ 14199
#define IDS_DECAL_NOT_PICTURE 14200
#define IDS_DECAL_NOT_ITS_KIND 14201
#define IDS_DECAL_NO_EDITOR 14202
