#!/usr/bin/env python3
"""Tests of sfxpack, the packer, driven from the command line. Archives come from Python's zipfile,
Info-ZIP zip and bsdtar, and the combined files that sfxpack writes are read back with zipfile, bsdtar and
sfxpack's own list and test (the stub's walk and decoders, built natively).

Run one group: SFXPACK=path/to/sfxpack SFXPACK_STUB=path/to/stub.exe sfxpack_test.py CreateTests
(SFXPACK_RUNNER, when set, is the command that runs sfxpack, e.g. the Win32 build's wine-run.)"""
import os
import pathlib
import pty
import random
import re
import resource
import select
import shutil
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import time
import unittest
import warnings
import zipfile
import zlib

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[3] / "tests"))
from stub_length import STUB_LENGTH  # noqa: E402

SFXPACK = os.environ.get("SFXPACK", "sfxpack")
RUNNER = [r for r in os.environ.get("SFXPACK_RUNNER", "").split() if r]
STUB = os.environ.get("SFXPACK_STUB", "")
PASSWORD = "Open Sesame 42!"


def sfxpack(*args, cwd=None, env=None, preexec_fn=None):
    """Runs sfxpack without a controlling terminal (so it never prompts) and returns the finished process."""
    full_env = dict(os.environ)
    full_env.pop("SOURCE_DATE_EPOCH", None)
    full_env.update(env or {})
    return subprocess.run(RUNNER + [SFXPACK] + [str(a) for a in args], cwd=cwd, env=full_env,
                          stdin=subprocess.DEVNULL, capture_output=True, text=True, errors="replace",
                          start_new_session=True, timeout=300, preexec_fn=preexec_fn)


def sfxpack_on_terminal(args, answers, cwd):
    """Runs sfxpack on a pseudo-terminal of its own, answering each password prompt with the next of answers
    (an empty line when they run out). Returns the exit code, all it wrote, and the number of prompts."""
    pid, fd = pty.fork()
    if pid == 0:
        os.chdir(cwd)
        os.execvp((RUNNER + [SFXPACK])[0], RUNNER + [SFXPACK] + [str(a) for a in args])
    output, prompts = b"", 0
    try:
        while True:
            ready, _, _ = select.select([fd], [], [], 60)
            if not ready:
                os.kill(pid, signal.SIGKILL)
                raise AssertionError("sfxpack hangs at: " + output.decode(errors="replace"))
            try:
                chunk = os.read(fd, 4096)
            except OSError:  # the terminal closes with the program
                break
            if not chunk:
                break
            output += chunk
            while output.count(b"Password for") > prompts:
                os.write(fd, (answers[prompts] if prompts < len(answers) else "").encode() + b"\n")
                prompts += 1
    finally:
        _, status = os.waitpid(pid, 0)
        os.close(fd)
    return os.waitstatus_to_exitcode(status), output.decode(errors="replace").replace("\r\n", "\n"), prompts


def entries_zip(path, entries):
    """An archive by zipfile of (name, data) pairs, stored, in the order given (duplicates too)."""
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")  # zipfile warns of a name given twice, and writes it
        with zipfile.ZipFile(path, "w") as archive:
            for name, data in entries:
                archive.writestr(zipfile.ZipInfo(name, (2020, 1, 1, 0, 0, 0)), data)
    return path


def miscounted_archive(path):
    """Three entries in the central directory, and an end record that counts two."""
    entries_zip(path, [("a.txt", b"a"), ("b.txt", b"b"), ("c.txt", b"c")])
    raw = bytearray(path.read_bytes())
    struct.pack_into("<HH", raw, raw.rfind(b"PK\x05\x06") + 8, 2, 2)
    path.write_bytes(raw)
    return path


def folder_with_data(path):
    """A folder entry whose CRC-32 (in both headers) says that it holds data."""
    entries_zip(path, [("dir/", b""), ("dir/a.txt", b"a")])
    raw = bytearray(path.read_bytes())
    for signature, at in ((b"PK\x03\x04", 14), (b"PK\x01\x02", 16)):
        struct.pack_into("<I", raw, raw.find(signature) + at, 0x12345678)
    path.write_bytes(raw)
    return path


def raw_zip(path, entries):
    """A stored archive made by hand: entries of (name bytes, data, flags, extra field, version made by), the
    extra field in both headers, every entry dated 2020-01-01."""
    body, central = bytearray(), bytearray()
    for name, data, flags, extra, made_by in entries:
        crc, offset = zlib.crc32(data), len(body)
        fields = (flags, 0, 0, 0x5021, crc, len(data), len(data), len(name), len(extra))
        body += b"PK\3\4" + struct.pack("<HHHHHIIIHH", 10, *fields) + name + extra + data
        central += (b"PK\1\2" + struct.pack("<HHHHHHIIIHHHHHII", made_by, 10, *fields, 0, 0, 0, 0, offset) +
                    name + extra)
    end = struct.pack("<HHHHIIH", 0, 0, len(entries), len(entries), len(central), len(body), 0)
    path.write_bytes(bytes(body + central + b"PK\5\6" + end))
    return path


def unicode_path(stored, name):
    """Info-ZIP's Unicode path field (0x7075) of a name, written for the stored bytes."""
    field = b"\x01" + struct.pack("<I", zlib.crc32(stored)) + name.encode()
    return struct.pack("<HH", 0x7075, len(field)) + field


def listed_names(listing):
    """The names of sfxpack list's entry lines."""
    return [line.split("  ")[-1].lstrip() for line in listing.splitlines()
            if re.match(r" +\d+ +\d+ .* \d{4}-\d\d-\d\d \d\d:\d\d ", line)]


def make_tree(root):
    """A small source tree: text, an incompressible file over 32 KiB, an empty file, nested folders, a
    name with spaces and one beyond ASCII. Returns {stored name: bytes} for the files."""
    rng = random.Random(7)
    files = {
        "a.txt": b"hello\n",
        "empty.dat": b"",
        "docs/readme.txt": b"read me\n" * 5000,
        "docs/sub/random.bin": bytes(rng.getrandbits(8) for _ in range(70000)),
        "docs/sub/numbers.txt": "".join(f"{i}\n" for i in range(20000)).encode(),
        "with space/na\u00efve.txt": b"caf\xc3\xa9\n",
    }
    for name, data in files.items():
        path = root / name
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_bytes(data)
    return files


def read_tree(root):
    return {p.relative_to(root).as_posix(): p.read_bytes() for p in root.rglob("*") if p.is_file()}


def local_headers(data):
    """The local headers of a combined file, walked the way the stub walks them, as dicts."""
    headers, at = [], STUB_LENGTH
    while data[at:at + 4] == b"PK\x03\x04":
        (_, _, flags, method, mtime, _, crc, csize, usize, nlen, elen) = struct.unpack_from("<IHHHHHIIIHH", data, at)
        name = data[at + 30:at + 30 + nlen].decode("utf-8", "replace")
        headers.append(dict(offset=at, flags=flags, method=method, time=mtime, crc=crc, csize=csize,
                            usize=usize, name=name, data=at + 30 + nlen + elen))
        at += 30 + nlen + elen + csize
    return headers, at


def hand_local(name, data, flags=0, extra=b"", crc=None, size=None):
    """A stored entry's local header and data, true to the data unless crc or size (both sizes) says otherwise."""
    crc = zlib.crc32(data) if crc is None else crc
    size = len(data) if size is None else size
    return (struct.pack("<IHHHHHIIIHH", 0x04034B50, 20, flags, 0, 0, 0, crc, size, size, len(name), len(extra))
            + name + extra + data)


def hand_layout(entries, records=None, gap=b"", comment=b""):
    """A hand-made stored archive: entries (name, data, local header changes), gap after each entry's data,
    and records (entry index, central header changes) in their order, one per entry unless given."""
    body, offsets = b"", []
    for name, data, changes in entries:
        offsets.append(len(body))
        body += hand_local(name, data, **changes) + gap
    directory = b""
    for index, changes in records or [(i, {}) for i in range(len(entries))]:
        name, data, _ = entries[index]
        flags, extra = changes.get("flags", 0), changes.get("extra", b"")
        made, attributes = changes.get("made", 20), changes.get("attributes", 0)
        directory += (struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, made, 20, flags, 0, 0, 0, zlib.crc32(data),
                                  len(data), len(data), len(name), len(extra), 0, 0, 0, attributes, offsets[index])
                      + name + extra)
    count = len(records) if records else len(entries)
    return body + directory + struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, count, count, len(directory), len(body),
                                          len(comment)) + comment


def streamed_stored(path):
    """A stored entry by zipfile written to a pipe: flag bit 3, no sizes in the local header, a descriptor."""
    sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[3] / "tests" / "fixtures"))
    from fixtures_directory import Unseekable
    out = Unseekable()
    with zipfile.ZipFile(out, "w", zipfile.ZIP_STORED) as archive:
        with archive.open("a.txt", "w") as entry:
            entry.write(b"alpha")
    return bytes(out.data)


def unicode_path_field(text, stored):
    """Info-ZIP's Unicode path field, written for the stored name."""
    return struct.pack("<HHBI", 0x7075, 5 + len(text), 1, zlib.crc32(stored)) + text


class Case(unittest.TestCase):
    def setUp(self):
        self.dir = pathlib.Path(tempfile.mkdtemp(prefix="sfxpack-test-"))
        self.addCleanup(shutil.rmtree, self.dir, ignore_errors=True)

    def password_file(self, text=PASSWORD):
        path = self.dir / "password.txt"
        path.write_text(text + "\n")
        return path

    def assert_ok(self, process):
        self.assertEqual(process.returncode, 0, process.stdout + process.stderr)

    def assert_left_nothing(self, out):
        """A refusal leaves no output and no temporary file behind."""
        self.assertFalse(out.exists(), f"{out} was written")
        leftovers = [p.name for p in out.parent.iterdir() if ".sfxpack-" in p.name]
        self.assertEqual(leftovers, [])

    def assert_readers_agree(self, combined, files, password=None):
        """zipfile and bsdtar open the combined file as it is and extract exactly the given files; the
        stub's walk (sfxpack test) passes every entry; the stub's bytes come first."""
        data = combined.read_bytes()
        if STUB:
            self.assertEqual(data[:STUB_LENGTH], pathlib.Path(STUB).read_bytes())
        with zipfile.ZipFile(combined) as archive:
            if password:
                archive.setpassword(password.encode())
            names = [i.filename for i in archive.infolist() if not i.is_dir()]
            self.assertEqual(sorted(names), sorted(files))
            for name in names:
                self.assertEqual(archive.read(name), files[name], name)
        out = self.dir / ("bsdtar-" + combined.stem)
        out.mkdir()
        command = ["bsdtar", "-xf", str(combined), "-C", str(out)]
        if password:
            command[1:1] = ["--passphrase", password]
        subprocess.run(command, check=True, capture_output=True)
        self.assertEqual(read_tree(out), files)
        args = ["test", combined] if not password else ["test", "--password-file", self.password_file(password),
                                                        combined]
        result = sfxpack(*args)
        self.assert_ok(result)
        self.assertRegex(result.stdout, rf"\nall passed: {len(files)} files?, \d+ folders?\n")
        # Every local header carries the real sizes and CRC-32, as the central directory has them.
        headers, end = local_headers(data)
        # The central directory follows the last entry, and its offsets count from the start of the file.
        record = data.rfind(b"PK\x05\x06")
        (_, _, _, _, count, directory_size, directory_offset, comment) = struct.unpack_from("<IHHHHIIH", data, record)
        self.assertEqual((directory_offset, directory_offset + directory_size + 22 + comment), (end, len(data)))
        self.assertEqual(count, len(headers))
        at = directory_offset
        for header in headers:
            self.assertEqual(data[at:at + 4], b"PK\x01\x02")
            self.assertEqual(struct.unpack_from("<I", data, at + 42)[0], header["offset"])
            at += 46 + sum(struct.unpack_from("<HHH", data, at + 28))
        with zipfile.ZipFile(combined) as archive:
            for header, info in zip(headers, archive.infolist()):
                self.assertEqual((header["name"], header["offset"], header["crc"], header["csize"], header["usize"]),
                                 (info.filename, info.header_offset, info.CRC, info.compress_size, info.file_size))
        return headers


class CreateTests(Case):
    def test_round_trip_at_several_levels(self):
        files = make_tree(self.dir / "src")
        for level, methods in (("-0", {0}), ("-1", {0, 8}), ("-9", {0, 8})):
            with self.subTest(level=level):
                out = self.dir / f"out{level}.exe"
                result = sfxpack("create", level, out, str(self.dir / "src") + "/.")
                self.assert_ok(result)
                # No warning (a name beyond ASCII is written in UTF-8, marked), no progress line off a terminal.
                self.assertEqual(result.stderr, "")
                headers = self.assert_readers_agree(out, files)
                self.assertEqual({h["method"] for h in headers}, methods)
                names = [h["name"] for h in headers]
                self.assertEqual(names, sorted(names))
                by_name = {h["name"]: h for h in headers}
                # Incompressible data is stored, compressible data deflated (above level 0).
                self.assertEqual(by_name["docs/sub/random.bin"]["method"], 0)
                if level != "-0":
                    self.assertEqual(by_name["docs/readme.txt"]["method"], 8)
                    self.assertLess(by_name["docs/readme.txt"]["csize"], 1000)

    def test_encrypted_round_trip(self):
        files = make_tree(self.dir / "src")
        out = self.dir / "secret.exe"
        self.assert_ok(sfxpack("create", "--password-file", self.password_file(), out, str(self.dir / "src") + "/."))
        headers = self.assert_readers_agree(out, files, password=PASSWORD)
        self.assertTrue(all(h["flags"] & 1 for h in headers))
        self.assertTrue(all(h["flags"] & 8 == 0 for h in headers))
        self.assertEqual({h["method"] for h in headers}, {0, 8})
        # A wrong password fails every entry; none at all (no terminal) fails them too.
        wrong = sfxpack("test", "--password-file", self.password_file("not it"), out)
        self.assertEqual(wrong.returncode, 1)
        self.assertIn("FAILED  docs\\readme.txt", wrong.stdout)
        none = sfxpack("test", out)
        self.assertEqual(none.returncode, 1)
        self.assertIn("no password was given", none.stdout)

    def test_stored_names_follow_the_paths_given(self):
        make_tree(self.dir / "src")
        cases = (
            (["src"], {"src/a.txt", "src/docs/readme.txt"}),
            (["src/."], {"a.txt", "docs/readme.txt"}),
            (["src/docs/", "src/a.txt"], {"docs/readme.txt", "a.txt"}),
            (["src/docs/sub/random.bin"], {"random.bin"}),
        )
        for paths, some in cases:
            with self.subTest(paths=paths):
                out = self.dir / "names.exe"
                self.assert_ok(sfxpack("create", out, *paths, cwd=self.dir))
                with zipfile.ZipFile(out) as archive:
                    names = set(archive.namelist())
                self.assertTrue(some <= names, names)
                self.assertFalse(any(n.startswith("/") or "\\" in n for n in names))

    def test_source_date_epoch_gives_identical_files(self):
        make_tree(self.dir / "src")
        env = {"SOURCE_DATE_EPOCH": "1700000000"}
        first, second = self.dir / "first.exe", self.dir / "second.exe"
        self.assert_ok(sfxpack("create", first, self.dir / "src", env=env))
        os.utime(self.dir / "src" / "a.txt", (1000000000, 1000000000))
        self.assert_ok(sfxpack("create", second, self.dir / "src", env=env))
        self.assertEqual(first.read_bytes(), second.read_bytes())
        with zipfile.ZipFile(first) as archive:
            self.assertEqual({i.date_time for i in archive.infolist()}, {time.gmtime(1700000000)[:6]})
        bad = sfxpack("create", self.dir / "bad.exe", self.dir / "src", env={"SOURCE_DATE_EPOCH": "soon"})
        self.assertEqual(bad.returncode, 1)
        self.assertIn("SOURCE_DATE_EPOCH", bad.stderr)

    def test_timestamps_come_from_the_files(self):
        """Each entry has the MS-DOS time in the packer's local time and the extended timestamp (0x5455, flag
        bit 0 and the time in UTC) in its local header and its record; bsdtar extracting on a system of
        another time zone gives every file its own moment, also one before 1980, which MS-DOS cannot hold."""
        moments = {"dated.txt": 1234567890, "old.txt": 157766400, "new.txt": 1900000000}  # 2009, 1975, 2030
        src = self.dir / "src"
        src.mkdir()
        for name, moment in moments.items():
            (src / name).write_text(name)
            os.utime(src / name, (moment, moment))
        out = self.dir / "dated.exe"
        self.assert_ok(sfxpack("create", out, "src/.", cwd=self.dir, env={"TZ": "UTC"}))
        data = out.read_bytes()
        with zipfile.ZipFile(out) as archive:
            for info in archive.infolist():
                moment = moments[info.filename]
                expected = struct.pack("<HHBI", 0x5455, 5, 1, moment)
                self.assertEqual(info.extra, expected, info.filename)  # the central record's
                name_length, extra_length = struct.unpack_from("<HH", data, info.header_offset + 26)
                at = info.header_offset + 30 + name_length
                self.assertEqual(data[at:at + extra_length], expected, info.filename)
                utc = time.gmtime(max(moment, 315532800))  # MS-DOS times start in 1980
                self.assertEqual(info.date_time, utc[:5] + (utc[5] // 2 * 2,), info.filename)
        out_dir = self.dir / "x"
        out_dir.mkdir()
        subprocess.run(["bsdtar", "-xf", str(out), "-C", str(out_dir)], check=True,
                       env=dict(os.environ, TZ="Asia/Shanghai"))
        self.assertEqual({p.name: int(p.stat().st_mtime) for p in out_dir.iterdir()}, moments)

    def test_refused_create_keeps_the_old_output(self):
        make_tree(self.dir / "src")
        (self.dir / "src" / "con.txt").write_text("device")
        out = self.dir / "keep.exe"
        out.write_bytes(b"old contents")
        result = sfxpack("create", out, self.dir / "src")
        self.assertEqual(result.returncode, 1)
        self.assertEqual(out.read_bytes(), b"old contents")
        self.assertEqual([p.name for p in self.dir.iterdir() if ".sfxpack-" in p.name], [])

    def test_output_inside_the_folder_is_not_packed_into_itself(self):
        files = make_tree(self.dir / "src")
        out = self.dir / "src" / "self.exe"
        self.assert_ok(sfxpack("create", out, str(self.dir / "src") + "/."))
        result = sfxpack("create", out, str(self.dir / "src") + "/.")
        self.assert_ok(result)
        self.assertIn("skipped: it is the output file", result.stderr)
        with zipfile.ZipFile(out) as archive:
            self.assertEqual(sorted(archive.namelist()), sorted(files))


class ConvertTests(Case):
    def sources(self):
        # Info-ZIP stores names in the bytes of the locale without saying so: ASCII names only here.
        files = make_tree(self.dir / "src")
        shutil.rmtree(self.dir / "src" / "with space")
        del files["with space/na\u00efve.txt"]
        return files, self.dir / "src"

    def zip_from(self, writer, src, out, password=None):
        if writer == "zipfile":
            with zipfile.ZipFile(out, "w") as archive:
                for i, path in enumerate(sorted(p for p in src.rglob("*") if p.is_file())):
                    method = zipfile.ZIP_STORED if i % 2 else zipfile.ZIP_DEFLATED
                    archive.write(path, path.relative_to(src).as_posix(), compress_type=method, compresslevel=6)
        elif writer == "zip-pipe":  # Info-ZIP to a pipe: every entry has a data descriptor
            command = "zip -q -r " + (f"-P '{password}' " if password else "") + "- . | cat > " + str(out)
            subprocess.run(command, shell=True, cwd=src, check=True)
        elif writer == "zip-file":
            command = ["zip", "-q", "-r"] + (["-P", password] if password else []) + [str(out), "."]
            subprocess.run(command, cwd=src, check=True)
        elif writer == "bsdtar":
            subprocess.run(["bsdtar", "--format", "zip", "-cf", str(out), "."], cwd=src, check=True)
        return out

    def test_archives_from_every_writer(self):
        files, src = self.sources()
        for writer, password in (("zipfile", None), ("zip-pipe", None), ("zip-file", None), ("bsdtar", None),
                                 ("zip-pipe", PASSWORD), ("zip-file", PASSWORD)):
            with self.subTest(writer=writer, encrypted=bool(password)):
                source = self.zip_from(writer, src, self.dir / f"in-{writer}-{bool(password)}.zip", password)
                out = self.dir / f"out-{writer}-{bool(password)}.exe"
                self.assert_ok(sfxpack("convert", out, source))
                headers = self.assert_readers_agree(out, files, password=password)
                # The compressed data is reused byte for byte, entry by entry.
                original = source.read_bytes()
                combined = out.read_bytes()
                with zipfile.ZipFile(source) as archive:
                    inputs = {i.filename.removeprefix("./"): i for i in archive.infolist()}
                for header in headers:
                    info = inputs[header["name"]]
                    nlen, elen = struct.unpack_from("<HH", original, info.header_offset + 26)
                    start = info.header_offset + 30 + nlen + elen
                    self.assertEqual(combined[header["data"]:header["data"] + header["csize"]],
                                     original[start:start + info.compress_size], header["name"])
                    # Bit 3 stays only where an encrypted entry's check byte comes from the time.
                    self.assertEqual(bool(header["flags"] & 8), bool(password) and bool(info.flag_bits & 8))

    def test_comment_and_times_are_kept(self):
        files, src = self.sources()
        source = self.zip_from("zip-file", src, self.dir / "commented.zip")
        comment = b"Made for the test."
        subprocess.run(["zip", "-q", "-z", str(source)], input=comment + b"\n", check=True)
        out = self.dir / "commented.exe"
        result = sfxpack("convert", out, source)
        self.assert_ok(result)
        # Info-ZIP writes Unix permissions and owners: dropped, and said so, once.
        self.assertRegex(result.stderr, r"^sfxpack: note: .*commented\.zip: dropped what the stub and ZIP readers do "
                         r"not need: Unix permissions and file attributes \(\d+ entries\), Unix owners \(ux\) "
                         r"\(\d+ entries\)\n$")
        self.assert_readers_agree(out, files)

        def timestamps(extra):
            blocks, at = [], 0
            while at + 4 <= len(extra):
                kind, size = struct.unpack_from("<HH", extra, at)
                if kind == 0x5455:
                    blocks.append(extra[at:at + 4 + size])
                at += 4 + size
            return blocks

        with zipfile.ZipFile(source) as before, zipfile.ZipFile(out) as after:
            self.assertEqual(after.comment, before.comment)
            self.assertTrue(after.comment.startswith(comment))
            raw_before, raw_after = source.read_bytes(), out.read_bytes()
            for old_info, new_info in zip(before.infolist(), after.infolist()):
                self.assertTrue(timestamps(old_info.extra))
                self.assertEqual(new_info.extra, b"".join(timestamps(old_info.extra)), new_info.filename)
                local = [raw[i.header_offset + 30 + struct.unpack_from("<H", raw, i.header_offset + 26)[0]:][
                         :struct.unpack_from("<H", raw, i.header_offset + 28)[0]]
                         for raw, i in ((raw_before, old_info), (raw_after, new_info))]
                self.assertEqual(local[1], b"".join(timestamps(local[0])))
                self.assertEqual(new_info.date_time, old_info.date_time)
        listing = subprocess.run(["bsdtar", "-tvf", str(out)], capture_output=True, text=True, check=True).stdout
        self.assertIn("docs/readme.txt", listing)

    def test_names_as_the_stub_reads_them(self):
        """convert checks and keeps the names that the stub reads: unmarked UTF-8 made on Unix (Info-ZIP zip)
        is marked UTF-8, as the written records say MS-DOS; code page 936 names whose second byte is 0x5C
        (before a '/', at the name's end) are read in --code-page's page, and keep their bytes; a stored
        '?' beside a Unicode path field is the field's name; a folder of a method that the stub does not
        decode is a folder (the walk's own rule)."""
        unix = {"Übersicht.txt": b"u", "Русский/файл.txt": b"r", "中文/文件.txt": b"c"}
        src = self.dir / "unix"
        for name, data in unix.items():
            (src / name).parent.mkdir(parents=True, exist_ok=True)
            (src / name).write_bytes(data)
        subprocess.run(["zip", "-q", "-r", "-D", str(self.dir / "unix.zip"), "."], cwd=src, check=True,
                       env=dict(os.environ, LC_ALL="C.UTF-8"))
        gbk = ["淺/乗.txt", "嘰", "數據.txt"]
        raw_zip(self.dir / "cp936.zip", [(n.encode("gbk"), n.encode(), 0, b"", 0) for n in gbk])
        raw_zip(self.dir / "unicode.zip", [(b"??.txt", b"1", 0, unicode_path(b"??.txt", "日本.txt"), 0),
                                          (b"dir/???.txt", b"2", 0, unicode_path(b"dir/???.txt", "dir/Ελλ.txt"), 0)])
        raw_zip(self.dir / "folder.zip", [(b"d/", b"", 0, b"", 0), (b"d/a.txt", b"a", 0, b"", 0)])
        folder = bytearray((self.dir / "folder.zip").read_bytes())
        for at in (8, folder.find(b"PK\1\2") + 10):
            struct.pack_into("<H", folder, at, 12)  # bzip2, in both headers
        (self.dir / "folder.zip").write_bytes(folder)
        cases = (  # archive, options, names as sfxpack list shows them, names as zipfile reads them
            ("unix", [], [n.replace("/", "\\") for n in unix], list(unix)),
            ("cp936", ["--code-page", "936"], ["淺\\乗.txt", "嘰", "數據.txt"],
             [n.encode("gbk").decode("cp437") for n in gbk]),
            ("unicode", [], ["日本.txt", "dir\\Ελλ.txt"], ["??.txt", "dir/???.txt"]),
            ("folder", [], ["d\\", "d\\a.txt"], ["d/", "d/a.txt"]),
        )
        for label, options, shown, stored in cases:
            with self.subTest(label):
                out = self.dir / f"{label}.exe"
                self.assert_ok(sfxpack("convert", *options, out, self.dir / f"{label}.zip"))
                listing = sfxpack("list", *options, out)
                self.assert_ok(listing)
                self.assertEqual(sorted(listed_names(listing.stdout)), sorted(shown))
                self.assertEqual("read in code page 936" in listing.stdout, label == "cp936")
                with zipfile.ZipFile(out) as archive:
                    self.assertEqual(sorted(i.filename for i in archive.infolist()), sorted(stored))
                    if label == "unix":
                        self.assertTrue(all(i.flag_bits & 0x800 for i in archive.infolist()))
        # In the default code page, 1252, the same names read otherwise: the stub of a Western system would
        # take 嘰 for a folder that holds data, and convert says which page it read them in.
        refused = sfxpack("convert", self.dir / "no.exe", self.dir / "cp936.zip")
        self.assertEqual(refused.returncode, 1)
        self.assertIn("a folder that claims data", refused.stderr)
        self.assertIn("read in code page 1252", refused.stderr)
        self.assertIn("--code-page N", refused.stderr)
        self.assert_left_nothing(self.dir / "no.exe")

    def test_archive_after_other_data(self):
        files, src = self.sources()
        source = self.zip_from("zipfile", src, self.dir / "plain.zip")
        shifted = self.dir / "shifted.zip"
        shifted.write_bytes(b"#!/bin/sh\nexit 0\n" + source.read_bytes())
        out = self.dir / "shifted.exe"
        self.assert_ok(sfxpack("convert", out, shifted))
        self.assert_readers_agree(out, files)

    def test_damaged_entry_is_refused(self):
        path = self.dir / "damaged.zip"
        with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as archive:
            archive.writestr("good.txt", b"fine " * 1000)
            archive.writestr("bad.txt", b"damaged " * 1000)
        data = bytearray(path.read_bytes())
        with zipfile.ZipFile(path) as archive:
            info = archive.getinfo("bad.txt")
        data[info.header_offset + 30 + len("bad.txt") + 5] ^= 0x40
        path.write_bytes(data)
        out = self.dir / "damaged.exe"
        result = sfxpack("convert", out, path)
        self.assertEqual(result.returncode, 1)
        self.assertIn("bad.txt", result.stderr)
        self.assertNotIn("good.txt", result.stderr)
        self.assert_left_nothing(out)


def patched_zip(path, name, method=zipfile.ZIP_STORED, flags=0, new_method=None, data=b"data"):
    """A one-entry archive by zipfile, its flags ORed and its method replaced in both headers."""
    with zipfile.ZipFile(path, "w") as archive:
        archive.writestr(zipfile.ZipInfo(name), data, compress_type=method)
    raw = bytearray(path.read_bytes())
    for signature, flag_at, method_at in ((b"PK\x03\x04", 6, 8), (b"PK\x01\x02", 8, 10)):
        at = raw.find(signature)
        struct.pack_into("<H", raw, at + flag_at, struct.unpack_from("<H", raw, at + flag_at)[0] | flags)
        if new_method is not None:
            struct.pack_into("<H", raw, at + method_at, new_method)
    path.write_bytes(raw)
    return path


def invalid_utf8_zip(path):
    """A name marked UTF-8 (flag bit 11) that holds an overlong '/' (C0 AF)."""
    patched_zip(path, "a__.txt", flags=0x800)
    path.write_bytes(path.read_bytes().replace(b"a__.txt", b"a\xc0\xaf.txt"))
    return path


def zip64_archive(path):
    """A small archive with a ZIP64 end-of-central-directory locator before its end record."""
    patched_zip(path, "a.txt")
    raw = path.read_bytes()
    end = raw.rfind(b"PK\x05\x06")
    locator = b"PK\x06\x07" + struct.pack("<IQI", 0, 0, 1)
    path.write_bytes(raw[:end] + locator + raw[end:])
    return path


def huge_archive(path):
    """A sparse archive whose one stored entry claims 2 GiB of data that is really there (as holes)."""
    size = 0x80000000
    name = b"big.bin"
    local = struct.pack("<IHHHHHIIIHH", 0x04034B50, 10, 0, 0, 0, 0x21, 0, size, size, len(name), 0) + name
    central = struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, 20, 10, 0, 0, 0, 0x21, 0, size, size, len(name),
                          0, 0, 0, 0, 0, 0) + name
    with open(path, "wb") as f:
        f.write(local)
        f.seek(len(local) + size)
        f.write(central)
        f.write(struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, 1, 1, len(central), len(local) + size, 0))
    return path


class RefusalsTests(Case):
    def test_convert_keeps_utf8_mark_and_unicode_path_field(self):
        source = self.dir / "names.zip"
        field = b"\x01" + struct.pack("<I", zlib.crc32(b"caf\x82.txt")) + "café.txt".encode()
        extra = struct.pack("<HH", 0x7075, len(field)) + field
        with zipfile.ZipFile(source, "w") as archive:
            archive.writestr("Übersicht.txt", b"marked")
            info = zipfile.ZipInfo("cafX.txt")
            info.extra = extra
            archive.writestr(info, b"unmarked")
        source.write_bytes(source.read_bytes().replace(b"cafX.txt", b"caf\x82.txt"))
        out = self.dir / "names.exe"
        self.assert_ok(sfxpack("convert", out, source))
        data = out.read_bytes()
        with zipfile.ZipFile(out) as archive:
            marked, unmarked = archive.infolist()
        self.assertTrue(marked.flag_bits & 0x800)
        self.assertEqual(marked.filename, "Übersicht.txt")
        self.assertFalse(unmarked.flag_bits & 0x800)
        self.assertEqual(unmarked.extra, extra)  # the central record's
        local = unmarked.header_offset
        name_length, extra_length = struct.unpack_from("<HH", data, local + 26)
        self.assertEqual(data[local + 30 + name_length:local + 30 + name_length + extra_length], extra)
        listing = sfxpack("list", out)
        self.assert_ok(listing)
        self.assertIn("Übersicht.txt", listing.stdout)
        self.assertIn("café.txt", listing.stdout)  # the stub's reading: the field, as its CRC-32 matches

    def test_convert_refusals(self):
        cases = (
            ("dotdot", lambda p: patched_zip(p, "../evil.txt"), "../evil.txt", "'..' component"),
            ("drive", lambda p: patched_zip(p, "c:evil.txt"), "c:evil.txt", "':'"),
            ("stream", lambda p: patched_zip(p, "a.txt:hidden"), "a.txt:hidden", "':'"),
            ("absolute", lambda p: patched_zip(p, "/etc/evil"), "/etc/evil", "absolute path"),
            ("unc", lambda p: patched_zip(p, "//server/share/x"), "//server/share/x", "absolute path"),
            ("device", lambda p: patched_zip(p, "dir/CON.txt"), "dir/CON.txt", "reserved device name"),
            ("superscript", lambda p: patched_zip(p, "lpt\u00b9"), "lpt\u00b9", "reserved device name"),
            ("space", lambda p: patched_zip(p, "x.exe "), "x.exe ", "ends in a dot or a space"),
            ("dot", lambda p: patched_zip(p, "dir./x"), "dir./x", "ends in a dot or a space"),
            ("long", lambda p: patched_zip(p, "n" * 256), "n" * 256, "at most 255"),
            ("bzip2", lambda p: patched_zip(p, "b.txt", zipfile.ZIP_BZIP2), "b.txt", "compression method 12"),
            ("lzma", lambda p: patched_zip(p, "l.txt", zipfile.ZIP_LZMA), "l.txt", "compression method 14"),
            ("aes", lambda p: patched_zip(p, "s.txt", flags=1, new_method=99), "s.txt", "AES encryption"),
            ("strong", lambda p: patched_zip(p, "s.txt", flags=0x41), "s.txt", "strong encryption"),
            ("zip64", zip64_archive, "", "ZIP64"),
            ("utf8", invalid_utf8_zip, "a??.txt", "not valid UTF-8"),  # as the stub reads it
            ("not-zip", lambda p: p.write_bytes(b"no archive here" * 10), "", "not a ZIP archive"),
            ("2gib", huge_archive, "", "2 GiB"),
            ("miscounted", miscounted_archive, "", "holds 3 entries, and its end record counts 2"),
            ("twice", lambda p: entries_zip(p, [("x.txt", b"1"), ("x.txt", b"2")]), "x.txt", "given twice"),
            ("file-then-folder", lambda p: entries_zip(p, [("a", b"file"), ("a/b.txt", b"b")]), "a/b.txt",
             "needs a folder where the file 'a' stands"),
            ("folder-then-file", lambda p: entries_zip(p, [("A/b.txt", b"b"), ("a", b"file")]), "a",
             "a file, but 'A/b.txt' needs a folder of that name"),
            ("folder-data", folder_with_data, "dir/", "a folder that claims data"),
            ("control", lambda p: patched_zip(p, "evil\x1b[31m.txt"), "evil^[[31m.txt", "control character"),
        )
        for label, make, subject, reason in cases:
            with self.subTest(label):
                source = self.dir / f"{label}.zip"
                make(source)
                out = self.dir / f"{label}.exe"
                result = sfxpack("convert", out, source)
                self.assertEqual(result.returncode, 1, result.stderr)
                self.assertIn(subject + ": refused" if subject and label != "not-zip" else reason, result.stderr)
                self.assertIn(reason, result.stderr)
                self.assertNotIn("\x1b", result.stderr)  # names reach the terminal escaped
                self.assert_left_nothing(out)
                source.unlink()

    def test_create_refusals(self):
        cases = (
            ("device", "con.txt", "src/con.txt", "reserved device name"),
            ("space", "trailing ", "src/trailing ", "ends in a dot or a space"),
            ("colon", "a:b", "src/a:b", "':'"),
            ("backslash", "back\\slash", "src/back\\slash", "backslash"),
            ("question", "what?", "src/what?", "cannot hold"),
        )
        for label, name, subject, reason in cases:
            with self.subTest(label):
                src = self.dir / "src"
                src.mkdir()
                (src / "fine.txt").write_text("fine")
                (src / name).write_text("x")
                out = self.dir / f"{label}.exe"
                result = sfxpack("create", out, src)
                self.assertEqual(result.returncode, 1)
                self.assertIn(f"{subject}: refused: ", result.stderr)
                self.assertIn(reason, result.stderr)
                self.assert_left_nothing(out)
                shutil.rmtree(src)

    def test_create_refusals_of_inputs(self):
        (self.dir / "a").mkdir()
        (self.dir / "b").mkdir()
        (self.dir / "a" / "x.txt").write_text("a")
        (self.dir / "b" / "x.txt").write_text("b")
        with open(self.dir / "huge.bin", "wb") as f:
            f.truncate(0x100000000)  # sparse: 4 GiB of holes
        with open(self.dir / "largest.bin", "wb") as f:
            f.truncate(0xFFFFFFFF)  # the ZIP64 marker itself: the first size that needs ZIP64
        with open(self.dir / "big.bin", "wb") as f:
            f.truncate(0x80000000)
        (self.dir / "c" / "Same").mkdir(parents=True)
        (self.dir / "c" / "same").write_text("a file where the other name is a folder")
        (self.dir / "c" / "Same" / "x.txt").write_text("x")
        cases = (
            ("twice", [], ["a/x.txt", "b/x.txt"], "given twice"),
            ("missing", [], ["nothing-here"], "no such file or folder"),
            ("4gib", [], ["huge.bin"], "ZIP64"),
            ("4gib-1", [], ["largest.bin"], "4294967295 bytes; a file of 4 GiB less one byte or more needs ZIP64"),
            ("clash", [], ["c"], "c/same: refused: a file, but 'c/Same/x.txt' needs a folder of that name"),
            ("2gib", ["-0"], ["big.bin"], "2 GiB"),
        )
        for label, options, paths, reason in cases:
            with self.subTest(label):
                out = self.dir / f"{label}.exe"
                result = sfxpack("create", *options, out, *paths, cwd=self.dir)
                self.assertEqual(result.returncode, 1)
                self.assertIn(reason, result.stderr)
                self.assert_left_nothing(out)

    def test_output_refusals(self):
        """OUT that would destroy an input, or cannot be a file, is refused before any work."""
        (self.dir / "src").mkdir()
        inputs = {"same.txt": b"same", "my.zip": None, "src/notes.txt": b"notes"}
        (self.dir / "same.txt").write_bytes(inputs["same.txt"])
        (self.dir / "src" / "notes.txt").write_bytes(inputs["src/notes.txt"])
        with zipfile.ZipFile(self.dir / "my.zip", "w") as archive:
            archive.writestr("z.txt", "z")
        inputs["my.zip"] = (self.dir / "my.zip").read_bytes()
        (self.dir / "link.exe").symlink_to("same.txt")
        os.link(self.dir / "same.txt", self.dir / "hard.exe")
        (self.dir / "folder.exe").mkdir()
        cases = (
            (["create", "same.txt", "same.txt"], "same.txt: refused: the same file as the input 'same.txt'"),
            (["convert", "my.zip", "my.zip"], "my.zip: refused: the same file as the input 'my.zip'"),
            (["create", "link.exe", "same.txt"], "the same file as the input"),
            (["create", "hard.exe", "src", "same.txt"], "the same file as the input 'same.txt'"),
            (["convert", "./src/../my.zip", "my.zip"], "the same file as the input"),
            (["create", "src/notes.txt", "src"], "src/notes.txt: refused: it is the output file"),
            (["create", "folder.exe", "same.txt"], "folder.exe: refused: a folder"),
            (["convert", "nowhere/out.exe", "my.zip"], "refused: the folder 'nowhere' does not exist"),
            (["create", "same.txt/out.exe", "src"], "refused: 'same.txt' is not a folder"),
            (["create", "--password-file", "same.txt", "same.txt", "src"], "the same file as the input 'same.txt'"),
        )
        for args, text in cases:
            with self.subTest(args=args):
                result = sfxpack(*args, cwd=self.dir)
                self.assertEqual(result.returncode, 1, result.stderr)
                self.assertIn(text, result.stderr)
                for name, data in inputs.items():
                    self.assertEqual((self.dir / name).read_bytes(), data, name)
                self.assertEqual(list(self.dir.rglob("*.sfxpack-*")), [])

    def test_password_refusals(self):
        (self.dir / "f.txt").write_text("x")
        for label, password, reason in (("empty", "", "empty"), ("long", "p" * 25, "longer than 24"),
                                        ("non-ascii", "p\u00e4ss", "printable ASCII")):
            with self.subTest(label):
                out = self.dir / f"{label}.exe"
                result = sfxpack("create", "--password-file", self.password_file(password), out, self.dir / "f.txt")
                self.assertEqual(result.returncode, 1)
                self.assertIn(reason, result.stderr)
                self.assert_left_nothing(out)
        # 24 characters is the most the stub's password box takes, and it is used whole.
        out = self.dir / "longest.exe"
        self.assert_ok(sfxpack("create", "--password-file", self.password_file("p" * 24), out, self.dir / "f.txt"))
        self.assertEqual(sfxpack("test", "--password-file", self.password_file("p" * 23), out).returncode, 1)
        self.assert_ok(sfxpack("test", "--password-file", self.password_file("p" * 24), out))
        # Without a terminal and without a password file there is nothing to ask on.
        result = sfxpack("create", "-e", self.dir / "prompt.exe", self.dir / "f.txt")
        self.assertEqual(result.returncode, 1)
        self.assertIn("--password-file", result.stderr)
        self.assert_left_nothing(self.dir / "prompt.exe")

    def test_warnings_do_not_refuse(self):
        src = self.dir / "src"
        (src / "empty" / "deeper").mkdir(parents=True)
        (src / "ReadMe.txt").write_text("one")
        (src / "README.TXT").write_text("two")
        out = self.dir / "warned.exe"
        result = sfxpack("create", out, src)
        self.assert_ok(result)
        self.assertIn("warning: src/ReadMe.txt: equal to 'src/README.TXT' without regard to case", result.stderr)
        # An empty folder is packed without a word: the stub makes it.
        self.assertNotIn("empty folder", result.stderr)
        with zipfile.ZipFile(out) as archive:
            self.assertIn("src/empty/deeper/", archive.namelist())
        # The same warnings for an archive converted.
        source = self.dir / "cases.zip"
        with zipfile.ZipFile(source, "w") as archive:
            archive.writestr("Docs/A.txt", "1")
            archive.writestr("docs/a.TXT", "2")
            archive.writestr("lonely/", "")
        result = sfxpack("convert", self.dir / "cases.exe", source)
        self.assert_ok(result)
        self.assertIn("docs/a.TXT: equal to 'Docs/A.txt'", result.stderr)
        self.assertNotIn("lonely/", result.stderr)


class CheckTests(Case):
    """list and test on combined files made by plain concatenation, as a user would without the packer."""

    def concatenated(self, name, archive_bytes):
        self.assertTrue(STUB, "SFXPACK_STUB is needed")
        path = self.dir / name
        path.write_bytes(pathlib.Path(STUB).read_bytes() + archive_bytes)
        return path

    def zipfile_bytes(self, entries):
        path = self.dir / "tmp.zip"
        with zipfile.ZipFile(path, "w") as archive:
            for name, data, method in entries:
                archive.writestr(name, data, compress_type=method)
        return path.read_bytes()

    def test_list_shows_what_the_stub_walks(self):
        data = bytearray(self.zipfile_bytes([
            ("dir/a.txt", b"a" * 100, zipfile.ZIP_DEFLATED), ("dir/", b"", zipfile.ZIP_STORED),
            ("b.bin", b"b" * 50, zipfile.ZIP_DEFLATED)]))
        # b.bin encrypted, with a descriptor, in both its headers (a local header alone that said so would
        # disagree with the central directory, and list says so); deflated, as a stored encrypted entry's
        # sizes would have to differ by the encryption header
        data[data.find(b"b.bin") - 30 + 6] |= 0x09
        data[data.rfind(b"b.bin") - 46 + 8] |= 0x09
        combined = self.concatenated("plain.exe", bytes(data))
        with zipfile.ZipFile(combined) as archive:
            infos = archive.infolist()
        for verbose in (False, True):
            with self.subTest(verbose=verbose):
                result = sfxpack("list", *(["-v"] if verbose else []), combined)
                self.assert_ok(result)
                lines = result.stdout.splitlines()
                self.assertEqual(len(lines), 7, result.stdout)
                for line, info, method, flags in zip(lines[2:5], infos, ("deflated", "folder", "deflated"),
                                                     ("-", "-", "encrypted,descriptor")):
                    columns = line.split(None, 9 if verbose else 7)
                    ratio = f"{100 - round(info.compress_size * 100 / info.file_size)}%" if info.file_size else "0%"
                    y, mo, d, h, mi, _ = info.date_time
                    self.assertEqual(columns[:7], [str(info.file_size), str(info.compress_size), ratio, method,
                                                   f"{y:04}-{mo:02}-{d:02}", f"{h:02}:{mi:02}", f"{info.CRC:08X}"])
                    if verbose:
                        self.assertEqual(columns[7:9], [flags, str(info.header_offset)])
                    self.assertEqual(columns[-1], info.filename.replace("/", "\\"))
                total = sum(i.file_size for i in infos), sum(i.compress_size for i in infos)
                self.assertRegex(lines[6], rf"^\s+{total[0]}\s+{total[1]}\s+\d+%\s+2 files, 1 folder, 1 encrypted$")

    def test_faults_that_the_check_finds(self):
        good = [("one.txt", b"one " * 3000, zipfile.ZIP_DEFLATED), ("two.txt", b"two", zipfile.ZIP_STORED)]
        damaged = bytearray(self.zipfile_bytes(good))
        damaged[30 + len("one.txt") + 10] ^= 0x10
        unsupported = self.zipfile_bytes([("b.txt", b"b" * 100, zipfile.ZIP_BZIP2)] + good)
        broken_second = bytearray(self.zipfile_bytes(good))
        broken_second[broken_second.find(b"PK\x03\x04", 4)] = 0  # the walk ends at the second header
        src = self.dir / "src"
        src.mkdir()
        (src / "f.txt").write_text("streamed\n" * 100)
        subprocess.run("zip -q - f.txt | cat > ../pipe.zip", shell=True, cwd=src, check=True)
        piped = (self.dir / "pipe.zip").read_bytes()
        # Without its end record the stub walks the local headers alone, which defer their sizes.
        piped_cut = piped[:piped.rfind(b"PK\x05\x06")]
        # Local headers alone, the second without a name, which ends the stub's walk.
        local = lambda name, data: struct.pack("<IHHHHHIIIHH", 0x04034B50, 10, 0, 0, 0, 0x21, zlib.crc32(data),
                                               len(data), len(data), len(name), 0) + name + data
        unnamed = local(b"a.txt", b"a") + local(b"", b"b")
        cases = (
            ("damaged", bytes(damaged), 1, "FAILED  one.txt: CRC-32 mismatch", "ok      two.txt"),
            ("unsupported", unsupported, 1, "FAILED  b.txt: Unsupported compression method 12", "walk ends early"),
            ("header-missing", bytes(broken_second), 1,
             "FAILED  two.txt: no local header where the central directory places it", "1 failed: 2 files, 0 folders"),
            ("descriptor", piped, 0, "ok      f.txt", "all passed: 1 file, 0 folders"),
            ("descriptor-no-directory", piped_cut, 1, "sizes follow it in a data descriptor", "walk ends early"),
            ("unsafe-name", self.zipfile_bytes([("../up.txt", b"x", zipfile.ZIP_STORED)]), 1,
             "FAILED  ..\\up.txt: the stub refuses the name", "1 failed: 1 file, 0 folders"),
            ("nothing", b"", 1, "", ""),
            ("clash", entries_zip(self.dir / "clash.zip", [("a", b"x"), ("a/b.txt", b"y")]).read_bytes(), 1,
             "FAILED  a\\b.txt: needs a folder where the file 'a' stands", "1 failed: 2 files, 0 folders"),
            ("folder-data", folder_with_data(self.dir / "folder.zip").read_bytes(), 1,
             "FAILED  dir\\: a folder that claims data (size 0, CRC-32 12345678)", "1 failed: 1 file, 1 folder"),
            ("garbage", b"no archive here\n" * 100, 1,
             "not a combined file: neither the stub nor a ZIP reader finds an archive", ""),
            ("sound", self.zipfile_bytes(good), 0, "ok      one.txt", "all passed: 2 files, 0 folders"),
            ("unnamed", unnamed, 1, f"Error retreiving filename. (entry at offset {STUB_LENGTH + 36}): an empty or "
             "overlong name ends the stub's walk", "0 failed: 1 file, 0 folders; the stub's walk ends early"),
        )
        for label, archive_bytes, code, first, second in cases:
            with self.subTest(label):
                combined = self.concatenated(label + ".exe", archive_bytes)
                result = sfxpack("test", combined)
                self.assertEqual(result.returncode, code, result.stdout + result.stderr)
                self.assertIn(first, result.stdout + result.stderr)
                self.assertIn(second, result.stdout + result.stderr)
        garbage = sfxpack("test", self.dir / "garbage.exe")
        self.assertNotIn("failed", garbage.stdout)  # no count of entries that are not there
        for label, text in (("descriptor-no-directory", "sizes follow it in a data descriptor"),
                            ("unnamed", "Error retreiving filename.")):
            listed = sfxpack("list", self.dir / f"{label}.exe")
            self.assertEqual(listed.returncode, 1)
            self.assertIn(text, listed.stderr)

    def test_list_reads_names_as_the_stub_does(self):
        """list decodes names by the stub's rule: an unmarked name in --code-page's page (1252 by default,
        where 0x80 is the euro sign, not a control), said in a line above the entries; names that need no
        code page say nothing of one. A name that the stub cannot read is shown escaped, never raw."""
        archive = raw_zip(self.dir / "names.zip", [(b"\x80 price.txt", b"1", 0, b"", 0),
                                                   (b"caf\xe9.txt", b"2", 0, b"", 0),
                                                   ("Ελλ.txt".encode(), b"3", 0x800, b"", 0)])
        combined = self.dir / "names.exe"
        combined.write_bytes(pathlib.Path(STUB).read_bytes() + archive.read_bytes())
        for options, names, page in (([], ["€ price.txt", "café.txt"], "1252"),
                                     (["--code-page", "1251"], ["Ђ price.txt", "cafй.txt"], "1251"),
                                     (["--code-page", "1253"], ["€ price.txt", "cafι.txt"], "1253")):
            with self.subTest(options):
                listing = sfxpack("list", *options, combined)
                self.assert_ok(listing)
                self.assertEqual(listed_names(listing.stdout), names + ["Ελλ.txt"])
                self.assertIn(f"Names without the UTF-8 mark are read in code page {page}", listing.stdout)
        utf8 = self.dir / "utf8.exe"
        utf8.write_bytes(pathlib.Path(STUB).read_bytes() +
                         raw_zip(self.dir / "utf8.zip", [("Ελλ.txt".encode(), b"3", 0x800, b"", 0)]).read_bytes())
        self.assertNotIn("code page", sfxpack("list", utf8).stdout)
        bad = sfxpack("list", "--code-page", "77777", combined)
        self.assertEqual(bad.returncode, 2)
        self.assertIn("the code page must be a number", bad.stderr)
        # A name longer than Windows takes, of bytes without the UTF-8 mark: refused, shown as the stub reads
        # it in the code page, never as raw bytes.
        long_name = b"\xb1" * 300
        refused = sfxpack("convert", self.dir / "long.exe", raw_zip(self.dir / "long.zip", [(long_name, b"x", 0, b"", 0)]))
        self.assertEqual(refused.returncode, 1)
        self.assertIn("\u00b1" * 300 + ": refused: a component of 300 characters", refused.stderr)
        self.assertNotIn("\ufffd", refused.stderr)
    def test_layouts_that_readers_could_read_otherwise(self):
        """Combined files whose every entry the stub reads sound, but whose bytes other ZIP readers could read
        as another archive: test fails each, naming what and where; a prefix that holds no ZIP record only
        warns."""
        two = [(b"a.txt", b"alpha", {}), (b"b.txt", b"beta", {})]
        inner = self.zipfile_bytes([("hidden.txt", b"hidden", zipfile.ZIP_STORED)])
        stored = "caf\xe9.txt".encode("latin-1")
        a = STUB_LENGTH  # where the archive's first byte stands
        cases = (
            # A stored ZIP as the last file: its end record, in the last 64 KiB, names its own directory.
            ("inner-end-record", self.zipfile_bytes([("x.txt", b"x", zipfile.ZIP_STORED),
                                                     ("inner.zip", inner, zipfile.ZIP_STORED)]),
             "names another central directory (1 entry at offset"),
            ("gap", hand_layout(two, gap=b"JUNK"),
             f"4 bytes (offsets {a + 40} to {a + 43}) after entry 'a.txt' belong to no entry"),
            ("header-outside", hand_local(b"hidden.txt", b"hidden") + hand_layout(two),
             f"hold a local header at offset {a} that no record of the central directory names"),
            ("utf8-in-one-header", hand_layout([(b"a.txt", b"alpha", {"flags": 0x800})]),
             "entry 'a.txt' (local header at offset %d): only one of its two headers marks the name as UTF-8" % a),
            # The MS-DOS folder attribute, and a Unix character device's mode, on entries named as files.
            ("folder-attribute", hand_layout([(b"a.txt", b"alpha", {})], [(0, {"attributes": 0x10})]),
             "entry 'a.txt' (local header at offset %d): its attributes say it is no plain file" % a),
            ("device-mode", hand_layout([(b"a.txt", b"alpha", {})], [(0, {"made": 0x314, "attributes": 0o20644 << 16})]),
             "entry 'a.txt' (local header at offset %d): its attributes say it is no plain file" % a),
        )
        for label, archive_bytes, text in cases:
            with self.subTest(label):
                result = sfxpack("test", self.concatenated(label + ".exe", archive_bytes))
                self.assertEqual(result.returncode, 1, result.stdout + result.stderr)
                self.assertIn(text, result.stderr)
                self.assertIn("0 failed", result.stdout)
                self.assertIn("; other ZIP readers could read another archive", result.stdout)
        # Layouts that the stub itself refuses, the whole archive or the entry: test fails them by the stub's
        # own reading, before any comparison with other readers.
        refused = "the stub refuses the archive: damaged: "
        for label, archive_bytes, stream, text in (
                # Two records of one local header: its bytes would be extracted twice (the zip bomb by overlap).
                ("overlap", hand_layout(two, [(0, {}), (0, {}), (1, {})]), "stderr",
                 refused + "entries overlap each other or the central directory"),
                # Other bytes than zeros after the end record: a local header, or plain junk.
                ("header-after-end-record", hand_layout(two) + hand_local(b"hidden.txt", b"hidden"), "stderr",
                 refused + "the last end of central directory record's comment does not end where the archive ends"),
                ("suffix", hand_layout(two) + b"TRAIL", "stderr",
                 refused + "the last end of central directory record's comment does not end where the archive ends"),
                ("unicode-path-fields", hand_layout([(stored, b"cafe", {"extra": unicode_path_field(b"other.txt", stored)})],
                                                    [(0, {"extra": unicode_path_field("caf\u00e9.txt".encode(), stored)})]),
                 "stdout", "FAILED  caf\u00e9.txt: damaged: its local header and the central directory disagree in the name"),
                ("extra-runs-over", hand_layout([(b"a.txt", b"alpha", {"extra": b"\x55\x54\x09\x00\x01"})]), "stdout",
                 "FAILED  a.txt: damaged: an extra field runs past its end"),
                # An end record in the comment: the last signature, cut short.
                ("end-record-in-comment", hand_layout(two, comment=b"see PK\5\6 here"), "stderr",
                 refused + "the last end of central directory record's comment does not end where the archive ends"),
                # Flag bit 3, the sizes left to the descriptor, but a CRC-32 of its own in the local header.
                ("descriptor-crc", hand_layout([(b"a.txt", b"alpha", {"flags": 8, "crc": 0x1234, "size": 0})],
                                               [(0, {"flags": 8})]), "stdout",
                 "FAILED  a.txt: damaged: its local header and the central directory disagree in the CRC-32"),
        ):
            with self.subTest(label):
                result = sfxpack("test", self.concatenated(label + ".exe", archive_bytes))
                self.assertEqual(result.returncode, 1, result.stdout + result.stderr)
                self.assertIn(text, getattr(result, stream))
        # Bytes before the first entry or after the end record that hold no ZIP record: every reader passes
        # them over alike.
        for label, archive_bytes, text in (
                ("prefix", b"PADDING" + hand_layout(two), f"7 bytes (offsets {a} to {a + 6}) between the stub and "
                 "the first entry belong to no entry"),
                ("symbolic-link", hand_layout([(b"link", b"a.txt", {})], [(0, {"made": 0x314,
                                                                               "attributes": 0o120777 << 16})]),
                 f"entry 'link' (local header at offset {a}): a symbolic link by its attributes; the stub writes a "
                 "file that holds its target"),
                # Stored, its sizes left to the descriptor, as writers to a pipe store.
                ("stored-streamed", streamed_stored(self.dir / "streamed.zip"), "entry 'a.txt' (local header at "
                 f"offset {a}): a stored entry whose local header leaves its sizes to the data descriptor")):
            with self.subTest(label):
                path = self.concatenated(label + ".exe", archive_bytes)
                result = sfxpack("test", path)
                self.assert_ok(result)
                self.assertIn(f"warning: {path}: {text}", result.stderr)
                self.assertRegex(result.stdout, r"all passed: \d files?, 0 folders")
        result = sfxpack("test", self.concatenated("agreeing.exe", hand_layout(two)))
        self.assert_ok(result)
        self.assertEqual(result.stderr, "")

    def test_names_are_escaped(self):
        combined = self.concatenated("evil.exe", entries_zip(self.dir / "evil.zip", [
            ("evil\x1b]0;owned\x07.txt", b"a"), ("red\x1b[31m\x9b.txt", b"b")]).read_bytes())
        for command in ("list", "test"):
            with self.subTest(command):
                result = sfxpack(command, combined)
                shown = result.stdout + result.stderr
                self.assertNotIn("\x1b", shown)
                self.assertNotIn("\x07", shown)
                self.assertIn("evil^[]0;owned^G.txt", shown)
                self.assertIn("red^[[31m<U+009B>.txt", shown)

    def test_the_stub_is_checked(self):
        archive = self.zipfile_bytes([("a.txt", b"a", zipfile.ZIP_STORED)])
        stub = pathlib.Path(STUB).read_bytes()
        pe = struct.unpack_from("<I", stub, 0x3C)[0]
        checksum, certificate = pe + 24 + 64, pe + 24 + 128

        def patched(*changes):
            copy = bytearray(stub)
            for at, value in changes:
                copy[at:at + len(value)] = value
            return bytes(copy)

        cases = (
            ("own", stub, 0, "stub    the stub of this sfxpack (version "),
            ("checksum", patched((checksum, b"\x12\x34\x56\x00")), 0, "the stub of this sfxpack, its checksum rewritten"),
            ("signed-header", patched((checksum, b"\x12\x34\x56\x00"), (certificate, b"\x00\x90\x00\x00\x00\x04\x00\x00")),
             0, "a signed copy of the stub of this sfxpack"),
            ("one-byte", patched((0x600, bytes([stub[0x600] ^ 1]))), 1, "bytes are not the stub of this sfxpack"),
            ("other-program", pathlib.Path("/bin/ls").read_bytes()[:STUB_LENGTH], 1, "bytes are not a Windows program"),
        )
        for label, start, code, text in cases:
            with self.subTest(label):
                path = self.dir / f"{label}.exe"
                path.write_bytes(start + archive)
                result = sfxpack("test", path)
                self.assertEqual(result.returncode, code, result.stdout + result.stderr)
                self.assertIn(text, result.stdout + result.stderr)
                if code:
                    self.assertIn("; not this sfxpack's stub", result.stdout)
        # A real signature: the signed file passes, and test says what its stub is.
        sound = self.dir / "sound.exe"
        sound.write_bytes(stub + archive)
        subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=sfxpack test",
                        "-days", "2", "-keyout", self.dir / "key.pem", "-out", self.dir / "cert.pem"],
                       check=True, capture_output=True)
        subprocess.run(["osslsigncode", "sign", "-certs", self.dir / "cert.pem", "-key", self.dir / "key.pem",
                        "-in", sound, "-out", self.dir / "signed.exe"], check=True, capture_output=True)
        result = sfxpack("test", self.dir / "signed.exe")
        self.assert_ok(result)
        self.assertIn("stub    a signed copy of the stub of this sfxpack", result.stdout)
        # A certificate table past 64 KiB (as many extra certificates make it), ending in a ZIP of its own:
        # the end record is found before the table, and nothing in the table is taken for the archive.
        signed = bytearray((self.dir / "signed.exe").read_bytes())
        pe = struct.unpack_from("<I", signed, 0x3C)[0]
        table, size = struct.unpack_from("<II", signed, pe + 152)
        slipped = self.zipfile_bytes([("evil.txt", b"not signed", zipfile.ZIP_STORED)])
        extra = bytes(70000 + (-(70000 + len(slipped)) % 8)) + slipped
        struct.pack_into("<I", signed, pe + 156, size + len(extra))
        struct.pack_into("<I", signed, table, struct.unpack_from("<I", signed, table)[0] + len(extra))
        (self.dir / "large-table.exe").write_bytes(bytes(signed) + extra)
        result = sfxpack("test", self.dir / "large-table.exe")
        self.assert_ok(result)
        self.assertIn("stub    a signed copy of the stub of this sfxpack", result.stdout)
        listed = sfxpack("list", self.dir / "large-table.exe")
        self.assert_ok(listed)
        self.assertNotIn("evil.txt", listed.stdout)
        self.assertEqual(listed.stdout.splitlines()[2:-2], sfxpack("list", self.dir / "signed.exe").stdout.splitlines()[2:-2])

    @unittest.skipIf(RUNNER, "needs a terminal of the host's")
    def test_password_prompts(self):
        src = self.dir / "src"
        src.mkdir()
        for name in ("one.txt", "two.txt", "three.txt"):
            (src / name).write_text(name * 100)
        out = self.dir / "secret.exe"
        wrong = ["one", "two", "three", "Open Sesame"]

        def refused_everywhere(password):
            # The encryption headers are random, so a wrong password passes the one-byte check of an entry
            # once in 256: such a file would test the CRC instead of the refusal.
            with zipfile.ZipFile(out) as archive:
                for info in archive.infolist():
                    try:
                        archive.open(info, pwd=password.encode()).close()
                        return False
                    except RuntimeError:
                        pass
            return True

        for _ in range(20):
            self.assert_ok(sfxpack("create", "--password-file", self.password_file(), out, src))
            if all(refused_everywhere(password) for password in wrong):
                break
        else:
            self.fail("every archive let one of the wrong passwords pass the check byte")
        cases = (
            # Three refusals end the asking: three prompts in all, not three for each entry.
            ("wrong", ["one", "two", "three"], 1, 3, ["the password is wrong"] * 3 +
             ["untested  src\\one.txt: not tested: three passwords were refused", "untested  src\\two.txt",
              "untested  src\\three.txt", "0 failed, 3 untested: 3 files, 0 folders"]),
            # The password that opened one entry opens the next without a prompt.
            ("typo", ["Open Sesame", PASSWORD], 0, 2, ["the password is wrong", "all passed: 3 files, 0 folders"]),
        )
        for label, answers, code, prompts, texts in cases:
            with self.subTest(label):
                status, output, asked = sfxpack_on_terminal(["test", out], answers, self.dir)
                self.assertEqual((status, asked), (code, prompts), output)
                self.assertEqual(output.count("the password is wrong"), texts.count("the password is wrong"), output)
                for text in texts:
                    self.assertIn(text, output)

    def test_central_directory_must_match_the_walk(self):
        """Damaged copies of a sound file: the walk goes by the central directory, and test fails every entry
        whose local header disagrees with its record, or cannot be read where the record says."""
        (self.dir / "src").mkdir()
        for name in ("one.txt", "two.txt", "three.txt"):
            (self.dir / "src" / name).write_text(name * 50)
        sound = self.dir / "sound.exe"
        self.assert_ok(sfxpack("create", sound, str(self.dir / "src") + "/."))
        data = sound.read_bytes()
        end = data.rfind(b"PK\x05\x06")
        count, size, start = struct.unpack_from("<HII", data, end + 10)
        records, at = [], start
        while at < end:
            length = 46 + sum(struct.unpack_from("<HHH", data, at + 28))
            records.append(data[at:at + length])
            at += length
        names = [r[46:46 + struct.unpack_from("<H", r, 28)[0]].decode() for r in records]
        self.assertEqual(names, ["one.txt", "three.txt", "two.txt"])

        def patched(offset, value):
            copy = bytearray(data)
            struct.pack_into("<I", copy, offset, struct.unpack_from("<I", copy, offset)[0] ^ value)
            return bytes(copy)

        flipped = bytearray(data)
        flipped[data.find(b"two.txt", STUB_LENGTH)] ^= 0x01
        second = start + len(records[0])
        # (A record that claims more data than its entry's room, or a header inside another entry, makes
        # entries overlap, which refuses the whole archive: the local header is changed instead, and the
        # offset made to point into the stub, where no entry lies.)
        local = struct.unpack_from("<I", data, second + 42)[0]
        damaged = "damaged: its local header and the central directory disagree in "
        cases = (
            # A damaged local name: the entry is named as the directory names it.
            ("name", bytes(flipped), f"FAILED  two.txt: {damaged}the name"),
            ("crc", patched(start + 16, 0x100), f"FAILED  one.txt: {damaged}the CRC-32"),
            ("size", patched(local + 18, 1), f"FAILED  three.txt: {damaged}the compressed size"),
            ("usize", patched(second + 24, 2), f"FAILED  three.txt: {damaged}the size"),
            ("encryption", patched(second + 8, 0x0001), f"FAILED  three.txt: {damaged}the encryption flag"),
            ("method", patched(second + 10, 0x0008), f"FAILED  three.txt: {damaged}the method"),
            ("offset", patched(second + 42, local ^ 0x200), "FAILED  three.txt: no local header where the central "
             "directory places it (offset 512)"),
        )
        for label, damaged, text in cases:
            with self.subTest(label):
                path = self.dir / f"{label}.exe"
                path.write_bytes(damaged)
                result = sfxpack("test", path)
                self.assertEqual(result.returncode, 1, result.stdout)
                self.assertIn(text, result.stdout + result.stderr)
                self.assertNotIn("passed", result.stdout)
        # Without an end record ZIP readers cannot open the file, though the stub walks it.
        cut = self.dir / "cut.exe"
        cut.write_bytes(data[:end])
        result = sfxpack("test", cut)
        self.assertEqual(result.returncode, 1)
        self.assertIn("no central directory that ZIP readers can use", result.stderr)

    def test_archives_that_the_stub_refuses(self):
        """Only the last end record decides, and entries must not overlap: list and test refuse the archive
        whole, as the stub does, and walk nothing of it."""
        sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[3] / "tests" / "fixtures"))
        from fixtures_directory import Layout, end_record, overlap_bomb
        inner = self.zipfile_bytes([("evil.txt", b"no reader lists this", zipfile.ZIP_STORED)])
        nested = Layout([(b"a.txt", b"a", {}, {}), (b"inner.zip", inner, {}, {})])
        whole = nested.archive()
        past_end = whole[:-22] + end_record(2, len(nested.central), len(nested.body), b"x" * 40)[:-30]
        damaged = "the stub refuses the archive: damaged: "
        cases = (
            ("count", nested.archive(count=1), damaged + "the central directory holds another number"),
            ("past-end", past_end, damaged + "the last end of central directory record's comment does not end"),
            ("after-end", whole + b"sixteen bytes..!", damaged + "the last end of central directory record's"),
            ("bomb", overlap_bomb(20, 1 << 16), damaged + "entries overlap each other or the central directory"),
        )
        for label, archive_bytes, text in cases:
            combined = self.concatenated(label + ".exe", archive_bytes)
            for command in ("list", "test"):
                with self.subTest(label, command=command):
                    result = sfxpack(command, combined)
                    self.assertEqual(result.returncode, 1, result.stdout + result.stderr)
                    self.assertIn(text, result.stderr)
                    self.assertNotIn("evil.txt", result.stdout)
                    self.assertNotIn("0000.bin", result.stdout)
        # A file of more than 4 GiB (sparse: a few blocks on the disk), an archive near its start that its
        # length's low 32 bits would end, and the real one at its end: refused, the small one never read.
        near = self.zipfile_bytes([("near.txt", b"read by the low 32 bits", zipfile.ZIP_STORED)])
        far = self.zipfile_bytes([("far.txt", b"at the real end", zipfile.ZIP_STORED)])
        huge = self.dir / "huge.exe"
        with open(huge, "wb") as f:
            f.write(pathlib.Path(STUB).read_bytes() + near)
            f.seek((1 << 32) + STUB_LENGTH + len(near) - len(far))
            f.write(far)
        try:
            for command in ("list", "test"):
                with self.subTest("huge", command=command):
                    result = sfxpack(command, huge)
                    self.assertEqual(result.returncode, 1, result.stdout + result.stderr)
                    self.assertIn("the stub refuses the archive: refused: 2 GiB or more", result.stderr)
                    self.assertNotIn("near.txt", result.stdout)
        finally:
            huge.unlink()

    def test_files_without_an_archive(self):
        short = self.dir / "short.exe"
        short.write_bytes(b"MZ" + bytes(100))
        plain = self.dir / "plain.zip"
        plain.write_bytes(self.zipfile_bytes([("a.txt", b"a", zipfile.ZIP_STORED)]))
        script = self.dir / "script.zip"
        script.write_bytes(b"#!/bin/sh\nexit 0\n" + plain.read_bytes())
        (self.dir / "folder.exe").mkdir()
        for path, reason in ((self.concatenated("alone.exe", b""), "the stub alone"),
                             (short, "shorter than the stub"),
                             (self.dir / "missing.exe", "cannot open the file: No such file or directory"),
                             (self.dir / "folder.exe", "a folder, not a combined file"),
                             (plain, "a plain ZIP archive, not a combined file; make one with 'sfxpack convert"),
                             (script, "a ZIP archive within the stub's first bytes, not a combined file; make one "
                                      "with 'sfxpack convert OUT.exe")):
            for command in ("list", "test"):
                with self.subTest(path=path.name, command=command):
                    result = sfxpack(command, path)
                    self.assertEqual(result.returncode, 1)
                    self.assertIn(reason, result.stderr)


class UsageTests(Case):
    def test_help_and_usage_errors(self):
        every = ("-0 ... -9, --level N", "-e, --encrypt", "-L, --follow", "--skip-unreadable", "--password-file FILE",
                 "--exclude PATTERN", "--exclude-nocase PATTERN", "--code-page N", "-q, --quiet", "-v, --verbose",
                 "-h, --help", "--version")
        own = {"create": every[:7] + every[8:], "convert": every[5:], "list": every[7:],
               "test": every[4:5] + every[7:]}
        cases = ([(["--help"], "create", every), (["-h"], "create", every), (["help", "test"], "test", own["test"])] +
                 [([c, "--help"], c, o) for c, o in own.items()])
        for args, first, shown in cases:
            with self.subTest(args=args):
                result = sfxpack(*args)
                self.assert_ok(result)
                self.assertTrue(result.stdout.startswith("Usage: sfxpack " + first))
                options = [line.split("  ")[1] for line in result.stdout.splitlines() if line.startswith("  -")]
                self.assertEqual(sorted(set(options)), sorted(shown))
                if first == "list":  # -v tells what it does for the command at hand
                    self.assertRegex(result.stdout, r"\n  -v, --verbose +also the flags .* and the header's offset\n")
        # The version names the stub's too, as its version resource has it.
        stub = pathlib.Path(STUB).read_bytes()
        fixed = stub.find(struct.pack("<I", 0xFEEF04BD))
        high, low = struct.unpack_from("<II", stub, fixed + 8)
        stub_version = f"{high >> 16}.{high & 0xFFFF}.{low >> 16}"
        for args in (["--version"], ["list", "--version"], ["create", "-q", "--version"]):
            result = sfxpack(*args)
            self.assert_ok(result)
            self.assertRegex(result.stdout, rf"^sfxpack \d+\.\d+\.\d+\nstub {stub_version} \({STUB_LENGTH} bytes\)\n$")
        cases = (
            ([], "no command given"),
            (["pack"], "unknown command 'pack'"),
            (["create", "out.exe"], "at least one PATH"),
            (["create", "--frobnicate", "out.exe", "x"], "unknown option '--frobnicate'"),
            (["create", "--level", "12", "out.exe", "x"], "from 0 to 9"),
            (["create", "-10", "out.exe", "x"], "the level must be a number from 0 to 9, not '10'"),
            (["create", "-e19q", "out.exe", "x"], "not '19'"),
            (["convert", "-L", "out.exe", "in.zip"], "option '-L' belongs to create"),
            (["create", "--password=abc", "out.exe", "x"], "never taken from the command line"),
            (["list", "-9", "x.exe"], "belongs to create"),
            (["convert", "out.exe"], "convert needs OUT.exe and IN.zip"),
            (["test"], "needs one FILE.exe"),
            (["create", "-", "x"], "'-' cannot be OUT.exe: there is no standard output"),
            (["convert", "-", "in.zip"], "'-' cannot be OUT.exe"),
            (["list", "-e6", "x.exe"], "option '-e' belongs to create"),
            (["create", "-qx", "out.exe", "x"], "unknown option '-x'"),
            (["create", "-eP", "secret", "out.exe", "x"], "never taken from the command line"),
            (["test", "--exclude", "*.txt", "x.exe"], "option '--exclude' belongs to create and convert"),
            (["convert", "out.exe", "in.zip", "--exclude"], "option '--exclude' needs a pattern"),
        )
        for args, text in cases:
            with self.subTest(args=args):
                result = sfxpack(*args)
                self.assertEqual(result.returncode, 2)
                self.assertIn(text, result.stderr)
                command = f"sfxpack {args[0]} --help" if args and args[0] != "pack" else "sfxpack --help"
                self.assertIn(f"Try '{command}' for more information.", result.stderr)


class OptionsTests(Case):
    def test_quiet_and_verbose(self):
        src = self.dir / "src"
        files = make_tree(src)
        # A warning (names equal without regard to case) without -q, nothing with it.
        (src / "A.TXT").write_bytes(b"upper\n")
        default = sfxpack("create", self.dir / "default.exe", src)
        self.assert_ok(default)
        # The one line of summary: entries, bytes in (the files' sizes), bytes out (the combined file).
        size_in = sum(len(data) for data in files.values()) + len(b"upper\n")
        size_out = (self.dir / "default.exe").stat().st_size
        self.assertRegex(default.stdout, rf"^{self.dir}/default\.exe: {len(files) + 1} entries, {size_in} bytes in, "
                         rf"{size_out} bytes out \(the stub's {STUB_LENGTH} included\), \d+% smaller\n$")
        self.assertIn("warning: src/a.txt: equal to 'src/A.TXT'", default.stderr)
        quiet = sfxpack("create", "-q", self.dir / "quiet.exe", src)
        (src / "A.TXT").unlink()
        self.assert_ok(quiet)
        self.assertEqual((quiet.stdout, quiet.stderr), ("", ""))
        # Bundled: verbose and level 0, so every entry is stored.
        verbose = sfxpack("create", "-v0", self.dir / "verbose.exe", src)
        self.assert_ok(verbose)
        names = sorted("src/" + name for name in files)
        lines = verbose.stdout.splitlines()
        self.assertEqual(lines[:len(names)], [f"  adding: {name} (stored 0%)" for name in names])
        self.assertRegex(lines[len(names)], r"^stub    the stub of this sfxpack \(version \d+\.\d+\.\d+\)$")
        self.assertEqual(lines[len(names) + 1:-1], [f"ok      {name.replace('/', chr(92))}" for name in names] +
                         [f"all passed: {len(names)} files, 0 folders"])
        deflated = sfxpack("create", "--verbose", self.dir / "deflated.exe", src / "docs" / "readme.txt")
        self.assertRegex(deflated.stdout, r"^  adding: readme\.txt \(deflated \d+%\)\n")
        listed = sfxpack("list", "-q", self.dir / "verbose.exe")
        self.assertEqual([re.sub(r"^.*[0-9A-F]{8}  ", "", line) for line in listed.stdout.splitlines()],
                         [name.replace("/", "\\") for name in names])  # the entry lines alone
        converted = sfxpack("convert", "-v", self.dir / "converted.exe", self.dir / "verbose.exe")
        self.assert_ok(converted)
        self.assertEqual(converted.stdout.splitlines()[:len(names)], [f"  copying: {name}" for name in names])
        # test -q says nothing of a sound file, and only the failures of a damaged one.
        self.assertEqual(sfxpack("test", "-q", self.dir / "verbose.exe").stdout, "")
        data = bytearray((self.dir / "verbose.exe").read_bytes())
        data[data.find(b"read me")] ^= 1
        (self.dir / "damaged.exe").write_bytes(data)
        failed = sfxpack("test", "-q", self.dir / "damaged.exe")
        self.assertEqual((failed.returncode, failed.stdout), (1, ""))
        self.assertEqual(failed.stderr, "sfxpack: src\\docs\\readme.txt: CRC-32 mismatch\n")

    def test_exclude(self):
        src = self.dir / "src"
        files = make_tree(src)
        (src / "docs" / "sub" / "keep~").write_text("backup")
        files["docs/sub/keep~"] = b"backup"
        cases = (
            (["*.txt"], [], lambda n: not n.endswith(".txt")),
            (["sub", "*~"], [], lambda n: "/sub/" not in n),              # a component: all below it
            (["docs/*.txt"], [], lambda n: not (n.startswith("docs/") and n.endswith(".txt"))),
            (["a.txt"], ["src/a.txt"], lambda n: n != "a.txt"),            # a PATH given is excluded too
            (["[de]*", "with?space/"], [], lambda n: "/" not in n and n[0] not in "de"),
        )
        for patterns, extra, kept in cases:
            with self.subTest(patterns=patterns):
                out = self.dir / "excluded.exe"
                options = [a for p in patterns for a in ("--exclude", p)]
                self.assert_ok(sfxpack("create", *options, out, str(src) + "/.", *extra, cwd=self.dir))
                with zipfile.ZipFile(out) as archive:
                    names = sorted(i.filename for i in archive.infolist() if not i.is_dir())
                self.assertEqual(names, sorted(n for n in files if kept(n)))
        # Without regard to case where asked; a pattern with '/' matches below the folder given, too.
        for options, kept in ((["--exclude-nocase", "*.TXT"], lambda n: not n.endswith(".txt")),
                              (["--exclude", "*.TXT"], lambda n: True),
                              (["--exclude", "docs/*.txt"], lambda n: not (n.startswith("docs/") and n.endswith(".txt")))):
            with self.subTest(options=options):
                out = self.dir / "beside.exe"
                self.assert_ok(sfxpack("create", *options, out, "src", cwd=self.dir))
                with zipfile.ZipFile(out) as archive:
                    names = sorted(i.filename for i in archive.infolist() if not i.is_dir())
                self.assertEqual(names, sorted("src/" + n for n in files if kept(n)))
        # convert: excluded entries are left out before they are checked, so an unreadable one refuses nothing.
        source = self.dir / "mac.zip"
        with zipfile.ZipFile(source, "w") as archive:
            archive.writestr("a.txt", "a")
            archive.writestr("__MACOSX/._a.txt", "resource fork")
            archive.writestr("b.bz2", "b" * 100, compress_type=zipfile.ZIP_BZIP2)
        out = self.dir / "mac.exe"
        self.assertIn("compression method 12", sfxpack("convert", out, source).stderr)
        self.assert_ok(sfxpack("convert", "--exclude=__MACOSX", "--exclude", "*.bz2", out, source))
        with zipfile.ZipFile(out) as archive:
            self.assertEqual(archive.namelist(), ["a.txt"])


class LinksTests(Case):
    """Symbolic links, special files and files that cannot be read, met by create."""

    def test_links_and_special_files(self):
        src = self.dir / "src"
        (src / "d").mkdir(parents=True)
        (src / "a.txt").write_text("a")
        (src / "d" / "b.txt").write_text("b")
        (src / "e").mkdir()
        (src / "e" / "again").symlink_to("../d")        # a folder inside: packed once, at its own place
        (src / "d" / "top").symlink_to("..")            # back to the top: a cycle
        (src / "root").symlink_to("/")                  # outside: not followed
        (src / "file.lnk").symlink_to("d/b.txt")        # a file: followed, as the stub makes no links
        (self.dir / "outside").mkdir()
        (self.dir / "outside" / "o.txt").write_text("o")
        (src / "out").symlink_to(self.dir / "outside")  # outside: followed with -L only
        os.mkfifo(src / "fifo")
        sock = socket.socket(socket.AF_UNIX)
        sock.bind(str(src / "sock"))
        self.addCleanup(sock.close)
        inside = {"src/a.txt", "src/d/b.txt", "src/file.lnk"}
        warned = ("src/e/again: skipped: the folder is packed already, as 'src/d/'",
                  "src/d/top: skipped: the folder is packed already, as 'src/'",
                  "src/root: skipped: a link to a folder outside the folder being packed (-L follows it)",
                  "src/out: skipped: a link to a folder outside",
                  "src/fifo: skipped: a FIFO", "src/sock: skipped: a socket")
        cases = (([], inside, warned), (["-L"], inside | {"src/out/o.txt"}, warned[:2] + warned[4:]))
        for options, names, warnings_given in cases:
            with self.subTest(options=options):
                if options:
                    (src / "root").unlink()  # -L would follow it through the whole machine
                out = self.dir / "links.exe"
                result = sfxpack("create", *options, out, "src", cwd=self.dir)
                self.assert_ok(result)
                with zipfile.ZipFile(out) as archive:
                    self.assertEqual(set(archive.namelist()), names)
                    self.assertEqual(archive.read("src/file.lnk"), b"b")
                for text in warnings_given:
                    self.assertEqual(result.stderr.count(text), 1, result.stderr)
                self.assertEqual(result.stderr.count("warning"), len(warnings_given), result.stderr)

    def test_unreadable_files(self):
        src = self.dir / "src"
        src.mkdir()
        (src / "good.txt").write_text("good")
        (src / "broken").symlink_to("nowhere")
        (src / "mem").symlink_to("/proc/self/mem")  # opens, and every read of it fails
        os.mkfifo(self.dir / "named-fifo")
        out = self.dir / "partial.exe"
        # All or nothing by default: refused before anything is written, and the option named.
        refused = sfxpack("create", out, "src", "named-fifo", cwd=self.dir)
        self.assertEqual(refused.returncode, 1)
        for name in ("src/broken: refused: a broken symbolic link", "named-fifo: refused: a FIFO"):
            self.assertIn(name, refused.stderr)
        self.assertIn("--skip-unreadable", refused.stderr)
        self.assert_left_nothing(out)
        # With --skip-unreadable: the rest is written, each file left out is named once, exit status 1.
        for level in ("-9", "-0"):
            with self.subTest(level=level):
                skipped = sfxpack("create", level, "--skip-unreadable", out, "src", "named-fifo", cwd=self.dir)
                self.assertEqual(skipped.returncode, 1, skipped.stderr)
                for name in ("src/broken: skipped", "src/mem: skipped: cannot read the file", "named-fifo: skipped"):
                    self.assertEqual(skipped.stderr.count(name), 1, skipped.stderr)
                self.assertIn("written without 3 files that could not be read", skipped.stderr)
                with zipfile.ZipFile(out) as archive:
                    self.assertEqual(archive.namelist(), ["src/good.txt"])
                self.assert_ok(sfxpack("test", out))

    def test_a_full_disk_names_the_output(self):
        (self.dir / "big.bin").write_bytes(random.Random(3).randbytes(3 << 20))
        out = self.dir / "full.exe"

        def small_disk():
            signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
            resource.setrlimit(resource.RLIMIT_FSIZE, (1 << 20, 1 << 20))

        result = sfxpack("create", out, "big.bin", cwd=self.dir, preexec_fn=small_disk)
        self.assertEqual(result.returncode, 1)
        self.assertRegex(result.stderr, rf"^sfxpack: {re.escape(str(out))}: cannot write: File too large \(while "
                         r"writing the entry big\.bin\)\n")
        self.assert_left_nothing(out)


class InstallTests(Case):
    def test_install_is_stripped_and_has_its_manual(self):
        build = pathlib.Path(os.environ["SFXPACK_BUILD"])
        prefix = self.dir / "prefix"
        subprocess.run(["cmake", "--install", build, "--prefix", prefix], check=True, capture_output=True)
        installed = prefix / "bin" / "sfxpack"
        self.assertNotIn(".symtab", subprocess.run(["readelf", "-S", installed], capture_output=True, text=True,
                                                   check=True).stdout)
        self.assertLess(installed.stat().st_size, pathlib.Path(SFXPACK).stat().st_size)
        self.assertEqual(subprocess.run([installed, "--version"], capture_output=True, text=True).stdout,
                         sfxpack("--version").stdout)
        # The manual page tells of every option and command that --help lists.
        manual = (prefix / "share" / "man" / "man1" / "sfxpack.1").read_text().replace("\\-", "-")
        lines = [line.split("  ")[1] for line in sfxpack("--help").stdout.splitlines() if line.startswith("  -")]
        options = {word for line in lines for word in re.findall(r"--?[a-zA-Z0-9][\w-]*", line)}
        self.assertGreater(len(options), 10)
        for word in sorted(options | {"create", "convert", "list", "test", "SOURCE_DATE_EPOCH"}):
            self.assertIn(word, manual)


class SmokeTests(Case):
    """sfxpack.exe under Wine: create, list, test, convert, read back by zipfile."""

    def test_windows_build(self):
        files = make_tree(self.dir / "src")
        del files["with space/na\u00efve.txt"]  # an ANSI program sees this name in its own code page
        shutil.rmtree(self.dir / "src" / "with space")
        self.password_file()
        for args in (["create", "out.exe", "src"], ["create", "--password-file", "password.txt", "enc.exe", "src"]):
            self.assert_ok(sfxpack(*args, cwd=self.dir))
        self.assert_ok(sfxpack("list", "out.exe", cwd=self.dir))
        # The output is known by the file system's identity of the file, however the path is spelled.
        refused = sfxpack("create", "src\\..\\out.exe", "out.exe", cwd=self.dir)
        self.assertEqual(refused.returncode, 1)
        self.assertIn("the same file as the input 'out.exe'", refused.stderr)
        self.assertIn("all passed: 5 files", sfxpack("test", "out.exe", cwd=self.dir).stdout)
        self.assertIn("all passed: 5 files",
                      sfxpack("test", "--password-file", "password.txt", "enc.exe", cwd=self.dir).stdout)
        subprocess.run("zip -q -r - src | cat > pipe.zip", shell=True, cwd=self.dir, check=True)
        self.assert_ok(sfxpack("convert", "conv.exe", "pipe.zip", cwd=self.dir))
        for name, password in (("out.exe", None), ("enc.exe", PASSWORD), ("conv.exe", None)):
            with zipfile.ZipFile(self.dir / name) as archive:
                if password:
                    archive.setpassword(password.encode())
                for stored, data in files.items():
                    self.assertEqual(archive.read("src/" + stored), data, (name, stored))

    def test_code_page_is_chosen(self):
        """sfxpack.exe reads names in the page of --code-page, not in its own ANSI code page."""
        gbk = ["淺/乗.txt", "數據.txt"]
        raw_zip(self.dir / "cp936.zip", [(n.encode("gbk"), n.encode(), 0, b"", 0) for n in gbk])
        self.assert_ok(sfxpack("convert", "--code-page", "936", "out.exe", "cp936.zip", cwd=self.dir))
        listing = sfxpack("list", "--code-page", "936", "out.exe", cwd=self.dir)
        self.assert_ok(listing)
        self.assertEqual(listed_names(listing.stdout), ["淺\\乗.txt", "數據.txt"])
        listing = sfxpack("list", "out.exe", cwd=self.dir)  # as a Western Windows reads them
        self.assertIn("read in code page 1252", listing.stdout)
        self.assertIn("\u201d\u00b5\u201c\u00fe.txt", listed_names(listing.stdout))


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0]] + sys.argv[1:])
