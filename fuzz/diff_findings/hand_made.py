#!/usr/bin/env python3
"""Writes the hand-made reproducers of fuzz/diff_findings (README.md says what each shows): the layouts of
the walk's faults that the differential target passes over in its bounded test, made small and plain. Each
file is what follows the stub's image, as the target's inputs are."""
import pathlib
import struct
import zlib

HERE = pathlib.Path(__file__).resolve().parent


def local(name, data, size=None, crc=None, signature=0x04034B50, extra=b""):
    """A stored entry's local header and data; size (both sizes) and crc true to the data unless given."""
    size = len(data) if size is None else size
    crc = zlib.crc32(data) if crc is None else crc
    return struct.pack("<IHHHHHIIIHH", signature, 10, 0, 0, 0, 0, crc, size, size, len(name), len(extra)) + name + extra + data


def central(name, size, crc, offset, extra=b""):
    return struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, 10, 10, 0, 0, 0, 0, crc, size, size, len(name), len(extra),
                       0, 0, 0, 0, offset) + name + extra


def end(count, size, offset, comment=b""):
    return struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, count, count, size, offset, len(comment)) + comment


def archive(entries, base=0):
    """A stored archive of (name, data) pairs; offsets counted from base."""
    body, directory = b"", b""
    for name, data in entries:
        directory += central(name, len(data), zlib.crc32(data), base + len(body))
        body += local(name, data)
    return body + directory + end(len(entries), len(directory), base + len(body))


def main():
    files = {}
    # A stored entry whose uncompressed size (40) is larger than its compressed size (5): the stub copies
    # 40 bytes, into the next entry's header, and the CRC-32 is made to match what it copies.
    second = local(b"b.txt", b"beta")
    copied = b"alpha" + second[:35]
    first = local(b"a.txt", b"alpha", crc=zlib.crc32(copied))
    first = first[:18] + struct.pack("<II", 5, 40) + first[26:]
    directory = central(b"a.txt", 5, zlib.crc32(copied), 0)
    directory = directory[:20] + struct.pack("<II", 5, 40) + directory[28:]
    directory += central(b"b.txt", 4, zlib.crc32(b"beta"), len(first))
    files["StoredSizesDisagree"] = first + second + directory + end(2, len(directory), len(first) + len(second))

    # A hidden archive inside the data of visible.txt, and a last end record whose count (2) disagrees with
    # its directory (1 record): the stub falls back to the hidden end record and extracts hidden.txt.
    hidden = archive([(b"hidden.txt", b"not listed by any other reader")])
    outer = local(b"visible.txt", hidden)
    record = central(b"visible.txt", len(hidden), zlib.crc32(hidden), 0)
    files["LaterEndRecord"] = outer + record + end(2, len(record), len(outer))

    # The same last end record, and a second local header that its directory does not name: the stub walks
    # the local headers and extracts unlisted.txt too.
    plain = local(b"visible.txt", b"visible") + local(b"unlisted.txt", b"unlisted")
    record = central(b"visible.txt", 7, zlib.crc32(b"visible"), 0)
    files["HeadersBesideEnd"] = plain + record + end(2, len(record), len(plain))

    # Two records of one local header: its data is extracted twice.
    one = local(b"a.txt", b"alpha")
    records = central(b"a.txt", 5, zlib.crc32(b"alpha"), 0) * 2
    files["Overlapping"] = one + records + end(2, len(records), len(one))

    # No end record; the second local header begins 00 00 00 50.
    files["AlternateSignature"] = local(b"a.txt", b"alpha") + local(b"b.txt", b"beta", signature=0x50000000)

    # A Zip64 end record and locator whose values fit, offsets counted from the archive's start.
    body = local(b"a.txt", b"alpha")
    record = central(b"a.txt", 5, zlib.crc32(b"alpha"), 0)
    zip64 = struct.pack("<IQHHIIQQQQ", 0x06064B50, 44, 45, 45, 0, 0, 1, 1, len(record), len(body))
    locator = struct.pack("<IIQI", 0x07064B50, 0, len(body) + len(record), 1)
    files["Zip64BehindPrefix"] = body + record + zip64 + locator + end(0xFFFF, 0xFFFFFFFF, 0xFFFFFFFF)

    # An ASCII name with a Unicode path field of version 2 (only version 1 is defined).
    field = struct.pack("<HHBI", 0x7075, 5 + 8, 2, zlib.crc32(b"a.txt")) + b"evil.txt"
    entry = local(b"a.txt", b"alpha", extra=field)
    record = central(b"a.txt", 5, zlib.crc32(b"alpha"), 0, extra=field)
    files["UnusableUnicodeField"] = entry + record + end(1, len(record), len(entry))

    for name, data in files.items():
        (HERE / name).write_bytes(data)


if __name__ == "__main__":
    main()
