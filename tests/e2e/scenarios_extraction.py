"""Extraction end to end: every archive writer, the destination, the verdicts, passwords, the overwrite
policies, names that must be refused, a full disk, commands that arrive while a walk runs, replacements
(what a replaced file keeps, where its temporary file lies) and destinations that take no files. Extracted
trees are compared byte for byte with the folders of tests/fixtures/fixtures_extraction.py (x_trees/)."""
import pathlib
import sys

from run_scenarios import (ANY, CHECKED, CONFIRM, DIALOG_CLASS, ENABLED, EXTRACT, MAIN_CLASS, NO_DIRECTORIES, NOTICE,
                           OVERWRITE, PRODUCT, RESTORE, SELECT_ALL, SKIP, UNCHECKED, UNSELECT_ALL, zip_)

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[1] / "fixtures"))
from fixtures_extraction import (HARDENING_NAMES, LONG_FILE, LONG_FOLDER, LONG_PATH, PASSWORD,  # noqa: E402
                                 PASSWORD_24, SHORT_FILE, SHORT_FOLDER)

DONE = ("box", "Done", "Extraction completed successfully.")
DONE_STATUS = ("status", "CRC validation passed on all file(s). Extraction successful.")
FAILED = ("box", "Error", "The highlighted file(s) failed CRC validation.")
FAILED_STATUS = ("status", "The remaining highlighted file(s) failed CRC validation.")
# The listing of an archive whose walk stops before its end.
ARCHIVE_CUT = ("box", "Archive error..", "Couldn't read the archive past the listed files.")
# Verdicts of extractions that did not succeed for other reasons than a failed check: the cause, when the
# walk ended before the end of the archive, then what became of the lines.
NOT_EXTRACTED_TEXT = "The highlighted file(s) were not extracted."
NOT_EXTRACTED = ("box", "Error", NOT_EXTRACTED_TEXT)
CUT_SHORT = "Couldn't read the archive past the listed files. Files after them may be missing.\n"
WRONG_PASSWORD = ("box", "Error", "Wrong password.")
REFUSED = ("box", "Error", "Wrong password.\n" + NOT_EXTRACTED_TEXT)
ONLY_MAIN = ("windows", [MAIN_CLASS])
# Posted, so that no driver thread stays blocked in the walk while its dialogs are answered.
EXTRACT_NOW = ("postbutton", "main", EXTRACT)
PASSWORD_DIALOG = ("dialog", "Enter Password...", "")
UNSUPPORTED_METHOD = ("box", "Unable to extract...", "Unsupported compression method")


def not_extracted(cause, line):
    """The verdict after entries passed over for what they are: the first named with its cause."""
    return ("box", "Error", f"{cause}, skipped: {line}\n" + NOT_EXTRACTED_TEXT)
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
    # Unselect All then shows what the lines show.
    ("extraction", "nothing selected: no file, the user told so, the status line stays", zip_("flat"), [
        ("line", 0), ("line", 1), ("line", 2),
        EXTRACT_NOW,
        ("box", PRODUCT, "No file selected."),
        ONLY_MAIN,
        ("status", NOTICE),
        ("buttons", {SELECT_ALL: (UNCHECKED, ENABLED), UNSELECT_ALL: (CHECKED, ENABLED)}),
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
    ("extraction", "Zip64 end record and sizes of standard input, all within 32 bits: extracted",
     zip_("x_zip64_stdin"), [
        ("lines", ["+-"]),
        EXTRACT_NOW, DONE,
        ("disk", {}, [tree("zip64_stdin")])]),
    # An entry whose data cannot be located says why it is not extracted; a walk that stopped says that files
    # may be missing after the listed ones, and whether those passed.
    *[("extraction", f"{how}: nothing written, the box says why, the verdict that files may be missing",
       zip_(archive), [
        ARCHIVE_CUT,
        EXTRACT_NOW,
        ("box", "Unable to extract...", f"{line}: its size is unknown."),
        ("box", "Error", CUT_SHORT + NOT_EXTRACTED_TEXT),
        ("status", NOT_EXTRACTED_TEXT),
        ("lines", [f"+{line}"]),
        ("disk", {})])
      for how, archive, line in (("sizes after the data, no central directory", "x_streamed_cut", "top.txt"),
                                 ("the same, named by a Unicode path of 604 characters", "x_streamed_cut_long",
                                  "a" * 600 + ".txt"))],
    ("extraction", "a walk cut short inside an entry: the listing says so, the cut entry fails", zip_("x_cut"), [
        ARCHIVE_CUT,
        ("lines", ["+one.txt", "+three.txt", "+two.txt"]),
        EXTRACT_NOW,
        ("box", "Error", CUT_SHORT + "The highlighted file(s) failed CRC validation."),
        FAILED_STATUS,
        ("lines", ["-one.txt", "+three.txt", "-two.txt"]),
        ("disk", {"three.txt": ANY}, [tree("four_first_two")])]),
    # The directory's offsets then count from where the stray bytes end: only the entries after them are
    # where it places them.
    ("extraction", "stray bytes between entries: the entries that can be read extracted, still no success",
     zip_("x_stray"), [
        ("box", "Archive error..", "Entries read: 2 of 4"),
        ("lines", ["+four.txt", "+three.txt"]),
        EXTRACT_NOW,
        ("box", "Error", CUT_SHORT + "The listed file(s) passed CRC validation."),
        ("status", "The listed file(s) passed CRC validation."),
        ("lines", ["-four.txt", "-three.txt"]),
        ("disk", {}, [tree("four_last_two")])]),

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
        # ReplaceFile gives the file the name as the later entry spells it.
        ("disk", {"Dir": None, "Dir/X.txt": b"two", "mid.txt": b"mid"})]),
    ("extraction", "300 entries in reverse order, equal names far apart, every file byte for byte",
     zip_("x_reverse"), [
        ("click", RESTORE), ("click", OVERWRITE),
        EXTRACT_NOW, DONE,
        ("disk", {}, [tree("reverse_flat")])]),
    # The ordinal is a line's only key: a line whose text no longer is its entry's path (the box cleared
    # without a command, so no new listing) still finds its entry, written as the box now says.
    ("extraction", "lines made with Restore directories checked, extracted after it was cleared", zip_("basic"), [
        ("setcheck", RESTORE, 0),
        ("lines", ["+dir\\a.txt", "+dir\\sub\\b.txt"]),
        EXTRACT_NOW, DONE,
        ("lines", ["-dir\\a.txt", "-dir\\sub\\b.txt"]),
        ("disk", {"a.txt": b"a\r\n", "b.txt": b"b\r\n"})]),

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

    # --- an entry the stub cannot extract ends nothing; an extraction that ends early decides nothing about
    # Restore directories ---
    ("extraction", "an unsupported method in a walk by local headers: the box, the entries after it, and a "
                   "verdict that names it", zip_("x_early_method"), [
        EXTRACT_NOW,
        UNSUPPORTED_METHOD,
        not_extracted("Unsupported compression method", "bad.bin"),
        ("buttons", {RESTORE: (1, 1)}),
        ("lines", ["+bad.bin", "-dir\\after.txt"]),
        ("disk", {"dir": None, "dir/after.txt": b"after"})]),
    ("extraction", "three refused passwords before any directory: Restore directories stays",
     zip_("x_early_password"), [
        EXTRACT_NOW,
        *password("one"), WRONG_PASSWORD, *password("two"), WRONG_PASSWORD, *password("three"),
        REFUSED,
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
        WRONG_PASSWORD,
        *password(PASSWORD), DONE,
        ("disk", {}, [tree("crypt")])]),
    ("passwords", "each refused password is said to be wrong; three end the walk with the verdict",
     zip_("x_crypt"), [
        EXTRACT_NOW,
        *password(""), WRONG_PASSWORD, *password("Correct horse"), WRONG_PASSWORD, *password("wrong"),
        REFUSED,
        ONLY_MAIN,
        ("status", NOT_EXTRACTED_TEXT),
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
        NOT_EXTRACTED,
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
        NOT_EXTRACTED,
        ("selection", HARDENING_LINES, ["first.txt", "sub\\ok.txt", "last.txt"]),
        ("disk", {"sentinel.txt": b"sentinel", "out/a.txt": b"host file"}, [tree("hardening", "out")]),
        ("outside",)]),
    # The method comes before the policy: no question about a file that the entry could not replace anyway,
    # and under every policy the entry is not done and its file stays as it was.
    *[("hardening", f"an unsupported method replaces no existing file and is not done, {how}", zip_("x_method12"), [
        ("put", "keep/victim.txt", b"precious"),
        *policy,
        EXTRACT_NOW,
        UNSUPPORTED_METHOD,
        not_extracted("Unsupported compression method", "keep\\victim.txt"),
        ONLY_MAIN,
        ("lines", ["-after.txt", "-first.txt", "+keep\\victim.txt"]),
        ("disk", {"first.txt": b"first", "after.txt": b"after", "keep": None, "keep/victim.txt": b"precious"})])
      for how, policy in (("asking nothing under Confirm", []), ("under Skip", [("click", SKIP)]))],
    # The status line names the entry that the box is about.
    ("hardening", "an unsupported method creates no file and no directory", zip_("x_method12"), [
        EXTRACT_NOW,
        ("dialog", "Unable to extract...", "Unsupported compression method"),
        ("status", "Extracting: {cwd}\\keep\\victim.txt"),
        ("press", 1),
        not_extracted("Unsupported compression method", "keep\\victim.txt"),
        ONLY_MAIN,
        ("disk", {"first.txt": b"first", "after.txt": b"after"})]),
    # An entry named as the 8.3 short name of a file or a folder in the destination (Wine's short names; the
    # longname steps check that they lead there) is refused under every policy, and neither file is asked
    # about or touched; an entry that differs from its file only in case replaces it as ever.
    *[("hardening", f"short names of existing files are other files, {how}", zip_("x_short_names"), [
        ("put", LONG_FILE, b"precious"), ("put", f"{LONG_FOLDER}/inner.txt", b"precious too"),
        ("put", "readme.txt", b"old readme"),
        ("longname", SHORT_FILE, LONG_FILE), ("longname", f"{SHORT_FOLDER}/inner.txt", f"{LONG_FOLDER}\\inner.txt"),
        *policy,
        EXTRACT_NOW,
        ("box", "Couldn't open...", f"{{cwd}}\\{SHORT_FILE}"),
        ("box", "Couldn't open...", f"{{cwd}}\\{SHORT_FOLDER}\\inner.txt"),
        *answer,
        NOT_EXTRACTED,
        ("selection", [SHORT_FILE, f"{SHORT_FOLDER}\\inner.txt"], ["README.TXT", "after.txt"]),
        ("disk", {LONG_FILE: b"precious", LONG_FOLDER: None, f"{LONG_FOLDER}/inner.txt": b"precious too",
                  "after.txt": b"after", **readme})])
      for how, policy, answer, readme in (
          ("Overwrite", [("click", OVERWRITE)], [], {"README.TXT": b"new readme"}),
          ("Skip", [("click", SKIP)], [], {"readme.txt": b"old readme"}),
          ("Confirm", [], [*asked("README.TXT"), ("press", 1)], {"README.TXT": b"new readme"}))],

    # --- a full disk: what did not fit stays selected ---
    ("diskfull", "a 200 KiB tmpfs: the entries that did not fit are said so and keep their lines",
     zip_("x_diskfull"), [
        ("tmpfs", "out", 200),
        ("settext", "main", 101, "{cwd}\\out"),
        EXTRACT_NOW,
        ("box", "Disk full...", "{cwd}\\out\\big.bin"),
        ("box", "Disk full...", "{cwd}\\out\\small2.txt"),
        NOT_EXTRACTED,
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

SCENARIOS += [
    # --- a ':' in an entry name separates nothing: the name keeps its line and is refused whole ---
    ("names", "an unselected draft:notes.txt leaves notes.txt alone; log 10:00.txt is refused",
     zip_("x_colon"), [
        ("lines", ["+draft:notes.txt", "+log 10:00.txt", "+notes.txt"]),
        ("buttons", NO_DIRECTORIES),
        ("line", 0),
        EXTRACT_NOW,
        ("box", "Couldn't open...", "{cwd}\\log 10:00.txt"),
        NOT_EXTRACTED,
        ("lines", ["-draft:notes.txt", "+log 10:00.txt", "-notes.txt"]),
        ("disk", {"notes.txt": b"final notes"})]),
    # The output path has no room for it: the box names the entry by its line.
    ("names", "a path too long for the output buffer: the box names the entry", zip_("x_long_path"), [
        ("settext", "main", 101, "{cwd}\\{fill:200}"),
        EXTRACT_NOW,
        ("box", "Couldn't open...", LONG_PATH.replace("/", "\\")),
        NOT_EXTRACTED,
        ("selection", [LONG_PATH.replace("/", "\\")], ["keep.txt"]),
        ("disk", {"{fill:200}": None, "{fill:200}/keep.txt": b"kept"})]),
    ("names", "a file name of 256 characters: refused whole, not written cut short", zip_("x_long_name"), [
        ("lines", ["+keep.txt", "+" + "n" * 252 + ".txt"]),
        EXTRACT_NOW,
        ("box", "Couldn't open...", "{cwd}\\" + "n" * 252 + ".txt"),
        NOT_EXTRACTED,
        ("lines", ["-keep.txt", "+" + "n" * 252 + ".txt"]),
        ("disk", {"keep.txt": b"kept"})]),

    # --- a replaced file keeps what Windows keeps; the temporary file lies beside it, wherever it fits ---
    ("replace", "hidden and system files keep their attributes", zip_("x_replace_kept"), [
        ("put", "hidden.txt", b"old hidden"), ("attrib", "hidden.txt", 0x2),
        ("put", "system.txt", b"old system"), ("attrib", "system.txt", 0x6),
        ("click", OVERWRITE),
        EXTRACT_NOW, DONE,
        ("disk", {"hidden.txt": b"new hidden", "system.txt": b"new system"}),
        ("attribs", {"hidden.txt": 0x2, "system.txt": 0x6})]),
    # A current directory of 257 characters: the destination stays empty and the output path relative. The
    # folder is a file system of its own, so that a temporary file made anywhere else cannot be moved in.
    ("replace", "a relative output path: the temporary file beside the file, not in the drive's root",
     zip_("x_flat_b"), [
        ("tmpfs", "{fill:257}", 1024), ("put", "{fill:257}/b", b"old b"), ("startin", "{fill:257}"),
        ("click", OVERWRITE),
        EXTRACT_NOW, DONE,
        ("disk", {"{fill:257}": None, "{fill:257}/b": b"new b"}),
        ("outside",)]),
    # Folders of 248 characters (a.txt) and of 257 (the destination, the entry's 11-character folder): the
    # file's path has no room for a longer temporary name, or just fits the limit of 259 characters.
    *[("replace", f"{name} in a folder of {length} characters is replaced", zip_(archive), [
        ("put", f"{{fill:{destination}}}/{name}", b"old"),
        ("settext", "main", 101, f"{{cwd}}\\{{fill:{destination}}}"),
        ("click", OVERWRITE),
        EXTRACT_NOW, DONE,
        ("disk", {f"{{fill:{destination}}}": None, f"{{fill:{destination}}}/{name}": new,
                  **{f"{{fill:{destination}}}/{folder}": None for folder in name.split("/")[:-1]}})])
      for name, archive, destination, length, new in (("a.txt", "x_flat_a", 248, 248, b"new a.txt"),
                                                      ("eleven_char/b", "x_deep_b", 245, 257, b"new b"))],
    # A file that another program holds open cannot be replaced: said so, and no temporary file stays beside
    # it (Wine's ReplaceFile leaves one of its own when it is called for such a file).
    ("replace", "a file in use stays as it was, and nothing new beside it", zip_("x_overwrite"), [
        *EXISTING,
        ("hold", "one.txt"),
        ("click", OVERWRITE),
        EXTRACT_NOW,
        ("box", "Couldn't open...", "{cwd}\\one.txt"),
        NOT_EXTRACTED,
        ("lines", ["+one.txt", "-three.txt", "-two.txt"]),
        ("disk", {"one.txt": b"old one", "two.txt": b"new two", "three.txt": b"new three"})]),
    # 160 KiB, 100 of them taken by the file: the new content and the old do not fit side by side.
    ("replace", "no room for the new content beside the old: disk full, the old file stays",
     zip_("x_big_noise"), [
        ("tmpfs", "out", 160), ("put", "out/big.bin", bytes(100 * 1024)),
        ("settext", "main", 101, "{cwd}\\out"),
        ("click", OVERWRITE),
        EXTRACT_NOW,
        ("box", "Disk full...", "{cwd}\\out\\big.bin"),
        NOT_EXTRACTED,
        ("lines", ["+big.bin"]),
        ("disk", {"out": None, "out/big.bin": bytes(100 * 1024)})]),

    # --- the status line, encryption that no password opens, a destination that takes no files ---
    ("verdicts", "a long entry is named on the status line while it decodes", zip_("x_long"), [
        ("post", EXTRACT),
        ("busy_status", "Extracting: {cwd}\\sub\\deeper\\long.bin"),
        DONE]),
    # Methods that zipfile writes and the stub does not decode, with a central directory: each said so, the
    # walk goes on, and the verdict names the first.
    ("verdicts", "bzip2 and LZMA among deflated entries: each refused, the others extracted", zip_("x_methods"), [
        EXTRACT_NOW,
        ("dialog", "Unable to extract...", "Unsupported compression method"),
        ("status", "Extracting: {cwd}\\b.bz2.txt"),
        ("press", 1),
        ("dialog", "Unable to extract...", "Unsupported compression method"),
        ("status", "Extracting: {cwd}\\d.lzma.txt"),
        ("press", 1),
        not_extracted("Unsupported compression method", "b.bz2.txt"),
        ("status", NOT_EXTRACTED_TEXT),
        ("selection", ["b.bz2.txt", "d.lzma.txt"], ["a.txt", "c.txt", "e.txt"]),
        ("disk", {}, [tree("methods")])]),
    *[("verdicts", f"{how}: refused before any password, the status line names it, the walk goes on",
       zip_(archive), [
        EXTRACT_NOW,
        ("dialog", "Unable to extract...", "Unsupported encryption"),
        ("status", f"Extracting: {{cwd}}\\{name}"),
        ("press", 1),
        not_extracted("Unsupported encryption", name),
        ONLY_MAIN,
        ("selection", [name], ["plain.txt", "after.txt"]),
        ("disk", {"plain.txt": b"plain", "after.txt": b"after"})])
      for how, archive, name in (("strong encryption (flag bit 6)", "x_strong", "strong.txt"),
                                 ("AES (method 99)", "x_aes", "aes.txt"))],
    # Q: has no mapping (the archive's files lie in folders); ro is a file system mounted read-only.
    *[("verdicts", f"a destination {how} is said once", zip_(archive), [
        *setup,
        ("settext", "main", 101, destination),
        EXTRACT_NOW,
        ("box", "Couldn't open...", destination),
        ONLY_MAIN,
        ("selection", lines, []),
        ("disk", {"ro": None} if setup else {})])
      for how, setup, destination, archive, lines in (
          ("on a drive that does not exist", [], "Q:\\out", "x_py_deflated6", MIXED_LINES),
          ("that is read-only", [("tmpfs", "ro", 64, "ro")], "{cwd}\\ro", "x_overwrite",
           ["one.txt", "three.txt", "two.txt"]))],
]
