#!/usr/bin/env python3
"""Listing and extraction benchmark: the real stub of a Win32 build under Wine, driven by the end-to-end
driver on a Wine virtual desktop, against floor programs that write the same files, and list the same names,
and do nothing else.

usage: extract_bench.py [BUILD_DIR] [--quick] [--runs R] [--work DIR] [--no-desktop] [--timeout S]
                        [--cases WORD...]
  BUILD_DIR     a Win32 build (default build/win32): its stub.exe, wine-run, tests/e2e/e2e_driver_gui.exe,
                tools/bench/floor_writer.exe, list_floor.exe and copy_floor.exe
  --quick       N up to 5,000 and no 200 MiB entries
  --runs R      runs per case, of which the median is printed (default 3)
  --work DIR    where the archives, the floors' plans and the destinations go (default
                BUILD_DIR/bench-extract; the generated archives are kept there and reused)
  --no-desktop  run on the bare X server instead of a virtual desktop (to see what the desktop changes)
  --timeout S   the longest a listing or an extraction may take (default 3600)
  --cases WORD  only the cases named with these words (stored, deflated, sorted, random, 5000, ...), or
                one case by its name joined with "_" (random_20000)

Cases: N tiny files (100 bytes each, deflated by Python's zipfile at its default level, 100 to a directory,
named d017/f001745.txt) for N = 1,000, 5,000, 20,000, 50,000 in sorted, reverse and random (fixed seed)
order; one 200 MiB entry of varied text, stored, and one deflated. For each run of each case the driver
starts the combined file in a fresh empty directory and reads a high-resolution clock: listing is the start
of the program to the driver's wait_main (which settles once the first listing has run and the program takes
messages again), extraction is Extract posted to the verdict box. Then floor_writer writes the same
directories and files into another fresh directory, and list_floor fills a list box of the same kind with
the same names, each timing itself; for the stored entry copy_floor also reads its bytes out of the
combined file and writes them, 32 KiB at a time (the least that a stored copy can cost). Without a display the script runs itself under xvfb-run. It prints
figures and asserts nothing about time.
"""
import argparse
import hashlib
import json
import math
import os
import pathlib
import random
import shutil
import statistics
import struct
import subprocess
import sys
import time
import zipfile

TINY_COUNTS = (1000, 5000, 20000, 50000)
QUICK_COUNTS = (1000, 5000)
ORDERS = ("sorted", "reverse", "random")
TINY_SIZE = 100
PER_DIRECTORY = 100
LARGE_SIZE = 200 * 1024 * 1024
SEED = 1745
DATA_VERSION = "v1"  # part of the data folder's name: change it when the generated data changes
DESKTOP = "QuilletBench,1024x768"
DONE = {"caption": "Done", "text": "Extraction completed successfully."}
WORDS = ("archive entry header central directory stored deflated window literal length distance block "
         "table symbol checksum record folder volume cluster sector buffer stream window offset signature "
         "extract listing status verdict password cipher keys dialog button cursor selection").split()


def windows_path(path):
    return "Z:" + str(pathlib.Path(path).resolve()).replace("/", "\\")


# --- the data ---

def tiny_names(count, order):
    names = [f"d{i // PER_DIRECTORY:03d}/f{i:06d}.txt" for i in range(count)]
    if order == "reverse":
        names.reverse()
    elif order == "random":
        random.Random(SEED + count).shuffle(names)
    return names


def tiny_contents(name):
    """100 bytes of text of its own for each file: the name, then words picked by a generator seeded with it."""
    rng = random.Random(name)
    text = name + ":"
    while len(text) < TINY_SIZE - 1:
        text += " " + rng.choice(WORDS)
    return (text[:TINY_SIZE - 1] + "\n").encode()


def large_contents():
    """200 MiB of numbered lines of words: compressible (deflate at level 6 leaves about 1/5), not trivially."""
    rng = random.Random(SEED)
    bodies = [" ".join(rng.choice(WORDS) for _ in range(rng.randint(6, 14))) for _ in range(4096)]
    data, line = bytearray(), 0
    while len(data) < LARGE_SIZE:
        for pick in rng.choices(range(len(bodies)), k=65536):
            data += f"{line:09d} {rng.getrandbits(24):06x} {bodies[pick]}\n".encode()
            line += 1
    return data[:LARGE_SIZE]


class Case:
    def __init__(self, name, order, count, method):
        self.name, self.order, self.count, self.method = name, order, count, method


def all_cases(quick):
    # One tiny file: the fixed part of a listing (starting the process, making the dialog).
    cases = [Case("single 1", "single", 1, zipfile.ZIP_DEFLATED)]
    cases += [Case(f"{order} {count}", order, count, zipfile.ZIP_DEFLATED)
              for count in (QUICK_COUNTS if quick else TINY_COUNTS) for order in ORDERS]
    if not quick:
        cases += [Case("stored 200MiB", "large", 1, zipfile.ZIP_STORED),
                  Case("deflated 200MiB", "large", 1, zipfile.ZIP_DEFLATED)]
    return cases


def make_data(case, folder):
    """The case's ZIP (case.zip), the floor's plan (case.plan, "SIZE NAME" lines in archive order) and bytes
    (case.data), made once and kept."""
    stem = folder / case.name.replace(" ", "_")
    paths = {kind: stem.with_suffix("." + kind) for kind in ("zip", "plan", "data")}
    if all(p.exists() for p in paths.values()):
        return paths
    folder.mkdir(parents=True, exist_ok=True)
    if case.order == "large":
        entries = [("large.txt", large_contents())]
    else:
        entries = [(name, tiny_contents(name)) for name in tiny_names(case.count, case.order)]
    partial = {kind: p.with_name(p.name + ".part") for kind, p in paths.items()}
    with zipfile.ZipFile(partial["zip"], "w") as archive:
        for name, data in entries:
            archive.writestr(zipfile.ZipInfo(name, (2024, 1, 1, 0, 0, 0)), data, compress_type=case.method)
    partial["plan"].write_text("".join(f"{len(data)} {name.replace('/', chr(92))}\n" for name, data in entries))
    with open(partial["data"], "wb") as out:
        for _, data in entries:
            out.write(data)
    for kind in paths:
        partial[kind].replace(paths[kind])
    return paths


# --- running under Wine ---

class Wine:
    def __init__(self, build, work, desktop, timeout):
        self.run_script = str(build / "wine-run")
        self.driver = windows_path(build / "tests/e2e/e2e_driver_gui.exe")
        self.floor = windows_path(build / "tools/bench/floor_writer.exe")
        self.list_floor = windows_path(build / "tools/bench/list_floor.exe")
        self.copy_floor = windows_path(build / "tools/bench/copy_floor.exe")
        self.work, self.desktop, self.timeout = work, desktop, timeout
        self.holder = None

    def command(self, program, *args):
        prefix = ["explorer", f"/desktop={DESKTOP}"] if self.desktop else []
        return [self.run_script, *prefix, program, *map(str, args)]

    def drive(self, lines, name):
        """Runs a driver script and returns its replies; a reply with an error raises."""
        script, replies = self.work / f"{name}.script", self.work / f"{name}.replies"
        script.write_text("\n".join(lines) + "\n")
        replies.unlink(missing_ok=True)
        # Output to files, not pipes: a wineserver that the call starts keeps a pipe open for seconds.
        with open(self.work / f"{name}.log", "w") as log:
            subprocess.run(self.command(self.driver, windows_path(script), windows_path(replies)),
                           stdin=subprocess.DEVNULL, stdout=log, stderr=log, timeout=2 * self.timeout + 300)
        out = [json.loads(line) for line in replies.read_text().splitlines()] if replies.exists() else []
        error = next((r for r in out if isinstance(r, dict) and "error" in r), None)
        if error or len(out) < sum(1 for line in lines if line and not line.startswith("#")):
            raise RuntimeError(f"driver script {script}: {error or 'ended early'}; replies {out}")
        return out

    def hold(self):
        """Keeps a driver waiting for the whole benchmark, so that the wineserver and Wine's services start
        once, before any timing, and stay."""
        self.stop = self.work / "holder.stop"
        self.stop.unlink(missing_ok=True)
        ready = self.work / "holder.ready"
        ready.unlink(missing_ok=True)
        script = self.work / "holder.script"
        script.write_text(f"watchdog 864000000\ntouch {windows_path(ready)}\n"
                          f"wait_file {windows_path(self.stop)} 864000000\n")
        self.holder_log = open(self.work / "holder.log", "w")
        # Not on the desktop: a program started with "explorer /desktop" while the desktop is open returns at
        # once, and the one that opens the desktop waits for its program.
        self.holder = subprocess.Popen([self.run_script, self.driver, windows_path(script),
                                        windows_path(self.work / "holder.replies")],
                                       stdin=subprocess.DEVNULL, stdout=self.holder_log, stderr=self.holder_log)
        for _ in range(1200):
            if ready.exists():
                break
            if self.holder.poll() is not None:
                raise RuntimeError("the holding driver ended; see " + str(self.work / "holder.log"))
            time.sleep(0.1)
        time.sleep(3)  # let the services that the first process started settle

    def release(self):
        if self.holder:
            self.stop.touch()
            try:
                self.holder.wait(timeout=60)
            except subprocess.TimeoutExpired:
                self.holder.kill()
            self.holder_log.close()

    def stub_run(self, combined, dest, count):
        """Listing and extraction seconds of one run of the combined file in dest."""
        ms = int(self.timeout * 1000)
        replies = self.drive([f"watchdog {2 * ms + 60000}",
                              "clock", f"start {windows_path(combined)} {windows_path(dest)}", f"wait_main {ms}",
                              "clock", "count",
                              "clock", "post 1", f"wait_box {ms}", "clock",
                              "press 1", "post 2", "wait_exit 60000"], "stub")
        clocks = [r["clock"] for r in replies if isinstance(r, dict) and "clock" in r]
        lines, box = replies[5], replies[8]
        if lines != count:
            raise RuntimeError(f"{combined.name}: {lines} lines listed, expected {count}")
        if box != DONE:
            raise RuntimeError(f"{combined.name}: verdict {box}")
        return (clocks[1] - clocks[0]) / 1000, (clocks[3] - clocks[2]) / 1000

    def floor_run(self, program, *args):
        """Seconds that a floor program reports for its work (path arguments; numbers go as they are)."""
        result = self.work / "floor.result"
        result.unlink(missing_ok=True)
        args = [a if isinstance(a, int) else windows_path(a) for a in args]
        with open(self.work / "floor.log", "w") as log:
            subprocess.run(self.command(program, *args, windows_path(result)),
                           stdin=subprocess.DEVNULL, stdout=log, stderr=log, timeout=self.timeout + 300)
        text = result.read_text().strip() if result.exists() else "error: no result"
        if text.startswith("error"):
            raise RuntimeError(f"{program}: {text}")
        return float(text) / 1000

    def process_start(self):
        """Seconds from the driver's CreateProcess of the floor program without arguments to its end."""
        replies = self.drive(["clock", f"start {self.floor}", "wait_exit 60000", "clock"], "start")
        return (replies[3]["clock"] - replies[0]["clock"]) / 1000


def stored_data(combined):
    """Where the one stored entry's data stands in the combined file, and its length."""
    with zipfile.ZipFile(combined) as archive:
        info = archive.infolist()[0]
    with open(combined, "rb") as f:
        f.seek(info.header_offset + 26)
        name_length, extra_length = struct.unpack("<HH", f.read(4))
    return info.header_offset + 30 + name_length + extra_length, info.compress_size


def check_tree(dest, paths):
    """The destination holds exactly the plan's files with their sizes."""
    expected = {}
    for line in paths["plan"].read_text().splitlines():
        size, name = line.split(" ", 1)
        expected[name.replace("\\", "/")] = int(size)
    found = {p.relative_to(dest).as_posix(): p.stat().st_size for p in dest.rglob("*") if p.is_file()}
    if found != expected:
        missing = sorted(set(expected) - set(found))[:3]
        raise RuntimeError(f"{dest}: {len(found)} files, expected {len(expected)} (missing e.g. {missing})")


def fresh(folder):
    shutil.rmtree(folder, ignore_errors=True)
    os.sync()  # the last run's written data goes to disk now, not during the next timing
    folder.mkdir(parents=True)
    return folder


# --- the table ---

def exponent(counts, times):
    """b of time ~ a * N^b, least squares over log-log."""
    xs, ys = [math.log(n) for n in counts], [math.log(t) for t in times]
    mx, my = statistics.fmean(xs), statistics.fmean(ys)
    return sum((x - mx) * (y - my) for x, y in zip(xs, ys)) / sum((x - mx) ** 2 for x in xs)


def report(cases, results, runs, start_cost, args, stub):
    median = {c.name: {k: statistics.median(v) for k, v in results[c.name].items() if v} for c in cases}
    # The ratio to the floor is the median of each run's own: a run's stub and floor follow each other, so a
    # slow spell of the machine touches both.
    for c in cases:
        r = results[c.name]
        median[c.name]["ratio"] = statistics.median(e / f for e, f in zip(r["extract"], r["floor"]))
    print()
    print(f"stub {stub} (sha256 {hashlib.sha256(stub.read_bytes()).hexdigest()[:12]}), medians of {runs} runs, "
          + ("Wine virtual desktop " + DESKTOP.split(",")[1] if args.desktop else "bare X server, no desktop"))
    print(f"tiny files: {TINY_SIZE} bytes each, deflated (zipfile, level 6), {PER_DIRECTORY} to a directory; "
          f"times in seconds")
    print()
    print(f"{'order':<10}{'N':>7}{'listing':>9}{'list box':>10}{'extract':>9}{'floor':>8}{'extr/floor':>12}"
          f"{'ms/entry':>10}{'floor ms/entry':>16}")
    for c in cases:
        m = median[c.name]
        order = c.name.split()[0]
        line = f"{order:<10}{c.count:>7,}{m['listing']:>9.3f}{m['list_floor']:>10.3f}{m['extract']:>9.3f}" \
               f"{m['floor']:>8.3f}{m['ratio']:>12.2f}"
        if c.order == "large":
            mib = LARGE_SIZE / 2 ** 20
            line += f"   200 MiB: {mib / m['extract']:.0f} MiB/s, floor {mib / m['floor']:.0f} MiB/s, " \
                    f"{1 / m['ratio']:.2f} of the floor's throughput"
            if "copy" in m:
                line += f"; copy floor (read and write) {mib / m['copy']:.0f} MiB/s, " \
                        f"{m['copy'] / m['extract']:.2f} of its throughput"
        else:
            line += f"{1000 * m['extract'] / c.count:>10.3f}{1000 * m['floor'] / c.count:>16.3f}"
        print(line)
    print()
    counts = sorted({c.count for c in cases if c.order in ORDERS})
    fixed = median["single 1"]["listing"]
    print(f"start-up: the listing of one file, {fixed:.3f} s, is the fixed part of every listing (\"listing - "
          f"start\" below is what the lines add)")
    print()
    if len(counts) > 1:
        print(f"growth: ms per entry at each N, the ratio of that at {counts[-1]:,} to that at {counts[0]:,}, "
              f"and b of a least-squares fit time ~ N^b")
        print(f"{'':<24}" + "".join(f"{n:>9,}" for n in counts) + f"{'ratio':>8}{'b':>7}")
        for what, label in (("listing", "listing - start"), ("list_floor", "list box"), ("extract", "extract"),
                            ("floor", "floor")):
            for order in (o for o in ORDERS if all(f"{o} {n}" in median for n in counts)):
                times = [median[f"{order} {n}"][what] - (fixed if what == "listing" else 0) for n in counts]
                per = [1000 * t / n for t, n in zip(times, counts)]
                # What a few thousand lines add to a listing is within the start-up's noise: no fit for it.
                fit = f"{'-':>8}{'-':>7}" if what == "listing" else \
                    f"{per[-1] / per[0]:>8.2f}{exponent(counts, times):>7.2f}"
                print(f"{label + ' ' + order:<24}" + "".join(f"{p:>9.3f}" for p in per) + fit)
        print()
    print(f"Wine process start (the driver starts the floor program without arguments, to its end): "
          f"median {statistics.median(start_cost):.3f} s")
    print("targets: 50,000 listed < 1 s; extraction of 20,000 random <= 1.1 x floor, of any N and order <= 1.5 x "
          "floor; per-entry ratio 50,000 / 1,000 <= 1.3; stored 200 MiB >= 0.7 of the floor's throughput")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("build", nargs="?", default="build/win32")
    parser.add_argument("--quick", action="store_true")
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--work")
    parser.add_argument("--no-desktop", dest="desktop", action="store_false")
    parser.add_argument("--timeout", type=float, default=3600)
    parser.add_argument("--cases", nargs="+", metavar="WORD",
                        help="only the cases named with these words, such as: stored deflated random 5000, or "
                             "one case by its name joined with _, such as random_20000")
    args = parser.parse_args()
    if not os.environ.get("DISPLAY"):
        os.execvp("xvfb-run", ["xvfb-run", "-a", "-s", "-screen 0 1280x1024x24", sys.executable, *sys.argv])
    build = pathlib.Path(args.build).resolve()
    stub = build / "stub.exe"
    for needed in (stub, build / "wine-run", build / "tests/e2e/e2e_driver_gui.exe",
                   build / "tools/bench/floor_writer.exe", build / "tools/bench/list_floor.exe",
                   build / "tools/bench/copy_floor.exe"):
        if not needed.exists():
            sys.exit(f"missing {needed}: build the Win32 build first")
    work = pathlib.Path(args.work).resolve() if args.work else build / "bench-extract"
    data = work / f"data-{DATA_VERSION}"
    cases = all_cases(args.quick)
    if args.cases:
        # The one-file case stays: the report measures the listing's fixed part by it.
        # A word names the cases that have it (random, 5000) or one case by its name joined with "_"
        # (random_20000).
        cases = [c for c in cases if c.name == "single 1" or set(c.name.split()) & set(args.cases)
                 or c.name.replace(" ", "_") in args.cases]
    print(f"making the archives in {data} (kept for later runs)", flush=True)
    combined = {}
    for c in cases:
        paths = make_data(c, data)
        combined[c.name] = work / (paths["zip"].stem + ".exe")
        with open(combined[c.name], "wb") as out:
            out.write(stub.read_bytes())
            with open(paths["zip"], "rb") as payload:
                shutil.copyfileobj(payload, out, 1 << 20)
        c.paths = paths
    wine = Wine(build, work, args.desktop, args.timeout)
    results = {c.name: {"listing": [], "list_floor": [], "extract": [], "floor": [], "copy": []} for c in cases}
    start_cost = []
    try:
        wine.hold()
        for run in range(args.runs):
            start_cost.append(wine.process_start())
            for c in cases:
                listing, extract = wine.stub_run(combined[c.name], fresh(work / "dest"), c.count)
                check_tree(work / "dest", c.paths)
                floor = wine.floor_run(wine.floor, c.paths["plan"], c.paths["data"], fresh(work / "dest"))
                check_tree(work / "dest", c.paths)
                list_floor = wine.floor_run(wine.list_floor, c.paths["plan"])
                if c.method == zipfile.ZIP_STORED:
                    # A stored entry's bytes must also be read out of the combined file: the copy floor.
                    offset, size = stored_data(combined[c.name])
                    dest = fresh(work / "dest")
                    results[c.name]["copy"].append(
                        wine.floor_run(wine.copy_floor, combined[c.name], offset, size, dest / "copy.bin"))
                for key, value in (("listing", listing), ("list_floor", list_floor), ("extract", extract),
                                   ("floor", floor)):
                    results[c.name][key].append(value)
                print(f"run {run + 1}/{args.runs} {c.name:<17} listing {listing:8.3f} s (list box alone "
                      f"{list_floor:6.3f} s)  extraction {extract:8.3f} s  floor {floor:8.3f} s", flush=True)
        shutil.rmtree(work / "dest", ignore_errors=True)
    finally:
        wine.release()
    report(cases, results, args.runs, start_cost, args, stub)


if __name__ == "__main__":
    main()
