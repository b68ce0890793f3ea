#!/usr/bin/env python3
"""Runs the per-value micro benchmarks (bench/micro_bench.cpp), repeated and
interleaved so that the machine's noise falls on all of them alike, and
prints the medians.

    micro_bench.py --build BUILD_DIR [--filter REGEX] [--repetitions N]
                   [--results [FILE]]

Each benchmark beside the plain code it replaces is in the same run, so
the ratio of two medians is what compares. With --results, the lines
printed also rewrite this script's section of bench/RESULTS.md (or FILE),
headed by the date and the machine.
"""

import argparse
import os
import subprocess
import sys

import measure


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True,
                        help="build directory of the default preset")
    parser.add_argument("--filter", default=".",
                        help="the benchmarks to run (a regular expression)")
    parser.add_argument("--repetitions", type=int, default=9)
    measure.add_results_option(parser)
    args = parser.parse_args()
    say = measure.Report()
    build = os.path.abspath(args.build)
    result = subprocess.run(
        [os.path.join(build, "bench", "micro_bench"),
         "--benchmark_filter=" + args.filter,
         "--benchmark_repetitions=%d" % args.repetitions,
         "--benchmark_enable_random_interleaving=true",
         "--benchmark_report_aggregates_only=true",
         "--benchmark_color=false"],
        stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, check=True)
    for line in result.stdout.decode().splitlines():
        # The medians alone: a mean or a deviation on a shared machine is
        # mostly its neighbours' load.
        if "_median" in line or line.startswith(("-", "Benchmark")):
            say(line)
    if args.results:
        measure.write_results("micro_bench.py", os.path.join(build, "casegen"),
                              say.lines, args.results)
    return 0


if __name__ == "__main__":
    sys.exit(main())
