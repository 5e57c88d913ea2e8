"""Extraction end to end: every archive writer, the destination, the verdicts, passwords, the overwrite
policies, names that must be refused, a full disk and commands that arrive while a walk runs. Extracted
trees are compared byte for byte with the folders of tests/fixtures/fixtures_extraction.py (x_trees/)."""
import pathlib
import sys

from run_scenarios import (ANY, CONFIRM, DIALOG_CLASS, EXTRACT, MAIN_CLASS, NOTICE, OVERWRITE, RESTORE,
                           SELECT_ALL, SKIP, zip_)

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[1] / "fixtures"))
from fixtures_extraction import HARDENING_NAMES, PASSWORD, PASSWORD_24  # noqa: E402

DONE = ("box", "Done", "Extraction completed successfully.")
DONE_STATUS = ("status", "CRC validation passed on all file(s). Extraction successful.")
FAILED = ("box", "Error", "The highlighted file(s) failed CRC validation.")
FAILED_STATUS = ("status", "The remaining highlighted file(s) failed CRC validation.")
# The listing of an archive whose walk stops before its end.
ARCHIVE_CUT = ("box", "Archive error..", "Couldn't read the archive past the listed files.")
ONLY_MAIN = ("windows", [MAIN_CLASS])
# Posted, so that no driver thread stays blocked in the walk while its dialogs are answered.
EXTRACT_NOW = ("postbutton", "main", EXTRACT)
PASSWORD_DIALOG = ("dialog", "Enter Password...", "")
CONFIRM_DIALOG = ("dialog", "Confirm overwrite of...", "")


def tree(name, prefix=""):
    return (prefix, f"x_trees/{name}")


def password(typed):
    return [PASSWORD_DIALOG, ("settext", "dialog", 101, typed), ("press", 1)]


def asked(name):
    return [CONFIRM_DIALOG, ("dlgtext", 101, f"{name}...already exists, overwrite?")]


MIXED_LINES = ["dir\\a.txt", "dir\\empty.log", "dir\\sub\\b.txt", "dir\\sub\\zeros.bin", "empty.txt", "noise.bin"]
FLAT_LINES = ["a.txt", "b.txt", "empty.log", "empty.txt", "noise.bin", "zeros.bin"]
RADIOS = {CONFIRM: (1, 1), OVERWRITE: (0, 1), SKIP: (0, 1)}
EXISTING = [("put", "one.txt", b"old one"), ("put", "two.txt", b"old two")]


ALL_EXTRACTED = [EXTRACT_NOW, DONE, DONE_STATUS, ("selection", [], MIXED_LINES),
                 ("disk", {}, [tree("mixed")])]


SCENARIOS = [
    # --- every writer, Restore directories on: the tree with its directories, all lines deselected ---
    ("writers", "zipfile stored", zip_("x_py_stored"), ALL_EXTRACTED),
    ("writers", "zipfile deflated, level 1", zip_("x_py_deflated1"), ALL_EXTRACTED),
    ("writers", "zipfile deflated, level 9", zip_("x_py_deflated9"), ALL_EXTRACTED),
    ("writers", "Info-ZIP with directory entries", zip_("x_infozip"), ALL_EXTRACTED),
    ("writers", "advzip -z -4 (zopfli streams)", zip_("x_advzip"), ALL_EXTRACTED),
    ("writers", "the demo's sample folder, written by zipfile", zip_("x_demo"), [
        EXTRACT_NOW, DONE, ("disk", {}, [tree("demo")])]),

    # --- the destination, the selection and the verdicts ---
    ("extraction", "Restore directories off: every file in the destination; an unselected line untouched",
     zip_("x_py_deflated6"), [
        ("click", RESTORE),
        ("selection", FLAT_LINES, []),
        ("line", 4),  # noise.bin
        EXTRACT_NOW, DONE,
        ("selection", [], FLAT_LINES),
        ("disk", {}, [tree("mixed_flat_partial")])]),
    *[("extraction", f"equal names in two directories, Restore directories off: the second meets the first"
                     f"{how}", zip_(archive), [
        ("click", RESTORE),
        ("lines", ["+c.txt", "+same.txt", "+same.txt"]),
        EXTRACT_NOW,
        *asked("same.txt"), ("press", 1),
        DONE,
        ("lines", ["-c.txt", "-same.txt", "-same.txt"]),
        ("disk", {"c.txt": b"c\r\n", "same.txt": b"second\r\n"})])
      for how, archive in (("", "x_same_names"), (" (Info-ZIP, directory entries between)", "x_same_names_infozip"))],
    ("extraction", "nothing selected: no file, no message, the status line stays", zip_("flat"), [
        ("line", 0), ("line", 1), ("line", 2),
        EXTRACT_NOW,
        ONLY_MAIN,
        ("status", NOTICE),
        ("disk", {})]),
    ("extraction", "an empty destination means the current directory, and edit 101 shows it", zip_("flat"), [
        ("settext", "main", 101, ""),
        EXTRACT_NOW, DONE,
        ("edit101", "{cwd}"),
        ("disk", {"alpha.txt": b"a", "Beta.txt": b"b", "Zeta.txt": b"z"})]),
    ("extraction", "Enter in edit 101 extracts, creating the destination", zip_("flat"), [
        ("settext", "main", 101, "{cwd}\\dest\\deeper"),
        ("key", "enter"), DONE,
        ("disk", {"dest": None, "dest/deeper": None, "dest/deeper/alpha.txt": b"a",
                  "dest/deeper/Beta.txt": b"b", "dest/deeper/Zeta.txt": b"z"})]),
    ("extraction", "damaged data: files written, their lines stay selected, the failure verdict",
     zip_("x_damaged"), [
        EXTRACT_NOW, FAILED, FAILED_STATUS,
        ("lines", ["+bad_deflated.txt", "+bad_stored.txt", "+bare_crc.txt", "+broken.txt", "-good1.txt",
                   "-good2.txt"]),
        ("disk", {"broken.txt": ANY}, [tree("damaged")])]),
    ("extraction", "sizes after the data: nothing written, the line stays selected", zip_("infozip_piped"), [
        ARCHIVE_CUT,
        EXTRACT_NOW, FAILED,
        ("lines", ["+secret.txt"]),
        ("disk", {})]),
    ("extraction", "Zip64 sizes of standard input: nothing written, never a success", zip_("x_zip64_stdin"), [
        ARCHIVE_CUT,
        EXTRACT_NOW, FAILED,
        ("lines", ["+-"]),
        ("disk", {})]),
    ("extraction", "a walk cut short inside an entry: the listing says so, the cut entry fails", zip_("x_cut"), [
        ARCHIVE_CUT,
        ("lines", ["+one.txt", "+three.txt", "+two.txt"]),
        EXTRACT_NOW, FAILED,
        ("lines", ["-one.txt", "+three.txt", "-two.txt"]),
        ("disk", {"three.txt": ANY}, [tree("four_first_two")])]),
    ("extraction", "stray bytes hide the later entries: every listed file extracted, still no success",
     zip_("x_stray"), [
        ARCHIVE_CUT,
        ("lines", ["+one.txt", "+two.txt"]),
        EXTRACT_NOW, FAILED,
        ("lines", ["-one.txt", "-two.txt"]),
        ("disk", {}, [tree("four_first_two")])]),

    # --- equal names apart: each entry finds its own line, whatever stands between ---
    ("extraction", "equal names apart, Restore directories off: both written under Overwrite",
     zip_("x_equal_apart"), [
        ("click", RESTORE), ("click", OVERWRITE),
        ("lines", ["+Makefile", "+Makefile", "+README"]),
        EXTRACT_NOW, DONE,
        ("lines", ["-Makefile", "-Makefile", "-README"]),
        ("disk", {"Makefile": b"second\r\n", "README": b"readme\r\n"})]),
    ("extraction", "paths equal without regard to case, apart, Restore directories on", zip_("x_case_apart"), [
        ("click", OVERWRITE),
        ("selection", ["Dir\\x.txt", "dir\\X.txt", "mid.txt"], []),
        EXTRACT_NOW, DONE,
        ("selection", [], ["Dir\\x.txt", "dir\\X.txt", "mid.txt"]),
        ("disk", {"Dir": None, "Dir/x.txt": b"two", "mid.txt": b"mid"})]),
    ("extraction", "300 entries in reverse order, equal names far apart, every file byte for byte",
     zip_("x_reverse"), [
        ("click", RESTORE), ("click", OVERWRITE),
        EXTRACT_NOW, DONE,
        ("disk", {}, [tree("reverse_flat")])]),

    # --- the verdict reports what the walk did, whatever is clicked meanwhile ---
    ("extraction", "Unselect All during the walk does not hide a CRC failure", zip_("x_race_bad"), [
        ("put", "exists.txt", b"old exists"),
        EXTRACT_NOW,
        *asked("exists.txt"),
        ("click", 122),
        ("press", 1),
        FAILED, FAILED_STATUS,
        ("lines", ["+bad.txt", "-exists.txt"]),
        ("disk", {"bad.txt": ANY, "exists.txt": b"new exists"})]),
    ("extraction", "Select All during the walk makes no false failure", zip_("x_race_good"), [
        ("put", "exists.txt", b"old exists"),
        ("line", 2),  # z.txt: not to be extracted
        EXTRACT_NOW,
        *asked("exists.txt"),
        ("click", SELECT_ALL),
        ("press", 1),
        DONE,
        ("lines", ["-a.txt", "-exists.txt", "-z.txt"]),
        ("disk", {"a.txt": b"a", "exists.txt": b"new exists"})]),

    # --- an extraction that ends early decides nothing about Restore directories ---
    ("extraction", "an unsupported method before any directory: Restore directories stays, the next Extract "
                   "writes the directory", zip_("x_early_method"), [
        EXTRACT_NOW,
        ("box", "Unable to extract...", "Unsupported compression method"),
        ("buttons", {RESTORE: (1, 1)}),
        ("lines", ["+bad.bin", "+dir\\after.txt"]),
        ("line", 0),
        EXTRACT_NOW, DONE,
        ("disk", {"dir": None, "dir/after.txt": b"after"})]),
    ("extraction", "three refused passwords before any directory: Restore directories stays",
     zip_("x_early_password"), [
        EXTRACT_NOW,
        *password("one"), *password("two"), *password("three"),
        ONLY_MAIN,
        ("buttons", {RESTORE: (1, 1)}),
        ("lines", ["+dir\\after.txt", "+locked.txt"]),
        ("disk", {})]),

    # --- a file is replaced only by content that passed its check ---
    ("extraction", "damaged entries and a read-only file leave the files they were to replace as they were",
     zip_("x_replace"), [
        ("put", "victim.txt", b"precious"), ("put", "broken.txt", b"precious too"), ("put", "good.txt", b"old"),
        ("put", "ro.txt", b"keep"), ("readonly", "ro.txt"),
        ("click", OVERWRITE),
        EXTRACT_NOW,
        ("box", "Couldn't open...", "{cwd}\\ro.txt"),
        FAILED,
        ("lines", ["+broken.txt", "-good.txt", "+ro.txt", "+victim.txt"]),
        ("disk", {"victim.txt": b"precious", "broken.txt": b"precious too", "good.txt": b"new good",
                  "ro.txt": b"keep"})]),

    # --- passwords ---
    ("passwords", "one password opens stored and deflated entries, asked once; a second Extract asks nothing",
     zip_("x_crypt"), [
        EXTRACT_NOW, *password(PASSWORD), DONE,
        ("selection", [], ["locked\\deflated.txt", "locked\\stored.txt", "readme.txt"]),
        ("click", OVERWRITE), ("click", SELECT_ALL),
        EXTRACT_NOW, DONE,
        ("disk", {}, [tree("crypt")])]),
    ("passwords", "a wrong password, then the right one; Esc leaves the dialog open", zip_("x_crypt"), [
        EXTRACT_NOW,
        PASSWORD_DIALOG, ("key", "esc"), ("windows", [DIALOG_CLASS, MAIN_CLASS]),
        ("settext", "dialog", 101, "wrong"), ("press", 1),
        *password(PASSWORD), DONE,
        ("disk", {}, [tree("crypt")])]),
    ("passwords", "three wrong passwords end the walk without a message", zip_("x_crypt"), [
        EXTRACT_NOW,
        *password(""), *password("Correct horse"), *password("wrong"),
        ONLY_MAIN,
        ("status", "Extracting: {cwd}\\readme.txt"),  # no verdict replaced it
        ("lines", ["+locked\\deflated.txt", "+locked\\stored.txt", "-readme.txt"]),
        ("disk", {"readme.txt": b"read me first\r\n"})]),
    ("passwords", "a 24-character password: the first 24 characters of a longer text", zip_("x_crypt24"), [
        EXTRACT_NOW, *password(PASSWORD_24 + "YZ0123"), DONE,
        ("disk", {}, [tree("crypt24")])]),
    ("passwords", "Info-ZIP's encryption, check byte from the time", zip_("x_infozip_pw"), [
        EXTRACT_NOW, *password(PASSWORD), DONE,
        ("disk", {}, [tree("infozip_pw")])]),

    # --- the overwrite confirmation and the policies (one.txt and two.txt exist beforehand) ---
    ("overwrite", "Enter is Yes, then No: each file is asked about", zip_("x_overwrite"), [
        *EXISTING,
        EXTRACT_NOW,
        *asked("one.txt"), ("key", "enter"),
        *asked("two.txt"), ("press", 2),
        DONE,
        ("lines", ["-one.txt", "-three.txt", "-two.txt"]),
        ("buttons", RADIOS),
        ("disk", {"one.txt": b"new one", "two.txt": b"old two", "three.txt": b"new three"})]),
    ("overwrite", "Yes with Don't ask again: no more questions, Overwrite shows, the next Extract keeps it",
     zip_("x_overwrite"), [
        *EXISTING,
        EXTRACT_NOW,
        *asked("one.txt"), ("click_dialog", 401), ("press", 1),
        DONE,
        ("buttons", {CONFIRM: (0, 1), OVERWRITE: (1, 1), SKIP: (0, 1)}),
        ("click", SELECT_ALL),
        EXTRACT_NOW, DONE,
        ("disk", {"one.txt": b"new one", "two.txt": b"new two", "three.txt": b"new three"})]),
    ("overwrite", "No with Don't ask again: every existing file skipped, Skip shows", zip_("x_overwrite"), [
        *EXISTING,
        EXTRACT_NOW,
        *asked("one.txt"), ("click_dialog", 401), ("press", 2),
        DONE,
        ("lines", ["-one.txt", "-three.txt", "-two.txt"]),
        ("buttons", {CONFIRM: (0, 1), OVERWRITE: (0, 1), SKIP: (1, 1)}),
        ("disk", {"one.txt": b"old one", "two.txt": b"old two", "three.txt": b"new three"})]),
    ("overwrite", "Esc and the close box count as No", zip_("x_overwrite"), [
        *EXISTING,
        EXTRACT_NOW,
        *asked("one.txt"), ("key", "esc"),
        *asked("two.txt"), ("close_dialog",),
        DONE,
        ("buttons", RADIOS),
        ("disk", {"one.txt": b"old one", "two.txt": b"old two", "three.txt": b"new three"})]),
    ("overwrite", "Skip policy", zip_("x_overwrite"), [
        *EXISTING,
        ("click", SKIP),
        EXTRACT_NOW, DONE,
        ("lines", ["-one.txt", "-three.txt", "-two.txt"]),
        ("disk", {"one.txt": b"old one", "two.txt": b"old two", "three.txt": b"new three"})]),
    ("overwrite", "Overwrite policy; a directory in the way cannot be opened", zip_("x_overwrite"), [
        *EXISTING, ("put", "three.txt", None),
        ("click", OVERWRITE),
        EXTRACT_NOW,
        ("box", "Couldn't open...", "{cwd}\\three.txt"),
        FAILED,
        ("lines", ["-one.txt", "+three.txt", "-two.txt"]),
        ("disk", {"one.txt": b"new one", "two.txt": b"new two", "three.txt": None})]),
    ("overwrite", "Extract takes the policy from the radio button checked then", zip_("x_overwrite"), [
        *EXISTING,
        ("setcheck", CONFIRM, 0), ("setcheck", SKIP, 1),  # no command: only the buttons say Skip
        EXTRACT_NOW, DONE,
        ("disk", {"one.txt": b"old one", "two.txt": b"old two", "three.txt": b"new three"})]),
]


def refused_path(name):
    """The output path that the refusal shows: the destination, then the converted name less one leading '\\'."""
    path = name.decode("latin-1").replace("/", "\\")
    return "{cwd}\\out\\" + (path[1:] if path.startswith("\\") else path)


HARDENING_LINES = [name.decode("latin-1").replace("/", "\\") for _, name in HARDENING_NAMES]
SCENARIOS += [
    # --- names that must be refused: nothing outside the destination, no device, no stream ---
    ("hardening", "each kind of name is refused, the walk goes on", zip_("x_hardening"), [
        ("put", "sentinel.txt", b"sentinel"), ("put", "out/a.txt", b"host file"),
        ("settext", "main", 101, "{cwd}\\out"),
        EXTRACT_NOW,
        *[("box", "Couldn't open...", refused_path(name)) for _, name in HARDENING_NAMES],
        FAILED,
        ("selection", HARDENING_LINES, ["first.txt", "sub\\ok.txt", "last.txt"]),
        ("disk", {"sentinel.txt": b"sentinel", "out/a.txt": b"host file"}, [tree("hardening", "out")]),
        ("outside",)]),
    # Even when the overwrite is confirmed, the file stays as it was.
    ("hardening", "an unsupported method replaces no existing file", zip_("x_method12"), [
        ("put", "keep/victim.txt", b"precious"),
        EXTRACT_NOW,
        *asked("victim.txt"), ("press", 1),
        ("box", "Unable to extract...", "Unsupported compression method"),
        ONLY_MAIN,
        ("lines", ["+after.txt", "-first.txt", "+keep\\victim.txt"]),
        ("disk", {"first.txt": b"first", "keep": None, "keep/victim.txt": b"precious"})]),
    # Under Skip the entry is passed over for its existing file, before its method is looked at.
    ("hardening", "an unsupported entry whose file exists is skipped under Skip", zip_("x_method12"), [
        ("put", "keep/victim.txt", b"precious"),
        ("click", SKIP),
        EXTRACT_NOW,
        DONE,
        ("lines", ["-after.txt", "-first.txt", "-keep\\victim.txt"]),
        ("disk", {"first.txt": b"first", "after.txt": b"after", "keep": None, "keep/victim.txt": b"precious"})]),
    ("hardening", "an unsupported method creates no file and no directory", zip_("x_method12"), [
        EXTRACT_NOW,
        ("box", "Unable to extract...", "Unsupported compression method"),
        ONLY_MAIN,
        ("disk", {"first.txt": b"first"})]),

    # --- a full disk: what did not fit stays selected ---
    ("diskfull", "a 200 KiB tmpfs: the entries that did not fit keep their lines", zip_("x_diskfull"), [
        ("tmpfs", "out", 200),
        ("settext", "main", 101, "{cwd}\\out"),
        EXTRACT_NOW, FAILED,
        ("lines", ["+big.bin", "-empty.txt", "-small1.txt", "+small2.txt"]),
        ("disk", {"out/big.bin": ANY, "out/small2.txt": ANY}, [tree("diskfull_fits", "out")])]),
]

MANY_LINES = [f"many\\f{i:03}.txt" for i in range(300)]
SCENARIOS += [
    # --- commands posted while a walk of many entries runs ---
    ("during_walk", "Extract and the directory chooser posted during a walk start nothing", zip_("x_many"), [
        ("post", EXTRACT), ("post", EXTRACT), ("post", 775),
        DONE,
        ONLY_MAIN,
        ("selection", [], MANY_LINES),
        ("disk", {}, [tree("many")])]),
    ("during_walk", "a close during a walk ends the program after it, exit code 0", zip_("x_many"), [
        ("post", EXTRACT), ("post", "close"),
        DONE,
        ("exit", 0),
        ("disk", {}, [tree("many")])]),
]
