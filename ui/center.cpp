#include "center.h"

// Top-left corner that centres the window; signed, truncating toward zero, so a window wider than the
// screen gets a negative x.
static POINT CentredOrigin(HWND window, int& width, int& height) {
  RECT r;
  GetWindowRect(window, &r);
  width = r.right - r.left;
  height = r.bottom - r.top;
  POINT origin = {(GetSystemMetrics(SM_CXSCREEN) - width) / 2, (GetSystemMetrics(SM_CYSCREEN) - height) / 2};
  return origin;
}

void CenterWindow(HWND window) {
  int width, height;
  POINT origin = CentredOrigin(window, width, height);
  MoveWindow(window, origin.x, origin.y, width, height, FALSE);
}

void CenterWindowPos(HWND window) {
  int width, height;
  POINT origin = CentredOrigin(window, width, height);
  SetWindowPos(window, HWND_TOP, origin.x, origin.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
}
