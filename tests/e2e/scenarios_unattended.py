"""The command line and the exit codes: each switch and combination with its exit code and the files on disk,
bad command lines, quoting, and that a silent run never has a window (the driver's look at the program's
windows every millisecond, and an X client that sees every window the X server maps)."""
import pathlib
import sys

from run_scenarios import ANY, BARE, EXTRACT, OVERWRITE, PRODUCT, SKIP, UNCHECKED, CHECKED, ENABLED, zip_

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[1] / "fixtures"))
from fixtures_extraction import PASSWORD, PASSWORD_24  # noqa: E402

# The box of /? and of a bad command line.
SWITCH_LIST = "/d PATH /o /n /s /p PASSWORD /flat /t"
EXISTING = [("put", "one.txt", b"old one"), ("put", "two.txt", b"old two")]
DONE = ("box", "Done", "Extraction completed successfully.")
# The password dialog, answered with nothing typed, and the box that follows it.
EMPTY_ANSWER = [("dialog", "Enter Password...", ""), ("press", 1), ("box", "Error", "Wrong password.")]


# A silent run: no window of the program at any moment, none mapped on the X server, then the exit code.
def silent(code):
    return [("nowindow",), ("exit", code), ("mapped", [])]


def mixed(prefix=""):
    return (prefix, "x_trees/mixed")


SCENARIOS = [
    # --- silent extraction ---
    ("unattended", "/s /d: the destination made, every entry extracted, exit 0", zip_("x_py_deflated9"), [
        ("args", '/s /d "new dir\\deeper"'), *silent(0),
        ("disk", {}, [mixed("new dir/deeper")])]),
    ("unattended", "/s without /d: the current directory", zip_("x_py_deflated9"), [
        ("args", "/s"), *silent(0),
        ("disk", {}, [mixed()])]),
    ("unattended", "/s /flat: every file in the destination itself", zip_("x_py_deflated9"), [
        ("args", "/s /flat"), *silent(0),
        ("disk", {"noise.bin": ANY}, [("", "x_trees/mixed_flat_partial")])]),
    ("unattended", "/s keeps existing files (as /n)", zip_("x_overwrite"), [
        *EXISTING, ("args", "/s"), *silent(0),
        ("disk", {"one.txt": b"old one", "two.txt": b"old two", "three.txt": b"new three"})]),
    ("unattended", "/s /n keeps existing files", zip_("x_overwrite"), [
        *EXISTING, ("args", "/n /s"), *silent(0),
        ("disk", {"one.txt": b"old one", "two.txt": b"old two", "three.txt": b"new three"})]),
    ("unattended", "/s /o overwrites existing files (also with /n)", zip_("x_overwrite"), [
        *EXISTING, ("args", "/s /n /o"), *silent(0),
        ("disk", {"one.txt": b"new one", "two.txt": b"new two", "three.txt": b"new three"})]),
    ("unattended", "/s: a damaged entry is not extracted, exit 1", zip_("x_damaged"), [
        ("args", "/s"), *silent(1),
        ("disk", {"broken.txt": ANY}, [("", "x_trees/damaged")])]),
    ("unattended", "/s: a destination that cannot be made, exit 4", zip_("x_py_deflated9"), [
        ("put", "file.txt", b"a file"), ("args", '/s /d "{cwd}\\file.txt\\sub"'), *silent(4),
        ("disk", {"file.txt": b"a file"})]),
    ("unattended", "/s: no archive after the stub, exit 2", BARE, [
        ("args", "/s"), *silent(2), ("disk", {})]),

    # --- passwords ---
    ("unattended", "/s /p: the password opens the encrypted entries", zip_("x_crypt"), [
        ("args", f'/s /p "{PASSWORD}"'), *silent(0),
        ("disk", {}, [("", "x_trees/crypt")])]),
    ("unattended", "/s /p: a password of 24 characters", zip_("x_crypt24"), [
        ("args", f"/s /p={PASSWORD_24}"), *silent(0), ("disk", {}, [("", "x_trees/crypt24")])]),
    ("unattended", "/s without /p: encrypted entries not extracted, exit 1", zip_("x_crypt"), [
        ("args", "/s"), *silent(1),
        ("disk", {"readme.txt": b"read me first\r\n"})]),
    ("unattended", "/s /p beyond ASCII: the password's bytes in the ANSI code page, as typed", zip_("x_crypt_ansi"), [
        ("locale", "de_DE.UTF-8"), ("args", "/s /p:p\u00e4sswort"), *silent(0),
        ("disk", {"umlaut.txt": b"sealed with an umlaut"})]),
    ("unattended", "/s without /p: the entries after an encrypted one are extracted, exit 1",
     zip_("x_crypt_between"), [("args", "/s"), *silent(1), ("disk", {"first.txt": b"first", "last.txt": b"last"})]),
    ("unattended", "/s: an archive refused whole (overlapping entries) is no readable archive, exit 2",
     zip_("x_overlap_bomb"), [("args", "/s /d out"), *silent(2), ("disk", {})]),
    # The entry's header passes the check byte for an empty password too: without /p, or with nothing typed,
    # nothing is tried, and nothing is written.
    ("unattended", "/s without /p: an empty password is never tried", zip_("x_empty_passes"), [
        ("args", "/s"), *silent(1), ("disk", {})]),
    ("unattended", "nothing typed is no password either", zip_("x_empty_passes"), [
        ("postbutton", "main", EXTRACT), *EMPTY_ANSWER, *EMPTY_ANSWER, *EMPTY_ANSWER[:2],
        ("box", "Error", "Wrong password.\nThe highlighted file(s) were not extracted."),
        ("exit_by_button",), ("disk", {})]),
    ("unattended", "/s with a wrong /p: exit 1", zip_("x_crypt"), [
        ("args", "/s /p:wrong"), *silent(1),
        ("disk", {"readme.txt": b"read me first\r\n"})]),

    # --- test mode ---
    ("unattended", "/s /t: every entry checked, nothing written, exit 0", zip_("x_py_deflated9"), [
        ("args", "/s /t /d made"), *silent(0), ("disk", {})]),
    ("unattended", "/s /t: a damaged entry fails the test, nothing written, exit 1", zip_("x_damaged"), [
        ("args", "/t /s"), *silent(1), ("disk", {})]),
    ("unattended", "/s /t: existing files are not looked at", zip_("x_overwrite"), [
        *EXISTING, ("args", "/s /t /o"), *silent(0),
        ("disk", {"one.txt": b"old one", "two.txt": b"old two"})]),

    # --- the forms of a switch, and quoting ---
    ("unattended", "upper case, '-', a value after ':'", zip_("x_py_deflated9"), [
        ("args", '-S /D:"a b"'), *silent(0), ("disk", {}, [mixed("a b")])]),
    ("unattended", "a value for a switch that takes none is passed over", zip_("x_py_deflated9"), [
        ("args", "/s /Flat=yes"), *silent(0),
        ("disk", {"noise.bin": ANY}, [("", "x_trees/mixed_flat_partial")])]),
    ("unattended", "a value after '='", zip_("x_py_deflated9"), [
        ("args", "/d=equal /s"), *silent(0), ("disk", {}, [mixed("equal")])]),
    # By the system's rules a backslash before a quote makes it a quote of the argument's own, which would
    # swallow the switches after it: a quote that ends an argument ends it, after one backslash or two.
    ("unattended", "a trailing backslash doubled before the closing quote", zip_("x_py_deflated9"), [
        ("args", '/s /d "out dir\\\\"'), *silent(0), ("disk", {}, [mixed("out dir")])]),
    ("unattended", "a single trailing backslash before the closing quote, switches after it",
     zip_("x_py_deflated9"), [
        ("args", '/d "out dir\\" /s'), *silent(0), ("disk", {}, [mixed("out dir")])]),
    ("unattended", "a quote inside a value stays the system's (a password with a quote in it)", zip_("x_crypt"), [
        ("args", '/s "/p:wr\\"ong"'), *silent(1), ("disk", {"readme.txt": b"read me first\r\n"})]),

    # --- bad command lines ---
    *[("unattended", f"silent, bad: {why}", zip_("x_py_deflated9"), [("args", args), *silent(3), ("disk", {})])
      for why, args in (("an unknown switch", "/s /x"), ("no value at the end", "/s /d"),
                        ("an empty value", "/s /d:"), ("no switch", "/s plain"),
                        ("a value of 256 characters", "/s /p " + "x" * 256),
                        ("a destination of 256 characters", "/s /d " + "x" * 256))],
    ("unattended", "not silent, bad: the list of switches, exit 3", zip_("x_py_deflated9"), [
        ("args", "/x"), ("box", PRODUCT, SWITCH_LIST), ("exit", 3), ("disk", {})]),
    ("unattended", "/?: the list of switches, exit 0", zip_("x_py_deflated9"), [
        ("args", "/?"), ("box", PRODUCT, SWITCH_LIST), ("exit", 0), ("disk", {})]),
    ("unattended", "/s /h: nothing at all, exit 0", zip_("x_py_deflated9"), [
        ("args", "/s /h"), *silent(0), ("disk", {})]),

    # --- switches without /s: the dialog, filled in ---
    ("unattended", "/d /o /flat without /s: the dialog shows them; its Extract, then exit 0", zip_("x_py_deflated9"), [
        ("args", '/d "{cwd}\\dest" /o /flat'),
        ("edit101", "{cwd}\\dest"),
        ("buttons", {OVERWRITE: (CHECKED, ENABLED), SKIP: (UNCHECKED, ENABLED), 401: (UNCHECKED, ENABLED)}),
        ("postbutton", "main", EXTRACT), DONE,
        ("exit_by_button",), ("mapped", ["combined.exe", "combined.exe"]),  # the dialog and the box
        ("disk", {"dest/noise.bin": ANY}, [("dest", "x_trees/mixed_flat_partial")])]),
    ("unattended", "a switch without /s, the dialog closed without Extract: exit 1", zip_("x_py_deflated9"), [
        ("args", "/n"), ("buttons", {SKIP: (CHECKED, ENABLED)}), ("key", "esc"), ("exit", 1), ("disk", {})]),
    ("unattended", "/p without /s: the dialog asks as always", zip_("x_crypt"), [
        ("args", '/p wrong'),
        ("postbutton", "main", EXTRACT), ("dialog", "Enter Password...", ""),
        ("settext", "dialog", 101, PASSWORD), ("press", 1),
        DONE, ("exit_by_button",), ("disk", {}, [("", "x_trees/crypt")])]),
    ("unattended", "/t without /s: the dialog's Extract tests, nothing written, exit 0", zip_("x_py_deflated9"), [
        ("args", "/t"), ("postbutton", "main", EXTRACT),
        ("box", "Done", "Test completed: every file passed its CRC check."),
        ("status", "Test completed: every file passed its CRC check."), ("exit_by_button",), ("disk", {})]),
    ("unattended", "a switch without /s, an extraction that failed: exit 1", zip_("x_damaged"), [
        ("args", "/o"),
        ("postbutton", "main", EXTRACT), ("box", "Error", "The highlighted file(s) failed CRC validation."),
        ("click", 2), ("exit", 1)]),
    ("unattended", "no switch: exit 0 whatever happened", zip_("x_damaged"), [
        ("postbutton", "main", EXTRACT), ("box", "Error", "The highlighted file(s) failed CRC validation."),
        ("exit_by_button",)]),
]
