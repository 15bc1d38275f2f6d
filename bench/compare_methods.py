#!/usr/bin/env python3
"""Decode speed of the methods beyond Deflate, side by side in one run:
movrel-cli extract against 7-Zip's `7z x` on the same archive of the Silesia
corpus, one archive per method: Deflate64, BZip2 and LZMA written by 7-Zip,
Zstandard and xz entries built here around the streams of the zstd and xz
programs (at their default levels). A tool that cannot read an archive is
shown as "-".

usage: bench/compare_methods.py [--cli build/cli/movrel-cli] [--corpus /tmp/corpus] [--runs 3]
The corpus is unpacked by ../shared/corpus/prepare.sh when missing.
"""
import argparse
import os
import shutil
import statistics
import struct
import subprocess
import tempfile
import time
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
SILESIA = ("dickens", "mr", "nci", "ooffice", "osdb", "reymont", "x-ray", "xml")


def ensure_corpus(path):
    if not all(os.path.isfile(os.path.join(path, "silesia", f)) for f in SILESIA):
        subprocess.run([os.path.join(HERE, "..", "..", "shared", "corpus", "prepare.sh"), path], check=True)


def raw_stream_zip(archive, folder, method, command):
    """A ZIP whose entries hold the output of command (reading the file on
    standard input) under the given method number."""
    local, central = bytearray(), bytearray()
    for name in SILESIA:
        with open(os.path.join(folder, name), "rb") as f:
            data = f.read()
        packed = subprocess.run(command, input=data, capture_output=True, check=True).stdout
        crc, n = zlib.crc32(data), name.encode()
        offset = len(local)
        local += struct.pack("<IHHHHHIIIHH", 0x04034B50, 63, 0, method, 0, 0x5864, crc, len(packed), len(data),
                             len(n), 0) + n + packed
        central += struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, 63, 63, 0, method, 0, 0x5864, crc, len(packed),
                               len(data), len(n), 0, 0, 0, 0, 0, offset) + n
    end = struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, len(SILESIA), len(SILESIA), len(central), len(local), 0)
    with open(archive, "wb") as f:
        f.write(local + central + end)


def median_time(setup, cmd, runs):
    times = []
    for _ in range(runs):
        setup()
        start = time.perf_counter()
        if subprocess.run(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode != 0:
            return None
        times.append(time.perf_counter() - start)
    return statistics.median(times)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--cli", default=os.path.join(HERE, "..", "build", "cli", "movrel-cli"))
    ap.add_argument("--corpus", default="/tmp/corpus")
    ap.add_argument("--runs", type=int, default=3)
    args = ap.parse_args()
    ensure_corpus(args.corpus)
    seven = shutil.which("7z") or shutil.which("7zz")
    if not seven:
        raise SystemExit("7-Zip (7z or 7zz) is needed: it writes the archives and is the reference")
    silesia = os.path.join(args.corpus, "silesia")
    with tempfile.TemporaryDirectory() as tmp:
        out = os.path.join(tmp, "out")

        def clean():
            shutil.rmtree(out, ignore_errors=True)
            os.makedirs(out)

        archives = []
        for label, mm in (("Deflate64", "Deflate64"), ("BZip2", "BZip2"), ("LZMA", "LZMA")):
            archive = os.path.join(tmp, label + ".zip")
            subprocess.run([seven, "a", "-tzip", "-mm=" + mm, archive] + list(SILESIA), cwd=silesia,
                           stdout=subprocess.DEVNULL, check=True)
            archives.append((label, archive))
        for label, method, command in (("Zstandard", 93, ["zstd", "-q", "-c"]), ("xz", 95, ["xz", "-c"])):
            archive = os.path.join(tmp, label + ".zip")
            raw_stream_zip(archive, silesia, method, command)
            archives.append((label, archive))

        print(f"median of {args.runs} runs; ratio = 7z's time / movrel-cli's time (above 1: we are faster)")
        print(f"{'method':10} {'packed MB':>9} {'movrel-cli':>10} {'7z x':>8} {'ratio':>7}")
        for label, archive in archives:
            ours = median_time(clean, [args.cli, "extract", "-q", "--overwrite=always", "-d", out, archive], args.runs)
            theirs = median_time(clean, [seven, "x", "-y", "-o" + out, archive], args.runs)
            size = os.path.getsize(archive) / 1e6
            cell = lambda t: f"{t:.3f}" if t is not None else "-"
            ratio = f"{theirs / ours:7.2f}" if ours and theirs else "      -"
            print(f"{label:10} {size:9.1f} {cell(ours):>10} {cell(theirs):>8} {ratio}")


if __name__ == "__main__":
    main()
