"""What comes out besides the data, end to end: modification times from every field (NTFS, the extended
timestamp in the local header or only in the central record, the MS-DOS time taken as the system's local
time) on a Russian and a Chinese system, each in its own time zone; folder times, set after the files in
them; empty folders from Info-ZIP zip, bsdtar and zipfile; folders that cannot or may not be made; and a
file whose full path is far past 260 characters."""
import calendar
import pathlib
import sys

from run_scenarios import OVERWRITE, RESTORE, zip_

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[1] / "fixtures"))
from fixtures_files import (CENTRAL_NTFS_TIME, CENTRAL_UT_TIME, DOS_TIME, EMPTY_TIME, FOLDER_TIME,  # noqa: E402
                            NTFS_TIME, TREE_EMPTY, TREE_FILES, TREE_FOLDER_TIME, TREE_TIME, UT_TIME)

DONE = ("box", "Done", "Extraction completed successfully.")
EXTRACT_NOW = ("postbutton", "main", 1)
RUSSIAN = [("locale", "ru_RU.UTF-8"), ("tz", "Europe/Moscow")]  # UTC+3 all year
CHINESE = [("locale", "zh_CN.UTF-8"), ("tz", "Asia/Shanghai")]  # UTC+8 all year


def times(system, hours_east):
    dos = calendar.timegm(DOS_TIME + (0, 0, 0)) - hours_east * 3600
    # The times first: a run stops at its first step that fails.
    return [*system, EXTRACT_NOW, DONE,
            ("mtimes", {"ut.txt": UT_TIME, "ntfs.txt": NTFS_TIME, "central ut.txt": CENTRAL_UT_TIME,
                        "central ntfs.txt": CENTRAL_NTFS_TIME, "dos.txt": dos, "stamped/inner.txt": dos,
                        "stamped": FOLDER_TIME, "empty": EMPTY_TIME, "empty/deeper": EMPTY_TIME}),
            ("disk", {"ut.txt": b"ut\n", "ntfs.txt": b"ntfs\n", "central ut.txt": b"central ut\n",
                      "central ntfs.txt": b"central ntfs\n", "dos.txt": b"dos\n", "stamped": None,
                      "stamped/inner.txt": b"inner\n", "empty": None, "empty/deeper": None})]


def tree(folder_times):
    """The writers' tree on disk, every folder made, and its times where the writer stored them in UTC."""
    expected = dict(TREE_FILES)
    for name in list(TREE_FILES) + [empty + "/" for empty in TREE_EMPTY]:
        parts = name.split("/")
        for i in range(1, len(parts)):
            expected["/".join(parts[:i])] = None
    steps = [EXTRACT_NOW, DONE, ("disk", expected)]
    if folder_times:
        folders = [name for name, data in expected.items() if data is None]
        steps.append(("mtimes", {**{name: TREE_TIME for name in TREE_FILES},
                                 **{name: TREE_FOLDER_TIME for name in folders}}))
    return steps


FLAT = {name.rsplit("/", 1)[-1]: data for name, data in TREE_FILES.items()}
DEEP = "/".join(["f" * 60] * 4) + "/deep file.txt"

SCENARIOS = [
    ("files", "a damaged directory entry makes nothing and fails the verdict", zip_("files_damaged_folder"), [
        EXTRACT_NOW, ("box", "Error", "Damaged header, skipped: empty\\\nThe listed file(s) passed CRC validation."),
        ("disk", {"a.txt": b"a\n"})]),
    # Read-only and hidden follow the entry, system never; a folder gets none. Extracted twice with
    # Overwrite: a read-only file in the way is refused as before, the others are replaced.
    ("files", "read-only and hidden from MS-DOS attributes and Unix modes", zip_("files_attributes"), [
        EXTRACT_NOW, DONE,
        ("attribs", {"ro.txt": 1, "hidden.txt": 2, "both.txt": 3, "system.txt": 0, "unix ro.txt": 1,
                     "unix rw.txt": 0, "plain.txt": 0, "locked": 0, "locked/inner.txt": 0}),
        ("disk", {"ro.txt": b"ro.txt", "hidden.txt": b"hidden.txt", "both.txt": b"both.txt",
                  "system.txt": b"system.txt", "unix ro.txt": b"unix ro.txt", "unix rw.txt": b"unix rw.txt",
                  "plain.txt": b"plain.txt", "locked": None, "locked/inner.txt": b"locked/inner.txt"})]),
    ("files", "times from every field on a Russian system", zip_("files_times"), times(RUSSIAN, 3)),
    ("files", "times from every field on a Chinese system", zip_("files_times"), times(CHINESE, 8)),
    ("files", "empty folders and folder times from Info-ZIP zip", zip_("files_infozip"), tree(True)),
    ("files", "empty folders and folder times from bsdtar", zip_("files_bsdtar"), tree(True)),
    # zipfile stores MS-DOS times only (the fixture machine's local time): the folders alone are checked.
    ("files", "empty folders from zipfile", zip_("files_zipfile"), tree(False)),
    ("files", "no folders at all with Restore directories off", zip_("files_infozip"), [
        ("click", RESTORE), EXTRACT_NOW, DONE, ("disk", FLAT)]),
    # A folder where a file stands, one that climbs out and a device are each said, like files; the files
    # that come out decide the verdict.
    ("files", "folders that cannot or may not be made", zip_("files_folders_refused"), [
        ("put", "clash", b"file\n"),
        EXTRACT_NOW,
        ("box", "Couldn't open...", "{cwd}\\clash"),
        ("box", "Couldn't open...", "{cwd}\\..\\up"),
        ("box", "Couldn't open...", "{cwd}\\NUL"),
        DONE,
        ("disk", {"clash": b"file\n", "fine": None, "fine/after.txt": b"after\n"}), ("outside",)]),
    # The path field's 255 characters and an entry path of 257: a full path of 457 characters.
    ("files", "a full path of 457 characters", zip_("files_deep"), [
        ("settext", "main", 101, "{cwd}\\{fill:200}"),
        EXTRACT_NOW, DONE,
        ("disk", {"{fill:200}": None, **{"{fill:200}/" + "/".join(["f" * 60] * i): None for i in range(1, 5)},
                  "{fill:200}/" + DEEP: b"deep\n"})]),
    # The same file there already: replaced, and nothing left beside it.
    ("files", "a file of 457 characters replaced", zip_("files_deep"), [
        ("put", "{fill:200}/" + DEEP, b"old\n"),
        ("settext", "main", 101, "{cwd}\\{fill:200}"),
        ("click", OVERWRITE),
        EXTRACT_NOW, DONE,
        ("disk", {"{fill:200}": None, **{"{fill:200}/" + "/".join(["f" * 60] * i): None for i in range(1, 5)},
                  "{fill:200}/" + DEEP: b"deep\n"})]),
]
