#!/usr/bin/env python3
"""Finishes the linked stub image into stub.exe and reports its room.

usage: finish_stub.py IMAGE OUTPUT LENGTH REPORT

ld writes the image with 1024 bytes of headers (its 64-byte DOS header, a 64-byte DOS program, then the PE
headers) and, since the import tables are linked into .text (cmake/stub.ld), with no import directory
entry: it fills that entry only for a section named .idata. This script
- sets the import directory entry: the directory is the first thing of the section that holds the import
  address table (IAT), one 20-byte descriptor per DLL up to the all-zero one; each descriptor must name
  its DLL and point into the IAT entry that ld set;
- gives the resource directory entry the size of the resources themselves (ld gives it that of the whole
  .rsrc section, which holds the read-only data after them);
- moves the base relocations from their own section, .reloc, to the end of .rsrc (the relocation
  directory entry says where they are; the loader reads them from there), which it makes read-only: one
  section, one header and one file-alignment padding less;
- moves the PE headers right after the 64-byte DOS header (e_lfanew 0x40, no DOS program), so that the
  headers take one 512-byte file-alignment unit (up to five sections fit), and every section's data moves
  512 bytes towards the start of the file (its RVA stays);
- pads the file with zeros to LENGTH bytes, the offset at which the appended archive begins, and fails,
  naming the sizes, when the image is larger;
- writes the checksum of the padded file into the optional header;
- prints the table of the headers and sections (content, bytes in the file, padding; the resources, the
  relocations and the rest of .rsrc on rows of their own) and the free bytes, and writes it to REPORT.
Same input, same bytes out. The table is also what tests/stub/check_room.py reads back from stub.exe.
"""
import os
import struct
import sys

ALIGNED_HEADERS = 0x200
DOS_HEADER = 0x40
IMAGE_SCN_MEM_WRITE = 0x80000000


class Fault(Exception):
    pass


def u16(data, at):
    return struct.unpack_from("<H", data, at)[0]


def u32(data, at):
    return struct.unpack_from("<I", data, at)[0]


class Pe:
    """The offsets of a PE32 file's headers and its section table."""

    def __init__(self, data):
        if data[:2] != b"MZ":
            raise Fault("no MZ header")
        self.header = u32(data, 0x3C)
        if data[self.header:self.header + 4] != b"PE\0\0":
            raise Fault("no PE signature")
        coff = self.header + 4
        self.count = u16(data, coff + 2)
        optional_size = u16(data, coff + 16)
        self.optional = coff + 20
        if u16(data, self.optional) != 0x10B:
            raise Fault("not a PE32 optional header")
        self.file_alignment = u32(data, self.optional + 36)
        self.size_of_headers = u32(data, self.optional + 60)
        self.checksum_at = self.optional + 64
        self.directories = self.optional + 96
        self.table = self.optional + optional_size
        self.headers_end = self.table + 40 * self.count
        self.sections = []
        for i in range(self.count):
            at = self.table + 40 * i
            name = data[at:at + 8].rstrip(b"\0").decode("ascii")
            virtual_size, rva, raw_size, raw_offset = struct.unpack_from("<IIII", data, at + 8)
            self.sections.append((name, at, virtual_size, rva, raw_size, raw_offset))
        self.end = max([self.size_of_headers] + [o + r for _, _, _, _, r, o in self.sections if r])

    def directory(self, data, index):
        return struct.unpack_from("<II", data, self.directories + 8 * index)

    def offset(self, rva):
        for _, _, virtual_size, start, raw_size, raw_offset in self.sections:
            if start <= rva < start + min(virtual_size, raw_size):
                return raw_offset + rva - start
        raise Fault(f"RVA {rva:#x} lies in no section's file data")


def set_import_directory(data, pe):
    """Sets the import directory entry to the descriptors at the start of the section that holds the import
    address table."""
    if pe.directory(data, 1) != (0, 0):
        return
    iat, iat_size = pe.directory(data, 12)
    if not iat_size:
        raise Fault("no import address table entry")
    holders = [s for s in pe.sections if s[3] <= iat < s[3] + s[2]]
    if not holders:
        raise Fault(f"the import address table {iat:#x} lies in no section")
    start = holders[0][3]
    count = 0
    while True:
        descriptor = struct.unpack_from("<IIIII", data, pe.offset(start + 20 * count))
        if descriptor == (0, 0, 0, 0, 0):
            break
        _, _, _, name, thunks = descriptor
        if not (name and iat <= thunks < iat + iat_size):
            raise Fault(f"import descriptor {count} at RVA {start + 20 * count:#x} does not fit the import "
                        f"address table {iat:#x}+{iat_size}: {holders[0][0]} does not start with the "
                        "import directory")
        count += 1
    if count == 0:
        raise Fault(f"the import directory at the start of {holders[0][0]} is empty")
    struct.pack_into("<II", data, pe.directories + 8, start, 20 * (count + 1))


def resources_end(data, pe, start):
    """The RVA just past the resources whose directory starts at RVA start: past the furthest of its
    directories, names and data entries and the data they point to."""
    base = pe.offset(start)
    end = start

    def walk(at, depth):
        nonlocal end
        named, ids = u16(data, base + at + 12), u16(data, base + at + 14)
        end = max(end, start + at + 16 + 8 * (named + ids))
        for i in range(named + ids):
            name, target = struct.unpack_from("<II", data, base + at + 16 + 8 * i)
            if name & 0x80000000:
                name_at = name & 0x7FFFFFFF
                end = max(end, start + name_at + 2 + 2 * u16(data, base + name_at))
            if target & 0x80000000:
                if depth == 2:
                    raise Fault("the resource directory is deeper than three levels")
                walk(target & 0x7FFFFFFF, depth + 1)
            else:
                rva, size = struct.unpack_from("<II", data, base + target)
                end = max(end, start + target + 16, rva + size)

    walk(0, 0)
    return end


def set_resource_size(data, pe):
    """ld gives the resource directory entry the size of the whole section named .rsrc; the read-only data
    that follows the resources there (cmake/stub.ld) is no part of them."""
    start, size = pe.directory(data, 2)
    if size:
        struct.pack_into("<I", data, pe.directories + 2 * 8 + 4, resources_end(data, pe, start) - start)


def fold_relocations(data, pe):
    """The image with the base relocations moved from their own section (.reloc, the last one) to the end
    of the section before it (.rsrc, read-only data too), 4-byte aligned, and the relocation directory
    entry pointing there: one section header less, and one file-alignment padding less."""
    if not pe.sections or pe.sections[-1][0] != ".reloc":
        return data
    _, at, virtual_size, rva, raw_size, raw_offset = pe.sections[-1]
    reloc_rva, reloc_size = pe.directory(data, 5)
    if reloc_rva != rva or reloc_size > min(virtual_size, raw_size) or raw_offset + raw_size != len(data):
        raise Fault(f"the relocation directory {reloc_rva:#x}+{reloc_size} is not the whole of .reloc, the "
                    "file's last section")
    name, before, before_virtual, before_rva, before_raw, before_offset = pe.sections[-2]
    if before_offset + before_raw != raw_offset or before_virtual > before_raw:
        raise Fault(f"{name} does not end where .reloc begins")
    start = (before_virtual + 3) & ~3
    if before_rva + start + reloc_size > rva:
        raise Fault(f"the relocations do not fit between {name} and the RVA of .reloc")
    relocations = bytes(data[raw_offset:raw_offset + reloc_size])
    content = start + reloc_size
    folded_raw = (content + pe.file_alignment - 1) // pe.file_alignment * pe.file_alignment
    out = bytearray(data[:before_offset + before_virtual])
    out += bytes(before_offset + start - len(out)) + relocations
    out += bytes(before_offset + folded_raw - len(out))
    struct.pack_into("<II", out, before + 8, content, before_rva)
    struct.pack_into("<I", out, before + 16, folded_raw)
    # Read-only, as .reloc was: ld marks .rsrc writable, and nothing writes to resources, the read-only data
    # or the relocations once the image is loaded.
    struct.pack_into("<I", out, before + 36, u32(out, before + 36) & ~IMAGE_SCN_MEM_WRITE)
    out[at:at + 40] = bytes(40)
    struct.pack_into("<H", out, pe.header + 6, pe.count - 1)
    struct.pack_into("<II", out, pe.directories + 5 * 8, before_rva + start, reloc_size)
    section_alignment = u32(data, pe.optional + 32)
    image_end = before_rva + content
    struct.pack_into("<I", out, pe.optional + 56,
                     (image_end + section_alignment - 1) // section_alignment * section_alignment)
    initialized = u32(data, pe.optional + 8) - raw_size - before_raw + folded_raw
    struct.pack_into("<I", out, pe.optional + 8, initialized)
    return out


def tighten_headers(data, pe):
    """The image with its PE headers at e_lfanew 0x40 and SizeOfHeaders 512."""
    if pe.header == DOS_HEADER:
        return data
    length = pe.headers_end - pe.header
    if DOS_HEADER + length > ALIGNED_HEADERS or pe.file_alignment != ALIGNED_HEADERS:
        raise Fault(f"{pe.count} sections: the headers ({DOS_HEADER + length} bytes) do not fit "
                    f"{ALIGNED_HEADERS} bytes")
    shift = pe.size_of_headers - ALIGNED_HEADERS
    out = bytearray(ALIGNED_HEADERS)
    out[:DOS_HEADER] = data[:DOS_HEADER]
    struct.pack_into("<I", out, 0x3C, DOS_HEADER)
    out[DOS_HEADER:DOS_HEADER + length] = data[pe.header:pe.headers_end]
    moved = Pe(bytes(out) + bytes(data[pe.size_of_headers:]))
    struct.pack_into("<I", out, moved.optional + 60, ALIGNED_HEADERS)
    for _, at, _, _, raw_size, raw_offset in moved.sections:
        if raw_size:
            struct.pack_into("<I", out, at + 20, raw_offset - shift)
    return out + data[pe.size_of_headers:]


def checksum(data, at):
    """The PE checksum: 16-bit words summed with end-around carry, the checksum field read as zero, plus the
    file length."""
    padded = bytes(data[:at]) + b"\0\0\0\0" + bytes(data[at + 4:])
    if len(padded) % 2:
        padded += b"\0"
    total = 0
    for (word,) in struct.iter_unpack("<H", padded):
        total += word
        total = (total & 0xFFFF) + (total >> 16)
    return (total & 0xFFFF) + len(data)


# The data directories that the table shows as parts of the section that holds them.
SHOWN_DIRECTORIES = ((2, "resources"), (5, "relocations"))


def room(data, length):
    """Rows of (part, content, in the file, padding), and the free bytes: from the file's own headers. A
    section that holds the resources or the relocations is followed by a row for each of them and one for
    the rest of its content (in the file and padding None)."""
    pe = Pe(data)
    rows = [("headers", pe.headers_end, pe.size_of_headers, pe.size_of_headers - pe.headers_end)]
    for name, _, virtual_size, rva, raw_size, _ in pe.sections:
        if not raw_size:
            continue
        content = min(virtual_size, raw_size)
        rows.append((name, content, raw_size, raw_size - content))
        parts = []
        for index, label in SHOWN_DIRECTORIES:
            start, size = pe.directory(data, index)
            if size and rva <= start < rva + content:
                parts.append((label, size))
        if parts:
            rows += [("  " + label, size, None, None) for label, size in parts]
            rows.append(("  other", content - sum(size for _, size in parts), None, None))
    return rows, length - pe.end


def table(rows, free, length):
    lines = [f"{'part':<14}{'content':>9}{'in file':>9}{'padding':>9}"]
    for name, content, size, padding in rows:
        lines.append(f"{name:<14}{content:>9}" + (f"{size:>9}{padding:>9}" if size is not None else ""))
    sections = [row for row in rows if row[2] is not None]
    used = sum(size for _, _, size, _ in sections)
    lines.append(f"{'image':<14}{sum(c for _, c, _, _ in sections):>9}{used:>9}"
                 f"{sum(p for *_, p in sections):>9}")
    lines.append(f"free {free} of {length} bytes")
    return "\n".join(lines) + "\n"


def main(image, output, length, report):
    length = int(length)
    with open(image, "rb") as f:
        data = bytearray(f.read())
    set_import_directory(data, Pe(data))
    set_resource_size(data, Pe(data))
    data = fold_relocations(data, Pe(data))
    data = tighten_headers(data, Pe(data))
    pe = Pe(data)
    if pe.end > length:
        raise Fault(f"the stub image is {pe.end} bytes, larger than {length}")
    data = data[:pe.end] + bytes(length - pe.end)
    struct.pack_into("<I", data, pe.checksum_at, checksum(data, pe.checksum_at))
    rows, free = room(data, length)
    text = table(rows, free, length)
    with open(output + ".part", "wb") as f:
        f.write(data)
    with open(report, "w") as f:
        f.write(text)
    os.replace(output + ".part", output)
    sys.stdout.write(text)


if __name__ == "__main__":
    try:
        main(*sys.argv[1:])
    except Fault as fault:
        sys.exit(f"finish_stub.py: {fault}")
