// The Direction window's Info and Attributes panels: their control ids (each control's
// status hint is the string of its id; a label or button text the string of its id + 2000).
// The axis limits (10780-10782) and the first four figure draw modes (10890-10893) are named
// in direction_ids.h with the keys that press them.
#pragma once

// The Info panel: the current path's name, the axis limits beside the current point's
// position, the bias tools beside the bias fields.
#define IDC_DIR_PATH_NAME 10779
#define IDC_DIR_POINT_X 10783
#define IDC_DIR_POINT_Y 10784
#define IDC_DIR_POINT_Z 10785
#define IDC_DIR_ALPHA 10790
#define IDC_DIR_GAMMA 10791
#define IDC_DIR_MAGNITUDE 10792
#define IDC_DIR_ALPHA_FIELD 10793
#define IDC_DIR_GAMMA_FIELD 10794
#define IDC_DIR_MAGNITUDE_FIELD 10795

// The Attributes panel: the item type and item lists, then one property bar at a time.
#define IDC_DIR_ITEM_TYPE 10820
#define IDC_DIR_ITEM 10821
// The light bar.
#define IDC_DIR_LIGHT_NAME_LABEL 10822
#define IDC_DIR_LIGHT_NAME 10823
#define IDC_DIR_LIGHT_SUN 10824
#define IDC_DIR_LIGHT_BULB 10825
#define IDC_DIR_LIGHT_SPOT 10826
#define IDC_DIR_LIGHT_KLIEG 10827
#define IDC_DIR_LIGHT_SHADOWS 10828
#define IDC_DIR_LIGHT_SET_COLOR 10829
#define IDC_DIR_LIGHT_RED 10831
#define IDC_DIR_LIGHT_GREEN 10834
#define IDC_DIR_LIGHT_BLUE 10837
#define IDC_DIR_LIGHT_DISTANCE 10840
#define IDC_DIR_LIGHT_WIDTH 10843
#define IDC_DIR_LIGHT_FOCAL 10846
#define IDC_DIR_LIGHT_COLOR_GROUP 10848
#define IDC_DIR_LIGHT_SWATCH 10849
#define IDC_DIR_LIGHT_INTENSITY 10851
// The camera bar.
#define IDC_DIR_CAMERA_EASE 10861
#define IDC_DIR_CAMERA_FOCAL 10864
#define IDC_DIR_CAMERA_APERTURE 10867
#define IDC_DIR_CAMERA_ROLL 10870
#define IDC_DIR_CAMERA_PAN 10873
#define IDC_DIR_CAMERA_TILT 10876
#define IDC_DIR_CAMERA_STEREO 10879
#define IDC_DIR_SCENE_GROUP 10881
#define IDC_DIR_BACKGROUND_COLOR 10882
#define IDC_DIR_BACKGROUND_SWATCH 10883
#define IDC_DIR_CAMERA_FOG 10885
#define IDC_DIR_CAMERA_AMBIANCE 10888
// The figure bar: the fifth draw mode, the tracking modes and five rows.
#define IDC_DIR_FIGURE_MODE5 10894
#define IDC_DIR_TRACK_NORMAL 10895
#define IDC_DIR_TRACK_BEND 10896
#define IDC_DIR_TRACK_TARGET 10897
#define IDC_DIR_TRACK_NONE 10898
#define IDC_DIR_FIGURE_EASE 10901
#define IDC_DIR_FIGURE_SCALE 10904
#define IDC_DIR_FIGURE_ROLL 10913
#define IDC_DIR_FIGURE_TILT 10916
#define IDC_DIR_FIGURE_SWIVEL 10919
// The target bar.
#define IDC_DIR_TARGET_EASE 10931

// Texts the panels show that belong to no control.
#define IDS_DIR_PATH_LABEL 12779
#define IDS_DIR_POSITION_GROUP 12786
#define IDS_DIR_BIAS_GROUP 12796
#define IDS_DIR_ITEM_TYPE_LABEL 12820
#define IDS_DIR_ITEM_LABEL 12821
// The six item kinds of the type list, camera to figure target.
#define IDS_DIR_ITEM_KIND_FIRST 12810
// Messages.
#define IDS_FIRST_ADD_A_PATH 146
