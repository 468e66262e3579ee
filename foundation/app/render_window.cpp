#include "foundation/app/neighbour_services.h"

QuickLight QuickRenderLight{0.0f, 0.7f, 0.7f, 0.7f};

// The render progress window shows its picture once the renderer exists; until then it
// is a plain black window.
LRESULT CALLBACK RenderWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcA(hwnd, message, wParam, lParam);
}
