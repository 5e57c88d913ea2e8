// The end-to-end driver: starts a combined file, finds its windows and talks to them only through window
// messages, as a user's clicks and keys would arrive. It reads a script of commands (one per line) and
// prints exactly one JSON line for each, so that the runner can pair its observations with its scenario.
//
//   start EXE [CWD [ARGS...]] start the program, ARGS after its quoted path on its command line -> {"pid":N}
//   wait_main [MS]            wait for the main dialog, then settle     -> "ok"
//   state                     the main dialog's controls                -> {"path":..,"lines":..,..}
//   windows                   visible top-level windows of the process  -> [["class","caption"],..]
//   rect [WIN]                a dialog's rectangle (main by default) and screen size -> {"x":..,"y":..,"w":..,"h":..,..}
//   text WIN ID               a control's text (WIN: main or dialog)    -> "text"
//   click WIN ID              BM_CLICK on a button                      -> "ok"
//   line INDEX                a mouse click on a line of the file list  -> "ok"
//   key esc|enter|tab         a key pressed in the focused control      -> "ok"
//   close                     the close box of the main dialog          -> "ok"
//   settext WIN ID TEXT...    WM_SETTEXT on a control                   -> "ok"
//   wait_box [MS]             wait for a dialog or message box          -> {"caption":..,"text":..}
//   wait_dialog CAPTION...    wait for the dialog with this caption     -> {"caption":..,"text":..}
//   press ID                  a button of the current dialog or box     -> "ok"
//   wait_exit [MS]            wait for the program to end               -> {"exit":N}
//   watch_windows [MS]        until the program ends, the classes of every top-level window it ever had,
//                             visible or not (but the system's IME window), looked for every millisecond
//                             -> ["class",..]
//   sleep MS, touch PATH, wait_file PATH [MS]   for scripts that hand over to a shell
//   dirlist                   the directory chooser's list and static   -> {"current":..,"lines":..,"caret":N,"focus":B}
//   dirline INDEX [double]    a mouse click (or double-click) on a line of the chooser's list -> "ok"
//                             (INDEX below 0 counts from the end: -1 is the last line)
//   postbutton WIN ID         a button's command posted to its dialog   -> "ok"
//                             (as its click would send it, but no thread of the driver stays blocked in a
//                             modal loop that the command opens, so later commands in that dialog settle)
//   owner                     the caption of the current dialog's owner -> "caption"
//   mkdir PATH                create a directory (for the chooser to list) -> "ok"
//   hold PATH                 open a file, letting others only read it, until the driver ends (a file in
//                             use by another program)                 -> "ok"
//   longname PATH             the path as the system names what stands there (GetLongPathNameW) -> "path"
//   post ID|close             post a command (or the close box) to the main dialog, no settling -> "ok"
//   setcheck WIN ID STATE     BM_SETCHECK on a button, no notification  -> "ok"
//   close_dialog              the close box of the current dialog       -> "ok"
//   clock                     a high-resolution clock, in milliseconds  -> {"clock":MS}
//   count                     the number of lines in the file list      -> N
//   watchdog MS               the whole script may take MS more from now (for long runs) -> "ok"
//   busy_status [MS]          the status line's text as the program went on to its longest work (the last
//                             reply before the longest pause in its replies), until a dialog or box is
//                             open -> "text"
//   keys KEY...               keys pressed as a user presses them, into the program's focused window ->
//                             "ok"; KEY: a name (tab, enter, esc, space, up, down, left, right, home, end)
//                             or a letter, each with any of the prefixes shift+, ctrl+, alt+ (shift+tab)
//   type TEXT...              the text typed character by character                 -> "ok"
//   focus                     the window with the keyboard focus: its control id (0 for a top-level window),
//                             class, the caption of its top-level window, and an edit's selection
//                                                 -> {"id":N,"class":..,"top":..,"sel":[A,B],"length":N}
//   hscroll ID                a main dialog list box's horizontal extent and its visible width, in pixels,
//                             and the width of its widest line                   -> {"extent":N,"width":N,"widest":N}
//
// Each command is one procedure named after it (wait_main: CommandWaitMain), called from Run().
//
// usage: driver SCRIPT [OUTPUT]   (replies go to OUTPUT instead of the standard output when given)
//
// "Settling" after each action: the driver waits until the action has been handled, a new dialog or
// message box of the program has appeared, or the program has ended. Every wait has a timeout; a failed
// command prints {"error":..}, ends the program and the driver with exit code 1.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

const int DefaultTimeout = 10000;
const int WatchdogTimeout = 120000;
DWORD WatchdogLimit = WatchdogTimeout;
HANDLE WatchdogRearm = CreateEventA(nullptr, FALSE, FALSE, nullptr);  // set: count WatchdogLimit again

PROCESS_INFORMATION Program = {};
HWND MainWindow = nullptr;
HWND CurrentDialog = nullptr;  // the dialog or box found by the last wait_box / wait_dialog
std::vector<HANDLE> PendingSends;  // threads that deliver sent messages still being handled

// Texts travel as UTF-8: in the script, and in the replies, where bytes beyond ASCII stand as they are.
std::string Utf8(const wchar_t* wide) {
  char text[8192] = "";
  WideCharToMultiByte(CP_UTF8, 0, wide, -1, text, sizeof text, nullptr, nullptr);
  return text;
}

std::wstring Wide(const std::string& text) {
  wchar_t wide[4096] = L"";
  MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, wide, 4096);
  return wide;
}

std::string Json(const std::string& s) {
  std::string out = "\"";
  for (unsigned char c : s) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += char(c);
    } else if (c < 0x20 || c == 0x7F) {
      char buffer[8];
      snprintf(buffer, sizeof buffer, "\\u%04x", c);
      out += buffer;
    } else {
      out += char(c);
    }
  }
  return out + "\"";
}

void Emit(const std::string& line) {
  fputs(line.c_str(), stdout);
  fputc('\n', stdout);
  fflush(stdout);
}

void EndProgram() {
  if (Program.hProcess && WaitForSingleObject(Program.hProcess, 0) == WAIT_TIMEOUT)
    TerminateProcess(Program.hProcess, 99);
}

[[noreturn]] void Fail(const std::string& why) {
  Emit("{\"error\":" + Json(why) + "}");
  EndProgram();
  exit(1);
}

bool ProgramEnded() { return !Program.hProcess || WaitForSingleObject(Program.hProcess, 0) != WAIT_TIMEOUT; }

std::string ClassOf(HWND window) {
  char name[256] = "";
  GetClassNameA(window, name, sizeof name);
  return name;
}

std::string TextOf(HWND window) {
  wchar_t text[4096] = L"";
  SendMessageTimeoutW(window, WM_GETTEXT, 4096, reinterpret_cast<LPARAM>(text), SMTO_NORMAL, 5000, nullptr);
  return Utf8(text);
}

BOOL CALLBACK CollectProgramWindow(HWND window, LPARAM list) {
  DWORD pid = 0;
  GetWindowThreadProcessId(window, &pid);
  if (pid == Program.dwProcessId && IsWindowVisible(window))
    reinterpret_cast<std::vector<HWND>*>(list)->push_back(window);
  return TRUE;
}

// Visible top-level windows of the program, in Z order.
std::vector<HWND> ProgramWindows() {
  std::vector<HWND> found;
  EnumWindows(CollectProgramWindow, reinterpret_cast<LPARAM>(&found));
  return found;
}

// Dialogs and message boxes of the program: top-level windows of the dialog class.
std::set<HWND> ProgramDialogs() {
  std::set<HWND> dialogs;
  for (HWND window : ProgramWindows())
    if (ClassOf(window) == "#32770") dialogs.insert(window);
  return dialogs;
}

DWORD WINAPI DeliverSent(LPVOID parameter) {
  MSG* m = static_cast<MSG*>(parameter);
  if (m->time) Sleep(m->time);  // a pause first: lets a posted message ahead of this one be handled
  SendMessageA(m->hwnd, m->message, m->wParam, m->lParam);
  delete m;
  return 0;
}

// Sends a message from a thread of its own, so that a modal loop that it opens does not block the driver.
void SendFromThread(HWND window, UINT message, WPARAM wParam, LPARAM lParam, DWORD pause = 0) {
  MSG* m = new MSG{window, message, wParam, lParam, pause, {}};
  PendingSends.push_back(CreateThread(nullptr, 0, DeliverSent, m, 0, nullptr));
}

// Waits until every pending send has been handled, a dialog not among known has appeared, or the program
// has ended.
void Settle(const std::set<HWND>& known, int timeout = DefaultTimeout) {
  DWORD start = GetTickCount();
  for (;;) {
    while (!PendingSends.empty() && WaitForSingleObject(PendingSends.back(), 0) == WAIT_OBJECT_0) {
      CloseHandle(PendingSends.back());
      PendingSends.pop_back();
    }
    if (PendingSends.empty() || ProgramEnded()) return;
    for (HWND dialog : ProgramDialogs())
      if (!known.count(dialog)) return;
    if (GetTickCount() - start > DWORD(timeout)) Fail("the program did not settle");
    Sleep(20);
  }
}

HWND FindMainWindow() {
  for (HWND window : ProgramWindows())
    if (ClassOf(window) == "SeMainDialogClass") return window;
  return nullptr;
}

HWND Window(const std::string& which) {
  // The main dialog can show up behind a message box of its first listing, before any wait_main.
  if (which == "main" && !MainWindow) MainWindow = FindMainWindow();
  HWND window = which == "main" ? MainWindow : which == "dialog" ? CurrentDialog : nullptr;
  if (!window || !IsWindow(window)) Fail("no window " + which);
  return window;
}

HWND Control(const std::string& which, int id) {
  HWND control = GetDlgItem(Window(which), id);
  if (!control) Fail("no control " + std::to_string(id) + " in " + which);
  return control;
}

std::string ListLines(HWND list) {
  std::string out = "[";
  LRESULT count = SendMessageA(list, LB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < count; ++i) {
    // Asked for as wide text: Wine hands a list box's ANSI text to another process only as far as its
    // first character.
    wchar_t wide[2048] = L"";
    LRESULT length = SendMessageW(list, LB_GETTEXTLEN, i, 0);
    if (length < 0 || length >= 2048) Fail("list line too long");
    SendMessageW(list, LB_GETTEXT, i, reinterpret_cast<LPARAM>(wide));
    bool selected = SendMessageA(list, LB_GETSEL, i, 0) > 0;
    out += (i ? "," : "") + Json((selected ? "+" : "-") + Utf8(wide));
  }
  return out + "]";
}

std::string State() {
  HWND main = Window("main");
  HWND path = Control("main", 101);
  LRESULT packed = SendMessageA(path, EM_GETSEL, 0, 0);
  std::string out = "{\"path\":" + Json(TextOf(path)) + ",\"sel\":[" + std::to_string(LOWORD(packed)) + "," +
                    std::to_string(HIWORD(packed)) + "],\"lines\":" + ListLines(Control("main", 301)) +
                    ",\"buttons\":{";
  const int buttons[] = {401, 503, 501, 502, 121, 122, 1, 2, 775};
  bool first = true;
  for (int id : buttons) {
    HWND button = Control("main", id);
    out += std::string(first ? "" : ",") + "\"" + std::to_string(id) + "\":[" +
           std::to_string(SendMessageA(button, BM_GETCHECK, 0, 0)) + "," + (IsWindowEnabled(button) ? "1" : "0") +
           "]";
    first = false;
  }
  out += "},\"status\":" + Json(TextOf(Control("main", 601))) + ",\"caption\":" + Json(TextOf(main)) + "}";
  return out;
}

const char ChooserCaption[] = "Select extract directory";
const int ChooserList = 2003, ChooserCurrent = 2001;

// A visible dialog of the program by its caption, whichever dialog is the current one.
HWND FindDialog(const std::string& caption) {
  for (HWND dialog : ProgramDialogs())
    if (TextOf(dialog) == caption) return dialog;
  Fail("no dialog " + caption);
}

HWND ChooserListBox() {
  HWND list = GetDlgItem(FindDialog(ChooserCaption), ChooserList);
  if (!list) Fail("no list in the chooser");
  return list;
}

std::string DialogReport(HWND dialog) {
  wchar_t text[4096] = L"";
  GetDlgItemTextW(dialog, 0xFFFF, text, 4096);  // a message box's text is its static 0xFFFF
  return "{\"caption\":" + Json(TextOf(dialog)) + ",\"text\":" + Json(Utf8(text)) + "}";
}

// Waits for a dialog of the program other than the current one, with the caption when one is given.
void WaitDialog(const std::string& caption, int timeout) {
  DWORD start = GetTickCount();
  for (;;) {
    for (HWND dialog : ProgramDialogs()) {
      if (dialog == CurrentDialog) continue;
      if (caption.empty() || TextOf(dialog) == caption) {
        CurrentDialog = dialog;
        Emit(DialogReport(dialog));
        return;
      }
    }
    if (ProgramEnded()) Fail("the program ended while a dialog was awaited");
    if (GetTickCount() - start > DWORD(timeout)) Fail("no dialog appeared");
    Sleep(20);
  }
}

void PostKey(HWND window, UINT key) {
  UINT scan = MapVirtualKeyA(key, MAPVK_VK_TO_VSC);
  PostMessageA(window, WM_KEYDOWN, key, 1 | (scan << 16));
  PostMessageA(window, WM_KEYUP, key, 1 | (scan << 16) | (1u << 30) | (1u << 31));
}

HWND FocusedWindow() {
  // A dialog that has just opened is activated a moment later: while the current dialog is open, the key
  // waits until the focus has moved into it. The X server's focus is shared with other programs (tests run
  // side by side on one display), so a dialog may never get it: its key then goes to the dialog itself,
  // whose dialog manager handles Enter, Esc and Tab as it would for its focused control.
  const DWORD FocusWait = 2000;
  DWORD start = GetTickCount();
  for (;;) {
    GUITHREADINFO info = {};
    info.cbSize = sizeof info;
    if (!GetGUIThreadInfo(Program.dwThreadId, &info)) Fail("no thread information");
    HWND target = info.hwndFocus ? info.hwndFocus : info.hwndActive;
    bool dialogOpen = CurrentDialog && IsWindow(CurrentDialog);
    if (target && (!dialogOpen || target == CurrentDialog || IsChild(CurrentDialog, target))) return target;
    if (dialogOpen && GetTickCount() - start > FocusWait) return CurrentDialog;
    if (GetTickCount() - start > DWORD(DefaultTimeout)) Fail("no focused window");
    Sleep(20);
  }
}

// Replies "ok" once the messages just posted to window have been handled (a message sent to it after a short
// pause returns only then), a dialog not among known has appeared, or the program has ended.
void SettlePosted(HWND window, const std::set<HWND>& known) {
  SendFromThread(window, WM_NULL, 0, 0, 100);
  Settle(known);
  Emit("\"ok\"");
}

// Waits until the dialog has closed or the program has ended.
void WaitUntilClosed(HWND dialog) {
  DWORD start = GetTickCount();
  while (IsWindow(dialog) && !ProgramEnded()) {
    if (GetTickCount() - start > DWORD(DefaultTimeout)) Fail("the dialog did not close");
    Sleep(20);
  }
}

// A mouse click (or double-click) in the middle of a list line, as the mouse would deliver it.
void ClickLine(HWND list, const RECT& r, bool twice) {
  LPARAM at = MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2);
  std::set<HWND> known = ProgramDialogs();
  PostMessageA(list, WM_LBUTTONDOWN, MK_LBUTTON, at);
  PostMessageA(list, WM_LBUTTONUP, 0, at);
  if (twice) {  // the second press of a double-click arrives as WM_LBUTTONDBLCLK
    PostMessageA(list, WM_LBUTTONDBLCLK, MK_LBUTTON, at);
    PostMessageA(list, WM_LBUTTONUP, 0, at);
  }
  SettlePosted(list, known);
}

int Number(std::istringstream& in, int fallback) {
  int n;
  return (in >> n) ? n : fallback;
}

std::string Rest(std::istringstream& in) {
  std::string rest;
  std::getline(in, rest);
  size_t first = rest.find_first_not_of(' ');
  return first == std::string::npos ? "" : rest.substr(first);
}

// The control named by a command's WIN ID arguments.
HWND ControlArgument(std::istringstream& in) {
  std::string which;
  in >> which;
  return Control(which, Number(in, 0));
}

// The commands, one procedure each, in the order of the list at the top.

void CommandStart(std::istringstream& in) {
  std::string exe, cwd;
  in >> exe >> cwd;
  std::string arguments = Rest(in);
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  // Wide, as the texts of the commands are UTF-8: arguments beyond ASCII reach the program as they stand.
  std::wstring commandLine = Wide("\"" + exe + "\"" + (arguments.empty() ? "" : " " + arguments));
  if (!CreateProcessW(Wide(exe).c_str(), &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr,
                      cwd.empty() ? nullptr : Wide(cwd).c_str(), &startup, &Program))
    Fail("cannot start " + exe);
  Emit("{\"pid\":" + std::to_string(Program.dwProcessId) + "}");
}

void CommandWaitMain(std::istringstream& in) {
  int timeout = Number(in, DefaultTimeout);
  DWORD start = GetTickCount();
  while (!(MainWindow = FindMainWindow())) {
    if (ProgramEnded()) Fail("the program ended without a main dialog");
    if (GetTickCount() - start > DWORD(timeout)) Fail("no main dialog appeared");
    Sleep(20);
  }
  // The first listing runs while the dialog is being created: wait until the program takes messages.
  SendFromThread(MainWindow, WM_NULL, 0, 0);
  Settle({}, timeout);
  Emit("\"ok\"");
}

void CommandState() { Emit(State()); }

void CommandWindows() {
  std::string out = "[";
  for (HWND window : ProgramWindows())
    out += (out.size() > 1 ? ",[" : "[") + Json(ClassOf(window)) + "," + Json(TextOf(window)) + "]";
  Emit(out + "]");
}

void CommandRect(std::istringstream& in) {
  std::string which;
  in >> which;
  RECT r;
  GetWindowRect(Window(which.empty() ? "main" : which), &r);
  Emit("{\"x\":" + std::to_string(r.left) + ",\"y\":" + std::to_string(r.top) + ",\"w\":" +
       std::to_string(r.right - r.left) + ",\"h\":" + std::to_string(r.bottom - r.top) + ",\"screen_w\":" +
       std::to_string(GetSystemMetrics(SM_CXSCREEN)) + ",\"screen_h\":" +
       std::to_string(GetSystemMetrics(SM_CYSCREEN)) + "}");
}

void CommandText(std::istringstream& in) { Emit(Json(TextOf(ControlArgument(in)))); }

void CommandClick(std::istringstream& in) {
  HWND button = ControlArgument(in);
  std::set<HWND> known = ProgramDialogs();
  SendFromThread(button, BM_CLICK, 0, 0);
  Settle(known);
  Emit("\"ok\"");
}

void CommandLine(std::istringstream& in) {
  HWND list = Control("main", 301);
  RECT r = {};
  if (SendMessageA(list, LB_GETITEMRECT, Number(in, 0), reinterpret_cast<LPARAM>(&r)) == LB_ERR)
    Fail("no such line");
  ClickLine(list, r, false);
}

void CommandKey(std::istringstream& in) {
  std::string name;
  in >> name;
  UINT key = name == "esc" ? VK_ESCAPE : name == "enter" ? VK_RETURN : name == "tab" ? VK_TAB : 0;
  if (!key) Fail("unknown key " + name);
  std::set<HWND> known = ProgramDialogs();
  HWND target = FocusedWindow();
  PostKey(target, key);
  SettlePosted(target, known);
}

void CommandClose() {
  std::set<HWND> known = ProgramDialogs();
  PostMessageA(Window("main"), WM_SYSCOMMAND, SC_CLOSE, 0);
  SettlePosted(MainWindow, known);
}

void CommandSetText(std::istringstream& in) {
  HWND control = ControlArgument(in);
  std::wstring text = Wide(Rest(in));
  SendMessageW(control, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
  Emit("\"ok\"");
}

void CommandWaitBox(std::istringstream& in) { WaitDialog("", Number(in, DefaultTimeout)); }

void CommandWaitDialog(std::istringstream& in) { WaitDialog(Rest(in), DefaultTimeout); }

void CommandPress(std::istringstream& in) {
  HWND dialog = Window("dialog");
  int id = Number(in, IDOK);
  // Taken before the press: the dialog that follows (a second password prompt) can open at once.
  std::set<HWND> known = ProgramDialogs();
  PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
  WaitUntilClosed(dialog);
  Settle(known);
  Emit("\"ok\"");
}

void CommandWaitExit(std::istringstream& in) {
  if (!Program.hProcess) Fail("no program");
  if (WaitForSingleObject(Program.hProcess, Number(in, DefaultTimeout)) != WAIT_OBJECT_0)
    Fail("the program did not end");
  DWORD code = 0;
  GetExitCodeProcess(Program.hProcess, &code);
  Emit("{\"exit\":" + std::to_string(code) + "}");
}

BOOL CALLBACK CollectAnyProgramWindow(HWND window, LPARAM classes) {
  DWORD pid = 0;
  GetWindowThreadProcessId(window, &pid);
  if (pid != Program.dwProcessId) return TRUE;
  // Every GUI thread gets the system's default IME window (class "IME"), which is never shown: not the
  // program's own. The class is asked once: a window destroyed meanwhile (the IME window as the program
  // ends) has none, and is no window of the program's any more.
  std::string name = ClassOf(window);
  if (!name.empty() && name != "IME") reinterpret_cast<std::set<std::string>*>(classes)->insert(name);
  return TRUE;
}

void CommandWatchWindows(std::istringstream& in) {
  if (!Program.hProcess) Fail("no program");
  DWORD timeout = Number(in, DefaultTimeout), start = GetTickCount();
  std::set<std::string> classes;
  timeBeginPeriod(1);
  do {
    EnumWindows(CollectAnyProgramWindow, reinterpret_cast<LPARAM>(&classes));
    if (GetTickCount() - start > timeout) Fail("the program did not end");
  } while (WaitForSingleObject(Program.hProcess, 1) == WAIT_TIMEOUT);
  timeEndPeriod(1);
  std::string out = "[";
  for (const std::string& name : classes) out += (out.size() > 1 ? "," : "") + Json(name);
  Emit(out + "]");
}

void CommandSleep(std::istringstream& in) {
  Sleep(Number(in, 0));
  Emit("\"ok\"");
}

void CommandTouch(std::istringstream& in) {
  std::ofstream(Rest(in)).put('\n');
  Emit("\"ok\"");
}

void CommandWaitFile(std::istringstream& in) {
  std::string path;
  in >> path;
  int timeout = Number(in, DefaultTimeout);
  DWORD start = GetTickCount();
  while (GetFileAttributesA(path.c_str()) == INVALID_FILE_ATTRIBUTES) {
    if (GetTickCount() - start > DWORD(timeout)) Fail("no file " + path);
    Sleep(50);
  }
  Emit("\"ok\"");
}

void CommandDirList() {
  HWND list = ChooserListBox();
  GUITHREADINFO info = {};
  info.cbSize = sizeof info;
  GetGUIThreadInfo(Program.dwThreadId, &info);
  Emit("{\"current\":" + Json(TextOf(GetDlgItem(GetParent(list), ChooserCurrent))) + ",\"lines\":" +
       ListLines(list) + ",\"caret\":" + std::to_string(SendMessageA(list, LB_GETCARETINDEX, 0, 0)) +
       ",\"focus\":" + (info.hwndFocus == list ? "true" : "false") + "}");
}

void CommandDirLine(std::istringstream& in) {
  int index = Number(in, 0);
  std::string how;
  in >> how;
  HWND list = ChooserListBox();
  if (index < 0) index += int(SendMessageA(list, LB_GETCOUNT, 0, 0));  // counted from the end
  RECT client = {}, r = {};
  GetClientRect(list, &client);
  if (SendMessageA(list, LB_GETITEMRECT, index, reinterpret_cast<LPARAM>(&r)) == LB_ERR) Fail("no such line");
  if (r.top < client.top || r.bottom > client.bottom) {  // out of view: scrolled to first, as a user would
    SendMessageA(list, LB_SETTOPINDEX, index, 0);
    SendMessageA(list, LB_GETITEMRECT, index, reinterpret_cast<LPARAM>(&r));
  }
  ClickLine(list, r, how == "double");
}

void CommandPostButton(std::istringstream& in) {
  HWND button = ControlArgument(in);
  std::set<HWND> known = ProgramDialogs();
  PostMessageA(GetParent(button), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(button), BN_CLICKED),
               reinterpret_cast<LPARAM>(button));
  SettlePosted(button, known);
}

void CommandOwner() {
  HWND owner = GetWindow(Window("dialog"), GW_OWNER);
  Emit(Json(owner ? TextOf(owner) : ""));
}

void CommandMkdir(std::istringstream& in) {
  std::string path = Rest(in);
  if (!CreateDirectoryA(path.c_str(), nullptr)) Fail("cannot create " + path);
  Emit("\"ok\"");
}

// The handle stays open until the driver ends.
void CommandHold(std::istringstream& in) {
  std::string path = Rest(in);
  if (CreateFileW(Wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr) ==
      INVALID_HANDLE_VALUE)
    Fail("cannot open " + path);
  Emit("\"ok\"");
}

void CommandLongName(std::istringstream& in) {
  std::string path = Rest(in);
  wchar_t found[4096] = L"";
  if (!GetLongPathNameW(Wide(path).c_str(), found, 4096)) Fail("nothing found at " + path);
  Emit(Json(Utf8(found)));
}

// Queued for the program without waiting: a walk running in it takes such messages one per entry.
void CommandPost(std::istringstream& in) {
  std::string what;
  in >> what;
  if (what == "close")
    PostMessageA(Window("main"), WM_SYSCOMMAND, SC_CLOSE, 0);
  else
    PostMessageA(Window("main"), WM_COMMAND, MAKEWPARAM(std::atoi(what.c_str()), BN_CLICKED), 0);
  Emit("\"ok\"");
}

// BM_SETCHECK sends no notification: the button's state changes without its command.
void CommandSetCheck(std::istringstream& in) {
  HWND button = ControlArgument(in);
  SendMessageA(button, BM_SETCHECK, Number(in, BST_CHECKED), 0);
  Emit("\"ok\"");
}

void CommandCloseDialog() {
  HWND dialog = Window("dialog");
  std::set<HWND> known = ProgramDialogs();
  PostMessageA(dialog, WM_SYSCOMMAND, SC_CLOSE, 0);
  WaitUntilClosed(dialog);
  Settle(known);
  Emit("\"ok\"");
}

void CommandClock() {
  LARGE_INTEGER now, frequency;
  QueryPerformanceCounter(&now);
  QueryPerformanceFrequency(&frequency);
  char text[64];
  snprintf(text, sizeof text, "{\"clock\":%.3f}", double(now.QuadPart) * 1000.0 / double(frequency.QuadPart));
  Emit(text);
}

void CommandCount() { Emit(std::to_string(SendMessageA(Control("main", 301), LB_GETCOUNT, 0, 0))); }

// The key input goes where a user's would: SendInput puts it into the system's input queue, from which the
// program's own message loop takes it for its focused window, with the keyboard state (Shift, Alt) that
// the dialog manager reads. The program's window is made the foreground window first, since input goes
// to the foreground.
void SendKeys(std::vector<INPUT>& inputs) {
  std::set<HWND> known = ProgramDialogs();
  HWND target = FocusedWindow();
  SetForegroundWindow(GetAncestor(target, GA_ROOT));
  if (SendInput(UINT(inputs.size()), inputs.data(), sizeof(INPUT)) != inputs.size()) Fail("SendInput failed");
  SettlePosted(target, known);
}

INPUT KeyInput(WORD key, bool up, WCHAR unicode = 0) {
  INPUT input = {};
  input.type = INPUT_KEYBOARD;
  input.ki.wVk = unicode ? 0 : key;
  input.ki.wScan = unicode ? unicode : WORD(MapVirtualKeyA(key, MAPVK_VK_TO_VSC));
  input.ki.dwFlags = (up ? KEYEVENTF_KEYUP : 0) | (unicode ? KEYEVENTF_UNICODE : 0);
  return input;
}

void CommandKeys(std::istringstream& in) {
  static const struct { const char* Name; WORD Key; } names[] = {
      {"tab", VK_TAB}, {"enter", VK_RETURN}, {"esc", VK_ESCAPE}, {"space", VK_SPACE}, {"up", VK_UP},
      {"down", VK_DOWN}, {"left", VK_LEFT}, {"right", VK_RIGHT}, {"home", VK_HOME}, {"end", VK_END}};
  std::vector<INPUT> inputs;
  std::string chord;
  while (in >> chord) {
    std::vector<WORD> modifiers;
    for (;;) {
      size_t plus = chord.find('+');
      if (plus == std::string::npos || plus + 1 == chord.size()) break;
      std::string modifier = chord.substr(0, plus);
      modifiers.push_back(modifier == "shift" ? VK_SHIFT : modifier == "ctrl" ? VK_CONTROL
                          : modifier == "alt" ? VK_MENU : 0);
      if (!modifiers.back()) Fail("unknown modifier " + modifier);
      chord = chord.substr(plus + 1);
    }
    WORD key = 0;
    for (const auto& name : names)
      if (chord == name.Name) key = name.Key;
    if (!key && chord.size() == 1 && isalnum(static_cast<unsigned char>(chord[0])))
      key = WORD(toupper(static_cast<unsigned char>(chord[0])));
    if (!key) Fail("unknown key " + chord);
    for (WORD modifier : modifiers) inputs.push_back(KeyInput(modifier, false));
    inputs.push_back(KeyInput(key, false));
    inputs.push_back(KeyInput(key, true));
    for (auto m = modifiers.rbegin(); m != modifiers.rend(); ++m) inputs.push_back(KeyInput(*m, true));
  }
  SendKeys(inputs);
}

// Each character as the keyboard's Unicode packet, so that no keyboard layout stands between the text and
// what the program receives (its WM_CHAR). The program takes a message sent to it before the input that
// waits in its queue, so the typing has settled only once the control's text has stopped changing.
void CommandType(std::istringstream& in) {
  std::string text = Rest(in);
  std::vector<INPUT> inputs;
  for (unsigned char c : text) {
    inputs.push_back(KeyInput(0, false, c));
    inputs.push_back(KeyInput(0, true, c));
  }
  HWND target = FocusedWindow();
  SetForegroundWindow(GetAncestor(target, GA_ROOT));
  if (SendInput(UINT(inputs.size()), inputs.data(), sizeof(INPUT)) != inputs.size()) Fail("SendInput failed");
  const DWORD Steady = 500;
  DWORD start = GetTickCount(), changed = start;
  std::string last = TextOf(target);
  while (GetTickCount() - changed < Steady) {
    if (GetTickCount() - start > DWORD(DefaultTimeout)) Fail("the typing did not settle");
    Sleep(50);
    std::string now = TextOf(target);
    if (now != last) {
      last = now;
      changed = GetTickCount();
    }
  }
  Emit("\"ok\"");
}

void CommandFocus() {
  GUITHREADINFO info = {};
  info.cbSize = sizeof info;
  if (!GetGUIThreadInfo(Program.dwThreadId, &info)) Fail("no thread information");
  HWND focus = info.hwndFocus;
  if (!focus) {
    Emit("{\"id\":null}");
    return;
  }
  HWND top = GetAncestor(focus, GA_ROOT);
  DWORD start = 0, end = 0;
  LRESULT length = 0;
  if (ClassOf(focus) == "Edit") {
    LRESULT packed = SendMessageA(focus, EM_GETSEL, 0, 0);  // pointers would not cross the process boundary
    start = LOWORD(packed);
    end = HIWORD(packed);
    length = SendMessageA(focus, WM_GETTEXTLENGTH, 0, 0);
  }
  Emit("{\"id\":" + std::to_string(focus == top ? 0 : GetDlgCtrlID(focus)) + ",\"class\":" + Json(ClassOf(focus)) +
       ",\"top\":" + Json(TextOf(top)) + ",\"sel\":[" + std::to_string(start) + "," + std::to_string(end) + "],\"length\":" +
       std::to_string(length) + "}");
}

// The widest line is measured here in the font the dialog manager makes for the template's 8-point
// "MS Sans Serif" (a font handle of the program means nothing in this process).
void CommandHScroll(std::istringstream& in) {
  HWND list = Control("main", Number(in, 301));
  HDC dc = GetDC(nullptr);
  HFONT font = CreateFontA(-MulDiv(8, GetDeviceCaps(dc, LOGPIXELSY), 72), 0, 0, 0, FW_DONTCARE, FALSE, FALSE,
                           FALSE, DEFAULT_CHARSET, 0, 0, 0, 0, "MS Sans Serif");
  HGDIOBJ old = SelectObject(dc, font);
  int widest = 0;
  LRESULT count = SendMessageA(list, LB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < count; ++i) {
    wchar_t text[2048] = L"";
    LRESULT length = SendMessageW(list, LB_GETTEXT, i, LPARAM(text));
    SIZE size = {};
    if (length > 0 && GetTextExtentPoint32W(dc, text, int(length), &size) && size.cx > widest) widest = size.cx;
  }
  SelectObject(dc, old);
  DeleteObject(font);
  ReleaseDC(nullptr, dc);
  RECT client = {};
  GetClientRect(list, &client);
  Emit("{\"extent\":" + std::to_string(SendMessageA(list, LB_GETHORIZONTALEXTENT, 0, 0)) + ",\"width\":" +
       std::to_string(client.right) + ",\"widest\":" + std::to_string(widest) + "}");
}

void CommandWatchdog(std::istringstream& in) {
  WatchdogLimit = DWORD(Number(in, WatchdogTimeout));
  SetEvent(WatchdogRearm);
  Emit("\"ok\"");
}

// The program answers a sent message only where it takes messages: in an extraction, once before each
// entry is decoded. Several threads keep asking for the status line's text, so that one question is
// always waiting there; the reply that came last before the longest pause in the program's answers holds
// the text as the program began its longest work.
struct StatusReply {
  DWORD at;
  std::string text;
};
const int StatusAskers = 4;
HWND StatusControl = nullptr;
volatile bool StatusAsking = false;
CRITICAL_SECTION StatusLock;
std::vector<StatusReply> StatusReplies;

DWORD WINAPI AskStatus(LPVOID) {
  while (StatusAsking) {
    char text[1024] = "";
    DWORD_PTR result;
    if (!SendMessageTimeoutA(StatusControl, WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text), SMTO_NORMAL,
                             DefaultTimeout, &result))
      continue;
    EnterCriticalSection(&StatusLock);
    StatusReplies.push_back({GetTickCount(), text});
    LeaveCriticalSection(&StatusLock);
  }
  return 0;
}

void CommandBusyStatus(std::istringstream& in) {
  int timeout = Number(in, DefaultTimeout);
  StatusControl = Control("main", 601);
  InitializeCriticalSection(&StatusLock);
  StatusAsking = true;
  HANDLE askers[StatusAskers];
  for (HANDLE& asker : askers) asker = CreateThread(nullptr, 0, AskStatus, nullptr, 0, nullptr);
  DWORD start = GetTickCount();
  while (!ProgramEnded() && ProgramDialogs().empty()) {
    if (GetTickCount() - start > DWORD(timeout)) Fail("no dialog appeared");
    Sleep(5);
  }
  StatusAsking = false;
  WaitForMultipleObjects(StatusAskers, askers, TRUE, DefaultTimeout);
  std::string busy;
  DWORD longest = 0;
  for (size_t i = 1; i < StatusReplies.size(); ++i) {
    if (StatusReplies[i].at - StatusReplies[i - 1].at > longest) {
      longest = StatusReplies[i].at - StatusReplies[i - 1].at;
      busy = StatusReplies[i - 1].text;
    }
  }
  Emit(Json(busy));
}

void Run(const std::string& line) {
  std::istringstream in(line);
  std::string command;
  in >> command;
  if (command == "start") CommandStart(in);
  else if (command == "wait_main") CommandWaitMain(in);
  else if (command == "state") CommandState();
  else if (command == "windows") CommandWindows();
  else if (command == "rect") CommandRect(in);
  else if (command == "text") CommandText(in);
  else if (command == "click") CommandClick(in);
  else if (command == "line") CommandLine(in);
  else if (command == "key") CommandKey(in);
  else if (command == "close") CommandClose();
  else if (command == "settext") CommandSetText(in);
  else if (command == "wait_box") CommandWaitBox(in);
  else if (command == "wait_dialog") CommandWaitDialog(in);
  else if (command == "press") CommandPress(in);
  else if (command == "wait_exit") CommandWaitExit(in);
  else if (command == "watch_windows") CommandWatchWindows(in);
  else if (command == "sleep") CommandSleep(in);
  else if (command == "touch") CommandTouch(in);
  else if (command == "wait_file") CommandWaitFile(in);
  else if (command == "dirlist") CommandDirList();
  else if (command == "dirline") CommandDirLine(in);
  else if (command == "postbutton") CommandPostButton(in);
  else if (command == "owner") CommandOwner();
  else if (command == "mkdir") CommandMkdir(in);
  else if (command == "hold") CommandHold(in);
  else if (command == "longname") CommandLongName(in);
  else if (command == "post") CommandPost(in);
  else if (command == "setcheck") CommandSetCheck(in);
  else if (command == "close_dialog") CommandCloseDialog();
  else if (command == "clock") CommandClock();
  else if (command == "count") CommandCount();
  else if (command == "watchdog") CommandWatchdog(in);
  else if (command == "busy_status") CommandBusyStatus(in);
  else if (command == "keys") CommandKeys(in);
  else if (command == "type") CommandType(in);
  else if (command == "focus") CommandFocus();
  else if (command == "hscroll") CommandHScroll(in);
  else Fail("unknown command " + command);
}

DWORD WINAPI Watchdog(LPVOID) {
  while (WaitForSingleObject(WatchdogRearm, WatchdogLimit) == WAIT_OBJECT_0) {
  }
  Fail("the script took too long");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 && argc != 3) {
    fprintf(stderr, "usage: driver SCRIPT [OUTPUT]\n");
    return 2;
  }
  // The window-subsystem build (for screenshots on a virtual desktop) has no console: it writes to a file.
  if (argc == 3 && !freopen(argv[2], "w", stdout)) return 2;
  std::ifstream script(argv[1]);
  if (!script) {
    fprintf(stderr, "cannot read %s\n", argv[1]);
    return 2;
  }
  CreateThread(nullptr, 0, Watchdog, nullptr, 0, nullptr);
  std::string line;
  while (std::getline(script, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    Run(line);
  }
  EndProgram();
  return 0;
}
