#!/usr/bin/env python3
"""Times whole runs of casegen against two references, interleaved in one run
so that the machine's noise falls on all of them alike:

- baseline: the same logic with scanf/printf per number (baseline_printf);
- floor: writing the same number of bytes into .1.in in 64 KiB blocks
  (write_floor), the least any generator of that file can cost.

    e2e_bench.py --build BUILD_DIR [--rounds N] [--compare OTHER_CASEGEN]
                 [--levels] [--jobs N ...] [--sync] [--case INDEX ...]
                 [--results [FILE]]

Prints per case the medians and the median ratio of each side-by-side pair,
and casegen's peak memory against the value table's size. With --compare,
another casegen binary (an earlier commit's, say) runs as casegen does in
the same rounds, with each -j N too, and casegen/other and -jN/other -jN
are printed. With --levels, casegen also runs capped
at each lower processor level (CASEGEN_CPU=avx2, =portable) in the same
rounds, each against the floor. With --jobs N, casegen -j N runs in the
same rounds too, against the floor (one thread's write of the same bytes)
and against casegen itself, with its peak memory against N tables.

casegen runs with --no-sync, as the references sync nothing either. With
--sync, casegen as it runs by default (each file synced before it is put
in place, the directory at the end) runs in the same rounds too, and so
does -j N for each --jobs N, each against its --no-sync run: the cost of
the sync on the file system of the build directory, where the runs write.
With --compare too, the other casegen runs synced beside each of them.

With --results, the lines printed also rewrite this script's section of
bench/RESULTS.md (or FILE), headed by the date and the machine.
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

CASES = [
    ("1e6 values, bound 1e18", "1\n1000000 1000000000000 1000000000000000000\n"),
    ("1e6 values, bound 1000, limit 1e6", "1\n1000000 1000000 1000\n"),
    ("1e6 values, bound 1000 (all fit)", "1\n1000000 1000000000000 1000\n"),
    ("20 cases of 50000", "20\n" + "50000 1000000000 1000000000\n" * 20),
    # Many tiny cases: the commits cost most.
    ("10000 cases of one value", "10000\n" + "1 1000000 1000\n" * 10000),
]

# Targets: (case index, pair, largest ratio); the level pairs only with
# --levels.
TARGETS = [
    (0, "casegen/baseline", 0.12),
    (0, "casegen/floor", 1.5),
    (0, "avx2/floor", 2.0),
    (0, "portable/floor", 2.6),
    (1, "casegen/baseline", 0.12),
    (1, "casegen/floor", 2.8),
    (1, "avx2/floor", 3.2),
    (1, "portable/floor", 3.6),
    (2, "casegen/floor", 2.0),
    (3, "casegen/floor", 2.0),
    (3, "avx2/floor", 2.8),
    (3, "portable/floor", 3.5),
    (3, "-j4/floor", 1.2),
    (4, "casegen/baseline", 1.3),
    (4, "-j2/baseline", 0.8),
]

TABLE_BYTES = 1000010 * 8
MEMORY_SLACK = 2 * 1024 * 1024


def clear(directory):
    for name in os.listdir(directory):
        os.unlink(os.path.join(directory, name))


def timed(argv, directory, stream, env=None):
    """Runs argv in directory with stream on its standard input, every file
    of the directory removed first; returns the wall time in seconds."""
    clear(directory)
    with tempfile.TemporaryFile() as stdin:
        stdin.write(stream.encode())
        stdin.seek(0)
        start = time.perf_counter()
        status = subprocess.call(argv, cwd=directory, stdin=stdin,
                                 stdout=subprocess.DEVNULL, env=env)
        elapsed = time.perf_counter() - start
    if status != 0:
        sys.exit("%s failed with status %d" % (argv[0], status))
    return elapsed


def peak_memory(argv, directory, stream):
    """The peak resident size of one run in an emptied directory."""
    clear(directory)
    return measure.peak_memory(argv, directory, stream)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True,
                        help="build directory of the default preset")
    parser.add_argument("--rounds", type=int, default=15)
    parser.add_argument("--compare", help="another casegen to time alongside")
    parser.add_argument("--levels", action="store_true",
                        help="also time casegen capped at avx2 and portable")
    parser.add_argument("--jobs", type=int, action="append", default=[],
                        help="also time casegen -j N (repeatable)")
    parser.add_argument("--sync", action="store_true",
                        help="also time casegen syncing, as by default")
    parser.add_argument("--case", type=int, action="append",
                        help="time only this case (its index from 0; "
                             "repeatable)")
    measure.add_results_option(parser)
    args = parser.parse_args()
    say = measure.Report()
    build = os.path.abspath(args.build)
    synced = [os.path.join(build, "casegen")]
    casegen = synced + ["--no-sync"]
    baseline = [os.path.join(build, "bench", "baseline_printf")]
    floor_bin = os.path.join(build, "bench", "write_floor")

    directory = tempfile.mkdtemp(prefix="casegen-bench-", dir=build)
    failed = False
    try:
        results = {}
        for index, (name, stream) in enumerate(CASES):
            if args.case and index not in args.case:
                continue
            # One run to learn the input files' size for the floor.
            timed(casegen, directory, stream)
            size = sum(os.path.getsize(os.path.join(directory, f))
                       for f in os.listdir(directory) if f.endswith(".in"))
            floor = [floor_bin, str(size)]
            contenders = [("casegen", casegen, None), ("baseline", baseline, None),
                          ("floor", floor, None)]
            # The other casegen as this one runs: unsynced, and with each
            # --jobs N.
            other = [os.path.abspath(args.compare), "--no-sync"] \
                if args.compare else None
            if other:
                contenders.append(("other", other, None))
            if args.levels:
                for level in ("avx2", "portable"):
                    contenders.append((level, casegen, dict(
                        os.environ, CASEGEN_CPU=level)))
            for jobs in args.jobs:
                contenders.append(("-j%d" % jobs, casegen + ["-j%d" % jobs],
                                   None))
                if other:
                    contenders.append(("other -j%d" % jobs,
                                       other + ["-j%d" % jobs], None))
            if args.sync:
                contenders.append(("sync", synced, None))
                if other:
                    contenders.append(("other sync", other[:1], None))
                for jobs in args.jobs:
                    contenders.append(("-j%d sync" % jobs,
                                       synced + ["-j%d" % jobs], None))
                    if other:
                        contenders.append(("other -j%d sync" % jobs,
                                           other[:1] + ["-j%d" % jobs], None))
            times = {label: [] for label, _, _ in contenders}
            for _ in range(args.rounds):
                for label, argv, env in contenders:
                    times[label].append(timed(argv, directory, stream, env))
            peak = peak_memory(casegen, directory, stream)
            ratios = {
                "casegen/baseline": statistics.median(
                    c / b for c, b in zip(times["casegen"], times["baseline"])),
                "casegen/floor": statistics.median(
                    c / f for c, f in zip(times["casegen"], times["floor"])),
            }
            if args.compare:
                ratios["casegen/other"] = statistics.median(
                    c / o for c, o in zip(times["casegen"], times["other"]))
            if args.levels:
                for level in ("avx2", "portable"):
                    ratios[level + "/floor"] = statistics.median(
                        c / f for c, f in zip(times[level], times["floor"]))
            for jobs in args.jobs:
                label = "-j%d" % jobs
                ratios[label + "/floor"] = statistics.median(
                    c / f for c, f in zip(times[label], times["floor"]))
                ratios[label + "/casegen"] = statistics.median(
                    c / o for c, o in zip(times[label], times["casegen"]))
                if args.compare:
                    ratios[label + "/other " + label] = statistics.median(
                        c / o for c, o in zip(times[label],
                                              times["other " + label]))
                if label + "/baseline" not in ratios:
                    ratios[label + "/baseline"] = statistics.median(
                        c / b for c, b in zip(times[label], times["baseline"]))
            if args.sync:
                for label in ["casegen"] + ["-j%d" % j for j in args.jobs]:
                    synced_label = ("sync" if label == "casegen" else
                                    label + " sync")
                    ratios[synced_label + "/" + label] = statistics.median(
                        s / n for s, n in zip(times[synced_label],
                                              times[label]))
                    if args.compare:
                        ratios[synced_label + "/other " + synced_label] = (
                            statistics.median(s / o for s, o in zip(
                                times[synced_label],
                                times["other " + synced_label])))
            results[index] = ratios
            say("%s (%.1f MB of input text, %d rounds)" %
                (name, size / 1e6, args.rounds))
            for label, values in times.items():
                say("  %-9s median %8.2f ms" %
                    (label, statistics.median(values) * 1e3))
            for label, ratio in ratios.items():
                say("  %-17s %.3f" % (label, ratio))
            say("  peak memory       %.2f MiB (at most %.2f: the table's "
                "%.2f + 2)" % (peak / 2**20,
                               (TABLE_BYTES + MEMORY_SLACK) / 2**20,
                               TABLE_BYTES / 2**20))
            if peak > TABLE_BYTES + MEMORY_SLACK:
                say("  over target: peak memory above the table + 2 MiB")
                failed = True
            for jobs in args.jobs:
                peak = peak_memory(casegen + ["-j%d" % jobs], directory,
                                   stream)
                say("  -j%d peak memory   %.2f MiB (at most %.2f: %d "
                    "tables + 3)" % (jobs, peak / 2**20,
                                     (jobs * TABLE_BYTES + 3 * 2**20) /
                                     2**20, jobs))
        for index, pair, limit in TARGETS:
            if pair not in results.get(index, {}):
                continue
            ratio = results[index][pair]
            verdict = "ok" if ratio <= limit else "OVER"
            failed |= ratio > limit
            say("target %-25s %-17s %.3f <= %.2f %s" %
                (CASES[index][0], pair, ratio, limit, verdict))
    finally:
        shutil.rmtree(directory, ignore_errors=True)
    if args.results:
        measure.write_results("e2e_bench.py", casegen[0], say.lines,
                              args.results)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
