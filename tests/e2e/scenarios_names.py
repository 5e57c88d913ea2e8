"""Names beyond ASCII and stored times, end to end: archives from zipfile (names marked UTF-8), from a
Japanese Windows (code page 932, unmarked) and with Info-ZIP's Unicode path field, extracted on a German
(code page 1252) and a Japanese (932) Windows, the files checked on disk by their real names, contents and
modification times; the list, the status line, the overwrite question and the messages naming the files;
and a table of hostile names."""
import os
import pathlib
import subprocess
import sys
import time

from run_scenarios import EXTRACT, RESTORE, packed, zip_

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[1] / "fixtures"))
from fixtures_names import CP932_NAMES, UNIX_TIME, WORLD_NAMES, WORLD_TIME  # noqa: E402

GERMAN, JAPANESE = ("locale", "de_DE.UTF-8"), ("locale", "ja_JP.UTF-8")
DONE = ("box", "Done", "Extraction completed successfully.")
NOT_EXTRACTED = ("box", "Error", "The highlighted file(s) were not extracted.")
EXTRACT_NOW = ("postbutton", "main", EXTRACT)
# The DOS time of the archives, taken as local time as the program takes it (Wine's time zone is the
# host's, as Python's here).
WORLD_SECONDS = int(time.mktime(WORLD_TIME + (0, 0, -1)))


def lines(names):
    """The list lines of these archive names, Restore directories checked."""
    return [name.replace("/", "\\") for name in names]


def on_disk(files):
    """The disk step for files {archive name: contents}, with their directories."""
    expected = {}
    for name, data in files.items():
        parts = name.split("/")
        for i in range(1, len(parts)):
            expected["/".join(parts[:i])] = None
        expected[name] = data
    return ("disk", expected)


def world(system, seconds=WORLD_SECONDS):
    return [system,
            ("selection", lines(WORLD_NAMES), []),
            EXTRACT_NOW, DONE, ("selection", [], lines(WORLD_NAMES)),
            ("status", "CRC validation passed on all file(s). Extraction successful."),
            on_disk(WORLD_NAMES), ("mtimes", {name: seconds for name in WORLD_NAMES})]


def world_folder(folder):
    """The world names as files below folder/src, each modified at WORLD_SECONDS."""
    for name, data in WORLD_NAMES.items():
        path = folder / "src" / name
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_bytes(data)
        os.utime(path, (WORLD_SECONDS, WORLD_SECONDS))


def sfxpack_exe_create(folder):
    world_folder(folder)
    return [["create", "packed.exe", "src/."]]


def bsdtar_convert(folder):
    world_folder(folder)
    subprocess.run(["bsdtar", "--format", "zip", "-cf", folder / "bsdtar.zip", "-C", folder / "src", "."],
                   check=True, env=dict(os.environ, LC_ALL="C.UTF-8"))
    return [["convert", "packed.exe", "bsdtar.zip"]]


HOSTILE_WRITTEN = {"a\uff0f..\uff0fup.txt": b"hostile\n", "b\u2215..\u2215up.txt": b"hostile\n",
                   "c\uff3c..\uff3cup.txt": b"hostile\n", "d\uff0e\uff0e": b"hostile\n", "fine.txt": b"fine\n"}
# Refused, in archive order, each "Couldn't open..." with its output path: invalid UTF-8 shows '?' for
# each byte beyond ASCII.
HOSTILE_REFUSED = ["e??..??up.txt", "f???.txt", "g??", "COM\u00b9.txt", "..\\up.txt", "NUL.txt"]

SCENARIOS = [
    ("names", "zipfile names on a German system", zip_("names_zipfile"), world(GERMAN)),
    ("names", "zipfile names on a Japanese system", zip_("names_zipfile"), world(JAPANESE)),
    # Info-ZIP zip marks nothing: its central records say the entries were made on Unix, and its extended
    # timestamps give the times in UTC.
    ("names", "Info-ZIP names made on Unix, on a German system", zip_("names_infozip"), world(GERMAN, UNIX_TIME)),
    ("names", "Info-ZIP names made on Unix, on a Japanese system", zip_("names_infozip"),
     world(JAPANESE, UNIX_TIME)),
    # sfxpack.exe reads the folder with the wide functions (it runs under the runner's locale, code page
    # 1252, which has no Japanese or Chinese), and bsdtar's archive goes through sfxpack.exe convert.
    ("names", "sfxpack.exe create in code page 1252, extracted on a Japanese system", packed(sfxpack_exe_create),
     world(JAPANESE)),
    ("names", "bsdtar's archive converted, extracted on a German system", packed(bsdtar_convert), world(GERMAN)),
    ("names", "code page 932 names on the Japanese system, 0x5C second bytes kept", zip_("names_cp932"), [
        JAPANESE,
        ("selection", lines(CP932_NAMES), []),
        EXTRACT_NOW, DONE, on_disk(CP932_NAMES)]),
    ("names", "without Restore directories, the file names alone; the line lookup finds them",
     zip_("names_zipfile"), [
        GERMAN,
        ("click", RESTORE),
        ("selection", [name.split("/")[-1] for name in WORLD_NAMES], []),
        EXTRACT_NOW, DONE,
        on_disk({name.split("/")[-1]: data for name, data in WORLD_NAMES.items()})]),
    ("names", "the status line and the overwrite question name the file", zip_("names_zipfile"), [
        JAPANESE,
        ("put", "日本語.txt", b"old"),
        EXTRACT_NOW,
        ("dialog", "Confirm overwrite of...", ""),
        ("dlgtext", 101, "日本語.txt...already exists, overwrite?"),
        ("status", "Extracting: {cwd}\\日本語.txt"),
        ("press", 1),
        DONE, on_disk(WORLD_NAMES),
        ("mtimes", {"日本語.txt": WORLD_SECONDS})]),  # the replaced file gets the entry's time too
    ("names", "Unicode path field, its CRC-32 checked; the extended timestamp", zip_("names_unicode_path"), [
        GERMAN,
        ("selection", ["Ελληνικά.txt", "renamed.txt", "stamped.txt", "bad date.txt"], []),
        EXTRACT_NOW, DONE,
        ("disk", {"Ελληνικά.txt": b"greek\n", "renamed.txt": b"renamed\n", "stamped.txt": b"stamped\n",
                  "bad date.txt": b"bad\n"}),
        ("mtimes", {"Ελληνικά.txt": WORLD_SECONDS, "stamped.txt": UNIX_TIME})]),
    ("names", "hostile names: look-alikes written as they are, the rest refused", zip_("names_hostile"), [
        GERMAN,
        EXTRACT_NOW,
        *[("box", "Couldn't open...", "{cwd}\\" + name) for name in HOSTILE_REFUSED],
        NOT_EXTRACTED,
        ("selection", HOSTILE_REFUSED, list(HOSTILE_WRITTEN)),
        ("disk", HOSTILE_WRITTEN), ("outside",)]),
]
