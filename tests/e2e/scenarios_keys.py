"""End-to-end scenarios of the keyboard and the display: the main dialog and the directory chooser driven by
keys alone, as a keyboard user drives them (the keys go through the program's own message loop and its
dialog manager), the path field's length and the file list's sideways scrolling.
"""
from run_scenarios import (CHECKED, CONFIRM, ENABLED, EXIT, EXTRACT, MAIN_CLASS, OVERWRITE, PRODUCT, RESTORE,
                           SELECT_ALL, SKIP, UNCHECKED, UNSELECT_ALL, zip_)

PATH, BROWSE, FILE_LIST, STATUS = 101, 775, 301, 601
# The tab order of the main dialog, from the path field round to it again.
TAB_ORDER = [PATH, BROWSE, RESTORE, FILE_LIST, CONFIRM, OVERWRITE, SKIP, SELECT_ALL, UNSELECT_ALL, EXTRACT, EXIT,
             STATUS]
CHOOSER = "Select extract directory"
DRIVES = ["-[-c-]", "-[-z-]"]
BASIC_FILES = {"dir": None, "dir/a.txt": b"a\r\n", "dir/sub": None, "dir/sub/b.txt": b"b\r\n"}
DONE = ("dialog", "Done", "Extraction completed successfully.")


def walk(key, order):
    """Each press of key moves the focus from order's first control to the next, and round to the first."""
    steps = []
    for control in order[1:] + order[:1]:
        steps += [("keys", key), ("focus", control)]
    return steps


def checks(states):
    """("buttons", ...) for enabled buttons: {ID: whether checked}."""
    return ("buttons", {button: (CHECKED if on else UNCHECKED, ENABLED) for button, on in states.items()})


def below(folder, files):
    """The files of a tree as they stand below folder."""
    return {folder: None, **{f"{folder}/{path}": data for path, data in files.items()}}


SCENARIOS = [
    # Tab visits every control once, in the order of the layout; Shift+Tab goes back; landing on a radio
    # button by Tab neither checks it nor runs its command.
    ("keys", "Tab and Shift+Tab go round the main dialog", zip_("basic"), [
        ("focus", PATH, "all"),
        *walk("tab", TAB_ORDER),
        ("focus", PATH, "all"),
        *walk("shift+tab", [PATH] + TAB_ORDER[:0:-1]),
        checks({CONFIRM: 1, OVERWRITE: 0, SKIP: 0, SELECT_ALL: 1, UNSELECT_ALL: 0}),
        ("lines", ["+dir\\a.txt", "+dir\\sub\\b.txt"]),
        ("exit_by_button",)]),
    # The arrow keys move within a group of radio buttons, round from its last to its first, checking each
    # (and so running its command), and never leave the group.
    ("keys", "arrow keys within the radio groups", zip_("flat"), [
        ("keys", "tab tab tab"),
        ("focus", CONFIRM),
        ("keys", "down"), ("focus", OVERWRITE), checks({CONFIRM: 0, OVERWRITE: 1, SKIP: 0}),
        ("keys", "down"), ("focus", SKIP), checks({CONFIRM: 0, OVERWRITE: 0, SKIP: 1}),
        ("keys", "down"), ("focus", CONFIRM), checks({CONFIRM: 1, OVERWRITE: 0, SKIP: 0}),
        ("keys", "up"), ("focus", SKIP),
        ("keys", "tab"), ("focus", SELECT_ALL),
        ("keys", "right"), ("focus", UNSELECT_ALL), checks({SELECT_ALL: 0, UNSELECT_ALL: 1, SKIP: 1}),
        ("lines", ["-alpha.txt", "-Beta.txt", "-Zeta.txt"]),
        ("keys", "right"), ("focus", SELECT_ALL),
        ("lines", ["+alpha.txt", "+Beta.txt", "+Zeta.txt"]),
        ("exit_by_button",)]),
    # Every underlined letter reaches its control, and no letter stands twice: Alt+S is Restore directories
    # alone, Alt+K is Skip.
    ("keys", "mnemonics", zip_("basic"), [
        ("keys", "tab tab"), ("focus", RESTORE),
        ("keys", "alt+p"), ("focus", PATH, "all"),
        ("keys", "alt+k"), ("focus", SKIP), checks({CONFIRM: 0, SKIP: 1}),
        ("keys", "alt+o"), ("focus", OVERWRITE), checks({OVERWRITE: 1, SKIP: 0}),
        ("keys", "alt+c"), ("focus", CONFIRM), checks({CONFIRM: 1, OVERWRITE: 0}),
        ("keys", "alt+s"), ("focus", RESTORE), checks({RESTORE: 0, CONFIRM: 1, SKIP: 0}),
        ("lines", ["+a.txt", "+b.txt"]),
        ("keys", "alt+s"), checks({RESTORE: 1, SKIP: 0}),
        ("lines", ["+dir\\a.txt", "+dir\\sub\\b.txt"]),
        ("keys", "alt+u"), ("focus", UNSELECT_ALL), ("lines", ["-dir\\a.txt", "-dir\\sub\\b.txt"]),
        ("keys", "alt+a"), ("focus", SELECT_ALL), ("lines", ["+dir\\a.txt", "+dir\\sub\\b.txt"]),
        ("keys", "alt+x"),
        ("exit", 0),
        ("files", {})]),
    # Enter in the path field extracts, also after the focus has been on a push button ("..."), which is
    # the default button only while it has the focus; after the verdict the path field has the focus again,
    # all of it selected; the lines that came out right are deselected, and Unselect All shows it. A second
    # Extract (Enter, or Space on the button) says that nothing is selected and does nothing.
    ("keys", "after a box the path field has the focus; Extract with nothing selected", zip_("basic"), [
        ("keys", "tab shift+tab"),
        ("keys", "enter"),
        DONE,
        ("keys", "enter"),
        ("focus", PATH, "all"),
        ("lines", ["-dir\\a.txt", "-dir\\sub\\b.txt"]),
        checks({SELECT_ALL: 0, UNSELECT_ALL: 1}),
        ("keys", "enter"),
        ("dialog", PRODUCT, "No file selected."),
        ("keys", "enter"),
        ("focus", PATH, "all"),
        ("status", "CRC validation passed on all file(s). Extraction successful."),
        ("keys", "shift+tab shift+tab shift+tab"), ("focus", EXTRACT),
        ("keys", "space"),
        ("dialog", PRODUCT, "No file selected."),
        ("keys", "esc"),
        ("focus", PATH, "all"),
        ("windows", [MAIN_CLASS]),
        ("disk", BASIC_FILES)]),
    # The path field scrolls and takes the 255 characters that a destination may have: a typed path of
    # 150 characters is extracted into whole; of a longer one the first 255 characters stand in the field.
    ("keys", "the path field takes 255 characters", zip_("basic"), [
        ("type", "{cwd}\\{fill:150}"),
        ("edit101", "{cwd}\\{fill:150}"),
        ("keys", "enter"),
        DONE,
        ("keys", "enter"),
        ("disk", below("{fill:150}", BASIC_FILES)),
        ("keys", "alt+a alt+p"),
        ("focus", PATH, "all"),
        ("type", "{cwd}\\{fill:200}"),
        ("edit101", "{cwd}\\{fill:200}"),
        ("keys", "alt+p"),
        ("type", "{cwd}\\{fill:255}\\and more"),
        ("edit101", "{cwd}\\{fill:255}"),
        ("exit_by_button",)]),
    ("keys", "the file list scrolls sideways as far as its widest line", zip_("e2e_long_names"), [
        ("hscroll", True),
        ("keys", "alt+s"),
        ("hscroll", True),
        ("exit_by_button",)]),
    ("keys", "a file list whose lines fit does not scroll sideways", zip_("flat"), [
        ("hscroll", False),
        ("exit_by_button",)]),

    # --- the directory chooser ---
    # Enter on an entry that the user has highlighted opens it; Enter where nothing new is highlighted, and
    # OK, take the listed directory; Esc cancels.
    ("keys", "the chooser by keys", zip_("flat"), [
        ("mkdir", "{cwd}\\a"), ("mkdir", "{cwd}\\a\\deep"), ("mkdir", "{cwd}\\b"),
        ("keys", "tab"), ("focus", BROWSE),
        ("keys", "space"),
        ("wait_dialog", CHOOSER, ""),
        ("dirlist", {"current": "{lcwd}", "lines": ["+[..]", "-[a]", "-[b]", *DRIVES], "focus": True}),
        ("keys", "down"),
        ("keys", "enter"),
        ("dirlist", {"current": "{lcwd}\\a", "lines": ["+[..]", "-[deep]", *DRIVES], "caret": 0}),
        ("keys", "down up"),  # [..] highlighted anew: Enter opens the parent
        ("keys", "enter"),
        ("dirlist", {"current": "{lcwd}", "caret": 0}),
        ("keys", "enter"),  # nothing new highlighted
        ("windows", [MAIN_CLASS]),
        ("edit101", "{lcwd}\\"),
        ("focus", BROWSE),
        ("keys", "space"),
        ("wait_dialog", CHOOSER, ""),
        ("keys", "down down"),  # [b] highlighted, then OK by the keyboard
        ("keys", "tab tab"),
        ("keys", "enter"),
        ("windows", [MAIN_CLASS]),
        ("edit101", "{lcwd}\\"),
        ("keys", "space"),
        ("wait_dialog", CHOOSER, ""),
        ("keys", "down enter"),
        ("dirlist", {"current": "{lcwd}\\a"}),
        ("keys", "esc"),
        ("windows", [MAIN_CLASS]),
        ("edit101", "{lcwd}\\"),
        ("exit_by_button",)]),
]
