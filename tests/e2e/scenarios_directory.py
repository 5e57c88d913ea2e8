"""The central directory leads the walk: archives of streaming writers appended as they are (their local
headers defer sizes and CRC to data descriptors), a signed file with a ZIP slipped into its certificate
table, a damaged local name, a record whose local header is not where it says, and archives that the stub
refuses whole: a last end record that fails its checks before a ZIP stored inside the archive, the zip bomb
by overlapping entries, and a file of more than 4 GiB. (An archive cut before its end record, which the stub
still walks by its local headers, is in scenarios_extraction.py.)"""
from run_scenarios import EXTRACT, PRODUCT, beyond_4gib, signed, zip_
from scenarios_extraction import (CUT_SHORT, DONE, DONE_STATUS, EXTRACT_NOW, MIXED_LINES,
                                  NOT_EXTRACTED_TEXT, tree)

STREAM_LINES = ["bin\\noise.bin", "docs\\big.txt", "docs\\empty.txt", "docs\\readme.txt", "top.txt"]
STREAM_EXTRACTED = [("selection", STREAM_LINES, []), EXTRACT_NOW, DONE, DONE_STATUS,
                    ("selection", [], STREAM_LINES), ("disk", {}, [tree("stream")])]

SCENARIOS = [
    *[("directory", f"{writer}, appended as it is: every file out", zip_(archive), STREAM_EXTRACTED)
      for writer, archive in (("bsdtar writing to a pipe", "x_bsdtar_pipe"),
                              ("Info-ZIP writing to a pipe", "x_infozip_pipe"),
                              ("zipfile writing to a file that cannot seek", "x_py_streamed"),
                              ("a Java or Go style writer", "x_go_style"))],
    ("directory", "signed, a ZIP slipped into the certificate table: exactly the signed archive",
     signed("x_py_deflated6", "x_slipped"), [
        ("selection", MIXED_LINES, []),
        EXTRACT_NOW, DONE,
        ("disk", {}, [tree("mixed")])]),
    ("directory", "a damaged local name: listed under the central name, never extracted, no success",
     zip_("x_damaged_name"), [
        ("lines", ["+a.txt", "+b.txt", "+c.txt"]),
        EXTRACT_NOW,
        ("box", "Error", "Damaged header, skipped: b.txt\n" + NOT_EXTRACTED_TEXT),
        ("status", NOT_EXTRACTED_TEXT),
        ("lines", ["-a.txt", "+b.txt", "-c.txt"]),
        ("disk", {}, [tree("abc_without_b")])]),
    ("directory", "a record whose local header is not where it says: how many could be read, no success",
     zip_("x_offset_nowhere"), [
        ("box", "Archive error..", "Entries read: 2 of 3"),
        ("lines", ["+a.txt", "+c.txt"]),
        EXTRACT_NOW,
        ("box", "Error", CUT_SHORT + "The listed file(s) passed CRC validation."),
        ("lines", ["-a.txt", "-c.txt"]),
        ("disk", {}, [tree("abc_without_b")])]),
    *[("directory", f"{what}: refused, nothing listed, nothing extracted", archive, [
        ("dialog", "Archive error..", text),
        ("press", 1),
        ("lines", []),
        ("click", EXTRACT),
        ("box", PRODUCT, "No file selected."),
        ("disk", {}, [])])
      for what, archive, text in (
          ("a last end record whose count disagrees, a ZIP stored before it", zip_("x_hidden_behind_count"),
           "The archive is damaged."),
          ("the zip bomb by overlapping entries", zip_("x_overlap_bomb"), "The archive is damaged."),
          ("a file of more than 4 GiB, a small archive where its low 32 bits end", beyond_4gib("x_py_streamed",
                                                                                         "x_go_style"),
           "ZIP64 and files of 2 GB or more are not supported."))],
]
