#!/usr/bin/env python3
"""Checks that README's table of exit codes (under "Unattended installs") is the list in extract/exit_codes.h,
the one the stub is built with: the same codes in the same order, each with the text of its comment.

usage: check_exit_codes.py EXIT_CODES.h README.md
"""
import re
import sys


def header_codes(path):
    codes = []
    for line in open(path, encoding="utf-8"):
        found = re.match(r"\s*Exit\w+\s*=\s*(\d+),\s*//\s*(.+?)\s*$", line)
        if found:
            codes.append((int(found.group(1)), found.group(2)))
    return codes


def readme_codes(path):
    text = open(path, encoding="utf-8").read()
    start = text.find("\n## Unattended installs\n")
    if start < 0:
        raise SystemExit("README has no section 'Unattended installs'")
    section = text[start + 1:]
    section = section[:section.find("\n## ", 1) if "\n## " in section[1:] else len(section)]
    table = section[section.find("| code | meaning |"):]
    codes = []
    for line in table.splitlines()[2:]:
        found = re.match(r"\|\s*(\d+)\s*\|\s*(.+?)\s*\|\s*$", line)
        if not found:
            break
        codes.append((int(found.group(1)), found.group(2)))
    return codes


def main(header, readme):
    want, got = header_codes(header), readme_codes(readme)
    if not want:
        print(f"no exit codes found in {header}")
        return 1
    if want != got:
        print(f"README's exit codes {got}\ndiffer from {header}'s {want}")
        return 1
    print(f"{len(want)} exit codes, README and {header} agree")
    return 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]))
