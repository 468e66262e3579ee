// The Material window's two dialogs: the Material Type dialog ("DlgMaterialType": a
// plain colour or a material to add) and the Open Material dialog ("DlgAdd", retitled:
// the material files of the Material folder, New..., Browse... and a preview).
#pragma once

#include <string>

#include "foundation/windows/win32.h"

// Answers of the Material Type dialog.
constexpr int kAddMaterial = 12;
constexpr int kAddSimpleColor = 32768;

// 12 for "Material", 32768 for "Simple Color", 0 when cancelled.
int RunMaterialTypeDialog();
// The full path of the material chosen in the folder (or typed as New..., or browsed to);
// "" when cancelled.
std::string RunOpenMaterialDialog(const std::string& folder);

INT_PTR CALLBACK MaterialTypeDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
