"""End-to-end scenarios of the directory chooser ("..." in the main dialog): browsing drives and directories
in SETDIR, what OK, Enter, Cancel and "&Network..." give back, and creating subdirectories in DLGNEW.

The chooser's static shows the listed directory as the system's directory list writes it, which under Wine
is in lower case ({lcwd}). Every chooser is opened with a posted command (see run_scenarios.py).
"""
from run_scenarios import DIALOG_CLASS, MAIN_CLASS, after_stub, zip_

BROWSE = 775
CHOOSER, NEW_DIR = "Select extract directory", "Create subdirectory"
OK, CANCEL, NETWORK, NEW = 1, 2, 2002, 2004
NEW_DIR_CURRENT, NEW_DIR_NAME = 3001, 3002
DRIVES = ["-[-c-]", "-[-z-]"]

OPEN = [("postbutton", "main", BROWSE), ("wait_dialog", CHOOSER, "")]
# DLGNEW: a dialog's report carries the text of its static -1, here the first label.
NEW_DIR_OPEN = ("wait_dialog", NEW_DIR, "Current directory :")
# After DLGNEW has closed, the chooser is the open dialog again.
BACK = ("wait_dialog", CHOOSER, "")
# In a chooser opened on {cwd} with its one folder a: the line of a selected, Network pressed, which under
# Wine fails at once (no refresh, no message, the selection kept), then Cancel and Exit.
NETWORK_FAILS = [("dirline", 1), ("postbutton", "dialog", NETWORK), ("windows", [DIALOG_CLASS, MAIN_CLASS]),
                 ("dirlist", {"current": "{lcwd}", "lines": ["-[..]", "+[a]", *DRIVES], "caret": 1}),
                 ("press", CANCEL), ("exit_by_button",)]


def new_dir(name):
    """"New..." in the chooser, the name typed, OK."""
    return [("postbutton", "dialog", NEW), NEW_DIR_OPEN, ("settext", "dialog", NEW_DIR_NAME, name),
            ("press", OK), BACK]


def refused(name):
    """DLGNEW refuses the name with its own message box and stays open with the name typed."""
    return [("settext", "dialog", NEW_DIR_NAME, name), ("postbutton", "dialog", OK),
            ("wait_dialog", "Error", "Couldn't create directory"), ("owner", NEW_DIR), ("press", OK),
            NEW_DIR_OPEN, ("dlgtext", NEW_DIR_NAME, name)]


SCENARIOS = [
    # "!bang" sorts before "[..]": the parent entry is moved to the top. A root has no parent entry.
    ("chooser", "parent, directory and drive entries; OK in a root", zip_("flat"), [
        ("mkdir", "{cwd}\\!bang"), ("mkdir", "{cwd}\\a"), ("mkdir", "{cwd}\\a\\deep"),
        *OPEN,
        ("dirlist", {"current": "{lcwd}", "lines": ["+[..]", "-[!bang]", "-[a]", *DRIVES], "caret": 0,
                     "focus": True}),
        ("dirdouble", 2),
        ("dirlist", {"current": "{lcwd}\\a", "lines": ["+[..]", "-[deep]", *DRIVES], "focus": True}),
        ("dirdouble", 1),
        ("dirlist", {"current": "{lcwd}\\a\\deep", "lines": ["+[..]", *DRIVES]}),
        ("dirdouble", 0),
        ("dirlist", {"current": "{lcwd}\\a", "lines": ["+[..]", "-[deep]", *DRIVES]}),
        ("dirline", 1),  # the caret on [deep], then [..] entered all the same
        ("dirdouble", 0),
        ("dirlist", {"current": "{lcwd}", "lines": ["+[..]", "-[!bang]", "-[a]", *DRIVES], "caret": 0}),
        ("dirdouble", -1),
        ("dirlist", {"current": "z:\\", "caret": 0}),
        ("dirdouble", -2),
        ("dirlist", {"current": "c:\\", "first": "+[Program Files]", "caret": 0, "focus": True}),
        ("dirdouble", 0),
        ("dirlist", {"current": "c:\\program files", "first": "+[..]"}),
        ("dirdouble", 0),
        ("dirlist", {"current": "c:\\", "first": "+[Program Files]"}),
        ("press", OK),
        ("edit101", "c:\\"),
        ("exit_by_button",)]),
    # OK takes the listed directory, whatever the caret is on; Enter opens an entry that the user has
    # highlighted, and confirms where nothing new is highlighted.
    ("chooser", "OK takes the listed directory; Enter opens the clicked entry", zip_("flat"), [
        ("mkdir", "{cwd}\\a"), ("mkdir", "{cwd}\\b"),
        *OPEN,
        ("dirdouble", 1),
        ("press", OK),
        ("edit101", "{lcwd}\\a\\"),
        *OPEN,  # from the path in edit 101
        ("dirlist", {"current": "{lcwd}\\a", "caret": 0}),
        ("dirdouble", 0),
        ("dirline", 2),
        ("dirlist", {"current": "{lcwd}", "lines": ["-[..]", "-[a]", "+[b]", *DRIVES], "caret": 2}),
        ("key", "enter"),
        ("dirlist", {"current": "{lcwd}\\b", "lines": ["+[..]", *DRIVES], "caret": 0}),
        ("key", "enter"),
        ("windows", [MAIN_CLASS]),
        ("edit101", "{lcwd}\\b\\"),
        ("exit_by_button",)]),
    # Browsing moves the process's current directory, and Cancel does not move it back: a chooser opened
    # with an empty path lists the current directory.
    ("chooser", "Cancel keeps edit 101; the current directory stays where browsing left it", zip_("flat"), [
        ("mkdir", "{cwd}\\a"),
        ("settext", "main", 101, ""),
        *OPEN,
        ("dirlist", {"current": "{lcwd}", "lines": ["+[..]", "-[a]", *DRIVES]}),
        ("dirdouble", 1),
        ("press", CANCEL),
        ("edit101", ""),
        ("settext", "main", 101, "{cwd}\\no such directory"),
        *OPEN,
        ("dirlist", {"current": "{lcwd}\\a", "lines": ["+[..]", *DRIVES]}),
        ("dirdouble", 0),
        ("key", "esc"),
        ("windows", [MAIN_CLASS]),
        ("edit101", "{cwd}\\no such directory"),
        ("settext", "main", 101, ""),
        *OPEN,
        ("dirlist", {"current": "{lcwd}"}),
        ("press", CANCEL),
        ("exit_by_button",)]),
    # A listing's message box lets commands through: "..." does nothing until the walk is over. Under Wine
    # the network dialog fails at once: no refresh, no message.
    ("chooser", "no chooser during a walk; Network failing changes nothing", after_stub("not_a_zip"), [
        ("dialog", "Error...", "Can't read archive header"),
        ("click", BROWSE),
        ("windows", [DIALOG_CLASS, MAIN_CLASS]),
        ("press", OK),
        ("windows", [MAIN_CLASS]),
        ("mkdir", "{cwd}\\a"),
        *OPEN,
        *NETWORK_FAILS]),

    # --- DLGNEW ---
    ("newdir", "new, a\\b and \\x are made under the listed directory, which then lists them", zip_("flat"), [
        *OPEN,
        ("postbutton", "dialog", NEW),
        NEW_DIR_OPEN,
        ("dlgtext", NEW_DIR_CURRENT, "{lcwd}\\"),
        ("settext", "dialog", NEW_DIR_NAME, "new"),
        ("press", OK),
        BACK,
        ("dirlist", {"current": "{lcwd}\\new", "lines": ["+[..]", *DRIVES], "caret": 0, "focus": True}),
        *new_dir("a\\b"),
        ("dirlist", {"current": "{lcwd}\\new\\a\\b", "lines": ["+[..]", *DRIVES]}),
        ("dirdouble", 0),
        ("dirlist", {"current": "{lcwd}\\new\\a", "lines": ["+[..]", "-[b]", *DRIVES]}),
        *new_dir("\\x"),
        ("dirlist", {"current": "{lcwd}\\new\\a\\x", "lines": ["+[..]", *DRIVES]}),
        ("dirdouble", 0),
        ("dirlist", {"current": "{lcwd}\\new\\a", "lines": ["+[..]", "-[b]", "-[x]", *DRIVES]}),
        ("press", OK),
        ("edit101", "{lcwd}\\new\\a\\"),
        ("exit_by_button",)]),
    ("newdir", "refused names keep the dialog open; an empty name does nothing", zip_("flat"), [
        *OPEN,
        ("postbutton", "dialog", NEW),
        NEW_DIR_OPEN,
        ("postbutton", "dialog", OK),  # empty: no message, the dialog stays
        ("windows", [DIALOG_CLASS, DIALOG_CLASS, MAIN_CLASS]),
        *refused("d:\\x"),
        *refused("x:"),
        *refused("\\\\"),
        ("press", CANCEL),
        BACK,
        ("dirlist", {"current": "{lcwd}", "lines": ["+[..]", *DRIVES], "focus": True}),
        ("press", CANCEL),
        ("exit_by_button",)]),
    # {cwd}\NAME of 254 characters fits the path with its backslash; one of 255 is made but not entered, and
    # when entered by hand it is not taken back into the 255 characters of edit 101.
    ("newdir", "long names: entered while they fit, never cut into edit 101", zip_("flat"), [
        ("settext", "main", 101, "unchanged"),
        *OPEN,
        *new_dir("{fill:254}"),
        ("dirlist", {"current": "{lcwd}\\{fill:254}", "lines": ["+[..]", *DRIVES]}),
        ("dirdouble", 0),
        *new_dir("{fill:255}"),
        ("dirlist", {"current": "{lcwd}", "lines": ["+[..]", "-[{fill:254}]", "-[{fill:255}]", *DRIVES]}),
        ("dirdouble", 2),
        ("dirlist", {"current": "{lcwd}\\{fill:255}", "lines": ["+[..]", *DRIVES]}),
        ("press", OK),
        ("edit101", "unchanged"),
        *OPEN,  # "unchanged" does not exist: the current directory is listed
        ("dirlist", {"current": "{lcwd}\\{fill:255}"}),
        ("dirdouble", 0),
        ("dirdouble", 1),
        ("press", OK),
        ("edit101", "{lcwd}\\{fill:254}\\"),
        ("exit_by_button",)]),
]
