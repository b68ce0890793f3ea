#!/usr/bin/env python3
"""Checks --report --timed's seconds against the manual's own programs: for
cases around the two-second limit, the seconds the timed report gives
quadratic and brute beside the time the installed C programs (compiled
here with `cc -O2`) take on the same case, and their ratio.

    timed_bench.py --build BUILD_DIR [--rounds N] [--results [FILE]]

Each program runs N times on each case (3 by default), interleaved, save
where the report gives it more than 10 seconds; the median time is
compared, and the report is taken N times too (its median seconds). A ratio near 1 says the timed verdicts are those a judge on this
machine gives; the report allows for a quarter (or the spread it measured)
either way before it calls a case caught or passing.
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

# (count, limit, bound): all stretches fitting, few fitting, and brute's
# left ends each running a few hundred values, each near two seconds.
CASES = [(30000, 10**15, 10), (40000, 10**15, 10), (80000, 1000, 1000),
         (100000, 1000, 1000), (1000000, 3500, 10)]
PROGRAMS = ["quadratic", "brute"]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True,
                        help="build directory of the default preset")
    parser.add_argument("--rounds", type=int, default=3)
    measure.add_results_option(parser)
    args = parser.parse_args()
    casegen = os.path.abspath(os.path.join(args.build, "casegen"))
    mistakes = os.path.abspath(os.path.join(args.build, "casegen_mistakes"))
    work = tempfile.mkdtemp(prefix="casegen-timed-")
    try:
        subprocess.run([mistakes, "programs", work], check=True)
        for name in PROGRAMS:
            subprocess.run(["cc", "-O2", "-w", "-o", os.path.join(work, name),
                            os.path.join(work, name + ".c")], check=True)
        stream = "%d\n" % len(CASES) + "".join(
            "%d %d %d\n" % c for c in CASES)
        cases = os.path.join(work, "set")
        os.mkdir(cases)
        subprocess.run([casegen, "--seed=1", "-C", cases],
                       input=stream.encode(), check=True)
        predicted = {}
        for _ in range(args.rounds):
            table = subprocess.run(
                [casegen, "--report", "--timed", "-C", cases],
                capture_output=True, check=True).stdout.decode()
            for line in table.split("\n\n")[0].splitlines()[1:]:
                row = line.split()
                for name, column in (("quadratic", 9), ("brute", 11)):
                    predicted.setdefault((int(row[0]), name), []).append(
                        float(row[column]))
        taken = {}
        for _ in range(args.rounds):
            for number in range(1, len(CASES) + 1):
                for name in PROGRAMS:
                    if statistics.median(predicted[(number, name)]) > 10:
                        continue  # far past the limit: minutes to run
                    with open(os.path.join(cases, ".%d.in" % number)) as f:
                        start = time.perf_counter()
                        subprocess.run([os.path.join(work, name)], stdin=f,
                                       stdout=subprocess.DEVNULL, check=True)
                        taken.setdefault((number, name), []).append(
                            time.perf_counter() - start)
        report = measure.Report()
        report("%-4s %-28s %-9s %9s %9s %6s" % (
            "case", "count limit bound", "program", "report_s", "ran_s",
            "ratio"))
        for number, case in enumerate(CASES, 1):
            for name in PROGRAMS:
                said = statistics.median(predicted[(number, name)])
                if (number, name) not in taken:
                    report("%-4d %-28s %-9s %9.3f %9s" % (
                        number, "%d %d %d" % case, name, said, "not run"))
                    continue
                ran = statistics.median(taken[(number, name)])
                if ran < 0.05:
                    continue  # start-up and reading dominate
                report("%-4d %-28s %-9s %9.3f %9.3f %6.2f" % (
                    number, "%d %d %d" % case, name, said, ran, said / ran))
        if args.results:
            measure.write_results("timed_bench.py", casegen, report.lines,
                                  args.results)
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
