#!/usr/bin/env python3
"""Times the modes that read a set back, interleaved in one run so that the
machine's noise falls on all of them alike: --check, --report and
--export=plain of one set, against `cat` of the set's files into /dev/null
(the read floor) and `cp -r` of the set (the copy floor).

    read_bench.py --build BUILD_DIR [--rounds N] [--cases N] [--bound B]
                  [--jobs N] [--compare CASEGEN] [--results [FILE]]

The set is N cases of 1,000,000 values of bound B (10^18 by default: about
17 MB a case),
written once with a fixed seed; the page cache is warm after the first
round. With --jobs, each mode also runs with -j N in the same rounds;
with --compare, each mode of another casegen too, and the median ratio of
each mode to the other's is printed.
Prints each command's median time, its read speed in MB/s and the
median ratio of each pair, each mode's peak memory, and the targets:
--report at 1 GB/s or more (run it pinned to one processor) and, with
--jobs 2 on two processors, --check -j2 at 0.6 of --check or less. With --results,
the lines printed also rewrite this script's section of bench/RESULTS.md
(or FILE), headed by the date and the machine.
"""

import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

import measure
from measure import peak_memory


def timed(argv, cwd, before=None):
    if before is not None:
        before()
    start = time.perf_counter()
    status = subprocess.call(argv, cwd=cwd, stdout=subprocess.DEVNULL,
                             stderr=subprocess.DEVNULL)
    elapsed = time.perf_counter() - start
    if status != 0:
        sys.exit("%s failed with status %d" % (" ".join(argv), status))
    return elapsed


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True,
                        help="build directory of the default preset")
    parser.add_argument("--rounds", type=int, default=15)
    parser.add_argument("--cases", type=int, default=11)
    parser.add_argument("--bound", type=int, default=10**18)
    parser.add_argument("--jobs", type=int)
    parser.add_argument("--compare", help="another casegen to time alongside")
    measure.add_results_option(parser)
    args = parser.parse_args()
    say = measure.Report()
    casegen = os.path.join(os.path.abspath(args.build), "casegen")
    work = tempfile.mkdtemp(prefix="casegen-read-bench-")
    try:
        cases = os.path.join(work, "set")
        os.mkdir(cases)
        stream = "%d\n" % args.cases + \
            ("1000000 1000000000000 %d\n" % args.bound) * args.cases
        subprocess.run([casegen, "--seed=1"], cwd=cases, input=stream.encode(),
                       check=True)
        names = sorted(os.listdir(cases))
        size = sum(os.path.getsize(os.path.join(cases, n)) for n in names)
        out = os.path.join(work, "out")

        def clear_out():
            shutil.rmtree(out, ignore_errors=True)

        commands = {
            "cat": (["cat"] + names, None),
            "cp -r": (["cp", "-r", cases, out], clear_out),
            "--check": ([casegen, "--check"], None),
            "--report": ([casegen, "--report"], None),
            "--export": ([casegen, "--export=plain", out], clear_out),
        }
        if args.jobs:
            j = "-j%d" % args.jobs
            commands.update({
                "--check " + j: ([casegen, "--check", j], None),
                "--report " + j: ([casegen, "--report", j], None),
                "--export " + j: ([casegen, "--export=plain", j, out],
                                  clear_out),
            })
        if args.compare:
            other = os.path.abspath(args.compare)
            for name in [n for n in commands if n.startswith("--")]:
                argv, before = commands[name]
                commands["other " + name] = ([other] + argv[1:], before)
        times = {name: [] for name in commands}
        for _ in range(args.rounds):
            for name, (argv, before) in commands.items():
                times[name].append(timed(argv, cases, before))
        say("set: %d cases, %.1f MB, %d rounds" %
            (args.cases, size / 1e6, args.rounds))
        for name, samples in times.items():
            median = statistics.median(samples)
            say("%-14s %8.3f s %8.0f MB/s" % (name, median,
                                              size / median / 1e6))
        pairs = [("--check", "cat"), ("--report", "cat"), ("--export", "cp -r")]
        if args.jobs:
            pairs += [(m + " -j%d" % args.jobs, f) for m, f in list(pairs)]
        for mode, floor in pairs:
            ratios = [a / b for a, b in zip(times[mode], times[floor])]
            say("%s/%s: %.2f" % (mode, floor, statistics.median(ratios)))
        if args.jobs:
            for mode in ("--check", "--report", "--export"):
                for prefix in ("", "other "):
                    if prefix + mode not in times:
                        continue
                    ratios = [a / b for a, b in
                              zip(times[prefix + mode + " -j%d" % args.jobs],
                                  times[prefix + mode])]
                    say("%s%s -j%d/-j1: %.3f" % (prefix, mode, args.jobs,
                                                 statistics.median(ratios)))
        for name in [n for n in times if n.startswith("other ")]:
            mode = name[len("other "):]
            ratios = [a / b for a, b in zip(times[mode], times[name])]
            say("%s/other: %.3f" % (mode, statistics.median(ratios)))
        report_speed = size / statistics.median(times["--report"]) / 1e9
        say("target --report %.2f GB/s >= 1.00 %s" % (
            report_speed, "ok" if report_speed >= 1 else "UNDER"))
        if args.jobs == 2:
            ratios = [a / b for a, b in zip(times["--check -j2"],
                                            times["--check"])]
            ratio = statistics.median(ratios)
            say("target --check -j2/-j1 %.3f <= 0.60 %s" % (
                ratio, "ok" if ratio <= 0.6 else "OVER"))
        for mode in ("--check", "--report"):
            say("%s peak memory: %.1f MiB" % (
              mode, peak_memory(commands[mode][0], cases) / 2**20))
        clear_out()
        say("--export peak memory: %.1f MiB" % (
          peak_memory(commands["--export"][0], cases) / 2**20))
    finally:
        shutil.rmtree(work, ignore_errors=True)
    if args.results:
        measure.write_results("read_bench.py", casegen, say.lines,
                              args.results)


if __name__ == "__main__":
    main()
