// The program's two own controls, both keeping their state in their control descriptor:
// the meter (a progress bar with a caption and a percentage) and the draw button (a
// bitmap push button, toggle, radio button or sunken frame).
#pragma once

#include <string>

#include "foundation/windows/control_descriptor.h"
#include "foundation/windows/win32.h"

constexpr std::uint16_t kMeterBarOnly = 65535;

LRESULT CALLBACK MeterWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK DrawButtonWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// Shows `caption` and `percent` on meter `id`; repaints only when either changed.
void SetMeter(HWND dialog, int id, const char* caption, int percent);
void SetMeter(HWND dialog, int id, const std::string& caption, int percent);
// The caption shared by all meters.
const std::string& MeterCaption();
// The text a meter draws for its value: "caption: p%", "caption" at 0 %, none (false) for
// the bar alone; p is clamped to 0..100.
bool MeterText(const std::string& caption, unsigned value, std::string* text);
// How many pixels of a meter `width` wide are filled at `value`.
int MeterFill(unsigned value, int width);
// Times a meter or draw button has been painted (a test of what repaints).
int PaintCount();

void PaintMeter(HWND hwnd, const ControlDescriptor* d);
void PaintDrawButton(HWND hwnd, const ControlDescriptor* d);
// The bitmap a draw button shows: its picture, + 4000 checked, + 8000 disabled.
int DrawButtonPicture(const ControlDescriptor& d);
