"""DLLs planted beside the combined file, as a web page may leave them in a Downloads folder: Windows loads a
DLL that is not one of its known DLLs from the program's own folder first, so a DLL of such a name that the
stub imports, or that anything in its process loads by name alone, would run inside the stub. Wine is told
to do the same for the planted names (the step "plant"), and none of them may run while the stub lists,
extracts, opens the directory chooser and draws its icons, and presses its network button.

The names: mpr and comctl32, which the stub once imported and now loads by their full path (the chooser's
network button, its icons), and uxtheme, which user32 loads by name alone at the first window (the search
restricted to the system's folder at the start keeps it there). Not planted, because under Wine they would
show Wine's loader and not the stub: version, imm32, shlwapi and zlib1, which Wine's own DLLs import and which
Wine takes from the program's folder before the stub's first instruction (Windows takes its known DLLs'
imports from its own folder), and ole32, which Wine's shell32 delay-loads at the first SHGetFileInfo by a
search of its own that ignores the process's restriction (on Windows it is a known DLL).
"""
from run_scenarios import EXTRACT, zip_
from scenarios_chooser import DRIVES, NETWORK_FAILS, OPEN

SCENARIOS = [
    ("dlls", "planted DLLs do not run: start, listing and extraction", zip_("basic"), [
        ("plant", ["mpr", "comctl32", "uxtheme"]),
        ("lines", ["+dir\\a.txt", "+dir\\sub\\b.txt"]),
        ("postbutton", "main", EXTRACT),
        ("box", "Done", "Extraction completed successfully."),
        ("exit_by_button",),
        ("disk", {"dir": None, "dir/a.txt": b"a\r\n", "dir/sub": None, "dir/sub/b.txt": b"b\r\n"})]),
    # The network dialog of the system's own mpr.dll fails at once under Wine: no refresh, no message.
    ("dlls", "planted DLLs do not run: the chooser's icons and the network button", zip_("flat"), [
        ("plant", ["mpr", "comctl32", "uxtheme"]),
        ("mkdir", "{cwd}\\a"),
        *OPEN,
        ("dirlist", {"current": "{lcwd}", "lines": ["+[..]", "-[a]", *DRIVES]}),
        *NETWORK_FAILS]),
]
