#!/usr/bin/env python3
"""Makes a combined file without the packer: the stub followed by a ZIP of a folder, written by Python's
zipfile (deflated; names relative to the folder, '/' separated, directories implied by the paths).

usage: combine_folder.py STUB FOLDER OUTPUT
"""
import io
import pathlib
import sys
import zipfile


def main():
    stub, folder, output = (pathlib.Path(a) for a in sys.argv[1:4])
    archive = io.BytesIO()
    with zipfile.ZipFile(archive, "w", zipfile.ZIP_DEFLATED) as z:
        for path in sorted(folder.rglob("*")):
            if path.is_file():
                z.write(path, path.relative_to(folder).as_posix())
    output.parent.mkdir(parents=True, exist_ok=True)
    output.write_bytes(stub.read_bytes() + archive.getvalue())
    print(output)


if __name__ == "__main__":
    main()
