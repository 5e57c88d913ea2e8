// Centring a window on the primary screen: the main dialog and every dialog of the program use these.
#pragma once
#include <windows.h>

// Centres the window on the whole primary screen (not the work area), keeping its size; MoveWindow without
// a repaint.
void CenterWindow(HWND window);

// The same position, applied with SetWindowPos without changing the size or the Z order.
void CenterWindowPos(HWND window);
