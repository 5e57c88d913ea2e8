#!/usr/bin/env python3
"""Checks that the stub leaves at least MINIMUM bytes free, read from stub.exe's own headers.

usage: check_room.py STUB.exe LENGTH MINIMUM BASELINE

Prints the table of the headers and sections (the one the build prints). When fewer than MINIMUM bytes are
free it fails and names every part whose content grew against BASELINE, the table as it stood when the
room was last measured (tests/stub/stub_size_baseline.txt), and by how many bytes.
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "cmake"))
import finish_stub  # noqa: E402


def baseline_content(path):
    content = {}
    with open(path) as f:
        for line in f:
            fields = line.split()
            if len(fields) in (2, 4) and fields[1].isdigit():
                content[fields[0]] = int(fields[1])
    return content


def main(stub, length, minimum, baseline):
    length, minimum = int(length), int(minimum)
    with open(stub, "rb") as f:
        data = f.read()
    rows, free = finish_stub.room(data, length)
    sys.stdout.write(finish_stub.table(rows, free, length))
    if free >= minimum:
        print(f"{free} bytes free, at least {minimum} wanted")
        return 0
    before = baseline_content(baseline)
    grew = []
    for name, content, _, _ in rows:
        name = name.strip()
        if name in before and content > before[name]:
            grew.append(f"{name} grew by {content - before[name]} bytes ({before[name]} -> {content})")
        elif name not in before:
            grew.append(f"{name} is new ({content} bytes)")
    for name in sorted(set(before) - {row[0].strip() for row in rows} - {"image"}):
        grew.append(f"{name} is gone")
    print(f"only {free} bytes free, at least {minimum} wanted: " + ("; ".join(grew) or "no part grew"))
    return 1


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]))
