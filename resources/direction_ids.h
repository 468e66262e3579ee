// Ids of the Direction window shared by the resource scripts and the program: the commands
// of "MenuDirect" that no other window names, and the buttons of its top bar and Tools panel.
// (New, Open, Save, the frame steps, Light, Figure and Channel are in resource_ids.h and
// channel_ids.h.)
#pragma once

// Info panel: the axis limits.
#define IDC_DIRECTION_LIMIT_X 10780
#define IDC_DIRECTION_LIMIT_Y 10781
#define IDC_DIRECTION_LIMIT_Z 10782
// Attributes panel: the figure draw modes (hide, bound, vector, curved).
#define IDC_DIRECTION_DRAW_HIDE 10890
#define IDC_DIRECTION_DRAW_BOUND 10891
#define IDC_DIRECTION_DRAW_VECTOR 10892
#define IDC_DIRECTION_DRAW_CURVED 10893
