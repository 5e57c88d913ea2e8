"""One entry as every careful ZIP reader reads it, end to end: a stored entry whose size reaches over the
next entry, bsdtar's archives appended as they are (in store mode, and in its usual form "-C dir ." that
names every entry "./name"), a Windows writer's two spellings of one name, names longer than 258 bytes, and
an empty entry whose one block is damaged."""
import pathlib
import sys

from run_scenarios import zip_
from scenarios_extraction import DONE, DONE_STATUS, EXTRACT_NOW, FAILED, FAILED_STATUS, NOT_EXTRACTED, \
    NOT_EXTRACTED_TEXT
from scenarios_names import on_disk

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[1] / "fixtures"))
from fixtures_entries import CHINESE_PATH, LONG_FILE_NAME  # noqa: E402

BSDTAR_FILES = ["top.txt", "docs\\readme.txt", "docs\\empty.txt", "docs\\deep\\notes.txt", "bin\\noise.bin",
                *[f"many\\file{i:02}.txt" for i in range(13)]]
BSDTAR_EXTRACTED = [("selection", BSDTAR_FILES, []), EXTRACT_NOW, DONE, DONE_STATUS,
                    ("selection", [], BSDTAR_FILES), ("disk", {}, [("", "ent_trees/bsdtar")])]

SCENARIOS = [
    ("entries", "a stored entry whose size reaches over the next entry: damaged, never extracted",
     zip_("ent_stored_past"), [
        ("lines", ["+a.txt", "+b.txt"]),
        EXTRACT_NOW,
        ("box", "Error", "Damaged header, skipped: a.txt\n" + NOT_EXTRACTED_TEXT),
        ("lines", ["+a.txt", "-b.txt"]),
        ("disk", {"b.txt": b"second b\r\n"})]),
    ("entries", "bsdtar in store mode (CRC-32 0 in its local headers), appended as it is: all 18 files out",
     zip_("ent_bsdtar_store"), BSDTAR_EXTRACTED),
    ("entries", "bsdtar -C dir . (every name ./name): listed, extracted and placed without the ./",
     zip_("ent_bsdtar_dot"), BSDTAR_EXTRACTED),
    ("entries", "two spellings of one name with the same Unicode path field, and ./dot.txt beside dot.txt",
     zip_("ent_decoded_names"), [
        ("lines", ["+café.txt", "+dot.txt"]),
        EXTRACT_NOW, DONE,
        ("disk", {"café.txt": b"cafe\r\n", "dot.txt": b"dot"})]),
    ("entries", "names of 269 and 300 bytes: listed, the first written, the second refused at its file",
     zip_("ent_long_names"), [
        ("selection", [CHINESE_PATH.replace("/", "\\"), LONG_FILE_NAME, "b.txt"], []),
        EXTRACT_NOW,
        ("box", "Couldn't open...", "{cwd}\\" + LONG_FILE_NAME),
        NOT_EXTRACTED,
        ("selection", [LONG_FILE_NAME], [CHINESE_PATH.replace("/", "\\"), "b.txt"]),
        on_disk({CHINESE_PATH: b"zh", "b.txt": b"second b\r\n"})]),
    ("entries", "an empty entry whose one block is damaged fails, though no byte of it fails the CRC-32",
     zip_("ent_inflate_fault"), [
        EXTRACT_NOW, FAILED, FAILED_STATUS,
        ("selection", ["bad block.txt"], ["b.txt"]),
        ("disk", {"bad block.txt": b"", "b.txt": b"second b\r\n"})]),
]
