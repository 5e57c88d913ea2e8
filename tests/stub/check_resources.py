#!/usr/bin/env python3
"""Checks the stub's application manifest and version resource, read from the PE file itself.

usage: check_resources.py STUB.exe VERSION

The resource directory is walked by hand (type, name, language, data entry). The manifest (type 24, id 1)
must be well-formed XML (its namespaces resolved, whatever prefixes it uses) that asks for asInvoker without
UI access (an absent uiAccess is false), declares exactly the supported Windows
versions from Vista to 10/11, declare system DPI awareness (dpiAware true, so that Windows does not stretch
the dialogs at display scales above 100%), declare longPathAware true (paths past 260 characters on Windows 10
and 11) and hold nothing else (no dependency on Common-Controls 6). The version resource
(type 16, id 1) must carry the fixed file and product version VERSION and the strings ProductName,
FileDescription, FileVersion, ProductVersion and OriginalFilename.
"""
import re
import struct
import sys
import xml.etree.ElementTree as ET

RT_VERSION, RT_MANIFEST = 16, 24
SUPPORTED_OS = {
    "{e2011457-1546-43c5-a5fe-008deee3d3f0}": "Vista",
    "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}": "7",
    "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}": "8",
    "{1f676c76-80e1-4239-95bb-83d0f6d0da78}": "8.1",
    "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}": "10/11",
}
ASM_V1 = "{urn:schemas-microsoft-com:asm.v1}"
WINDOWS_SETTINGS = "{http://schemas.microsoft.com/SMI/2005/WindowsSettings}"
WINDOWS_SETTINGS_2016 = "{http://schemas.microsoft.com/SMI/2016/WindowsSettings}"
ASM_V3 = "{urn:schemas-microsoft-com:asm.v3}"
COMPAT = "{urn:schemas-microsoft-com:compatibility.v1}"


class Fault(Exception):
    pass


def u16(data, at):
    return struct.unpack_from("<H", data, at)[0]


def u32(data, at):
    return struct.unpack_from("<I", data, at)[0]


def resource_section(pe):
    """The resource directory's bytes and a function that maps an RVA to a file offset."""
    if pe[:2] != b"MZ":
        raise Fault("no MZ header")
    header = u32(pe, 0x3C)
    if pe[header:header + 4] != b"PE\0\0":
        raise Fault("no PE signature")
    coff = header + 4
    sections, optional_size = u16(pe, coff + 2), u16(pe, coff + 16)
    optional = coff + 20
    if u16(pe, optional) != 0x10B:
        raise Fault("not a PE32 optional header")
    if u32(pe, optional + 92) <= 2:
        raise Fault("the optional header has no resource directory entry")
    resource_rva, resource_size = struct.unpack_from("<II", pe, optional + 96 + 2 * 8)
    if resource_rva == 0 or resource_size == 0:
        raise Fault("no resource directory")
    table = []
    for i in range(sections):
        at = optional + optional_size + 40 * i
        virtual_size, rva, raw_size, raw_offset = struct.unpack_from("<IIII", pe, at + 8)
        table.append((rva, max(virtual_size, raw_size), raw_offset, raw_size))

    def offset(target, length):
        for rva, span, raw_offset, raw_size in table:
            if rva <= target and target + length <= rva + min(span, raw_size):
                return raw_offset + target - rva
        raise Fault(f"RVA {target:#x}+{length} lies in no section's file data")

    return offset(resource_rva, resource_size), offset


def resources(pe):
    """Every resource as {(type, name, language): bytes}; names are ids or strings."""
    base, offset = resource_section(pe)
    found = {}

    def label(entry):
        if entry & 0x80000000:
            at = base + (entry & 0x7FFFFFFF)
            return pe[at + 2:at + 2 + 2 * u16(pe, at)].decode("utf-16-le")
        return entry

    def walk(at, path, depth):
        named, ids = u16(pe, at + 12), u16(pe, at + 14)
        for i in range(named + ids):
            entry, target = struct.unpack_from("<II", pe, at + 16 + 8 * i)
            key = path + (label(entry),)
            if target & 0x80000000:
                if depth == 2:
                    raise Fault(f"resource {key}: a directory where a data entry belongs")
                walk(base + (target & 0x7FFFFFFF), key, depth + 1)
            elif depth != 2:
                raise Fault(f"resource {key}: a data entry at level {depth}")
            else:
                rva, size = struct.unpack_from("<II", pe, base + target)
                start = offset(rva, size)
                found[key] = pe[start:start + size]

    walk(base, (), 0)
    return found


def only(found, kind, name):
    matches = [data for (t, n, _), data in found.items() if t == kind and n == name]
    if len(matches) != 1:
        raise Fault(f"{len(matches)} resources of type {kind} with id {name}, expected one")
    return matches[0]


def check_manifest(data):
    if data.startswith(b"\xef\xbb\xbf"):
        raise Fault("the manifest starts with a byte order mark")
    try:
        root = ET.fromstring(data)
    except ET.ParseError as error:
        raise Fault(f"the manifest is not well-formed XML: {error}")
    if root.tag != ASM_V1 + "assembly" or root.get("manifestVersion") != "1.0":
        raise Fault(f"the manifest's root is {root.tag} {root.attrib}, not an asm.v1 assembly 1.0")
    levels = root.findall(f"{ASM_V3}trustInfo/{ASM_V3}security/{ASM_V3}requestedPrivileges/"
                          f"{ASM_V3}requestedExecutionLevel")
    # uiAccess is false unless the attribute says otherwise.
    if [(level.get("level"), level.get("uiAccess", "false")) for level in levels] != [("asInvoker", "false")]:
        raise Fault(f"requestedExecutionLevel is {[level.attrib for level in levels]}, "
                    "not one asInvoker without uiAccess")
    ids = [entry.get("Id")
           for entry in root.findall(f"{COMPAT}compatibility/{COMPAT}application/{COMPAT}supportedOS")]
    if sorted(ids) != sorted(SUPPORTED_OS):
        raise Fault(f"supportedOS ids {ids}, expected those of {', '.join(SUPPORTED_OS.values())}")
    settings = root.findall(f"{ASM_V3}application/{ASM_V3}windowsSettings/*")
    wanted = [(WINDOWS_SETTINGS + "dpiAware", "true"), (WINDOWS_SETTINGS_2016 + "longPathAware", "true")]
    if sorted((setting.tag, setting.text) for setting in settings) != sorted(wanted):
        raise Fault(f"windowsSettings hold {[(s.tag, s.text) for s in settings]}, not dpiAware and longPathAware true")
    # Nothing else: above all no dependency, through which Common-Controls 6 would change the dialogs' look.
    known = (ASM_V3 + "trustInfo", COMPAT + "compatibility", ASM_V3 + "application")
    extra = [child.tag for child in root if child.tag not in known]
    if extra:
        raise Fault(f"the manifest holds {extra} besides trustInfo, compatibility and application")
    if data != data.strip() or re.search(rb">\s+<", data):
        raise Fault("the manifest keeps whitespace between its elements")
    print(f"manifest: {len(data)} bytes, asInvoker, dpiAware, longPathAware, supported OS: {', '.join(SUPPORTED_OS[i] for i in ids)}")


def check_version(data, version):
    def block(at):
        """One node: (key, value bytes, value type, children, end)."""
        length, value_length, kind = struct.unpack_from("<HHH", data, at)
        if length < 6 or at + length > len(data):
            raise Fault(f"a version node at {at} of length {length} does not fit")
        end = data.index(b"\0\0", at + 6)
        while (end - at - 6) % 2:
            end = data.index(b"\0\0", end + 1)
        key = data[at + 6:end].decode("utf-16-le")
        value = (end + 2 + 3) & ~3
        size = value_length * 2 if kind == 1 else value_length
        children, child = [], (value + size + 3) & ~3
        while child < at + length:
            node = block(child)
            children.append(node)
            child = (node[4] + 3) & ~3
        return key, data[value:value + size], kind, children, at + length

    key, fixed, _, children, _ = block(0)
    if key != "VS_VERSION_INFO" or len(fixed) != 52 or u32(fixed, 0) != 0xFEEF04BD:
        raise Fault(f"the version resource starts with {key!r} and no VS_FIXEDFILEINFO")
    numbers = tuple(int(n) for n in version.split(".")) + (0,) * (4 - len(version.split(".")))
    file_version = (u16(fixed, 10), u16(fixed, 8), u16(fixed, 14), u16(fixed, 12))
    product_version = (u16(fixed, 18), u16(fixed, 16), u16(fixed, 22), u16(fixed, 20))
    if file_version != numbers or product_version != numbers:
        raise Fault(f"fixed file version {file_version}, product version {product_version}, expected {numbers}")
    strings = {}
    for child_key, _, _, tables, _ in children:
        if child_key == "StringFileInfo":
            for _, _, _, entries, _ in tables:
                for name, value, _, _, _ in entries:
                    strings[name] = value.decode("utf-16-le").rstrip("\0")
    expected = {"ProductName": "Quillet Self Extractor", "FileVersion": version, "ProductVersion": version}
    for name, value in expected.items():
        if strings.get(name) != value:
            raise Fault(f"version string {name} is {strings.get(name)!r}, expected {value!r}")
    for name in ("FileDescription", "OriginalFilename"):
        if not strings.get(name):
            raise Fault(f"version string {name} is missing")
    print("version: " + ", ".join(f"{name}={value!r}" for name, value in sorted(strings.items())))


def main():
    stub, version = sys.argv[1], sys.argv[2]
    with open(stub, "rb") as file:
        pe = file.read()
    try:
        found = resources(pe)
        print("resources (type, id, language): " + ", ".join(str(key) for key in sorted(found, key=str)))
        check_manifest(only(found, RT_MANIFEST, 1))
        check_version(only(found, RT_VERSION, 1), version)
    except (Fault, struct.error, ValueError, IndexError) as error:
        print(f"{stub}: {error}")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
