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
#define IDS_OPEN 10
#define IDS_MODIFY_THIS_PROJECT 20
#define IDS_MODIFY_PROJECT 21
#define IDS_ENTER_NEW_PROJECT 22
#define IDS_MODIFY_DIRECTORY 23
#define IDS_NEW_DIRECTORY_NAME 24
#define IDS_MODIFY_FILE 25
#define IDS_NEW_NAME 26
#define IDS_SAVE_RENDERINGS 156
#define IDS_RENDER_FILTER 382
#define IDS_SAVE_EXTENSION_1 296
#define IDS_SAVE_EXTENSION_2 297
#define IDS_SAVE_EXTENSION_3 298
#define IDS_INVALID_PROJECT 547
#define IDS_ALL_FILES_FILTER 711
#define IDS_LOCATE_FILE 757
#define IDS_HIDE_TOOLS_PANEL 260
#define IDS_SHOW_TOOLS_PANEL 261
#define IDS_HIDE_INFO_PANEL 262
#define IDS_SHOW_INFO_PANEL 263
#define IDS_HIDE_ATTRIBUTES_PANEL 510
#define IDS_SHOW_ATTRIBUTES_PANEL 511
// The floating panels' captions (the Materials panel's is IDS_MATERIALS_CAPTION).
#define IDS_TOOLS_PANEL_CAPTION 13450
#define IDS_INFO_PANEL_CAPTION 13451
#define IDS_ATTRIBUTES_PANEL_CAPTION 13452
#define IDS_CONSTRAINTS_PANEL_CAPTION 13453
#define IDS_UNDO_KEY 745
#define IDS_REDO_KEY 746
#define IDS_UNDO_PREFIX 747
#define IDS_REDO_PREFIX 748
// The render window, the render run and the frame-sequence exports.
#define IDS_TROUBLE_RENDERING 246
#define IDS_RENDER_CAPTION 300
#define IDS_SAVING_RENDERED_FRAME 739
#define IDS_RENDER_FRAME_CAPTION 742
#define IDS_RENDERING 743
#define IDS_RAYTRACING 744
#define IDS_OPEN_TEMPLATE 39
#define IDS_TEMPLATE_FILTER 367
#define IDS_NO_TEMPLATE 318

// Commands of "MenuInit" and "INITACCEL".
#define CMD_UNDO 1610
#define CMD_GLOBAL_PREFERENCES 1968
#define CMD_HELP_ON_HELP 1972
#define CMD_HELP_CONTENTS 1974
#define CMD_ABOUT 1980
#define CMD_EXIT 1990
#define CMD_SAVE_CHOREOGRAPHY_AS 1992
// The Direction window's Render menu: render the range, edit the render settings.
#define CMD_RENDER_FRAMES 1636
#define CMD_RENDER_SETTINGS 1638
#define CMD_SAVE_CHOREOGRAPHY 1994
#define CMD_OPEN_CHOREOGRAPHY 1996
#define CMD_NEW_CHOREOGRAPHY 1998
// The Windows menu of the document windows.
#define CMD_CASCADE 1984
#define CMD_TILE 1986
#define CMD_SNAPSHOT 1965
#define CMD_ARRANGE_ICONS 1982
#define CMD_TILE_VERTICALLY 1985
#define CMD_CLOSE_ALL 1988
// The movie windows, listed at the end of the Windows menu (imaging/win32/movie_window.h).
#define CMD_MOVIE_WINDOW_FIRST 15600
#define CMD_MOVIE_WINDOW_LAST 15699
// The Help menu of the document windows: help mode (Shift+F1), and the tutorial's contents
// (no menu item).
#define CMD_HELP_MODE 9987
#define CMD_TUTORIAL 1962
// The Sculpture window's twin and quad views.
#define CMD_QUAD_VIEW 1963
#define CMD_TWIN_VIEW 1964
// The view windows' settings dialogs.
#define CMD_VIEW_SETTINGS 1966
#define CMD_TEMPLATE_LIST 1970
// The TopBar's New, Open and Save picture buttons.
#define CMD_TOPBAR_NEW 10701
#define CMD_TOPBAR_OPEN 10702
#define CMD_TOPBAR_SAVE 10703
// The Direction window's previous and next frame (the - and + keys).
#define CMD_DIRECTION_PREVIOUS_FRAME 10732
#define CMD_DIRECTION_NEXT_FRAME 10734
// The Direction window's Light (F5, Shift+F5 removes) and Figure (F6, Shift+F6 removes).
#define CMD_DIRECTION_LIGHT 10772
#define CMD_DIRECTION_FIGURE 10774
// "Add Character To Path" (the caption of the figure chooser) and the "Create New Path"
// button of "DlgPathOccupied".
#define IDS_ADD_CHARACTER_CAPTION 13290
// New... of Add Character To Path refuses a name no figure file can have.
#define IDS_FIGURE_NAME_REFUSED 13294
// File > Import Choreography... of the Direction window.
#define CMD_IMPORT_CHOREOGRAPHY 1600
#define CMD_EXPORT_CHOREOGRAPHY 1601
// Direction Preferences ("DlgDirectPrefs", File > Direction Preferences..., Ctrl+P).
#define CMD_DIRECTION_PREFERENCES 1602
#define IDC_DP_CAMERA_CONE 13161
#define IDC_DP_GRID_SPACING 13162
#define IDC_DP_LIGHT_CONES 13166
#define IDC_DP_TV_SAFE 13167
#define IDC_DP_TITLE_SAFE 13168
#define IDC_DP_GRID 13169
#define IDC_DP_FOG_CONE 13170
#define IDC_DP_GRAVITY 13171
#define IDC_DP_TIME_SAMPLES 13172
#define IDC_DP_BOUNCE 13173
#define IDC_DP_REDUCTION 13174
#define IDC_DP_DISPLAY_SIMULATION 13175
#define IDC_DP_VISCOSITY 13176
#define IDC_DP_MAKE_DEFAULT 4
#define HELP_DIRECTION_PREFERENCES 12005
#define IDC_NEW_PATH 13291
// Open a segment file, or a new segment, in a Sculpture window.
#define CMD_SAVE_SEGMENT 1148
#define CMD_OPEN_SEGMENT 1180
#define CMD_NEW_SEGMENT 1181

// "DlgStringRequest": the prompt and the edited text.
#define IDC_REQUEST_PROMPT 30000
#define IDC_REQUEST_TEXT 4
// "DlgAbout": the program title line.
#define IDC_ABOUT_TITLE 30001

// "DlgSnapShot".
#define IDC_SNAPSHOT_LIST 14110
#define IDC_SNAPSHOT_ADD 14111
#define IDC_SNAPSHOT_REMOVE 14112
#define IDC_SNAPSHOT_RECALL 14113

// "DlgTemplateSettings".
#define IDC_TS_LIST 13385
#define IDC_TS_CLEAR 13386
#define IDC_TS_FILE 13387
#define IDC_TS_BROWSE 13388
#define IDC_TS_WAIT 13390
#define IDC_TS_START 13391
#define IDC_TS_END 13392
#define IDC_TS_STEP 13393
#define IDC_TS_HOLD 13394
#define IDC_TS_STOP 13395
#define IDC_TS_HOLD_LAST 13396
#define IDC_TS_REPEAT 13397
#define IDC_TS_PINGPONG 13398

// "DlgViewSettings".
#define IDC_VS_ROLL 101
#define IDC_VS_TILT 102
#define IDC_VS_SWIVEL 103
#define IDC_VS_ZOOM 104
#define IDC_VS_X 105
#define IDC_VS_Y 106
#define IDC_VS_HELP 107

// Buttons shared by the settings dialogs.
#define IDC_HELP_BUTTON 3
#define IDC_MAKE_DEFAULT 4

// "DlgGlobalSettings".
#define IDC_GS_MEMORY 14100
#define IDC_GS_PERSPECTIVE 14101
#define IDC_GS_PREVIEW 14102
#define IDC_GS_RENDER 14103
#define IDC_GS_VARIABLE 14104
#define IDC_GS_SUBDIV_NONE 14105
#define IDC_GS_SUBDIV_4 14106
#define IDC_GS_SUBDIV_16 14107
#define IDC_GS_SUBDIV_64 14108
#define IDC_GS_DENSITY 14109
#define IDC_GS_DENSITY_TEXT 14110
#define IDC_GS_SUBDIV_GROUP 14111
#define IDC_GS_COMPUTE 14114
#define IDC_GS_FRAME_RATE 14115
#define IDC_GS_ERROR_LOG 13172
#define IDC_GS_GRAPHICS_ASSIST 13173
#define IDC_GS_SHOW_MARKERS 13174

// "DlgQuickRenderSettings".
#define IDC_QR_FAST 13580
#define IDC_QR_PHOTO 13581
#define IDC_QR_FAST_GROUP 13582
#define IDC_QR_FLAT 13583
#define IDC_QR_PHOTO_GROUP 13586
#define IDC_QR_SHADOWS 13587
#define IDC_QR_DECALS 13588
#define IDC_QR_MAKE_DEFAULT 13589
#define IDC_QR_PHOTO_AA_GROUP 13590
#define IDC_QR_LOCK 13591
#define IDC_QR_REFLECTIONS 13592
#define IDC_QR_RAY_REFINE 13594
#define IDC_QR_RAY_NONE 13595
#define IDC_QR_RAY_ANIM 13596
#define IDC_QR_RAY_STILL 13597
#define IDC_QR_LIGHT_FIRST 13599
#define IDC_QR_LIGHT_LAST 13607
#define IDC_QR_FAST_AA_GROUP 13610
#define IDC_QR_Z_NONE 13611
#define IDC_QR_Z_ANIM 13612
#define IDC_QR_Z_BLUR 13613

// "DlgRenderSettings".
#define IDC_RS_AVI_SETTINGS 13172
#define IDC_RS_FRAME_NUMBER 13173
#define IDC_RS_RAY_GROUP 13175
#define IDC_RS_MONO 13179
#define IDC_RS_LEFT_EYE 13180
#define IDC_RS_RIGHT_EYE 13181
#define IDC_RS_ALPHA 13182
#define IDC_RS_REFLECTIONS 13183
#define IDC_RS_RAY_NONE 13184
#define IDC_RS_RAY_ANIM 13185
#define IDC_RS_RAY_STILL 13186
#define IDC_RS_Z_GROUP 13190
#define IDC_RS_Z_NONE 13191
#define IDC_RS_Z_ANIM 13192
#define IDC_RS_Z_BLUR 13193
#define IDC_RS_WIREFRAME 13599
#define IDC_RS_FAST 13600
#define IDC_RS_PHOTO 13601
#define IDC_RS_WIRE_GROUP 13602
#define IDC_RS_FAST_GROUP 13603
#define IDC_RS_FLAT 13604
#define IDC_RS_PHOTO_GROUP 13607
#define IDC_RS_SHADOWS 13608
#define IDC_RS_DECALS 13611
#define IDC_RS_FILE_NAME 13615
#define IDC_RS_BROWSE 13616
#define IDC_RS_SELECTION 13617
#define IDC_RS_PRESET_FIRST 13620
#define IDC_RS_PRESET_LAST 13625
#define IDC_RS_WIDTH 13626
#define IDC_RS_HEIGHT 13627
#define IDC_RS_ASPECT 13628
#define IDC_RS_FPS 13630
#define IDC_RS_STEP 13631
#define IDC_RS_THREADS 13632

// Document window menus: the panel toggles.
#define CMD_HIDE_TOOLS_PANEL 1920
#define CMD_SHOW_TOOLS_PANEL 1921
#define CMD_HIDE_INFO_PANEL 1922
#define CMD_SHOW_INFO_PANEL 1923
#define CMD_HIDE_ATTRIBUTES_PANEL 1924
#define CMD_SHOW_ATTRIBUTES_PANEL 1925
