#!/usr/bin/env python3
"""Writes the committed seed corpora of the fuzz targets (fuzz/corpus/inflate, fuzz/corpus/tables).
An inflate seed is a mode byte (bit 0: enciphered under the password "fuzz") and a raw DEFLATE stream."""
import pathlib
import zlib

HERE = pathlib.Path(__file__).resolve().parent


def crc_table():
    table = []
    for i in range(256):
        c = i
        for _ in range(8):
            c = (c >> 1) ^ 0xEDB88320 if c & 1 else c >> 1
        table.append(c)
    return table


CRC = crc_table()


def encipher(data, password=b"fuzz"):
    keys = [0x12345678, 0x23456789, 0x34567890]

    def update(c):
        keys[0] = CRC[(keys[0] ^ c) & 0xFF] ^ (keys[0] >> 8)
        keys[1] = ((keys[1] + (keys[0] & 0xFF)) * 134775813 + 1) & 0xFFFFFFFF
        keys[2] = CRC[(keys[2] ^ (keys[1] >> 24)) & 0xFF] ^ (keys[2] >> 8)

    for c in password:
        update(c)
    out = bytearray()
    for p in data:
        t = (keys[2] & 0xFFFF) | 2
        out.append(p ^ (((t * (t ^ 1)) >> 8) & 0xFF))
        update(p)
    return bytes(out)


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


if __name__ == "__main__":
    main()
