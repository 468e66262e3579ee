// The renderer's result codes as the user sees them: a message box and an error-log line.
#pragma once

// Shows the box for a render code and logs its text; 0 and 110 (stopped) show nothing.
void ShowRenderError(int code);

// Log text of a code ("" for 0 and 110), and the string id of its box.
const char* RenderErrorLogText(int code);
int RenderErrorStringId(int code);
