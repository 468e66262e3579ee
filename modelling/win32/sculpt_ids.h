// Ids of the Sculpture window beyond those of its first commands (sculpture_window.h):
// the rest of "MenuSculpt", the tool buttons and fields of its TopBar, Tools and Info
// panels, and the tool modes they choose. Each control's status-bar hint is the string of
// its id ("key|hint"); a button's label is the string of its id + 2000.
#pragma once

enum : int {
    // Menu.
    kCmdSculptCopy = 1114,
    kCmdSculptPaste = 1116,
    kCmdFlipX = 1120,
    kCmdFlipY = 1122,
    kCmdFlipZ = 1124,
    kCmdSnapSelected = 1125,
    kCmdComplementPoint = 1126,
    kCmdComplementSpline = 1128,
    kCmdGroupConnected = 1130,
    kCmdComplementAll = 1132,
    kCmdClearSegment = 1140,
    kCmdClearSurfaceMap = 1142,
    kCmdClearPatchColors = 1144,
    kCmdExportSelected = 1154,
    kCmdDecalList = 1156,
    kCmdFlattenSegment = 1159,
    kCmdTutorialHelp = 1962,
    kCmdMaterialPanel = 1975,
    kCmdInfoPanel = 1976,
    kCmdToolsPanel = 1978,
    kCmdArrangeIcons = 1982,
    kCmdTileVertically = 1985,
    kCmdCloseAll = 1988,
    kCmdHelpMode = 9987,
    // TopBar.
    kCmdAddGroup = 10220,
    kCmdRemoveGroup = 10221,
    kSculptGroupList = 10222,
    kSculptDecalList = 10232,
    kSculptMaterialList = 10242,
    kCmdToolQuick = 10245,
    // Tools panel.
    kCmdToolPivot = 10258,
    kCmdToolNormals = 10259,
    kCmdToolLathe = 10262,
    kCmdToolColor = 10263,
    kCmdToolGlue = 10264,
    kCmdToolSizeDecal = 10265,
    kCmdToolScale = 10267,
    kCmdToolRotate = 10268,
    kCmdToolText = 10269,
    kCmdToolAlpha = 10280,
    kCmdToolGamma = 10281,
    kCmdToolMagnitude = 10282,
    // Info panel.
    kCmdPrevAttached = 10270,
    kSculptPointNumber = 10271,
    kCmdNextAttached = 10272,
    kCmdLockMoveX = 10273,   // ..10275
    kSculptPositionX = 10276,  // ..10278
    kSculptAlphaField = 10283,
    kSculptGammaField = 10284,
    kSculptMagnitudeField = 10285,
    kCmdLockScaleX = 10288,   // ..10290
    kSculptScaleX = 10291,    // ..10293
    kCmdLockRotateX = 10295,  // ..10297
    kSculptRotateX = 10298,   // ..10300
    kSculptSegmentList = 10301
};

// A button's label: its id + 2000; the labels of the Info panel's field groups.
constexpr int kLabelOffset = 2000;
enum : int {
    kLabelPosition = 12500,
    kLabelScale = 12501,
    kLabelRotation = 12502,
    kLabelPointNumber = 12503,
    kLabelAlpha = 12504,
    kLabelGamma = 12505,
    kLabelMagnitude = 12506,
    kLabelSegment = 12507,
    kMsgNoDecals = 12600,
    kMsgNoMaterials = 12601
};

// Tool modes the Sculpture window adds to the spline-edit ones.
enum : int {
    kToolAlpha = 3,
    kToolGamma = 5,
    kToolGlue = 8,
    kToolMagnitude = 10,
    kToolPaste = 17,
    kToolRender = 19,
    kToolQuick = 20,
    kToolRotate = 21,
    kToolScale = 22,
    kToolSizeDecal = 23,
    kToolExtrude = 31,
    kToolExtrudeAlong = 32,
    kToolCog = 34
};

// Names of the edits in the Undo and Redo menu items (string ids).
enum : int {
    kMsgUndoFlip = 777,
    kMsgUndoSnap = 793,
    kMsgUndoRotate = 794,
    kMsgUndoScale = 795,
    kMsgUndoBias = 796,
    kMsgUndoPaste = 797,
    kMsgUndoClear = 788,
    kMsgUndoUnattach = 789,
    kMsgUndoFlipNormals = 790,
    kMsgUndoExtrudeAlong = 791,
    kMsgUndoPosition = 792,
    kMsgUndoOrigin = 802
};

// String ids of the Sculpture window's messages.
enum : int {
    kMsgTroubleCopying = 52,
    kMsgSelectPathSpline = 64,
    kMsgNoMaterialSelected = 96,
    kMsgFlattenSegment = 290,
    kMsgUnflattenSegment = 291,
    kMsgWorkFromTopView = 267,
    kMsgFlattenedRefusal = 289,
    kMsgHideInfoPanel = 262,
    kMsgShowInfoPanel = 263,
    kMsgHideToolsPanel = 260,
    kMsgShowToolsPanel = 261
};
