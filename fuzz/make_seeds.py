#!/usr/bin/env python3
"""Writes the committed seed corpora of the fuzz targets (fuzz/corpus/inflate, tables, walk and diff).
An inflate seed is a mode byte (bit 0: enciphered under the password "fuzz") and a raw DEFLATE stream; a walk
seed is what follows the stub's image: an archive. The differential target starts from the walk's seeds and
the few of its own in corpus/diff: what sfxpack writes and names beyond ASCII."""
import io
import pathlib
import struct
import sys
import zipfile
import zlib

HERE = pathlib.Path(__file__).resolve().parent
sys.path.insert(0, str(HERE.parent / "tests" / "fixtures"))
from fixtures_archives import ZipCrypto  # noqa: E402
from fixtures_directory import Layout, Unseekable, central_header, end_record  # noqa: E402
from stub_length import STUB_LENGTH  # noqa: E402


def encipher(data, password="fuzz"):
    return ZipCrypto(password).encrypt(data)


def raw(data, level=6, strategy=zlib.Z_DEFAULT_STRATEGY, wbits=15):
    z = zlib.compressobj(level, zlib.DEFLATED, -wbits, 9, strategy)
    return z.compress(data) + z.flush()


def empty_blocks():
    """Eight empty stored blocks and an empty last fixed block."""
    return bytes.fromhex("000000ffff") * 8 + bytes.fromhex("0300")


def main():
    text = b"".join(b"the window of the inflater %d, " % (i % 37) for i in range(200))
    streams = {
        "stored": raw(b"stored bytes", 0),
        "fixed": raw(b"abcabcabcabc fixed", 9, zlib.Z_FIXED),
        "dynamic": raw(text, 9),
        "huffman_only": raw(text[:500], 6, zlib.Z_HUFFMAN_ONLY),
        "rle": raw(bytes(300) + b"\x01" * 300, 6, zlib.Z_RLE),
        "small_window": raw(text, 9, wbits=9),
        "too_far": bytes.fromhex("0cc081000000000090ff6b0400"),
        "empty_blocks": empty_blocks(),
    }
    corpus = HERE / "corpus" / "inflate"
    corpus.mkdir(parents=True, exist_ok=True)
    for name, stream in streams.items():
        (corpus / name).write_bytes(b"\x00" + stream)
    (corpus / "enciphered").write_bytes(b"\x01" + encipher(streams["dynamic"]))

    tables = HERE / "corpus" / "tables"
    tables.mkdir(parents=True, exist_ok=True)
    fixed = [8] * 144 + [9] * 112 + [7] * 24 + [8] * 8
    (tables / "fixed").write_bytes(bytes([7] + fixed))
    (tables / "distances").write_bytes(bytes([6] + [6] * 10 + [7] * 20))
    (tables / "eob5").write_bytes(bytes([9] + [5] * 16 + [9] * 240 + [5]))

    walk = HERE / "corpus" / "walk"
    walk.mkdir(parents=True, exist_ok=True)
    for name, method in (("zipfile_stored", zipfile.ZIP_STORED), ("zipfile_deflated", zipfile.ZIP_DEFLATED)):
        archive = io.BytesIO()
        with zipfile.ZipFile(archive, "w", method) as z:
            # A fixed time, so that the seeds come out the same each time.
            for entry, data in (("dir/", b""), ("dir/a.txt", text[:300]), ("b.bin", bytes(range(256)) * 4),
                                ("empty.txt", b"")):
                z.writestr(zipfile.ZipInfo(entry, (2024, 5, 17, 13, 45, 30)), data, compress_type=method)
        (walk / name).write_bytes(archive.getvalue())
    (walk / "encrypted").write_bytes(local_entry(b"locked.txt", text[:400], encrypted=True) +
                                     local_entry(b"next.txt", b"next", signature=b"\0\0\0P"))
    (walk / "empty_name").write_bytes(local_entry(b"", b"x") + local_entry(b"b.txt", b"b"))
    # Led by a central directory: sizes deferred to data descriptors (a writer that cannot seek), a Zip64
    # end record whose values fit, junk between entries, and an encrypted entry.
    (walk / "streamed").write_bytes(streamed_zip([("s/a.txt", text[:300]), ("s/b.txt", text[300:500])]))
    two = [(b"one.txt", b"first", {}, {}), (b"dir/two.txt", b"second" * 20, {}, {})]
    (walk / "zip64_end").write_bytes(Layout(two).archive(zip64=True))
    (walk / "junk_between").write_bytes(Layout(two, gap=b"JUNK").archive(comment=b"a comment"))
    locked = local_entry(b"locked.txt", text[:400], encrypted=True)
    record = central_header(b"locked.txt", 0, 1, zlib.crc32(text[:400]), len(locked) - 40, 400, 0)
    (walk / "encrypted_directory").write_bytes(locked + record + end_record(1, len(record), len(locked)))

    diff = HERE / "corpus" / "diff"
    diff.mkdir(parents=True, exist_ok=True)
    # Offsets counted from the combined file's start, as sfxpack writes them, with a Zip64 end record.
    (diff / "file_offsets").write_bytes(Layout(two, base=STUB_LENGTH).archive())
    (diff / "file_offsets_zip64").write_bytes(Layout(two, base=STUB_LENGTH).archive(zip64=True))
    # Names beyond ASCII: marked UTF-8 (zipfile marks them), and a Unicode path field beside a code-page name.
    archive = io.BytesIO()
    with zipfile.ZipFile(archive, "w", zipfile.ZIP_DEFLATED) as z:
        for entry, data in (("größe/straße.txt", text[:200]), ("日本/名前.txt", b"name")):
            z.writestr(zipfile.ZipInfo(entry, (2024, 5, 17, 13, 45, 30)), data)
        link = zipfile.ZipInfo("link", (2024, 5, 17, 13, 45, 30))
        link.create_system, link.external_attr = 3, 0o120777 << 16
        z.writestr(link, "größe/straße.txt")
    (diff / "utf8_names").write_bytes(archive.getvalue())
    name, unicode = "caf\xe9.txt".encode("latin-1"), "café.txt".encode()
    field = struct.pack("<HHB", 0x7075, 5 + len(unicode), 1) + struct.pack("<I", zlib.crc32(name)) + unicode
    (diff / "unicode_path").write_bytes(unicode_path_zip(name, field, b"cafe"))


def unicode_path_zip(name, field, data):
    """One stored entry whose local header and record both carry the extra field."""
    crc = zlib.crc32(data)
    local = (b"PK\3\4" + struct.pack("<HHHHHIIIHH", 20, 0, 0, 0, 0, crc, len(data), len(data), len(name), len(field))
             + name + field + data)
    record = (b"PK\1\2" + struct.pack("<HHHHHHIIIHHHHHII", 20, 20, 0, 0, 0, 0, crc, len(data), len(data), len(name),
                                      len(field), 0, 0, 0, 0, 0) + name + field)
    return local + record + end_record(1, len(record), len(local))


def streamed_zip(entries):
    out = Unseekable()
    with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as z:
        for name, data in entries:
            with z.open(zipfile.ZipInfo(name, (2024, 5, 17, 13, 45, 30)), "w") as f:
                f.write(data)
    return bytes(out.data)


def local_entry(name, data, encrypted=False, signature=b"PK\3\4"):
    """A local header with its real sizes and CRC, and the stored data (enciphered under "fuzz", with the
    check byte from the CRC, when encrypted)."""
    crc = zlib.crc32(data)
    payload, flags = data, 0
    if encrypted:
        payload, flags = encipher(bytes(11) + bytes([crc >> 24]) + data), 1
    return (signature + struct.pack("<HHHHHIIIHH", 20, flags, 0, 0, 0, crc, len(payload), len(data), len(name), 0)
            + name + payload)


if __name__ == "__main__":
    main()
