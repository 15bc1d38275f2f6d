#!/usr/bin/env python3
"""Whole-archive extraction, side by side in one run: movrel-cli extract (one
thread per core, and one thread) against unzip, 7-Zip (with its threads) and
bsdtar, on archives made at level 6 from the corpora. Medians of the wall
time, of the processor time (user + system, all threads) and of the peak
memory (RSS) of each program; for movrel-cli also the processor time of the
calling thread alone (sampled with perf where it works), which bounds what
more threads can win.

usage: bench/compare_extract.py [--cli build/cli/movrel-cli] [--corpus /tmp/corpus] [--runs 5]
The corpora are unpacked by ../shared/corpus/prepare.sh when missing.
"""
import argparse
import os
import shutil
import statistics
import subprocess
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))


def ensure_corpus(path):
    if not os.path.isdir(os.path.join(path, "srctree")) or not os.listdir(os.path.join(path, "srctree")):
        subprocess.run([os.path.join(HERE, "..", "..", "shared", "corpus", "prepare.sh"), path], check=True)


def calling_thread_seconds(cmd, scratch):
    """Processor time of the process's first thread, from 1 kHz task-clock
    samples; None when perf is missing or not allowed."""
    if not shutil.which("perf"):
        return None
    data = os.path.join(scratch, "perf.data")
    rec = subprocess.run(["perf", "record", "-q", "-e", "task-clock", "-F", "1000", "-o", data] + cmd,
                         stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    if rec.returncode != 0:
        return None
    out = subprocess.run(["perf", "script", "-i", data, "-F", "pid,tid"], capture_output=True, text=True).stdout
    # one "pid/tid" per sample
    samples = [line.strip().split("/") for line in out.splitlines() if line.strip()]
    return sum(1 for pid_tid in samples if len(pid_tid) == 2 and pid_tid[0] == pid_tid[1]) / 1000


def median_run(setup, cmd, runs, scratch, calling_thread=False):
    """Medians over runs runs of cmd: wall time (s), user + system time (s),
    peak RSS (MiB) and, when asked, the calling thread's time (s, or None)."""
    times, cpus, peaks, mains = [], [], [], []
    report = os.path.join(scratch, "time.txt")
    for _ in range(runs):
        setup()
        start = time.perf_counter()
        subprocess.run(["/usr/bin/time", "-f", "%M %U %S", "-o", report] + cmd,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
        times.append(time.perf_counter() - start)
        with open(report) as f:
            peak, user, system = f.read().split()[-3:]
        peaks.append(int(peak) / 1024)
        cpus.append(float(user) + float(system))
        if calling_thread:
            setup()
            mains.append(calling_thread_seconds(cmd, scratch))
    main = statistics.median(mains) if mains and None not in mains else None
    return statistics.median(times), statistics.median(cpus), statistics.median(peaks), main


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--cli", default=os.path.join(HERE, "..", "build", "cli", "movrel-cli"))
    ap.add_argument("--corpus", default="/tmp/corpus")
    ap.add_argument("--runs", type=int, default=5)
    args = ap.parse_args()
    ensure_corpus(args.corpus)
    seven = shutil.which("7z") or shutil.which("7zz")
    with tempfile.TemporaryDirectory() as tmp:
        out = os.path.join(tmp, "out")

        def clean():
            shutil.rmtree(out, ignore_errors=True)
            os.makedirs(out)

        print(f"median of {args.runs} runs; {os.cpu_count()} cores; "
              "ratio = their time / movrel-cli's time (above 1: we are faster)")
        print(f"{'corpus':10} {'tool':20} {'seconds':>8} {'ratio':>7} {'cpu s':>7} {'calling':>8} {'peak MiB':>9}")
        for corpus in ("silesia", "srctree"):
            archive = os.path.join(tmp, corpus + ".zip")
            subprocess.run(["zip", "-q", "-r", "-6", archive, corpus], cwd=args.corpus, check=True)
            tools = [("movrel-cli", [args.cli, "extract", "-q", "--overwrite=always", "-d", out, archive]),
                     ("movrel-cli 1 thread",
                      [args.cli, "extract", "-q", "--threads", "1", "--overwrite=always", "-d", out, archive]),
                     ("unzip", ["unzip", "-q", "-o", archive, "-d", out])]
            if seven:
                tools.append(("7z", [seven, "x", "-y", "-o" + out, archive]))
            if shutil.which("bsdtar"):
                tools.append(("bsdtar", ["bsdtar", "-xf", archive, "-C", out]))
            results = [(name, *median_run(clean, cmd, args.runs, tmp, name.startswith("movrel")))
                       for name, cmd in tools]
            ours = results[0][1]
            for name, t, cpu, peak, main in results:
                calling = f"{main:8.3f}" if main is not None else f"{'':8}"
                print(f"{corpus:10} {name:20} {t:8.3f} {t / ours:7.2f} {cpu:7.3f} {calling} {peak:9.1f}")


if __name__ == "__main__":
    main()
