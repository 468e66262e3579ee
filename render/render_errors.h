// The renderer's result codes as the user sees them: a message box and an error-log line.
#pragma once

// Shows the box for a render code and logs its text; 0 and 110 (stopped) show nothing. One
// box at a time: a code met while a box is up (a view drawn again behind it that fails the
// same way) is not stacked on it.
void ShowRenderError(int code);

// Codes of memory running out: 107 (the pools, FrameMemoryWatch) and 800 to 803 (the
// renderer's records: objects, animations, row buffers, the scene's nodes).
bool IsRenderMemoryCode(int code);
// The row buffers' code: memory the system refused a frame's rows or pictures.
constexpr int kRenderRowMemory = 802;

// Log text of a code ("" for 0 and 110), and the string id of its box.
const char* RenderErrorLogText(int code);
int RenderErrorStringId(int code);
