// The listing floor of the extraction benchmark: what filling the stub's kind of list box with an archive's
// names costs at the least. It opens a window with a list box of the main dialog's styles (sorted, several
// selectable lines), then, on the clock, fills it as fast as the list box allows: redrawing off, room for
// every line reserved (LB_INITSTORAGE), one LB_ADDSTRING per name in the plan's order, every line selected,
// redrawing on and one repaint. It writes the milliseconds to RESULT (or "error: ...").
//
// usage: list_floor PLAN RESULT   (PLAN as for floor_writer: "SIZE NAME" lines; only the names are used)
// A Windows-subsystem program, so that it opens no console on a virtual desktop.
#include <windows.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

double Milliseconds() {
  LARGE_INTEGER now, frequency;
  QueryPerformanceCounter(&now);
  QueryPerformanceFrequency(&frequency);
  return double(now.QuadPart) * 1000.0 / double(frequency.QuadPart);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  FILE* result = fopen(argv[2], "w");
  if (!result) return 1;
  std::vector<std::string> names;
  std::ifstream plan(argv[1]);
  size_t size, bytes = 0;
  std::string name;
  while (plan >> size && std::getline(plan >> std::ws, name)) {
    if (!name.empty() && name.back() == '\r') name.pop_back();
    names.push_back(name);
    bytes += name.size() + 1;
  }
  HWND frame = CreateWindowExA(0, "STATIC", "list floor", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 560, 300,
                               nullptr, nullptr, nullptr, nullptr);
  HWND list = CreateWindowExA(0, "LISTBOX", "",
                              WS_CHILD | WS_VISIBLE | LBS_NOTIFY | LBS_SORT | LBS_MULTIPLESEL | LBS_USETABSTOPS |
                                  WS_VSCROLL | WS_HSCROLL | WS_BORDER,
                              10, 10, 530, 240, frame, nullptr, nullptr, nullptr);
  if (names.empty() || !list) {
    fprintf(result, "error: %s\n", names.empty() ? "no names in the plan" : "no list box");
    return 1;
  }
  UpdateWindow(frame);

  double start = Milliseconds();
  SendMessageA(list, WM_SETREDRAW, FALSE, 0);
  SendMessageA(list, LB_INITSTORAGE, names.size(), bytes);
  for (const std::string& line : names) SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line.c_str()));
  SendMessageA(list, LB_SETSEL, TRUE, -1);
  SendMessageA(list, WM_SETREDRAW, TRUE, 0);
  InvalidateRect(list, nullptr, TRUE);
  UpdateWindow(list);
  double elapsed = Milliseconds() - start;

  LRESULT count = SendMessageA(list, LB_GETCOUNT, 0, 0);
  if (count != LRESULT(names.size())) {
    fprintf(result, "error: %ld lines in the list, %zu names\n", long(count), names.size());
    return 1;
  }
  fprintf(result, "%.3f\n", elapsed);
  DestroyWindow(frame);
  return fclose(result) == 0 ? 0 : 1;
}
