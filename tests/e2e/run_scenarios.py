#!/usr/bin/env python3
"""End-to-end scenarios: each row of SCENARIOS starts a combined file (the real stub with an archive
appended) under Wine, drives it through the driver program and compares what the driver sees.

usage: run_scenarios.py GROUP [NAME...] | --groups     (environment: SFX_STUB, SFX_DRIVER, SFX_WINE_RUN, SFX_FIXTURES,
                                                        SFX_SFXPACK for packed payloads)

A scenario: a group, a name, the appended data, and steps. Action steps:
  ("click", ID)              click a button of the main dialog
  ("line", INDEX)            click a line of the file list
  ("key", "esc"|"enter"|"tab")
  ("close",)                 the main dialog's close box
  ("settext", WIN, ID, TEXT) set a control's text (WIN: "main" or "dialog"); {cwd} in TEXT stands for the
                             program's current directory as a Windows path
  ("press", ID)              press a button of the open dialog or message box
Expectations (each compares one observation):
  ("lines", [...])           every line of the file list, "+" selected or "-" not, in list order
  ("buttons", {ID: (CHECK, ENABLED)})
  ("status", TEXT)           the StatusLine
  ("initial",)               edit 101 holds the current directory, all of it selected; caption and notice
  ("centred",)               the main dialog stands in the middle of the screen
  ("windows", [CLASS...])    the program's visible top-level windows
  ("box", CAPTION, TEXT)     a message box appears; it is checked and its OK pressed
  ("dialog", CAPTION, TEXT)  a dialog or box appears and stays open (answer it with "press")
  ("exit", CODE)             the program ends with this exit code
  ("exit_by_button",)        click Exit; the program ends with exit code 0
  ("files", {PATH: BYTES})   once the script has run: the files below the program's current directory
                             ('/'-separated relative paths) are exactly these (the combined file lies outside)
The directory chooser (open it with ("postbutton", "main", 775): a posted command leaves no driver thread blocked
in the modal loop it opens, so the steps inside it settle; the same for "New..." (2004) inside it):
  ("postbutton", WIN, ID)    post a button's command to its dialog (WIN: "main" or "dialog")
  ("mkdir", PATH)            create a directory for the chooser to list
  ("dirline", INDEX), ("dirdouble", INDEX)   click or double-click a line of the chooser's list
  ("dirlist", {KEY: VALUE})  the chooser: "current" (static 2001), "lines" (as for "lines"), "first" (the
                             first line), "caret" (caret index), "focus" (whether the list has the focus)
  ("edit101", TEXT)          edit 101 of the main dialog
  ("dlgtext", ID, TEXT)      a control of the open dialog
  ("owner", CAPTION)         the caption of the open dialog's or box's owner window
  ("wait_dialog", CAPTION, TEXT)   as "dialog", for the dialog with this caption (also one open before)
  In these texts and in commands, {lcwd} is {cwd} in lower case (as the chooser's static shows paths) and
  {fill:N} a name of 'd's that makes {cwd}\\NAME exactly N characters long.
  ("winver", VERSION)        before the start: Wine reports this Windows version ("winxp", "win7", "win10")
                             to the combined file, named combined-VERSION.exe (its AppDefaults key)
  ("plant", [NAME...])       before the start: the planted DLL (tests/e2e/planted_dll.c, planted.dll beside the
                             driver) lies beside the combined file as NAME.dll for each NAME, and Wine prefers
                             it to its own for the combined file, named combined-planted.exe, as Windows does
                             for a DLL that is not one of its known DLLs; once the script has run, none of them
                             has been loaded (each writes NAME.dll.ran beside itself when it is)
Extraction steps:
  ("put", PATH, BYTES|None)  before the start: a file (None: a directory) below the current directory
  ("readonly", PATH)         before the start: the file put there is made read-only
  ("tmpfs", PATH, KIB[, "ro"])  before the start: a tmpfs of KIB KiB mounted there, read-only with "ro" (needs
                             root; the scenario is skipped when mounting is not permitted)
  ("post", ID|"close")       post a command (or the close box) to the main dialog without waiting
  ("setcheck", ID, STATE)    BM_SETCHECK on a main dialog button: its state changes, no command is sent
  ("close_dialog",)          the close box of the open dialog
  ("click_dialog", ID)       click a button of the open dialog
  ("selection", SELECTED, UNSELECTED)   the file list's lines, in any order: these selected, those not
  ("disk", {PATH: BYTES|None|ANY}, [(PREFIX, TREE)...])   once the script has run: the files and directories
                             (None) below the current directory are exactly these (ANY: a file of any
                             content) together with every file and directory of the fixture folder TREE,
                             placed below PREFIX ("" for the current directory itself)
  ("outside",)               once the script has run: the scenario's folder holds nothing new beside the
                             current directory
  ("startin", PATH)          before the start: the program starts in this directory below the current one
                             (made when missing); "disk" and {cwd} still mean the scenario's current directory
  ("attrib", PATH, BITS)     before the start: the Windows attributes of a file put there (Wine keeps them
                             in the extended attribute user.DOSATTRIB)
  ("attribs", {PATH: BITS})  once the script has run: the files carry these attribute bits (read-only 1,
                             hidden 2, system 4) and no other of them
  ("busy_status", TEXT)      the status line's text as the program went on to its longest work (a long
                             decode) before the next box
  {fill:N} also stands in the paths of these steps and of "put", "tmpfs" and "disk".
  ("mtimes", {PATH: SECONDS})   once the script has run: the files' and folders' modification times (seconds
                             since 1970)
  ("hold", PATH)             the driver opens the file below the current directory (letting others only read
                             it) and keeps it open to the end: a file in use by another program
  ("longname", PATH, TAIL)   the system's name for what stands at PATH below the current directory
                             (GetLongPathNameW) ends in '\\' and TAIL: an 8.3 short name leads where a scenario
                             means it to
The command line (ui/unattended.h):
  ("args", TEXT)             before the start: TEXT follows the program's quoted path on its command line as
                             it stands ({cwd} expanded); a scenario whose first step after its set-up is
                             "exit", "nowindow" or "mapped" expects no main dialog
  ("nowindow",)              until the program ends it never has a top-level window, visible or not, but the
                             system's IME window (the driver enumerates its windows every millisecond)
  ("mapped", NAMES)          once the program has ended: the X server mapped exactly these windows of the
                             program (WM_CLASS instance names, its file name for each window mapped; [] for
                             none), as an X client watching the root window saw them (x_maps.py)
Whole-run settings:
  ("locale", NAME)           the driver and the program run under LC_ALL=NAME, which gives Wine its ANSI code
                             page (de_DE.UTF-8: 1252, ja_JP.UTF-8: 932); skipped when the locale is missing
  ("tz", NAME)               the driver and the program run under TZ=NAME (Europe/Moscow...), Wine's time zone;
                             skipped when the zone is not installed
  {cwd} and the like (see above) also stand in the texts of "box" and "dialog".
The keyboard (keys arrive as a user's do, through the program's own message loop):
  ("keys", "KEY KEY...")     keys pressed one after the other: tab, shift+tab, alt+p, down, space, enter...
  ("type", TEXT)             TEXT typed into the focused control ({cwd} and the like expanded)
  ("focus", ID[, "all"])     the control with the focus (0: a top-level window itself); with "all", an edit
                             whose whole text is selected
  ("hscroll", True|False)    whether the file list scrolls sideways, and if so exactly as far as its widest
                             line reaches
"""
import contextlib
import importlib
import json
import os
import pathlib
import shutil
import struct
import subprocess
import sys
import tempfile

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[1]))
from stub_length import STUB_LENGTH  # noqa: E402
from x_maps import MapWatcher  # noqa: E402

PRODUCT = "Quillet Self Extractor"
NOTICE = "Quillet Self Extractor - a self-extracting ZIP archive"
DIALOG_CLASS, MAIN_CLASS = "#32770", "SeMainDialogClass"
# Button ids of the main dialog.
RESTORE, CONFIRM, OVERWRITE, SKIP, SELECT_ALL, UNSELECT_ALL = 401, 503, 501, 502, 121, 122
EXTRACT, EXIT = 1, 2
CHECKED, UNCHECKED, ENABLED, DISABLED = 1, 0, 1, 0


def zip_(name):
    return ("zip", name)


def after_stub(name):
    """What a fixture .sfx carries after its stub-sized filler."""
    return ("sfx", name)


def packed(recipe):
    """What the packer writes: recipe(folder) fills an empty folder and returns the sfxpack commands (argument
    lists) to run there in order, each of which must succeed; the last leaves the combined file packed.exe."""
    return ("packed", recipe)


def signed(name, slipped):
    """The stub with NAME.zip appended, signed with osslsigncode under a throwaway certificate; then the ZIP
    SLIPPED.zip put into the certificate table, which widens the table's lengths and leaves the signature
    valid (Windows does not check the table's padding by default)."""
    return ("signed", (name, slipped))


def beyond_4gib(near, far):
    """A combined file of more than 4 GiB, sparse (a few blocks on the disk, deleted with the scenario's
    folder): the stub and NEAR.zip at its start, ending where the file's length less 4 GiB ends, and FAR.zip
    at its end."""
    return ("beyond_4gib", (near, far))


BARE = ("bare", None)
ANY = ("any content",)


# The steps that set up the run before the start; they send the driver nothing.
SET_UP = ("put", "readonly", "tmpfs", "winver", "startin", "attrib", "locale", "tz", "args", "plant")


class SkipScenario(Exception):
    """The machine cannot set up what the scenario needs (the reason is the message)."""
INITIAL_BUTTONS = {RESTORE: (CHECKED, ENABLED), SELECT_ALL: (CHECKED, ENABLED),
                   UNSELECT_ALL: (UNCHECKED, ENABLED), CONFIRM: (CHECKED, ENABLED),
                   OVERWRITE: (UNCHECKED, ENABLED), SKIP: (UNCHECKED, ENABLED)}
NO_DIRECTORIES = {RESTORE: (UNCHECKED, DISABLED)}

SCENARIOS = [
    # --- start-up and the ways out ---
    ("startup", "bare stub: only the box, no main dialog", BARE, [
        ("dialog", PRODUCT, "Couldn't find archive."),
        ("windows", [DIALOG_CLASS]),
        ("press", 1),
        ("exit", 0)]),
    ("startup", "no archive after the stub", after_stub("not_a_zip"), [
        ("dialog", "Error...", "Can't read archive header"),
        ("windows", [DIALOG_CLASS, MAIN_CLASS]),
        ("press", 1),
        ("lines", []),
        ("buttons", NO_DIRECTORIES),
        ("key", "esc"),
        ("exit", 0)]),
    ("startup", "initial state, centred", zip_("basic"), [
        ("initial",),
        ("centred",),
        ("buttons", INITIAL_BUTTONS),
        ("lines", ["+dir\\a.txt", "+dir\\sub\\b.txt"]),
        ("windows", [MAIN_CLASS]),
        ("click", EXIT),
        ("exit", 0)]),
    ("startup", "Esc ends the program", zip_("flat"), [("key", "esc"), ("exit", 0)]),
    ("startup", "the close box ends the program", zip_("flat"), [("close",), ("exit", 0)]),
    # A walk's message box lets commands through: no second walk starts, and a quit waits for the walk.
    ("startup", "commands during a walk", after_stub("not_a_zip"), [
        ("dialog", "Error...", "Can't read archive header"),
        ("click", RESTORE),
        ("windows", [DIALOG_CLASS, MAIN_CLASS]),
        ("buttons", {RESTORE: (CHECKED, ENABLED)}),
        ("click", EXIT),
        ("windows", [DIALOG_CLASS, MAIN_CLASS]),
        ("close",),
        ("windows", [DIALOG_CLASS, MAIN_CLASS]),
        ("press", 1),
        ("exit", 0)]),

    # --- listing ---
    ("listing", "directories with and without Restore directories", zip_("basic"), [
        ("lines", ["+dir\\a.txt", "+dir\\sub\\b.txt"]),
        ("click", RESTORE),
        ("buttons", {RESTORE: (UNCHECKED, ENABLED)}),
        ("lines", ["+a.txt", "+b.txt"]),
        ("click", UNSELECT_ALL),
        ("click", RESTORE),
        ("lines", ["-dir\\a.txt", "-dir\\sub\\b.txt"]),
        ("buttons", {RESTORE: (CHECKED, ENABLED), UNSELECT_ALL: (CHECKED, ENABLED)}),
        ("click", EXIT),
        ("exit", 0),
        ("files", {})]),  # listing writes nothing
    ("listing", "no directories: Restore directories off for good", zip_("flat"), [
        ("lines", ["+alpha.txt", "+Beta.txt", "+Zeta.txt"]),
        ("buttons", NO_DIRECTORIES),
        ("windows", [MAIN_CLASS]),
        ("exit_by_button",)]),
    ("listing", "sorted order, equal names, directory entry, leading slash", zip_("e2e_order"), [
        ("lines", ["+\\lead.txt", "+a\\same.txt", "+Alpha.txt", "+b\\same.txt", "+beta.txt",
                   "+docs\\readme.txt", "+zeta.TXT"]),
        ("click", RESTORE),
        ("lines", ["+Alpha.txt", "+beta.txt", "+lead.txt", "+readme.txt", "+same.txt", "+same.txt",
                   "+zeta.TXT"]),
        ("exit_by_button",)]),
    # The order of a sorted list box's own LB_ADDSTRING under Wine, but for the names that compare equal
    # (three that differ only in case; ss and the sharp s), which stand in archive order.
    ("listing", "lines in the system's order of texts, equal texts in archive order", zip_("e2e_collation"), [
        ("lines", ["+" + name for name in [
            "!bang.txt", "#hash.txt", "$d.txt", "%p.txt", "&amp.txt", "(pa).txt", ",c.txt", ";s.txt", "@at.txt",
            "[br].txt", "_under.txt", "{cu}.txt", "~tilde.txt", "+plus.txt", "=eq.txt", "09.txt", "10.txt",
            "9.txt", "a b.txt", "a_b.txt", "ab.txt", "a-b.txt", "apfel.txt", "\u00e4pfel.txt", "bc.txt",
            "b'c.txt", "coop.txt", "co-op.txt", "Coop2.txt", "-dash.txt", "ete.txt", "\u00e9t\u00e9.txt",
            "ol.txt", "\u00d6l.txt", "SAME.txt", "Same.txt", "same.txt", "\u00df.txt", "ss.txt", "x.y.txt",
            "x_y.txt", "xy.txt", "zeta.txt"]]),
        ("exit_by_button",)]),
    ("listing", "an empty name ends the walk, clean-up still runs", zip_("empty_name"), [
        ("dialog", "Archive error..", "Error retreiving filename."),
        ("press", 1),
        ("lines", []),
        ("buttons", NO_DIRECTORIES),
        ("windows", [MAIN_CLASS]),
        ("exit_by_button",)]),
    # Sizes in a data descriptor and no central directory: the entry is listed, but where the next header
    # stands is unknown.
    ("listing", "sizes after the data end a walk without a directory, and the listing says so",
     zip_("x_streamed_cut"), [
        ("dialog", "Archive error..", "Couldn't read the archive past the listed files."),
        ("press", 1),
        ("lines", ["+top.txt"]),
        ("buttons", NO_DIRECTORIES),
        ("windows", [MAIN_CLASS]),
        ("exit_by_button",)]),

    # --- selection ---
    ("selection", "Select All, Unselect All and single lines", zip_("flat"), [
        ("line", 1),
        ("lines", ["+alpha.txt", "-Beta.txt", "+Zeta.txt"]),
        ("buttons", {SELECT_ALL: (CHECKED, ENABLED), UNSELECT_ALL: (UNCHECKED, ENABLED)}),
        ("status", NOTICE),
        ("click", UNSELECT_ALL),
        ("lines", ["-alpha.txt", "-Beta.txt", "-Zeta.txt"]),
        ("status", ""),
        ("line", 2),
        ("line", 0),
        ("lines", ["+alpha.txt", "-Beta.txt", "+Zeta.txt"]),
        ("buttons", {SELECT_ALL: (UNCHECKED, ENABLED), UNSELECT_ALL: (CHECKED, ENABLED)}),
        ("click", SELECT_ALL),
        ("lines", ["+alpha.txt", "+Beta.txt", "+Zeta.txt"]),
        ("exit_by_button",)]),
    ("selection", "overwrite choices exclude each other", zip_("flat"), [
        ("click", SKIP),
        ("buttons", {SKIP: (CHECKED, ENABLED), CONFIRM: (UNCHECKED, ENABLED), OVERWRITE: (UNCHECKED, ENABLED),
                     SELECT_ALL: (CHECKED, ENABLED)}),
        ("click", OVERWRITE),
        ("buttons", {SKIP: (UNCHECKED, ENABLED), OVERWRITE: (CHECKED, ENABLED)}),
        ("exit_by_button",)]),
]


def windows_path(path):
    return "Z:" + str(path).replace("/", "\\")


def expand(text, cwd):
    """{cwd}, {lcwd} and {fill:N} in a text (see the docstring), or in each text of a list."""
    if isinstance(text, list):
        return [expand(t, cwd) for t in text]
    if not isinstance(text, str):
        return text
    base = windows_path(cwd)
    text = text.replace("{cwd}", base).replace("{lcwd}", base.lower())
    while "{fill:" in text:
        start = text.index("{fill:")
        end = text.index("}", start)
        count = int(text[start + 6:end]) - len(base) - 1
        if count < 1:
            raise ValueError(f"{text[start:end + 1]} is shorter than the current directory {base}")
        text = text[:start] + "d" * count + text[end + 1:]
    return text


class Scenario:
    def __init__(self, group, name, payload, steps):
        self.group, self.name, self.payload, self.steps = group, name, payload, steps


def payload_bytes(payload, fixtures):
    kind, name = payload
    if kind == "bare":
        return b""
    if kind == "zip":
        return (fixtures / f"{name}.zip").read_bytes()
    if kind == "packed":
        return packed_bytes(name)
    return (fixtures / f"{name}.sfx").read_bytes()[STUB_LENGTH:]


def combined_bytes(payload, env):
    """The whole combined file of a scenario: the stub under test and what follows it."""
    if payload[0] == "signed":
        return signed_bytes(env["stub"], *[(env["fixtures"] / f"{n}.zip").read_bytes() for n in payload[1]])
    return env["stub"] + payload_bytes(payload, env["fixtures"])


def write_combined(path, payload, env):
    """Writes the scenario's combined file; one beyond 4 GiB is written sparse."""
    if payload[0] != "beyond_4gib":
        path.write_bytes(combined_bytes(payload, env))
        return
    near, far = [(env["fixtures"] / f"{name}.zip").read_bytes() for name in payload[1]]
    with open(path, "wb") as f:
        f.write(env["stub"] + near)
        f.seek((1 << 32) + len(env["stub"]) + len(near) - len(far))
        f.write(far)


def signed_bytes(stub, archive, slipped):
    with tempfile.TemporaryDirectory(prefix="sfx-sign-") as folder:
        folder = pathlib.Path(folder)
        (folder / "in.exe").write_bytes(stub + archive)
        subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", folder / "key.pem",
                        "-out", folder / "cert.pem", "-days", "2", "-subj", "/CN=Quillet test"],
                       check=True, capture_output=True)
        subprocess.run(["osslsigncode", "sign", "-certs", folder / "cert.pem", "-key", folder / "key.pem",
                        "-in", folder / "in.exe", "-out", folder / "signed.exe"], check=True, capture_output=True)
        data = bytearray((folder / "signed.exe").read_bytes())
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    table, size = struct.unpack_from("<II", data, pe + 152)
    if table + size != len(data):
        raise RuntimeError("osslsigncode left data after the certificate table")
    # Padded in front, so that the slipped archive's end record ends the file, where ZIP readers look.
    extra = b"\0" * (-len(slipped) % 8) + slipped
    struct.pack_into("<I", data, pe + 156, size + len(extra))
    struct.pack_into("<I", data, table, struct.unpack_from("<I", data, table)[0] + len(extra))
    return bytes(data) + extra


def packed_bytes(recipe):
    """Runs the recipe's sfxpack commands (the Win32 build's sfxpack.exe, under Wine) and returns what follows
    the stub in the combined file; the stub it carries must be the stub under test."""
    with tempfile.TemporaryDirectory(prefix="sfx-pack-") as folder:
        folder = pathlib.Path(folder)
        for args in recipe(folder):
            # Output to a file, not a pipe: a wineserver that this call starts keeps a pipe open for seconds.
            with tempfile.TemporaryFile() as output:
                result = subprocess.run([os.environ["SFX_WINE_RUN"], os.environ["SFX_SFXPACK"], *map(str, args)],
                                        cwd=folder, stdin=subprocess.DEVNULL, stdout=output, stderr=output,
                                        timeout=120)
                output.seek(0)
                if result.returncode != 0:
                    raise RuntimeError(f"sfxpack {args} exited {result.returncode}:\n"
                                       + output.read().decode(errors="replace"))
        combined = (folder / "packed.exe").read_bytes()
    if combined[:STUB_LENGTH] != pathlib.Path(os.environ["SFX_STUB"]).read_bytes():
        raise RuntimeError("sfxpack carries another stub than the one under test")
    return combined[STUB_LENGTH:]


def driver_commands(step):
    """The driver commands of one step; waiting for the main dialog is added in front of the script."""
    kind = step[0]
    if kind == "click":
        return [f"click main {step[1]}"]
    if kind == "line":
        return [f"line {step[1]}"]
    if kind == "key":
        return [f"key {step[1]}"]
    if kind == "close":
        return ["close"]
    if kind == "settext":
        return [f"settext {step[1]} {step[2]} {step[3]}"]
    if kind == "files":
        return []
    if kind == "press":
        return [f"press {step[1]}"]
    if kind in ("lines", "buttons", "status", "initial"):
        return ["state"]
    if kind == "centred":
        return ["rect"]
    if kind == "windows":
        return ["windows"]
    if kind == "box":
        return ["wait_box", "press 1"]
    if kind == "dialog":
        return ["wait_box"]
    if kind == "exit":
        return ["wait_exit"]
    if kind == "exit_by_button":
        return [f"click main {EXIT}", "wait_exit"]
    if kind in SET_UP or kind in ("disk", "outside", "attribs", "mtimes", "mapped"):
        return []
    if kind == "nowindow":
        return ["watch_windows 60000"]
    if kind == "busy_status":
        return ["busy_status 60000"]
    if kind == "post":
        return [f"post {step[1]}"]
    if kind == "setcheck":
        return [f"setcheck main {step[1]} {step[2]}"]
    if kind == "close_dialog":
        return ["close_dialog"]
    if kind == "click_dialog":
        return [f"click dialog {step[1]}"]
    if kind == "selection":
        return ["state"]
    if kind == "postbutton":
        return [f"postbutton {step[1]} {step[2]}"]
    if kind == "mkdir":
        return [f"mkdir {step[1]}"]
    if kind in ("hold", "longname"):
        return [f"{kind} {{cwd}}\\" + step[1].replace("/", "\\")]
    if kind in ("dirline", "dirdouble"):
        return [f"dirline {step[1]}" + (" double" if kind == "dirdouble" else "")]
    if kind == "dirlist":
        return ["dirlist"]
    if kind == "edit101":
        return ["state"]
    if kind == "dlgtext":
        return [f"text dialog {step[1]}"]
    if kind == "owner":
        return ["owner"]
    if kind == "wait_dialog":
        return [f"wait_dialog {step[1]}"]
    if kind == "keys":
        return [f"keys {step[1]}"]
    if kind == "type":
        return [f"type {step[1]}"]
    if kind == "focus":
        return ["focus"]
    if kind == "hscroll":
        return ["hscroll"]
    raise ValueError(f"unknown step {step!r}")


def check(step, observed, cwd):
    """Problems with one step's observations (a list of the driver's replies), as text; empty when fine."""
    kind = step[0]
    first = observed[0]
    problems = []
    if kind == "lines" and first["lines"] != step[1]:
        problems.append(f"lines {first['lines']} expected {step[1]}")
    if kind == "buttons":
        for button, (checked, enabled) in step[1].items():
            got = first["buttons"][str(button)]
            if got != [checked, enabled]:
                problems.append(f"button {button} (check, enabled) {got} expected {[checked, enabled]}")
    if kind == "status" and first["status"] != expand(step[1], cwd):
        problems.append(f"status {first['status']!r} expected {step[1]!r}")
    if kind == "initial":
        expected = windows_path(cwd)
        if first["path"] != expected or first["sel"] != [0, len(expected)]:
            problems.append(f"edit 101 {first['path']!r} selected {first['sel']}, expected {expected!r} "
                            f"selected [0, {len(expected)}]")
        if first["caption"] != PRODUCT or first["status"] != NOTICE:
            problems.append(f"caption {first['caption']!r}, status {first['status']!r}")
    if kind == "centred":
        # Signed halves, truncated toward zero.
        x = int((first["screen_w"] - first["w"]) / 2)
        y = int((first["screen_h"] - first["h"]) / 2)
        if (first["x"], first["y"]) != (x, y):
            problems.append(f"dialog at {first['x']},{first['y']}, centred would be {x},{y}: {first}")
    if kind == "windows":
        classes = sorted(w[0] for w in first)
        if classes != sorted(step[1]):
            problems.append(f"windows {first} expected classes {step[1]}")
    if kind in ("box", "dialog") and (first["caption"], first["text"]) != (step[1], expand(step[2], cwd)):
        problems.append(f"box {first['caption']!r} / {first['text']!r} expected {step[1]!r} / {step[2]!r}")
    if kind == "selection":
        got = tuple(sorted(t[1:] for t in first["lines"] if t[0] == mark) for mark in "+-")
        if got != (sorted(step[1]), sorted(step[2])):
            problems.append(f"selected {got[0]}, unselected {got[1]}; expected {sorted(step[1])}, "
                            f"{sorted(step[2])}")
    if kind in ("exit", "exit_by_button"):
        last = observed[-1]
        code = step[1] if kind == "exit" else 0
        if last.get("exit") != code:
            problems.append(f"exit {last} expected {code}")
    if kind == "dirlist":
        for key, want in step[1].items():
            got = (first["lines"] or [None])[0] if key == "first" else first[key]
            if got != expand(want, cwd):
                problems.append(f"chooser {key} {got!r} expected {expand(want, cwd)!r}")
    if kind == "edit101" and first["path"] != expand(step[1], cwd):
        problems.append(f"edit 101 {first['path']!r} expected {expand(step[1], cwd)!r}")
    if kind in ("dlgtext", "owner") and first != expand(step[-1], cwd):
        problems.append(f"{kind} {first!r} expected {expand(step[-1], cwd)!r}")
    if kind == "longname" and not first.endswith("\\" + step[2]):
        problems.append(f"{step[1]} names {first!r}, expected a path ending in {step[2]!r}")
    if kind == "nowindow" and first != []:
        problems.append(f"the program had windows of the classes {first}")
    if kind == "busy_status" and first != expand(step[1], cwd):
        problems.append(f"status while busy {first!r} expected {expand(step[1], cwd)!r}")
    if kind == "wait_dialog" and [first["caption"], first["text"]] != [step[1], expand(step[2], cwd)]:
        problems.append(f"dialog {first['caption']!r} / {first['text']!r} expected {step[1]!r} / {step[2]!r}")
    if kind == "focus":
        if first.get("id") != step[1]:
            problems.append(f"focus on {first}, expected control {step[1]}")
        elif len(step) > 2 and first["sel"] != [0, first["length"]]:
            problems.append(f"focus on {first}, expected its whole text selected")
    if kind == "hscroll":
        # The list box draws each line a few pixels in from its edge: up to 8 pixels more is "exactly".
        scrolls = first["extent"] > first["width"]
        if scrolls != step[1] or (scrolls and not first["widest"] <= first["extent"] <= first["widest"] + 8):
            problems.append(f"file list scrolling {first}, expected {'to its widest line' if step[1] else 'none'}")
    return problems


# Windows attribute bits that a scenario sets and checks.
ATTRIBUTE_BITS = 0x7


def read_attributes(path):
    """The Windows attribute bits of a file as Wine keeps them: hidden and system in the extended attribute
    user.DOSATTRIB, read-only as a file without the owner's write permission."""
    read_only = 0 if os.stat(path).st_mode & 0o200 else 1
    try:
        value = os.getxattr(path, "user.DOSATTRIB").split(b"\0")[0]
    except OSError:
        return read_only
    return read_only | (int(value, 16) if value.startswith(b"0x") else int(value or b"0"))


def prepare(step, cwd, mounts):
    """Sets up what a "put", "readonly", "tmpfs", "startin" or "attrib" step asks for, before the start."""
    if step[0] in ("put", "readonly", "tmpfs", "startin", "attrib"):
        step = (step[0], expand(step[1], cwd), *step[2:])
    if step[0] == "startin":
        (cwd / step[1]).mkdir(parents=True, exist_ok=True)
    elif step[0] == "attrib":
        os.setxattr(cwd / step[1], "user.DOSATTRIB", f"0x{step[2]:x}".encode())
    elif step[0] == "put":
        target = cwd / step[1]
        if step[2] is None:
            target.mkdir(parents=True, exist_ok=True)
        else:
            target.parent.mkdir(parents=True, exist_ok=True)
            target.write_bytes(step[2])
    elif step[0] == "readonly":
        (cwd / step[1]).chmod(0o444)  # Wine shows a file without write permission as read-only
    elif step[0] == "tz":
        if not pathlib.Path("/usr/share/zoneinfo", step[1]).is_file():
            raise SkipScenario(f"the time zone {step[1]} is not installed (Debian's tzdata)")
    elif step[0] == "locale":
        have = subprocess.run(["locale", "-a"], capture_output=True, text=True).stdout.split()
        normal = lambda name: name.lower().replace("utf-8", "utf8")
        if normal(step[1]) not in map(normal, have):
            raise SkipScenario(f"the locale {step[1]} is not generated (scripts/setup.sh generates it)")
    elif step[0] == "tmpfs":
        target = cwd / step[1]
        target.mkdir(parents=True, exist_ok=True)
        options = f"size={step[2]}k" + "".join(f",{flag}" for flag in step[3:])
        result = subprocess.run(["mount", "-t", "tmpfs", "-o", options, "tmpfs", str(target)],
                                capture_output=True, text=True)
        if result.returncode != 0:
            raise SkipScenario(f"cannot mount a tmpfs: {result.stderr.strip() or result.returncode}")
        mounts.append(target)


def disk_problems(step, work, cwd, fixtures, scenario):
    """What a "disk" or "outside" step finds wrong once the script has run."""
    if step[0] == "outside":
        known = (combined_name(scenario), "script.txt", "cwd", "driver.out", "driver.err")
        extra = sorted(p.name for p in work.iterdir() if p.name not in known)
        return [f"step outside: new beside the current directory: {extra}"] if extra else []
    if step[0] == "attribs":
        return [f"step attribs: {path}: 0x{read_attributes(cwd / expand(path, cwd)) & ATTRIBUTE_BITS:x}, "
                f"expected 0x{bits:x}" for path, bits in step[1].items()
                if read_attributes(cwd / expand(path, cwd)) & ATTRIBUTE_BITS != bits]
    expected = {expand(path, cwd): value for path, value in step[1].items()}
    for prefix, tree in (step[2] if len(step) > 2 else []):
        root = fixtures / tree
        parts = pathlib.PurePosixPath(prefix).parts
        for i in range(1, len(parts) + 1):
            expected["/".join(parts[:i])] = None
        for p in root.rglob("*"):
            key = pathlib.PurePosixPath(prefix, p.relative_to(root).as_posix()).as_posix()
            expected[key] = None if p.is_dir() else p.read_bytes()
    found = {p.relative_to(cwd).as_posix(): None if p.is_dir() else p.read_bytes() for p in cwd.rglob("*")}

    def describe(v):
        return v if isinstance(v, str) else "a directory" if v is None else "any file" if v == ANY else \
            f"{len(v)} bytes"

    problems = []
    for path in sorted(set(found) | set(expected)):
        want, got = expected.get(path, "absent"), found.get(path, "absent")
        if want == ANY and got not in (None, "absent"):
            continue
        if want != got:
            problems.append(f"step disk: {path}: found {describe(got)}, expected {describe(want)}"
                            + (" (contents differ)" if describe(got) == describe(want) else ""))
    return problems


def combined_name(scenario):
    """The combined file's name: its own for a scenario that sets the Windows version Wine reports to it or
    that plants DLLs beside it."""
    version = next((step[1] for step in scenario.steps if step[0] == "winver"), None)
    if any(step[0] == "plant" for step in scenario.steps):
        return "combined-planted.exe"
    return f"combined-{version}.exe" if version else "combined.exe"


def plant(names, work, env):
    """The planted DLL beside the combined file under each name, which Wine then loads before its own copy
    into that file's process alone (its AppDefaults key)."""
    planted = pathlib.Path(os.environ["SFX_DRIVER"]).parent / "planted.dll"
    key = r"HKCU\Software\Wine\AppDefaults\combined-planted.exe\DllOverrides"
    for name in names:
        shutil.copyfile(planted, work / f"{name}.dll")
        subprocess.run([env["wine_run"], "reg", "add", key, "/v", name, "/d", "native,builtin", "/f"],
                       capture_output=True, check=True)


def run(scenario, env):
    work = pathlib.Path(tempfile.mkdtemp(prefix="sfx-e2e-")).resolve()
    mounts = []
    try:
        combined = work / combined_name(scenario)
        version = next((step[1] for step in scenario.steps if step[0] == "winver"), None)
        if version:
            subprocess.run([env["wine_run"], "reg", "add", rf"HKCU\Software\Wine\AppDefaults\{combined.name}",
                            "/v", "Version", "/d", version, "/f"], capture_output=True, check=True)
        write_combined(combined, scenario.payload, env)
        for step in scenario.steps:
            if step[0] == "plant":
                plant(step[1], work, env)
        cwd = work / "cwd"
        cwd.mkdir()
        for step in scenario.steps:
            prepare(step, cwd, mounts)
        start_in = next((cwd / expand(step[1], cwd) for step in scenario.steps if step[0] == "startin"), cwd)
        arguments = next((expand(step[1], cwd) for step in scenario.steps if step[0] == "args"), "")
        script = [f"start {windows_path(combined)} {windows_path(start_in)} {arguments}".rstrip()]
        substitute = {"{cwd}": windows_path(cwd)}
        # Every scenario but those that meet a box before the main dialog, or that expect none, starts from
        # the listed dialog.
        first = next(step[0] for step in scenario.steps if step[0] not in SET_UP)
        if first not in ("box", "dialog", "exit", "nowindow", "mapped"):
            script.append("wait_main")
        plan = []  # (step, number of replies)
        for step in scenario.steps:
            commands = driver_commands(step)
            for placeholder, value in substitute.items():
                commands = [c.replace(placeholder, value) for c in commands]
            commands = [expand(c, cwd) for c in commands]
            script += commands
            plan.append((step, len(commands)))
        (work / "script.txt").write_text("\n".join(script) + "\n", encoding="utf-8")
        run_env = dict(os.environ)
        for step in scenario.steps:
            if step[0] == "locale":
                run_env["LC_ALL"] = step[1]
            elif step[0] == "tz":
                run_env["TZ"] = step[1]
        # The driver's output goes to files, not pipes: a wineserver that the call starts keeps a pipe open
        # for seconds after the driver has ended. The driver ends a stuck script by itself; the timeout
        # here is only the last guard.
        out_path, err_path = work / "driver.out", work / "driver.err"
        problems = []
        watcher = MapWatcher() if any(step[0] == "mapped" for step in scenario.steps) else contextlib.nullcontext()
        with open(out_path, "w") as out, open(err_path, "w") as err, watcher:
            try:
                subprocess.run([env["wine_run"], env["driver"], windows_path(work / "script.txt")],
                               stdout=out, stderr=err, timeout=240, env=run_env)
            except subprocess.TimeoutExpired:
                problems.append("the driver did not end within 240 s")
        result = subprocess.CompletedProcess([], 0, out_path.read_text(encoding="utf-8", errors="replace"),
                                             err_path.read_text(encoding="utf-8", errors="replace"))
        replies = [json.loads(line) for line in result.stdout.splitlines() if line.startswith(("{", "[", '"'))]
        # A DLL's file name is the name it was loaded by, in any case ("MPR.DLL" from an import).
        ran = sorted(p.name for p in work.iterdir() if p.name.lower().endswith(".dll.ran"))
        if ran:
            problems.append(f"planted DLLs ran inside the program: {ran}")
        position = len(script) - sum(count for _, count in plan)  # the replies to start and wait_main
        if any(isinstance(r, dict) and "error" in r for r in replies[:position]):
            problems.append(f"driver: {replies[-1]}")
        for step, count in plan:
            if problems:
                break
            observed = replies[position:position + count]
            position += count
            error = next((r for r in observed if isinstance(r, dict) and "error" in r), None)
            if error or len(observed) < count:
                problems.append(f"step {step}: driver {error or 'gave no reply'}")
            elif step[0] == "files":
                found = {p.relative_to(cwd).as_posix(): p.read_bytes() for p in cwd.rglob("*") if p.is_file()}
                if found != step[1]:
                    problems.append(f"step files: found {sorted(found)}, expected {sorted(step[1])}"
                                    + ("" if sorted(found) != sorted(step[1]) else " (contents differ)"))
            elif step[0] in SET_UP:
                pass  # set up before the start
            elif step[0] == "mapped":
                names = [name for _, name in watcher.mapped if name.lower() == combined.name.lower()]
                if names != step[1]:
                    problems.append(f"step mapped: the program's windows mapped {names}, expected {step[1]} "
                                    f"(every window mapped: {watcher.mapped})")
            elif step[0] == "mtimes":
                for path, seconds in step[1].items():
                    target = cwd / path
                    got = int(target.stat().st_mtime) if target.exists() else None
                    if got != seconds:
                        problems.append(f"step mtimes: {path} modified at {got}, expected {seconds}")
            elif step[0] in ("disk", "outside", "attribs"):
                problems += disk_problems(step, work, cwd, env["fixtures"], scenario)
            else:
                problems += [f"step {step}: {p}" for p in check(step, observed, cwd)]
        if problems:
            problems.append("driver output:\n" + result.stdout + result.stderr)
        return problems
    finally:
        for target in reversed(mounts):
            # A Wine process that has not quite gone can keep the mount busy: detach it then.
            if subprocess.run(["umount", str(target)], capture_output=True).returncode != 0:
                subprocess.run(["umount", "-l", str(target)], capture_output=True)
        shutil.rmtree(work, ignore_errors=True)


def all_scenarios():
    """The rows above and those of every scenarios_*.py beside this file (each has a SCENARIOS list and
    takes its helpers from this module)."""
    rows = list(SCENARIOS)
    here = pathlib.Path(__file__).resolve().parent
    sys.path.insert(0, str(here))
    for path in sorted(here.glob("scenarios_*.py")):
        rows += importlib.import_module(path.stem).SCENARIOS
    return rows


def main():
    if sys.argv[1] == "--groups":
        print(";".join(dict.fromkeys(row[0] for row in all_scenarios())))
        return 0
    group = sys.argv[1]
    names = sys.argv[2:]
    env = {
        "stub": pathlib.Path(os.environ["SFX_STUB"]).read_bytes(),
        "driver": windows_path(pathlib.Path(os.environ["SFX_DRIVER"]).resolve()),
        "wine_run": os.environ["SFX_WINE_RUN"],
        "fixtures": pathlib.Path(os.environ["SFX_FIXTURES"]),
    }
    chosen = [Scenario(*row) for row in all_scenarios() if row[0] == group and (not names or row[1] in names)]
    if not chosen:
        print(f"no scenarios in group {group}")
        return 1
    failed = skipped = 0
    for scenario in chosen:
        try:
            problems = run(scenario, env)
        except SkipScenario as reason:
            print(f"skip {scenario.name}: {reason}")
            skipped += 1
            continue
        print(("FAIL " if problems else "ok   ") + scenario.name)
        for p in problems:
            print("     " + p)
        failed += bool(problems)
    print(f"{len(chosen) - failed - skipped} of {len(chosen)} scenarios passed"
          + (f", {skipped} skipped" if skipped else ""))
    # 77: ctest's mark of a skipped test, when nothing could run at all.
    return 1 if failed else 77 if skipped == len(chosen) else 0


if __name__ == "__main__":
    sys.exit(main())
