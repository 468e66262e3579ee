// Window procedures of the program's registered classes.
#pragma once

#include <new>
#include <utility>

#include "foundation/util/load_scope.h"
#include "foundation/util/memory_pool.h"
#include "foundation/windows/win32.h"

// A window procedure's answer to a message. Memory refused to the answer (a list grown on
// the way, a container asked past what it holds, the pools' refusal) that nothing in it
// caught would end the program inside the window procedure, with every unsaved document: it
// is said as "Low Memory" instead and the message taken as answered (`refused`), and the
// program goes on.
template <class Answer>
LRESULT AnswerWithinMemory(Answer&& answer, LRESULT refused = 0) {
    try {
        return std::forward<Answer>(answer)();
    } catch (...) {
        if (RefusalBeingHandled() == MemoryRefusal::kNone) throw;
        TellLowMemory();
        return refused;
    }
}

// "WndClass%d": bars, panels, the Materials and Channel windows.
LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
// The five MDI document classes.
LRESULT CALLBACK MdiChildWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
// The MDI client ("MdiClientClass%d"): lays out the frame's bars and counts the children.
LRESULT CALLBACK MdiClientProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
