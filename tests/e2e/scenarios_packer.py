"""Round trips through the packer: sfxpack makes the combined file (from a folder, or by converting an
archive that another ZIP writer made), `sfxpack test` passes it, and the real stub extracts all of it into a
tree identical to the source, byte for byte."""
import os
import pathlib
import random
import shutil
import subprocess
import zipfile

from run_scenarios import EXTRACT, packed
from scenarios_names import world
from fixtures_names import UNIX_TIME

PASSWORD = "Open Sesame 42!"
DONE = ("box", "Done", "Extraction completed successfully.")


def source_tree():
    """Several levels of folders; stored entries of exactly one and of several 32768-byte chunks; deflated
    data whose compressed size spans several input buffers; an empty file; a name with spaces."""
    rng = random.Random(7)
    words = [b"archive", b"stub", b"window", b"deflate", b"entry", b"header", b"quillet", b"zip", b"\n"]
    prose = b" ".join(rng.choice(words) for _ in range(60000))
    return {
        "readme.txt": b"Read me first.\r\n",
        "empty.txt": b"",
        "docs/guide.txt": prose,
        "docs/numbers.txt": "".join(f"{i}\n" for i in range(30000)).encode(),
        "docs/img/chunk.bin": rng.randbytes(32768),
        "docs/img/noise.bin": rng.randbytes(100001),
        "docs/img/deep/er/still/leaf name.txt": b"at the bottom\n",
        "data/zeros.bin": bytes(70000),
    }


TREE = source_tree()


def write_tree(root):
    for name, data in TREE.items():
        path = root / name
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_bytes(data)
    return root


def created(*options):
    """sfxpack create of the folder's contents (with an empty folder in it, which comes out too)."""
    def recipe(folder):
        (write_tree(folder / "src") / "docs" / "nothing").mkdir()
        (folder / "password.txt").write_text(PASSWORD + "\n")
        return [["create", *options, "packed.exe", "src/."], ["test", "--password-file", "password.txt", "packed.exe"]]
    return packed(recipe)


SAMPLES = pathlib.Path(__file__).resolve().parents[2] / "samples"


def demo():
    """The sample folder, packed as scripts/demo.sh packs it."""
    def recipe(folder):
        shutil.copytree(SAMPLES, folder / "samples")
        return [["create", "packed.exe", "samples/."], ["test", "packed.exe"]]
    return packed(recipe)


def zipfile_writer(src, archive):
    with zipfile.ZipFile(archive, "w") as z:
        for i, path in enumerate(sorted(p for p in src.rglob("*") if p.is_file())):
            method = zipfile.ZIP_STORED if i % 2 else zipfile.ZIP_DEFLATED
            z.write(path, path.relative_to(src).as_posix(), compress_type=method)


def converted(writer, password=None):
    """sfxpack convert of an archive of the folder written by another tool."""
    def recipe(folder):
        src = write_tree(folder / "src")
        archive = folder / "in.zip"
        if writer == "zip-pipe":  # Info-ZIP writing to a pipe: every entry has its sizes in a data descriptor
            secret = f"-P '{password}' " if password else ""
            subprocess.run(f"zip -q -r {secret}- . | cat > {archive}", shell=True, cwd=src, check=True)
        elif writer == "zip-file":  # Info-ZIP to a file, with a comment: extended timestamps that convert keeps
            subprocess.run(["zip", "-q", "-r", str(archive), "."], cwd=src, check=True)
            subprocess.run(["zip", "-q", "-z", str(archive)], input=b"Packed for the test.\n", check=True)
        elif writer == "bsdtar":
            subprocess.run(["bsdtar", "--format", "zip", "-cf", str(archive), "."], cwd=src, check=True)
        else:
            zipfile_writer(src, archive)
        (folder / "password.txt").write_text((password or "unused") + "\n")
        return [["convert", "packed.exe", "in.zip"], ["test", "--password-file", "password.txt", "packed.exe"]]
    return packed(recipe)


def infozip_converted(folder):
    """Info-ZIP zip's archive of names beyond ASCII, made on Linux (unmarked UTF-8, made on Unix, the times in
    extended timestamp fields), through sfxpack.exe convert, whose records say MS-DOS."""
    shutil.copy(pathlib.Path(os.environ["SFX_FIXTURES"]) / "names_infozip.zip", folder / "infozip.zip")
    return [["convert", "packed.exe", "infozip.zip"], ["test", "packed.exe"]]


PLAIN = [("click", EXTRACT), DONE, ("exit_by_button",), ("files", TREE)]
ENCRYPTED = [("click", EXTRACT),
             ("dialog", "Enter Password...", ""),  # asked once: the password is kept for the other entries
             ("settext", "dialog", 101, PASSWORD),
             ("press", 1),
             DONE, ("exit_by_button",), ("files", TREE)]

def with_folders(files, *empty):
    """The disk step of these files, their folders and the empty folders."""
    expected = dict(files)
    for name in list(files) + [folder + "/" for folder in empty]:
        parts = name.split("/")
        for i in range(1, len(parts)):
            expected["/".join(parts[:i])] = None
    return ("disk", expected)


CREATED = PLAIN + [with_folders(TREE, "docs/nothing")]
CREATED_ENCRYPTED = ENCRYPTED + [with_folders(TREE, "docs/nothing")]

SCENARIOS = [
    ("packer", "the demo's sample folder", demo(),
     [("click", EXTRACT), DONE, ("exit_by_button",),
      ("files", {p.relative_to(SAMPLES).as_posix(): p.read_bytes() for p in SAMPLES.rglob("*") if p.is_file()})]),
    ("packer", "create, level 9", created(), CREATED),
    ("packer", "create, level 1, encrypted", created("-1", "--password-file", "password.txt"), CREATED_ENCRYPTED),
    ("packer", "convert Info-ZIP to a pipe", converted("zip-pipe"), PLAIN),
    ("packer", "convert Info-ZIP to a pipe, encrypted", converted("zip-pipe", PASSWORD), ENCRYPTED),
    ("packer", "convert zipfile, stored and deflated", converted("zipfile"), PLAIN),
    ("packer", "convert Info-ZIP to a file, times and comment kept", converted("zip-file"), PLAIN),
    ("packer", "convert bsdtar", converted("bsdtar"), PLAIN),
    # The names stay UTF-8 for the stub on a system of any code page, and the times those of the files.
    ("packer", "convert Info-ZIP names made on Unix, on a Russian system", packed(infozip_converted),
     world(("locale", "ru_RU.UTF-8"), UNIX_TIME)),
    ("packer", "convert Info-ZIP names made on Unix, on a Chinese system", packed(infozip_converted),
     world(("locale", "zh_CN.UTF-8"), UNIX_TIME)),
]
