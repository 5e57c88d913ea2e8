#!/usr/bin/env python3
"""Makes the inflate benchmark's corpus into the directory given: a tar of /usr/include (text) and the
host compiler's cc1plus (machine code; its largest binary when there is no cc1plus), each as a raw DEFLATE
stream at zlib levels 6 and 9: include.6.deflate, include.9.deflate, compiler.6.deflate,
compiler.9.deflate."""
import io
import os
import pathlib
import subprocess
import sys
import tarfile
import zlib


def include_tar():
    buffer = io.BytesIO()
    with tarfile.open(fileobj=buffer, mode="w", format=tarfile.GNU_FORMAT) as tar:
        tar.add("/usr/include", arcname="include", recursive=True)
    return buffer.getvalue()


def compiler_binary():
    # The directory that holds the compiler proper (cc1, cc1plus, ...): its cc1plus, else its largest file
    # (other front ends installed beside it, such as gnat1, would make the figures of machines differ).
    cc1 = subprocess.run(["gcc", "-print-prog-name=cc1"], check=True, stdout=subprocess.PIPE,
                         text=True).stdout.strip()
    directory = pathlib.Path(cc1).parent
    chosen = directory / "cc1plus"
    if not chosen.is_file():
        files = [p for p in directory.iterdir() if p.is_file() and not p.is_symlink()]
        chosen = max(files, key=lambda p: p.stat().st_size)
    return chosen, chosen.read_bytes()


def deflate(data, level):
    z = zlib.compressobj(level, zlib.DEFLATED, -15, 9)
    return z.compress(data) + z.flush()


def main():
    out = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else "bench-corpus")
    out.mkdir(parents=True, exist_ok=True)
    binary, machine_code = compiler_binary()
    sources = {"include": include_tar(), "compiler": machine_code}
    print(f"include: tar of /usr/include, {len(sources['include'])} bytes")
    print(f"compiler: {binary}, {len(machine_code)} bytes")
    for name, data in sources.items():
        for level in (6, 9):
            path = out / f"{name}.{level}.deflate"
            stream = deflate(data, level)
            path.write_bytes(stream)
            print(f"{path}: {len(stream)} bytes")


if __name__ == "__main__":
    main()
