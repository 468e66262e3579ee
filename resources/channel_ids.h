// Ids of the Channel window shared by the resource scripts and the program: the commands of
// "MenuChannel", the controls of its tool strip (each control's status-line hint is the
// string of the same id; captions are the strings 100 above), the Channel Preferences
// dialog and the window's texts.
#pragma once

// "MenuChannel" (the window's Edit menu).
#define CMD_CHANNEL_UNDO 1710
#define CMD_CHANNEL_REDO 1711
#define CMD_CHANNEL_CUT 1712
#define CMD_CHANNEL_COPY 1714
#define CMD_CHANNEL_PASTE 1716
#define CMD_CHANNEL_DELETE 1718
#define CMD_CHANNEL_REMOVE 1719
#define CMD_CHANNEL_COMPLEMENT_POINT 1720
#define CMD_CHANNEL_COMPLEMENT_SPLINE 1722
#define CMD_CHANNEL_GROUP_CONNECTED 1724
#define CMD_CHANNEL_COMPLEMENT_ALL 1726
#define CMD_CHANNEL_DESELECT_ALL 1728
#define CMD_CHANNEL_SELECT_ALL 1730
#define CMD_CHANNEL_HIDE_OTHERS 1731
// The Channel Preferences dialog, from the Direction window's and the Channel window's menus.
#define CMD_CHANNEL_PREFERENCES 1967
// The Direction window's Channel command (F3): the Channel window on the scene's objects.
#define CMD_DIRECTION_CHANNEL 10762

// The tool strip.
#define IDC_CHANNEL_KINDS 15000
#define IDC_CHANNEL_OBJECTS 15001
#define IDC_CHANNEL_LIST 15002
#define IDC_CHANNEL_SHOW 15003
#define IDC_CHANNEL_EDITABLE 15004
#define IDC_CHANNEL_KINDS_LABEL 15005
#define IDC_CHANNEL_OBJECTS_LABEL 15006
#define IDC_CHANNEL_FRAME_AXIS 15011
#define IDC_CHANNEL_VALUE_AXIS 15012
#define IDC_CHANNEL_FRAME 15013
#define IDC_CHANNEL_VALUE 15014
#define IDC_CHANNEL_ALPHA 15015
#define IDC_CHANNEL_MAGNITUDE 15016
#define IDC_CHANNEL_ALPHA_FIELD 15017
#define IDC_CHANNEL_MAGNITUDE_FIELD 15018
#define IDC_CHANNEL_FRAME_LABEL 15019
#define IDC_CHANNEL_VALUE_LABEL 15020
#define IDC_CHANNEL_EDIT 15024
#define IDC_CHANNEL_ADD 15025
#define IDC_CHANNEL_PEAK 15026
#define IDC_CHANNEL_SMOOTH 15027
#define IDC_CHANNEL_GROUP 15028
#define IDC_CHANNEL_SCALE 15029
#define IDC_CHANNEL_ZOOM 15030
#define IDC_CHANNEL_MOVE 15031
// A control's caption is the string of its id plus this.
#define IDS_CHANNEL_CAPTION_OFFSET 100

// "DlgChannelPreferences".
#define IDC_CHANNEL_PREFS_GRID 13381
#define IDC_CHANNEL_PREFS_INTERFACE 13382
#define IDC_CHANNEL_PREFS_RULERS 13383
#define IDC_CHANNEL_PREFS_CROSS_HAIRS 13384
#define IDC_CHANNEL_PREFS_TOOL_BAR 13385
#define IDC_CHANNEL_PREFS_LEVELS 13386
#define IDC_CHANNEL_PREFS_LEVELS_LABEL 13387
#define IDC_CHANNEL_PREFS_UNLIMITED 13388
// Help context of the dialog.
#define HELP_CHANNEL_PREFERENCES 12016

// Texts.
#define IDS_NO_AXIS_ENABLED 259
#define IDS_DISCONTINUOUS_RANGE 584
#define IDS_CHANNEL_CAPTION 586
#define IDS_UNDO_BIAS 610
#define IDS_UNDO_SCALE 523
#define IDS_UNDO_ADD 750
#define IDS_UNDO_REMOVE 751
#define IDS_UNDO_MOVE 772
