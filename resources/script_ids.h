// Ids of the Direction window's script dialogs shared by the resource scripts and the
// program: the Script (action list), Fix Control Point and Squash/Stretch Choreography
// dialogs, their commands and texts.
#pragma once

// The commands that open these dialogs (Script 1626, Stretch Choreography 1628, Fix 10757)
// are in direction_ids.h.
#include "direction_ids.h"

// "DlgActionList".
#define IDC_SCRIPT_FIGURE 13002
#define IDC_SCRIPT_TOTAL 13003
#define IDC_SCRIPT_LIST 13004
#define IDC_SCRIPT_EDIT 13005
#define IDC_SCRIPT_OVERLAP 13006
#define IDC_SCRIPT_STRIDE 13013
#define IDC_SCRIPT_FILE 13015
#define IDC_SCRIPT_START 13017
#define IDC_SCRIPT_END 13018
#define IDC_SCRIPT_FRAMES 13019
#define IDC_SCRIPT_WAIT 13020
#define IDC_SCRIPT_LENGTH 13021
#define IDC_SCRIPT_HOLD 13022
#define IDC_SCRIPT_ADD 13025
#define IDC_SCRIPT_TWEEN 13026
#define IDC_SCRIPT_OVERLOAD 13027
#define IDC_SCRIPT_DUPLICATE 13028
#define IDC_SCRIPT_REMOVE 13029

// "DlgFrameFixCP": the object choices and the frames of the chosen one.
#define IDC_FIX_CAMERA 13250
#define IDC_FIX_TARGET 13251
#define IDC_FIX_LIGHT 13252
#define IDC_FIX_LIGHT_TARGET 13253
#define IDC_FIX_FIGURE 13254
#define IDC_FIX_FIGURE_TARGET 13255
#define IDC_FIX_FRAMES 13256

// "DlgStretchChor".
#define IDC_STRETCH_OLD 13000
#define IDC_STRETCH_NEW 13001
#define IDC_STRETCH_FACTOR 13002

// Texts.
#define IDS_FRAME_ALREADY_FIXED 207
#define IDS_AVAILABLE_ACTIONS 904
#define IDS_ADD_ACTION_CAPTION 13292
#define IDS_NOT_AN_ACTION 13293
