#!/usr/bin/env python3
"""ZIP64 archives side by side: listing 70,000 entries (an archive with the
ZIP64 end record) and extracting one 5 GiB entry (a sparse file of zeros,
deflated), movrel-cli against unzip, 7z and bsdtar. Each command's time is
the median of its runs; the extracted file is checked for its size and
removed after every run.

usage: bench/compare_zip64.py [--cli build/cli/movrel-cli] [--entries 70000]
                              [--gib 5] [--runs 5] [--extract-runs 1]
"""
import argparse
import os
import shutil
import statistics
import subprocess
import tempfile
import time
import zipfile


def median_time(cmd, runs, after=None):
    times = []
    for _ in range(runs):
        start = time.perf_counter()
        subprocess.run(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
        times.append(time.perf_counter() - start)
        if after:
            after()
    return statistics.median(times)


def table(title, results):
    ours = results[0][1]
    print(title)
    print(f"{'command':28} {'seconds':>9} {'time / movrel-cli':>18}")
    for label, t in results:
        print(f"{label:28} {t:9.3f} {t / ours:18.2f}")
    print()


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    ap = argparse.ArgumentParser()
    ap.add_argument("--cli", default=os.path.join(here, "..", "build", "cli", "movrel-cli"))
    ap.add_argument("--entries", type=int, default=70000)
    ap.add_argument("--gib", type=float, default=5)
    ap.add_argument("--runs", type=int, default=5)
    ap.add_argument("--extract-runs", type=int, default=1)
    args = ap.parse_args()
    seven = shutil.which("7z") or shutil.which("7zz")
    bsdtar = shutil.which("bsdtar")
    with tempfile.TemporaryDirectory() as tmp:
        many = os.path.join(tmp, "many.zip")
        with zipfile.ZipFile(many, "w", zipfile.ZIP_DEFLATED) as z:
            for i in range(args.entries):
                z.writestr(f"dir{i // 1000:03d}/file{i:05d}.txt", f"entry {i}\n")
        listing = [("movrel-cli list", [args.cli, "list", many]),
                   ("movrel-cli list --tsv", [args.cli, "list", "--tsv", many])]
        if shutil.which("unzip"):
            listing.append(("unzip -l", ["unzip", "-l", many]))
        if seven:
            listing.append(("7z l", [seven, "l", many]))
        if bsdtar:
            listing.append(("bsdtar -tvf", [bsdtar, "-tvf", many]))
        table(f"listing {args.entries} entries, median of {args.runs} runs",
              [(label, median_time(cmd, args.runs)) for label, cmd in listing])
        os.remove(many)

        size = int(args.gib * (1 << 30))
        source = os.path.join(tmp, "disk.img")
        with open(source, "wb") as f:
            f.truncate(size)
        big = os.path.join(tmp, "big.zip")
        subprocess.run([args.cli, "add", big, "-1", "-q", "--flat", source], check=True)
        os.remove(source)
        out = os.path.join(tmp, "out")

        def clean():
            got = os.path.getsize(os.path.join(out, "disk.img"))
            if got != size:
                raise SystemExit(f"extracted {got} bytes, not {size}")
            shutil.rmtree(out)

        extract = [("movrel-cli extract", [args.cli, "extract", big, "-d", out, "-q"]),
                   ("unzip", ["unzip", "-q", big, "-d", out])]
        if seven:
            extract.append(("7z x", [seven, "x", "-y", "-o" + out, big]))
        if bsdtar:
            extract.append(("bsdtar -xf", ["sh", "-c", f"mkdir -p '{out}' && {bsdtar} -xf '{big}' -C '{out}'"]))
        table(f"extracting one {args.gib} GiB entry, median of {args.extract_runs} runs",
              [(label, median_time(cmd, args.extract_runs, clean)) for label, cmd in extract])


if __name__ == "__main__":
    main()
